// The trace commands of a channel: trace count and parameters, formats,
// formatted and complex data both ways against the closed forms of a known
// reflection, partial reads, memory and data math, the analysis functions
// and the marker statistics.

#include "Formats.h"
#include "MemoryList.h"
#include "TraceHost.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// A reflection whose magnitude and angle change from point to point.
TComplex Gamma(int i)
{
    // Over the 201 points of the default host the magnitude runs from 0.1 to 0.9 and the angle
    // from -170 to 130 degrees. Staying below 1 keeps SWR and impedance finite, and staying within
    // ±180 lets the phase be compared with atan2 without unwrapping.
    return Polar(0.1 + 0.004 * i, -170 + 1.5 * i);
}

} // namespace

TEST(TraceCommands, TraceCountAddsAndDeletesThroughTheList)
{
    TTraceHost host;
    TScpiSession s(host);
    TMeasureList &list = *host.GetMeasureList(0);
    // The host gives each channel one S11 trace, so this adds a second. The added trace becomes
    // the active one, and ActiveMeasurement counts from 0.
    EXPECT_EQ(s.Send("CALC1:PAR:COUN 2"), "");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ActiveMeasurement, 1);
    // Deleting the active trace must move the selection back to one that still exists, here index
    // 0.
    EXPECT_EQ(s.Send("CALC1:PAR:COUN 1;COUN?"), "1\n");
    EXPECT_EQ(list.ActiveMeasurement, 0);
    EXPECT_EQ(s.Send("CALC1:PAR:COUN 4;COUN?"), "4\n");
    // Outside 1..4 nothing changes.
    for (const char *bad : {"CALC1:PAR:COUN 0", "CALC1:PAR:COUN 5", "CALC1:PAR:COUN -3"}) {
        EXPECT_EQ(s.Send(bad), "");
        // Each pass expects exactly one entry, so this relies on Errors() emptying the queue as it
        // reads it.
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""})) << bad;
        EXPECT_EQ(list.Count(), 4) << bad;
    }
    // 1E12 does not fit a 32-bit integer, and it is reported as a numeric overflow rather than as
    // out of range like 0, 5 and -3.
    EXPECT_EQ(s.Send("CALC1:PAR:COUN 1E12"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"106,\"Numeric parameter overflow\""}));
    // Only trace 1 is left, so the suffix of TRAC2 names no trace: the query sends no answer and
    // queues an error.
    EXPECT_EQ(s.Send("CALC1:PAR:COUN 1;:CALC1:TRAC2:DATA:FDAT?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"202,\"Invalid trace index\""}));
}

