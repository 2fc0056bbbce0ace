// The STATus branch on the shared status model and the SYSTem branch on a
// fake clock: register parts and their 16-bit range, the preset, the
// summary wiring, the missing model; dates and times and their refusals,
// and the switches of the sweep engine and the calibrator.

#include "SweepingHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// A register node is written as the chain of getter names that leads to it from the root.
// ChannelArg goes to the last getter of the chain alone, and an empty one calls that getter
// without an argument.
struct TRegisterNode {
    const char *Name;
    std::vector<const char *> Path;
    std::vector<TAutoValue> ChannelArg; // the CHANnel getter's argument
};

// Every register node, reached through its getters.
TAutoRef Reach(const TRegisterNode &r)
{
    // An empty path yields the starting node, from which each getter name is applied in turn. For
    // the row "limit channel 14" the calls are STATus, QUEStionable, LIMit and then CHANnel with
    // the argument 14.
    TAutoRef node = NodeAt({});
    for (std::size_t i = 0; i < r.Path.size(); ++i)
        node = Child(node, r.Path[i],
                     i + 1 == r.Path.size() ? r.ChannelArg : std::vector<TAutoValue>{});
    return node;
}

// The order of rows matters: the first test takes row 0 as the operation register and row 4 as
// limit channel 14. The last row has no channel argument, so it covers the default channel. New
// rows belong at the end.
const std::vector<TRegisterNode> Registers = {
    {"operation", {"STATus", "OPERation"}, {}},
    {"questionable", {"STATus", "QUEStionable"}, {}},
    {"limit", {"STATus", "QUEStionable", "LIMit"}, {}},
    {"ripple", {"STATus", "QUEStionable", "RLIMit"}, {}},
    {"limit channel 14", {"STATus", "QUEStionable", "LIMit", "CHANnel"}, {TAutoValue::I4(14)}},
    {"ripple channel 1", {"STATus", "QUEStionable", "RLIMit", "CHANnel"}, {}},
};

// A failed get is recorded with EXPECT and the test goes on, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::int32_t Read(const TAutoRef &node, const char *member)
{
    const TAutoCallResult r = Get(node, member);
    EXPECT_EQ(r.Hr, AutoResult::Ok) << member;
    return r.Value.AsI4();
}

} // namespace

