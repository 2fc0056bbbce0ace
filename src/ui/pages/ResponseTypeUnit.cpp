/*
 * A pick list of three rows that edits an integer owned by the caller, reading it for the
 * selection and writing the choice back through the same pointer.
 */
#include "ResponseTypeUnit.h"

#include "emiSGrid.h"

#include <stdexcept>

TResponseTypeFrm::TResponseTypeFrm(QWidget *owner, int *value)
    : TPickListFrm(owner, QStringLiteral("Response Type"), 3, 0), FValue(value)
{
    // The caller's value must be one of the rows.
    if (!FValue || *FValue < 0 || *FValue >= Rows().size())
        throw std::out_of_range("Grid index out of range");
    // Follows the check, so ReadValue can use the pointer untested.
    Construct();
}

QVector<TPickRow> TResponseTypeFrm::Rows() const
{
    return {
        {QStringLiteral("Bandpass"), 0},
        {QStringLiteral("Lowpass Impulse"), 1},
        {QStringLiteral("Lowpass Step"), 2},
    };
}

bool TResponseTypeFrm::ReadValue(int &value) const
{
    value = *FValue;
    return true;
}

void TResponseTypeFrm::WriteValue(int value)
{
    *FValue = value;
}