TEST(TraceCommands, ParametersFormatsAndSelection)
{
    TTraceHost host;
    TScpiSession s(host);
    // Adding trace 2 also selects it, which is why the table has to select trace 1 before its
    // format rows.
    s.Send("CALC1:PAR:COUN 2");
    struct TCase {
        const char *Set;
        const char *Query;
        const char *Answer;
    };
    // The rows run in order on one session and each builds on the state left by those before it.
    // The answer is not always the keyword sent: RLOS and DRLO read back as MLOG, DSWR as SWR with
    // the time transform switched on, and an aperture of 50 is limited to 20.
    const TCase cases[] = {
        {"CALC1:PAR2:DEF POW", "CALC1:PAR2:DEF?", "S11\n"},
        {"CALC1:PAR2:DEF A", "CALC1:PAR2:DEF?", "A\n"},
        {"CALC1:PAR2:DEF S11", "CALC1:PAR2:DEF?", "S11\n"},
        {"CALC1:PAR1:SEL", "CALC1:FORM?", "MLOG\n"},
        {"CALC1:FORM SMIT", "CALC1:FORM?", "SMIT\n"},
        {"CALC1:FORM RLOS", "CALC1:FORM?", "MLOG\n"},
        {"CALC1:FORM CLOS", "CALC1:FORM?", "CLOS\n"},
        {"CALC1:FORM UPH", "CALC1:FORM?", "UPH\n"},
        {"CALC1:FORM DSWR", "CALC1:FORM?;:CALC1:TRAN:TIME:STAT?", "SWR;1\n"},
        {"CALC1:FORM DRLO", "CALC1:FORM?", "MLOG\n"},
        {"CALC1:PAR1:SPOR 2", "CALC1:PAR1:SPOR?", "1\n"},
        {"CALC1:CORR:EDEL:TIME 2 NS", "CALC1:CORR:EDEL:TIME?", "+2.000000000E-09\n"},
        {"CALC1:CORR:OFFS:PHAS 30", "CALC1:CORR:OFFS:PHAS?", "+3.000000000E+01\n"},
        {"CALC1:SMO:APER 50", "CALC1:SMO:APER?", "+2.000000000E+01\n"},
        {"CALC1:SMO ON", "CALC1:SMO?", "1\n"},
        {"CALC1:CONV:FUNC ADM", "CALC1:CONV:FUNC?", "ADM\n"},
        {"CALC1:CONV ON", "CALC1:CONV?", "1\n"},
        {"CALC1:PAR1:SEL", "CALC1:CORR:STAT?;:CALC1:TRAC2:CORR:STAT?", "NONE;NONE\n"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send(c.Query), c.Answer) << c.Set;
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    EXPECT_EQ(host.GetMeasureList(0)->ActiveMeasurement, 0);
    // A trace measuring a receiver has no conversion keyword.
    s.Send("CALC1:PAR1:DEF R");
    // A refused query gives an empty reply, without even a line feed, so the error queue is what
    // tells the refusal apart.
    EXPECT_EQ(s.Send("CALC1:CONV:FUNC?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
    // Off a linear sweep the distance formats leave the transform off.
    s.Send("CALC1:PAR1:DEF S11;:CALC1:FORM MLOG;:CALC1:TRAN:TIME:STAT OFF");
    // The transform was switched off just before, because the DSWR row of the table had turned it
    // on. Without that, the 0 expected below would not show that DSWR leaves it alone on a
    // logarithmic sweep.
    host.GetRange(0)->SetSweepType(SweepLog);
    EXPECT_EQ(s.Send("CALC1:FORM DSWR;FORM?;:CALC1:TRAN:TIME:STAT?"), "SWR;0\n");
}

TEST(TraceCommands, FormattedDataAgainstTheClosedForms)
{
    TTraceHost host;
    TScpiSession s(host);
    host.SetS11(Gamma);
    // Must equal the default point count of TTraceHost, as the reply is indexed up to 2 * n - 1.
    const int n = 201;
    struct TCase {
        const char *Format;
        // Plain function pointers, so the lambdas in the table must not capture anything.
        double (*First)(TComplex g);
        double (*Second)(TComplex g);
    };
    auto z = [](TComplex g) {
        // Z0 (1 + G) / (1 - G), Z0 = 50.
        const double d = (1 - g.Re) * (1 - g.Re) + g.Im * g.Im;
        // Resistance and reactance in ohms. For G = 0.5 + 0j, d is 0.25 and the result is 50 *
        // 0.75 / 0.25 = 150 and 0. The divisor is zero only at G = 1, which Gamma never reaches.
        return std::pair{50 * (1 - g.Re * g.Re - g.Im * g.Im) / d, 50 * 2 * g.Im / d};
    };
    // A static local can be used in a lambda without a capture. Naming z itself would need one,
    // and the lambda would then no longer convert to a function pointer.
    static auto zOf = z;
    const TCase cases[] = {
        {"MLOG", [](TComplex g) { return 20 * std::log10(std::hypot(g.Re, g.Im)); },
         [](TComplex) { return 0.0; }},
        {"PHAS", [](TComplex g) { return std::atan2(g.Im, g.Re) * 180 / std::numbers::pi; },
         [](TComplex) { return 0.0; }},
        {"SWR",
         [](TComplex g) {
             const double m = std::hypot(g.Re, g.Im);
             return (1 + m) / (1 - m);
         },
         [](TComplex) { return 0.0; }},
        {"SMIT", [](TComplex g) { return zOf(g).first; }, [](TComplex g) { return zOf(g).second; }},
    };
    for (const TCase &c : cases) {
        s.Send(std::string("CALC1:FORM ") + c.Format);
        const std::vector<double> v = Reals(s.Send("CALC1:DATA:FDAT?"));
        // Two numbers come for each point in every format; the scalar formats fill the second with
        // 0. The assertion stops the test before a short reply is read past its end.
        ASSERT_EQ(v.size(), 2u * n) << c.Format;
        for (int i = 0; i < n; ++i) {
            const TComplex g = Gamma(i);
            // The tolerance is absolute for values up to 1 and relative above. At point 200 the
            // SWR is 1.9 / 0.1 = 19, so 1.9e-6 is allowed.
            EXPECT_NEAR(v[2 * i], c.First(g), 1e-7 * std::max(1.0, std::fabs(c.First(g))))
                << c.Format << " point " << i;
            EXPECT_NEAR(v[2 * i + 1], c.Second(g), 1e-7 * std::max(1.0, std::fabs(c.Second(g))))
                << c.Format << " point " << i;
        }
    }
    // The trace suffix reaches another trace of the channel.
    s.Send("CALC1:PAR:COUN 2;:CALC1:PAR2:SEL;:CALC1:FORM PHAS;:CALC1:PAR1:SEL");
    // Trace 1 is selected again at this point, so phase values can only come from the suffix and
    // not from the active trace.
    const std::vector<double> phase = Reals(s.Send("CALC1:TRAC2:DATA:FDAT?"));
    ASSERT_EQ(phase.size(), 2u * n);
    // Index 20 is the first number of point 10, whose angle is -170 + 1.5 * 10 = -155 degrees.
    EXPECT_NEAR(phase[20], -170 + 15, 1e-9);
    EXPECT_TRUE(s.Errors().empty());
}

TEST(TraceCommands, GroupDelayIsAnsweredInSeconds)
{
    // 201 points from 100 to 300 MHz lie 1 MHz apart. With a delay of 2.5 ns the phase falls by
    // 360 * 1e6 * 2.5e-9 = 0.9 degrees per point, far below the 180 at which a step becomes
    // ambiguous. Over the sweep it goes from -90 to -270 degrees, so it also crosses the wrap at
    // -180.
    TTraceHost host(201, 100, 300);
    TScpiSession s(host);
    const double tau = 2.5e-9;
    const TRange &r = *host.GetRange(0);
    host.SetS11([&](int i) {
        // Point frequencies are held in MHz, while the delay is in seconds.
        const double f = r.Point(i)->Frequency * 1e6;
        return Polar(0.5, -360 * f * tau);
    });
    s.Send("CALC1:FORM GDEL");
    const std::vector<double> v = Reals(s.Send("CALC1:DATA:FDAT?"));
    ASSERT_EQ(v.size(), 402u);
    // Only points 5 to 195 are compared; the five at either end are left out.
    for (int i = 5; i < 196; ++i)
        EXPECT_NEAR(v[2 * i], tau, 1e-12) << i;
}

TEST(TraceCommands, ComplexDataWrittenAndReadBackBitEqual)
{
    TTraceHost host(11);
    TScpiSession s(host);
    // Thirds and fractions of pi have no short decimal form. Join writes 17 significant digits,
    // enough to restore any double exactly, so the comparisons below can demand equality.
    std::vector<double> values;
    for (int i = 0; i < 11; ++i)
        values.insert(values.end(), {0.1 / 3 * (i + 1), -std::numbers::pi / (i + 7)});
    // SwappedBlock copies the bytes unconverted, so the block has to arrive in this machine's byte
    // order. The marker at 100 MHz sits on point 0.
    s.Send("FORM:DATA REAL;:FORM:BORD SWAP;:CALC1:MARK1 ON;:CALC1:MARK1:X 100E6");
    EXPECT_EQ(s.Send("CALC1:DATA:SDAT " + Join(values)), "");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(SwappedBlock(s.Send("CALC1:DATA:SDAT?")), values);
    // The marker reads the new data (a real list stays ASCII).
    const std::vector<double> y = Reals(s.Send("CALC1:MARK1:Y?"));
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], 20 * std::log10(std::hypot(values[0], values[1])), 1e-8);
    EXPECT_EQ(SwappedBlock(s.Send("CALC1:TRAC1:DATA:SDAT?")), values);

    // A list of the wrong length changes nothing.
    values.pop_back();
    // 21 numbers instead of 22, so the last point lacks its imaginary part.
    EXPECT_EQ(s.Send("CALC1:DATA:SDAT " + Join(values)), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-220,\"Parameter error\""}));
    // The last number is still the imaginary part of point 10 from the first write, -pi / (10 +
    // 7).
    EXPECT_NEAR(SwappedBlock(s.Send("CALC1:DATA:SDAT?")).back(), -std::numbers::pi / 17, 1e-15);

    // The stimulus axis in Hz.
    const std::vector<double> x = SwappedBlock(s.Send("CALC1:DATA:XAX?"));
    ASSERT_EQ(x.size(), 11u);
    EXPECT_NEAR(x.front(), 100e6, 1e-3);
    EXPECT_NEAR(x.back(), 300e6, 1e-3);
}

