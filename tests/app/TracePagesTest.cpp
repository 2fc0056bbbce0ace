// The trace, scale, time-domain, analysis, conversion and fixture pages on
// the running program in demo mode: each shows what the active trace and
// channel hold and acts on them; keypads, lists and the file browser are
// answered through their seams.

#include "PageScript.h"
#include "ProgramFixture.h"

#include "AnalysisDialogUnit.h"
#include "ChannelListUnit.h"
#include "ConversionUnit.h"
#include "DigitalKeyboardUnit.h"
#include "DrawingPlaneFrame.h"
#include "FixtureSimUnit.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "MainHooks.h"
#include "MarkerListUnit.h"
#include "MarkersUnit.h"
#include "MeasViewDialogUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PlotRectChecks.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ResponseTypeUnit.h"
#include "RightPanelFrame.h"
#include "SoftKeyPages.h"
#include "TimeDomainUnit.h"
#include "TraceAllocationUnit.h"
#include "TraceListUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace
{

// " number unit" with the unit's name in the language in force.
QString Unit(const char *number, const char *unit)
{
    // Only the unit goes through Translate, so the number must be written just as the page formats
    // it: Unit("1.5", "ns") gives " 1.5 ns" where the unit's name is unchanged by the language.
    // The leading blank belongs to the text the value panels hold.
    QString text = QLatin1Char(' ') + QLatin1String(number);
    text += QLatin1Char(' ');
    text += Translate(QLatin1String(unit));
    return text;
}

} // namespace

// The tests drive the pages by calling their mouse handlers and then compare the panel texts with
// the model behind them. The accessors let a test change the model directly, and in that case the
// page needs UpdateValues() before its texts are compared.
class TracePages : public TProgramTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be up before sweeps can be waited for. A failed assertion here
        // is fatal, so GoogleTest skips the test body rather than running it on a trace without
        // data.
        TProgramTest::SetUp();
        ASSERT_TRUE(WaitForSweeps());
    }
    // These accessors ask the form again at every call, so after SetActive or SetActiveView they
    // give the new object, while a reference kept from before would still name the old one. They
    // dereference without a check and so need an active channel and trace.
    TMeasureList &Traces() { return *Form->GetActiveMeasureList(); }
    TMeasurement &Trace() { return *Form->GetActiveMeasurement(); }
    TRangeView &View() { return *Form->GetActiveView(); }
    TRange &Range() { return *Form->GetActiveRange(); }
    void SetTraceCount(int n) { View().SetTraceCount(n); }
    // Trace -> Add Trace, n times.
    void AddTracesFromTheMenu(int n)
    {
        // Going through the button rather than SetTraceCount gives the traces what a user's Add
        // Trace gives them, such as the last one added being active. The menu is a local and is
        // gone when the helper returns.
        TTraceListFrm menu(Form);
        menu.show();
        for (int i = 0; i < n; ++i)
            Press(menu.btAddTrace);
    }
    // The traces (1-based numbers) in each pane in use.
    std::vector<std::vector<int>> Panes()
    {
        // The outer size is the pane count, and a pane without traces would still add an empty
        // list. Index counts from 0, so 1 is added: traces 0 and 2 in the first pane and 1 in the
        // second read {{1, 3}, {2}}.
        std::vector<std::vector<int>> panes;
        for (int i = 0; i < View().GetSubViewCount(); ++i) {
            panes.emplace_back();
            for (const TMeasurement *t : View().GetSubView(i).Traces)
                panes.back().push_back(t->Index + 1);
        }
        return panes;
    }
};

TEST_F(TracePages, TraceMenuAddsDeletesAndCyclesTraces)
{
    TTraceListFrm page(Form);
    SetTraceCount(4);
    // The count was changed past the page, so it must read the model again before its text can
    // serve as the "before" value.
    page.UpdateValues();
    const QString before = Text(page.pnActiveTraceValue);
    page.btAddTraceMouseDown();
    EXPECT_EQ(Traces().Count(), 4) << "a fifth trace is refused";
    EXPECT_EQ(Text(page.pnActiveTraceValue), before);

    SetTraceCount(1);
    page.btDeleteTraceMouseDown();
    EXPECT_EQ(Traces().Count(), 1) << "the last trace stays";
    // With a single trace the cycle comes straight back to it, so the text stays " 1".
    page.pnActiveTraceMouseDown();
    EXPECT_EQ(Text(page.pnActiveTraceValue), QStringLiteral(" 1"));

    SetTraceCount(3);
    // SetActive counts from 0 and the panel from 1: index 2 reads " 3", and the next click runs
    // past the end and wraps to index 0, read as " 1".
    Traces().SetActive(2);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnActiveTraceValue), QStringLiteral(" 3"));
    page.pnActiveTraceMouseDown();
    EXPECT_EQ(Traces().ActiveMeasurement, 0);
    EXPECT_EQ(Text(page.pnActiveTraceValue), QStringLiteral(" 1"));
    page.btDeleteTraceMouseDown();
    EXPECT_EQ(Traces().Count(), 2);
}

TEST_F(TracePages, AddedTraceFollowsTheFullSMatrix)
{
    struct TCase {
        bool Full;
        int Traces;
        int Added;
    };
    // Traces is the count before the press. With the full matrix the second trace gets S21, the
    // third S12 and the fourth S22; without it the added trace measures S11 whether it is the
    // second or the fourth.
    const TCase cases[] = {{true, 1, MeasS21},
                           {true, 3, MeasS22},
                           {true, 2, MeasS12},
                           {false, 1, MeasS11},
                           {false, 3, MeasS11}};
    TTraceListFrm page(Form);
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Full) + " " + std::to_string(c.Traces));
        Form->SetFullSMatrix(c.Full);
        // Sets the count afresh for each row, since the row before left one trace more than it
        // started with.
        SetTraceCount(c.Traces);
        page.btAddTraceMouseDown();
        ASSERT_EQ(Traces().Count(), c.Traces + 1);
        // Indices count from 0, so the old count is the index of the trace just added.
        EXPECT_EQ(Traces().ActiveMeasurement, c.Traces) << "the new trace is active";
        EXPECT_EQ(Trace().MeasMode, c.Added);
        EXPECT_EQ(Text(page.pnMeasurementValue), QLatin1Char(' ') + Trace().GetMeasModeName());
    }
}

