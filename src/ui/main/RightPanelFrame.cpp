#include "RightPanelFrame.h"

#include "MainHooks.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace
{

QStringList RightCaptions()
{
    QStringList captions{QStringLiteral("Stimulus"),  QStringLiteral("Trigger"),
                         QStringLiteral("Scale"),     QStringLiteral("Channels"),
                         QStringLiteral("Trace"),     QStringLiteral("System"),
                         QStringLiteral("Menu Size"), QStringLiteral("Trigger Event")};
    if (ServiceKeyShown)
        captions << QStringLiteral("Service");
    return captions;
}

} // namespace

TRightPanel::TRightPanel(QWidget *owner) : TSidePanel(owner, "RightPanelGlyphs", RightCaptions())
{
    setObjectName(QStringLiteral("RightPanel"));
}

// "Trigger Event" only makes sense while the sweep waits for the user: in
// Hold or Single with the internal source.
bool TRightPanel::ButtonAvailable(int index) const
{
    if (index != TriggerEventButton)
        return true;
    const TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    return scanner && scanner->TriggerMode != TriggerContinuous &&
           scanner->TriggerSource == TriggerInt;
}

TButtonPanel::THintPlace TRightPanel::HintPlace(const TRect &r, int) const
{
    // The balloon ends at the button's left edge.
    return {QPoint(r.Left, r.Top), false, false};
}
