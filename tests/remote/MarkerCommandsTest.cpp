// The marker commands of a channel's active trace: counting, switching and
// activating markers, the reference marker's relative read-out, moving and
// reading markers, searches, and the bandwidth read-out against a response
// whose crossings are known.

#include "TraceHost.h"

#include <gtest/gtest.h>

namespace
{

// A band-pass response in dB: 0 dB at 200 MHz, falling 0.1 dB per MHz.
TComplex Triangle(const TRange &r, int i)
{
    const double db = -0.1 * std::fabs(r.Point(i)->Frequency - 200);
    return {std::pow(10.0, db / 20), 0};
}

const std::vector<std::string> MarkerNotActive{"204,\"Marker is not active\""};

} // namespace

TEST(MarkerCommands, CountStateAndActivation)
{
    TTraceHost host;
    TScpiSession s(host);
    TMarkerList &list = *host.Active().Markers;
    EXPECT_EQ(s.Send("CALC1:MARK3:ACT;:CALC1:MARK:COUN?"), "3\n");
    EXPECT_EQ(list.ActiveMarker, 2);
    EXPECT_EQ(s.Send("CALC1:MARK3?;MARK4?"), "1;0\n");

    // Markers 1..4 at distinct places, marker 1 active: switching marker 2
    // off deletes the active marker three times.
    s.Send("CALC1:MARK4 ON");
    for (int k = 1; k <= 4; ++k)
        s.Send("CALC1:MARK" + std::to_string(k) + ":X " + std::to_string(100 + 40 * k) + "E6");
    s.Send("CALC1:MARK1:ACT");
    EXPECT_EQ(s.Send("CALC1:MARK2 OFF;:CALC1:MARK:COUN?"), "1\n");
    EXPECT_EQ(s.Send("CALC1:MARK1:X?"), ScpiReal(260e6) + "\n");

    struct TCase {
        const char *Set;
        const char *Count;
    };
    const TCase cases[] = {
        {"CALC1:MARK:COUN 20", "15\n"},         {"CALC1:MARK:COUN -1", "0\n"},
        {"CALC1:MARK:COUN 2147483647", "15\n"}, {"CALC1:MARK:COUN 4", "4\n"},
        {"CALC1:MARK:COUN -100000", "0\n"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send("CALC1:MARK:COUN?"), c.Count) << c.Set;
    }
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.Send("CALC1:MARK17?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"203,\"Invalid marker index\""}));
}

TEST(MarkerCommands, PositionsValuesAndTheReference)
{
    TTraceHost host;
    TScpiSession s(host);
    host.SetS11([](int i) { return TComplex{0.002 * i + 0.1, 0}; });
    s.Send("CALC1:MARK2:ACT");
    EXPECT_EQ(s.Send("CALC1:MARK2:X MIN;X?"), ScpiReal(100e6) + "\n");
    EXPECT_EQ(s.Send("CALC1:MARK2:X MAX;X?"), ScpiReal(300e6) + "\n");
    s.Send("CALC1:MARK1:X 150E6;:CALC1:MARK2:X 250E6");

    const std::vector<double> y = Reals(s.Send("CALC1:MARK2:Y?"));
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], 20 * std::log10(0.002 * 150 + 0.1), 1e-9);
    EXPECT_EQ(y[1], 0);

    // The reference marker on: stimulus and value relative to it.
    EXPECT_EQ(s.Send("CALC1:MARK:REF ON;:CALC1:MARK16?;:CALC1:MARK:REF?"), "1;1\n");
    s.Send("CALC1:MARK16:X 200E6");
    EXPECT_EQ(s.Send("CALC1:MARK2:X?"), ScpiReal(50e6) + "\n");
    EXPECT_NEAR(Reals(s.Send("CALC1:MARK2:Y?"))[0], 20 * std::log10(0.4) - 20 * std::log10(0.3),
                1e-9);
    EXPECT_EQ(s.Send("CALC1:MARK16 OFF;:CALC1:MARK16?"), "0\n");

    // In a Smith format the pair is the impedance.
    s.Send("CALC1:FORM SMIT");
    const std::vector<double> z = Reals(s.Send("CALC1:MARK1:Y?"));
    ASSERT_EQ(z.size(), 2u);
    EXPECT_NEAR(z[0], 50 * (1 + 0.2) / (1 - 0.2), 1e-6);
    EXPECT_NEAR(z[1], 0, 1e-9);

    // "SET DEL" is accepted and changes nothing.
    const double start = host.GetRange(0)->MinFrequency;
    EXPECT_EQ(s.Send("CALC1:MARK1:SET DEL"), "");
    EXPECT_EQ(host.GetRange(0)->MinFrequency, start);
    EXPECT_TRUE(s.Errors().empty());
}