TEST_F(TracePages, MemoryButtonsKeepOneMemoryAndTheDisplayFollows)
{
    TTraceListFrm page(Form);
    // This first press fills a memory that the second press must overwrite. The sweeps in between
    // bring new data, and the count of 1 further down shows that no second memory was added.
    page.btMemorizeMouseDown();
    ASSERT_TRUE(WaitForSweeps());
    // The newest data go into the one memory.
    std::vector<double> now;
    // The values are copied right before the press with no wait between, because a sweep arriving
    // there would change the data and break the exact comparison below.
    for (unsigned i = 0; i < Trace().GetPointCount(); ++i)
        now.push_back(Trace().GetValue(static_cast<int>(i)));
    page.btMemorizeMouseDown();
    ASSERT_EQ(Trace().Memories->Count(), 1);
    const TMemoryTrace *memory = Trace().Memories->GetActive();
    ASSERT_EQ(memory->GetPointCount(), static_cast<int>(now.size()));
    for (std::size_t i = 0; i < now.size(); ++i)
        ASSERT_DOUBLE_EQ(memory->GetValue(static_cast<int>(i)), now[i]) << i;
    // The translation key carries a doubled ampersand, while the panel shows a single one, so the
    // pair is folded after translating: the English text is " Data & Memory".
    EXPECT_EQ(Text(page.pnTraceDisplayValue),
              QStringLiteral(" ") + Translate(QStringLiteral("Data && Memory"))
                                        .replace(QStringLiteral("&&"), QStringLiteral("&")));

    Trace().SetDataMath(2);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnDataMathValue), Spaced("Data - Mem"));
    Trace().SetTraceDisplay(1);
    // Data math is still on at this point, so clearing has to do more than empty the list: the
    // display must read Data and the math OFF, as there is nothing left to subtract.
    page.btClearMouseDown();
    EXPECT_EQ(Trace().Memories->Count(), 0);
    EXPECT_EQ(Text(page.pnTraceDisplayValue), Spaced("Data"));
    EXPECT_EQ(Text(page.pnDataMathValue), Spaced("OFF")) << "no memory to compute with";
    // Writing the field directly, past SetDataMath, leaves a trace with math chosen but no memory.
    // The page must judge by the memory and still show OFF.
    Trace().DataMath = 1;
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnDataMathValue), Spaced("OFF"));
}

TEST_F(TracePages, TraceMenuListsWriteTheTraceAndMeasurementHidesThePage)
{
    TTraceListFrm page(Form);
    page.show();
    // Starts as the opposite of what is expected, so a script that never ran could not pass the
    // check below.
    bool shownDuringMeasurement = true;
    {
        // The script answers modal dialogs while it is in scope, hence the block around one call.
        // Its function runs while the list is open, which is the one moment the page's visibility
        // can be sampled.
        TModalScript script([&](QDialog &d) {
            shownDuringMeasurement = page.isVisible();
            return Choose(1)(d);
        });
        page.OpenList(QStringLiteral("TMeasModeListFrm"));
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TMeasModeListFrm")});
    }
    EXPECT_FALSE(shownDuringMeasurement);
    EXPECT_TRUE(page.isVisible());
    // Busy must have fallen again once the list is closed.
    EXPECT_FALSE(page.Busy);
    EXPECT_EQ(Text(page.pnMeasurementValue), QLatin1Char(' ') + Trace().GetMeasModeName());

    // The opposite case: the hold list leaves the page in view, so this flag starts as false.
    bool shownDuringHold = false;
    {
        TModalScript script([&](QDialog &d) {
            shownDuringHold = page.isVisible();
            return Choose(1)(d);
        });
        page.OpenList(QStringLiteral("THoldTypeListFrm"));
    }
    EXPECT_TRUE(shownDuringHold);
    EXPECT_EQ(Trace().HoldType, 1);
    EXPECT_EQ(Text(page.pnTraceHoldValue), Spaced("Maximum"));

    // Enter closes the page like Ok.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once, before it returns, so the release can be checked on the next
    // line without running the event loop.
    QApplication::sendEvent(&page, &enter);
    EXPECT_TRUE(page.IsReleased());
}

TEST_F(TracePages, LayoutsSpreadTheTracesAndTheLayoutInEffectChangesNothing)
{
    SetTraceCount(3);
    TTraceAllocationFrm page(Form);
    page.btLayoutMouseDown(0);
    EXPECT_EQ(Panes(), (std::vector<std::vector<int>>{{1, 2, 3}}));
    // Layout 2 has two panes and the traces are dealt to them in turn: 1 to the first, 2 to the
    // second, 3 to the first again.
    page.btLayoutMouseDown(2);
    EXPECT_EQ(View().TraceLayout, 2);
    EXPECT_EQ(Panes(), (std::vector<std::vector<int>>{{1, 3}, {2}}));

    int changes = 0;
    const TNotifyEvent saved = View().OnChange;
    // The window's own handler is still called, so the program reacts as usual while the changes
    // are counted. The lambda refers to a local counter, so the saved handler must be put back
    // before the test ends.
    View().OnChange = [&changes, saved](void *sender) {
        ++changes;
        if (saved)
            saved(sender);
    };
    page.btLayoutMouseDown(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Panes(), (std::vector<std::vector<int>>{{1, 3}, {2}}));
    page.pnMaximizeTraceMouseDown();
    EXPECT_TRUE(View().SubViewMaximized);
    EXPECT_EQ(Text(page.pnMaximizeTraceValue), QLatin1Char(' ') + CommonWord(cwON));
    // Still a total of 1: maximizing was reported once, and the repeated layout press before it
    // added nothing.
    EXPECT_EQ(changes, 1);
    View().OnChange = saved;

    // Each button carries its layout in Tag and a picture of it.
    const TLbButton *buttons[] = {page.bt1, page.bt2, page.bt22, page.bt3, page.bt4, page.bt44};
    // The array is in layout order, so position i must match both the button's Tag and the number
    // LayoutPicture takes. A swapped pair of buttons would fail here.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buttons[i]->Tag, i);
        EXPECT_EQ(buttons[i]->Glyph().size(), QSize(59, 25));
        EXPECT_TRUE(buttons[i]->Caption().isEmpty());
        EXPECT_TRUE(TTraceAllocationFrm::LayoutPicture(i).save(
            QStringLiteral(VORM_PICTURE_DIR "/TraceLayout%1.png").arg(i)));
    }
    page.pnMaximizeTraceMouseDown();
    Save(page, "TraceAllocationPage");
}

