// The trigger commands against a demo instrument: trigger modes through
// INITiate and ABORt, software triggers and their refusals, the sweep
// engine's keyword setters, the scanner-state wait and the sweep control of
// a channel.

#include "DemoScannerHost.h"
#include "Gpib.h"
#include "ScannerThreads.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

namespace
{

// A demo instrument whose scanner events reach one client's connection.
struct TTriggerFixture {
    explicit TTriggerFixture(int points = 20001) : Demo(points), Session(Demo)
    {
        Gpib.SetHost(&Demo);
        Gpib.AddConnection(&Session.Device);
        Gpib.CreateStatusRegisters(Demo.S);
    }
    ~TTriggerFixture()
    {
        Demo.S->SetTriggerMode(TriggerHold);
        Gpib.RemoveConnection(&Session.Device);
        Gpib.DestroyStatusRegisters();
    }
    TDemoScanner Demo;
    TScpiSession Session;
    TGPIB Gpib;
};

} // namespace

TEST(TriggerCommands, InitiateAndAbortSetTheTriggerMode)
{
    TTriggerFixture f(201);
    TScanner &s = *f.Demo.S;
    ASSERT_TRUE(s.IsConnected());
    ASSERT_EQ(s.TriggerMode, TriggerHold);
    // In Hold, INIT starts one sweep; a second INIT before it ends does
    // nothing and reports nothing.
    EXPECT_EQ(f.Session.Send("INIT1;:INIT1;:INIT:CONT?"), "0\n");
    EXPECT_EQ(s.TriggerMode, TriggerSingle);
    EXPECT_TRUE(f.Session.Errors().empty());
    ASSERT_TRUE(PumpUntil([&] { return f.Demo.Sweeps == 1; }));
    EXPECT_EQ(s.TriggerMode, TriggerHold);

    f.Session.Send("INIT5:CONT ON");
    EXPECT_EQ(f.Session.Errors(), (std::vector<std::string>{"201,\"Invalid channel index\""}));
    EXPECT_EQ(s.TriggerMode, TriggerHold);

    // ABORt in Continuous stops and restarts; in Single it falls back to Hold.
    EXPECT_EQ(f.Session.Send("INIT:CONT ON;:ABOR;:INIT:CONT?"), "1\n");
    const int sweeps = f.Demo.Sweeps;
    EXPECT_TRUE(PumpUntil([&] { return f.Demo.Sweeps > sweeps; }));
    s.SetTriggerMode(TriggerSingle);
    f.Session.Send("ABOR");
    EXPECT_EQ(s.TriggerMode, TriggerHold);
    EXPECT_EQ(f.Session.Send("INIT:CONT:ALL ON;:INIT:CONT?"), "1\n");
    EXPECT_EQ(f.Session.Send("INIT:CONT:ALL OFF;:INIT:CONT?"), "0\n");
    EXPECT_TRUE(f.Session.Errors().empty());
}

TEST(TriggerCommands, BusTriggersAndTheirRefusals)
{
    TTriggerFixture f;
    TScanner &s = *f.Demo.S;
    f.Session.Send("TRIG:SOUR BUS;:INIT:CONT ON");
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanWait; }));
    EXPECT_EQ(f.Session.Send("TRIG:SOUR?;STAT?"), "BUS;WAIT\n");
    f.Session.Send("TRIG");
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanMeas; }));
    f.Session.Send("TRIG;:TRIG:SING");
    EXPECT_EQ(f.Session.Errors(),
              (std::vector<std::string>{"-211,\"Trigger ignored\"", "-211,\"Trigger ignored\""}));
    EXPECT_FALSE(f.Session.Device.OperationPending());

    // The keyword setters refuse what the model cannot do; the setting stays.
    struct TCase {
        const char *Message;
        const char *Query;
        const char *Answer;
    };
    const TCase refused[] = {
        {"TRIG:SOUR MAN", "TRIG:SOUR?", "BUS"},
        {"TRIG:SOUR EXT", "TRIG:SOUR?", "BUS"}, // model 4 has no trigger input
        {"TRIG:EXT:SLOP LOW", "TRIG:EXT:SLOP?", "NEG"},
        {"TRIG:OUTP:POL LOW", "TRIG:OUTP:POL?", "NEG"},
    };
    for (const TCase &c : refused) {
        f.Session.Send(c.Message);
        const std::vector<std::string> errors = f.Session.Errors();
        ASSERT_EQ(errors.size(), 1u) << c.Message;
        EXPECT_EQ(errors[0].substr(0, 4), "205,") << c.Message << ": " << errors[0];
        EXPECT_EQ(f.Session.Send(c.Query), std::string(c.Answer) + "\n") << c.Message;
    }
    const TCase accepted[] = {
        {"TRIG:EXT:DEL 150", "TRIG:EXT:DEL?", "+1.000000000E+02"},
        {"TRIG:EXT:DEL 0.00000123", "TRIG:EXT:DEL?", "+1.200000000E-06"},
        {"TRIG:EXT:SLOP POS", "TRIG:EXT:SLOP?", "POS"},
        {"TRIG:EXT:POS BSET", "TRIG:EXT:POS?", "BSET"},
        {"TRIG:OUTP:FUNC ESWP", "TRIG:OUTP:FUNC?", "ESWP"},
        {"TRIG:OUTP:POL POS", "TRIG:OUTP:POL?", "POS"},
        {"TRIG:POIN ON", "TRIG:POIN?", "1"},
        {"TRIG:POIN OFF", "TRIG:POIN?", "0"},
    };
    for (const TCase &c : accepted) {
        EXPECT_EQ(f.Session.Send(std::string(c.Message) + ";:" + c.Query),
                  std::string(c.Answer) + "\n")
            << c.Message;
        EXPECT_TRUE(f.Session.Errors().empty()) << c.Message;
    }
}

