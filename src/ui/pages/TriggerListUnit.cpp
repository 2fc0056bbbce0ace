/*
 * Offers three fixed trigger modes as a pick list and carries the choice to and from the current
 * scanner, reading its TriggerMode field but changing it through SetTriggerMode.
 */
#include "TriggerListUnit.h"

#include "ScannerDM.h"
#include "ScannerUnit.h"

TTriggerListFrm::TTriggerListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Trigger Mode"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TTriggerListFrm::Rows() const
{
    return {
        {QStringLiteral("Hold"), 0},
        {QStringLiteral("Single"), 1},
        {QStringLiteral("Continuous"), 2},
    };
}

bool TTriggerListFrm::ReadValue(int &value) const
{
    // Either pointer may be null; value is then left untouched.
    if (!(ScannerModule && ScannerModule->Scanner))
        return false;
    value = ScannerModule->Scanner->TriggerMode;
    return true;
}

void TTriggerListFrm::WriteValue(int value)
{
    if (ScannerModule && ScannerModule->Scanner)
        ScannerModule->Scanner->SetTriggerMode(value);
}