TEST(TraceCommands, MemoryDataAndDataMath)
{
    TTraceHost host(11);
    TScpiSession s(host);
    TMeasurement &t = host.Trace();
    host.SetS11([](int i) { return TComplex{0.5, 0.01 * i}; });
    // Without a memory trace: two zeros, and writes fail.
    EXPECT_EQ(s.Send("CALC1:DATA:FMEM?;SMEM?"), "+0.000000000E+00,+0.000000000E+00;"
                                                "+0.000000000E+00,+0.000000000E+00\n");
    // 22 numbers are the right length for 11 points, so the refusal comes from the absent memory
    // and not from the count.
    s.Send("CALC1:DATA:SMEM " + Join(std::vector<double>(22, 0.25)));
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-220,\"Parameter error\""}));
    // Without a memory the function stays at NORM, and no error is queued: the next check of
    // Errors() expects it empty.
    EXPECT_EQ(s.Send("CALC1:MATH:FUNC DIV;FUNC?"), "NORM\n");

    EXPECT_EQ(s.Send("CALC1:MATH:MEM;:CALC1:MATH:FUNC DIV;FUNC?"), "DIV\n");
    host.SetS11([](int i) { return TComplex{0.25, 0.02 * i}; });
    // Storing again replaces the memory instead of adding one: the count stays 1 and the values
    // are those of the second SetS11, with 0.02 * 10 = 0.2 as the last.
    s.Send("CALC1:MATH:FUNC NORM;:CALC1:MATH:MEM");
    ASSERT_EQ(t.Memories->Count(), 1);
    const std::vector<double> memory = Reals(s.Send("CALC1:DATA:SMEM?"));
    ASSERT_EQ(memory.size(), 22u);
    EXPECT_DOUBLE_EQ(memory[0], 0.25);
    EXPECT_DOUBLE_EQ(memory[21], 0.2);

    std::vector<double> written;
    // Multiples of 1/16 are exact in binary and short in decimal, so they survive the ASCII answer
    // and can be compared for equality.
    for (int i = 0; i < 11; ++i)
        written.insert(written.end(), {0.125, -0.0625 * i});
    EXPECT_EQ(s.Send("CALC1:DATA:SMEM " + Join(written)), "");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(Reals(s.Send("CALC1:DATA:SMEM?")), written);

    EXPECT_EQ(s.Send("CALC1:MATH:DEL;:CALC1:DATA:FMEM?"), "+0.000000000E+00,+0.000000000E+00\n");
    EXPECT_EQ(t.Memories->Count(), 0);
}

