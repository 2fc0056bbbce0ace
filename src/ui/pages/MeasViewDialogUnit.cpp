/*
 * Shows and edits the scaling, delay and phase of the active trace, along with the divisions of
 * its channel window. A press on a value opens a keypad whose setter writes to the trace or window
 * at once and then refreshes the captions, so there is nothing left to apply when the page closes.
 * Traces in polar or Smith format have a full scale instead of a scale per division, and their
 * reference and division rows are blank and ignore presses. The step buttons share one timer and
 * one stored direction, which work because a new press overwrites both.
 */
#include "MeasViewDialogUnit.h"

#include "DialogStyle.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PageLayout.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "TraceListUnit.h"
#include "UnitsDM.h"

#include <QTimer>
#include <climits>

namespace
{

// Integer entries go through the keypad's integer conversion; the model
// clamps to its own limits.
constexpr int IntegerEntryLimit = 1000000;

// Takes seconds, the unit the trace stores. With the units module present the text follows the
// chosen time unit; without it the bare number of seconds is shown.
QString DelayText(double seconds)
{
    return Units ? TUnits::FormatValue(0, Units->TimeUnits, seconds) : FormatShort(seconds);
}

} // namespace

// Makes the controls first, then fills and arranges them, and makes the repeat timer last. The
// captions given here are starting texts, and TranslateTexts replaces those of the labels and
// buttons straight away.
TMeasViewFrm::TMeasViewFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MeasViewFrm"));
    MakeValuePair(this, pnActiveTrace, pnActiveTraceValue, QStringLiteral("pnActiveTrace"),
                  QStringLiteral("pnActiveTraceValue"), QStringLiteral(" Active Trace"),
                  QStringLiteral(" 1"), [this] { pnActiveTraceMouseDown(); });
    btAutoScaleAll =
        MakePageButton(this, QStringLiteral("btAutoScaleAll"), QStringLiteral("Auto Scale All"),
                       [this] { btAutoScaleAllMouseDown(); });
    MakeValuePair(this, pnScale, pnScaleValue, QStringLiteral("pnScale"),
                  QStringLiteral("pnScaleValue"), QStringLiteral(" Scale"),
                  QStringLiteral(" 10.0 dB/Div"), [this] { pnScaleMouseDown(); });
    btAutoScale = MakePageButton(this, QStringLiteral("btAutoScale"), QStringLiteral("Auto Scale"),
                                 [this] { btAutoScaleMouseDown(); });
    MakeValuePair(this, pnReference, pnRefValue, QStringLiteral("pnReference"),
                  QStringLiteral("pnRefValue"), QStringLiteral(" Ref Value"),
                  QStringLiteral(" 0.0 dB"), [this] { pnReferenceMouseDown(); });
    btAutoRef = MakePageButton(this, QStringLiteral("btAutoRef"), QStringLiteral("Auto Ref Value"),
                               [this] { btAutoRefMouseDown(); });
    MakeValuePair(this, pnDivisions, pnDivisionsValue, QStringLiteral("pnDivisions"),
                  QStringLiteral("pnDivisionsValue"), QStringLiteral(" Divisions"),
                  QStringLiteral(" 10"), [this] { pnDivisionsMouseDown(); });
    MakeValuePair(this, pnRefPos, pnRefPosValue, QStringLiteral("pnRefPos"),
                  QStringLiteral("pnRefPosValue"), QStringLiteral(" Ref. Position"),
                  QStringLiteral(" 5"), [this] { pnRefPosMouseDown(); });
    MakeValuePair(this, pnEDelay, pnEDelayValue, QStringLiteral("pnEDelay"),
                  QStringLiteral("pnEDelayValue"), QStringLiteral(" Electr. Delay"),
                  QStringLiteral(" 0.0"), [this] { pnEDelayMouseDown(); });
    MakeValuePair(this, pnPhaseOffset, pnPhaseOffsetValue, QStringLiteral("pnPhaseOffset"),
                  QStringLiteral("pnPhaseOffsetValue"), QStringLiteral(" Phase Offset"),
                  QStringLiteral(" 0.0"), [this] { pnPhaseOffsetMouseDown(); });
    // Each entry holds the address of a button member, so the loop can store the new button in it,
    // and the direction the button sends. Odd directions lower a value and even ones raise it,
    // which gives the caption here and the sign in Step, so the numbering must keep this pattern.
    const std::pair<TLbButton **, std::pair<const char *, int>> steps[] = {
        {&btDelayMinus, {"btDelayMinus", 1}},
        {&btDelayPlus, {"btDelayPlus", 2}},
        {&btPhaseMinus, {"btPhaseMinus", 3}},
        {&btPhasePlus, {"btPhasePlus", 4}}};
    for (const auto &[button, info] : steps) {
        const int direction = info.second;
        *button = MakePageButton(this, QLatin1String(info.first),
                                 direction % 2 ? QStringLiteral("-") : QStringLiteral("+"),
                                 [this, direction] { StepMouseDown(direction); });
        (*button)->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
            // Release and leaving the button both end the repeat. Without the exit handler, a
            // pointer dragged off the button while held could leave the value running.
            StepMouseUp();
        };
        (*button)->OnMouseExit = [this](void *) { StepMouseUp(); };
    }
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();

    // The timer is a child of the form, which deletes it. It is not started here, only by a press
    // on a step button.
    FRepeatTimer = new QTimer(this);
    FRepeatTimer->setObjectName(QStringLiteral("RepeatTimer"));
    connect(FRepeatTimer, &QTimer::timeout, this, &TMeasViewFrm::RepeatTimerTimer);
    FDirection = 0;
}

