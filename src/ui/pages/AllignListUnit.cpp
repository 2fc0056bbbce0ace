/*
 * Offers three marker alignments as a pick list for the active view. Reading and writing both
 * first check that the main window exists, is created and has an active view; otherwise nothing is
 * read or stored.
 */
#include "AllignListUnit.h"

#include "Main.h"
#include "RangeViewFrame.h"

TAllignListFrm::TAllignListFrm(QWidget *owner) : TPickListFrm(owner, QStringLiteral("Allign"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TAllignListFrm::Rows() const
{
    return {
        {QStringLiteral("Vertical"), 0},
        {QStringLiteral("Horizontal"), 1},
        {QStringLiteral("OFF"), 2},
    };
}

bool TAllignListFrm::ReadValue(int &value) const
{
    if (!(MainFrm && MainFrm->IsCreated() && MainFrm->GetActiveView()))
        return false;
    value = MainFrm->GetActiveView()->MarkerAlign();
    return true;
}

void TAllignListFrm::WriteValue(int value)
{
    if (MainFrm && MainFrm->IsCreated() && MainFrm->GetActiveView())
        MainFrm->GetActiveView()->SetMarkerAlign(value);
}
