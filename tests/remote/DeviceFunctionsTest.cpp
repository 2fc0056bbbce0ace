// The connection: messages cut at line feeds across segments, one reply line
// per message, the error queue and status byte, reply writers and their
// limits, buffer growth and over-long messages, failures of handlers, and
// waits that suspend a connection while others run.

#include "ScpiFixture.h"

#include "Exceptions.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{

// One demo model per test: further connections share the first one's host.
struct TConnection {
    TFakeClient Client;
    std::unique_ptr<TFakeHost> OwnHost;
    TFakeHost &Host;
    TDeviceFunctions Device;
    explicit TConnection(std::size_t limit = TDeviceFunctions::BufferLimit)
        : OwnHost(std::make_unique<TFakeHost>()), Host(*OwnHost), Device(Client, Host, limit)
    {
    }
    explicit TConnection(TConnection &shared, std::size_t limit = TDeviceFunctions::BufferLimit)
        : Host(shared.Host), Device(Client, Host, limit)
    {
    }
    std::string Send(const std::string &text)
    {
        Feed(Client, Device, text);
        return Client.Take();
    }
    std::vector<std::string> Errors() { return DrainErrors(Client, Device); }
};

// A test's handler in place of the own handler of the row of pattern,
// while the scope lasts.
struct TStandInScope {
    TStandInScope(const char *pattern, TDeviceFunctions::TRowHandler h)
    {
        for (const TScpiRow &row : ScpiRows)
            if (std::strcmp(row.Pattern, pattern) == 0)
                TDeviceFunctions::SetRowHandler(&row, h);
    }
    ~TStandInScope() { TDeviceFunctions::SetRowHandler(nullptr, nullptr); }
};

} // namespace

TEST(DeviceFunctions, OneReplyLinePerMessage)
{
    TConnection c;
    EXPECT_EQ(c.Send("SYST:VERS?;*OPC?\n"), "1999.0;1\n");
    EXPECT_EQ(c.Send("*WAI\n"), "");
    EXPECT_EQ(c.Send("   \n"), "");
    EXPECT_EQ(c.Send(";;;\n"), "");
    EXPECT_EQ(c.Send("SYST:VERS?\r\n\r\n\n*OPC?\r\n"), "1999.0\n1\n");
    EXPECT_TRUE(c.Errors().empty());
}

