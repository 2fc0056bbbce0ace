// Calling members by name and DISPID: index checks of the getters,
// argument counts and conversions, the error translation, the root and the
// CALCulate spine on real traces.

#include "AutoCalls.h"
#include "AutoFixture.h"
#include "Exceptions.h"
#include "T20LibClasses.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

} // namespace

TEST(AutoDispatch, ChannelGetterChecksItsIndexAndMakesNothingOnFailure)
{
    // The list gives each channel's trace count and the second argument how many channels are
    // shown. With one shown, index 2 is already refused although a second channel exists.
    TAutoHostFixture host({1, 1, 1, 1}, 1);
    const TAutoRef root = NewScpiRoot();
    // The baseline is taken while the root is alive, so later differences count only the nodes the
    // getters make.
    const int before = AutoServer::ActiveObjects();

    for (const TAutoValue &bad : {TAutoValue::I4(0), TAutoValue::I4(2), TAutoValue::I4(-1)}) {
        const TAutoCallResult r = Get(root, "CALCulate", {bad});
        // An error code is added to 0x80040200: 0xC9 is 201, so this is code 201. The other
        // expected HRESULTs in these tests read the same way.
        EXPECT_EQ(r.Hr, Hr(0x800402C9));
        EXPECT_EQ(r.Error().Description, "Channel index out of range");
        EXPECT_EQ(r.Error().Interface, "ISCPI");
        EXPECT_TRUE(r.Error().Source.isEmpty()); // node classes are not registered
        // The index is checked before a node is made, so a refused call leaves the count where it
        // was.
        EXPECT_EQ(AutoServer::ActiveObjects(), before);
    }
    // Without an argument channel 1; every read a node of its own.
    const TAutoRef a = Child(root, "CALCulate");
    const TAutoRef b = Child(root, "calculate", {TAutoValue::I4(1)});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_STREQ(a->Interface().Name, "ISCPI_CALCulate");
    EXPECT_EQ(a->IndexCount(), 1);
    // Clients count channels from 1 and nodes store them from 0, so argument 1 becomes index 0.
    EXPECT_EQ(a->Channel(), 0);
    // The parent keeps no reference to the node it handed out; the one held here is the only one.
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(AutoServer::ActiveObjects(), before + 2);

    // The root already exists when the number shown changes. The getter takes its limit at the
    // time of the call, so index 2, refused above, is now accepted.
    host.Shown = 2;
    const TAutoRef second = Child(root, "CALCulate", {TAutoValue::R8(2.0)});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Channel(), 1);
}

TEST(AutoDispatch, ArgumentsAreCountedAndConverted)
{
    TAutoHostFixture host({1, 1, 1, 1}, 3);
    const TAutoRef root = NewScpiRoot();
    // Channel is the stored index, one below the argument, and counts only where Hr is Ok; in the
    // failing rows its 0 is a filler. Conversion comes before the range check: 1e12 does not fit a
    // 32-bit integer and gives Overflow, while 3.5 converts to 4 and then fails as a channel.
    const struct {
        std::vector<TAutoValue> Args;
        HRESULT Hr;
        int Channel;
    } cases[] = {
        {{TAutoValue::R8(2.5)}, AutoResult::Ok, 1}, // half to even: 2
        {{TAutoValue::R8(3.5)}, Hr(0x800402C9), 0}, // 4: not shown
        {{TAutoValue::Text("3")}, AutoResult::Ok, 2},
        {{TAutoValue::Text("three")}, AutoResult::TypeMismatch, 0},
        {{TAutoValue::R8(1e12)}, AutoResult::Overflow, 0},
        {{TAutoValue::I4(1), TAutoValue::I4(1)}, AutoResult::BadParamCount, 0},
    };
    for (const auto &c : cases) {
        const TAutoCallResult r = Get(root, "CALCulate", c.Args);
        EXPECT_EQ(r.Hr, c.Hr);
        if (c.Hr == AutoResult::Ok) {
            EXPECT_EQ(r.Value.AsNode()->Channel(), c.Channel);
        }
    }
    EXPECT_EQ(Get(root, "NoSuchMember").Hr, AutoResult::UnknownName);
    // The name exists but only as a getter, so the answer differs from that for an unknown name.
    EXPECT_EQ(Put(root, "CALCulate", TAutoValue::I4(1)).Hr, AutoResult::MemberNotFound);
    // DISPlay takes no index, so a single argument is already one too many.
    EXPECT_EQ(Get(root, "DISPlay", {TAutoValue::I4(1)}).Hr, AutoResult::BadParamCount);
    // By DISPID: 202 is CALCulate on the root.
    const TAutoCallResult byId = Invoke(*root.Get(), 202, TAutoKind::Get, {});
    ASSERT_EQ(byId.Hr, AutoResult::Ok);
    EXPECT_STREQ(byId.Value.AsNode()->Interface().Name, "ISCPI_CALCulate");
    EXPECT_EQ(GetIdOfName(root->Interface(), "calcULATE"), 202);
    // A DISPID that no member has gives the same answer as an unknown name, not MemberNotFound.
    EXPECT_EQ(Invoke(*root.Get(), 299, TAutoKind::Get, {}).Hr, AutoResult::UnknownName);
}

