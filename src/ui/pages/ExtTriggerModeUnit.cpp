/*
 * Offers the moments of the trigger output as a pick list and sorts models into trigger families.
 * The family of the connected device decides which rows appear. The list reads its code from the
 * scanner and hands the picked code to the scanner's setter; without a scanner a pick is dropped.
 */
#include "ExtTriggerModeUnit.h"

#include "DeviceDM.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace
{

TScanner *Scanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

} // namespace

// Model 9 gives 1 and 11 gives 2; 10 lies between the ranges and gives 0.
int TriggerConnectorFamily(int modelIndex)
{
    if (modelIndex >= 11 && modelIndex <= 17)
        return 2;
    if (modelIndex >= 5 && modelIndex <= 9)
        return 1;
    return 0;
}

int ConnectedTriggerFamily()
{
    return Device ? TriggerConnectorFamily(Device->ModelIndex) : 0;
}

TExtTriggerModeFrm::TExtTriggerModeFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Position"), 6)
{
    Construct();
}

QVector<TPickRow> TExtTriggerModeFrm::Rows() const
{
    QVector<TPickRow> rows = {{QStringLiteral("Before Setup"), 0},
                              {QStringLiteral("Before Sampling"), 1},
                              {QStringLiteral("After Sampling"), 2}};
    // Without this row the codes run 0, 1, 2, 4, 5, so a row's place is not its code.
    if (ConnectedTriggerFamily() != 2)
        rows += {QStringLiteral("Ready for Trigger"), 3};
    rows += {{QStringLiteral("Sweep End"), 4}, {QStringLiteral("Measurement"), 5}};
    return rows;
}

bool TExtTriggerModeFrm::ReadValue(int &value) const
{
    const TScanner *scanner = Scanner();
    if (!scanner)
        return false;
    value = scanner->TriggerOutPosition;
    return true;
}

void TExtTriggerModeFrm::WriteValue(int value)
{
    if (TScanner *scanner = Scanner())
        scanner->SetTriggerOutPosition(value);
}
