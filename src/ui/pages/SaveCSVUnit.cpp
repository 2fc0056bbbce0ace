/*
 * Shows the CSV export options held by MainFrm and starts the save of trace data. A press on an
 * option changes the setting in MainFrm and then calls UpdateValues, which reads the settings back
 * into the captions, so the page keeps no copy of its own. The Save key asks for a file and hands
 * the resulting path to MainFrm. The constructor creates the controls before it translates, fills
 * and arranges them.
 */
#include "SaveCSVUnit.h"

#include "DialogStyle.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"

#include <algorithm>

// The controls have to exist before the last three calls, because TranslateTexts, UpdateValues and
// ArrangeControls use the panel pointers without a null check.
TSaveCSVFrm::TSaveCSVFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SaveCSVFrm"));
    MakeLabelValue(this, pnScope, pnScopeValue, QStringLiteral("pnScope"),
                   [this] { pnScopeMouseDown(); });
    MakeLabelValue(this, pnFormat, pnFormatValue, QStringLiteral("pnFormat"),
                   [this] { pnFormatMouseDown(); });
    MakeLabelValue(this, pnComment, pnCommentValue, QStringLiteral("pnComment"),
                   [this] { pnCommentMouseDown(); });
    MakeLabelValue(this, pnStimulus, pnStimulusValue, QStringLiteral("pnStimulus"),
                   [this] { pnStimulusMouseDown(); });
    MakeLabelValue(this, pnDecSeparator, pnDecSeparatorValue, QStringLiteral("pnDecSeparator"),
                   [this] { pnDecSeparatorMouseDown(); });
    btSaveCSV = MakePageButton(this, QStringLiteral("btSaveCSV"), QString(),
                               [this] { btSaveCSVMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSaveCSVFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Save Trace Data")));
    pnScope->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Scope")));
    pnFormat->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Format")));
    pnComment->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Comment")));
    pnStimulus->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Stimulus")));
    pnDecSeparator->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Decimal Separator")));
    btSaveCSV->SetCaption(Translate(QStringLiteral("Save")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSaveCSVFrm::UpdateValues()
{
    static const char *const formats[] = {"Displayed", "Real-Imag", "dB-Angle"};
    // Without a main form the value panels keep the captions they had; the base class update below
    // still runs.
    if (MainFrm) {
        pnScopeValue->SetCaption(QLatin1Char(' ') + Translate(MainFrm->CsvScope == 1
                                                                  ? QStringLiteral("All Traces")
                                                                  : QStringLiteral("Active")));
        // The clamp keeps the index inside formats: a stored 5 shows as "dB-Angle" and a stored -1
        // as "Displayed".
        pnFormatValue->SetCaption(
            QLatin1Char(' ') +
            Translate(QLatin1String(formats[std::clamp(MainFrm->CsvFormat, 0, 2)])));
        pnCommentValue->SetCaption(OnOffText(MainFrm->CsvComment));
        pnStimulusValue->SetCaption(OnOffText(MainFrm->CsvStimulus));
        pnDecSeparatorValue->SetCaption(QLatin1Char(' ') +
                                        Translate(MainFrm->CsvDecimalSeparator == 1
                                                      ? QStringLiteral("System")
                                                      : QStringLiteral("Point")));
    }
    TBaseForm::UpdateValues();
}

void TSaveCSVFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    // The page is eight rows high, title in row 1 to Ok in row 8. A new option needs a row here, a
    // larger count and new numbers for the rows below it.
    resize(width, PageHeight(8));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnScope, pnScopeValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnFormat, pnFormatValue, CellRect(3, width, 1, 1, 0));
    LayoutLabelValuePanels(pnComment, pnCommentValue, CellRect(4, width, 1, 1, 0));
    LayoutLabelValuePanels(pnStimulus, pnStimulusValue, CellRect(5, width, 1, 1, 0));
    LayoutLabelValuePanels(pnDecSeparator, pnDecSeparatorValue, CellRect(6, width, 1, 1, 0));
    btSaveCSV->setGeometry(CellRect(7, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(8, width, 1, 1, 0).ToQRect());
}

// Scope has two states: 1 turns to 0, and whatever else is stored turns to 1, matching how
// UpdateValues tells "All Traces" from "Active".
void TSaveCSVFrm::pnScopeMouseDown()
{
    if (MainFrm)
        MainFrm->SetCsvScope(MainFrm->CsvScope == 1 ? 0 : 1);
    UpdateValues();
}

// Steps through the three formats and wraps round: 0 gives 1, 1 gives 2, and 2 gives (2 + 1) % 3 =
// 0. Clamping first brings a stray value into range, so 7 counts as 2 and moves on to 0.
void TSaveCSVFrm::pnFormatMouseDown()
{
    if (MainFrm)
        MainFrm->SetCsvFormat((std::clamp(MainFrm->CsvFormat, 0, 2) + 1) % 3);
    UpdateValues();
}

void TSaveCSVFrm::pnCommentMouseDown()
{
    // Comment and stimulus are plain flags written directly, while scope, format and separator go
    // through setters of MainFrm.
    if (MainFrm)
        MainFrm->CsvComment = !MainFrm->CsvComment;
    UpdateValues();
}

void TSaveCSVFrm::pnStimulusMouseDown()
{
    if (MainFrm)
        MainFrm->CsvStimulus = !MainFrm->CsvStimulus;
    UpdateValues();
}

void TSaveCSVFrm::pnDecSeparatorMouseDown()
{
    if (MainFrm)
        MainFrm->SetCsvDecimalSeparator(MainFrm->CsvDecimalSeparator == 1 ? 0 : 1);
    UpdateValues();
}

void TSaveCSVFrm::btSaveCSVMouseDown()
{
    // Nothing is asked unless the main form has been created, since it carries out the save.
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    // The page stays aside until this object goes out of scope, so the file dialog and the save
    // both run within its lifetime.
    TPageAside aside(this, true);
    QString chosen;
    // A cancelled dialog ends here without a save. The chosen name is first resolved for the CSV
    // file kind by InKindFolder.
    if (BrowseFile(QStringLiteral("Save Trace Data"), CsvFileKind, chosen))
        MainFrm->SaveDataConfirmed(InKindFolder(chosen, CsvFileKind));
}