TEST_F(TracePages, ScalePageShowsAndEntersTheTraceScale)
{
    TMeasViewFrm page(Form);
    // Smith chart: full scale, no "/div", three blank and inert panels.
    Trace().SetFormat(8);
    page.UpdateValues();
    ASSERT_TRUE(Trace().IsPolarOrSmithFormat());
    EXPECT_FALSE(Text(page.pnScaleValue).contains(Translate(QStringLiteral("/div"))));
    EXPECT_TRUE(Text(page.pnScaleValue).startsWith(QLatin1Char(' ')));
    for (const TPanel *blank : {page.pnDivisionsValue, page.pnRefValue, page.pnRefPosValue})
        EXPECT_EQ(Text(blank), QStringLiteral(" "));
    {
        // The script has an answer ready, so a keypad opened by mistake would be answered and
        // listed in Runs instead of blocking the test. The empty list proves the three panels are
        // inert.
        TModalScript script(Type(QStringLiteral("8")));
        page.pnDivisionsMouseDown();
        page.pnReferenceMouseDown();
        page.pnRefPosMouseDown();
        EXPECT_TRUE(script.Runs.isEmpty());
    }
    // Back to a format with divisions and a reference, which the entries below need.
    Trace().SetFormat(0);

    // One keypad entry: the click that opens the pad, the text typed, where the result is stored
    // and the value expected there after the page has applied its limits and units.
    struct TEntry {
        std::function<void()> Click;
        const char *Typed;
        std::function<double()> Read;
        double Expected;
    };
    // Typed values may be adjusted on the way in: 7 divisions become 6 and 25 become 20, and a
    // reference position of 3.9 is cut to 3. The delay is typed in nanoseconds and stored in
    // seconds, so 1.5 becomes 1.5e-9.
    const TEntry entries[] = {
        {[&] { page.pnDivisionsMouseDown(); }, "7", [&] { return View().Divisions(); }, 6},
        {[&] { page.pnDivisionsMouseDown(); }, "25", [&] { return View().Divisions(); }, 20},
        {[&] { page.pnRefPosMouseDown(); }, "3.9", [&] { return Trace().GetRefPosition(); }, 3},
        {[&] { page.pnEDelayMouseDown(); }, "1.5", [&] { return Trace().ElectricalDelay; }, 1.5e-9},
        {[&] { page.pnPhaseOffsetMouseDown(); }, "12.5", [&] { return Trace().PhaseOffset; }, 12.5},
    };
    for (const TEntry &e : entries) {
        SCOPED_TRACE(e.Typed);
        // A new script for each entry keeps Runs to this click alone, so a size of 1 means exactly
        // one keypad was opened.
        TModalScript script(Type(QLatin1String(e.Typed)));
        e.Click();
        EXPECT_EQ(script.Runs.size(), 1);
        EXPECT_DOUBLE_EQ(e.Read(), e.Expected);
    }
    EXPECT_EQ(Text(page.pnDivisionsValue), QStringLiteral(" 20"));
    EXPECT_EQ(Text(page.pnRefPosValue), QStringLiteral(" 3"));
    EXPECT_EQ(Text(page.pnEDelayValue), Unit("1.5", "ns"));
    EXPECT_EQ(Text(page.pnPhaseOffsetValue), QStringLiteral(" 12.5 \u00B0"));
    EXPECT_TRUE(Text(page.pnScaleValue).endsWith(Translate(QStringLiteral("/div"))));

    // Without the keypad setting a click changes nothing.
    ViewProperties->UseDigitalPanel = false;
    {
        TModalScript script(Type(QStringLiteral("4")));
        page.pnDivisionsMouseDown();
        EXPECT_TRUE(script.Runs.isEmpty());
    }
    // The setting belongs to the program's shared view properties, not to the page, so it is
    // switched back on before going on.
    ViewProperties->UseDigitalPanel = true;
    EXPECT_EQ(View().Divisions(), 20);

    // The unit follows the size of the value: 1.5e-9 s was shown in ns, but zero is shown in ps.
    Trace().SetElectricalDelay(0);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnEDelayValue), Unit("0", "ps"));
    Save(page, "ScalePage");
}

