// The main window's three button bars: what each button does.

#include "Main.h"

#include "BaseFormUnit.h"
#include "CalRanges.h"
#include "DriveListUnit.h"
#include "FileQuestions.h"
#include "HintUnit.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "LeftPanelFrame.h"
#include "MainHooks.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "RangeViewFrame.h"
#include "RightPanelFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "TopPanelFrame.h"
#include "ViewPropertiesDM.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace
{

// State files and CSV exports, by their file kinds.
constexpr int CsvFileKind = 1;

// Fills a holder widget with its bar edge to edge: with the layout's default margins and spacing,
// a holder fixed to the bar's own width or height would squeeze it.
void PlaceBar(QWidget *keyBar, QWidget *bar)
{
    auto *layout = new QVBoxLayout(keyBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
}

} // namespace

// Builds each bar inside its holder, then sizes the holder from the bar: the side holders get a
// fixed width and the top one a fixed height. The click handlers take the same measures again
// after a bar changes size.
void TMainFrm::CreateButtonBars()
{
    FLeftPanel = new TLeftPanel(KeyBarLeft);
    PlaceBar(KeyBarLeft, FLeftPanel);
    FRightPanel = new TRightPanel(KeyBarRight);
    PlaceBar(KeyBarRight, FRightPanel);
    FTopPanel = new TTopPanel(pnTopBar);
    PlaceBar(pnTopBar, FTopPanel);
    KeyBarLeft->setFixedWidth(FLeftPanel->PanelWidth());
    KeyBarRight->setFixedWidth(FRightPanel->PanelWidth());
    pnTopBar->setFixedHeight(FTopPanel->PanelHeight());
}

// Acts on the button the panel reports through HoverIndex(). Pages are opened through hooks, and a
// button whose hook is not set does nothing.
void TMainFrm::LeftPanelClick()
{
    if (!FCloseAllowed)
        return;
    // Index -1 means no button but a change of the bar's size: the panel already holds its new
    // state, so the form copies it, refits the holder and then the graph area. The switch below
    // has no case for -1.
    if (FLeftPanel->HoverIndex() == -1) {
        LeftExpandedState = FLeftPanel->Expanded();
        KeyBarLeft->setFixedWidth(FLeftPanel->PanelWidth());
        FitGraphAreaToScreen();
    }
    switch (FLeftPanel->HoverIndex()) {
    case 0:
        if (SettingsPageOpenHook)
            SettingsPageOpenHook(QStringLiteral("TCalibrationFrm"));
        break;
    case 1:
        if (PickListOpenHook)
            PickListOpenHook(QStringLiteral("TAveragingFrm"));
        break;
    case 2:
        if (PickListOpenHook)
            PickListOpenHook(QStringLiteral("TMarkerListFrm"));
        break;
    case 3:
        if (PickListOpenHook)
            PickListOpenHook(QStringLiteral("TAnalysisFrm"));
        break;
    case 4:
        if (PickListOpenHook)
            PickListOpenHook(QStringLiteral("TSaveFilesFrm"));
        break;
    case 5:
        if (PickListOpenHook)
            PickListOpenHook(QStringLiteral("TPrintFrm"));
        break;
    case 6:
        if (SettingsPageOpenHook)
            SettingsPageOpenHook(QStringLiteral("TDisplayFrm"));
        break;
    default:
        break;
    }
    FLeftPanel->Invalidate();
}

// Works as LeftPanelClick() does, but can also drive the scanner directly, so exceptions are
// caught here and reported; the bar is repainted either way.
void TMainFrm::RightPanelClick()
{
    if (!FCloseAllowed)
        return;
    try {
        switch (FRightPanel->HoverIndex()) {
        case -1:
            RightExpandedState = FRightPanel->Expanded();
            KeyBarRight->setFixedWidth(FRightPanel->PanelWidth());
            FitGraphAreaToScreen();
            break;
        case 2:
            if (PickListOpenHook)
                PickListOpenHook(QStringLiteral("TMeasViewFrm"));
            break;
        case 4:
            if (PickListOpenHook)
                PickListOpenHook(QStringLiteral("TTraceListFrm"));
            break;
        case 5:
            if (SystemPageOpenHook)
                SystemPageOpenHook();
            break;
        case 0:
            if (PickListOpenHook)
                PickListOpenHook(QStringLiteral("TStimulusFrm"));
            break;
        case 6:
            ToggleMenuSize();
            break;
        case 1:
            if (SettingsPageOpenHook)
                SettingsPageOpenHook(QStringLiteral("TTriggerFrm"));
            break;
        case 3:
            if (PickListOpenHook)
                PickListOpenHook(QStringLiteral("TChannelListFrm"));
            break;
        case TRightPanel::ServiceButton:
            if (ServicePageOpenHook)
                ServicePageOpenHook();
            break;
        case TRightPanel::TriggerEventButton:
            if (TScanner *scanner = Scanner()) {
                // On hold, the button asks for a single sweep by changing the mode. In the other
                // modes it leaves the mode alone and restarts the sweep, stopping the running one
                // first.
                if (scanner->TriggerMode == TriggerHold) {
                    scanner->SetTriggerMode(TriggerSingle);
                } else {
                    scanner->Stop();
                    scanner->Start(0);
                }
            }
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        ReportErrors({QString::fromUtf8(e.what())});
    }
    FRightPanel->Invalidate();
}

// Brings both side bars to the same state. If either is expanded both collapse, so a left bar open
// beside a closed right one ends with both closed; only when both are closed do both expand.
void TMainFrm::ToggleMenuSize()
{
    if (FLeftPanel->Expanded() || FRightPanel->Expanded()) {
        FLeftPanel->SetExpanded(false);
        FRightPanel->SetExpanded(false);
    } else {
        if (HintFrm)
            HintFrm->HideHint();
        FLeftPanel->SetExpanded(true);
        FRightPanel->SetExpanded(true);
    }
}

void TMainFrm::TopPanelClick()
{
    if (!FCloseAllowed)
        return;
    try {
        const int index = FTopPanel->HoverIndex();
        // Each pointer depends on the one before, so a missing list, trace or marker list leaves
        // the later ones null. The cases below then test only the pointer they use. Index -1 looks
        // up nothing.
        TMeasureList *traces = index >= 0 && IsCreated() ? GetActiveMeasureList() : nullptr;
        TMeasurement *trace = traces ? traces->GetActive() : nullptr;
        TMarkerList *markers = trace ? trace->Markers : nullptr;
        QString name;
        switch (index) {
        case -1:
            pnTopBar->setFixedHeight(FTopPanel->PanelHeight());
            FitGraphAreaToScreen();
            break;
        case 0:
            // The order matters: BrowseFile() fills name, the file check needs that name, and the
            // recall runs only when both succeed.
            if (BrowseFile(QStringLiteral("Recall State"), StateFileKind, name) &&
                RecallStateFileThere(StateFileName(name, false)))
                RecallState(name);
            break;
        case 1:
            if (BrowseFile(QStringLiteral("Save State"), StateFileKind, name))
                SaveStateConfirmed(name);
            break;
        case 2:
            if (BrowseFile(QStringLiteral("Save Data"), CsvFileKind, name))
                SaveDataConfirmed(name);
            break;
        case 3:
            if (markers)
                markers->AddMarker();
            break;
        case 4:
            if (markers)
                markers->DeleteActiveMarker();
            break;
        case 5:
            if (markers)
                markers->SetEnableReference(!markers->EnableReference);
            break;
        case 6:
            if (traces) {
                // With the full matrix on, the parameter follows the number of traces already
                // there: none gives S11, one S21, two S12, three S22, and a fifth trace starts
                // again at S11. Otherwise each new trace is S11.
                static const int matrix[4] = {MeasS11, MeasS21, MeasS12, MeasS22};
                traces->AddMeasurement(FullSMatrix ? matrix[traces->Count() % 4] : MeasS11, 0);
            }
            break;
        case 7:
            if (traces)
                traces->DeleteActive();
            break;
        case 8:
            if (trace && trace->Memories) {
                // The old memory is deleted before the data is stored; the other way round, the
                // delete could hit the memory just made.
                trace->Memories->DeleteActive();
                trace->Memories->DataToMemory();
            }
            break;
        case 10:
            if (trace)
                trace->AutoScale();
            break;
        case 11:
            if (trace)
                trace->AutoReference();
            break;
        case 12:
            // Scales every trace of the list, where case 10 scales only the active one; the loop
            // condition also covers a null list.
            for (int i = 0; traces && i < traces->Count(); ++i)
                traces->GetItem(i)->AutoScale();
            break;
        case 13:
            if (ViewProperties)
                ViewProperties->SetInverseColor(!ViewProperties->InverseColor);
            break;
        case TTopPanel::ManualButton:
            OpenManual();
            break;
        case 9:
            if (PickListOpenHook)
                PickListOpenHook(QStringLiteral("TDataMathListFrm"));
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        ReportErrors({QString::fromUtf8(e.what())});
    }
    FTopPanel->Invalidate();
}

// Asks what has to be asked before a state is written. The full name from StateFileName() serves
// the checks, while SaveState() gets the name as chosen. Any refusal returns with nothing saved.
void TMainFrm::SaveStateConfirmed(const QString &chosen)
{
    const QString name = StateFileName(chosen, false);
    const QString typed = QFileInfo(chosen).fileName();
    if (!StoreFileReplaceable(name))
        return;
    // The autosave file is recalled at every start; a state saved under its
    // name, in any letter case, would take its place.
    if (IsReservedStateName(name)) {
        // This question replaces the ordinary one, so a reserved name whose file already exists is
        // still asked about only once.
        if (!AskSaveReservedName())
            return;
    } else if (QFileInfo::exists(name) && !AskReplace(typed)) {
        return;
    }
    SaveState(chosen);
}

// Settles the CSV file name, asks before replacing a file, and hands the window's CSV options to
// the active trace list.
void TMainFrm::SaveDataConfirmed(const QString &chosen)
{
    if (!IsCreated())
        return;
    QString name = FileOfName(chosen, QStringLiteral(".csv"));
    // When FileOfName() gives back nothing, the chosen name is used unchanged.
    if (name.isEmpty())
        name = chosen;
    // A name without a slash is looked for in the home CSV folder, one with a slash where it says.
    // This path serves only the checks; SaveCsv() receives name itself.
    const QString path = name.contains(QLatin1Char('/'))
                             ? name
                             : GetHomeSubfolder(QStringLiteral("CSV"), false) + name;
    if (!StoreFileReplaceable(path))
        return;
    // The question shows the file name as the user chose it, which may lack the ending that the
    // tested path has.
    if (QFileInfo::exists(path) && !AskReplace(QFileInfo(chosen).fileName()))
        return;
    TCsvOptions options;
    options.Scope = CsvScope;
    options.Format = CsvFormat;
    // Only the value 1 selects the system's separators.
    options.SystemSeparators = CsvDecimalSeparator == 1;
    options.Comment = CsvComment;
    options.Stimulus = CsvStimulus;
    GetActiveMeasureList()->SaveCsv(name, options);
}
