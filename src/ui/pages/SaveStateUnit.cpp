/*
 * Switches autosave, shows the save type, and saves or recalls the instrument state in files. The
 * autosave flag lives in Device and the save type in MainFrm; UpdateValues reads both back, so the
 * page stores neither. Saving and recalling pass the chosen name through the same two steps,
 * InKindFolder and StateFileName, so that both arrive at the same file for the same choice. The
 * checks that follow differ, since a save may overwrite a file and a recall needs one.
 */
#include "SaveStateUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "SaveChannelUnit.h"

#include <QFileInfo>

// Panels and keys come first, as the three calls at the end use them without a null check.
TSaveStateFrm::TSaveStateFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SaveStateFrm"));
    MakeLabelValue(this, pnAutosave, pnAutosaveValue, QStringLiteral("pnAutosave"),
                   [this] { pnAutosaveMouseDown(); });
    MakeLabelValue(this, pnSaveType, pnSaveTypeValue, QStringLiteral("pnSaveType"),
                   [this] { pnSaveTypeMouseDown(); });
    btSaveState = MakePageButton(this, QStringLiteral("btSaveState"), QString(),
                                 [this] { btSaveStateMouseDown(); });
    btRecallState = MakePageButton(this, QStringLiteral("btRecallState"), QString(),
                                   [this] { btRecallStateMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSaveStateFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("State")));
    pnAutosave->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Autosave")));
    pnSaveType->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Save Type")));
    btSaveState->SetCaption(Translate(QStringLiteral("Save State")));
    btRecallState->SetCaption(Translate(QStringLiteral("Recall State")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSaveStateFrm::UpdateValues()
{
    // With no Device the row reads as off. The save type below is different: without a main form
    // its caption is left as it was.
    pnAutosaveValue->SetCaption(OnOffText(Device && Device->AutoSave));
    if (MainFrm)
        pnSaveTypeValue->SetCaption(QLatin1Char(' ') + Translate(SaveTypeName(MainFrm->SaveType)));
    TBaseForm::UpdateValues();
}

void TSaveStateFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    // Six rows, from the title in row 1 to Ok in row 6; the count has to grow with any row added.
    resize(width, PageHeight(6));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnAutosave, pnAutosaveValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnSaveType, pnSaveTypeValue, CellRect(3, width, 1, 1, 0));
    btSaveState->setGeometry(CellRect(4, width, 1, 1, 0).ToQRect());
    btRecallState->setGeometry(CellRect(5, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(6, width, 1, 1, 0).ToQRect());
}

void TSaveStateFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}

// Flips the flag in Device directly; the refresh then shows the stored value, also when there is
// no Device and nothing has changed.
void TSaveStateFrm::pnAutosaveMouseDown()
{
    if (Device)
        Device->AutoSave = !Device->AutoSave;
    UpdateValues();
}

void TSaveStateFrm::pnSaveTypeMouseDown()
{
    RunPickList(this, QStringLiteral("TSaveTypeListFrm"));
}

// Asks for a name, checks that it may be written, gets the user's consent where needed and only
// then saves. Each refusal returns before SaveState, so no file is touched.
void TSaveStateFrm::btSaveStateMouseDown()
{
    if (!MainFrm)
        return;
    TPageAside aside(this, true);
    QString chosen;
    if (!BrowseFile(QStringLiteral("Save State"), StateFileKind, chosen))
        return;
    // The checks below use this final name, not the raw choice, because it is the one that will be
    // written.
    const QString name = TMainFrm::StateFileName(InKindFolder(chosen, StateFileKind), false);
    if (!StoreFileReplaceable(name))
        return;
    // The autosave file is recalled at every start: a state saved under its
    // name, in any folder and letter case, is asked about first.
    if (IsReservedStateName(name)) {
        // A reserved name gets this question alone: the else branch is skipped, so the user is not
        // asked a second time about replacing an existing file.
        if (!AskSaveReservedName())
            return;
    } else if (QFileInfo::exists(name) && !AskReplace(QFileInfo(chosen).fileName())) {
        // The question shows the file name as chosen, while the existence test uses the full final
        // name.
        return;
    }
    MainFrm->SaveState(name);
}

void TSaveStateFrm::btRecallStateMouseDown()
{
    if (!MainFrm)
        return;
    TPageAside aside(this, true);
    QString name;
    if (!BrowseFile(QStringLiteral("Recall State"), StateFileKind, name))
        return;
    // The same variable first holds the choice and then the final file name, built just as in the
    // save.
    name = TMainFrm::StateFileName(InKindFolder(name, StateFileKind), false);
    // The recall starts only if the file check passes, and it runs inside RunFileAction while the
    // page is still aside.
    if (RecallStateFileThere(name))
        RunFileAction([&] { MainFrm->RecallState(name); });
}