TEST(AutoDispatch, TraceAndMarkerGettersCheckTheirIndices)
{
    // Channel 1 has two traces, so 3 is the first trace index past its end.
    TAutoHostFixture host({2, 1, 1, 1});
    const TAutoRef calc = Child(NewScpiRoot(), "CALCulate");
    EXPECT_EQ(Get(calc, "PARameter", {TAutoValue::I4(3)}).Hr, Hr(0x800402CA));
    EXPECT_EQ(Get(calc, "TRACe", {TAutoValue::I4(0)}).Hr, Hr(0x800402CA));
    const TAutoRef p = Child(calc, "PARameter");
    ASSERT_TRUE(p);
    // A child copies its parent's indices and appends its own: the channel at index 0, then the
    // trace at index 1, which is 0 because a missing argument means trace 1.
    EXPECT_EQ(p->IndexCount(), 2);
    EXPECT_EQ(p->Index(1), 0);

    const TAutoRef sel = Child(calc, "SELected");
    // Markers run from 1 to 16; these are the values just outside.
    for (int bad : {0, 17})
        EXPECT_EQ(Get(sel, "MARKer", {TAutoValue::I4(bad)}).Hr, Hr(0x800402CB));
    const TAutoRef reference = Child(sel, "MARKer", {TAutoValue::I4(16)});
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->Index(1), 15);
}

