// Calls that finish later: each has its own record, they finish in any
// order, the program's close finishes them with "Finalized", and a caller
// that goes away takes its calls with it.

#include "AutoCalls.h"
#include "Exceptions.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

// Records in the order the members suspended them, so index 0 is the first call of a test. The
// shared pointers let a test finish or read a record after AutoCalls no longer counts it as
// pending. The list outlives a test, hence the clearing in the fixture.
std::vector<std::shared_ptr<TAutoPendingCall>> Suspended;

void Measure(TAutoObject &, const TAutoValue *, TAutoValue &result)
{
    // Suspend gives the record of the call being run, so it has to be called from inside the
    // member.
    Suspended.push_back(AutoCalls::Suspend());
    result = TAutoValue::R8(-1); // ignored: the answer comes with the record
}

void FailAfterSuspending(TAutoObject &, const TAutoValue *, TAutoValue &)
{
    // Suspending before the throw makes the failure meet a record that already exists.
    Suspended.push_back(AutoCalls::Suspend());
    throw EAbort("Init ignored", 213);
}

extern const TAutoInterface TestIface;

// The declared type R8 is what a late answer is converted to. The first member is reached as
// "measure" in one test and by its number 201 in another.
const TAutoMember TestMembers[] = {
    {"MEASure",
     TAutoKind::Get,
     201,
     0,
     {},
     TAutoType::R8,
     nullptr,
     TAutoFamily::Impl,
     TAutoCheck::None,
     0,
     0,
     0,
     nullptr,
     false,
     0,
     {},
     nullptr,
     Measure},
    {"WAIT",
     TAutoKind::Method,
     202,
     0,
     {},
     TAutoType::Empty,
     nullptr,
     TAutoFamily::Impl,
     TAutoCheck::None,
     0,
     0,
     0,
     nullptr,
     false,
     1,
     {213},
     nullptr,
     FailAfterSuspending},
};

const TAutoInterface TestIface = {"ISCPI_TEST", "SCPI_TEST", "TTestImpl", "", "",     nullptr,
                                  IfDual,       0,           TestMembers, 2,  nullptr};

class TTestNode : public TAutoObject
{
public:
    TTestNode() : TAutoObject(TestIface) {}
};

struct TCallsTest : ::testing::Test {
    ~TCallsTest() override
    {
        // Calls still pending end here, while Node is alive: members are destroyed only after this
        // body has run.
        AutoCalls::Close();
        Suspended.clear();
    }
    TAutoRef Node{new TTestNode};
};

} // namespace

TEST_F(TCallsTest, SuspendedCallsFinishInAnyOrder)
{
    std::vector<double> answers;
    for (int caller : {1, 2}) {
        const TAutoCallResult r = Invoke(*Node.Get(), "measure", TAutoKind::Get, {}, caller);
        ASSERT_EQ(r.Hr, AutoResult::Ok);
        ASSERT_TRUE(r.Pending);
        r.Pending->SetOnDone(
            [&answers](const TAutoCallResult &done) { answers.push_back(done.Value.AsR8()); });
    }
    ASSERT_EQ(Suspended.size(), 2u);
    EXPECT_NE(Suspended[0], Suspended[1]);
    EXPECT_EQ(AutoCalls::PendingCount(), 2);
    Suspended[1]->Finish(TAutoValue::I4(7)); // converted to the declared R8
    Suspended[0]->Finish(TAutoValue::R8(2.5));
    // The answers stand in the order of finishing: the second call gave 7 first, then the first
    // call gave 2.5. The -1 that Measure stored appears nowhere.
    EXPECT_EQ(answers, (std::vector<double>{7.0, 2.5}));
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
    // A finished record stays finished.
    Suspended[0]->Finish(TAutoValue::R8(9));
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(TCallsTest, CloseFinalizesAndAGoneCallerIsNotTold)
{
    std::vector<HRESULT> told;
    // Calls 0 and 2 belong to caller 1 and call 1 to caller 2, so one call remains once caller 1
    // is gone.
    for (int caller : {1, 2, 1}) {
        const TAutoCallResult r = Invoke(*Node.Get(), 201, TAutoKind::Get, {}, caller);
        r.Pending->SetOnDone([&told](const TAutoCallResult &done) { told.push_back(done.Hr); });
    }
    AutoCalls::CallerGone(1);
    EXPECT_EQ(AutoCalls::PendingCount(), 1);
    EXPECT_TRUE(Suspended[0]->Dropped());
    Suspended[0]->Finish(TAutoValue::R8(1)); // nobody to tell
    EXPECT_TRUE(told.empty());

    AutoCalls::Close();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], static_cast<HRESULT>(0x80040200u));
    EXPECT_EQ(Suspended[1]->Result().Error().Description, "Finalized");
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
}

TEST_F(TCallsTest, AMemberThatFailsAfterSuspendingFailsAtOnce)
{
    const TAutoCallResult r = Invoke(*Node.Get(), "WAIT", TAutoKind::Method, {});
    // The thrown code 213 is 0xD5, and 0x80040200 + 0xD5 gives 0x800402D5.
    EXPECT_EQ(r.Hr, static_cast<HRESULT>(0x800402D5u));
    EXPECT_FALSE(r.Pending);
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
    // Outside a member there is no call to suspend.
    EXPECT_THROW(AutoCalls::Suspend(), EAbort);
}