TEST(StatusNodes, PartsReadAndWriteSixteenBitsAndPresetKeepsConditionAndEvent)
{
    TSweepingHost host;
    TScanner &s = *host.Sweeper();
    // Continuous triggering brings the sweep engine into ScanMeas, which the operation register
    // checks further down depend on. The state is reached while PumpUntil runs, hence the wait.
    s.SetTriggerMode(TriggerContinuous);
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanMeas; }));
    for (const TRegisterNode &r : Registers) {
        SCOPED_TRACE(r.Name);
        const TAutoRef node = Reach(r);
        ASSERT_TRUE(node);
        struct TCase {
            std::int32_t Written, Reads;
        };
        // Each part keeps the low sixteen bits and reads them back as a signed number: 0x12345
        // loses its top digit and gives 0x2345, 0x8000 has just the sign bit and gives -32768, and
        // 0x10000 has nothing left and gives 0.
        for (const char *part : {"ENABle", "PTRansition", "NTRansition"})
            for (const TCase &c : {TCase{0x12345, 0x2345}, TCase{0x8000, -32768}, TCase{-1, -1},
                                   TCase{0x10000, 0}}) {
                ASSERT_EQ(Put(node, part, TAutoValue::I4(c.Written)).Hr, AutoResult::Ok);
                EXPECT_EQ(Read(node, part), c.Reads) << part << " " << c.Written;
            }
        // Both transition filters are left at values that differ from the preset ones, so the
        // checks after PRESet can tell that it wrote them.
        ASSERT_EQ(Put(node, "NTRansition", TAutoValue::I4(0x0101)).Hr, AutoResult::Ok);
        ASSERT_EQ(Put(node, "PTRansition", TAutoValue::I4(0x0202)).Hr, AutoResult::Ok);
    }
    // The operation register follows the measuring sweep engine.
    const TAutoRef operation = Reach(Registers[0]);
    // Bit 4, value 16, is masked out because other condition bits may be set at the same time.
    EXPECT_EQ(Read(operation, "CONDition") & 16, 16);
    const std::int32_t events = Read(operation, "EVENt");
    EXPECT_NE(events, 0);
    EXPECT_EQ(Read(operation, "EVENt"), events); // reading clears nothing

    // The sweep is stopped before the snapshot. A running engine could change condition or event
    // bits between the snapshot and the comparison, and PRESet would be blamed for it.
    s.SetTriggerMode(TriggerHold);
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanHold; }));
    // The model counts channels from 0, so register 13 is what the nodes call channel 14. The
    // condition gives that row something other than zero to keep through the preset.
    host.Gpib.LimitChannelRegister(13)->SetCondition(0x0002);
    // Condition and event of each register, in the order of Registers, so that one index serves
    // both lists.
    std::vector<std::pair<std::int32_t, std::int32_t>> before;
    for (const TRegisterNode &r : Registers)
        before.emplace_back(Read(Reach(r), "CONDition"), Read(Reach(r), "EVENt"));
    ASSERT_EQ(Call(NodeAt({"STATus"}), "PRESet").Hr, AutoResult::Ok);
    for (std::size_t i = 0; i < Registers.size(); ++i) {
        SCOPED_TRACE(Registers[i].Name);
        const TAutoRef node = Reach(Registers[i]);
        // All sixteen positive transition bits are set by the preset, which reads as -1 because of
        // the sign bit. The negative filter and the enable mask end at 0.
        EXPECT_EQ(Read(node, "PTRansition"), -1);
        EXPECT_EQ(Read(node, "NTRansition"), 0);
        EXPECT_EQ(Read(node, "ENABle"), 0);
        EXPECT_EQ(Read(node, "CONDition"), before[i].first);
        EXPECT_EQ(Read(node, "EVENt"), before[i].second);
    }
    // Row 4 held the condition set above when the snapshot was taken. This shows that channel 14
    // reached register 13 and that the comparison for this row was not between two zeros.
    EXPECT_EQ(before[4].first, 2);
}

TEST(StatusNodes, AChannelEnableOverASetEventSetsItsSummaryBitOnce)
{
    TSweepingHost host;
    const TAutoRef limit = NodeAt({"STATus", "QUEStionable", "LIMit"});
    const TAutoRef channel1 = Child(limit, "CHANnel");
    // CHANnel without an argument is channel 1, which is register 0 in the model.
    TSCPIRegisters &own = *host.Gpib.LimitChannelRegister(0);
    // The event is set while the enable mask does not cover it, so the summary bit in the parent
    // must stay clear.
    own.SetEvent(0x0004);
    EXPECT_EQ(Read(limit, "CONDition") & 2, 0);
    // Event 0x0004 and enable 0x0004 now share a bit. The summary must follow from the write of
    // the mask itself, without a new event, and channel 1 reports in bit 1 of the parent
    // condition, value 2.
    ASSERT_EQ(Put(channel1, "ENABle", TAutoValue::I4(0x0004)).Hr, AutoResult::Ok);
    EXPECT_EQ(Read(limit, "CONDition") & 2, 2);
    // The same enable again changes nothing and tells the parent nothing.
    host.Gpib.QuestionableLimitRegister()->SetCondition(0);
    // The parent condition was just cleared by hand while the channel's event and mask still
    // match. If the repeated write passed the summary on again, the read below would give 2
    // instead of 0.
    ASSERT_EQ(Put(channel1, "ENABle", TAutoValue::I4(0x0004)).Hr, AutoResult::Ok);
    EXPECT_EQ(Read(limit, "CONDition"), 0);
}