TEST(AutoDispatch, TraceCountPutAddsAndDeletesWithinOneToFour)
{
    TAutoHostFixture host({1, 3, 1, 1});
    const TAutoRef root = NewScpiRoot();
    const TAutoRef p1 = Child(Child(root, "CALCulate", {TAutoValue::I4(1)}), "PARameter");
    // The channel starts with one trace, so this put adds two, and the last one added, index 2,
    // becomes active.
    ASSERT_EQ(Put(p1, "COUNt", TAutoValue::I4(3)).Hr, AutoResult::Ok);
    TMeasureList &one = *host.List(0);
    ASSERT_EQ(one.Count(), 3);
    EXPECT_EQ(one.ActiveMeasurement, 2);
    // Starts at 1 because trace 0 was there before the put; only the added traces are checked for
    // the defaults, S11 and format 0.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(one.GetItem(i)->MeasMode, MeasS11);
        EXPECT_EQ(one.GetItem(i)->TraceFormat, 0);
    }
    const TAutoCallResult count = Get(p1, "COUNt");
    EXPECT_EQ(count.Value, TAutoValue::I4(3));

    // Three traces, the second active: deleting the active one twice
    // leaves the first.
    TMeasureList &two = *host.List(1);
    two.GetItem(2)->SetMeasMode(MeasS21);
    two.SetActive(1);
    const TAutoRef p2 = Child(Child(root, "CALCulate", {TAutoValue::I4(2)}), "PARameter");
    ASSERT_EQ(Put(p2, "COUNt", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    ASSERT_EQ(two.Count(), 1);

    // Counts a channel cannot hold are refused and change nothing.
    for (int bad : {0, 5, -3}) {
        const TAutoCallResult r = Put(p1, "COUNt", TAutoValue::I4(bad));
        EXPECT_EQ(r.Hr, Hr(0x800402DE));
        EXPECT_EQ(r.Error().Description, "Data out of range");
        // Still the three traces of the first put: a refused count is not clamped to the nearest
        // allowed one.
        EXPECT_EQ(one.Count(), 3);
    }
}

TEST(AutoDispatch, MeasuredParameterAndSelectionOfANodesTrace)
{
    TAutoHostFixture host({2, 2, 1, 1}, 2);
    const TAutoRef root = NewScpiRoot();
    const TAutoRef p =
        Child(Child(root, "CALCulate", {TAutoValue::I4(2)}), "PARameter", {TAutoValue::I4(2)});
    // The node was reached with channel 2 and trace 2, which are list 1 and item 1 here.
    TMeasurement &trace = *host.List(1)->GetItem(1);
    EXPECT_EQ(Get(p, "DEFine").Value, TAutoValue::Text("S11"));
    // Only the exact keyword selects; another spelling is refused and
    // changes nothing.
    EXPECT_EQ(Put(p, "DEFine", TAutoValue::Text("s21")).Hr, AutoResult::FromCode(104));
    EXPECT_EQ(trace.MeasMode, MeasS11);
    EXPECT_EQ(Put(p, "define", TAutoValue::Text("S21")).Hr, AutoResult::Ok);
    EXPECT_EQ(trace.MeasMode, MeasS21);
    EXPECT_EQ(Get(p, "DEFine").Value, TAutoValue::Text("S21"));

    // SELect makes the channel window active as well as the trace.
    host.List(1)->SetActive(0);
    // Trace 0 was made active just before, so the checks below can only pass if this call moves
    // the selection to the node's own trace.
    EXPECT_EQ(Call(p, "SELect").Hr, AutoResult::Ok);
    EXPECT_EQ(host.Active, 1);
    EXPECT_EQ(host.List(1)->ActiveMeasurement, 1);

    // SPORt is a stub: 1, and its put does nothing.
    EXPECT_EQ(Get(p, "SPORt").Value, TAutoValue::I4(1));
    EXPECT_EQ(Put(p, "SPORt", TAutoValue::I4(2)).Hr, AutoResult::Ok);

    // The node keeps its trace index after the trace is gone; its members
    // then fail as SCPI does instead of reaching past the list.
    host.List(1)->DeleteActive();
    // SELect left the node's trace active, so the deletion above removed exactly that one. One
    // trace remains, and the node's index 1 now lies past the end of the list.
    const TAutoCallResult gone = Get(p, "DEFine");
    EXPECT_EQ(gone.Hr, Hr(0x800402CA));
    // A failed get still carries a value of its declared type, here an empty text.
    EXPECT_EQ(gone.Value, TAutoValue::Text(""));
    EXPECT_EQ(Call(p, "SELect").Hr, Hr(0x800402CA));
}

TEST(AutoDispatch, FormatOfTheActiveTraceAndItsFailure)
{
    TAutoHostFixture host({2, 1, 1, 1});
    // This node holds only the channel index. It looks up the active trace at each call, which is
    // why the SetActive that follows still decides which trace FORMat reads and writes.
    const TAutoRef sel = Child(Child(NewScpiRoot(), "CALCulate"), "SELected");
    host.List(0)->SetActive(1);
    EXPECT_EQ(Get(sel, "FORMat").Value, TAutoValue::Text("MLOG"));
    // A keyword in its short or long form, ignoring case.
    EXPECT_EQ(Put(sel, "FORMat", TAutoValue::Text("smith")).Hr, AutoResult::Ok);
    EXPECT_EQ(host.List(0)->GetItem(1)->TraceFormat, 11);
    // The first trace keeps format 0, which shows that the put reached the active trace alone.
    EXPECT_EQ(host.List(0)->GetItem(0)->TraceFormat, 0);

    // Another word is refused as the SCPI parser refuses it.
    const TAutoCallResult r = Put(sel, "FORMat", TAutoValue::Text("SMITHX"));
    // 0x68 is 104, the same code DEFine gives for a spelling it does not accept.
    EXPECT_EQ(r.Hr, Hr(0x80040268));
    EXPECT_EQ(r.Error().Description, "Data type error");
    EXPECT_EQ(r.Error().Interface, "ISCPI_CALCulate_SELected");
    EXPECT_TRUE(r.Error().Source.isEmpty());
    EXPECT_EQ(host.List(0)->GetItem(1)->TraceFormat, 11);
}

TEST(AutoDispatch, AbortFollowsTheTriggerModeAndNeverFails)
{
    TAutoHostFixture host;
    const TAutoRef root = NewScpiRoot();
    host.Scanner->TriggerMode = TriggerSingle;
    EXPECT_EQ(Call(root, "ABORt").Hr, AutoResult::Ok);
    // ABORt turns Single into Hold but leaves Continuous as it is, as the second call shows.
    EXPECT_EQ(host.Scanner->TriggerMode, TriggerHold);
    host.Scanner->TriggerMode = TriggerContinuous;
    EXPECT_EQ(Call(root, "abort").Hr, AutoResult::Ok);
    EXPECT_EQ(host.Scanner->TriggerMode, TriggerContinuous);
    host.Scanner->Stop();

    // Nothing escapes a member that runs without the error translation: a
    // failure inside it answers E_UNEXPECTED.
    AutomationScanner = nullptr;
    EXPECT_EQ(Call(root, "ABORt").Hr, AutoResult::Unexpected);
}

TEST(AutoDispatch, MembersNotBuiltYetAnswerNotImplemented)
{
    TAutoHostFixture host;
    // Any member still to be built, on a node of its interface.
    for (const TAutoInterface &f : T20Interfaces)
        for (int i = 0; f.Create && i < f.MemberCount; ++i) {
            const TAutoMember &m = f.Members[i];
            if (m.Family != TAutoFamily::Later)
                continue;
            SCOPED_TRACE(std::string(f.Name) + "." + m.Name);
            // The node comes straight from the interface's Create, not through a parent's getter,
            // so the test need not know how to reach it.
            const TAutoRef node(f.Create());
            std::vector<TAutoValue> args;
            // Optional arguments are filled too, so the call cannot fail for a missing argument
            // before it gets to the member.
            for (int a = 0; a < m.ArgCount; ++a)
                args.push_back(TAutoValue::ZeroOf(m.Args[a].Type));
            EXPECT_EQ(Invoke(*node.Get(), m.DispId, m.Kind, args).Hr, AutoResult::NotImplemented);
            // The first such member is enough; returning here also keeps the skip below for the
            // case where the search finds none.
            return;
        }
    GTEST_SKIP() << "every member is built";
}

TEST(AutoDispatch, ExceptionsBecomeHresultsWithTheirText)
{
    // The two interfaces differ in their error source: IVORM reports its ProgID, while a node
    // class has none and reports an empty text.
    const TAutoInterface &node = *FindInterface("ISCPI_CALCulate");
    const TAutoInterface &app = *FindInterface("IVORM");
    // Exception pointers let one table hold unrelated types, even a thrown int. An EAbort with
    // code 200 gives 0x80040200 + 0xC8; without a code, and for EConvertError, the bare base is
    // left. Other exceptions become Unexpected, keeping their text if they have one.
    const struct {
        std::exception_ptr Failure;
        const TAutoInterface *Iface;
        HRESULT Hr;
        const char *Text;
        const char *Source;
    } cases[] = {
        {std::make_exception_ptr(EAbort("Execution error", 200)), &node, Hr(0x800402C8),
         "Execution error", ""},
        {std::make_exception_ptr(EAbort("Aborted")), &node, Hr(0x80040200), "Aborted", ""},
        {std::make_exception_ptr(EConvertError("'x' is not a valid floating point value")), &app,
         Hr(0x80040200), "'x' is not a valid floating point value", "VORM.Application"},
        {std::make_exception_ptr(std::runtime_error("boom")), &node, AutoResult::Unexpected, "boom",
         ""},
        {std::make_exception_ptr(42), &node, AutoResult::Unexpected, "", ""},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh record, so no text or source can carry over from the case before.
        TAutoErrorInfo info;
        EXPECT_EQ(ExceptionToComError(c.Failure, *c.Iface, info), c.Hr);
        EXPECT_EQ(info.Description, c.Text);
        EXPECT_EQ(info.Source, c.Source);
        EXPECT_EQ(info.Interface, c.Iface->Name);
    }
}

TEST(AutoDispatch, NodesCountAsActiveObjectsUntilTheirLastRelease)
{
    TAutoHostFixture host;
    const int before = AutoServer::ActiveObjects();
    {
        const TAutoRef root = NewScpiRoot();
        const TAutoRef calc = Child(root, "CALCulate");
        TAutoRef copy = calc;
        // Copying a reference shares the node: its count rises to 2, while the active objects stay
        // at two, the root and this node.
        EXPECT_EQ(calc->RefCount(), 2u);
        EXPECT_EQ(AutoServer::ActiveObjects(), before + 2);
    }
    // Leaving the block drops all three references, and each node stops counting with its last
    // one.
    EXPECT_EQ(AutoServer::ActiveObjects(), before);
}
