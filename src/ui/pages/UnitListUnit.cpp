/*
 * Offers Hz, kHz, MHz and GHz as values 0 to 3 and passes the choice to and from the main form's
 * Touchstone unit.
 */
#include "UnitListUnit.h"

#include "Main.h"

TUnitListFrm::TUnitListFrm(QWidget *owner) : TPickListFrm(owner, QStringLiteral("Unit"), 4, 0)
{
    Construct();
}

QVector<TPickRow> TUnitListFrm::Rows() const
{
    return {
        {QStringLiteral("Hz"), 0},
        {QStringLiteral("kHz"), 1},
        {QStringLiteral("MHz"), 2},
        {QStringLiteral("GHz"), 3},
    };
}

bool TUnitListFrm::ReadValue(int &value) const
{
    // Without the main form, value stays as it was.
    if (!(MainFrm))
        return false;
    value = MainFrm->TouchUnit;
    return true;
}

void TUnitListFrm::WriteValue(int value)
{
    if (MainFrm)
        MainFrm->SetTouchstoneUnit(value);
}
