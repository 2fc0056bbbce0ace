// The common commands and the STATus registers through client connections
// sharing one status model.

#include "Gpib.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

namespace
{
struct TClient {
    TFakeClient Client;
    TDeviceFunctions Device;
    explicit TClient(TFakeHost &host) : Device(Client, host) {}
    std::string Send(const std::string &text)
    {
        Feed(Client, Device, text);
        return Client.Take();
    }
    std::vector<std::string> Errors() { return DrainErrors(Client, Device); }
};

struct TStatusFixture {
    TFakeHost Host;
    TGPIB Gpib;
    TClient A{Host}, B{Host};
    explicit TStatusFixture(bool model = true)
    {
        Gpib.SetHost(&Host);
        Gpib.AddConnection(&A.Device);
        Gpib.AddConnection(&B.Device);
        if (model)
            Gpib.CreateStatusRegisters();
    }
    ~TStatusFixture()
    {
        Gpib.RemoveConnection(&A.Device);
        Gpib.RemoveConnection(&B.Device);
    }
};

// Exchanges on one client in order: what is sent, the reply expected and
// the errors expected afterwards (each case drains the queue).
struct TExchange {
    const char *send;
    const char *reply;
    std::vector<std::string> errors;
};

void Exchange(TClient &c, const std::vector<TExchange> &exchanges)
{
    for (const TExchange &e : exchanges) {
        EXPECT_EQ(c.Send(e.send), e.reply) << e.send;
        if (!e.errors.empty()) {
            EXPECT_EQ(c.Errors(), e.errors) << e.send;
        }
    }
}
} // namespace

TEST(CommonCommands, EventStatusAndServiceRequest)
{
    TStatusFixture f;
    Exchange(f.A, {
                      {"*ESE 32;FOO\n", "", {}},
                      {"*STB?\n", "36\n", {}}, // error queue (4) and event summary (32)
                      {"*ESR?;*ESR?\n", "32;0\n", {}},
                      {"*STB?\n", "4\n", {"-110,\"Command header error\""}},
                      {"*STB?\n", "0\n", {}},
                      {"*SRE 255;*SRE?\n", "191\n", {}},
                      {"*ESE 256\n", "", {"-222,\"Data out of range\""}},
                      {"*ESE 1e20\n", "", {"-222,\"Data out of range\""}},
                      {"*ESE 1e50\n", "", {"106,\"Numeric parameter overflow\""}},
                      {"*ESE -1;*ESE?\n", "1\n", {}},
                      {"*OPC?;*IDN?\n", "1;VORM,Fake,0,1.0\n", {}},
                      {"*ESR?;*OPC;*ESR?\n", "48;1\n", {}},
                      {"*TRG;*RST\n", "", {}},
                  });
    EXPECT_EQ(f.Host.Triggers, 0); // internal trigger source: nothing
    EXPECT_EQ(f.Host.Presets, 1);
    f.Host.Source = 2;
    f.A.Send("*TRG\n");
    EXPECT_EQ(f.Host.Triggers, 1);
    EXPECT_TRUE(f.A.Errors().empty());
    // The other client's registers are its own.
    EXPECT_EQ(f.B.Send("*SRE?;*ESE?;*STB?\n"), "0;0;0\n");
}

TEST(CommonCommands, StatusRegisters)
{
    TStatusFixture f;
    Exchange(f.A, {
                      {"STAT:OPER:ENAB 65535;ENAB?\n", "-1\n", {}},
                      {"STAT:QUES:LIM:CHAN5:COND?\n", "", {"201,\"Invalid channel index\""}},
                      {"STAT:PRES;:STAT:OPER:ENAB?;PTR?;NTR?\n", "0;-1;0\n", {}},
                      {"STAT:OPER:NTR 16;PTR 0;NTR?;PTR?\n", "16;0\n", {}},
                      {"STAT:QUES:RLIM:CHAN2:ENAB 4;ENAB?\n", "4\n", {}},
                  });
    // Measuring starts (not latched: positive filter 0) and ends (latched).
    f.Gpib.UpdateOperationCondition(2);
    EXPECT_EQ(f.A.Send("STAT:OPER:COND?;:STAT:OPER?\n"), "16;0\n");
    f.Gpib.UpdateOperationCondition(0);
    EXPECT_EQ(f.A.Send("STAT:OPER?;:STAT:OPER:EVEN?\n"), "16;16\n");
    // A summary reaches every client's status byte; *CLS of one clears the
    // shared events for all.
    f.A.Send("STAT:OPER:ENAB 16\n");
    EXPECT_EQ(f.A.Send("*STB?\n"), "128\n");
    EXPECT_EQ(f.B.Send("*STB?\n"), "128\n");
    f.B.Send("*CLS\n");
    EXPECT_EQ(f.A.Send("*STB?;:STAT:OPER?\n"), "0;0\n");
    EXPECT_TRUE(f.A.Errors().empty());
}

TEST(CommonCommands, StatusWithoutModel)
{
    TStatusFixture f(false);
    Exchange(f.A, {
                      {"STAT:OPER?\n", "", {"302,\"Status reporting system error\""}},
                      {"STAT:PRES\n", "", {"302,\"Status reporting system error\""}},
                      {"STAT:QUES:LIM:CHAN1?;:STAT:QUES:LIM:CHAN1:COND?\n", "0;0\n", {}},
                      {"STAT:QUES:LIM:CHAN1:ENAB 5;:STAT:QUES:RLIM:CHAN1:ENAB 5\n",
                       "",
                       {"302,\"Status reporting system error\""}},
                  });
}

TEST(CommonCommands, PendingOperationEndsWithItsSweep)
{
    TStatusFixture f;
    f.A.Device.SetOperationPending();
    EXPECT_EQ(f.A.Send("*OPC?\n"), "");
    EXPECT_TRUE(f.A.Device.IsSuspended());
    EXPECT_EQ(f.B.Send("*OPC?\n"), "1\n"); // nothing pending on the other client
    f.Gpib.UpdateLimitConditions();        // the sweep ends
    EXPECT_EQ(f.A.Client.Take(), "1\n");
    // BUS continuous mode restarts the next pass: no interruption reported.
    f.Gpib.InterruptPendingTriggers();
    EXPECT_TRUE(f.A.Errors().empty());
}
