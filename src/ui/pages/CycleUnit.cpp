/*
 * Shows and switches two settings of the scanner, the sweep time display and its method, and
 * restarts the sweep time figures. Each handler fetches the scanner anew, changes it if there is
 * one and refreshes the page from it, so the page keeps no state of its own.
 */
#include "CycleUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "Panel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace
{

// Null until the scanner module exists, so callers must test the result.
TScanner *PageScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

} // namespace

TCycleFrm::TCycleFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnCycleTime", &TCycleFrm::pnCycleTimeMouseDown, pnCycleTime,
                  pnCycleTimeValue);
    MakePanelPair(this, "pnMethod", &TCycleFrm::pnMethodMouseDown, pnMethod, pnMethodValue);
    btRestart = MakePageButton(this, QStringLiteral("btRestart"), [this] { btRestartMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TCycleFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Cycle Time")));
    pnCycleTime->SetCaption(SpacedTranslation(QStringLiteral("Cycle Time")));
    pnMethod->SetCaption(SpacedTranslation(QStringLiteral("Method")));
    btRestart->SetCaption(Translate(QStringLiteral("Restart")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TCycleFrm::UpdateValues()
{
    // Without a scanner the page reads as off and "Averaging".
    const TScanner *scanner = PageScanner();
    pnCycleTimeValue->SetCaption(OnOffText(scanner && scanner->DysplaySweepTime));
    pnMethodValue->SetCaption(SpacedTranslation(scanner && scanner->SweepTimeMethod == 1
                                                    ? QStringLiteral("Max Hold")
                                                    : QStringLiteral("Averaging")));
}

void TCycleFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageRowHeight();
    // Two blocks of ten "H" and three gaps: with 100 pixels a block and a gap of 4 the page is 212
    // wide.
    const int width = 2 * TextWidth(QString(10, QLatin1Char('H'))) + 3 * g;
    // Five rows need six gaps, as there is one above and one below: rows of 30 and gaps of 4 give
    // 174.
    resize(width, 5 * h + 6 * g);
    auto row = [width](int r) { return CellRect(r, width, 1, 1, 0); };
    TopPanel->setGeometry(row(1).ToQRect());
    LayoutLabelValuePanels(pnCycleTime, pnCycleTimeValue, row(2));
    LayoutLabelValuePanels(pnMethod, pnMethodValue, row(3));
    btRestart->setGeometry(row(4).ToQRect());
    btOk->setGeometry(row(5).ToQRect());
}

void TCycleFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(1);
    }
}

void TCycleFrm::pnCycleTimeMouseDown()
{
    if (TScanner *scanner = PageScanner())
        scanner->SetDisplaySweepTime(!scanner->DysplaySweepTime);
    UpdateValues();
}

void TCycleFrm::pnMethodMouseDown()
{
    // Only 1 counts as "Max Hold", here and in UpdateValues; whatever else is stored becomes 1 on
    // a press.
    if (TScanner *scanner = PageScanner())
        scanner->SetSweepTimeMethod(scanner->SweepTimeMethod == 1 ? 0 : 1);
    UpdateValues();
}

void TCycleFrm::btRestartMouseDown()
{
    // No refresh follows, since the page shows none of the figures being restarted.
    if (TScanner *scanner = PageScanner())
        scanner->MarkSweepTimeStale();
}
