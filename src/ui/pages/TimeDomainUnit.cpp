/*
 * Edits the time-domain transform of the active trace, together with the velocity factor, which
 * belongs to the range view. The page holds no settings: handlers look up the trace or view at the
 * click, change it and call UpdateValues to read the captions back. Start, stop, centre, span and
 * velocity factor share one keypad routine, told apart by a number from 0 to 4. Unit, window and
 * response type open a list, while the transform switch and the reflection type toggle in place.
 * The distance unit also affects the layout, so a change of it needs ArrangeControls too.
 */
#include "TimeDomainUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PickLists.h"
#include "RangeViewFrame.h"
#include "ResponseTypeUnit.h"
#include "SoftKeyPages.h"
#include "UnitsDM.h"

namespace
{

// The leading blank keeps the text off the panel's edge. The English text is the key for the
// translation.
QString Spaced(const char *english)
{
    return QLatin1Char(' ') + Translate(QLatin1String(english));
}

// A transform-range value (ns, m or ft by the distance unit) in the unit
// that suits it.
QString RangeText(int metricSystem, double value)
{
    // Without the unit tables the bare number is shown, with no unit.
    if (!Units)
        return FormatShort(value);
    switch (metricSystem) {
    case 1:
        return TUnits::FormatValue(0, Units->MetricLengthUnits, value);
    case 2:
        return TUnits::FormatValue(0, Units->ImperialLengthUnits, value);
    default:
        // Times arrive in nanoseconds and are formatted from seconds: 10 becomes 1e-8. Lengths are
        // passed on as they are. An unknown unit system counts as time.
        return TUnits::FormatValue(0, Units->TimeUnits, value * 1e-9);
    }
}

} // namespace