TEST(StatusNodes, ChannelNodesAreMadeForAnyIndexAndTheirMembersCheckIt)
{
    TSweepingHost host;
    for (const char *branch : {"LIMit", "RLIMit"}) {
        SCOPED_TRACE(branch);
        const TAutoRef parent = NodeAt({"STATus", "QUEStionable", branch});
        // The values lie just below and just above the range 1 to 14, with one negative index. The
        // getter accepts them all, and the error comes from the first member used on the node.
        for (int ch : {0, 15, -3}) {
            const TAutoRef node = Child(parent, "CHANnel", {TAutoValue::I4(ch)});
            ASSERT_TRUE(node) << ch;
            const TAutoCallResult r = Get(node, "CONDition");
            // The result code is compared as unsigned because the constant has its top bit set and
            // a signed 32-bit HRESULT would be negative.
            EXPECT_EQ(static_cast<std::uint32_t>(r.Hr), 0x800402C9u) << ch;
            EXPECT_EQ(r.Error().Description, "Channel index out of range");
            EXPECT_EQ(Put(node, "ENABle", TAutoValue::I4(1)).Hr, r.Hr);
        }
        // Channel 14 exists while one channel window is shown.
        EXPECT_EQ(Get(Child(parent, "CHANnel", {TAutoValue::I4(14)}), "CONDition").Hr,
                  AutoResult::Ok);
    }
    // Without a status model every register member reports it, before an
    // index error; the preset does nothing.
    AutomationGpib = nullptr;
    // Channel 15 has two faults here, no model and a bad index, so the code it reports shows which
    // check runs first. The operation node in the loop has the missing model as its single fault.
    const TAutoRef bad =
        Child(NodeAt({"STATus", "QUEStionable", "LIMit"}), "CHANnel", {TAutoValue::I4(15)});
    for (const TAutoRef &node : {bad, NodeAt({"STATus", "OPERation"})}) {
        const TAutoCallResult r = Get(node, "EVENt");
        EXPECT_EQ(static_cast<std::uint32_t>(r.Hr), 0x8004032Eu);
        EXPECT_EQ(r.Error().Description, "Status Reporting System Creation Error");
    }
    EXPECT_EQ(Call(NodeAt({"STATus"}), "PRESet").Hr, AutoResult::Ok);
}