TEST_F(TracePages, StepButtonsStepAndRepeatWhileHeld)
{
    TMeasViewFrm page(Form);
    struct TCase {
        int Direction;
        double Delay, Phase;           // before
        double DelayAfter, PhaseAfter; // after one step
    };
    // Directions 1 and 2 lower and raise the delay, 3 and 4 the phase. The step grows with the
    // value: 0.1 ns at 5 ns but 0.01 ns at 0.05 ns, and 0.1 degrees at 0 but 1 degree at 45.
    const TCase cases[] = {
        {2, 5e-9, 0, 5.1e-9, 0},
        {1, 0.05e-9, 0, 0.04e-9, 0},
        {3, 0, 0, 0, -0.1},
        {4, 0, 45, 0, 46},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Direction);
        Trace().SetElectricalDelay(c.Delay);
        Trace().SetPhaseOffset(c.Phase);
        page.StepMouseDown(c.Direction);
        // The margins only absorb rounding: 1e-18 s is far below the smallest delay step used
        // here, 1e-11 s.
        EXPECT_NEAR(Trace().ElectricalDelay, c.DelayAfter, 1e-18);
        EXPECT_NEAR(Trace().PhaseOffset, c.PhaseAfter, 1e-9);
        // Ends the press before the next row sets its values, so that a repeat of this step cannot
        // add to them.
        page.StepMouseUp();
    }
    Trace().SetElectricalDelay(5e-9);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnEDelayValue), Unit("5", "ns"));
    Trace().SetPhaseOffset(0);
    page.StepMouseDown(3);
    EXPECT_EQ(Text(page.pnPhaseOffsetValue), QStringLiteral(" -0.1 \u00B0"));
    page.StepMouseUp();

    // Held: at once, after a second, then every 100 ms; released: stops.
    Trace().SetElectricalDelay(0.05e-9);
    page.StepMouseDown(2);
    EXPECT_NEAR(Trace().ElectricalDelay, 0.06e-9, 1e-18);
    EXPECT_TRUE(page.RepeatTimer()->isActive());
    EXPECT_EQ(page.RepeatTimer()->interval(), 1000);
    // The timer's handler is called directly instead of waiting a second. The first tick makes a
    // step and also shortens the interval from 1000 to 100 ms; the second tick just steps on, so
    // the delay runs 0.06, 0.07, 0.08 ns.
    page.RepeatTimerTimer();
    EXPECT_NEAR(Trace().ElectricalDelay, 0.07e-9, 1e-18);
    EXPECT_EQ(page.RepeatTimer()->interval(), 100);
    page.RepeatTimerTimer();
    EXPECT_NEAR(Trace().ElectricalDelay, 0.08e-9, 1e-18);
    // Moving the pointer off the button must stop the repeat as a release does, or the value would
    // run on with the button no longer under the pointer.
    page.btDelayPlus->OnMouseExit(page.btDelayPlus);
    EXPECT_FALSE(page.RepeatTimer()->isActive());
}

TEST_F(TracePages, AutoScaleAllScalesEveryTrace)
{
    SetTraceCount(4);
    // The traces just added need data of their own before they can be scaled to it.
    ASSERT_TRUE(WaitForSweeps());
    // A trace in the middle is made active so the last check can tell whether scaling the others
    // moved the active trace.
    Traces().SetActive(1);
    // A scale of 50 per division is planted in every trace, so one that the button passed over
    // would still show it.
    for (int i = 0; i < 4; ++i)
        Traces().GetItem(i)->SetScaleDiv(50);
    TMeasViewFrm page(Form);
    page.btAutoScaleAllMouseDown();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(Traces().GetItem(i)->GetScaleDiv(), 50) << i;
    EXPECT_EQ(Traces().ActiveMeasurement, 1);
}

TEST_F(TracePages, TimeDomainPage)
{
    TTimeDomainFrm page(Form);
    // A logarithmic sweep refuses the transform.
    Range().SetSweepType(1);
    page.pnTimeDomainMouseDown();
    EXPECT_FALSE(Trace().EnableTransform);
    EXPECT_EQ(Text(page.pnTimeDomainValue), QLatin1Char(' ') + CommonWord(cwOFF));
    // The other sweep type is set again, so the rest of the test does not run under the refusal.
    Range().SetSweepType(0);

    // Metric shows the velocity pair beside the unit; time removes it.
    {
        TModalScript script(Choose(1));
        page.pnUnitMouseDown();
    }
    EXPECT_EQ(Trace().MetricSystem, 1);
    // The page is shown before its geometry is read. The velocity pair shares the row with the
    // unit, which therefore has to shrink to less than half of the page's width.
    page.show();
    EXPECT_FALSE(page.pnVelocityValue->geometry().isEmpty());
    EXPECT_LT(page.pnUnit->width(), page.width() / 2);
    Save(page, "TimeDomainPage");
    {
        TModalScript script(Choose(0));
        page.pnUnitMouseDown();
    }
    EXPECT_TRUE(page.pnVelocityValue->geometry().isEmpty());
    EXPECT_GT(page.pnUnit->width(), page.width() / 2);

    // The velocity factor is held between 0.01 and 1: 1.5 becomes 1.0, 0.005 becomes 0.01, and 0.7
    // is kept. Only the first element names std::pair; that fixes the type for the two bare lists
    // after it.
    for (const auto &[typed, stored] : {std::pair{"1.5", 1.0}, {"0.005", 0.01}, {"0.7", 0.7}}) {
        TModalScript script(Type(QLatin1String(typed)));
        page.KeypadMouseDown(4);
        EXPECT_DOUBLE_EQ(View().VelocityFactor(), stored) << typed;
    }

    Trace().SetTransformStart(-1e-8);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnStartValue), Unit("-10", "ns"));
    Trace().SetMetricSystem(2);
    // The start is given in feet here: 0.5 is stored, and since it is less than a foot the panel
    // shows it as 6 in.
    Trace().SetTransformStartInUnits(0.5);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnStartValue), Unit("6", "in"));
    // Both start at -1, so a keypad that never opened, or another dialog in its place, fails the
    // checks below.
    int family = -1, unit = -1;
    {
        // The pad is only looked at: the script notes its family and selected unit while it is
        // open and enters nothing.
        TModalScript script([&](QDialog &d) {
            auto *pad = dynamic_cast<TDigitalKeyboardFrm *>(&d);
            if (pad) {
                family = pad->Family();
                unit = pad->SelectedUnit();
            }
            return 2;
        });
        page.KeypadMouseDown(0);
    }
    EXPECT_EQ(family, 3);
    // Compares the unit's name, not its number, so the check does not depend on the order of units
    // within the family. The pad opens in ft although the panel just showed inches.
    EXPECT_EQ(TDigitalKeyboardFrm::UnitName(family, unit), Translate(QStringLiteral("ft")));

    // A cancelled response-type list changes nothing; Ok writes the row.
    Trace().SetResponseType(0);
    {
        TModalScript script(Choose(-1));
        page.pnResponseTypeMouseDown();
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TResponseTypeFrm")});
    }
    EXPECT_EQ(Trace().ResponseType, 0);
    {
        // The row picked is stored as the response type itself, so the order of the list's rows
        // must match the values the trace uses.
        TModalScript script(Choose(2));
        page.pnResponseTypeMouseDown();
    }
    EXPECT_EQ(Trace().ResponseType, 2);
    EXPECT_EQ(Text(page.pnResponseTypeValue), Spaced("Lowpass Step"));

    // Each click switches to the other of two states, starting from Round Trip, so two clicks lead
    // back to it.
    page.pnReflectionTypeMouseDown();
    EXPECT_EQ(Text(page.pnReflectionTypeValue), Spaced("One Way"));
    page.pnReflectionTypeMouseDown();
    EXPECT_EQ(Text(page.pnReflectionTypeValue), Spaced("Round Trip"));

    // A beta that fits none of the named windows must be shown as User instead of the nearest
    // name.
    Trace().SetBeta(3.3);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnWindowValue), Spaced("User"));
}

