// The conversion of the active trace.

#pragma once

#include "PickListBase.h"

// Supplies the rows of a pick list and ties the picked value to the active trace.
class TConversionListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TConversionListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
