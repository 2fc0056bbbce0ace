/*
 * Builds the trigger source list from the device model and the scanner's connector use, and reads
 * and writes the choice through the scanner. One model test decides both which rows exist and how
 * many are shown, so Rows and Shown agree on two or three.
 */
#include "TriggerSourceListUnit.h"

#include "DeviceDM.h"
#include "LanguageDM.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace
{

TScanner *Scanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

bool ExternalTrigger()
{
    // Without a device the list falls back to the two-row form.
    return Device && HasExternalTrigger(Device->ModelIndex);
}

} // namespace

bool HasExternalTrigger(int modelIndex)
{
    // The gaps matter: 2, 4 and 10 give false, as do 0, negative values and anything above 17.
    return modelIndex == 1 || modelIndex == 3 || (modelIndex >= 5 && modelIndex <= 9) ||
           (modelIndex >= 11 && modelIndex <= 17);
}

TTriggerSourceListFrm::TTriggerSourceListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Trigger Source"), 3)
{
    Construct();
}

QVector<TPickRow> TTriggerSourceListFrm::Rows() const
{
    if (!ExternalTrigger())
        return {{QStringLiteral("Internal"), TriggerInt}, {QStringLiteral("Bus"), TriggerBus}};
    QVector<TPickRow> rows = {{QStringLiteral("Internal"), TriggerInt},
                              {QStringLiteral("External"), TriggerExt},
                              {QStringLiteral("Bus"), TriggerBus}};
    if (const TScanner *scanner = Scanner()) {
        for (TPickRow &row : rows) {
            QString connector;
            if (scanner->CheckTriggerSourceConflict(connector, row.Value)) {
                row.Text = Translate(row.Text) + Translate(QStringLiteral(" [locked]"));
                row.Plain = true;
            }
        }
    }
    return rows;
}

int TTriggerSourceListFrm::Shown() const
{
    return ExternalTrigger() ? 3 : 2;
}

bool TTriggerSourceListFrm::ReadValue(int &value) const
{
    const TScanner *scanner = Scanner();
    if (!scanner)
        return false;
    value = scanner->TriggerSource;
    return true;
}

void TTriggerSourceListFrm::WriteValue(int value)
{
    if (TScanner *scanner = Scanner())
        scanner->SetTriggerSource(value);
}

void TTriggerSourceListFrm::ApplySelection()
{
    // The qualified call runs the base version; an unqualified one would reach this class's
    // override, which calls ApplySelection again, and recurse without end.
    TPickListFrm::btApplyMouseDown();
}
