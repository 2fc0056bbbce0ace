/*
 * Shows the trigger output settings and changes them in the scanner. Switch and polarity are
 * flipped in place, while the position is picked in a modal TExtTriggerModeFrm that writes to the
 * scanner itself. After either, UpdateValues reads the scanner again. The conflict check stands
 * above the switch: it decides both what the switch's panel reads and whether a press counts.
 */
#include "ExternalTriggerOutUnit.h"

#include "DialogStyle.h"
#include "ExtTriggerModeUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace
{

TScanner *Scanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

// The text of an output position; empty for a code the connected model
// does not have.
QString PositionText(int position)
{
    // Indexed by position code, so the order must agree with the codes in
    // TExtTriggerModeFrm::Rows.
    static const char *const texts[] = {"Before Setup",      "Before Sampling", "After Sampling",
                                        "Ready for Trigger", "Sweep End",       "Measurement"};
    if (position < 0 || position > 5)
        return {};
    // Code 3 is the row the pick list leaves out for family 2, so both places must change
    // together.
    if (position == 3 && ConnectedTriggerFamily() == 2)
        return {};
    return QLatin1String(texts[position]);
}

} // namespace

TExternalTriggerOutFrm::TExternalTriggerOutFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnEnableOut", &TExternalTriggerOutFrm::pnEnableOutMouseDown, pnEnableOut,
                  pnEnableOutValue);
    MakePanelPair(this, "pnPolarity", &TExternalTriggerOutFrm::pnPolarityMouseDown, pnPolarity,
                  pnPolarityValue);
    MakePanelPair(this, "pnPosition", &TExternalTriggerOutFrm::pnPositionMouseDown, pnPosition,
                  pnPositionValue);
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    ConflictConnector.clear();

    // These calls use the panels and the button unchecked, so they come after the last of them is
    // made.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TExternalTriggerOutFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Trigger Output")));
    pnEnableOut->SetCaption(SpacedTranslation(QStringLiteral("Enable Out")));
    pnPolarity->SetCaption(SpacedTranslation(QStringLiteral("Polarity")));
    pnPosition->SetCaption(SpacedTranslation(QStringLiteral("Position")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// Asks the scanner afresh on each call and passes it ConflictConnector for the name of the
// connector, which is why the method is not const. Without a scanner the answer is false, so
// callers test for the scanner themselves.
bool TExternalTriggerOutFrm::OutputLocked()
{
    const TScanner *scanner = Scanner();
    return scanner && scanner->CheckTriggerOutConflict(ConflictConnector);
}

void TExternalTriggerOutFrm::UpdateValues()
{
    const TScanner *scanner = Scanner();
    if (!scanner)
        return;
    // A conflict hides the stored switch: with TriggerOutEnable set the panel still reads locked.
    // That text carries its own leading space, hence Translate here and not SpacedTranslation.
    pnEnableOutValue->SetCaption(OutputLocked() ? Translate(QStringLiteral(" [locked]"))
                                                : OnOffText(scanner->TriggerOutEnable));
    pnPolarityValue->SetCaption(SpacedTranslation(scanner->TriggerOutPolarity != 0
                                                      ? QStringLiteral("Positive Edge")
                                                      : QStringLiteral("Negative Edge")));
    const QString position = PositionText(scanner->TriggerOutPosition);
    // An empty text means a code this model lacks, such as 3 in family 2; the panel then keeps its
    // former caption.
    if (!position.isEmpty())
        pnPositionValue->SetCaption(SpacedTranslation(position));
}

void TExternalTriggerOutFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    // Five rows, so 5 heights and 6 gaps.
    resize(width, 6 * g + 5 * h);
    auto row = [width](int r) { return CellRect(r, width, 1, 1, 0); };
    TopPanel->setGeometry(row(1).ToQRect());
    LayoutLabelValuePanels(pnEnableOut, pnEnableOutValue, row(2));
    LayoutLabelValuePanels(pnPolarity, pnPolarityValue, row(3));
    LayoutLabelValuePanels(pnPosition, pnPositionValue, row(4));
    btOk->setGeometry(row(5).ToQRect());
}

void TExternalTriggerOutFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(1);
    }
}

void TExternalTriggerOutFrm::pnEnableOutMouseDown()
{
    TScanner *scanner = Scanner();
    // The conflict is checked again at the press, because it may have arisen since the panel was
    // last drawn. While it lasts the output can be switched neither on nor off from here.
    if (!scanner || OutputLocked())
        return;
    scanner->SetTriggerOutEnable(!scanner->TriggerOutEnable);
    UpdateValues();
}

void TExternalTriggerOutFrm::pnPolarityMouseDown()
{
    if (TScanner *scanner = Scanner())
        scanner->SetTriggerOutPolarity(scanner->TriggerOutPolarity != 0 ? 0 : 1);
    UpdateValues();
}

void TExternalTriggerOutFrm::pnPositionMouseDown()
{
    // The list lives only inside this call and has already stored the pick when it returns. A
    // false result means leaving without touching the page.
    if (!RunFromPage(this, false, [this] {
            TExtTriggerModeFrm list(SubDialogOwner(this));
            list.ShowModal();
        }))
        return;
    show();
    UpdateValues();
}
