// The automation tree's events, common commands, trigger switches and print
// and recording options on the running program in demo: the sweep engine,
// the main window and its channel windows are the real ones.

#include "AutoEvents.h"
#include "AutomationProgram.h"
#include "DeviceDM.h"
#include "Gpib.h"

#include <QPrinter>

namespace
{

using TEvents = std::vector<std::int32_t>;

class AutomationTree : public TAutomationProgramTest
{
protected:
    // A new EVENts node with one sink that records into events.
    TAutoRef Advised(TEvents &events, std::uint32_t *cookie = nullptr)
    {
        // The sink writes into the caller's list by reference, so the list must outlive the node.
        // The tests declare it before the node, which makes the node go first.
        TAutoRef node = Child(Root, "EVENts");
        std::uint32_t c = 0;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns nothing.
        EXPECT_EQ(AutoEvents::Advise(*node.Get(),
                                     std::make_shared<TAutoCallbackSink>(
                                         &AutoEvents::EventInterface(),
                                         [&events](std::int32_t d) { events.push_back(d); }),
                                     c),
                  AutoResult::Ok);
        if (cookie)
            *cookie = c;
        return node;
    }
    // Setting the mode does not mean that a running sweep has stopped, so this waits until the
    // engine itself reports Hold. A timeout is recorded as a failure but ends only this helper,
    // and the calling test goes on.
    void HoldNow()
    {
        Scanner->SetTriggerMode(TriggerHold);
        ASSERT_TRUE(PumpUntil([this] { return Scanner->State == ScanHold; }, 20000));
    }
};

using namespace AutoEvent;

} // namespace

