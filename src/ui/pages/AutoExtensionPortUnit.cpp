/*
 * Measures an Open and a Short for the automatic port extension and applies the result through the
 * calibrator. All settings and measurements live in Calibrator; the handlers change them there and
 * UpdateValues reads them back, so captions, indicator colours and button states follow one
 * source. The chosen method also decides the layout, because the frequency row exists only for
 * User Span. Apply needs at least one measurement, while leaving by Cancel clears what was taken.
 */
#include "AutoExtensionPortUnit.h"

#include "CalibratorDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkersUnit.h"
#include "MethodListUnit.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "SettingsPageKit.h"
#include "SettingsPageParts.h"
#include "UnitsDM.h"

#include <QFontMetrics>

namespace
{

constexpr TColor StandardTakenColor = 8454016; // light green
constexpr TColor StandardMissingColor = 0xC0C0C0;
// These values and the order of MethodNames belong together: 0 is the current span, 1 the user
// span and 2 the active marker.
constexpr int MethodUserSpan = 1;
constexpr int MethodActiveMarker = 2;

const char *const MethodNames[] = {"Current Span", "User Span", "Active Marker"};

// False when the main window, its marker list or an active marker is missing, so callers need no
// null checks of their own.
bool ActiveTraceHasMarker()
{
    TMarkerList *markers = MainFrm ? MainFrm->GetActiveMarkerList() : nullptr;
    return markers && markers->GetActiveMarker();
}

// One of the two standards is enough. A true result also proves that Calibrator is not null, which
// btApplyMouseDown relies on.
bool OpenOrShortTaken()
{
    return Calibrator &&
           (Calibrator->HasAutoExtensionOpen() || Calibrator->HasAutoExtensionShort());
}

} // namespace

TAutoExtensionFrm::TAutoExtensionFrm(QWidget *owner) : TBaseForm(owner)
{
    MakePanelPair(this, "pnMethod", &TAutoExtensionFrm::pnMethodMouseDown, pnMethod,
                  pnMethodValue);
    MakePanelPair(this, "pnFreq1", &TAutoExtensionFrm::pnFreq1MouseDown, pnFreq1, pnFreq1Value);
    MakePanelPair(this, "pnFreq2", &TAutoExtensionFrm::pnFreq2MouseDown, pnFreq2, pnFreq2Value);
    MakePanelPair(this, "pnIncludeLoss", &TAutoExtensionFrm::pnIncludeLossMouseDown,
                  pnIncludeLoss, pnIncludeLossValue);
    MakePanelPair(this, "pnAdjustMismatch", &TAutoExtensionFrm::pnAdjustMismatchMouseDown,
                  pnAdjustMismatch, pnAdjustMismatchValue);
    // Tag 3: the look leaves the indicators' own colours alone.
    pnOpen = MakePagePanel(this, QStringLiteral("pnOpen"), 3);
    pnShort = MakePagePanel(this, QStringLiteral("pnShort"), 3);
    btOpen = MakePageButton(this, QStringLiteral("btOpen"), [this] { btOpenMouseDown(); });
    btShort = MakePageButton(this, QStringLiteral("btShort"), [this] { btShortMouseDown(); });
    btCancel = MakePageButton(this, QStringLiteral("btCancel"), [this] { btCancelMouseDown(); });
    btApply = MakePageButton(this, QStringLiteral("btApply"), [this] { btApplyMouseDown(); });

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TAutoExtensionFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Auto Extension Port")));
    pnMethod->SetCaption(SpacedTranslation(QStringLiteral("Method")));
    pnFreq1->SetCaption(SpacedTranslation(QStringLiteral("Frequency 1")));
    pnFreq2->SetCaption(SpacedTranslation(QStringLiteral("Frequency 2")));
    pnIncludeLoss->SetCaption(SpacedTranslation(QStringLiteral("Include Loss")));
    pnAdjustMismatch->SetCaption(SpacedTranslation(QStringLiteral("Adjust Mismatch")));
    btOpen->SetCaption(SpacedTranslation(QStringLiteral("Open")));
    btShort->SetCaption(SpacedTranslation(QStringLiteral("Short")));
    btCancel->SetCaption(SpacedTranslation(QStringLiteral("Cancel")));
    btApply->SetCaption(SpacedTranslation(QStringLiteral("Apply")));
}

