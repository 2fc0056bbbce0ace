// The status model wired to a real scanner: demo sweeps through the built-in
// emulation drive the operation register, the limit registers and the
// pending operations of a client through the scanner's own events.

#include "DemoScannerHost.h"
#include "DeviceFunctions.h"
#include "Gpib.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

TEST(ScannerWiring, DemoSweepsDriveTheStatusModel)
{
    TDemoScanner demo(20001);
    ASSERT_TRUE(demo.Module->IsConnected());
    TFakeClient client;
    TDeviceFunctions c(client, demo);
    TGPIB gpib;
    gpib.SetHost(&demo);
    gpib.AddConnection(&c);
    gpib.CreateStatusRegisters(demo.S);
    auto send = [&](const std::string &text) {
        Feed(client, c, text);
        return client.Take();
    };
    send("STAT:OPER:ENAB 16;:STAT:QUES:ENAB 1024;:STAT:QUES:LIM:ENAB 2;"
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
    EXPECT_EQ(send("*OPC?\n"), "");
    ASSERT_TRUE(PumpUntil([&] { return demo.Sweeps == 1; }));
    EXPECT_EQ(measuringSeen, 20001);
    EXPECT_EQ(client.Take(), "1\n");
    EXPECT_EQ(send("STAT:OPER:COND?;EVEN?;:STAT:QUES:LIM:CHAN1:COND?\n"), "0;16;2\n");
    EXPECT_EQ(c.StatusByte() & 0x88, 0x88); // events stay until cleared
    EXPECT_TRUE(DrainErrors(client, c).empty());

    // A restart in the middle of a pass interrupts the pending operation.
    demo.OnPoint = nullptr;
    demo.S->SetTriggerMode(TriggerContinuous);
    ASSERT_TRUE(PumpUntil([&] { return demo.Arrived >= 20001 + 1000; }));
    ASSERT_EQ(demo.Sweeps, 1);
    c.SetOperationPending();
    EXPECT_EQ(send("*OPC?\n"), "");
    demo.Module->Abort();
    demo.S->Start(0);
    EXPECT_EQ(client.Take(), "1\n");
    EXPECT_EQ(DrainErrors(client, c), (std::vector<std::string>{"239,\"TRIG:SING interrupted\""}));
    demo.S->SetTriggerMode(TriggerHold);
    gpib.RemoveConnection(&c);
    gpib.DestroyStatusRegisters();
    EXPECT_FALSE(demo.S->OnStateChange || demo.S->OnSweepEnd || demo.S->OnBeforeStart);
}