TEST_F(AutomationTree, StateOnReportsWhereThingsStandAtOnce)
{
    // With the engine at rest, the first event reported is known to be Hold.
    HoldNow();
    TEvents events;
    const TAutoRef node = Advised(events);
    // Connecting a sink does not switch reporting on by itself.
    EXPECT_FALSE(Get(node, "STATe").Value.AsBool());
    ASSERT_EQ(Put(node, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // Both events come from the put, with no sweep run: first the state of the engine, then that
    // of the connection.
    EXPECT_EQ(events, (TEvents{Hold, Connect}));
    EXPECT_TRUE(Get(node, "STATe").Value.AsBool());
    ASSERT_EQ(Put(node, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    EXPECT_FALSE(Get(node, "STATe").Value.AsBool());
    // Switching off has to empty both callbacks, the engine's and the main window's, so nothing
    // calls into the node later.
    EXPECT_FALSE(Scanner->OnStateNotify);
    EXPECT_FALSE(Form->OnReadyChange);
}

TEST_F(AutomationTree, EverySweepIsReportedAndBusTriggeringWaitsFirst)
{
    HoldNow();
    TEvents events;
    const TAutoRef node = Advised(events);
    Put(node, "STATe", TAutoValue::Bool(true));
    // Drops the opening Hold and Connect, so the list starts with the first sweep.
    events.clear();
    // Continuous: each sweep measures and ends.
    const TAutoRef init = Child(Root, "INITiate");
    ASSERT_EQ(Put(init, "CONTinuous", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // A sweep ends with Hold, so three of them mean three finished sweeps.
    ASSERT_TRUE(
        PumpUntil([&] { return std::count(events.begin(), events.end(), Hold) >= 3; }, 20000));
    HoldNow();
    ASSERT_GE(events.size(), 6u);
    // Looks at i = 0, 2 and 4, the first three Measure and Hold pairs. Whatever the stop above
    // added after them is left out.
    for (std::size_t i = 0; i + 1 < 6; i += 2) {
        EXPECT_EQ(events[i], Measure) << i;
        EXPECT_EQ(events[i + 1], Hold) << i;
    }

    // Bus triggering: every sweep waits for its trigger.
    Scanner->SetTriggerSource(TriggerBus);
    events.clear();
    Put(init, "CONTinuous", TAutoValue::Bool(true));
    ASSERT_TRUE(PumpUntil([this] { return Scanner->State == ScanWait; }, 20000));
    // (the stop on the mode change may report Hold first)
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Wait);
    // Without a trigger no sweep may begin, however the stop was reported.
    EXPECT_EQ(std::count(events.begin(), events.end(), Measure), 0);
    events.clear();
    ASSERT_EQ(Call(Child(Root, "IEEE4882"), "TRG").Hr, AutoResult::Ok);
    ASSERT_TRUE(PumpUntil([&] { return events.size() >= 3; }, 20000));
    // One trigger gives one sweep, and the closing Wait shows that continuous mode then waits for
    // the next trigger.
    EXPECT_EQ(events, (TEvents{Measure, Hold, Wait}));
    Scanner->SetTriggerSource(TriggerInt);
    HoldNow();
}

TEST_F(AutomationTree, TheLastNodeSwitchedOnReceivesAndEitherSwitchesOff)
{
    HoldNow();
    TEvents first, second;
    // Two separate nodes, each with its own sink, share the one engine and main window.
    const TAutoRef a = Advised(first), b = Advised(second);
    Put(a, "STATe", TAutoValue::Bool(true));
    // Switching b on moves the reports to it. Both lists still hold the opening pair, as each node
    // got it at its own put.
    Put(b, "STATe", TAutoValue::Bool(true));
    EXPECT_EQ(first, (TEvents{Hold, Connect}));
    EXPECT_EQ(second, (TEvents{Hold, Connect}));
    first.clear();
    second.clear();
    Call(Child(Root, "INITiate"), "IMMediate");
    // A single sweep brings at least Measure and Hold, so two events at b mean that a had its
    // chance to hear as well.
    ASSERT_TRUE(PumpUntil([&] { return second.size() >= 2; }, 20000));
    EXPECT_TRUE(first.empty());
    // The switch is shared: a reads on although the reports now go to b.
    EXPECT_TRUE(Get(a, "STATe").Value.AsBool());
    // Off at the node that is not the receiver stops both.
    Put(a, "STATe", TAutoValue::Bool(false));
    EXPECT_FALSE(Get(b, "STATe").Value.AsBool());
    second.clear();
    Call(Child(Root, "INITiate"), "IMMediate");
    // Waits for sweeps to be completed, so the empty list means that nothing was delivered, not
    // that nothing happened.
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(second.empty());
}

TEST_F(AutomationTree, ANodeThatGoesTakesItsHooksAndOthersKeepTheirSinks)
{
    HoldNow();
    TEvents events;
    {
        // The only reference lives in this inner block, so the node goes at its end without having
        // been switched off. The list lives outside, where a late event could still be written and
        // noticed.
        const TAutoRef node = Advised(events);
        Put(node, "STATe", TAutoValue::Bool(true));
    }
    // A node that goes must empty both callbacks, or the next sweep would call into an object that
    // is gone. A new node then reads off.
    EXPECT_FALSE(Scanner->OnStateNotify);
    EXPECT_FALSE(Form->OnReadyChange);
    EXPECT_FALSE(Get(Child(Root, "EVENts"), "STATe").Value.AsBool());
    events.clear();
    Call(Child(Root, "INITiate"), "IMMediate");
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(events.empty());

    // A sink that releases its own node from its handler, and one that
    // fails: the node lives through the call, the next sink still hears.
    TEvents later;
    // Captured by reference in the first sink below, which empties it in the middle of a call.
    TAutoRef self = Child(Root, "EVENts");
    std::uint32_t cookie = 0;
    AutoEvents::Advise(*self.Get(),
                       std::make_shared<TAutoCallbackSink>(&AutoEvents::EventInterface(),
                                                           [&](std::int32_t) {
                                                               // On the first event this gives up the test's own
                                                               // reference, and on the second the variable is
                                                               // already empty. The exception follows both times
                                                               // and must not keep the second sink from hearing.
                                                               self = TAutoRef();
                                                               throw std::runtime_error("sink");
                                                           }),
                       cookie);
    // Added after the failing sink, so it hears an event only if the failure before it is
    // contained. The cookie is overwritten because neither sink is disconnected by hand.
    AutoEvents::Advise(
        *self.Get(),
        std::make_shared<TAutoCallbackSink>(&AutoEvents::EventInterface(),
                                            [&](std::int32_t d) { later.push_back(d); }),
        cookie);
    // The temporary copy keeps the node alive until the end of this statement, after self has been
    // emptied in the handler. When the copy goes the node goes too, and the callback checked below
    // is empty again.
    Put(TAutoRef(self), "STATe", TAutoValue::Bool(true));
    EXPECT_EQ(later, (TEvents{Hold, Connect}));
    EXPECT_FALSE(self);
    EXPECT_FALSE(Scanner->OnStateNotify);
}

TEST_F(AutomationTree, LosingAndFindingTheAnalyzerIsReported)
{
    TEvents events;
    const TAutoRef node = Advised(events);
    Put(node, "STATe", TAutoValue::Bool(true));
    events.clear();
    // The engine is not put in Hold first, so sweep events may come before the loss. That is why
    // only the last event is checked.
    Scanner->Disconnect();
    ASSERT_TRUE(PumpUntil([this] { return !Form->IsReady(); }, 20000));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Disconnect);
    events.clear();
    ScannerModule->Connect();
    ASSERT_TRUE(PumpUntil([this] { return Form->IsReady(); }, 20000));
    // Events are counted rather than compared as a list, because sweeps may start again after the
    // connection and add their own.
    EXPECT_EQ(std::count(events.begin(), events.end(), Connect), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), Disconnect), 0);
}

TEST_F(AutomationTree, CommonCommandsAndTriggerSwitches)
{
    HoldNow();
    const TAutoRef ieee = Child(Root, "IEEE4882"), init = Child(Root, "INITiate");
    EXPECT_EQ(Get(ieee, "IDN").Value.AsText(), Device->GetIdentification());
    // Two empty texts would also pass the comparison above.
    EXPECT_FALSE(Get(ieee, "IDN").Value.AsText().isEmpty());

    // One sweep from Hold, then refused while it is Single.
    ASSERT_EQ(Call(init, "IMMediate").Hr, AutoResult::Ok);
    EXPECT_EQ(Scanner->TriggerMode, TriggerSingle);
    // A second start is refused while the first sweep is pending, and the mode stays Single. The
    // same code is expected below in continuous mode.
    EXPECT_EQ(Call(init, "IMMediate").Hr, static_cast<HRESULT>(0x800402D5u));
    EXPECT_EQ(Scanner->TriggerMode, TriggerSingle);
    // After its one sweep the mode falls back to Hold by itself.
    ASSERT_TRUE(PumpUntil([this] { return Scanner->TriggerMode == TriggerHold; }, 20000));

    EXPECT_EQ(Put(init, "CONTinuous", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Get(init, "CONTinuous").Value.AsBool());
    EXPECT_EQ(Call(init, "IMMediate").Hr, static_cast<HRESULT>(0x800402D5u));
    Put(init, "CONTinuous", TAutoValue::Bool(false));
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
    EXPECT_FALSE(Get(init, "CONTinuous").Value.AsBool());

    // The internal source takes no trigger; WAI never waits.
    const std::uint64_t sweeps = Form->CompletedSweeps;
    // With the internal source the trigger command succeeds but starts nothing: mode and state
    // both stay at Hold.
    EXPECT_EQ(Call(ieee, "TRG").Hr, AutoResult::Ok);
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
    EXPECT_EQ(Scanner->State, ScanHold);
    Put(init, "CONTinuous", TAutoValue::Bool(true));
    EXPECT_EQ(Call(ieee, "WAI").Hr, AutoResult::Ok);
    // The count was taken before TRG, and no events are pumped by the test in between. A higher
    // number would mean that a call had waited for a sweep to finish.
    EXPECT_EQ(Form->CompletedSweeps, sweeps);

    // The reset leaves the program in Hold.
    EXPECT_EQ(Call(ieee, "RST").Hr, AutoResult::Ok);
    // Continuous mode was on before the reset, so Hold is the work of the reset.
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
}

TEST_F(AutomationTree, ClearStatusClearsTheSharedEventRegisters)
{
    TGPIB &gpib = *ProgramGpib();
    // Checked first because the registers below belong to the status model.
    ASSERT_TRUE(gpib.StatusModelPresent());
    TSCPIRegisters *registers[] = {gpib.OperationRegister(), gpib.QuestionableRegister(),
                                   gpib.QuestionableLimitRegister(), gpib.LimitChannelRegister(0)};
    for (TSCPIRegisters *r : registers) {
        ASSERT_NE(r, nullptr);
        // Sets two bits in each register, so the zeros at the end come from the CLS command and
        // not from registers that were empty before.
        r->SetEvent(0x30);
    }
    EXPECT_EQ(Call(Child(Root, "IEEE4882"), "CLS").Hr, AutoResult::Ok);
    for (TSCPIRegisters *r : registers)
        EXPECT_EQ(r->Event(), 0);
}

TEST_F(AutomationTree, RecorderFollowsTheActiveWindowAndKnowsItsKeywords)
{
    Form->SetChannelLayout(1);
    // Two windows are needed, as the second half of the test moves between views 0 and 1.
    ASSERT_EQ(Form->GetChannelCount(), 2);
    const TAutoRef recorder = Child(Child(Root, "HCOPy"), "RECorder");
    ASSERT_TRUE(recorder);

    // The rows run in order on shared settings. A refused row must therefore read what the last
    // accepted row of the same member left: after "Csv" the refused "S3P" still reads CSV.
    struct TCase {
        const char *Member, *Put;
        bool Taken;       // else refused as no keyword
        const char *Read; // what the get reads afterwards
    };
    // Case is ignored and reads are in capitals, but the word must match as a whole: the empty
    // text and "dB " with its trailing blank are refused.
    const TCase cases[] = {
        {"TYPE", "s2p", true, "S2P"},   {"TYPE", "Csv", true, "CSV"}, {"TYPE", "S3P", false, "CSV"},
        {"TYPE", "", false, "CSV"},     {"TYPE", "S1P", true, "S1P"}, {"FORMat", "db", true, "DB"},
        {"FORMat", "dB ", false, "DB"}, {"FORMat", "MA", true, "MA"}, {"FORMat", "ri", true, "RI"},
        {"UNIT", "ghz", true, "GHZ"},   {"UNIT", "KHz", true, "KHZ"}, {"UNIT", "THZ", false, "KHZ"},
        {"UNIT", "MHZ", true, "MHZ"},   {"UNIT", "Hz", true, "HZ"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Put(recorder, c.Member, TAutoValue::Text(QString::fromLatin1(c.Put))).Hr,
                  c.Taken ? AutoResult::Ok : AutoResult::FromCode(104))
            << c.Member << " " << c.Put;
        EXPECT_EQ(Get(recorder, c.Member).Value.AsText(), QString::fromLatin1(c.Read))
            << c.Member << " " << c.Put;
    }
    // The last accepted words were Hz and ri, and both are stored as 0.
    EXPECT_EQ(Form->TouchUnit, 0);
    EXPECT_EQ(Form->TouchFormat, 0);

    // Switched on in window 2; selecting a trace of window 1 moves the
    // recorder's view there.
    Form->SetActiveView(1);
    // The file type belongs to the window, so this put reaches window 2, which is active now.
    Put(recorder, "TYPE", TAutoValue::Text(QStringLiteral("S2P")));
    ASSERT_EQ(Put(recorder, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Form->GetView(1)->RecordState);
    EXPECT_EQ(Form->GetView(1)->RecordFileType, 2);
    EXPECT_TRUE(Get(recorder, "STATe").Value.AsBool());
    // Trace 1 of channel 1, reached through CALCulate rather than through the window, still makes
    // that window active when selected.
    const TAutoRef parameter =
        Child(Child(Root, "CALCulate", {TAutoValue::I4(1)}), "PARameter", {TAutoValue::I4(1)});
    ASSERT_EQ(Call(parameter, "SELect").Hr, AutoResult::Ok);
    EXPECT_EQ(Form->GetActiveViewIndex(), 0);
    // The recorder node is not tied to a window: the same reference now answers for window 1,
    // while window 2 goes on recording.
    EXPECT_FALSE(Get(recorder, "STATe").Value.AsBool());
    EXPECT_TRUE(Form->GetView(1)->RecordState);
    EXPECT_NE(Get(recorder, "TYPE").Value.AsText(), QStringLiteral("S2P"));
    // Switched off on the view itself, since STATe of the recorder now speaks for window 1.
    Form->GetView(1)->RecordState = false;
}

TEST_F(AutomationTree, PrintOptionsAndAPrintedPage)
{
    const TAutoRef hcopy = Child(Root, "HCOPy"), date = Child(hcopy, "DATE");
    // As with the recorder, a refused row reads what the row before it left. "INVERTED" is refused
    // for going past the long form INVert, and accepted long forms read back short, COLor as COL.
    struct TCase {
        const char *Member, *Put;
        bool Taken;
        const char *Read;
    };
    // The keywords and their long forms are taken; anything else is
    // refused and changes nothing.
    const TCase cases[] = {
        {"IMAGe", "NORM", true, "NORM"},   {"IMAGe", "INVert", true, "INV"},
        {"IMAGe", "upside", false, "INV"}, {"IMAGe", "INVERTED", false, "INV"},
        {"PAINt", "GRAY", true, "GRAY"},   {"PAINt", "BW", true, "BW"},
        {"PAINt", "COLor", true, "COL"},   {"PAINt", "pink", false, "COL"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Put(hcopy, c.Member, TAutoValue::Text(QString::fromLatin1(c.Put))).Hr,
                  c.Taken ? AutoResult::Ok : AutoResult::FromCode(104))
            << c.Put;
        EXPECT_EQ(Get(hcopy, c.Member).Value.AsText(), QString::fromLatin1(c.Read)) << c.Put;
    }
    // Off and then on, so at least one of the two puts is a real change whatever the setting was
    // before.
    for (const bool on : {false, true}) {
        Put(date, "STAMp", TAutoValue::Bool(on));
        EXPECT_EQ(Form->PrintTime, on);
        EXPECT_EQ(Get(date, "STAMp").Value.AsBool(), on);
    }

    const QString pdf = Data.path() + QStringLiteral("/remote.pdf");
    // The factory below reads this variable when it is called, so a new path here redirects the
    // next print without replacing the factory.
    QString target = pdf;
    // Stands in for the program's own choice of printer and sends the page to a file, so the test
    // needs no real printer.
    Form->CreatePrinter = [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(target);
        return printer;
    };
    EXPECT_EQ(Call(hcopy, "IMMediate").Hr, AutoResult::Ok);
    QFile page(pdf);
    // The file is opened straight after the call, with no waiting, so the page must be written by
    // the time IMMediate returns.
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.read(5), QByteArray("%PDF-"));
    // The size rules out a file that has little more than its header.
    EXPECT_GT(page.size(), 1000);

    // A printer that cannot print: the client hears of it.
    target = Data.path() + QStringLiteral("/missing/folder/x.pdf");
    // The target folder does not exist, so the file cannot be created. The failure has to reach
    // the caller as a result code together with the name of the interface that raised it.
    const TAutoCallResult failed = Call(hcopy, "IMMediate");
    EXPECT_EQ(failed.Hr, static_cast<HRESULT>(0x800402C8u));
    EXPECT_EQ(failed.Error().Interface, QStringLiteral("ISCPI_HCOPy"));
    // Aborting succeeds even when no print is under way.
    EXPECT_EQ(Call(hcopy, "ABORt").Hr, AutoResult::Ok);
}
