/*
 * Edits the noise reduction settings of the active channel and trace. IF bandwidth and averaging
 * belong to the range returned by ActivePickRange, smoothing to the trace returned by
 * ActivePickTrace, and both are looked up again at each use because either can be missing.
 * Switches are flipped directly, the bandwidth comes from a list, and the two numbers go through
 * the keypad bindings of Editors, which pnValueMouseDown selects by index.
 */
#include "AverageDialogUnit.h"

#include "DialogStyle.h"
#include "IFBWListUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Measurement.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PickListBase.h"
#include "Range.h"

// The table is built on the first call and then shared. Its order must match TEditor: entry 0 is
// edFactor and entry 1 edAperture. The lambdas capture nothing and fetch the active range or trace
// when they run, so one table serves whichever channel is active.
const std::vector<TKeypadBinding> &TAveragingFrm::Editors()
{
    static const std::vector<TKeypadBinding> editors = {
        {"Averaging Factor", 5, 0,
         [] {
             const TRange *range = ActivePickRange();
             return range ? double(range->AverageFactor) : 0.0;
         },
         IntegerSetter(
             [](int factor) {
                 if (TRange *range = ActivePickRange())
                     range->SetAverageFactor(factor);
             },
             1, 999)},
        {"Smoothing Aperture", 5, 0,
         [] {
             const TMeasurement *trace = ActivePickTrace();
             return trace ? trace->SmoAperture : 0.0;
         },
         [](double percent) {
             if (TMeasurement *trace = ActivePickTrace())
                 trace->SetSmoothingAperture(percent);
         }},
    };
    return editors;
}

TAveragingFrm::TAveragingFrm(QWidget *owner) : TSettingsPage(owner)
{
    setObjectName(QStringLiteral("AveragingFrm"));
    MakePanelPair(this, QStringLiteral("pnIFBW"), pnIFBW, pnIFBWValue,
                  [this] { pnIFBWValueMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnAverage"), pnAverage, pnAverageValue,
                  [this] { pnAverageValueMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnAvFactor"), pnAvFactor, pnAvFactorValue,
                  [this] { pnValueMouseDown(edFactor); });
    MakePanelPair(this, QStringLiteral("pnSmoothing"), pnSmoothing, pnSmoothingValue,
                  [this] { pnSmoothingValueMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnSmAperture"), pnSmAperture, pnSmApertureValue,
                  [this] { pnValueMouseDown(edAperture); });
    btOk = MakePlainPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    // Needs all panels and btOk to exist, so it comes after the last of them is made.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TAveragingFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Average")));
    const std::pair<TPanel *, const char *> captions[] = {{pnIFBW, "IFBW"},
                                                          {pnAverage, "Averaging"},
                                                          {pnAvFactor, "Averaging Factor"},
                                                          {pnSmoothing, "Smoothing"},
                                                          {pnSmAperture, "Smoothing Aperture"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(PanelText(Translate(QLatin1String(text))));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TAveragingFrm::UpdateValues()
{
    // Range and trace are tested separately, so the channel values are refreshed even when there
    // is no trace. A missing one leaves its captions as they were.
    if (const TRange *range = ActivePickRange()) {
        pnIFBWValue->SetCaption(PanelText(UnitText(&TUnits::FrequencyUnits, range->CommonIFBW)));
        pnAverageValue->SetCaption(PanelText(OnOffWord(range->AverageEnabled)));
        pnAvFactorValue->SetCaption(PanelText(QString::number(range->AverageFactor)));
    }
    if (const TMeasurement *trace = ActivePickTrace()) {
        pnSmoothingValue->SetCaption(PanelText(OnOffWord(trace->Smoothing)));
        // Format 'g' with 6 significant digits drops trailing zeros: 1.5 gives "1.5 %" and
        // 0.1234567 gives "0.123457 %".
        pnSmApertureValue->SetCaption(
            PanelText(QString::number(trace->SmoAperture, 'g', 6) + QStringLiteral(" %")));
    }
    TBaseForm::UpdateValues();
}

void TAveragingFrm::ArrangeControls()
{
    // Seven rows are reserved but only 2 to 7 are filled here; a further setting needs a higher
    // count and a new row for btOk.
    const int width = ArrangeRows(7);
    LayoutPairRow(2, width, {{pnIFBW, pnIFBWValue}});
    LayoutPairRow(3, width, {{pnAverage, pnAverageValue}});
    LayoutPairRow(4, width, {{pnAvFactor, pnAvFactorValue}});
    LayoutPairRow(5, width, {{pnSmoothing, pnSmoothingValue}});
    LayoutPairRow(6, width, {{pnSmAperture, pnSmApertureValue}});
    btOk->setGeometry(CellRect(7, width, 1, 1, 0).ToQRect());
}

void TAveragingFrm::pnIFBWValueMouseDown()
{
    // The page hands over a factory, not a finished list, so the list is created with the owner
    // that RunPageDialog chooses and the unique_ptr passes its ownership along.
    RunPageDialog(this, false,
                  [](QWidget *owner) { return std::make_unique<TIFBWListFrm>(owner); });
    UpdateValues();
}

void TAveragingFrm::pnAverageValueMouseDown()
{
    // The switch shows its new state at the page's next refresh.
    if (TRange *range = ActivePickRange())
        range->SetAveraging(!range->AverageEnabled);
}

void TAveragingFrm::pnSmoothingValueMouseDown()
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetSmoothing(!trace->Smoothing);
}

void TAveragingFrm::pnValueMouseDown(int editor)
{
    // Accepts only indices that exist in Editors, so edCount and negative values are refused, and
    // opens no keypad unless the digital panel is in use. The cast below is valid only after this
    // test.
    if (editor < 0 || editor >= edCount || !DigitalPanelInUse())
        return;
    // The shared binding is wrapped together with this page for the refresh, so the static table
    // itself never refers to a page.
    RunPageKeypad(this, RefreshingBinding(this, Editors()[static_cast<std::size_t>(editor)]));
    UpdateValues();
}
