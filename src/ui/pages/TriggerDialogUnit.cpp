/*
 * Shows the scanner's trigger mode and source and leads to the pages that change them.
 * UpdateValues reads the scanner afresh, while the four press handlers all pass through
 * OpenSubPage, which hides this page, runs the chosen one modally and optionally refreshes. The
 * layout has four or six rows, depending on whether the connected model has trigger connectors.
 */
#include "TriggerDialogUnit.h"

#include "DialogStyle.h"
#include "ExtTriggerModeUnit.h"
#include "ExternalTriggerInUnit.h"
#include "ExternalTriggerOutUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "TriggerListUnit.h"
#include "TriggerSourceListUnit.h"

namespace
{

// The index is the scanner's code, so the order matters in both tables: TriggerMode 2 reads
// "Continuous" and TriggerSource 1 reads "External".
const char *const ModeTexts[] = {"Hold", "Single", "Continuous"};
const char *const SourceTexts[] = {"Internal", "External", "Bus"};

// The text of code in a table of three; empty outside it.
QString CodeText(const char *const (&texts)[3], int code)
{
    // Taking the table as a reference to exactly three entries makes the compiler reject one of
    // another length, which keeps the bound of 3 here true.
    return code >= 0 && code < 3 ? SpacedTranslation(QLatin1String(texts[code])) : QString();
}

} // namespace

TTriggerFrm::TTriggerFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnTrigger", &TTriggerFrm::pnTriggerMouseDown, pnTrigger, pnTriggerValue);
    MakePanelPair(this, "pnTriggerSource", &TTriggerFrm::pnTriggerSourceMouseDown, pnTriggerSource,
                  pnTriggerSourceValue);
    btExtTriggerIn = MakePageButton(this, QStringLiteral("btExtTriggerIn"),
                                    [this] { btExtTriggerInMouseDown(); });
    btExtTriggerOut = MakePageButton(this, QStringLiteral("btExtTriggerOut"),
                                     [this] { btExtTriggerOutMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    // The controls are created without captions, so TranslateTexts must run before the page is
    // shown.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TTriggerFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Trigger")));
    pnTrigger->SetCaption(SpacedTranslation(QStringLiteral("Trigger Mode")));
    pnTriggerSource->SetCaption(SpacedTranslation(QStringLiteral("Trigger Source")));
    btExtTriggerOut->SetCaption(Translate(QStringLiteral("Trigger Output")));
    btExtTriggerIn->SetCaption(Translate(QStringLiteral("Trigger Input")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TTriggerFrm::UpdateValues()
{
    // Both the module and its scanner may be absent; the values then keep their earlier text.
    const TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    if (scanner) {
        pnTriggerValue->SetCaption(CodeText(ModeTexts, scanner->TriggerMode));
        pnTriggerSourceValue->SetCaption(CodeText(SourceTexts, scanner->TriggerSource));
    }
    TBaseForm::UpdateValues();
}

void TTriggerFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    // The width is measured from thirty capital H's, so it follows the font rather than a fixed
    // pixel count.
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    const bool connectors = ConnectedTriggerFamily() != 0;
    const int rows = connectors ? 6 : 4;
    // There is one gap more than there are rows, for the top and bottom edges: four rows take 4 *
    // h + 5 * g.
    resize(width, rows * h + (rows + 1) * g);
    auto row = [width](int r) { return CellRect(r, width, 1, 1, 0); };
    TopPanel->setGeometry(row(1).ToQRect());
    LayoutLabelValuePanels(pnTrigger, pnTriggerValue, row(2));
    LayoutLabelValuePanels(pnTriggerSource, pnTriggerSourceValue, row(3));
    if (connectors) {
        btExtTriggerIn->setGeometry(row(4).ToQRect());
        btExtTriggerOut->setGeometry(row(5).ToQRect());
    } else {
        // The buttons exist on every model, so without connectors they are given an empty
        // rectangle and take up no room.
        btExtTriggerIn->setGeometry(QRect());
        btExtTriggerOut->setGeometry(QRect());
    }
    // Ok takes the last row, 6 with connectors and 4 without.
    btOk->setGeometry(row(rows).ToQRect());
}

void TTriggerFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

template <class TPage> void TTriggerFrm::OpenSubPage(bool refresh)
{
    // The sub-page lives on the stack inside the callback, so it is destroyed as soon as ShowModal
    // returns, before any refresh. If RunFromPage reports false, the function leaves without
    // touching this page again.
    if (!RunFromPage(this, true, [this] {
            TPage page(SubDialogOwner(this));
            page.ShowModal();
        }))
        return;
    if (refresh)
        UpdateValues();
}

void TTriggerFrm::pnTriggerMouseDown()
{
    OpenSubPage<TTriggerListFrm>(true);
}

void TTriggerFrm::pnTriggerSourceMouseDown()
{
    OpenSubPage<TTriggerSourceListFrm>(true);
}

void TTriggerFrm::btExtTriggerInMouseDown()
{
    // The connector pages are opened without a refresh, unlike the mode and source lists, whose
    // choices this page displays.
    OpenSubPage<TExternalTriggerInFrm>(false);
}

void TTriggerFrm::btExtTriggerOutMouseDown()
{
    OpenSubPage<TExternalTriggerOutFrm>(false);
}
