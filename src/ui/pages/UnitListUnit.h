// The frequency unit of a saved Touchstone file.

#pragma once

#include "PickListBase.h"

class TUnitListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TUnitListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
