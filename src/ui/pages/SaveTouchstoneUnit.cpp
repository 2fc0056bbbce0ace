/*
 * Sets the options for a Touchstone file and saves it. The settings live in MainFrm; the handlers
 * change them there and UpdateValues shows them again. One rule links two rows: with the trace
 * memory as data source the type has to be S1P, so the type and source handlers both guard it. The
 * file kind, extension and type caption are worked out from the same TouchType, which keeps the
 * file dialog, the file name and the page in agreement.
 */
#include "SaveTouchstoneUnit.h"

#include "DialogStyle.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"

#include <QFileInfo>
#include <algorithm>

namespace
{
// Touchstone .s1p and .s2p in the file-kind table.
constexpr int S1PFileKind = 0;
constexpr int S2PFileKind = 4;
} // namespace

// Only type 1 counts as S2P; any other value, or no main form at all, falls back to S1P.
// TouchstoneExtension and TouchstoneTypeText use the same test, so the three have to change
// together.
int TouchstoneFileKind()
{
    return MainFrm && MainFrm->TouchType == 1 ? S2PFileKind : S1PFileKind;
}

QString TouchstoneExtension()
{
    return MainFrm && MainFrm->TouchType == 1 ? QStringLiteral(".s2p") : QStringLiteral(".s1p");
}

QString TouchstoneTypeText()
{
    return MainFrm && MainFrm->TouchType == 1 ? QStringLiteral(" S2P") : QStringLiteral(" S1P");
}

// Returns false without a main form, so callers then treat the S-parameters as the source.
bool TSaveTouchstoneFrm::MemorySource()
{
    return MainFrm && MainFrm->IsTraceRecorderOn();
}

// Changes the setting only; a page that calls this has to refresh its own captions afterwards.
void ToggleTouchstoneType()
{
    if (MainFrm)
        MainFrm->SetTouchstoneType(MainFrm->TouchType == 1 ? 0 : 1);
}