TEST(TraceCommands, PartialReadsAndTheUpdateWindow)
{
    TTraceHost host;
    TScpiSession s(host);
    host.SetS11(Gamma);
    s.Send("CALC1:FORM POL");
    // In the POL format each point is answered as its real and imaginary part.
    const std::string first2 = ScpiReal(Gamma(0).Re) + "," + ScpiReal(Gamma(0).Im) + "," +
                               ScpiReal(Gamma(1).Re) + "," + ScpiReal(Gamma(1).Im) + "\n";
    struct TCase {
        const char *Query;
        std::string Answer;
        const char *Error;
    };
    // A request past the last point, such as 199 + 5 > 201, is expected to answer points 0 and 1.
    // 200 + 1 just fits and gives point 200 itself, while a count of zero is refused.
    const TCase cases[] = {
        {"CALC1:TRAC1:DATA:PART? 199,5", first2, nullptr},
        // The sum would wrap to 2 in 32 bits.
        {"CALC1:TRAC1:DATA:PART? 4294967295,3", first2, nullptr},
        {"CALC1:TRAC1:DATA:PART? 200,1",
         ScpiReal(Gamma(200).Re) + "," + ScpiReal(Gamma(200).Im) + "\n", nullptr},
        {"CALC1:TRAC1:DATA:PART? 0,0", "", "403,\"Query ignored\""},
    };
    for (const TCase &c : cases) {
        const std::string reply = s.Send(c.Query);
        // Both sides go through Reals, so the numbers are compared by value rather than by their
        // text.
        const std::vector<double> got = Reals(reply), want = Reals(c.Answer);
        ASSERT_EQ(got.size(), want.size()) << c.Query;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], want[k], 1e-9) << c.Query;
        // Read once into a variable, as reading empties the queue.
        const std::vector<std::string> errors = s.Errors();
        if (c.Error)
            EXPECT_EQ(errors, (std::vector<std::string>{c.Error})) << c.Query;
        else
            EXPECT_TRUE(errors.empty()) << c.Query;
    }

    // The update window is handed out as text.
    const std::string update = s.Send("CALC1:DATA:UPD?");
    int a = -1, b = -1, c = -1;
    EXPECT_EQ(std::sscanf(update.c_str(), "%d,%d,%d", &a, &b, &c), 3) << update;
}

