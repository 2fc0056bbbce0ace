/*
 * Shows and edits the sweep settings of the active range: frequencies, points, delay, bandwidth,
 * power and sweep type. Numeric fields go through the keypad bindings of Editors, and the others
 * open a list or sub-page. Reads and writes fetch the range anew through ActivePickRange, so the
 * page follows a change of the active one and copes with there being none. After an edit
 * UpdateValues reads all fields again, because changing one frequency limit also changes centre
 * and span.
 */
#include "StimulusDialogUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "IFBWListUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PointsListUnit.h"
#include "PowerModeListUnit.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SegmentListUnit.h"
#include "SweepTypeListUnit.h"

#include <cmath>

namespace
{

// The accessor is a plain function pointer, so the lambdas passed in cannot capture anything.
// Without an active range the result is 0.
double Read(double (*get)(const TRange &))
{
    const TRange *range = ActivePickRange();
    return range ? get(*range) : 0.0;
}

// Without an active range the typed value is dropped.
void Write(void (*set)(TRange &, double), double value)
{
    if (TRange *range = ActivePickRange())
        set(*range, value);
}

// Gives the list and sub-page classes the factory form that RunPageDialog expects.
template <class P> std::unique_ptr<TBaseForm> Make(QWidget *owner)
{
    return std::make_unique<P>(owner);
}

} // namespace

// The ed constants index this list, so its order must match theirs; a row moved on its own would
// make a panel edit another quantity. The list is built on the first call and shared by all
// instances, which works because its entries hold no page or range.
const std::vector<TKeypadBinding> &TStimulusFrm::Editors()
{
    // Frequencies in MHz and times in ms, as the channel holds them; the
    // sweep time is typed in seconds.
    static const std::vector<TKeypadBinding> editors = {
        {"Start", 0, 1, [] { return Read([](const TRange &r) { return r.MinFrequency; }); },
         [](double v) { Write([](TRange &r, double f) { r.SetStartFrequency(f); }, v); }},
        {"Center", 0, 1, [] { return Read([](const TRange &r) { return r.CenterFrequency(); }); },
         [](double v) { Write([](TRange &r, double f) { r.SetCenterFrequency(f); }, v); }},
        {"Stop", 0, 1, [] { return Read([](const TRange &r) { return r.MaxFrequency; }); },
         [](double v) { Write([](TRange &r, double f) { r.SetStopFrequency(f); }, v); }},
        {"Span", 0, 1, [] { return Read([](const TRange &r) { return r.Span(); }); },
         [](double v) { Write([](TRange &r, double f) { r.SetSpan(f); }, v); }},
        {"Measure Delay", 1, 1, [] { return Read([](const TRange &r) { return r.CommonDelay; }); },
         [](double v) { Write([](TRange &r, double ms) { r.SetSweepDelay(ms); }, v); }},
        {"Sweep Time", 1, 0,
         [] { return Read([](const TRange &r) { return r.ZeroSpanDuration() * 0.001; }); },
         [](double v) {
             // The inverse of the getter above: 2.5 typed in seconds is stored as 2500 ms, and
             // read back as 2500 * 0.001 = 2.5.
             Write([](TRange &r, double s) { r.SetZeroSpanDuration(s * 1000); }, v);
         }},
    };
    return editors;
}

