// The status model wired to a real scanner: demo sweeps through the built-in
// emulation drive the operation register, the limit registers and the
// pending operations of a client through the scanner's own events; the
// instrument's settling after a connection holds the commands that need it.

#include "DemoScannerHost.h"
#include "DeviceFunctions.h"
#include "Gpib.h"
#include "ScpiFixture.h"
#include "ScpiRowText.h"

#include <gtest/gtest.h>

namespace
{
// A client of the demo instrument, with the status model wired to the
// scanner's events.
struct TWiredClient {
    TFakeClient Client;
    TDeviceFunctions Connection;
    TGPIB Gpib;
    explicit TWiredClient(TDemoScanner &demo) : Connection(Client, demo)
    {
        Gpib.SetHost(&demo);
        Gpib.AddConnection(&Connection);
        Gpib.CreateStatusRegisters(demo.S);
    }
    std::string Send(const std::string &text)
    {
        Feed(Client, Connection, text);
        return Client.Take();
    }
};
} // namespace

TEST(ScannerWiring, DemoSweepsDriveTheStatusModel)
{
    TDemoScanner demo(20001);
    ASSERT_TRUE(demo.Module->IsConnected());
    TWiredClient w(demo);
    TFakeClient &client = w.Client;
    TDeviceFunctions &c = w.Connection;
    TGPIB &gpib = w.Gpib;
    w.Send("STAT:OPER:ENAB 16;:STAT:QUES:ENAB 1024;:STAT:QUES:LIM:ENAB 2;"
           ":STAT:QUES:LIM:CHAN1:ENAB 2\n");
    demo.FailLimit = true;

    // A single pass: measuring shows in the condition and the status byte
    // while points arrive; the client's pending operation ends with the
    // pass, and the failed limit test climbs to the status byte.
    int measuringSeen = 0;
    demo.OnPoint = [&] {
        if (gpib.OperationRegister()->Condition() == 0x10 && (c.StatusByte() & 0x80))
            ++measuringSeen;
    };
    demo.S->SetTriggerMode(TriggerSingle);
    c.SetOperationPending();
    EXPECT_EQ(w.Send("*OPC?\n"), "");
    ASSERT_TRUE(PumpUntil([&] { return demo.Sweeps == 1; }));
    EXPECT_EQ(measuringSeen, 20001);
    EXPECT_EQ(client.Take(), "1\n");
    EXPECT_EQ(w.Send("STAT:OPER:COND?;EVEN?;:STAT:QUES:LIM:CHAN1:COND?\n"), "0;16;2\n");
    EXPECT_EQ(c.StatusByte() & 0x88, 0x88); // events stay until cleared
    EXPECT_TRUE(DrainErrors(client, c).empty());

    // A restart in the middle of a pass interrupts the pending operation.
    demo.OnPoint = nullptr;
    demo.S->SetTriggerMode(TriggerContinuous);
    ASSERT_TRUE(PumpUntil([&] { return demo.Arrived >= 20001 + 1000; }));
    ASSERT_EQ(demo.Sweeps, 1);
    c.SetOperationPending();
    EXPECT_EQ(w.Send("*OPC?\n"), "");
    demo.Module->Abort();
    demo.S->Start(0);
    EXPECT_EQ(client.Take(), "1\n");
    EXPECT_EQ(DrainErrors(client, c), (std::vector<std::string>{"239,\"TRIG:SING interrupted\""}));
    demo.S->SetTriggerMode(TriggerHold);
    gpib.RemoveConnection(&c);
    gpib.DestroyStatusRegisters();
    EXPECT_FALSE(demo.S->OnStateChange || demo.S->OnSweepEnd || demo.S->OnBeforeStart);
}

// While the instrument settles after a (re)connection, a command that needs
// it waits, with the rest of its message and the messages after it, while
// the client's own status and queries of the settings are answered
// meanwhile. Once it has settled they go on with the replies they give
// anyway.
TEST(ScannerWiring, CommandsThatNeedTheInstrumentWaitWhileItSettles)
{
    TDemoScanner demo(11);
    TWiredClient w(demo);
    TFakeClient &client = w.Client;
    TDeviceFunctions &c = w.Connection;
    TGPIB &gpib = w.Gpib;
    // A header path that the waiting command continues.
    const std::string message = ":SYST:VERS?;BEEP:WARN:STAT?;:SENS1:FREQ:STAR 2E6;STAR?;*OPC?\n";
    const std::string settled = w.Send(message);
    ASSERT_NE(settled, "");
    const std::string settings = w.Send(":SENS1:FREQ:STAR?;:SENS1:SWE:POIN?\n");
    ASSERT_NE(settings, "");
    EXPECT_TRUE(DrainErrors(client, c).empty());

    std::function<void()> resume;
    DeviceSettleWait = [&](int, std::function<void()> r) { resume = std::move(r); };
    demo.Module->Disconnect();
    demo.Module->Connect();
    ASSERT_TRUE(demo.S->Settling);
    EXPECT_EQ(w.Send("*OPC?;*ESE 4;*ESE?\n"), "1;4\n");
    EXPECT_EQ(w.Send(":SENS1:FREQ:STAR?;:SENS1:SWE:POIN?\n"), settings);
    EXPECT_EQ(w.Send(message), "");
    EXPECT_TRUE(c.IsSuspended());
    EXPECT_EQ(w.Send("*OPC?\n"), "");
    ASSERT_TRUE(resume);
    resume();
    EXPECT_FALSE(demo.S->Settling);
    EXPECT_EQ(client.Take(), settled + "1\n");
    EXPECT_TRUE(DrainErrors(client, c).empty());
    gpib.RemoveConnection(&c);
    gpib.DestroyStatusRegisters();
    EXPECT_FALSE(demo.S->OnSettled);
}

// Every query of the command table is answered while the instrument
// settles: none waits for it, and none reaches it (the scanner neither
// starts nor stops, and the settling goes on).
TEST(ScannerWiring, EveryQueryIsAnsweredWhileTheInstrumentSettles)
{
    TDemoScanner demo(11);
    TWiredClient w(demo);
    TDeviceFunctions &c = w.Connection;
    std::function<void()> resume;
    DeviceSettleWait = [&](int, std::function<void()> r) { resume = std::move(r); };
    demo.Module->Disconnect();
    demo.Module->Connect();
    ASSERT_TRUE(demo.S->Settling);
    const int state = demo.S->State;
    const std::string ones[3] = {"1", "1", "1"};
    int queries = 0;
    for (int r = 0; r < ScpiRowCount; ++r) {
        const TScpiRow &row = ScpiRows[r];
        if (!row.Query)
            continue;
        ++queries;
        const std::string text = Header(row.Pattern, Short, true, ones) + Parameters(row);
        SCOPED_TRACE(text);
        w.Send(text + "\n");
        ASSERT_FALSE(c.IsSuspended());
        EXPECT_TRUE(demo.S->Settling);
        EXPECT_EQ(demo.S->State, state);
        EXPECT_EQ(demo.Arrived, 0);
    }
    EXPECT_GT(queries, 300);
    ASSERT_TRUE(resume);
    resume();
    EXPECT_FALSE(demo.S->Settling);
    w.Gpib.RemoveConnection(&c);
    w.Gpib.DestroyStatusRegisters();
}