TEST(MarkerCommands, SearchSettingsAndMissingMarkers)
{
    TTraceHost host;
    TScpiSession s(host);
    host.SetS11([](int i) { return TComplex{i == 120 ? 0.8 : 0.2, 0}; });
    // No marker: the active-marker commands and marker k fail with 204.
    for (const char *text : {"CALC1:MARK:FUNC:DOM:STAR 1.5E8", "CALC1:MARK:FUNC:DOM?",
                             "CALC1:MARK1:X?", "CALC1:MARK1:FUNC:EXEC"}) {
        EXPECT_EQ(s.Send(text), "") << text;
        EXPECT_EQ(s.Errors(), MarkerNotActive) << text;
    }
    s.Send("CALC1:MARK:COUN 2");
    EXPECT_EQ(s.Send("CALC1:MARK5:FUNC:PEXC?"), "");
    EXPECT_EQ(s.Errors(), MarkerNotActive);

    struct TCase {
        const char *Set;
        const char *Query;
        std::string Answer;
    };
    const TCase cases[] = {
        {"CALC1:MARK2:FUNC:TYPE LTAR", "CALC1:MARK2:FUNC:TYPE?", "LTAR"},
        {"CALC1:MARK2:FUNC:PPOL NEG", "CALC1:MARK2:FUNC:PPOL?", "NEG"},
        {"CALC1:MARK2:FUNC:TTR POS", "CALC1:MARK2:FUNC:TTR?", "POS"},
        {"CALC1:MARK2:FUNC:TARG -9", "CALC1:MARK2:FUNC:TARG?", ScpiReal(-9)},
        {"CALC1:MARK2:FUNC:PEXC 4", "CALC1:MARK2:FUNC:PEXC?", ScpiReal(4)},
        {"CALC1:MARK2:FUNC:TRAC ON", "CALC1:MARK2:FUNC:TRAC?", "1"},
        {"CALC1:MARK:FUNC:DOM:STAR 150 MHZ", "CALC1:MARK:FUNC:DOM:STAR?", ScpiReal(150e6)},
        {"CALC1:MARK:FUNC:DOM:STOP 1E12", "CALC1:MARK:FUNC:DOM:STOP?", ScpiReal(300e6)},
        {"CALC1:MARK:FUNC:DOM ON", "CALC1:MARK:FUNC:DOM?", "1"},
        {"CALC1:MARK:FUNC:DOM:COUP ON", "CALC1:MARK:FUNC:DOM:COUP?", "0"},
        {"CALC1:MARK:COUP ON", "CALC1:MARK:COUP?", "1"},
        {"CALC1:MARK:BWID ON", "CALC1:MARK:BWID?", "1"},
        {"CALC1:MARK:BWID:TYPE NOTC", "CALC1:MARK:BWID:TYPE?", "NOTC"},
        {"CALC1:MARK:BWID:REF MARK", "CALC1:MARK:BWID:REF?", "MARK"},
        {"CALC1:MARK7:BWID:THR -6", "CALC1:MARK1:BWID:THR?", ScpiReal(-6)},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send(c.Query), c.Answer + "\n") << c.Set;
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    // Search function 3 reads as PEAK too.
    host.Active().Markers->FindMarker(0)->MarkerSearch = SearchPeakMax;
    EXPECT_EQ(s.Send("CALC1:MARK1:FUNC:TYPE?"), "PEAK\n");
    // A maximum search moves the marker onto the maximum.
    EXPECT_EQ(s.Send("CALC1:MARK1:FUNC:TYPE MAX;EXEC;:CALC1:MARK1:X?"), ScpiReal(220e6) + "\n");
}

TEST(MarkerCommands, BandwidthReadOut)
{
    TTraceHost host;
    TScpiSession s(host);
    const TRange &r = *host.GetRange(0);
    host.SetS11([&](int i) { return Triangle(r, i); });
    // -3 dB crossings at 170 and 230 MHz.
    std::vector<double> bw = Reals(s.Send("CALC1:MARK1:BWID:DATA?"));
    ASSERT_EQ(bw.size(), 4u);
    EXPECT_NEAR(bw[0], 60e6, 1);
    EXPECT_NEAR(bw[1], 200e6, 1);
    EXPECT_NEAR(bw[2], 200.0 / 60, 1e-6);
    EXPECT_NEAR(bw[3], 0, 1e-9);

    // A level the response never falls by: nothing found, the loss stays.
    s.Send("CALC1:MARK1:BWID:THR -40");
    bw = Reals(s.Send("CALC1:MARK1:BWID:DATA?"));
    ASSERT_EQ(bw.size(), 4u);
    EXPECT_EQ(bw[0], 0);
    EXPECT_EQ(bw[1], 0);
    EXPECT_EQ(bw[2], 0);
    EXPECT_NEAR(bw[3], 0, 1e-9);

    // Centred on a marker: marker k and the active marker must exist.
    s.Send("CALC1:MARK1:BWID:THR -3;:CALC1:MARK:BWID:REF MARK");
    EXPECT_EQ(s.Send("CALC1:MARK1:BWID:DATA?"), "");
    EXPECT_EQ(s.Errors(), MarkerNotActive);
    s.Send("CALC1:MARK1 ON;:CALC1:MARK1:X 190E6");
    bw = Reals(s.Send("CALC1:MARK1:BWID:DATA?"));
    ASSERT_EQ(bw.size(), 4u);
    EXPECT_NEAR(bw[3], -1, 1e-9); // the value at 190 MHz
    EXPECT_NEAR(bw[0], 80e6, 1);  // crossings 3 dB below it: 160 and 240 MHz
    EXPECT_NEAR(bw[1], 200e6, 1);
    EXPECT_NEAR(bw[2], 200.0 / 80, 1e-6);
    EXPECT_TRUE(s.Errors().empty());
}
