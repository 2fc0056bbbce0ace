/*
 * Imports a Touchstone file into a local parameter set and passes that set to the chosen target:
 * trace memories or the channel's own points. File type and target are kept outside the page, so
 * the handlers change them there and UpdateValues only shows them. Leaving the browser, a missing
 * file or a refused import ends the recall before it hands anything to the traces or the scanner.
 */
#include "RecallTouchstoneUnit.h"

#include "DialogStyle.h"
#include "FileQuestions.h"
#include "FixtParam.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "SaveTouchstoneUnit.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

#include <QFileInfo>
#include <algorithm>

namespace
{

// Replaces the trace's memories instead of adding to them. A null trace or one without a memory
// list is skipped, so callers can pass what a trace list returns without testing it.
void FillMemory(TMeasurement *trace, const TFixtParam &set)
{
    if (!trace || !trace->Memories)
        return;
    trace->Memories->Clear();
    trace->Memories->MemoryFromFixtParam(set);
}

} // namespace

TRecallTouchstoneFrm::TRecallTouchstoneFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("RecallTouchstoneFrm"));
    MakeLabelValue(this, pnType, pnTypeValue, QStringLiteral("pnType"),
                   [this] { pnTypeMouseDown(); });
    MakeLabelValue(this, pnRecallTo, pnRecallToValue, QStringLiteral("pnRecallTo"),
                   [this] { pnRecallToMouseDown(); });
    btRecallTouchstone = MakePageButton(this, QStringLiteral("btRecallTouchstone"), QString(),
                                        [this] { btRecallTouchstoneMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TRecallTouchstoneFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Recall Touchstone")));
    pnType->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Type")));
    pnRecallTo->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Recall To")));
    btRecallTouchstone->SetCaption(Translate(QStringLiteral("Recall Touchstone")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TRecallTouchstoneFrm::UpdateValues()
{
    // The order must match the cases in btRecallTouchstoneMouseDown: 0 is the active trace, 1 all
    // traces, 2 the measured data. The clamp below keeps the index inside this array, so a stored
    // 5 shows the third text.
    static const char *const targets[] = {"Active Memory", "All Traces Memory", "S-Parameters"};
    pnTypeValue->SetCaption(TouchstoneTypeText());
    if (MainFrm)
        pnRecallToValue->SetCaption(
            QLatin1Char(' ') +
            Translate(QLatin1String(targets[std::clamp(MainFrm->TouchstoneRecallTarget, 0, 2)])));
    TBaseForm::UpdateValues();
}

void TRecallTouchstoneFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    resize(width, PageHeight(5));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnType, pnTypeValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnRecallTo, pnRecallToValue, CellRect(3, width, 1, 1, 0));
    btRecallTouchstone->setGeometry(CellRect(4, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(5, width, 1, 1, 0).ToQRect());
}

void TRecallTouchstoneFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}

void TRecallTouchstoneFrm::pnTypeMouseDown()
{
    ToggleTouchstoneType();
    UpdateValues();
}

void TRecallTouchstoneFrm::pnRecallToMouseDown()
{
    RunPickList(this, QStringLiteral("TLoadTouchstoneToFrm"));
}

void TRecallTouchstoneFrm::btRecallTouchstoneMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    // Read once, so that the browser and the folder lookup use the same kind.
    const int kind = TouchstoneFileKind();
    // The page stays in view; it only must not close under the browser and
    // the importer's questions.
    TPageAside aside(this, false);
    QString name;
    if (!BrowseFile(QStringLiteral("Recall Touchstone"), kind, name))
        return;
    name = InKindFolder(name, kind);
    if (!RecallFileThere(name))
        return;
    TRangeView *view = MainFrm->GetActiveView();
    TRange *range = view->GetRange();
    // Filled by the import; its contents are used only if the import returns true.
    TFixtParam set;
    if (!range->ImportTouchstoneInteractive(name, set))
        return;
    TMeasureList *traces = MainFrm->GetActiveMeasureList();
    switch (MainFrm->TouchstoneRecallTarget) {
    case 0:
        FillMemory(traces ? traces->GetActive() : nullptr, set);
        break;
    case 1:
        // Testing the list in the loop condition makes a missing list mean zero rounds.
        for (int i = 0; traces && i < traces->Count(); ++i)
            FillMemory(traces->GetItem(i), set);
        break;
    case 2:
        // The sweep is held first, so that the loaded data stay on screen.
        if (TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr) {
            // A trigger already on hold gets Stop instead of the same mode again. The hold stays
            // after the recall; nothing here sets the earlier mode back.
            if (scanner->TriggerMode != TriggerHold)
                scanner->SetTriggerMode(TriggerHold);
            else
                scanner->Stop();
        }
        // The points go in before the repaint request, so that the view draws the loaded data.
        range->LoadPointsFromDataSet(set);
        view->RequestRepaint();
        break;
    default:
        break;
    }
}
