// The SENSe stimulus, SOURce power and SERVice members on the demo program:
// units converted, the channel model's clamping and keywords passed
// through, failures changing nothing, and every get answering what its
// SCPI query answers after an SCPI set.

#include "AutoFixture.h"
#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "ScpiFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// Walks from a new root: each step a getter name, with an argument when
// given one ("SENSe", 1 is SENSe(1)).
struct TStep {
    const char *Name;
    // Since 0 means no argument, Walk cannot pass a 0 to a getter. The check of port 0 calls Get
    // itself for that reason.
    int Index = 0; // 0: no argument
};

TAutoRef Walk(std::initializer_list<TStep> steps)
{
    TAutoRef node = NewScpiRoot();
    for (const TStep &s : steps) {
        node = s.Index ? Child(node, s.Name, {TAutoValue::I4(s.Index)}) : Child(node, s.Name);
        // The missing step is reported by name, and the walk is not aborted because ASSERT macros
        // need a function that returns void.
        if (!node)
            ADD_FAILURE() << "no node at " << s.Name;
    }
    return node;
}

// The result starts as NaN, which equals no number. If the conversion leaves it untouched, the
// caller's comparison fails instead of passing on a stale value.
double R8Of(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    double d = std::numeric_limits<double>::quiet_NaN();
    ToR8(r.Value, d);
    return d;
}

// gtest builds a new fixture object for each test, so a host changed by one test is not handed to
// the next.
class StimulusNodes : public ::testing::Test
{
protected:
    // A model with a source power range of its own (-40 to 0 dBm).
    StimulusNodes() : Host({1, 2, 1, 1}, 2) { Device->ModelIndex = 7; }
    // Channels count from 0 here and from 1 in the nodes: Range(1) is the channel of SENSe(2). Its
    // frequencies are in MHz, while the nodes take and give Hz.
    TRange &Range(int channel = 0) { return *Host.GetRange(channel); }

    TAutoHostFixture Host;
};

} // namespace

