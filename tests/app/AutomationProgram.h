// The automation tree on the running program in demo: the host adapter of
// the main window, its sweep engine and status model are plugged in as the
// automation host, and a root node is at hand once the first sweep is done.

#pragma once

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "ProgramFixture.h"
#include "RemoteControl.h"

#include <vector>

// Shorthands for calls by name.
inline TAutoCallResult Get(const TAutoRef &node, const char *name,
                           std::vector<TAutoValue> args = {})
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Get, args);
}
inline TAutoCallResult Put(const TAutoRef &node, const char *name, TAutoValue value)
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Put, {std::move(value)});
}
inline TAutoCallResult Call(const TAutoRef &node, const char *name)
{
    return Invoke(*node.Get(), QString::fromLatin1(name), TAutoKind::Method, {});
}
// The node a getter made (empty when it failed).
inline TAutoRef Child(const TAutoRef &node, const char *name, std::vector<TAutoValue> args = {})
{
    const TAutoCallResult r = Get(node, name, std::move(args));
    return r.Hr == AutoResult::Ok && r.Value.Type() == TAutoType::Node ? r.Value.AsNode()
                                                                       : TAutoRef();
}

class TAutomationProgramTest : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        AutomationHost = ProgramScpiHost();
        AutomationScanner = Scanner;
        AutomationGpib = ProgramGpib();
        ASSERT_NE(AutomationHost, nullptr);
        ASSERT_TRUE(WaitForSweeps());
        Root = NewScpiRoot();
    }
    void TearDown() override
    {
        Root = TAutoRef();
        AutomationHost = nullptr;
        AutomationScanner = nullptr;
        AutomationGpib = nullptr;
        TProgramTest::TearDown();
    }

    TAutoRef Root;
};
