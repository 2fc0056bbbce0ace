// The stimulus commands of a channel against the channel model of a demo
// model: units, MINimum/MAXimum through the setters' clamping, suffix and
// parameter checks, the segment list and the inert offset vocabulary.

#include "DeviceLimits.h"
#include "Range.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

// Drives the channel's stimulus commands as a client would: text goes through a TScpiSession to a
// TFakeHost, and the tests compare the reply, the queued errors and the TRange that SENS1
// addresses. Each test builds its own host and session, but the cases of a table share them and
// run in order, so settings carry over from row to row. Errors() must empty the queue as it reads
// it, since the loops expect exactly one error per bad message. Clients speak Hz, while TRange
// holds MHz.
TEST(StimulusCommands, SettersAndQueriesInClientUnits)
{
    TFakeHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    // The device limits are in MHz and the replies in Hz, hence the factor 1e6.
    const double low = DeviceMinFrequency() * 1e6, high = DeviceMaxFrequency() * 1e6;
    struct TCase {
        const char *Set;
        const char *Query;
        std::string Answer;
    };
    // Some rows read a value derived from the one set: a start of 1E9 with a stop of 2 GHz gives
    // the centre 1.5E9. Out-of-range numbers are pulled to the nearest limit without an error, so
    // an averaging count of 0 reads 1 and 5000 reads 999. The slope and offset rows are accepted
    // yet read back unchanged.
    const TCase cases[] = {
        {"SENS1:FREQ:STAR MIN", "SENS1:FREQ:STAR?", ScpiReal(low)},
        {"SENS1:FREQ:STOP MAX", "SENS:FREQ:STOP?", ScpiReal(high)},
        {"SENS1:FREQ:STAR 1E9;STOP 2GHZ", "SENS1:FREQ:CENT?", ScpiReal(1.5e9)},
        {"SENS1:FREQ:SPAN 200 MHZ", "SENS1:FREQ:SPAN?", ScpiReal(2e8)},
        {"SENS1:FREQ:CW 1.25E9", "SENS1:FREQ:FIX?", ScpiReal(1.25e9)},
        {"SENS1:SWE:POIN 401", "SENS1:SWE:POIN?", "401"},
        {"SENS1:SWE:TYPE LOG", "SENS1:SWE:TYPE?", "LOG"},
        {"SENS1:SWE:TYPE LIN", "SENS1:SWE:TYPE?", "LIN"},
        {"SENS1:SWE:POIN:TIME 1 MS", "SENS1:SWE:POIN:TIME?", ScpiReal(1e-3)},
        {"SENS1:SWE:POIN:TIME MAX", "SENS1:SWE:POIN:TIME?", ScpiReal(0.32)},
        {"SENS1:AVER:COUN 0", "SENS1:AVER:COUN?", "1"},
        {"SENS1:AVER:COUN 5000", "SENS1:AVER:COUN?", "999"},
        {"SENS1:AVER ON", "SENS1:AVER?", "1"},
        {"SENS1:BAND MIN", "SENS1:BWID?", ScpiReal(DeviceMinIFBandwidth())},
        {"SENS1:BAND MAX", "SENS1:BAND?", ScpiReal(DeviceMaxIFBandwidth())},
        // Far beyond any integer: clamped before it is cut to whole Hz.
        {"SENS1:BAND 1E40", "SENS1:BAND?", ScpiReal(DeviceMaxIFBandwidth())},
        {"SENS1:BAND 950", "SENS1:BAND?", ScpiReal(1000)},
        {"SOUR1:POW MIN", "SOUR1:POW?", ScpiReal(DeviceMinPower())},
        {"SOUR1:POW:STAR MIN;STOP MAX", "SOUR1:POW:CENT?;SPAN?",
         ScpiReal((DeviceMinPower() + DeviceMaxPower()) / 2) + ";" +
             ScpiReal(DeviceMaxPower() - DeviceMinPower())},
        {"SOUR1:POW:SLOP:STAT OFF", "SOUR1:POW:SLOP:STAT?", "1"},
        {"SENS1:OFFS:PORT1:MULT 7", "SENS1:OFFS:PORT1:MULT?;DIV?;OFFS?",
         ScpiReal(1) + ";" + ScpiReal(1) + ";" + ScpiReal(0)},
        {"SENS1:OFFS ON", "SENS1:OFFS?;:SENS1:OFFS:ADJ:PORT?", "0;1"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send(c.Query), c.Answer + "\n") << c.Set;
        // Checked after both messages, so an error from the setter shows here as well as one from
        // the query.
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    // The offset queries answer the port's frequency: the stimulus while
    // the offset mode is off.
    EXPECT_EQ(s.Send("SENS1:OFFS:PORT1:STAR?;STOP?"),
              ScpiReal(r.MinFrequency * 1e6) + ";" + ScpiReal(r.MaxFrequency * 1e6) + "\n");
}

TEST(StimulusCommands, SuffixAndParameterErrorsChangeNothing)
{
    TFakeHost host({1, 1, 1, 1});
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    s.Send("SENS1:FREQ:STAR 1E9");
    // Taken from the range after a valid setting; had the SENS5 row with 2E9 reached this channel,
    // the value would differ.
    const double start = r.MinFrequency;
    struct TCase {
        const char *Message;
        const char *Error;
    };
    // SENS5 with ON has two faults, a bad channel and a bad type, and must report the type:
    // parameters are judged before the channel. A point count of 1E20 is an error, unlike the 1E40
    // bandwidth above, which is clamped.
    const TCase cases[] = {
        {"SENS5:FREQ:STAR 2E9", "201,\"Invalid channel index\""},
        {"SENS5:FREQ:STAR ON", "-104,\"Data type error\""},
        {"SENS1:FREQ:STAR 2 DBM", "107,\"Wrong units in numeric data\""},
        {"SOUR1:POW:PORT3:CORR ON", "-114,\"Header suffix out of range\""},
        {"SENS1:OFFS:PORT3:STAR?", "-114,\"Header suffix out of range\""},
        {"SENS1:SWE:POIN 1E20", "106,\"Numeric parameter overflow\""},
    };
    for (const TCase &c : cases) {
        s.Send(c.Message);
        const std::vector<std::string> errors = s.Errors();
        ASSERT_EQ(errors.size(), 1u) << c.Message;
        // Compares just the number before the comma, such as 201 or -114; a different message text
        // does not fail the test.
        EXPECT_EQ(errors[0].substr(0, errors[0].find(',')),
                  std::string(c.Error).substr(0, std::string(c.Error).find(',')))
            << c.Message << ": " << errors[0];
        EXPECT_EQ(r.MinFrequency, start) << c.Message;
    }
    // The reference oscillator is the sweep engine's: its suffix is not
    // checked (and without a sweep engine the command cannot run).
    s.Send("SENS3:ROSC:SOUR EXT");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
}

TEST(StimulusCommands, PointsInASegmentSweep)
{
    TFakeHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    // The seven leading values are 5, the centre/span flag, the flags for IF bandwidth, power,
    // delay and sweep time, and the row count. With the flags at 0 a row is start, stop and
    // points.
    s.Send("SENS1:SEGM:DATA 5,0,0,0,0,0,2, 1E8,2E8,11, 3E8,4E8,21");
    s.Send("SENS1:SWE:TYPE SEGM");
    ASSERT_EQ(r.SweepMode, SweepSegm);
    // In a segment sweep the count comes from the table, 11 + 21 = 32. Setting 401 raises no error
    // and must also leave NPoints, the count outside segment mode, at 201.
    EXPECT_EQ(s.Send("SENS1:SWE:POIN 401;POIN?"), "32\n");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(r.NPoints, 201);
}

TEST(StimulusCommands, SegmentList)
{
    TFakeHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    s.Send("SENS1:SEGM:DATA 5,0,0,0,0,0,1,1E8,2E8,11");
    EXPECT_TRUE(s.Errors().empty());
    ASSERT_EQ(r.SegmentCount(), 1);
    EXPECT_DOUBLE_EQ(r.SegmentStart(0), 100.0);
    EXPECT_DOUBLE_EQ(r.SegmentStop(0), 200.0);
    EXPECT_EQ(r.SegmentPoints(0), 11);

    // Per-segment IF bandwidth and delay (s): the query carries the columns
    // the flags call for.
    s.Send("SENS1:SEGM:DATA 5,1,1,0,1,0,2, 1.5E8,1E8,21,1000,0.001, 3.5E8,1E8,31,3000,0");
    EXPECT_TRUE(s.Errors().empty());
    // The rows went in as centre and span but come back as start and stop, with the second value
    // 0: centre 1.5E8 and span 1E8 answer 1E8 and 2E8.
    EXPECT_EQ(s.Send("SENS1:SEGM:DATA?"),
              "+5.000000000E+00,+0.000000000E+00,+1.000000000E+00,+0.000000000E+00,"
              "+1.000000000E+00,+0.000000000E+00,+2.000000000E+00,"
              "+1.000000000E+08,+2.000000000E+08,+2.100000000E+01,+1.000000000E+03,"
              "+1.000000000E-03,"
              "+3.000000000E+08,+4.000000000E+08,+3.100000000E+01,+3.000000000E+03,"
              "+0.000000000E+00\n");

    // Each refusal reports 215 and leaves table and flags as they were.
    const std::vector<TSegment> before = r.Segments;
    const char *refused[] = {
        "SENS1:SEGM:DATA 5,0,0,0,0,0,1",               // fewer than 8 values
        "SENS1:SEGM:DATA 5,0,0,0,0,0,2,1E6,2E6,11",    // N = 2, one row
        "SENS1:SEGM:DATA 5,0,0,1,0,0,1,1E6,2E6,11",    // power flag, no column
        "SENS1:SEGM:DATA 5,0,0,0,0,0,0,1E6",           // N = 0
        "SENS1:SEGM:DATA 5,0,0,0,0,0,202,1E6,2E6,11",  // N beyond 201
        "SENS1:SEGM:DATA 5,0,0,0,0,0,1E30,1E6,2E6,11", // N no integer holds
        "SENS1:SEGM:DATA 5,0,0,0,0,1,1,1E6,2E6,11",    // sweep-time column missing
    };
    for (const char *m : refused) {
        s.Send(m);
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"215,\"Invalid segment data\""})) << m;
        // The refused messages carry 0 for IF bandwidth and delay, so flags written before the
        // rows were checked would show here.
        EXPECT_TRUE(r.SegmentListIFBW && !r.SegmentListPower && r.SegmentListDelay) << m;
        ASSERT_EQ(r.SegmentCount(), 2) << m;
        EXPECT_EQ(r.SegmentPoints(1), before[1].Points) << m;
    }
}