TTimeDomainFrm::TTimeDomainFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TimeDomainFrm"));
    // The texts given here are only a start. TranslateTexts replaces the captions and UpdateValues
    // the values, but without a trace the value texts stay as written here, except for the
    // velocity factor if there is a view.
    MakeValuePair(this, pnTimeDomain, pnTimeDomainValue, QStringLiteral("pnTimeDomain"),
                  QStringLiteral("pnTimeDomainValue"), QStringLiteral(" Time Domain"),
                  QStringLiteral(" OFF"), [this] { pnTimeDomainMouseDown(); });
    // The number selects the quantity in KeypadMouseDown: 0 start, 1 stop, 2 centre, 3 span, 4
    // velocity factor. It does not follow the order in which the panels are made, so keep the two
    // apart when adding one.
    MakeValuePair(this, pnStart, pnStartValue, QStringLiteral("pnStart"),
                  QStringLiteral("pnStartValue"), QStringLiteral(" Start"),
                  QStringLiteral(" -10.0 ns"), [this] { KeypadMouseDown(0); });
    MakeValuePair(this, pnCenter, pnCenterValue, QStringLiteral("pnCenter"),
                  QStringLiteral("pnCenterValue"), QStringLiteral(" Center"),
                  QStringLiteral(" 0.0 ns"), [this] { KeypadMouseDown(2); });
    MakeValuePair(this, pnStop, pnStopValue, QStringLiteral("pnStop"),
                  QStringLiteral("pnStopValue"), QStringLiteral(" Stop"),
                  QStringLiteral(" 10.0 ns"), [this] { KeypadMouseDown(1); });
    MakeValuePair(this, pnSpan, pnSpanValue, QStringLiteral("pnSpan"),
                  QStringLiteral("pnSpanValue"), QStringLiteral(" Span"),
                  QStringLiteral(" 20.0 ns"), [this] { KeypadMouseDown(3); });
    MakeValuePair(this, pnUnit, pnUnitValue, QStringLiteral("pnUnit"),
                  QStringLiteral("pnUnitValue"), QStringLiteral(" Unit"), QStringLiteral(" m"),
                  [this] { pnUnitMouseDown(); });
    MakeValuePair(this, pnVelocity, pnVelocityValue, QStringLiteral("pnVelocity"),
                  QStringLiteral("pnVelocityValue"), QStringLiteral(" Velocity Factor"),
                  QStringLiteral(" 0.659"), [this] { KeypadMouseDown(4); });
    MakeValuePair(this, pnReflectionType, pnReflectionTypeValue, QStringLiteral("pnReflectionType"),
                  QStringLiteral("pnReflectionTypeValue"), QStringLiteral(" Reflection Type"),
                  QStringLiteral(" Round Trip"), [this] { pnReflectionTypeMouseDown(); });
    MakeValuePair(this, pnResponseType, pnResponseTypeValue, QStringLiteral("pnResponseType"),
                  QStringLiteral("pnResponseTypeValue"), QStringLiteral(" Response Type"),
                  QStringLiteral(" Bandpass"), [this] { pnResponseTypeMouseDown(); });
    MakeValuePair(this, pnWindow, pnWindowValue, QStringLiteral("pnWindow"),
                  QStringLiteral("pnWindowValue"), QStringLiteral(" Kaiser Window"),
                  QStringLiteral(" Normal"), [this] { pnWindowMouseDown(); });
    btCableCorrection = MakePageButton(this, QStringLiteral("btCableCorrection"),
                                       QStringLiteral("Cable Loss Correction"),
                                       [this] { btCableCorrectionMouseDown(); });
    btSetLowPass = MakePageButton(this, QStringLiteral("btSetLowPass"),
                                  QStringLiteral("Set Frequency Low Pass"),
                                  [this] { btSetLowPassMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TTimeDomainFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Time Domain")));
    const std::pair<TPanel *, const char *> captions[] = {{pnTimeDomain, "Time Domain"},
                                                          {pnStart, "Start"},
                                                          {pnStop, "Stop"},
                                                          {pnCenter, "Center"},
                                                          {pnSpan, "Span"},
                                                          {pnUnit, "Unit"},
                                                          {pnVelocity, "Velocity Factor"},
                                                          {pnReflectionType, "Reflection Type"},
                                                          {pnResponseType, "Response Type"},
                                                          {pnWindow, "Kaiser Window"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(Spaced(text));
    btCableCorrection->SetCaption(Translate(QStringLiteral("Cable Loss Correction")));
    btSetLowPass->SetCaption(Translate(QStringLiteral("Set Frequency Low Pass")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TTimeDomainFrm::UpdateValues()
{
    static const char *const UnitNames[] = {"Time, ns", "Metric, m", "Imperial, ft"};
    static const char *const WindowNames[] = {"Minimum", "Normal", "Maximum", "User"};
    static const char *const Reflections[] = {"Round Trip", "One Way"};
    static const char *const Responses[] = {"Bandpass", "Lowpass Impulse", "Lowpass Step"};
    const TMeasurement *trace = PageTrace();
    // Comes before the trace test because the velocity factor is kept by the view and can be shown
    // without a trace.
    if (const TRangeView *view = PageView())
        pnVelocityValue->SetCaption(QLatin1Char(' ') + FormatShort(view->VelocityFactor()));
    if (!trace)
        return;
    const QString blank = QStringLiteral(" ");
    pnTimeDomainValue->SetCaption(OnOffText(trace->EnableTransform));
    const int metric = trace->MetricSystem;
    pnStartValue->SetCaption(blank + RangeText(metric, trace->GetTransformStartInUnits()));
    pnStopValue->SetCaption(blank + RangeText(metric, trace->GetTransformStopInUnits()));
    pnCenterValue->SetCaption(blank + RangeText(metric, trace->GetTransformCenterInUnits()));
    pnSpanValue->SetCaption(blank + RangeText(metric, trace->GetTransformSpanInUnits()));
    // The names are indexed by the stored number, so each index is checked against its table
    // first. A number outside the table leaves the previous text standing. The window, reflection
    // and response texts below follow the same rule.
    if (metric >= 0 && metric < 3)
        pnUnitValue->SetCaption(Spaced(UnitNames[metric]));
    const int window = trace->GetWindowType();
    if (window >= 0 && window < 4)
        pnWindowValue->SetCaption(Spaced(WindowNames[window]));
    if (trace->ReflectionType >= 0 && trace->ReflectionType < 2)
        pnReflectionTypeValue->SetCaption(Spaced(Reflections[trace->ReflectionType]));
    if (trace->ResponseType >= 0 && trace->ResponseType < 3)
        pnResponseTypeValue->SetCaption(Spaced(Responses[trace->ResponseType]));
}

void TTimeDomainFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The row count is fixed at 11 whatever the unit, because Unit and Velocity Factor share row
    // 5. A new row has to raise this number and move the ones below it.
    const int w = SizePage(*this, 11);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnTimeDomain, pnTimeDomainValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnStart, pnStartValue, PageCell(w, 3, 1, 2));
    LayoutLabelValuePanels(pnCenter, pnCenterValue, PageCell(w, 3, 2, 2));
    LayoutLabelValuePanels(pnStop, pnStopValue, PageCell(w, 4, 1, 2));
    LayoutLabelValuePanels(pnSpan, pnSpanValue, PageCell(w, 4, 2, 2));
    const TMeasurement *trace = PageTrace();
    // The velocity factor turns time into distance, so it is offered only for metres and feet.
    // With time units, or without a trace, Unit takes the whole row and the velocity pair gets an
    // empty rectangle.
    if (trace && trace->MetricSystem != 0) {
        LayoutLabelValuePanels(pnUnit, pnUnitValue, PageCell(w, 5, 1, 2));
        LayoutLabelValuePanels(pnVelocity, pnVelocityValue, PageCell(w, 5, 2, 2));
    } else {
        LayoutLabelValuePanels(pnUnit, pnUnitValue, PageCell(w, 5));
        LayoutLabelValuePanels(pnVelocity, pnVelocityValue, TRect());
    }
    LayoutLabelValuePanels(pnReflectionType, pnReflectionTypeValue, PageCell(w, 6));
    LayoutLabelValuePanels(pnResponseType, pnResponseTypeValue, PageCell(w, 7));
    LayoutLabelValuePanels(pnWindow, pnWindowValue, PageCell(w, 8));
    btCableCorrection->setGeometry(PageCell(w, 9).ToQRect());
    btSetLowPass->setGeometry(PageCell(w, 10).ToQRect());
    btOk->setGeometry(PageCell(w, 11).ToQRect());
}

void TTimeDomainFrm::FormKeyDown(int &key, TShiftState)
{
    // The three keys act alike, as edits reach the trace or the view while the page is open and
    // closing has nothing left to store or discard.
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TTimeDomainFrm::pnTimeDomainMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        trace->SetTransformEnabled(!trace->EnableTransform);
    UpdateValues();
}

void TTimeDomainFrm::pnReflectionTypeMouseDown()
{
    // Anything other than One Way becomes One Way, so a stray value ends up valid after one click.
    if (TMeasurement *trace = PageTrace())
        trace->SetReflectionType(trace->ReflectionType == 1 ? 0 : 1);
    UpdateValues();
}

void TTimeDomainFrm::pnResponseTypeMouseDown()
{
    const TMeasurement *trace = PageTrace();
    if (!trace)
        return;
    // The list edits a row index: a stored type outside the rows opens on
    // the first one.
    int value = trace->ResponseType >= 0 && trace->ResponseType < 3 ? trace->ResponseType : 0;
    const bool ok = RunSubDialog(*this, new TResponseTypeFrm(MainFrm, &value), false) == 1;
    // The trace is looked up again after the dialog, since the earlier pointer may no longer be
    // the active trace by then. Any result other than 1 drops the choice.
    TMeasurement *now = ok ? PageTrace() : nullptr;
    if (now)
        now->SetResponseType(value);
    UpdateValues();
}

void TTimeDomainFrm::pnWindowMouseDown()
{
    // The result is not looked at; the captions are read again however the list was closed.
    RunSubDialog(*this, CreatePickList(QStringLiteral("TWindowListFrm"), MainFrm), false);
    UpdateValues();
}

void TTimeDomainFrm::pnUnitMouseDown()
{
    RunSubDialog(*this, CreatePickList(QStringLiteral("TMetricListFrm"), MainFrm), false);
    // A new unit can show or hide the velocity factor, so the page is laid out again. Going from
    // ns to m, for instance, shrinks Unit to half of row 5 and brings Velocity Factor in beside
    // it.
    ArrangeControls();
    UpdateValues();
}

// Runs the keypad for one quantity. The pair family and index is chosen once by quantity and unit,
// while the reading and storing are left to two callbacks. Does nothing without a trace, even for
// the velocity factor, or for a number outside 0 to 4, which would also overrun the captions.
void TTimeDomainFrm::KeypadMouseDown(int which)
{
    const TMeasurement *trace = PageTrace();
    if (!trace || which < 0 || which > 4)
        return;
    static const char *const Captions[] = {"Start", "Stop", "Center", "Span", "Velocity Factor"};
    // The velocity factor has no length or time unit and keeps this pair. The other four replace
    // it by the trace's unit: metres give 2 and 0, feet 3 and 1, and time or an unknown system 1
    // and 3.
    int family = 5, index = 0;
    if (which < 4) {
        switch (trace->MetricSystem) {
        case 1:
            family = 2;
            break;
        case 2:
            family = 3;
            index = 1;
            break;
        default:
            family = 1;
            index = 3;
            break;
        }
    }
    // Looks up the trace and the view at every call rather than holding the pointer from above. If
    // they are gone it answers 1.0 for the velocity factor and 0 for the others.
    auto get = [which]() -> double {
        const TMeasurement *t = PageTrace();
        if (which == 4)
            return PageView() ? PageView()->VelocityFactor() : 1.0;
        if (!t)
            return 0;
        switch (which) {
        case 0:
            return t->GetTransformStartInUnits();
        case 1:
            return t->GetTransformStopInUnits();
        case 2:
            return t->GetTransformCenterInUnits();
        default:
            return t->GetTransformSpanInUnits();
        }
    };
    auto set = [this, which](double v) {
        if (which == 4) {
            if (TRangeView *view = PageView())
                view->SetVelocityFactor(v);
        } else if (TMeasurement *t = PageTrace()) {
            switch (which) {
            case 0:
                t->SetTransformStartInUnits(v);
                break;
            case 1:
                t->SetTransformStopInUnits(v);
                break;
            case 2:
                t->SetTransformCenterInUnits(v);
                break;
            default:
                t->SetTransformSpanInUnits(v);
                break;
            }
        }
        // The four range values depend on each other, so storing one means reading all of them
        // again. Moving start from -10 to 0 ns with stop at 10 ns, for example, makes the centre 5
        // ns and the span 10 ns.
        UpdateValues();
    };
    RunPageKeypad(*this, QLatin1String(Captions[which]), index, family, set, get);
    UpdateValues();
}

// The page is created by its class name, and a null result simply means that no dialog runs.
void TTimeDomainFrm::btCableCorrectionMouseDown()
{
    // The cable-loss page opens here once it is part of the program.
    if (TBaseForm *page = CreateSettingsPage(QStringLiteral("TCableLossFrm"), MainFrm))
        RunSubDialog(*this, page, true);
    UpdateValues();
}

void TTimeDomainFrm::btSetLowPassMouseDown()
{
    // The trace does the whole frequency setup; without one the key has no effect.
    if (TMeasurement *trace = PageTrace())
        trace->SetLowPassFrequencies();
}
