/*
 * Maps the three number-pair formats to codes 0 to 2 and passes the picked code to the main form,
 * reading TouchFormat directly but writing through SetTouchstoneFormat.
 */
#include "TouchStoneListUnit.h"

#include "Main.h"

TTouchStoneListFrm::TTouchStoneListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Touchstone Format"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TTouchStoneListFrm::Rows() const
{
    return {
        {QStringLiteral("Real-Imag"), 0},
        {QStringLiteral("Mag-Angle"), 1},
        {QStringLiteral("dB-Angle"), 2},
    };
}

bool TTouchStoneListFrm::ReadValue(int &value) const
{
    // Without a main form, value stays untouched.
    if (!(MainFrm))
        return false;
    value = MainFrm->TouchFormat;
    return true;
}

void TTouchStoneListFrm::WriteValue(int value)
{
    if (MainFrm)
        MainFrm->SetTouchstoneFormat(value);
}
