// The port the calibration module's first connector faces; the caller applies the chosen row.
// The list edits the caller's integer, which must be a row index and must
// outlive the list; only Ok writes it.

#pragma once

#include "PickListBase.h"

class TOrientListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    TOrientListFrm(QWidget *owner, int *value);
    QVector<TPickRow> Rows() const override;

protected:
    int Shown() const override;
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    int *FValue;
};