// Stops the ticks while the form is still whole. The timer itself is deleted later, with the
// form's other children.
TMeasViewFrm::~TMeasViewFrm()
{
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

void TMeasViewFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Scale")));
    const std::pair<TLbButton *, const char *> buttons[] = {{btAutoScale, "Auto Scale"},
                                                            {btAutoRef, "Auto Ref Value"},
                                                            {btAutoScaleAll, "Auto Scale All"},
                                                            {btDelayPlus, "+"},
                                                            {btDelayMinus, "-"},
                                                            {btPhaseMinus, "-"},
                                                            {btPhasePlus, "+"},
                                                            {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
    const std::pair<TPanel *, const char *> captions[] = {
        {pnActiveTrace, "Active Trace"}, {pnScale, "Scale"},         {pnReference, "Ref Value"},
        {pnDivisions, "Divisions"},      {pnRefPos, "Ref Position"}, {pnEDelay, "Electrical Delay"},
        {pnPhaseOffset, "Phase Offset"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
}

// Without a trace only the active trace caption is set here, and the other value captions keep
// their text.
void TMeasViewFrm::UpdateValues()
{
    pnActiveTraceValue->SetCaption(ActiveTraceText());
    const TMeasurement *trace = PageTrace();
    const TRangeView *view = PageView();
    if (trace) {
        const QString unit = trace->GetResponseUnit();
        const QString blank = QStringLiteral(" ");
        // In polar and Smith formats the scale is the full scale, with no "/div" after the unit,
        // and the three rows that have no meaning there are blanked. Blanking is needed because
        // the trace may have just changed from one that filled them.
        if (trace->IsPolarOrSmithFormat()) {
            pnScaleValue->SetCaption(blank + FormatShort(trace->GetFullScale()) + blank + unit);
            pnDivisionsValue->SetCaption(blank);
            pnRefValue->SetCaption(blank);
            pnRefPosValue->SetCaption(blank);
        } else {
            pnScaleValue->SetCaption(blank + FormatShort(trace->GetScaleDiv()) + blank + unit +
                                     Translate(QStringLiteral("/div")));
            // The divisions belong to the channel window and not to the trace, so they need a
            // window of their own to be read from.
            if (view)
                pnDivisionsValue->SetCaption(blank + QString::number(view->Divisions()));
            pnRefValue->SetCaption(blank + FormatShort(trace->GetRefValue()) + blank + unit);
            pnRefPosValue->SetCaption(blank + QString::number(trace->GetRefPosition()));
        }
        // Delay and phase offset are shown in every format, which is why they stand outside the
        // branch.
        pnEDelayValue->SetCaption(blank + DelayText(trace->ElectricalDelay));
        pnPhaseOffsetValue->SetCaption(blank + FormatShort(trace->PhaseOffset) +
                                       QStringLiteral(" \u00B0"));
    }
    TBaseForm::UpdateValues();
}

void TMeasViewFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Nine rows are reserved. Rows 2 to 4 are split into halves, a value pair on the left and its
    // automatic command on the right.
    const int w = SizePage(*this, 9);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnActiveTrace, pnActiveTraceValue, PageCell(w, 2, 1, 2));
    btAutoScaleAll->setGeometry(PageCell(w, 2, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnScale, pnScaleValue, PageCell(w, 3, 1, 2));
    btAutoScale->setGeometry(PageCell(w, 3, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnReference, pnRefValue, PageCell(w, 4, 1, 2));
    btAutoRef->setGeometry(PageCell(w, 4, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnDivisions, pnDivisionsValue, PageCell(w, 5));
    LayoutLabelValuePanels(pnRefPos, pnRefPosValue, PageCell(w, 6));
    // In rows 7 and 8 the value pair takes position 0 and the minus and plus buttons take
    // positions 1 and 2. The last argument is the number of buttons, so both must agree.
    LayoutLabelValuePanels(pnEDelay, pnEDelayValue, RightButtonRect(7, w, 0, 2));
    btDelayMinus->setGeometry(RightButtonRect(7, w, 1, 2).ToQRect());
    btDelayPlus->setGeometry(RightButtonRect(7, w, 2, 2).ToQRect());
    LayoutLabelValuePanels(pnPhaseOffset, pnPhaseOffsetValue, RightButtonRect(8, w, 0, 2));
    btPhaseMinus->setGeometry(RightButtonRect(8, w, 1, 2).ToQRect());
    btPhasePlus->setGeometry(RightButtonRect(8, w, 2, 2).ToQRect());
    btOk->setGeometry(PageCell(w, 9).ToQRect());
}

void TMeasViewFrm::FormKeyDown(int &key, TShiftState)
{
    // Escape and Cancel close the page just as Return does, with the same result as Ok, since
    // edits are already in the trace and there is nothing to take back. The key is zeroed before
    // closing to mark it as used.
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

void TMeasViewFrm::pnActiveTraceMouseDown()
{
    // The whole page is refreshed after the switch, because every row describes the trace that is
    // active now.
    SelectNextTrace();
    UpdateValues();
}

void TMeasViewFrm::btAutoScaleMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        trace->AutoScale();
    UpdateValues();
}

void TMeasViewFrm::btAutoRefMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        trace->AutoReference();
    UpdateValues();
}

void TMeasViewFrm::btAutoScaleAllMouseDown()
{
    // Scales every trace in the list, not only the active one, and skips entries that come back
    // null.
    if (TMeasureList *traces = PageTraces())
        for (int i = 0; i < traces->Count(); ++i)
            if (TMeasurement *trace = traces->GetItem(i))
                trace->AutoScale();
    UpdateValues();
}

// The keypad gets a setter and a getter, and both look up the active trace when called instead of
// keeping the pointer checked at the press. Each also tests the format itself, so the number read
// and the number written mean the same thing: the full scale in polar or Smith format, otherwise
// the scale per division.
void TMeasViewFrm::pnScaleMouseDown()
{
    const TMeasurement *trace = PageTrace();
    if (!trace)
        return;
    RunPageKeypad(
        *this, QStringLiteral("Scale"), 0, 5,
        [this](double v) {
            if (TMeasurement *t = PageTrace()) {
                if (t->IsPolarOrSmithFormat())
                    t->SetFullScale(v);
                else
                    t->SetScaleDiv(v);
            }
            // The setter refreshes the captions itself, so an entered value shows without waiting
            // for the refresh after the keypad call.
            UpdateValues();
        },
        [] {
            const TMeasurement *t = PageTrace();
            return !t ? 0.0 : t->IsPolarOrSmithFormat() ? t->GetFullScale() : t->GetScaleDiv();
        });
    UpdateValues();
}

void TMeasViewFrm::pnReferenceMouseDown()
{
    const TMeasurement *trace = PageTrace();
    // Polar and Smith formats have no reference value to edit here, which matches the blank
    // caption in UpdateValues.
    if (!trace || trace->IsPolarOrSmithFormat())
        return;
    RunPageKeypad(
        *this, QStringLiteral("Reference Value"), 0, 5,
        [this](double v) {
            if (TMeasurement *t = PageTrace())
                t->SetRefValue(v);
            UpdateValues();
        },
        [] { return PageTrace() ? PageTrace()->GetRefValue() : 0.0; });
    UpdateValues();
}

// The format of the trace decides whether the press counts, but the number is read from and
// written to the channel window, so it affects that window and not one trace alone.
void TMeasViewFrm::pnDivisionsMouseDown()
{
    const TMeasurement *trace = PageTrace();
    if (!trace || trace->IsPolarOrSmithFormat())
        return;
    RunPageKeypad(*this, QStringLiteral("Divisions"), 0, 5,
                  IntegerSetter(
                      [this](int n) {
                          if (TRangeView *view = PageView())
                              view->SetDivisions(n);
                          UpdateValues();
                      },
                      -IntegerEntryLimit, IntegerEntryLimit),
                  [] { return PageView() ? static_cast<double>(PageView()->Divisions()) : 0.0; });
    UpdateValues();
}

// Works like the divisions entry, except that the position belongs to the trace. The keypad deals
// in doubles, so the getter converts the whole number and IntegerSetter converts the entry back.
void TMeasViewFrm::pnRefPosMouseDown()
{
    const TMeasurement *trace = PageTrace();
    if (!trace || trace->IsPolarOrSmithFormat())
        return;
    RunPageKeypad(
        *this, QStringLiteral("Ref Position"), 0, 5,
        IntegerSetter(
            [this](int n) {
                if (TMeasurement *t = PageTrace())
                    t->SetRefPosition(n);
                UpdateValues();
            },
            -IntegerEntryLimit, IntegerEntryLimit),
        [] { return PageTrace() ? static_cast<double>(PageTrace()->GetRefPosition()) : 0.0; });
    UpdateValues();
}

// The keypad works in nanoseconds while the trace stores seconds. An entry of 5 is stored as 5e-9,
// and the getter turns that back into 5. The two factors must stay inverse to each other, or
// opening the keypad would show a different delay from the one entered.
void TMeasViewFrm::pnEDelayMouseDown()
{
    if (!PageTrace())
        return;
    RunPageKeypad(
        *this, QStringLiteral("Electrical Delay"), 3, 1,
        [this](double v) {
            if (TMeasurement *t = PageTrace())
                t->SetElectricalDelay(v * 1e-9);
            UpdateValues();
        },
        [] { return PageTrace() ? PageTrace()->ElectricalDelay * 1e9 : 0.0; });
    UpdateValues();
}

// Phase offset is passed through unscaled, as the trace keeps it in the degrees that the caption
// shows. As with the delay, the format of the trace does not matter.
void TMeasViewFrm::pnPhaseOffsetMouseDown()
{
    if (!PageTrace())
        return;
    RunPageKeypad(
        *this, QStringLiteral("Phase Offset"), 0, 11,
        [this](double v) {
            if (TMeasurement *t = PageTrace())
                t->SetPhaseOffset(v);
            UpdateValues();
        },
        [] { return PageTrace() ? PageTrace()->PhaseOffset : 0.0; });
    UpdateValues();
}

void TMeasViewFrm::Step(int direction)
{
    TMeasurement *trace = PageTrace();
    if (!trace)
        return;
    // Odd directions step down and even ones up, and 1 and 2 mean delay while 3 and 4 mean phase.
    // Direction 3 therefore gives n = -1 and falls to the phase branch.
    const int n = direction % 2 ? -1 : 1;
    if (direction <= 2) {
        // The delay is stepped in nanoseconds, as in the keypad, and scaled back afterwards: a
        // stored 2e-9 is handed to StepValue as 2.
        double v = trace->ElectricalDelay * 1e9;
        StepValue(v, n, 0.01);
        trace->SetElectricalDelay(v * 1e-9);
    } else {
        double v = trace->PhaseOffset;
        StepValue(v, n, 0.1);
        trace->SetPhaseOffset(v);
    }
    UpdateValues();
}

// Steps once before the timer starts, so a short click changes the value exactly once. The
// interval is set to 1000 on each press because the ticks of an earlier hold have left it at 100.
// A button held for 1.25 seconds steps at about 0, 1.0, 1.1 and 1.2 seconds, four times in all.
void TMeasViewFrm::StepMouseDown(int direction)
{
    Step(direction);
    FDirection = direction;
    FRepeatTimer->setInterval(1000);
    FRepeatTimer->start();
}

// The direction is kept, which does no harm because only a running timer reads it and the next
// press sets it again.
void TMeasViewFrm::StepMouseUp()
{
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

void TMeasViewFrm::RepeatTimerTimer()
{
    // Zero, the starting value, and anything else outside 1 to 4 names no step button, so the
    // timer is stopped instead of changing a value.
    if (FDirection < 1 || FDirection > 4) {
        FRepeatTimer->stop();
        return;
    }
    Step(FDirection);
    // Shortens the wait after the first tick. Setting the interval of a running timer restarts its
    // count, so the next tick comes about 100 ms from here.
    FRepeatTimer->setInterval(100);
}
