// The status model wired to a real scanner: demo sweeps through the built-in
// emulation drive the operation register, the limit registers and the
// pending operations of a client through the scanner's own events; the
// instrument's settling after a connection holds the commands that need it.

#include "DemoScannerHost.h"
#include "DeviceFunctions.h"
#include "Gpib.h"
#include "ScpiFixture.h"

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
// it waits, with the rest of its message and the messages after it, and the
// client's own status is answered meanwhile. Once it has settled they go on
// with the replies they give anyway.
TEST(ScannerWiring, CommandsThatNeedTheInstrumentWaitWhileItSettles)
{
    TDemoScanner demo(11);
    TWiredClient w(demo);
    TFakeClient &client = w.Client;
    TDeviceFunctions &c = w.Connection;
    TGPIB &gpib = w.Gpib;
    // A header path that the waiting command continues.
    const std::string message = ":SYST:VERS?;BEEP:WARN:STAT?;:SENS1:FREQ:STAR?;*OPC?\n";
    const std::string settled = w.Send(message);
    ASSERT_NE(settled, "");
    EXPECT_TRUE(DrainErrors(client, c).empty());

    std::function<void()> resume;
    DeviceSettleWait = [&](int, std::function<void()> r) { resume = std::move(r); };
    demo.Module->Disconnect();
    demo.Module->Connect();
    ASSERT_TRUE(demo.S->Settling);
    EXPECT_EQ(w.Send("*OPC?;*ESE 4;*ESE?\n"), "1;4\n");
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
