// What the bandwidth search measures its level from: the maximum, the
// active marker or the minimum.

#pragma once

#include "PickListBase.h"

class TSearchRefListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TSearchRefListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