TEST(TriggerCommands, SingleTriggerEndsWithTheSweep)
{
    TTriggerFixture f(201);
    TScanner &s = *f.Demo.S;
    f.Session.Send("TRIG:SOUR BUS;:INIT:CONT ON");
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanWait; }));
    // *OPC? answers once the single-trigger sweep has ended.
    EXPECT_EQ(f.Session.Send("TRIG:SING;*OPC?"), "");
    EXPECT_TRUE(f.Session.Device.OperationPending());
    ASSERT_TRUE(PumpUntil([&] { return !f.Session.Client.Sent.empty(); }));
    EXPECT_EQ(f.Session.Client.Take(), "1\n");
    EXPECT_TRUE(f.Session.Errors().empty());
}

// The instrument goes away (its transfers fail: a USB instrument pulled out,
// a bridge gone), once while a single-trigger sweep runs and once while the
// engine waits for a bus trigger. The state the lost link leaves behind
// starts nothing: a trigger is refused as without an instrument, and no
// *OPC? waits for a sweep that cannot come.
TEST(TriggerCommands, ALostInstrumentEndsThePendingTriggerAndRefusesTheNext)
{
    TTriggerFixture f(20001);
    TScanner &s = *f.Demo.S;
    f.Session.Send("TRIG:SOUR BUS;:INIT:CONT ON");
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanWait; }));
    EXPECT_EQ(f.Session.Send("TRIG:SING;*OPC?"), "");
    ASSERT_TRUE(f.Session.Device.OperationPending());
    auto *link = dynamic_cast<TScannerThreads *>(s.Link);
    ASSERT_NE(link, nullptr);
    link->LinkFailure();
    ASSERT_TRUE(PumpUntil([&] { return !f.Session.Client.Sent.empty(); }, 5000));
    EXPECT_EQ(f.Session.Client.Take(), "1\n");
    EXPECT_EQ(f.Session.Errors(), (std::vector<std::string>{"239,\"TRIG:SING interrupted\""}));

    // Connected again, the engine waits for its trigger; then the link goes.
    bool finished = false;
    s.OnConnected = [&](void *) { finished = true; };
    f.Demo.Module->Connect();
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    s.OnConnected = nullptr;
    s.Start(0);
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanWait; }));
    link = dynamic_cast<TScannerThreads *>(s.Link);
    ASSERT_NE(link, nullptr);
    link->LinkFailure();
    ASSERT_FALSE(s.IsConnected());
    EXPECT_EQ(f.Session.Send("TRIG:SING;*OPC?"), "1\n");
    EXPECT_EQ(f.Session.Send("TRIG;*OPC?"), "1\n");
    EXPECT_EQ(f.Session.Errors(),
              (std::vector<std::string>{"-211,\"Trigger ignored\"", "-211,\"Trigger ignored\""}));
    EXPECT_FALSE(f.Session.Device.OperationPending());
    // Nor does the engine start a sweep for a trigger from elsewhere.
    s.Trigger();
    EXPECT_NE(s.State, ScanMeas);
}