TEST(TraceCommands, AnalysisFunctionsAndMarkerStatistics)
{
    TTraceHost host;
    TScpiSession s(host);
    // A single maximum at point 37 (174 MHz), of magnitude 0.9.
    host.SetS11([](int i) { return TComplex{i == 37 ? 0.9 : 0.1 + 0.001 * i, 0}; });
    EXPECT_EQ(s.Send("CALC1:FUNC:TYPE?"), "PTP\n");
    // No analysis has been executed yet, so there is no result to hand out.
    EXPECT_EQ(s.Send("CALC1:FUNC:DATA?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
    s.Send("CALC1:FUNC:TYPE MAX;EXEC");
    EXPECT_EQ(s.Send("CALC1:FUNC:POIN?"), "1\n");
    const std::vector<double> result = Reals(s.Send("CALC1:FUNC:DATA?"));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NEAR(result[0], 20 * std::log10(0.9), 1e-9);
    // The points are 1 MHz apart from 100 MHz, so point 37 lies at 137 MHz. The result is a value
    // followed by its stimulus in Hz.
    EXPECT_NEAR(result[1], 137e6, 1e-3);

    struct TCase {
        const char *Set;
        const char *Query;
        std::string Answer;
    };
    // These settings stay in force after the loop: the search below depends on the range of 150 to
    // 250 MHz being set and switched on.
    const TCase cases[] = {
        {"CALC1:FUNC:DOM:STAR 150 MHZ", "CALC1:FUNC:DOM:STAR?", ScpiReal(150e6)},
        {"CALC1:FUNC:DOM:STOP 2.5E8", "CALC1:FUNC:DOM:STOP?", ScpiReal(250e6)},
        {"CALC1:FUNC:DOM ON", "CALC1:FUNC:DOM?", "1"},
        {"CALC1:FUNC:DOM:COUP ON", "CALC1:FUNC:DOM:COUP?", "1"},
        {"CALC1:FUNC:PEXC 6", "CALC1:FUNC:PEXC?", ScpiReal(6)},
        {"CALC1:FUNC:PPOL BOTH", "CALC1:FUNC:PPOL?", "BOTH"},
        {"CALC1:FUNC:TARG -12", "CALC1:FUNC:TARG?", ScpiReal(-12)},
        {"CALC1:FUNC:TTR NEG", "CALC1:FUNC:TTR?", "NEG"},
        {"CALC1:MST:DOM:STAR 2", "CALC1:MST:DOM:STAR?", "2"},
        {"CALC1:MST:DOM:STOP 7", "CALC1:MST:DOM:STOP?", "7"},
        {"CALC1:MST ON", "CALC1:MST?", "1"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send(c.Query), c.Answer + "\n") << c.Set;
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    // With the range on, the maximum is searched inside it only.
    s.Send("CALC1:FUNC:TYPE MAX;EXEC");
    // The peak at 137 MHz is now outside. The rest of the trace rises with the index, so the
    // maximum is at the upper edge, point 150.
    EXPECT_NEAR(Reals(s.Send("CALC1:FUNC:DATA?"))[1], 250e6, 1e-3);
    // The statistics range needs both markers: it stays off without them.
    EXPECT_EQ(s.Send("CALC1:MST:DOM ON;DOM?"), "0\n");
    const std::vector<double> stats = Reals(s.Send("CALC1:MST:DATA?"));
    ASSERT_EQ(stats.size(), 3u);
    // The third number is the peak-to-peak value. It spans the whole trace, from 0.1 at point 0 to
    // 0.9 at point 37, about 19.08 dB, although the analysis range excludes both points.
    EXPECT_NEAR(stats[2], 20 * std::log10(0.9) - 20 * std::log10(0.1), 1e-7);
}