TEST(DeviceFunctions, ParserErrorEndsTheMessage)
{
    TConnection c;
    EXPECT_EQ(c.Send("FOO;*OPC?\n"), "");
    EXPECT_EQ(c.Errors(), (std::vector<std::string>{"-110,\"Command header error\""}));
    // A handler's failure does not end the message.
    EXPECT_EQ(c.Send("MMEM:CAT?;*OPC?\n"), "1\n");
    EXPECT_EQ(c.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
}

TEST(DeviceFunctions, MessagesAcrossSegments)
{
    TConnection c;
    EXPECT_EQ(c.Send("SYST:"), "");
    EXPECT_EQ(c.Send("VERS"), "");
    EXPECT_EQ(c.Send("?\n"), "1999.0\n");
    EXPECT_EQ(c.Send("SYST:VERS?\n*OPC?\n"), "1999.0\n1\n");
    // A segment ending inside the next message executes nothing yet.
    EXPECT_EQ(c.Send("SYST:VERS?\n*OP"), "");
    EXPECT_EQ(c.Send("C?\n"), "1999.0\n1\n");
}

TEST(DeviceFunctions, SmallSegmentsThroughASmallBuffer)
{
    // The buffer holds less than two messages: the partial one moves to
    // the front, complete ones run first.
    TConnection c(32);
    std::string stream;
    for (int i = 0; i < 50; ++i)
        stream += "SYST:VERS?;*OPC?\n";
    std::string replies;
    for (std::size_t at = 0; at < stream.size(); at += 7)
        replies += c.Send(stream.substr(at, 7));
    replies += c.Send("\n");
    std::string want;
    for (int i = 0; i < 50; ++i)
        want += "1999.0;1\n";
    EXPECT_EQ(replies, want);
    EXPECT_TRUE(c.Errors().empty());
}

TEST(DeviceFunctions, BufferGrowsAndOverlongMessagesAreDropped)
{
    {
        TConnection c;
        // Blanks after the header are no parameters: a large message that
        // still parses.
        EXPECT_EQ(c.Send("SYST:VERS?" + std::string(300000, ' ') + "\n"), "1999.0\n");
    }
    TConnection c(64);
    EXPECT_EQ(c.Send(std::string(100, 'A')), "");
    EXPECT_EQ(c.Send(std::string(100, 'B') + "\nSYST:VERS?\n"), "1999.0\n");
    EXPECT_EQ(c.Errors(), (std::vector<std::string>{"-110,\"Command header error\""}));
    EXPECT_EQ(c.Send("*OPC?\n"), "1\n");
}

TEST(DeviceFunctions, ErrorQueueOverflows)
{
    TConnection c;
    for (int i = 0; i < 102; ++i)
        c.Device.PushError(ScpiCode::HeaderError);
    EXPECT_EQ(c.Device.ErrorCount(), 101u);
    c.Device.SetEventStatus(0);
    c.Device.PushError(ScpiCode::Execution); // dropped, but its event bit is set
    EXPECT_EQ(c.Device.EventStatus(), 0x10);
    const std::vector<std::string> errors = c.Errors();
    ASSERT_EQ(errors.size(), 101u);
    EXPECT_EQ(errors[99], "-110,\"Command header error\"");
    EXPECT_EQ(errors[100], "-350,\"Error queue overflow\"");
    EXPECT_EQ(c.Send("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(c.Device.StatusByte() & 0x04, 0);
}

TEST(DeviceFunctions, StatusByteAndServiceRequest)
{
    TConnection c;
    c.Device.SetServiceRequestEnable(0x04 | 0x40);
    EXPECT_EQ(c.Device.ServiceRequestEnable(), 0x04);
    c.Device.PushError(ScpiCode::HeaderError);
    EXPECT_EQ(c.Device.StatusByte(), 0x04 | 0x40);
    c.Device.SetStatusBits(0x08);
    EXPECT_EQ(c.Device.StatusByte(), 0x04 | 0x08 | 0x40);
    c.Device.ClearStatusBits(0x08);
    EXPECT_EQ(c.Device.StatusByte(), 0x04 | 0x40);
    // Event status summary: bit 5 follows event status AND its enable.
    c.Device.SetEventStatusEnable(0x20);
    EXPECT_EQ(c.Device.StatusByte() & 0x20, 0x20); // the header error set 0x20
    c.Device.SetEventStatus(0);
    EXPECT_EQ(c.Device.StatusByte() & 0x20, 0);
    c.Device.ClearErrorQueue();
    EXPECT_EQ(c.Device.StatusByte(), 0);
}

TEST(DeviceFunctions, ReplyWriters)
{
    TConnection c;
    TDeviceFunctions &d = c.Device;
    d.AppendBool(true);
    d.AppendInt(-5);
    d.AppendUnsigned(4000000000u);
    d.AppendReal(1e9);
    d.AppendReal(-0.5);
    d.AppendRealList({1.5, -2.0});
    d.AppendIntList({3, -4});
    d.AppendByteList({0, 255});
    d.AppendText("abc");
    EXPECT_EQ(d.ReplyText(), "1;-5;4000000000;+1.000000000E+09;-5.000000000E-01;"
                             "+1.500000000E+00,-2.000000000E+00;3,-4;0,255;abc");
    d.AppendText("");
    d.AppendRealList({});
    EXPECT_EQ(c.Errors(),
              (std::vector<std::string>{"403,\"Query ignored\"", "403,\"Query ignored\""}));
}

TEST(DeviceFunctions, RealFormatMatchesTheCLibrary)
{
    TConnection c;
    const double values[] = {
        0.0,     -0.0, 1.0, 123456789.123, 9.9999999995e-3, 1e-300, 5e-324, 1.7976931348623157e308,
        -2.5e-7, 0.1};
    for (double v : values) {
        c.Send("*OPC?\n"); // a new message clears the reply
        TDeviceFunctions fresh(c.Client, c.Host);
        fresh.AppendReal(v);
        char want[64];
        std::snprintf(want, sizeof want, "%+.9E", v);
        EXPECT_EQ(fresh.ReplyText(), want);
    }
}

TEST(DeviceFunctions, DataBlocks)
{
    TConnection c;
    c.Device.DataFormat = 2;
    c.Device.AppendDataBlock({1.0, -2.0});
    const std::string want =
        std::string("#800000008") + std::string("\x3F\x80\x00\x00\xC0\x00\x00\x00", 8);
    EXPECT_EQ(c.Device.ReplyText(), want);

    TDeviceFunctions swapped(c.Client, c.Host);
    swapped.DataFormat = 1;
    swapped.ByteOrder = 1;
    swapped.AppendDataBlock({1.0});
    EXPECT_EQ(swapped.ReplyText(),
              std::string("#800000008") + std::string("\0\0\0\0\0\0\xF0\x3F", 8));

    TDeviceFunctions ascii(c.Client, c.Host);
    ascii.AppendDataBlock({2.0});
    EXPECT_EQ(ascii.ReplyText(), "+2.000000000E+00");
}

TEST(DeviceFunctions, RepliesThatDoNotFit)
{
    TConnection c(64);
    TDeviceFunctions &d = c.Device;
    d.AppendRealList(std::vector<double>(10, 1.0));
    // 63 bytes of room, 19 needed before each element: three fit, and the
    // cut list keeps its last comma.
    EXPECT_EQ(d.ReplyText(), "+1.000000000E+00,+1.000000000E+00,+1.000000000E+00,");
    d.AppendText("abcdefghijklmnop");
    EXPECT_EQ(d.ReplyText().size(), 63u);
    d.DataFormat = 1;
    d.AppendDataBlock({1.0});
    EXPECT_EQ(c.Errors(), (std::vector<std::string>(3, "404,\"Query truncated\"")));
}

// The next message waits until the previous reply has gone in full: the
// client gets both replies whole and in order, nothing is dropped.
TEST(DeviceFunctions, NextMessageWaitsForAnUnsentReply)
{
    TConnection c;
    c.Client.Accept = 0;
    EXPECT_EQ(c.Send("SYST:VERS?\n"), "");
    EXPECT_EQ(c.Send("*OPC?\n"), "");
    c.Client.Accept = 2;
    c.Client.Room = 3;
    c.Device.SendPending(); // the socket has room for part of the reply
    EXPECT_EQ(c.Client.Take(), "199");
    c.Device.SendPending(); // and then none
    EXPECT_EQ(c.Client.Take(), "");
    c.Client.Room = -1;
    c.Device.SendPending();
    EXPECT_EQ(c.Client.Take(), "9.0\n1\n");
    c.Client.Accept = -1;
    EXPECT_TRUE(c.Errors().empty());

    // More input than the buffer holds while a reply waits: reading stops
    // and goes on once the reply is out; every query is answered.
    TConnection small(c, 64);
    small.Client.Accept = 0;
    std::string queries;
    for (int i = 0; i < 40; ++i)
        queries += "*OPC?\n";
    EXPECT_EQ(small.Send(queries), "");
    EXPECT_FALSE(small.Client.Segments.empty()); // the rest waits in the socket
    small.Client.Accept = -1;
    small.Device.SendPending();
    std::string answers;
    for (int i = 0; i < 40; ++i)
        answers += "1\n";
    EXPECT_EQ(small.Client.Take(), answers);
    EXPECT_TRUE(small.Client.Segments.empty());
    EXPECT_TRUE(small.Errors().empty());
}

namespace
{

void ThrowAbort(TDeviceFunctions &, const TScpiRow &, const TScpiCommand &)
{
    throw EAbort("Invalid trigger source specifier", 205);
}
void ThrowAutomationForm(TDeviceFunctions &, const TScpiRow &, const TScpiCommand &)
{
    throw EAbort("Channel index out of range", 201 + 512);
}
void ThrowOther(TDeviceFunctions &, const TScpiRow &, const TScpiCommand &)
{
    throw std::runtime_error("boom");
}
void ThrowSilent(TDeviceFunctions &, const TScpiRow &, const TScpiCommand &)
{
    throw EAbort("Finalized");
}
void ReportNothing(TDeviceFunctions &, const TScpiRow &, const TScpiCommand &) {}
void SelectAndAnswer(TDeviceFunctions &d, const TScpiRow &row, const TScpiCommand &command)
{
    if (d.SelectSuffixes(row, command.Suffixes))
        d.AppendInt(d.Channel() * 10000 + d.Trace() * 100 + d.Marker());
}

} // namespace

TEST(DeviceFunctions, FailuresOfHandlersAreCaught)
{
    struct TCase {
        TDeviceFunctions::TRowHandler Handler;
        const char *Queued;
    };
    const TCase cases[] = {
        {ThrowAbort, "205,\"Invalid trigger source specifier\""},
        {ThrowAutomationForm, "201,\"Channel index out of range\""},
        {ThrowOther, "-200,\"Execution error\""},
        {ThrowSilent, "-200,\"Execution error\""},
    };
    for (const TCase &k : cases) {
        TStandInScope scope("HCOPy:IMAGe", k.Handler);
        TConnection c;
        EXPECT_EQ(c.Send("HCOP:IMAG NORM;*OPC?\n"), "1\n");
        EXPECT_EQ(c.Errors(), (std::vector<std::string>{k.Queued}));
    }
    // A query that neither answers nor reports says so.
    TStandInScope scope("HCOPy:IMAGe?", ReportNothing);
    TConnection c;
    EXPECT_EQ(c.Send("HCOP:IMAG?;:HCOP:IMAG NORM\n"), "");
    EXPECT_EQ(c.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
}

TEST(DeviceFunctions, SelectorsBySuffixRoles)
{
    TStandInScope scope("DISPlay:WINDow#:TRACe#:MEMory[:STATe]?", SelectAndAnswer);
    TConnection c;
    c.Host.Traces = {1, 3};
    struct TCase {
        const char *Text;
        const char *Reply;
        const char *Error;
    };
    const TCase cases[] = {
        // The marker rows have handlers of their own: suffix 16 selects the
        // reference marker, which is off.
        {"CALC2:SEL:MARK16?\n", "0\n", nullptr},
        {"DISP:WIND2:TRAC3:MEM?\n", "10215\n", nullptr}, // the marker stays selected
        {"CALC3:SEL:MARK:Y?\n", "", "201,\"Invalid channel index\""},
        {"CALC1:TRAC2:DATA:FDAT?\n", "", "202,\"Invalid trace index\""},
        {"CALC1:SEL:MARK17:Y?\n", "", "203,\"Invalid marker index\""},
        {"SENS1:CORR:EXT:PORT3:TIME?\n", "", "-114,\"Header suffix out of range\""},
    };
    for (const TCase &k : cases) {
        EXPECT_EQ(c.Send(k.Text), k.Reply) << k.Text;
        const std::vector<std::string> errors = c.Errors();
        if (k.Error)
            EXPECT_EQ(errors, (std::vector<std::string>{k.Error})) << k.Text;
        else
            EXPECT_TRUE(errors.empty()) << k.Text;
    }
}

TEST(DeviceFunctions, WaitsSuspendTheirConnectionOnly)
{
    TConnection a;
    TConnection b(a);
    EXPECT_EQ(a.Send("*WAI;*OPC?\n"), "1\n"); // nothing pending: at once

    a.Device.SetOperationPending();
    EXPECT_EQ(a.Send("SYST:VERS?;*OPC?;:SYST:VERS?\n"), "");
    EXPECT_TRUE(a.Device.IsSuspended());
    EXPECT_EQ(a.Send("*OPC?\n"), ""); // queued behind the wait
    EXPECT_EQ(b.Send("SYST:VERS?\n"), "1999.0\n");
    a.Device.OnScannerState(3); // not what it waits for
    EXPECT_EQ(a.Client.Take(), "");
    a.Device.OnSweepEnd();
    EXPECT_FALSE(a.Device.IsSuspended());
    EXPECT_EQ(a.Client.Take(), "1999.0;1;1999.0\n1\n");

    // An interrupted single sweep reports 239 and ends the wait too.
    a.Device.SetOperationPending();
    EXPECT_EQ(a.Send("*WAI;*OPC?\n"), "");
    a.Device.InterruptPendingTrigger();
    EXPECT_EQ(a.Client.Take(), "1\n");
    EXPECT_EQ(a.Errors(), (std::vector<std::string>{"239,\"TRIG:SING interrupted\""}));

    // A closed connection ends its wait and sends nothing more.
    a.Device.SetOperationPending();
    EXPECT_EQ(a.Send("*OPC?\n"), "");
    a.Device.Close();
    a.Device.OnSweepEnd();
    EXPECT_EQ(a.Client.Take(), "");
    EXPECT_FALSE(a.Device.IsSuspended());
}

TEST(DeviceFunctions, OperationCompleteArmedBySweep)
{
    TConnection c;
    c.Device.Opc();
    EXPECT_EQ(c.Device.EventStatus() & 0x01, 0x01);
    c.Device.SetEventStatus(0);
    c.Device.SetOperationPending();
    c.Device.Opc();
    EXPECT_EQ(c.Device.EventStatus() & 0x01, 0);
    c.Device.OnSweepEnd();
    EXPECT_EQ(c.Device.EventStatus() & 0x01, 0x01);
}

TEST(DeviceFunctions, ScannerStateWait)
{
    TConnection c;
    int resumed = 0;
    c.Device.WaitForScannerState(2, [&](bool aborted) { resumed += aborted ? 100 : 1; });
    ASSERT_TRUE(c.Device.IsSuspended());
    EXPECT_EQ(c.Send("*OPC?\n"), "");
    c.Device.OnScannerState(1);
    EXPECT_EQ(resumed, 0);
    c.Device.OnScannerState(2);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(c.Client.Take(), "1\n");
}

namespace
{

// A handler whose program function processes events: another client's
// message arrives meanwhile and must wait until the handler has returned.
TConnection *Other = nullptr;
std::string SeenDuringHandler;
void PumpingHandler(TDeviceFunctions &d, const TScpiRow &, const TScpiCommand &)
{
    // More than the other connection's buffer holds.
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "SYST:VERS?\n";
    Feed(Other->Client, Other->Device, many);
    SeenDuringHandler = Other->Client.Sent;
    d.AppendInt(7);
}

} // namespace

TEST(DeviceFunctions, OtherClientsWaitForARunningHandler)
{
    TStandInScope scope("HCOPy:IMAGe?", PumpingHandler);
    TConnection a;
    TConnection b(a, 64);
    Other = &b;
    EXPECT_EQ(a.Send("HCOP:IMAG?\n"), "7\n");
    EXPECT_EQ(SeenDuringHandler, "");
    std::string want;
    for (int i = 0; i < 20; ++i)
        want += "1999.0\n";
    EXPECT_EQ(b.Client.Take(), want);
    Other = nullptr;
}

TEST(DeviceFunctions, Readers)
{
    TConnection c;
    TScpiParserState state;
    TScpiCommand command;
    const std::string text = "SENS:CORR:COEF ER, 1.5, 7, 1, -2.5e1, +3";
    const char *cursor = text.data();
    ASSERT_EQ(ScpiParseNextCommand(cursor, text.data() + text.size(), true, state, command), 0);
    std::string choice;
    double real;
    std::int32_t integer;
    std::vector<double> list;
    EXPECT_TRUE(c.Device.ReadChoiceText(command.Params[0], choice));
    EXPECT_EQ(choice, "ER");
    EXPECT_TRUE(c.Device.ReadReal(command.Params[1], real));
    EXPECT_EQ(real, 1.5);
    EXPECT_TRUE(c.Device.ReadInteger(command.Params[1], integer));
    EXPECT_EQ(integer, 1);
    EXPECT_TRUE(c.Device.ReadRealList(command.Params[3], list));
    EXPECT_EQ(list, (std::vector<double>{1, -25, 3}));
    bool flag;
    EXPECT_FALSE(c.Device.ReadBoolean(command.Params[1], flag));
    EXPECT_EQ(c.Device.LastError(), 104);
    EXPECT_EQ(c.Errors(), (std::vector<std::string>{"-104,\"Data type error\""}));
}