TEST(StimulusCommands, SegmentRowsBeyondTheFreePointsRestoreTheTable)
{
    TFakeHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    s.Send("SENS1:SEGM:DATA 5,0,0,0,0,0,1,1E8,2E8,11");
    ASSERT_EQ(r.SegmentCount(), 1);
    // Two segments that want every point the device has: the second
    // cannot be inserted.
    const std::string all = std::to_string(MaxPointCount());
    // The row count and columns are right, so the refusal can come only while inserting: the first
    // row takes all the points and leaves none for the second.
    s.Send("SENS1:SEGM:DATA 5,0,1,0,0,0,3,1E8,2E8," + all + ",1000,3E8,4E8," + all +
           ",1000,5E8,6E8,11,1000");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"215,\"Invalid segment data\""}));
    ASSERT_EQ(r.SegmentCount(), 1);
    EXPECT_EQ(r.SegmentPoints(0), 11);
    // The refused message had this flag on, so the flags must be restored along with the rows.
    EXPECT_FALSE(r.SegmentListIFBW);
}

TEST(StimulusCommands, FrequencyListInEveryDataFormat)
{
    TFakeHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    s.Send("SENS1:FREQ:STAR 1E8;STOP 2E8;:SENS1:SWE:POIN 3");
    ASSERT_EQ(r.PointCount(), 3);
    EXPECT_EQ(s.Send("SENS1:FREQ:DATA?"), ScpiReal(r.Point(0)->Frequency * 1e6) + "," +
                                              ScpiReal(r.Point(1)->Frequency * 1e6) + "," +
                                              ScpiReal(r.Point(2)->Frequency * 1e6) + "\n");
    const std::string real = s.Send("FORM:DATA REAL;:SENS1:FREQ:DATA?");
    // A 10-byte block header, 3 points of 8 bytes each, and the closing newline. The header is #8,
    // meaning eight length digits, then 00000024.
    ASSERT_EQ(real.size(), 10u + 24 + 1);
    EXPECT_EQ(real.substr(0, 10), "#800000024");
    // Big-endian IEEE doubles by default.
    const double f0 = r.Point(0)->Frequency * 1e6;
    std::uint64_t bits = 0;
    // Shifting the earlier bytes up puts the first byte on top. The cast to unsigned char keeps
    // bytes above 127 from being sign-extended over the others.
    for (int b = 0; b < 8; ++b)
        bits = bits << 8 | static_cast<unsigned char>(real[10 + static_cast<std::size_t>(b)]);
    // Exact equality holds because the binary format carries the double's bits without rounding to
    // decimal text.
    EXPECT_EQ(std::bit_cast<double>(bits), f0);
}