// Without a calibrator the answer is false, so the page is laid out in its short form.
bool TAutoExtensionFrm::UserSpanShown() const
{
    return Calibrator && Calibrator->AutoExtMethod == MethodUserSpan;
}

void TAutoExtensionFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const bool span = UserSpanShown();
    // Title, method, loss, mismatch, Open, Short and the Cancel/Apply row make 7 rows; User Span
    // adds the one that both frequencies share. The running row counter moves everything below it,
    // so loss sits in row 4 with the frequencies and in row 3 without them.
    const int width = SizePage(*this, span ? 8 : 7);
    int row = 1;
    TopPanel->setGeometry(PageCell(width, row++).ToQRect());
    LayoutLabelValuePanels(pnMethod, pnMethodValue, PageCell(width, row++));
    // The panels are hidden, not destroyed, because UpdateValues sets their captions whatever the
    // method is.
    for (TPanel *panel : {pnFreq1, pnFreq1Value, pnFreq2, pnFreq2Value})
        panel->setVisible(span);
    if (span) {
        LayoutLabelValuePanels(pnFreq1, pnFreq1Value, PageCell(width, row, 1, 2));
        LayoutLabelValuePanels(pnFreq2, pnFreq2Value, PageCell(width, row, 2, 2));
        ++row;
    }
    LayoutLabelValuePanels(pnIncludeLoss, pnIncludeLossValue, PageCell(width, row++));
    LayoutLabelValuePanels(pnAdjustMismatch, pnAdjustMismatchValue, PageCell(width, row++));
    // The indicators are sized from the height of the canvas font, so they follow a change of
    // font.
    const int mark = QFontMetrics(CanvasFont.ToQFont()).height();
    for (auto [button, indicator] : {std::pair{btOpen, pnOpen}, std::pair{btShort, pnShort}}) {
        button->setGeometry(PageCell(width, row).ToQRect());
        indicator->setGeometry(CellRect(row, width, 1, 1, mark).ToQRect());
        // The indicator lies in the same row as its button and would be covered by it if it were
        // not raised to the front.
        indicator->raise();
        ++row;
    }
    btCancel->setGeometry(PageCell(width, row, 1, 2).ToQRect());
    btApply->setGeometry(PageCell(width, row, 2, 2).ToQRect());
}

void TAutoExtensionFrm::UpdateValues()
{
    if (!Calibrator)
        return;
    const int method = Calibrator->AutoExtMethod;
    // A method outside 0 to 2 shows an empty caption instead of indexing past the table.
    pnMethodValue->SetCaption(method >= 0 && method < 3
                                  ? SpacedTranslation(QLatin1String(MethodNames[method]))
                                  : QString());
    // Only the marker method has a condition: it needs an active marker. With method 2 and no
    // marker both measuring buttons are disabled; with method 0 or 1 they stay enabled.
    const bool measurable = method != MethodActiveMarker || ActiveTraceHasMarker();
    btOpen->SetEnabled(measurable);
    btShort->SetEnabled(measurable);
    pnIncludeLossValue->SetCaption(OnOffText(Calibrator->AutoExtIncludeLoss));
    pnAdjustMismatchValue->SetCaption(OnOffText(Calibrator->AutoExtAdjMismatch));
    // The calibrator keeps MHz while the frequency text is made from Hz, so a stored 300 is passed
    // on as 3e8.
    pnFreq1Value->SetCaption(
        Spaced(UnitText(&TUnits::FrequencyUnits, Calibrator->AutoExtUserStart * 1e6)));
    pnFreq2Value->SetCaption(
        Spaced(UnitText(&TUnits::FrequencyUnits, Calibrator->AutoExtUserStop * 1e6)));
    pnOpen->SetColor(Calibrator->HasAutoExtensionOpen() ? StandardTakenColor
                                                        : StandardMissingColor);
    pnShort->SetColor(Calibrator->HasAutoExtensionShort() ? StandardTakenColor
                                                          : StandardMissingColor);
    btApply->SetEnabled(OpenOrShortTaken());
    TBaseForm::UpdateValues();
}