TEST_F(TracePages, ConversionAndTheAnalysisMenu)
{
    ASSERT_TRUE(WaitForSweeps());
    // Taken before the conversion is switched on; the value at the same point must differ
    // afterwards, which shows that the conversion reaches the data and not just the page.
    const double plain = Trace().GetValue(10);
    // The guarded pointer becomes null if the menu is destroyed while its page is open, so the
    // assertion after the block can detect that before the menu is used again.
    QPointer<TAnalysisFrm> menu = new TAnalysisFrm(Form);
    menu->show();
    bool menuShown = true;
    // The texts are copied out while the page is open, because the script's function is the only
    // place here that has hold of it.
    QString conversionOn, function;
    {
        TModalScript script([&](QDialog &d) {
            menuShown = menu->isVisible();
            // Any other dialog is closed without being touched. The two texts then stay empty and
            // the comparisons below fail, instead of the test working on a page of the wrong type.
            auto *page = dynamic_cast<TConversionFrm *>(&d);
            if (!page)
                return 2;
            // The type is set on the trace behind the page's back. The click that follows switches
            // the conversion on and must refresh both panels, including the function's name.
            Trace().SetConversionType(1);
            page->pnConversionStateMouseDown();
            conversionOn = Text(page->pnConversionValue);
            function = Text(page->pnFunctionValue);
            page->btOkMouseDown();
            // Passes on the result that Ok itself has set, so the script does not overrule the way
            // the page closed.
            return d.result();
        });
        menu->OpenPage(QStringLiteral("TConversionFrm"));
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TConversionFrm")});
    }
    EXPECT_FALSE(menuShown);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->Busy);
    EXPECT_EQ(conversionOn, QLatin1Char(' ') + CommonWord(cwON));
    EXPECT_EQ(function, Spaced("Admittance Y"));
    EXPECT_TRUE(Trace().ConversionOn);
    EXPECT_NE(Trace().GetValue(10), plain);

    // The function list; the pages the program lacks open nothing.
    {
        TConversionFrm page(Form);
        TModalScript script(Choose(3));
        page.pnFunctionMouseDown();
        EXPECT_EQ(Trace().ConversionType, 3);
        EXPECT_EQ(Text(page.pnFunctionValue), Spaced("Conjugation"));
        Save(page, "ConversionPage");
    }
    Save(*menu, "AnalysisMenu");
    EXPECT_EQ(menu->bt2Conversion->Caption(), Translate(QStringLiteral("Conversion")));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape releases the menu, but the object is still there to be asked; the test deletes it
    // itself afterwards.
    QApplication::sendEvent(menu, &escape);
    EXPECT_TRUE(menu->IsReleased());
    delete menu;
}

