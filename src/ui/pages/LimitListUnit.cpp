/*
 * Shows the three limit types as a pick list bound to an integer of the caller.
 */
#include "LimitListUnit.h"

// FType is a reference, so the caller's variable must outlive this dialog.
TLimitListFrm::TLimitListFrm(QWidget *owner, int &type)
    : TPickListFrm(owner, QStringLiteral("Type"), 3, 0), FType(type)
{
    Construct();
}

QVector<TPickRow> TLimitListFrm::Rows() const
{
    return {{QStringLiteral("OFF"), 0}, {QStringLiteral("Min"), 1}, {QStringLiteral("Max"), 2}};
}

bool TLimitListFrm::ReadValue(int &value) const
{
    value = FType;
    return true;
}

void TLimitListFrm::WriteValue(int value)
{
    FType = value;
}