// "*TRG" and "INIT" ask for a sweep as TRIG does. With the instrument they
// start one (the control); once its link is gone they are refused whatever
// the trigger source, the trigger mode stays, and *OPC? answers at once.
TEST(TriggerCommands, StarTrgAndInitiateAreRefusedWithoutAnInstrument)
{
    TTriggerFixture f(201);
    TScanner &s = *f.Demo.S;
    f.Session.Send("TRIG:SOUR BUS;:INIT:CONT ON");
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanWait; }));
    int sweeps = f.Demo.Sweeps;
    f.Session.Send("*TRG");
    ASSERT_TRUE(PumpUntil([&] { return f.Demo.Sweeps > sweeps; }));
    f.Session.Send("TRIG:SOUR INT;:INIT:CONT OFF");
    sweeps = f.Demo.Sweeps;
    f.Session.Send("INIT1");
    ASSERT_TRUE(PumpUntil([&] { return f.Demo.Sweeps > sweeps; }));
    EXPECT_TRUE(f.Session.Errors().empty());
    ASSERT_TRUE(PumpUntil([&] { return s.TriggerMode == TriggerHold; }));

    auto *link = dynamic_cast<TScannerThreads *>(s.Link);
    ASSERT_NE(link, nullptr);
    link->LinkFailure();
    ASSERT_FALSE(s.IsConnected());
    for (const char *source : {"BUS", "INT"}) {
        f.Session.Send(std::string("TRIG:SOUR ") + source);
        for (const char *trigger : {"*TRG", "INIT", "INIT1:IMM"}) {
            SCOPED_TRACE(std::string(source) + " " + trigger);
            EXPECT_EQ(f.Session.Send(std::string(trigger) + ";*OPC?"), "1\n");
            EXPECT_EQ(f.Session.Errors(), (std::vector<std::string>{"-211,\"Trigger ignored\""}));
            EXPECT_EQ(s.TriggerMode, TriggerHold);
        }
    }
    // The modes stay settings: they are taken without an instrument.
    EXPECT_EQ(f.Session.Send("INIT:CONT ON;:INIT:CONT?"), "1\n");
    EXPECT_TRUE(f.Session.Errors().empty());
}

TEST(TriggerCommands, ScannerStateWait)
{
    TTriggerFixture f(20001);
    TScanner &s = *f.Demo.S;
    // Already there: at once.
    EXPECT_EQ(f.Session.Send("TRIG:WAIT HOLD;:TRIG:STAT?"), "HOLD\n");
    // Until the sweep engine measures.
    EXPECT_EQ(f.Session.Send("TRIG:WAIT MEAS;:TRIG:STAT?"), "");
    EXPECT_TRUE(f.Session.Device.IsSuspended());
    s.SetTriggerMode(TriggerContinuous);
    ASSERT_TRUE(PumpUntil([&] { return !f.Session.Client.Sent.empty(); }));
    EXPECT_EQ(f.Session.Client.Take(), "MEAS\n");
    EXPECT_TRUE(f.Session.Errors().empty());

    // A wait that the lost link ends is reported as failed.
    s.SetTriggerMode(TriggerHold);
    ASSERT_TRUE(PumpUntil([&] { return s.State == ScanHold; }));
    EXPECT_EQ(f.Session.Send("TRIG:WAIT WAIT;:TRIG:STAT?"), "");
    f.Demo.Module->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return !f.Session.Device.IsSuspended(); }, 5000));
    EXPECT_EQ(f.Session.Client.Take(), "HOLD\n");
    EXPECT_EQ(f.Session.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
}

TEST(TriggerCommands, SweepControlOfAChannel)
{
    TTriggerFixture f(201);
    TScanner &s = *f.Demo.S;
    // Stopped in Continuous mode, the channel's item starts the sweep again.
    f.Session.Send("INIT:CONT ON;:SENS1:SWE:HOLD");
    EXPECT_EQ(s.State, ScanHold);
    const int arrived = f.Demo.Arrived;
    f.Session.Send("SENS1:SWE:WAIT");
    EXPECT_TRUE(f.Session.Errors().empty());
    EXPECT_TRUE(PumpUntil([&] { return f.Demo.Arrived > arrived + 10; }));
    f.Session.Send("SENS1:SWE:HOLD");
    EXPECT_EQ(s.State, ScanHold);
    // A channel without a scan item cannot start the sweep.
    f.Demo.Channel->SetActive(false);
    s.RebuildScanList();
    ASSERT_TRUE(s.ScanList.empty());
    f.Session.Send("SENS1:SWE:WAIT");
    EXPECT_EQ(f.Session.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""}));
    EXPECT_EQ(s.State, ScanHold);
    // The step flag is the channel window's; the step-done flag is read once.
    EXPECT_EQ(f.Session.Send("SENS1:SWE:STEP:STAT?"), "0\n");
    f.Demo.Channel->StepDone = true;
    EXPECT_EQ(f.Session.Send("SENS1:SWE:STEP:READ?;READ?"), "1;0\n");
}