// The rows are built before the closing calls, which use their panels unchecked.
TSaveTouchstoneFrm::TSaveTouchstoneFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SaveTouchstoneFrm"));
    MakeLabelValue(this, pnType, pnTypeValue, QStringLiteral("pnType"),
                   [this] { pnTypeMouseDown(); });
    MakeLabelValue(this, pnFormat, pnFormatValue, QStringLiteral("pnFormat"),
                   [this] { pnFormatMouseDown(); });
    MakeLabelValue(this, pnUnit, pnUnitValue, QStringLiteral("pnUnit"),
                   [this] { pnUnitMouseDown(); });
    MakeLabelValue(this, pnDataSource, pnDataSourceValue, QStringLiteral("pnDataSource"),
                   [this] { pnDataSourceMouseDown(); });
    MakeLabelValue(this, pnTraceTransform, pnTraceTransformValue,
                   QStringLiteral("pnTraceTransform"), [this] { pnTraceTransformMouseDown(); });
    btSaveTouchstone = MakePageButton(this, QStringLiteral("btSaveTouchstone"), QString(),
                                      [this] { btSaveTouchstoneMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSaveTouchstoneFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Save Touchstone")));
    pnType->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Type")));
    pnFormat->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Touchstone Format")));
    pnUnit->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Unit")));
    pnDataSource->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Data Source")));
    pnTraceTransform->SetCaption(QLatin1Char(' ') +
                                 Translate(QStringLiteral("Including Trace Transform")));
    btSaveTouchstone->SetCaption(Translate(QStringLiteral("Save Touchstone")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSaveTouchstoneFrm::UpdateValues()
{
    static const char *const formats[] = {"Real-Imag", "Mag-Angle", "dB-Angle"};
    static const char *const units[] = {"Hz", "kHz", "MHz", "GHz"};
    // Set outside the main form check, since the function has its own fallback and gives " S1P"
    // without a form.
    pnTypeValue->SetCaption(TouchstoneTypeText());
    if (MainFrm) {
        // Out-of-range settings are clamped to the ends of the tables: a format of 4 shows
        // "dB-Angle", and a unit of -1 shows "Hz".
        pnFormatValue->SetCaption(
            QLatin1Char(' ') +
            Translate(QLatin1String(formats[std::clamp(MainFrm->TouchFormat, 0, 2)])));
        // Unit symbols are shown as they are, while the format names go through Translate.
        pnUnitValue->SetCaption(QLatin1Char(' ') +
                                QLatin1String(units[std::clamp(MainFrm->TouchUnit, 0, 3)]));
        pnDataSourceValue->SetCaption(QLatin1Char(' ') +
                                      Translate(MainFrm->IsTraceRecorderOn()
                                                    ? QStringLiteral("Active Memory")
                                                    : QStringLiteral("S-Parameters")));
        pnTraceTransformValue->SetCaption(OnOffText(MainFrm->TouchTraceTransform));
    }
    TBaseForm::UpdateValues();
}

void TSaveTouchstoneFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    // Eight rows: the title, five options, the save key and Ok. Keep this count in step with the
    // row numbers below.
    resize(width, PageHeight(8));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnType, pnTypeValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnFormat, pnFormatValue, CellRect(3, width, 1, 1, 0));
    LayoutLabelValuePanels(pnUnit, pnUnitValue, CellRect(4, width, 1, 1, 0));
    LayoutLabelValuePanels(pnDataSource, pnDataSourceValue, CellRect(5, width, 1, 1, 0));
    LayoutLabelValuePanels(pnTraceTransform, pnTraceTransformValue, CellRect(6, width, 1, 1, 0));
    btSaveTouchstone->setGeometry(CellRect(7, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(8, width, 1, 1, 0).ToQRect());
}

void TSaveTouchstoneFrm::FormKeyDown(int &key, TShiftState)
{
    CloseOnEnterOrEscape(*this, key);
}

// With the S-parameters as source the type toggles freely. With a memory as source only the way
// back is open: type 1 becomes 0, while type 0 stays 0.
void TSaveTouchstoneFrm::pnTypeMouseDown()
{
    // A memory holds one parameter: it makes a one-port file only.
    if (!MemorySource() || (MainFrm && MainFrm->TouchType == 1))
        ToggleTouchstoneType();
    UpdateValues();
}

void TSaveTouchstoneFrm::pnFormatMouseDown()
{
    RunPickList(this, QStringLiteral("TTouchStoneListFrm"));
}

void TSaveTouchstoneFrm::pnUnitMouseDown()
{
    RunPickList(this, QStringLiteral("TUnitListFrm"));
}

void TSaveTouchstoneFrm::pnDataSourceMouseDown()
{
    if (MainFrm) {
        // The source is switched first, because the test below has to see the new state.
        MainFrm->SetTraceRecorder(!MainFrm->IsTraceRecorderOn());
        // Turning the memory on forces S1P, so a type of 1 set earlier cannot remain. Turning it
        // off again leaves the type at S1P; the earlier choice is not restored.
        if (MemorySource())
            MainFrm->SetTouchstoneType(0);
    }
    UpdateValues();
}

void TSaveTouchstoneFrm::pnTraceTransformMouseDown()
{
    if (MainFrm)
        MainFrm->TouchTraceTransform = !MainFrm->TouchTraceTransform;
    UpdateValues();
}

// Asks for a file of the current type, completes and confirms its name, then lets MainFrm write
// it. A cancelled dialog or a declined confirmation ends the method with nothing saved.
void TSaveTouchstoneFrm::btSaveTouchstoneMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    // The kind is read once and used for both the dialog and the folder, so the two cannot differ.
    const int kind = TouchstoneFileKind();
    TPageAside aside(this, true);
    QString chosen;
    if (!BrowseFile(QStringLiteral("Save Touchstone"), kind, chosen))
        return;
    QString name = InKindFolder(chosen, kind);
    // The extension comes from the type and not from the user's choice: ".s2p" for type 1,
    // otherwise ".s1p".
    if (CompleteAndConfirm(name, TouchstoneExtension(), QFileInfo(chosen).fileName()))
        RunFileAction([&] { MainFrm->SaveTouchstone(name); });
}
