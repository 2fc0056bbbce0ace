// The pick list of the four power meter types. The meter refuses a new
// type while it is connected or zeroing, so Ok then changes nothing.

#pragma once

#include "PickListBase.h"

class TPowerMeterListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TPowerMeterListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
