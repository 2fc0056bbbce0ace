// What a saved state holds besides the settings.

#pragma once

#include "PickListBase.h"

class TSaveTypeListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TSaveTypeListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
