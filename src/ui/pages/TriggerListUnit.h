// The trigger mode of the sweep.

#pragma once

#include "PickListBase.h"

class TTriggerListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TTriggerListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
