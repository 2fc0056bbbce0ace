/*
 * Offers the four save types as a pick list and reads and writes the choice in MainFrm.
 */
#include "SaveTypeListUnit.h"

#include "Main.h"

TSaveTypeListFrm::TSaveTypeListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Save Type"), 4, 0)
{
    Construct();
}

QVector<TPickRow> TSaveTypeListFrm::Rows() const
{
    // These numbers are the save types that SaveTypeName uses as table indices, so both lists need
    // the same order.
    return {
        {QStringLiteral("State"), 0},
        {QStringLiteral("State and Cal"), 1},
        {QStringLiteral("State and Trace"), 2},
        {QStringLiteral("All"), 3},
    };
}

bool TSaveTypeListFrm::ReadValue(int &value) const
{
    if (!(MainFrm))
        return false;
    value = MainFrm->SaveType;
    return true;
}

void TSaveTypeListFrm::WriteValue(int value)
{
    if (MainFrm)
        MainFrm->SetSaveType(value);
}
