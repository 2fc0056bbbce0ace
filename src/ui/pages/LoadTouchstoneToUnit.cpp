/*
 * Lets the user choose where a Touchstone recall goes by keeping the row number, 0 to 2, in the
 * main form; nothing is loaded here.
 */
#include "LoadTouchstoneToUnit.h"

#include "Main.h"

TLoadTouchstoneToFrm::TLoadTouchstoneToFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Recall To"), 3, TPickListFrm::pfNoKeys)
{
    Construct();
}

QVector<TPickRow> TLoadTouchstoneToFrm::Rows() const
{
    return {
        {QStringLiteral("Active Trace Memory"), 0},
        {QStringLiteral("All Traces Memory"), 1},
        {QStringLiteral("S-Parameters"), 2},
    };
}

bool TLoadTouchstoneToFrm::ReadValue(int &value) const
{
    // Without a main form there is no current row to report, and WriteValue() drops the pick.
    if (!(MainFrm))
        return false;
    value = MainFrm->TouchstoneRecallTarget;
    return true;
}

void TLoadTouchstoneToFrm::WriteValue(int value)
{
    if (MainFrm)
        MainFrm->TouchstoneRecallTarget = value;
}