TEST(SystemNodes, DateAndTimeGoThroughTheClockAndRefuseWhatNoClockHas)
{
    TSweepingHost host;
    const TAutoRef sys = NodeAt({"SYSTem"});
    // The fake clock starts on a leap day at 23:59:58.250. The read gives whole seconds, without
    // the 250 ms.
    EXPECT_EQ(Get(sys, "DATE").Value, TAutoValue::Reals({2024, 2, 29}));
    EXPECT_EQ(Get(sys, "TIME").Value, TAutoValue::Reals({23, 59, 58}));
    // Put back what was read: nothing changes.
    ASSERT_EQ(Put(sys, "DATE", Get(sys, "DATE").Value).Hr, AutoResult::Ok);
    // The milliseconds survive, so a DATE put replaces the date and leaves the time of day as it
    // was.
    EXPECT_EQ(host.Clock.Time, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 250)));
    // Fractions are cut, not rounded: 12.9 becomes hour 12. A TIME put also sets the milliseconds
    // to 0.
    ASSERT_EQ(Put(sys, "TIME", TAutoValue::Reals({12.9, 30, 0})).Hr, AutoResult::Ok);
    EXPECT_EQ(host.Clock.Time.time(), QTime(12, 30, 0, 0));

    // A two-dimensional array of three rows and one column must be taken like a plain list of
    // three numbers.
    auto column = std::make_shared<TAutoArray>();
    column->Dims = 2;
    column->Count[0] = 3;
    column->Count[1] = 1;
    column->Reals = {2031, 7, 4};
    ASSERT_EQ(Put(sys, "DATE", TAutoValue::Array(column)).Hr, AutoResult::Ok);
    EXPECT_EQ(host.Clock.Time.date(), QDate(2031, 7, 4));

    struct TCase {
        const char *Member;
        TAutoValue Value;
        std::uint32_t Hr;
    };
    const double nan = std::nan("");
    // Two codes separate two kinds of refusal. 0x800402DC is for a value that is not an array of
    // three numbers, 0x800402DE for three numbers that form no date or time. 2030 is not a leap
    // year, so 29 February fails, and the years 70000 and 1e300 must be refused, not wrapped into
    // a valid year.
    const TCase refused[] = {
        {"DATE", TAutoValue::Reals({2031, 7}), 0x800402DC},
        {"TIME", TAutoValue::Reals({1, 2, 3, 4}), 0x800402DC},
        {"TIME", TAutoValue::R8(12), 0x800402DC},
        {"DATE", TAutoValue::Reals({2031, 13, 1}), 0x800402DE},
        {"DATE", TAutoValue::Reals({2031, 7, 0}), 0x800402DE},
        {"DATE", TAutoValue::Reals({2030, 2, 29}), 0x800402DE},
        {"DATE", TAutoValue::Reals({70000, 1, 1}), 0x800402DE},
        {"DATE", TAutoValue::Reals({1e300, 1, 1}), 0x800402DE},
        {"TIME", TAutoValue::Reals({24, 0, 0}), 0x800402DE},
        {"TIME", TAutoValue::Reals({12, -1, 0}), 0x800402DE},
        {"TIME", TAutoValue::Reals({12, 0, nan}), 0x800402DE},
    };
    const int sets = host.Clock.Sets;
    for (const TCase &c : refused) {
        // The row number is the distance of c from the start of the table, which works because c
        // is a reference into the array and not a copy.
        SCOPED_TRACE(std::string(c.Member) + " row " + std::to_string(&c - refused));
        EXPECT_EQ(static_cast<std::uint32_t>(Put(sys, c.Member, c.Value).Hr), c.Hr);
    }
    EXPECT_EQ(host.Clock.Sets, sets); // refused before the clock was asked
    // Date and time are still those of the last accepted puts, the column array and 12:30.
    EXPECT_EQ(host.Clock.Time, QDateTime(QDate(2031, 7, 4), QTime(12, 30, 0)));

    // A clock that may not be set: the client learns it, and why.
    host.Clock.Refuse = true;
    for (const auto &[member, value] : {std::pair{"TIME", TAutoValue::Reals({1, 2, 3})},
                                        std::pair{"DATE", TAutoValue::Reals({2001, 2, 3})}}) {
        // The values are valid, so the refusal comes from the clock itself and must reach the
        // client as code 200 with its text.
        const TAutoCallResult r = Put(sys, member, value);
        EXPECT_EQ(r.Hr, AutoResult::FromCode(200)) << member;
        EXPECT_EQ(r.Error().Description, QStringLiteral("Execution error;Operation not permitted"))
            << member;
    }
    EXPECT_EQ(host.Clock.Time, QDateTime(QDate(2031, 7, 4), QTime(12, 30, 0)));

    // Clock setting left off by the user: refused with a reason, the clock
    // is not asked.
    host.Clock.Refuse = false;
    host.ClockSetting = false;
    // The code is 200 here too, so the description and the unchanged count of set calls are what
    // tell this refusal from the clock's own.
    const int asked = host.Clock.Sets;
    const std::pair<const char *, TAutoValue> changes[] = {
        {"DATE", TAutoValue::Reals({2001, 2, 3})}, {"TIME", TAutoValue::Reals({1, 2, 3})}};
    for (const auto &[member, value] : changes) {
        const TAutoCallResult r = Put(sys, member, value);
        EXPECT_EQ(r.Hr, AutoResult::FromCode(200)) << member;
        EXPECT_TRUE(r.Error().Description.contains(QStringLiteral("switched off"))) << member;
    }
    EXPECT_EQ(host.Clock.Sets, asked);
    EXPECT_EQ(host.Clock.Time, QDateTime(QDate(2031, 7, 4), QTime(12, 30, 0)));
}

