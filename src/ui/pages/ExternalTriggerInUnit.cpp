/*
 * Shows the trigger input settings as rows of label and value panels and changes them in the
 * scanner. A press on event, polarity or position steps to the next code through a scanner setter,
 * and UpdateValues then reads the result back, so the page holds no copy of its own. The delay is
 * typed on a modal keypad instead. Each access looks the scanner up again and copes with there
 * being none.
 */
#include "ExternalTriggerInUnit.h"

#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "ExtTriggerModeUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"

#include <QPointer>

namespace
{

TScanner *Scanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

QString PolarityText(int polarity)
{
    // A code other than 0 and 1 reads as "Active Low", not just 2.
    if (polarity == 0)
        return QStringLiteral("Negative Edge");
    return polarity == 1 ? QStringLiteral("Positive Edge") : QStringLiteral("Active Low");
}

} // namespace

TExternalTriggerInFrm::TExternalTriggerInFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnEvent", &TExternalTriggerInFrm::pnEventMouseDown, pnEvent, pnEventValue);
    MakePanelPair(this, "pnPolarity", &TExternalTriggerInFrm::pnPolarityMouseDown, pnPolarity,
                  pnPolarityValue);
    MakePanelPair(this, "pnPosition", &TExternalTriggerInFrm::pnPositionMouseDown, pnPosition,
                  pnPositionValue);
    MakePanelPair(this, "pnDelay", &TExternalTriggerInFrm::pnDelayMouseDown, pnDelay, pnDelayValue);
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    // The panels and the button must exist by now: these calls use their pointers unchecked.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TExternalTriggerInFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Trigger Input")));
    pnEvent->SetCaption(SpacedTranslation(QStringLiteral("Event")));
    pnPolarity->SetCaption(SpacedTranslation(QStringLiteral("Polarity")));
    pnPosition->SetCaption(SpacedTranslation(QStringLiteral("Position")));
    pnDelay->SetCaption(SpacedTranslation(QStringLiteral("Delay")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TExternalTriggerInFrm::UpdateValues()
{
    const TScanner *scanner = Scanner();
    // Without a scanner the panels keep the captions they had.
    if (!scanner)
        return;
    pnEventValue->SetCaption(SpacedTranslation(
        scanner->TriggerEvent == 0 ? QStringLiteral("On Sweep") : QStringLiteral("On Point")));
    pnPolarityValue->SetCaption(SpacedTranslation(PolarityText(scanner->TriggerInPolarity)));
    pnPositionValue->SetCaption(SpacedTranslation(scanner->TriggerInPosition == 0
                                                      ? QStringLiteral("Before Sampling")
                                                      : QStringLiteral("Before Setup")));
    // The delay comes last, so missing units leave only this one panel stale.
    if (Units)
        pnDelayValue->SetCaption(QLatin1Char(' ') +
                                 TUnits::FormatValue(0, Units->TimeUnits, scanner->TriggerDelay));
}

void TExternalTriggerInFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    // Six rows with a gap above, between and below them: 6 heights and 7 gaps. A new row needs
    // both factors raised.
    resize(width, 7 * g + 6 * h);
    auto row = [width](int r) { return CellRect(r, width, 1, 1, 0); };
    TopPanel->setGeometry(row(1).ToQRect());
    LayoutLabelValuePanels(pnEvent, pnEventValue, row(2));
    LayoutLabelValuePanels(pnPolarity, pnPolarityValue, row(3));
    LayoutLabelValuePanels(pnPosition, pnPositionValue, row(4));
    LayoutLabelValuePanels(pnDelay, pnDelayValue, row(5));
    btOk->setGeometry(row(6).ToQRect());
}

void TExternalTriggerInFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        // The key is a reference; clearing it leaves the caller nothing more to handle.
        key = 0;
        CloseDialog(1);
    }
}

void TExternalTriggerInFrm::pnEventMouseDown()
{
    if (TScanner *scanner = Scanner())
        scanner->SetTriggerEvent(scanner->TriggerEvent != 0 ? 0 : 1);
    UpdateValues();
}

void TExternalTriggerInFrm::pnPolarityMouseDown()
{
    if (TScanner *scanner = Scanner()) {
        const int polarity = scanner->TriggerInPolarity;
        // Family 2 steps 0, 1, 2 and back to 0. The other families swap 0 and 1, and a code of 2
        // stays as it is there, since 1 - 2 would give -1.
        if (ConnectedTriggerFamily() == 2)
            scanner->SetTriggerInPolarity(polarity == 0 ? 1 : polarity == 1 ? 2 : 0);
        else if (polarity == 0 || polarity == 1)
            scanner->SetTriggerInPolarity(1 - polarity);
    }
    UpdateValues();
}

void TExternalTriggerInFrm::pnPositionMouseDown()
{
    if (TScanner *scanner = Scanner())
        scanner->SetTriggerInPosition(scanner->TriggerInPosition != 0 ? 0 : 1);
    UpdateValues();
}

void TExternalTriggerInFrm::pnDelayMouseDown()
{
    // The keypad opens only with the digital panel switched on and a scanner present; otherwise
    // the press does nothing.
    if (!(ViewProperties && ViewProperties->UseDigitalPanel) || !Scanner())
        return;
    // The pointer turns null if the page is destroyed while the keypad is open. The delay then
    // still reaches the scanner and only the refresh is skipped.
    QPointer<TExternalTriggerInFrm> self(this);
    // After a false result the method leaves without touching the page again; keep any new code
    // that uses the page below this check.
    if (!RunFromPage(this, false, [&] {
            TDigitalKeyboardFrm keypad(
                SubDialogOwner(this), pnDelay->Caption(), 0, 1,
                [self](double seconds) {
                    if (TScanner *scanner = Scanner())
                        scanner->SetTriggerDelay(seconds);
                    if (self)
                        self->UpdateValues();
                },
                [] { return Scanner() ? Scanner()->TriggerDelay : 0.0; });
            keypad.ShowModal();
        }))
        return;
    show();
}
