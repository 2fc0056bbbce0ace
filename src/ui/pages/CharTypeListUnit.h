// The pick list of the calibration module's characterization sets:
// Factory or User 1 to 3. Ok selects the chosen set in the module object.

#pragma once

#include "PickListBase.h"

class TCharTypeFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TCharTypeFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;
    int SelectedRow() const { return SelectedIndex(); }

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