TEST_F(TracePages, FixtureSimulatorPage)
{
    // Declared before the page, so it is destroyed after it and the network file exists as long as
    // the page does.
    QTemporaryDir dir;
    const QString network = dir.path() + QStringLiteral("/fixture.s2p");
    {
        // The block closes the file, and so flushes it, before the page gets to read it.
        QFile f(network);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Hz S RI R 50\n");
        // A two-port Touchstone row holds the frequency, then S11, S21, S12 and S22 as real and
        // imaginary pairs: reflections of 0.1 and transmissions of 0.9. The frequencies must rise
        // from row to row.
        for (double hz : {1e3, 1e6, 1e8, 1e9, 5e9, 1e10, 2e10, 5e10})
            f.write(QByteArray::number(hz) + " 0.1 0 0.9 0 0.9 0 0.1 0\n");
    }
    QString offered;
    // Stands in for the file browser: it hands over whatever "offered" holds at the time, and an
    // empty string counts as cancelled. It refers to locals of this test, so it has to be taken
    // out again before they go.
    DriveListExecuteHook = [&](const QString &, int kind, QString &fileName) {
        EXPECT_EQ(kind, 12);
        fileName = offered;
        return !offered.isEmpty();
    };
    TFixtureSimFrm page(Form);
    // Without a file there is nothing to remove from the measurement, so the click must leave
    // de-embedding off.
    page.pnMouseDown(page.pnDeEmbeddingValue);
    EXPECT_FALSE(Range().DeembEnabled[0]);
    EXPECT_EQ(Text(page.pnDeEmbeddingValue), QLatin1Char(' ') + CommonWord(cwOFF));
    EXPECT_EQ(Text(page.pnDESparamValue), QStringLiteral(" -"));

    // A missing file or a cancelled browser changes nothing.
    offered = dir.path() + QStringLiteral("/missing");
    page.pnDESparamValueMouseDown();
    offered.clear();
    page.pnESparamValueMouseDown();
    EXPECT_TRUE(Range().DeembFile[0].isEmpty());
    EXPECT_FALSE(page.Busy);

    // The name is offered without its extension. The page adds .s2p, which is why the stored name
    // equals the full path of the file written above.
    offered = dir.path() + QStringLiteral("/fixture");
    page.pnDESparamValueMouseDown();
    EXPECT_EQ(Range().DeembFile[0], network);
    // Choosing a file that can be read also switches de-embedding on; no further click is needed.
    EXPECT_TRUE(Range().DeembEnabled[0]);
    // Shown as stored: a file outside the home by its whole path.
    EXPECT_EQ(Text(page.pnDESparamValue), QLatin1Char(' ') + network);
    EXPECT_EQ(Text(page.pnDeEmbeddingValue), QLatin1Char(' ') + CommonWord(cwON));

    // The value is shown with six significant digits, so 12.3456789 reads 12.3457.
    Range().SetZConversionValue(0, 12.3456789);
    page.UpdateValues();
    EXPECT_EQ(Text(page.pnPortZ0Value),
              QStringLiteral(" 12.3457 ") + Translate(QStringLiteral("Ohm")));
    {
        TModalScript script(Type(QStringLiteral("75")));
        // One handler serves several panels and tells them apart by the panel passed in, so the
        // argument decides which value the keypad edits.
        page.pnExtMouseDown(page.pnPortZ0);
    }
    EXPECT_DOUBLE_EQ(Range().ZConversionValue(0), 75);
    page.pnMouseDown(page.pnPortZConversion);
    EXPECT_TRUE(Range().ZConvEnabled);
    Save(page, "FixtureSimulatorPage");
    // Clears the hook while the strings it refers to are still alive.
    DriveListExecuteHook = nullptr;

    int result = 0;
    {
        // Enter reaches the page from inside its own modal loop, where it must close with the same
        // result as Ok, 1.
        TModalScript script([](QDialog &d) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&d, &enter);
            return d.result();
        });
        result = page.ShowModal();
    }
    EXPECT_EQ(result, 1);
}

TEST_F(TracePages, SoftKeysOpenTheirPages)
{
    struct TCase {
        bool Left;
        int Index;
        const char *Page;
    };
    const TCase cases[] = {
        {false, 2, "TMeasViewFrm"}, {false, 4, "TTraceListFrm"}, {true, 3, "TAnalysisFrm"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Page);
        if (c.Left) {
            // The click handler takes no position; it acts on the key under the pointer, so the
            // hover index has to be set first.
            Form->LeftPanel()->SetHoverIndex(c.Index);
            Form->LeftPanelClick();
        } else {
            Form->RightPanel()->SetHoverIndex(c.Index);
            Form->RightPanelClick();
        }
        // Looks the page up by class name among those open. Exactly one must exist, which is why
        // the loop deletes it before the next key is tried.
        const auto pages = FindPages(QLatin1String(c.Page));
        ASSERT_EQ(pages.size(), 1);
        EXPECT_FALSE(pages[0]->IsShownModal());
        EXPECT_EQ(pages[0]->parentWidget(), Form);
        if (std::string(c.Page) == "TTraceListFrm")
            Save(*pages[0], "TraceMenu");
        delete pages[0];
    }
    // An unknown name must give a null pointer, so callers can tell that no page was made.
    EXPECT_EQ(CreateSettingsPage(QStringLiteral("TNoSuchFrm"), Form), nullptr);
}

namespace
{

// The pixels of the colour inside the rectangle, and the columns holding any.
struct TInk {
    int Pixels = 0, Columns = 0;
};

TInk InkIn(const QImage &image, TColor colour, const TPlotRect &r)
{
    TInk ink;
    // Right and Bottom are exclusive, and the rectangle is clipped to the image, so one that
    // sticks out is counted in part and one wholly outside gives zero. Colours must match exactly:
    // a pixel blended with its surroundings does not count.
    for (int x = std::max(r.Left, 0); x < std::min(r.Right, image.width()); ++x) {
        int n = 0;
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, image.height()); ++y)
            n += FromQColor(image.pixelColor(x, y)) == colour;
        ink.Pixels += n;
        ink.Columns += n > 0;
    }
    return ink;
}

} // namespace