void TAutoExtensionFrm::pnMethodMouseDown()
{
    RunSubDialog(*this, new TMethodListFrm(SubDialogOwner(this)), false);
    // The new method may add or remove the frequency row, so the page is laid out again before the
    // values are refreshed.
    ArrangeControls();
    UpdateValues();
}

// Edits one end of the user span, the stop frequency when stop is true. Both lambdas look at
// Calibrator again when they are called instead of trusting an earlier test. The refresh inside
// the setter shows an entered value at once; the one after the keypad covers leaving it without an
// entry.
void TAutoExtensionFrm::EditFrequency(bool stop)
{
    // The keypad works in MHz, as the calibrator keeps the span.
    RunPageKeypad(
        *this, stop ? QStringLiteral("Frequency 2") : QStringLiteral("Frequency 1"), 1, 0,
        [this, stop](double mhz) {
            if (!Calibrator)
                return;
            if (stop)
                Calibrator->SetAutoExtensionStop(mhz);
            else
                Calibrator->SetAutoExtensionStart(mhz);
            UpdateValues();
        },
        [stop] {
            // Written as 0.0 because all returns of a lambda without a declared return type must
            // deduce the same type, here double.
            if (!Calibrator)
                return 0.0;
            return stop ? Calibrator->AutoExtUserStop : Calibrator->AutoExtUserStart;
        });
    UpdateValues();
}

void TAutoExtensionFrm::pnFreq1MouseDown()
{
    EditFrequency(false);
}

void TAutoExtensionFrm::pnFreq2MouseDown()
{
    EditFrequency(true);
}

void TAutoExtensionFrm::pnIncludeLossMouseDown()
{
    if (Calibrator)
        Calibrator->SetAutoExtensionIncludeLoss(!Calibrator->AutoExtIncludeLoss);
    UpdateValues();
}

void TAutoExtensionFrm::pnAdjustMismatchMouseDown()
{
    if (Calibrator)
        Calibrator->SetAutoExtensionAdjustMismatch(!Calibrator->AutoExtAdjMismatch);
    UpdateValues();
}

void TAutoExtensionFrm::btOpenMouseDown()
{
    // The button state set by UpdateValues is checked again, so a direct call cannot measure with
    // the marker method while no marker is active.
    if (Calibrator && btOpen->Enabled())
        Calibrator->MeasureAutoExtensionOpen();
    UpdateValues();
}

void TAutoExtensionFrm::btShortMouseDown()
{
    if (Calibrator && btShort->Enabled())
        Calibrator->MeasureAutoExtensionShort();
    UpdateValues();
}

void TAutoExtensionFrm::btApplyMouseDown()
{
    // Stands in for a null check as well: once it has passed, Calibrator can be used directly.
    if (!OpenOrShortTaken())
        return;
    Calibrator->ApplyAutoExtension();
    CloseDialog(1);
}

void TAutoExtensionFrm::btCancelMouseDown()
{
    // The measurements are cleared before the page closes with result 2. The method, frequencies
    // and options already changed are not restored here, as they were written to the calibrator
    // when edited.
    if (Calibrator)
        Calibrator->ClearAutoExtension();
    CloseDialog(2);
}

void TAutoExtensionFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        // Goes through the Cancel handler, not straight to CloseDialog, so that the keys clear the
        // measurements too. Enter does not apply them.
        btCancelMouseDown();
    }
}
