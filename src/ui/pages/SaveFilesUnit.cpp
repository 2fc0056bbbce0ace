/*
 * Serves as the menu for file work: some keys open a further page, while the two calibration keys
 * do their job here. Sub-pages go through RunSubPage, which sets this page aside and shows the
 * other one modally. The calibration keys ask for a file, turn the choice into a full name, check
 * it and then let the active view store or recall it. Cancelling or declining at any step leaves
 * the calibration untouched.
 */
#include "SaveFilesUnit.h"

#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "RecallTouchstoneUnit.h"
#include "SaveCSVUnit.h"
#include "SaveStateUnit.h"
#include "SaveTouchstoneUnit.h"

#include <QFileInfo>

// The keys are created first because the calls at the end use their pointers unchecked. This page
// has no UpdateValues of its own, so the inherited one runs.
TSaveFilesFrm::TSaveFilesFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SaveFilesFrm"));
    btState =
        MakePageButton(this, QStringLiteral("btState"), QString(), [this] { btStateMouseDown(); });
    btSaveCalibration = MakePageButton(this, QStringLiteral("btSaveCalibration"), QString(),
                                       [this] { btSaveCalibrationMouseDown(); });
    btRecallCalibration = MakePageButton(this, QStringLiteral("btRecallCalibration"), QString(),
                                         [this] { btRecallCalibrationMouseDown(); });
    btSaveTouchstone = MakePageButton(this, QStringLiteral("btSaveTouchstone"), QString(),
                                      [this] { btSaveTouchstoneMouseDown(); });
    btRecallTouchstone = MakePageButton(this, QStringLiteral("btRecallTouchstone"), QString(),
                                        [this] { btRecallTouchstoneMouseDown(); });
    btSaveData = MakePageButton(this, QStringLiteral("btSaveData"), QString(),
                                [this] { btSaveDataMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSaveFilesFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Files")));
    btState->SetCaption(Translate(QStringLiteral("State")));
    btSaveCalibration->SetCaption(Translate(QStringLiteral("Save Calibration")));
    btRecallCalibration->SetCaption(Translate(QStringLiteral("Recall Calibration")));
    btSaveTouchstone->SetCaption(Translate(QStringLiteral("Save Touchstone")));
    btRecallTouchstone->SetCaption(Translate(QStringLiteral("Recall Touchstone")));
    btSaveData->SetCaption(Translate(QStringLiteral("Save Trace Data")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSaveFilesFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    resize(width, PageHeight(6));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    btState->setGeometry(CellRect(2, width, 1, 1, 0).ToQRect());
    // Save and recall share a row as its two halves: the third argument picks the column and the
    // fourth gives the number of columns.
    btSaveCalibration->setGeometry(CellRect(3, width, 1, 2, 0).ToQRect());
    btRecallCalibration->setGeometry(CellRect(3, width, 2, 2, 0).ToQRect());
    btSaveTouchstone->setGeometry(CellRect(4, width, 1, 2, 0).ToQRect());
    btRecallTouchstone->setGeometry(CellRect(4, width, 2, 2, 0).ToQRect());
    btSaveData->setGeometry(CellRect(5, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(6, width, 1, 1, 0).ToQRect());
}

void TSaveFilesFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}

// T needs a constructor taking an owner widget and a ShowModal method. The template body lives in
// this source file, so it can be instantiated only here.
template <class T> void TSaveFilesFrm::RunSubPage()
{
    // Declared before the sub-page, so it is destroyed after it: the sub-page is gone before this
    // page's time aside ends.
    TPageAside aside(this, true);
    // The sub-page is a local object owned by this page's parent, not by the page that is stepping
    // aside. It ends with this method, so it has to be shown modally.
    T page(parentWidget());
    page.ShowModal();
}

void TSaveFilesFrm::btStateMouseDown()
{
    RunSubPage<TSaveStateFrm>();
}

void TSaveFilesFrm::btSaveTouchstoneMouseDown()
{
    RunSubPage<TSaveTouchstoneFrm>();
}

void TSaveFilesFrm::btRecallTouchstoneMouseDown()
{
    RunSubPage<TRecallTouchstoneFrm>();
}

void TSaveFilesFrm::btSaveDataMouseDown()
{
    RunSubPage<TSaveCSVFrm>();
}

// Stores the calibration of the active view in a file chosen by the user. The view is reached
// through MainFrm, hence the check that the form is created before anything is asked.
void TSaveFilesFrm::btSaveCalibrationMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    TPageAside aside(this, true);
    QString chosen;
    if (!BrowseFile(QStringLiteral("Save Calibration"), CalibrationFileKind, chosen))
        return;
    QString name = InKindFolder(chosen, CalibrationFileKind);
    // The check gets the full name, the .cal extension and the bare file name as the user chose
    // it; the file is written only if it returns true.
    if (CompleteAndConfirm(name, QStringLiteral(".cal"), QFileInfo(chosen).fileName()))
        RunFileAction([&] { MainFrm->GetActiveView()->StoreCalibrationFile(name); });
}

// Mirrors the save, but the file has to be there already: RecallFileThere takes the place of the
// extension and confirmation step.
void TSaveFilesFrm::btRecallCalibrationMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    TPageAside aside(this, true);
    QString chosen;
    if (!BrowseFile(QStringLiteral("Recall Calibration"), CalibrationFileKind, chosen))
        return;
    const QString name = InKindFolder(chosen, CalibrationFileKind);
    // The lambda refers to the local name, so the action has to finish before this method returns.
    if (RecallFileThere(name))
        RunFileAction([&] { MainFrm->GetActiveView()->RecallCalibrationFile(name); });
}
