// The limit and ripple-limit commands: the tables as number lists (and
// their refusal before anything changes), offsets, pass/fail and the
// reports against the interpolation worked out here.

#include "LimitLine.h"
#include "TraceHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const std::vector<std::string> InvalidLimitData{"214,\"Invalid limit data\""};

// A trace of 201 points at 100..300 MHz (1 MHz apart) whose values in dB
// are given per point.
void SetDb(TTraceHost &host, double (*db)(int))
{
    host.SetS11([db](int i) { return TComplex{std::pow(10.0, db(i) / 20), 0}; });
}

std::string ListText(const std::vector<double> &v)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // a literal added in front of a temporary string.
    std::string text;
    for (double x : v) {
        if (!text.empty())
            text += ',';
        text += ScpiReal(x);
    }
    return text;
}

} // namespace

TEST(LimitCommands, TableRoundTripAndRefusedLists)
{
    TTraceHost host;
    TScpiSession s(host);
    const TLimitLine &line = *host.Active().LimitLine;
    const std::vector<double> table{2, 1, 1.2e8, 1.8e8, -10, -12, 2, 1.5e8, 2.5e8, -30, -20};
    EXPECT_EQ(s.Send("CALC1:LIM:DATA " + ListText(table)), "");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.Send("CALC1:LIM:DATA?"), ListText(table) + "\n");
    ASSERT_EQ(line.SegmentCount(), 2);
    EXPECT_EQ(line.GetLimitType(0), LimitMax); // code 1 is an upper limit
    EXPECT_EQ(line.GetLimitType(1), LimitMin);
    s.Send("CALC1:LIM:OFFS:STIM 1 MHZ;AMPL -2");
    EXPECT_EQ(s.Send("CALC1:LIM:OFFS:STIM?;AMPL?"), ScpiReal(1e6) + ";" + ScpiReal(-2) + "\n");

    // Refused lists leave table and offsets as they were.
    const char *refused[] = {
        "CALC1:LIM:DATA 2,1,1e9,2e9,-10,-10",                           // 6 reals, 11 expected
        "CALC1:LIM:DATA 2,1,1.2e8,1.8e8,-10,-12,3,1.5e8,2.5e8,-30,-20", // type 3
        "CALC1:LIM:DATA 1,-1,1.2e8,1.8e8,-10,-12",                      // type -1
        "CALC1:LIM:DATA -1",                                            // negative count
        "CALC1:LIM:DATA 20000", // more segments than a table holds
    };
    for (const char *text : refused) {
        EXPECT_EQ(s.Send(text), "") << text;
        EXPECT_EQ(s.Errors(), InvalidLimitData) << text;
        EXPECT_EQ(s.Send("CALC1:LIM:DATA?"), ListText(table) + "\n") << text;
        EXPECT_EQ(line.StimulusOffset, 1) << text;
    }
    // A single 0 empties the table and zeroes the offsets.
    EXPECT_EQ(s.Send("CALC1:LIM:DATA 0;DATA?"), ScpiReal(0) + "\n");
    EXPECT_EQ(line.StimulusOffset, 0);
    EXPECT_EQ(line.ResponseOffset, 0);
    EXPECT_EQ(s.Send("CALC1:LIM:OFFS:MARK"), "");
    EXPECT_TRUE(s.Errors().empty());
}

TEST(LimitCommands, NumbersThatAreNoneOrInfiniteAreRefusedAndChangeNoTable)
{
    TTraceHost host;
    TScpiSession s(host);
    const struct {
        const char *Command; // with X where the bad number goes
        std::vector<double> Table;
    } tables[] = {
        {"CALC1:LIM:DATA 1,1,X,2e9,-10,-10", {1, 1, 1.2e8, 1.8e8, -10, -12}},
        {"CALC1:LIM:DATA 1,1,1.2e8,1.8e8,X,-12", {1, 1, 1.2e8, 1.8e8, -10, -12}},
        {"CALC1:RLIM:DATA 1,1,1.1e8,X,2", {1, 1, 1.1e8, 1.5e8, 2}},
    };
    for (const auto &t : tables) {
        const std::string head = std::string(t.Command).substr(0, std::string(t.Command).find(' '));
        ASSERT_EQ(s.Send(head + " " + ListText(t.Table)), "");
        for (const char *bad : {"NAN", "INF", "-INF", "1E400"}) {
            std::string text = t.Command;
            text.replace(text.find('X'), 1, bad);
            EXPECT_EQ(s.Send(text), "") << text;
            EXPECT_EQ(s.Errors().size(), 1u) << text;
            EXPECT_EQ(s.Send(head + "?"), ListText(t.Table) + "\n") << text;
        }
    }
}