TEST(SystemNodes, SwitchesReachTheSweepEngineCalibratorAndMainWindow)
{
    // The host writes down each window call in order, and answers IsReady with false so that the
    // Ready member can be seen to ask it.
    struct TWindowHost : TSweepingHost {
        void SystemPreset() override { Calls.push_back("preset"); }
        void SetRemoteState(int state) override
        {
            Calls.push_back("remote " + std::to_string(state));
        }
        void HideMainWindow() override { Calls.push_back("hide"); }
        void ShowMainWindow() override { Calls.push_back("show"); }
        void CloseProgram() override { Calls.push_back("close"); }
        bool IsReady() const override { return false; }
        std::vector<std::string> Calls;
    } host;
    TScanner &s = *host.Sweeper();
    const TAutoRef sys = NodeAt({"SYSTem"});
    for (const char *method : {"PRESet", "LOCal", "REMote", "RWLock", "HIDE", "SHOW"})
        ASSERT_EQ(Call(sys, method).Hr, AutoResult::Ok) << method;
    // LOCal, REMote and RWLock differ just in the state they pass: 0, 1 and 2.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"preset", "remote 0", "remote 1", "remote 2",
                                                    "hide", "show"}));
    // The close comes after the answer.
    ASSERT_EQ(Call(sys, "TERMinate").Hr, AutoResult::Ok);
    // Still the six calls from above: closing inside the call would end the program before the
    // client had its result.
    EXPECT_EQ(host.Calls.size(), 6u);
    ASSERT_TRUE(PumpUntil([&] { return host.Calls.size() > 6; }, 5000));
    // The condition is false throughout, so this simply pumps events for a while longer and gives
    // a second close the chance to show up.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(host.Calls.size(), 7u);
    EXPECT_EQ(host.Calls.back(), "close");
    EXPECT_EQ(Get(sys, "Ready").Value, TAutoValue::Bool(false));

    // Put says whether the switch is turned on or off. FlagIs is what the engine or calibrator
    // must then hold, and Reads is what the node must answer.
    struct TCase {
        std::vector<const char *> Path;
        const char *Member;
        bool Put;
        std::function<bool()> Flag; // of the engine or calibrator
        bool FlagIs, Reads;
    };
    // The ripple and correction flags mean the opposite of their switch: STATe on gives
    // BypassRipple false. The beeper rows have no flag to look at; their switch accepts a 7 and
    // still reads false. Rows run in order, so standby is off again after the second.
    const TCase cases[] = {
        {{"SYSTem"}, "STANdby", true, [&] { return s.IsStandby(); }, true, true},
        {{"SYSTem"}, "STANdby", false, [&] { return s.IsStandby(); }, false, false},
        {{"SYSTem", "ARIPple"}, "STATe", false, [&] { return s.BypassRipple; }, true, false},
        {{"SYSTem", "ARIPple"}, "STATe", true, [&] { return s.BypassRipple; }, false, true},
        {{"SYSTem", "CORRection"},
         "STATe",
         false,
         [] { return Calibrator->FactoryCorrectionDisabled; },
         true,
         false},
        {{"SYSTem", "CORRection"},
         "STATe",
         true,
         [] { return Calibrator->FactoryCorrectionDisabled; },
         false,
         true},
        {{"SYSTem", "BEEPer", "COMPlete"}, "STATe", true, [] { return false; }, false, false},
        {{"SYSTem", "BEEPer", "WARNing"}, "STATe", true, [] { return false; }, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Path.back()) + "." + c.Member + (c.Put ? " on" : " off"));
        const TAutoRef node = NodeAt(c.Path);
        // Any non-zero number counts as true.
        ASSERT_EQ(Put(node, c.Member, TAutoValue::I4(c.Put ? 7 : 0)).Hr, AutoResult::Ok);
        EXPECT_EQ(c.Flag(), c.FlagIs);
        EXPECT_EQ(Get(node, c.Member).Value, TAutoValue::Bool(c.Reads));
    }

    // One temperature, whichever sensor is asked for.
    const TAutoRef temp = NodeAt({"SYSTem", "TEMPerature"});
    // One reading serves as the reference for all indices. Unlike the CHANnel nodes above, SENSor
    // does not refuse 0, -5 or 1000.
    const double t = s.GetTemperature();
    for (int idx : {1, 2, 0, -5, 1000})
        EXPECT_EQ(Get(temp, "SENSor", {TAutoValue::I4(idx)}).Value, TAutoValue::R8(t)) << idx;
    EXPECT_EQ(Get(temp, "SENSor").Value, TAutoValue::R8(t));
}