TStimulusFrm::TStimulusFrm(QWidget *owner) : TSettingsPage(owner)
{
    setObjectName(QStringLiteral("StimulusFrm"));
    // Builds the press handler for one keypad field; the index is copied into it, so it stays
    // valid after the constructor ends.
    const auto editor = [this](int e) { return [this, e] { pnMouseDown(e); }; };
    MakePanelPair(this, QStringLiteral("pnStart"), pnStart, pnStartValue, editor(edStart));
    MakePanelPair(this, QStringLiteral("pnCenter"), pnCenter, pnCenterValue, editor(edCenter));
    MakePanelPair(this, QStringLiteral("pnStop"), pnStop, pnStopValue, editor(edStop));
    MakePanelPair(this, QStringLiteral("pnSpan"), pnSpan, pnSpanValue, editor(edSpan));
    MakePanelPair(this, QStringLiteral("pnPoints"), pnPoints, pnPointsValue,
                  [this] { pnPointsMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnMeasureDelay"), pnMeasureDelay, pnMeasureDelayValue,
                  editor(edMeasureDelay));
    MakePanelPair(this, QStringLiteral("pnIFBW"), pnIFBW, pnIFBWValue,
                  [this] { pnIFBWMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnSweepTime"), pnSweepTime, pnSweepTimeValue,
                  editor(edSweepTime));
    MakePanelPair(this, QStringLiteral("pnPower"), pnPower, pnPowerValue,
                  [this] { pnPowerMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnSweepType"), pnSweepType, pnSweepTypeValue,
                  [this] { pnSweepTypeMouseDown(); });
    btSegmentTable = MakePlainPageButton(this, QStringLiteral("btSegmentTable"),
                                    [this] { btSegmentTableMouseDown(); });
    btOk = MakePlainPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    // Texts come before the layout, because ArrangeControls measures the captions to find the page
    // width.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TStimulusFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Stimulus")));
    const std::pair<TPanel *, const char *> captions[] = {
        {pnStart, "Start"},   {pnCenter, "Center"},        {pnStop, "Stop"},
        {pnSpan, "Span"},     {pnPoints, "Points"},        {pnMeasureDelay, "Measure Delay"},
        {pnIFBW, "IFBW"},     {pnSweepTime, "Sweep Time"}, {pnPower, "Power"},
        {pnSweepType, "Sweep Type"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(PanelText(Translate(QLatin1String(text))));
    btSegmentTable->SetCaption(Translate(QStringLiteral("Segment Table")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// The cases are tried in order of precedence: RF switched off hides any level, then come the
// models with a fixed level, then those with an adjustable one, and the rest show just Low or
// High.
QString TStimulusFrm::PowerText()
{
    const TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    if (scanner && scanner->RFOff)
        return Translate(QStringLiteral("RF Off"));
    const int model = Device ? Device->ModelIndex : 0;
    if (model == 2 || model == 10)
        return Translate(QStringLiteral("Rated"));
    // The typical range of each adjustable source: outside it the level is
    // only typical.
    struct TBounds {
        int Model;
        double High, Low;
    };
    // Model, highest and lowest level in dBm. A model listed here shows a number; one that is not
    // falls through to Low or High.
    static const TBounds bounds[] = {{6, -3, -35}, {7, -3, -35}, {8, 3, -15},
                                     {9, 3, -15},  {16, 0, -20}, {17, 0, -25}};
    for (const TBounds &b : bounds) {
        if (b.Model != model)
            continue;
        const TRange *range = ActivePickRange();
        const double power = range ? range->OutputPower : 0.0;
        QString text = UnitText(&TUnits::DBmUnits, power);
        // The limits themselves still count as inside: model 8 at 3 dBm shows the bare level,
        // while 5 dBm or -16 dBm gets the suffix.
        if (power > b.High || power < b.Low)
            text += Translate(QStringLiteral(", typ."));
        return text;
    }
    return Translate(scanner && scanner->LowPower ? QStringLiteral("Low") : QStringLiteral("High"));
}

void TStimulusFrm::UpdateValues()
{
    // With no active range the fields keep their last texts, and just the base class update runs.
    if (const TRange *range = ActivePickRange()) {
        // The range holds MHz while the unit list starts from Hz, so 1.5 becomes 1500000 before
        // the unit is chosen.
        const auto frequency = [](double mhz) { return UnitText(&TUnits::FrequencyUnits, mhz * 1e6); };
        pnStartValue->SetCaption(PanelText(frequency(range->MinFrequency)));
        pnStopValue->SetCaption(PanelText(frequency(range->MaxFrequency)));
        pnCenterValue->SetCaption(PanelText(frequency(range->CenterFrequency())));
        pnSpanValue->SetCaption(PanelText(frequency(range->Span())));
        pnPointsValue->SetCaption(PanelText(QString::number(range->NPoints)));
        // The delay is held in milliseconds and formatted from seconds.
        pnMeasureDelayValue->SetCaption(
            PanelText(UnitText(&TUnits::TimeUnits, range->CommonDelay * 0.001)));
        const double duration = range->ZeroSpanDuration();
        // A duration of zero stands for automatic timing. The small tolerance keeps a rounding
        // remainder from being shown as a time.
        pnSweepTimeValue->SetCaption(
            PanelText(std::fabs(duration) < 1e-12
                          ? Translate(QStringLiteral("Auto"))
                          : UnitText(&TUnits::TimeUnits, duration * 0.001)));
        // Unlike the frequencies above, the bandwidth is passed unscaled, as it is already in the
        // list's base unit.
        pnIFBWValue->SetCaption(PanelText(UnitText(&TUnits::FrequencyUnits, range->CommonIFBW)));
        pnPowerValue->SetCaption(PanelText(PowerText()));
        // This disables the caption panel alone. The value panel still calls pnMouseDown, which
        // therefore checks for zero span itself.
        pnSweepTime->setEnabled(range->IsZeroSpan());
        // Stays null for a sweep mode not listed below; the type text and the state of the segment
        // button are then left as they were.
        const char *type = nullptr;
        switch (range->SweepMode) {
        case SweepLin:
            type = "Lin Freq";
            break;
        case SweepLog:
            type = "Log Freq";
            break;
        case SweepSegm:
            type = "Segment";
            break;
        default:
            break;
        }
        if (type) {
            pnSweepTypeValue->SetCaption(PanelText(Translate(QLatin1String(type))));
            btSegmentTable->SetEnabled(range->SweepMode == SweepSegm);
        }
    }
    TBaseForm::UpdateValues();
}

void TStimulusFrm::ArrangeControls()
{
    // Half rows: "Measure Delay" in some languages is longer than fifteen
    // "H".
    QStringList halves;
    // These eight captions sit on half rows, so they decide whether the page must be wider. Power
    // and Sweep Type have full rows and are left out.
    for (const TPanel *panel :
         {pnStart, pnCenter, pnStop, pnSpan, pnPoints, pnMeasureDelay, pnIFBW, pnSweepTime})
        halves << panel->Caption();
    // Nine rows: the title bar, six rows of pairs, the segment table button and Ok. Another row
    // needs a higher count here, as the page height comes from it.
    const int width = ArrangeRows(9, halves);
    LayoutPairRow(2, width, {{pnStart, pnStartValue}, {pnCenter, pnCenterValue}});
    LayoutPairRow(3, width, {{pnStop, pnStopValue}, {pnSpan, pnSpanValue}});
    LayoutPairRow(4, width, {{pnPoints, pnPointsValue}, {pnMeasureDelay, pnMeasureDelayValue}});
    LayoutPairRow(5, width, {{pnIFBW, pnIFBWValue}, {pnSweepTime, pnSweepTimeValue}});
    LayoutPairRow(6, width, {{pnPower, pnPowerValue}});
    LayoutPairRow(7, width, {{pnSweepType, pnSweepTypeValue}});
    btSegmentTable->setGeometry(CellRect(8, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(9, width, 1, 1, 0).ToQRect());
}

void TStimulusFrm::pnMouseDown(int editor)
{
    // Guards the index into Editors; edCount is the first value past the end.
    if (editor < 0 || editor >= edCount)
        return;
    if (editor == edSweepTime) {
        // A sweep time can be entered just for a zero span, so the press is ignored otherwise.
        const TRange *range = ActivePickRange();
        if (!range || !range->IsZeroSpan())
            return;
    }
    if (!DigitalPanelInUse())
        return;
    // The wrapped setter refreshes the page as soon as a value is written, while the keypad may
    // still be open above it. The final UpdateValues covers a keypad closed without writing.
    RunPageKeypad(this, RefreshingBinding(this, Editors()[static_cast<std::size_t>(editor)]));
    UpdateValues();
}

void TStimulusFrm::pnPointsMouseDown()
{
    // The page is hidden while the list runs, and the refresh follows once the list has been
    // freed. The power, sweep type and bandwidth handlers work the same way.
    RunPageDialog(this, true, &Make<TPointsListFrm>);
    UpdateValues();
}

void TStimulusFrm::pnPowerMouseDown()
{
    RunPageDialog(this, true, &Make<TPowerModeListFrm>);
    UpdateValues();
}

void TStimulusFrm::pnSweepTypeMouseDown()
{
    RunPageDialog(this, true, &Make<TSweepTypeListFrm>);
    UpdateValues();
}

void TStimulusFrm::pnIFBWMouseDown()
{
    RunPageDialog(this, true, &Make<TIFBWListFrm>);
    UpdateValues();
}

void TStimulusFrm::btSegmentTableMouseDown()
{
    // The press handler checks the state itself, so the table opens just when UpdateValues last
    // found a segment sweep.
    if (!btSegmentTable->Enabled())
        return;
    RunPageDialog(this, true, &Make<TSegmentListFrm>);
    UpdateValues();
}
