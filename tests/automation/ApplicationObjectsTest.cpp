#include "AutoFixture.h"

#include <gtest/gtest.h>

namespace
{

// A host whose restart is recorded: it succeeds or fails as told, and on
// success runs what must be stored before the close.
class TRestartHost : public TAutoHostFixture
{
public:
    bool RestartProgramStoring(const std::function<void()> &store) override
    {
        ++Restarts;
        if (RestartWorks && store)
            store();
        return RestartWorks;
    }
    bool IsReady() const override { return ReadyFlag; }

    int Restarts = 0;
    bool RestartWorks = true;
    bool ReadyFlag = true;
};

TAutoRef NewApp(const char *iface)
{
    return TAutoRef(FindInterface(iface)->Create());
}

} // namespace

TEST(ApplicationObjects, ReportIdentitySerialReadinessAndThemselves)
{
    TRestartHost host;
    for (const char *iface : {"IVORM", "IT20"}) {
        SCOPED_TRACE(iface);
        const TAutoRef app = NewApp(iface);
        EXPECT_EQ(Get(app, "NAME").Value, TAutoValue::Text(Device->GetIdentification()));
        EXPECT_FALSE(Device->GetIdentification().isEmpty());
        EXPECT_EQ(Get(app, "serial").Value, TAutoValue::Text(Device->GetSerialText()));
        host.ReadyFlag = false;
        EXPECT_EQ(Get(app, "Ready").Value, TAutoValue::Bool(false));
        host.ReadyFlag = true;
        EXPECT_EQ(Get(app, "Ready").Value, TAutoValue::Bool(true));
        EXPECT_EQ(Get(app, "Demo").Value, TAutoValue::Bool(true));
        // The same object, one more reference, released with the value.
        const TAutoCallResult self = Get(app, "Application");
        ASSERT_EQ(self.Hr, AutoResult::Ok);
        EXPECT_EQ(self.Value.AsNode().Get(), app.Get());
        EXPECT_EQ(app->RefCount(), 2u);
    }
    // Late binding by name reaches SERial on both classes; by number 205 is
    // SERial on IT20 but DemoLock (a method, no get) on IVORM.
    const TAutoRef vorm = NewApp("IVORM"), t20 = NewApp("IT20");
    EXPECT_EQ(Invoke(*t20.Get(), 205, TAutoKind::Get, {}).Value,
              TAutoValue::Text(Device->GetSerialText()));
    EXPECT_EQ(Invoke(*vorm.Get(), 205, TAutoKind::Get, {}).Hr, AutoResult::MemberNotFound);
}

TEST(ApplicationObjects, DemoWritesRestartOnlyWhenTheModeChanges)
{
    const struct {
        bool Locked, Demo;
        TAutoValue Value;
        bool Restart, DemoAfter;
    } cases[] = {
        {false, true, TAutoValue::Bool(true), false, true},  // same mode
        {false, false, TAutoValue::Bool(false), false, false},
        {false, false, TAutoValue::I4(-1), true, true},      // VARIANT_TRUE
        {false, false, TAutoValue::I4(1), true, true},
        {false, true, TAutoValue::I4(0), true, false},
        {true, false, TAutoValue::Bool(true), false, false}, // locked: stays out
        {true, true, TAutoValue::Bool(true), true, false},   // locked: leaves demo
    };
    for (const auto &c : cases) {
        TRestartHost host;
        Device->DemoLocked = c.Locked;
        Device->DemoMode = c.Demo;
        const TAutoRef app = NewApp("IT20");
        EXPECT_EQ(Put(app, "Demo", c.Value).Hr, AutoResult::Ok);
        EXPECT_EQ(host.Restarts, c.Restart ? 1 : 0) << c.Locked << c.Demo;
        EXPECT_EQ(Device->DemoMode, c.DemoAfter) << c.Locked << c.Demo;
        EXPECT_EQ(Device->DemoLocked, c.Locked);
    }
}

TEST(ApplicationObjects, AFailedRestartKeepsTheModeAndReportsExecutionError)
{
    TRestartHost host;
    host.RestartWorks = false;
    Device->DemoMode = false;
    const TAutoRef app = NewApp("IVORM");
    const TAutoCallResult r = Put(app, "Demo", TAutoValue::Bool(true));
    EXPECT_EQ(r.Hr, static_cast<HRESULT>(0x800402C8u));
    EXPECT_EQ(r.Error().Description, "Execution error");
    EXPECT_EQ(r.Error().Source, "VORM.Application");
    EXPECT_EQ(r.Error().Interface, "IVORM");
    EXPECT_FALSE(Device->DemoMode);

    // DemoLock in demo mode: the lock is set even when the restart fails.
    Device->DemoMode = true;
    EXPECT_EQ(Call(app, "DemoLock").Hr, static_cast<HRESULT>(0x800402C8u));
    EXPECT_TRUE(Device->DemoLocked);
    EXPECT_TRUE(Device->DemoMode);
}

TEST(ApplicationObjects, LockAndUnlock)
{
    for (const char *iface : {"IVORM", "IT20"}) {
        SCOPED_TRACE(iface);
        TRestartHost host;
        const TAutoRef app = NewApp(iface);
        // Out of demo mode the lock is only set.
        Device->DemoMode = false;
        EXPECT_EQ(Call(app, "DemoLock").Hr, AutoResult::Ok);
        EXPECT_TRUE(Device->DemoLocked);
        EXPECT_EQ(host.Restarts, 0);
        EXPECT_EQ(Put(app, "Demo", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
        EXPECT_EQ(host.Restarts, 0);
        // Unlocking changes nothing else; then demo mode may be chosen.
        EXPECT_EQ(Call(app, "DemoUnlock").Hr, AutoResult::Ok);
        EXPECT_FALSE(Device->DemoLocked);
        EXPECT_FALSE(Device->DemoMode);
        EXPECT_EQ(host.Restarts, 0);
        EXPECT_EQ(Put(app, "Demo", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
        EXPECT_EQ(host.Restarts, 1);
        EXPECT_TRUE(Device->DemoMode);
        // In demo mode the lock leaves it through a restart.
        EXPECT_EQ(Call(app, "DemoLock").Hr, AutoResult::Ok);
        EXPECT_EQ(host.Restarts, 2);
        EXPECT_FALSE(Device->DemoMode);
        EXPECT_TRUE(Device->DemoLocked);
        // Locked twice: nothing happens.
        EXPECT_EQ(Call(app, "DemoLock").Hr, AutoResult::Ok);
        EXPECT_EQ(host.Restarts, 2);
    }
}