TEST_F(TracePages, EveryTraceLayoutDrawsItsCurvesInNarrowChannels)
{
    // Four traces in channel 1, so that every pane of every layout holds one.
    AddTracesFromTheMenu(3);
    ASSERT_EQ(Traces().Count(), 4);
    // In formats of their own, each scaled to its chart: curves that do not
    // hide each other.
    const int formats[] = {FormatMlog, FormatPhase, FormatReal, FormatImag};
    for (int k = 0; k < 4; ++k) {
        // The format comes first, because the scale is fitted to the values as this format shows
        // them.
        Traces().GetItem(k)->SetFormat(formats[k]);
        Traces().GetItem(k)->AutoScale();
    }
    // The page may close itself (and go) when the channel layout changes.
    QPointer<TTraceAllocationFrm> page = new TTraceAllocationFrm(Form);
    page->show();
    // The position in the array is the layout number. These are plain pointers into the page and
    // are valid only while it lives, hence the check on the page after each change of channel
    // layout.
    TLbButton *const buttons[] = {page->bt1, page->bt2, page->bt22,
                                  page->bt3, page->bt4, page->bt44};
    // The 2 x 2 and the four-row channel layouts, at the smallest screen
    // and in the window as it first opens on a 1280 x 800 screen.
    const int channelLayouts[] = {4, 5};
    const QSize sizes[] = {{800, 480}, {853, 600}};
    for (const int channels : channelLayouts) {
        Form->SetChannelLayout(channels);
        // The four traces are in the first channel, and View() and Traces() follow the active one.
        Form->SetActiveView(0);
        ASSERT_TRUE(page);
        for (const QSize &size : sizes) {
            // Or as small as the window goes on this screen (a few pixels
            // taller than 480 here).
            const QSize expected = size.expandedTo(Form->minimumSize());
            Form->resize(size);
            // The window system may apply a new size later, so events are run until it arrives,
            // for five seconds at most. Measuring earlier would test the charts of the old size.
            ASSERT_TRUE(PumpUntil([&] { return Form->size() == expected; }, 5000))
                << Form->width() << " x " << Form->height();
            for (int layout = 0; layout < 6; ++layout) {
                SCOPED_TRACE(testing::Message()
                             << "channel layout " << channels << ", " << size.width() << " x "
                             << size.height() << ", trace layout " << layout);
                Press(buttons[layout]);
                ASSERT_EQ(View().TraceLayout, layout);
                // Lets the events raised by the layout change run before painting. PaintPlot then
                // draws into the back buffer, which is read directly without waiting for the
                // screen.
                QCoreApplication::processEvents();
                TDrawingPlane &plane = *View().GetDrawingPlane();
                plane.PaintPlot();
                const QImage &image = plane.BackBuffer();
                for (int k = 0; k < 4; ++k) {
                    const TMeasurement *trace = Traces().GetItem(k);
                    const TPlotRect chart =
                        View().GetSubView(View().GetSubViewIndex(trace)).ChartRect;
                    // Counts trace k's own colour inside its own chart. More than a third of the
                    // chart's columns must hold it, so a chart 180 pixels wide needs at least 61;
                    // the rest is allowance for curves drawn on top.
                    const TInk ink = InkIn(image, ViewProperties->GetMainColor(k), chart);
                    // The curve runs across its chart, not a dot of it
                    // (where curves cross, the one drawn last covers).
                    EXPECT_GT(ink.Columns, (chart.Right - chart.Left) / 3)
                        << "trace " << k + 1 << " format " << trace->TraceFormat << " points "
                        << trace->GetPointCount() << " top " << trace->GetTopValue() << " scale "
                        << trace->GetScaleDiv() << " v0 " << trace->GetValue(0) << " in ("
                        << chart.Left << ", " << chart.Top << ", " << chart.Right << ", "
                        << chart.Bottom << ")";
                }
                if (channels == 4 && layout == 2) {
                    EXPECT_TRUE(Form->grab().save(
                        QStringLiteral(VORM_PICTURE_DIR
                                       "/NarrowChannels-2x2-side-by-side-%1x%2.png")
                            .arg(size.width())
                            .arg(size.height())));
                }
            }
        }
    }
    // If the page has already closed itself the guarded pointer is null, and deleting null does
    // nothing.
    delete page.data();
}

TEST_F(TracePages, ClickInAPaneMakesItsTraceActive)
{
    AddTracesFromTheMenu(3);
    QPointer<TTraceAllocationFrm> page = new TTraceAllocationFrm(Form);
    page->show();
    Press(page->bt4);
    delete page.data();
    ASSERT_EQ(View().GetSubViewCount(), 4);
    // The trace added last is active, so the click on the first trace's pane really has something
    // to change.
    ASSERT_EQ(Traces().GetActive()->Index, 3);

    // A spot of Tr1's chart with no curve under it: the press picks no
    // trace by its colour there.
    TDrawingPlane &plane = *View().GetDrawingPlane();
    plane.PaintPlot();
    const TPlotRect chart = View().GetSubView(0).ChartRect;
    // A negative x stands for "not found yet"; both loops stop as soon as a spot has been set.
    QPoint spot(-1, -1);
    // The margin of 3 keeps the probe inside the chart: it reaches 2 pixels to each side of the
    // spot, so for a chart starting at 100 the first probe covers 101 to 105.
    for (int y = chart.Top + 3; y < chart.Bottom - 3 && spot.x() < 0; y += 2)
        for (int x = chart.Left + 3; x < chart.Right - 3 && spot.x() < 0; x += 2) {
            bool clear = true;
            // A spot counts as clear when the 5 x 5 square around it holds no pixel in any of the
            // four trace colours, so a near miss of a curve is ruled out too.
            for (int k = 0; k < 4; ++k)
                clear = clear && InkIn(plane.BackBuffer(), ViewProperties->GetMainColor(k),
                                       TPlotRect{x - 2, y - 2, x + 3, y + 3})
                                         .Pixels == 0;
            if (clear)
                spot = QPoint(x, y);
        }
    ASSERT_GE(spot.x(), 0);
    // The spot was found in the back buffer and is used unchanged as a position in the plane, as
    // the two share their coordinates.
    QTest::mouseClick(&plane, Qt::LeftButton, {}, spot);
    EXPECT_EQ(Traces().GetActive()->Index, 0);

    // Marker -> Add Marker puts the marker on Tr1.
    Form->LeftPanel()->SetHoverIndex(2);
    Form->LeftPanelClick();
    const auto lists = FindPages(QStringLiteral("TMarkerListFrm"));
    ASSERT_EQ(lists.size(), 1);
    Press(static_cast<TMarkerListFrm *>(lists[0])->btAddMarker);
    // Trace 1 must have the marker, and trace 4, which was active until the click, must have none.
    // This shows that the click changed the trace the menus act on, not just the picture.
    EXPECT_EQ(Traces().GetItem(0)->Markers->GetMarkerCount(), 1);
    EXPECT_EQ(Traces().GetItem(3)->Markers->GetMarkerCount(), 0);
    delete lists[0];
}

