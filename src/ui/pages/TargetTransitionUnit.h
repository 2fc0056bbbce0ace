// The target transition of the active marker: positive, negative or both.

#pragma once

#include "PickListBase.h"

class TTargetTransitionFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TTargetTransitionFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