TEST_F(StimulusNodes, FrequenciesInHzFollowTheClampedChannel)
{
    const TAutoRef f = Walk({{"SENSe", 1}, {"FREQuency"}});
    const double max = DeviceMaxFrequency();
    // The put asks for 1 GHz above the device's top frequency. It succeeds and the channel stores
    // the top, so a client learns of the clamping by reading the value back.
    ASSERT_EQ(Put(f, "STARt", TAutoValue::R8(max * 1e6 + 1e9)).Hr, AutoResult::Ok);
    EXPECT_EQ(Range().MinFrequency, max);
    EXPECT_DOUBLE_EQ(R8Of(Get(f, "STARt")), max * 1e6);
    // With the start at the very top, the stop may not be left below it.
    EXPECT_GE(R8Of(Get(f, "STOP")), R8Of(Get(f, "STARt")));

    // Centre and span are made from the stored ends on every read.
    for (const auto &[member, value] : {std::pair{"STARt", 100e6}, std::pair{"STOP", 900e6}}) {
        // Centre and span are checked after each of the two puts, so a value cached from before
        // the change of one end would be noticed.
        ASSERT_EQ(Put(f, member, TAutoValue::R8(value)).Hr, AutoResult::Ok);
        EXPECT_DOUBLE_EQ(R8Of(Get(f, "CENTer")),
                         (Range().MinFrequency + Range().MaxFrequency) / 2 * 1e6);
        EXPECT_DOUBLE_EQ(R8Of(Get(f, "SPAN")), (Range().MaxFrequency - Range().MinFrequency) * 1e6);
    }
    EXPECT_DOUBLE_EQ(Range().MinFrequency, 100);
    EXPECT_DOUBLE_EQ(Range().MaxFrequency, 900);
    // The span is changed around the present centre: (100 + 900) / 2 is 500 MHz, and 200 MHz
    // around it gives 400 to 600.
    ASSERT_EQ(Put(f, "SPAN", TAutoValue::R8(200e6)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Range().MinFrequency, 400);
    EXPECT_DOUBLE_EQ(Range().MaxFrequency, 600);
    // The CW frequency has a field of its own, FixedFreq, and is converted from Hz to MHz like the
    // ends.
    ASSERT_EQ(Put(f, "CW", TAutoValue::R8(250e6)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Range().FixedFreq, 250);
    EXPECT_DOUBLE_EQ(R8Of(Get(f, "CW")), 250e6);

    // A node keeps its channel window when fewer windows are shown.
    const TAutoRef second = Walk({{"SENSe", 2}, {"FREQuency"}});
    // The node was made while its window was shown. The put after this must still reach channel
    // index 1 and not fail or fall back to the first channel.
    Host.Shown = 1;
    ASSERT_EQ(Put(second, "STARt", TAutoValue::R8(200e6)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Range(1).MinFrequency, 200);
}

TEST_F(StimulusNodes, APutOfTheStoredValueRebuildsNothing)
{
    const TAutoRef sense = Walk({{"SENSe", 1}});
    const TAutoRef f = Child(sense, "FREQuency");
    const TAutoRef sweep = Child(sense, "SWEep");
    int changes = 0;
    // The channel calls OnChange when it changes, so the counter shows whether a put had any
    // effect.
    Range().OnChange = [&changes](void *) { ++changes; };
    ASSERT_EQ(Put(f, "STARt", TAutoValue::R8(300e6)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(sweep, "POINts", TAutoValue::I4(101)).Hr, AutoResult::Ok);
    // The first puts must be counted, otherwise the zero expected at the end would prove nothing
    // about the hook.
    ASSERT_GT(changes, 0);
    changes = 0;
    // The value makes a round trip, 300 MHz read as 300e6 Hz and converted back, and must come out
    // equal to the stored one to count as unchanged.
    EXPECT_EQ(Put(f, "STARt", Get(f, "STARt").Value).Hr, AutoResult::Ok);
    EXPECT_EQ(Put(sweep, "POINts", TAutoValue::I4(101)).Hr, AutoResult::Ok);
    EXPECT_EQ(Put(sweep, "TYPE", TAutoValue::Text("LIN")).Hr, AutoResult::Ok);
    EXPECT_EQ(changes, 0);
    // The hook refers to a local variable of this test, while the channel lives on in the fixture
    // until after the body ends. It is removed so that a late change cannot write to a variable
    // that is gone.
    Range().OnChange = nullptr;
}

TEST_F(StimulusNodes, SweepTypeKeywordsMatchByTheirBeginning)
{
    const TAutoRef sweep = Walk({{"SENSe", 1}, {"SWEep"}});
    // The rows run in order on one channel. The three refused texts expect LIN because the LINEAR
    // row before them stored it, so moving rows changes what must be expected. Case is ignored, LI
    // is too short, and LINX starts like a keyword but goes on wrongly.
    const struct {
        const char *Text;
        HRESULT Hr;
        const char *Stored;
    } cases[] = {
        {"segment", AutoResult::Ok, "SEGM"},
        {"lin", AutoResult::Ok, "LIN"},
        {"LOG", AutoResult::Ok, "LOG"},
        {"LINEAR", AutoResult::Ok, "LIN"},
        {"LI", AutoResult::FromCode(104), "LIN"},
        {"X", AutoResult::FromCode(104), "LIN"},
        {"LINX", AutoResult::FromCode(104), "LIN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const TAutoCallResult r = Put(sweep, "TYPE", TAutoValue::Text(c.Text));
        EXPECT_EQ(r.Hr, c.Hr);
        // A refusal also names the interface it came from, so the error object is checked along
        // with the code.
        if (r.Hr != AutoResult::Ok) {
            EXPECT_EQ(r.Error().Description, "Data type error");
            EXPECT_EQ(r.Error().Interface, "ISCPI_SENSe_SWEep");
        }
        // The answer is the short keyword in capitals, whichever spelling was put: "segment" reads
        // back as SEGM. After a refusal it shows that the type was kept.
        EXPECT_EQ(Get(sweep, "TYPE").Value, TAutoValue::Text(c.Stored));
    }
}

TEST_F(StimulusNodes, DelayBandwidthAndAveragingAreClampedByTheChannel)
{
    const TAutoRef sense = Walk({{"SENSe", 1}});
    const TAutoRef time = Child(Child(sense, "SWEep"), "POINt");
    // The node takes seconds and the channel stores milliseconds: 0.5 s is 500 ms, which the
    // channel limits to 320, read back as 0.32 s.
    ASSERT_EQ(Put(time, "TIME", TAutoValue::R8(0.5)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Range().CommonDelay, 320);
    EXPECT_DOUBLE_EQ(R8Of(Get(time, "TIME")), 0.32);

    // The bandwidth is cut toward zero, then the channel picks its value;
    // what no int holds is refused with nothing changed.
    const TAutoRef bw = Child(sense, "BANDwidth");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row starts from what the row before left. 1000.9 is cut to 1000, and 999 is moved to
    // 1000 by the channel. The 3000 between them makes sure that 999 really causes a change. The
    // overflow rows must then keep that 1000, and -5 fits an int, so it is accepted and stored as
    // 0.
    const struct {
        double Put;
        HRESULT Hr;
        double Stored;
    } bandwidths[] = {{1000.9, AutoResult::Ok, 1000},
                      {3000, AutoResult::Ok, 3000},
                      {999, AutoResult::Ok, 1000},
                      {1e300, AutoResult::Overflow, 1000},
                      {nan, AutoResult::Overflow, 1000},
                      {-inf, AutoResult::Overflow, 1000},
                      {-5, AutoResult::Ok, 0}};
    for (const auto &c : bandwidths) {
        SCOPED_TRACE(c.Put);
        EXPECT_EQ(Put(bw, "RESolution", TAutoValue::R8(c.Put)).Hr, c.Hr);
        EXPECT_EQ(R8Of(Get(bw, "RESolution")), c.Stored);
    }

    const TAutoRef avg = Child(sense, "AVERage");
    // The average count is held between 1 and 999: 0 is raised to 1, 5000 is lowered to 999, and
    // 16 passes unchanged.
    for (const auto &[put, stored] : {std::pair{0, 1}, std::pair{5000, 999}, std::pair{16, 16}}) {
        ASSERT_EQ(Put(avg, "COUNt", TAutoValue::I4(put)).Hr, AutoResult::Ok);
        EXPECT_EQ(Get(avg, "COUNt").Value, TAutoValue::I4(stored)) << put;
    }
    // A number is accepted for a switch, 7 counting as on, and the read answers with a Boolean.
    ASSERT_EQ(Put(avg, "STATe", TAutoValue::I4(7)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(avg, "STATe").Value, TAutoValue::Bool(true));

    const TAutoRef rev = Child(Child(sense, "SWEep"), "REVerse");
    ASSERT_EQ(Put(rev, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Range().ReverseSweep);
    EXPECT_EQ(Get(rev, "STATe").Value, TAutoValue::Bool(true));
}

TEST_F(StimulusNodes, AverageClearRestartsEveryChannel)
{
    // SetAverageCount sets the running count that CURRent reads, which is separate from the COUNt
    // put in the test above. Each channel gets 5, so a reset to 0 can be seen on all four.
    for (int c = 0; c < 4; ++c) {
        Range(c).SetAveraging(true);
        Range(c).SetAverageCount(5);
    }
    const TAutoRef avg = Walk({{"SENSe", 1}, {"AVERage"}});
    EXPECT_EQ(Get(Walk({{"SENSe", 2}, {"AVERage"}}), "CURRent").Value, TAutoValue::I4(5));
    // The call is made on the node of SENSe(1), yet the counts of the other channels must be reset
    // too.
    ASSERT_EQ(Call(avg, "CLEar").Hr, AutoResult::Ok);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Range(c).AverageCount, 0) << c;
}

TEST_F(StimulusNodes, InstrumentKeywordsAndTheirRefusals)
{
    const TAutoRef rosc = Walk({{"SENSe", 1}, {"ROSCillator"}});
    const TAutoRef level = Walk({{"SOURce", 1}, {"POWer"}, {"LEVel"}});
    // Two nodes share the table. Node points to the one a row uses, and the loop compares that
    // address to choose the member name. A refused row expects the keyword stored by the last
    // accepted row of the same node, so the order matters.
    const struct {
        const TAutoRef *Node;
        const char *Text;
        HRESULT Hr;
        const char *Stored;
    } cases[] = {
        {&rosc, "ext", AutoResult::Ok, "EXT"},
        {&rosc, "E", AutoResult::FromCode(104), "EXT"},
        {&rosc, "Internal", AutoResult::Ok, "INT"},
        {&rosc, "INTX", AutoResult::FromCode(104), "INT"},
        {&level, "ROFF", AutoResult::Ok, "ROFF"},
        {&level, "low", AutoResult::Ok, "LOW"},
        {&level, "OFF", AutoResult::FromCode(104), "LOW"},
        {&level, "high", AutoResult::Ok, "HIGH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const char *member = c.Node == &rosc ? "SOURce" : "STATe";
        const TAutoCallResult r = Put(*c.Node, member, TAutoValue::Text(c.Text));
        EXPECT_EQ(r.Hr, c.Hr);
        if (r.Hr != AutoResult::Ok) {
            EXPECT_EQ(r.Error().Description, "Data type error");
        }
        EXPECT_EQ(Get(*c.Node, member).Value, TAutoValue::Text(c.Stored));
    }
    // The ROFF row turned the power off, and the LOW and HIGH rows after it must have turned it on
    // again.
    EXPECT_FALSE(Host.Scanner->RFOff);
}

TEST_F(StimulusNodes, SourcePowerIsRoundedAndClampedByTheChannel)
{
    const TAutoRef power = Walk({{"SOURce", 1}, {"POWer"}});
    const TAutoRef amplitude = Child(Child(power, "LEVel"), "IMMediate");
    // -10.004 is rounded to -10.0 by the channel, and the read gives the rounded value.
    ASSERT_EQ(Put(amplitude, "AMPLitude", TAutoValue::R8(-10.004)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(R8Of(Get(amplitude, "AMPLitude")), -10.0);

    const TAutoRef slope = Child(Child(power, "LEVel"), "SLOPe");
    // A slope of 5 is more than the channel allows. It is accepted and limited to a value above 0
    // and not over 2.
    ASSERT_EQ(Put(slope, "DATA", TAutoValue::R8(5)).Hr, AutoResult::Ok);
    const double stored = R8Of(Get(slope, "DATA"));
    EXPECT_GT(stored, 0);
    EXPECT_LE(stored, 2);
    // With no span there is nothing for a slope to act along, so the same put now stores 0.
    Range().SetSpan(0);
    ASSERT_EQ(Put(slope, "DATA", TAutoValue::R8(5)).Hr, AutoResult::Ok);
    EXPECT_EQ(R8Of(Get(slope, "DATA")), 0);

    ASSERT_EQ(Put(power, "STOP", TAutoValue::R8(-20)).Hr, AutoResult::Ok);
    // A start above the stop pulls the stop with it: with the stop at -20, a start of -5 leaves
    // both at -5.
    ASSERT_EQ(Put(power, "STARt", TAutoValue::R8(-5)).Hr, AutoResult::Ok);
    EXPECT_EQ(R8Of(Get(power, "STARt")), -5);
    EXPECT_EQ(R8Of(Get(power, "STOP")), -5);
    // Lowering the start does not move the stop back. The range is now -15 to -5, which gives the
    // centre -10 and the span 10.
    ASSERT_EQ(Put(power, "STARt", TAutoValue::R8(-15)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(R8Of(Get(power, "CENTer")), -10);
    EXPECT_DOUBLE_EQ(R8Of(Get(power, "SPAN")), 10);

    // The suffixes just outside ports 1 and 2 are refused.
    for (int port : {0, 3}) {
        const TAutoCallResult r = Get(power, "PORT", {TAutoValue::I4(port)});
        EXPECT_EQ(r.Hr, AutoResult::FromCode(114)) << port;
        EXPECT_EQ(r.Error().Description, "Header suffix out of range");
    }
    EXPECT_EQ(Child(power, "PORT")->Index(1), 0);
}

TEST_F(StimulusNodes, PortCorrectionIsOneSwitchAndItsDataAreInert)
{
    TCalibrator calibrator;
    // The nodes find the calibrator through this global pointer, which now points at a local
    // object. It is cleared at the end of the test, before that object is destroyed.
    Calibrator = &calibrator;
    const TAutoRef power = Walk({{"SOURce", 1}, {"POWer"}});
    const TAutoRef port1 = Child(Child(power, "PORT", {TAutoValue::I4(1)}), "CORRection");
    const TAutoRef port2 = Child(Child(power, "PORT", {TAutoValue::I4(2)}), "CORRection");
    EXPECT_EQ(Get(port1, "STATe").Value, TAutoValue::Bool(true));
    // The switch is turned off through port 2 and read through port 1, which shows that both stand
    // for one flag. The flag is inverted: STATe on means PowerCorrectionDisabled is false.
    ASSERT_EQ(Put(port2, "STATe", TAutoValue::I4(0)).Hr, AutoResult::Ok);
    EXPECT_TRUE(calibrator.PowerCorrectionDisabled);
    EXPECT_EQ(Get(port1, "STATe").Value, TAutoValue::Bool(false));
    ASSERT_EQ(Put(port1, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_FALSE(calibrator.PowerCorrectionDisabled);

    // Reading the data succeeds with an empty value, and a put is accepted without effect, so a
    // client script that uses them does not stop on an error.
    const TAutoCallResult data = Get(port1, "DATA");
    EXPECT_EQ(data.Hr, AutoResult::Ok);
    EXPECT_TRUE(data.Value.IsEmpty());
    EXPECT_EQ(Put(port1, "DATA", TAutoValue::Reals({1, 2, 3})).Hr, AutoResult::Ok);
    EXPECT_EQ(Call(Child(port1, "COLLect"), "ACQuire").Hr, AutoResult::Ok);
    // ACQuire has answered Ok, and the trigger mode is still hold, so no sweep was started by it.
    EXPECT_EQ(Host.Scanner->TriggerMode, TriggerHold);
    Calibrator = nullptr;
}

TEST_F(StimulusNodes, ServiceAnswersCapacitiesAndTheSelection)
{
    const TAutoRef service = Walk({{"SERVice"}});
    // The host shows two channel windows, so a third is refused by the getter itself, with an
    // error naming the service interface.
    const TAutoCallResult third = Get(service, "CHANnel", {TAutoValue::I4(3)});
    EXPECT_EQ(third.Hr, static_cast<HRESULT>(0x80040272u));
    EXPECT_EQ(third.Error().Interface, "ISCPI_SERVice");

    const TAutoRef second = Child(service, "CHANnel", {TAutoValue::I4(2)});
    // The list counts traces from 0, so index 1 in the second channel is what the service reports
    // as active trace 2.
    Host.List(1)->SetActive(1);
    // The channel's ACTive answers 1 although it is asked through channel 2, while the TRACe rows
    // belong to channel 2. The frequency limits are kept in MHz and reported in Hz.
    const struct {
        TAutoRef Node;
        const char *Member;
        TAutoValue Value;
    } cases[] = {
        {second, "COUNt", TAutoValue::I4(4)},
        {second, "ACTive", TAutoValue::I4(1)},
        {Child(second, "TRACe"), "ACTive", TAutoValue::I4(2)},
        {Child(second, "TRACe"), "COUNt", TAutoValue::I4(4)},
        {Child(service, "PORT"), "COUNt", TAutoValue::I4(1)},
        {Child(service, "SWEep"), "POINts", TAutoValue::I4(100001)},
        {Child(Child(service, "SWEep"), "FREQuency"), "MAXimum",
         TAutoValue::R8(DeviceMaxFrequency() * 1e6)},
        {Child(Child(service, "SWEep"), "FREQuency"), "MINimum",
         TAutoValue::R8(DeviceMinFrequency() * 1e6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Member);
        const TAutoCallResult r = Get(c.Node, c.Member);
        EXPECT_EQ(r.Hr, AutoResult::Ok);
        EXPECT_EQ(r.Value, c.Value);
    }
    // This rules out that the frequency rows above agreed because both sides were 0.
    EXPECT_GT(DeviceMaxFrequency(), 0);
}

// After an SCPI set, each get answers what its SCPI query answers.
TEST_F(StimulusNodes, GetsAnswerAsTheirQueriesAfterAnScpiSet)
{
    TScpiSession scpi(Host);
    // The nodes are made while the table is filled, before the first SCPI command is sent. Each
    // get must therefore read the channel as it is now, not a value kept from when the node was
    // made. The rows run in order on the same settings, so SPAN and CENT move the ends set
    // earlier.
    const struct {
        const char *Set;
        const char *Query;
        TAutoRef Node;
        const char *Member;
    } cases[] = {
        {"SENS2:FREQ:STAR 123.4E6", "SENS2:FREQ:STAR?", Walk({{"SENSe", 2}, {"FREQuency"}}),
         "STARt"},
        {"SENS2:FREQ:STOP 1.1E9", "SENS2:FREQ:STOP?", Walk({{"SENSe", 2}, {"FREQuency"}}), "STOP"},
        {"SENS2:FREQ:CENT 5E8", "SENS2:FREQ:CENT?", Walk({{"SENSe", 2}, {"FREQuency"}}), "CENTer"},
        {"SENS2:FREQ:SPAN 3E8", "SENS2:FREQ:SPAN?", Walk({{"SENSe", 2}, {"FREQuency"}}), "SPAN"},
        {"SENS2:SWE:POIN 77", "SENS2:SWE:POIN?", Walk({{"SENSe", 2}, {"SWEep"}}), "POINts"},
        {"SENS2:SWE:TYPE LOG", "SENS2:SWE:TYPE?", Walk({{"SENSe", 2}, {"SWEep"}}), "TYPE"},
        {"SENS2:SWE:POIN:TIME 0.0123", "SENS2:SWE:POIN:TIME?",
         Walk({{"SENSe", 2}, {"SWEep"}, {"POINt"}}), "TIME"},
        {"SENS2:BWID 300", "SENS2:BWID?", Walk({{"SENSe", 2}, {"BANDwidth"}}), "RESolution"},
        {"SENS2:AVER:COUN 33", "SENS2:AVER:COUN?", Walk({{"SENSe", 2}, {"AVERage"}}), "COUNt"},
        {"SENS2:AVER ON", "SENS2:AVER?", Walk({{"SENSe", 2}, {"AVERage"}}), "STATe"},
        {"SENS:ROSC:SOUR EXT", "SENS:ROSC:SOUR?", Walk({{"SENSe", 1}, {"ROSCillator"}}), "SOURce"},
        {"SOUR2:POW -12.345", "SOUR2:POW?",
         Walk({{"SOURce", 2}, {"POWer"}, {"LEVel"}, {"IMMediate"}}), "AMPLitude"},
        {"SOUR2:POW:SLOP 0.7", "SOUR2:POW:SLOP?",
         Walk({{"SOURce", 2}, {"POWer"}, {"LEVel"}, {"SLOPe"}}), "DATA"},
        {"SOUR2:POW:STAR -30", "SOUR2:POW:STAR?", Walk({{"SOURce", 2}, {"POWer"}}), "STARt"},
        {"SOUR2:POW:STOP -2", "SOUR2:POW:STOP?", Walk({{"SOURce", 2}, {"POWer"}}), "STOP"},
        {"SOUR2:POW:SPAN 8", "SOUR2:POW:SPAN?", Walk({{"SOURce", 2}, {"POWer"}}), "SPAN"},
        {"SOUR2:POW:CENT -9", "SOUR2:POW:CENT?", Walk({{"SOURce", 2}, {"POWer"}}), "CENTer"},
        {"SOUR:POW:STAT LOW", "SOUR:POW:STAT?", Walk({{"SOURce", 1}, {"POWer"}, {"LEVel"}}),
         "STATe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Set);
        scpi.Send(c.Set);
        // The reply is trimmed of its line end, which would spoil the comparison of texts.
        QString answer = QString::fromStdString(scpi.Send(c.Query)).trimmed();
        const TAutoCallResult r = Get(c.Node, c.Member);
        ASSERT_EQ(r.Hr, AutoResult::Ok);
        if (r.Value.Type() == TAutoType::Text) {
            // SCPI puts strings in quotes and the automation value has none. They are removed from
            // answer in place, so it cannot be const.
            EXPECT_EQ(r.Value.AsText(), answer.remove('"'));
        } else {
            double d = 0;
            ASSERT_EQ(ToR8(r.Value, d), AutoResult::Ok);
            // The reply is parsed back from text, so the numbers are compared with gtest's small
            // tolerance for doubles.
            EXPECT_DOUBLE_EQ(d, answer.toDouble()) << answer.toStdString();
        }
    }
    // A refused set would leave the old value, and query and get would still agree on it. The
    // empty error queue shows that the commands were accepted.
    EXPECT_TRUE(scpi.Errors().empty());
}
