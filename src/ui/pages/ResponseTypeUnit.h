// The time-domain response type; the caller applies the chosen row.
// The list edits the caller's integer, which must be a row index and must
// outlive the list; only Ok writes it.

#pragma once

#include "PickListBase.h"

class TResponseTypeFrm : public TPickListFrm
{
    Q_OBJECT
public:
    TResponseTypeFrm(QWidget *owner, int *value);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    int *FValue;
};