TEST(LimitCommands, ReportAllFollowsTheInterpolation)
{
    TTraceHost host;
    TScpiSession s(host);
    SetDb(host, [](int i) { return -15 + 0.05 * i; });
    // Without segments every point is untested.
    std::vector<double> all = Reals(s.Send("CALC1:LIM:REP:ALL?"));
    ASSERT_EQ(all.size(), 804u);
    for (int i = 0; i < 201; ++i) {
        EXPECT_NEAR(all[4 * i], (100 + i) * 1e6, 1e-3);
        EXPECT_EQ(all[4 * i + 1], -1);
    }

    struct TSegment {
        int Code; // 1 upper, 2 lower
        double X0, X1, Y0, Y1;
    };
    const TSegment segments[] = {{1, 120e6, 220e6, -8, -4}, {2, 180e6, 280e6, -20, -16}};
    const double dx = 10e6, dy = 1; // the offsets
    s.Send("CALC1:LIM:DATA 2,1,120e6,220e6,-8,-4,2,180e6,280e6,-20,-16");
    s.Send("CALC1:LIM:OFFS:STIM 10E6;AMPL 1");
    all = Reals(s.Send("CALC1:LIM:REP:ALL?"));
    ASSERT_EQ(all.size(), 804u);

    // The records as worked out from the segments: a segment covers the
    // points from the last one at or below its shifted begin up to (not
    // including) the last one at or below its shifted end.
    std::vector<double> want(804, 0.0);
    for (int i = 0; i < 201; ++i) {
        want[4 * i] = (100 + i) * 1e6;
        want[4 * i + 1] = -1;
    }
    auto index = [](double hz) {
        return std::clamp(int(std::floor(hz / 1e6 + 1e-9)) - 100, 0, 200);
    };
    for (const TSegment &g : segments) {
        const double x0 = g.X0 + dx, x1 = g.X1 + dx, y0 = g.Y0 + dy, y1 = g.Y1 + dy;
        for (int i = index(x0); i < index(x1); ++i) {
            const double x = (100 + i) * 1e6;
            const double limit = y0 + (x - x0) / (x1 - x0) * (y1 - y0);
            const double value = -15 + 0.05 * i;
            want[4 * i + (g.Code == 1 ? 2 : 3)] = limit;
            want[4 * i + 1] = g.Code == 1 ? (value <= limit) : (value >= limit);
        }
    }
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(all[k], want[k], 1e-6 * std::max(1.0, std::fabs(want[k]))) << k;
}

TEST(LimitCommands, PassFailAndFailingPoints)
{
    TTraceHost host;
    TScpiSession s(host);
    // -20 dB everywhere but points 50..52 (150..152 MHz) at -5 dB.
    SetDb(host, [](int i) { return i >= 50 && i <= 52 ? -5.0 : -20.0; });
    s.Send("CALC1:LIM:DATA 1,1,120e6,180e6,-10,-10");
    EXPECT_EQ(s.Send("CALC1:LIM:FAIL?"), "0\n"); // the test is off
    EXPECT_EQ(s.Send("CALC1:LIM ON;:CALC1:LIM:STAT?;FAIL?;REP:POIN?"), "1;1;3\n");
    EXPECT_EQ(s.Send("CALC1:LIM:REP?"),
              ScpiReal(150e6) + "," + ScpiReal(151e6) + "," + ScpiReal(152e6) + "\n");
    EXPECT_EQ(s.Send("CALC1:LIM:DISP ON;DISP?"), "1\n");
    // Raised by the response offset the line passes again.
    EXPECT_EQ(s.Send("CALC1:LIM:OFFS:AMPL 6;:CALC1:LIM:FAIL?;REP:POIN?"), "0;0\n");
    EXPECT_EQ(s.Send("CALC1:LIM:REP?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
}

TEST(LimitCommands, RippleTableAndReport)
{
    TTraceHost host;
    TScpiSession s(host);
    SetDb(host, [](int i) {
        switch (i) {
        case 25: // 125 MHz
            return -3.0;
        case 30:
            return -7.0;
        case 80: // inside the segment that is off
            return 10.0;
        case 170:
            return -4.5;
        default:
            return -5.0;
        }
    });
    const std::vector<double> table{3, 1, 110e6, 150e6, 2, 0, 160e6, 200e6, 1, 1, 250e6, 290e6, 1};
    EXPECT_EQ(s.Send("CALC1:RLIM:DATA " + ListText(table)), "");
    EXPECT_EQ(s.Send("CALC1:RLIM:DATA?"), ListText(table) + "\n");
    s.Send("CALC1:RLIM ON");
    const std::vector<double> report = Reals(s.Send("CALC1:RLIM:REP?"));
    const std::vector<double> want{2, 1, 4, 1, 3, 0.5, 0};
    ASSERT_EQ(report.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(report[k], want[k], 1e-9) << k;
    EXPECT_EQ(s.Send("CALC1:RLIM:FAIL?;:CALC1:RLIM?"), "1;1\n");
    EXPECT_EQ(s.Send("CALC1:RLIM OFF;:CALC1:RLIM:FAIL?"), "0\n");

    EXPECT_EQ(s.Send("CALC1:RLIM:DATA 1,2,110e6,150e6,2"), "");
    EXPECT_EQ(s.Errors(), InvalidLimitData);
    EXPECT_EQ(s.Send("CALC1:RLIM:DATA?"), ListText(table) + "\n");

    EXPECT_EQ(s.Send("CALC1:RLIM:DISP:VAL ABS;VAL?"), "OFF\n");
    EXPECT_EQ(s.Send("CALC1:RLIM:DISP:SEL 3;SEL?"), "1\n");
    EXPECT_EQ(s.Send("CALC1:RLIM:DISP:LINE ON;LINE?"), "1\n");
    EXPECT_TRUE(s.Errors().empty());
}