// Four channels in rows leave each channel a quarter of the window's height,
// and three or four trace rows split that again: the value labels at the
// top and bottom of one pane would stand over those of the pane beside it.
// Two by two channels with their traces side by side leave each chart too
// narrow for a marker row: the table shows fewer whole items, never a
// number cut off from its unit.
TEST_F(TracePages, ShortAndNarrowPanesKeepTheirLabelsApartAndTheirMarkerRowsWhole)
{
    const struct {
        int Channels, Traces, TraceLayout;
        QSize Size;
        bool Labels;         // the panes are wide enough for value labels
        const char *Picture; // none: no picture
    } cases[] = {
        {5, 3, 3, {800, 480}, true, "ShortPanes-4-rows-3-traces-800x480.png"},
        {5, 4, 5, {800, 480}, true, "ShortPanes-4-rows-4-traces-800x480.png"},
        {5, 3, 3, {1280, 800}, true, nullptr},
        {5, 4, 5, {1280, 800}, true, "ShortPanes-4-rows-4-traces-1280x800.png"},
        {4, 4, 2, {800, 480}, false, "NarrowPanes-2x2-side-by-side-800x480.png"},
        {4, 4, 4, {800, 480}, false, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "channel layout " << k.Channels << ", " << k.Traces << " traces in layout "
                     << k.TraceLayout << ", " << k.Size.width() << " x " << k.Size.height());
        // Display -> channel layout and trace layout, as the user picks
        // them; a page closes itself when the channel layout changes.
        const auto pick = [](auto *page, int layout) {
            // Takes over the page it is given. Some pages close themselves on the press, so a
            // guarded pointer does the final delete and skips a page already gone. Being generic,
            // the lambda serves both page classes, which name their six buttons alike.
            QPointer<TBaseForm> shown = page;
            page->show();
            TLbButton *const buttons[] = {page->bt1, page->bt2, page->bt22,
                                          page->bt3, page->bt4, page->bt44};
            Press(buttons[layout]);
            delete shown.data();
        };
        // The order matters: the channel layout first, then the first channel made active, and
        // only then its trace count and trace layout, since those two act on the active channel.
        pick(new TChannelListFrm(Form), k.Channels);
        ASSERT_EQ(Form->GetChannelLayout(), k.Channels);
        Form->SetActiveView(0);
        SetTraceCount(k.Traces);
        pick(new TTraceAllocationFrm(Form), k.TraceLayout);
        ASSERT_EQ(View().TraceLayout, k.TraceLayout);
        // Every trace in log magnitude, scaled as the issue saw it, with a
        // marker on its curve.
        for (int t = 0; t < Traces().Count(); ++t) {
            TMeasurement *trace = Traces().GetItem(t);
            trace->SetFormat(FormatMlog);
            trace->SetScaleDiv(10);
            trace->SetRefValue(0);
            // The traces can carry over from one case to the next, so a marker is added only where
            // there is none. The positions differ by trace: 0.3 for the first, 0.6 for the fourth.
            if (trace->Markers->GetMarkerCount() == 0) {
                ASSERT_TRUE(trace->Markers->AddMarker());
                trace->Markers->GetActiveMarker()->SetRelativeX(0.3 + 0.1 * t);
            }
        }
        const QSize expected = k.Size.expandedTo(Form->minimumSize());
        Form->resize(k.Size);
        ASSERT_TRUE(PumpUntil([&] { return Form->size() == expected; }, 5000))
            << Form->width() << " x " << Form->height();
        QCoreApplication::processEvents();
        TDrawingPlane &plane = *View().GetDrawingPlane();
        plane.PaintPlot();

        // Each label within its own pane, and none over another.
        std::vector<TPlotRect> labels;
        for (int i = 0; i < View().GetSubViewCount(); ++i) {
            // Labels are held to the whole pane, not to the chart within it, which is the narrower
            // limit used for the marker tables below.
            const TPlotRect pane = View().GetSubView(i).ViewRect;
            for (const TPlotRect &r : plane.ValueLabelRects(i)) {
                EXPECT_TRUE(RectWithin(r, pane))
                    << "pane " << i << RectText(r) << " in " << RectText(pane);
                labels.push_back(r);
            }
        }
        // Each pane keeps a label where it is a line high.
        if (k.Labels) {
            for (int i = 0; i < View().GetSubViewCount(); ++i) {
                const TPlotRect pane = View().GetSubView(i).ViewRect;
                // A pane lower than one line of text has no room for a label and may go without.
                // Without this check, leaving out all labels would pass the overlap test.
                if (pane.Bottom - pane.Top >= plane.LineHeight) {
                    EXPECT_FALSE(plane.ValueLabelRects(i).empty()) << "pane " << i;
                }
            }
        }
        // Compares each pair once, with labels of different panes in the same list, so an overlap
        // across a pane's border is found as well as one inside it.
        for (std::size_t a = 0; a < labels.size(); ++a)
            for (std::size_t b = a + 1; b < labels.size(); ++b)
                EXPECT_FALSE(RectsOverlap(labels[a], labels[b]))
                    << RectText(labels[a]) << RectText(labels[b]);

        // Each marker table lies in its chart, and so does each stimulus
        // it shows: no row runs on past the chart's edge to be cut there.
        for (int t = 0; t < Traces().Count(); ++t) {
            const TMeasurement *trace = Traces().GetItem(t);
            const TPlotRect chart = View().GetSubView(View().GetSubViewIndex(trace)).ChartRect;
            // Read after the paint above, so that it can be compared with the chart at the present
            // window size.
            const TPlotRect table = trace->Markers->ReadoutRect;
            EXPECT_GE(table.Left, chart.Left) << "trace " << t + 1 << RectText(table);
            EXPECT_LE(table.Right, chart.Right)
                << "trace " << t + 1 << RectText(table) << " in " << RectText(chart);
            const TPlotRect stimulus = trace->Markers->FindMarker(0)->HoverRect;
            // An empty rectangle means the table had no room to show this stimulus, which is
            // allowed; one that is shown must lie wholly within the chart.
            if (stimulus.Right > stimulus.Left) {
                EXPECT_TRUE(RectWithin(stimulus, chart)) << "trace " << t + 1 << RectText(stimulus);
            }
        }
        if (k.Picture) {
            EXPECT_TRUE(
                Form->grab().save(QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(k.Picture)));
        }
    }
}
