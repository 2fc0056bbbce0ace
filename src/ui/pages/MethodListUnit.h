// The span the automatic port extension measures over.

#pragma once

#include "PickListBase.h"

class TMethodListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TMethodListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
