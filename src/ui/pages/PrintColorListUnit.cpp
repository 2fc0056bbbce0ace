/*
 * Offers the print colours as a pick list and keeps the choice in MainFrm->PrintColor.
 */
#include "PrintColorListUnit.h"

#include "Main.h"

TPrintColorListFrm::TPrintColorListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Print Color"), 3, TPickListFrm::pfNoKeys)
{
    Construct();
}

QVector<TPickRow> TPrintColorListFrm::Rows() const
{
    // The numbers are also the indexes of the colour names in TPrintFrm::UpdateValues, so both
    // must change together.
    return {
        {QStringLiteral("Full Colors"), 0},
        {QStringLiteral("Gray Scale"), 1},
        {QStringLiteral("Black && White"), 2},
    };
}

bool TPrintColorListFrm::ReadValue(int &value) const
{
    if (!(MainFrm))
        return false;
    value = MainFrm->PrintColor;
    return true;
}

void TPrintColorListFrm::WriteValue(int value)
{
    if (MainFrm)
        MainFrm->PrintColor = value;
}
