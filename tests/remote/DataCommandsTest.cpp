// The point-data queries after a demo sweep, the packet dump, and the
// capture channel's commands with records handed in as the reply decoder
// hands them.

#include "DemoScannerHost.h"
#include "Gpib.h"
#include "SAChannel.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

namespace
{

// A demo instrument after one sweep of a 201-point channel, with a capture
// channel on its scanner.
class TCaptureHost : public TDemoScanner
{
public:
    TCaptureHost() : TDemoScanner(201)
    {
        Capture = TFObject::Create<TSAChannel>(S);
        S->SetTriggerMode(TriggerSingle);
        PumpUntil([this] { return Sweeps == 1; });
    }
    ~TCaptureHost() override { TFObject::Destroy(Capture); }
    TSAChannel *GetSAChannel() const override { return Capture; }

    TSAChannel *Capture;
};

// A record of n words for point index, each word (k << 16 | (k + 1)).
void AddRecord(TSAChannel &sa, int index, int words)
{
    for (int k = 0; k < words; k += 6) {
        TReply reply{};
        const int n = std::min(6, words - k);
        reply.Bytes[4] = static_cast<std::uint8_t>(4 * n);
        for (int w = 0; w < n; ++w) {
            const auto v = static_cast<std::uint32_t>(k + w);
            reply.SetU32(6 + 4 * w, (v << 16) | (v + 1));
        }
        sa.AddReply(index, reply);
    }
}

std::vector<double> ParseReals(const std::string &line)
{
    std::vector<double> out;
    ReadNumberList(line.data(), line.size(), out);
    return out;
}

} // namespace

TEST(DataCommands, PointDataAfterASweep)
{
    TCaptureHost host;
    ASSERT_EQ(host.Sweeps, 1);
    TScpiSession s(host);
    const TRange &r = *host.Channel;
    ASSERT_EQ(r.PointCount(), 201);

    const std::vector<double> corr = ParseReals(s.Send("SENS1:DATA:CORR? S11"));
    ASSERT_EQ(corr.size(), 402u);
    // Ten significant digits in the ASCII form.
    EXPECT_NEAR(corr[2 * 7], r.Point(7)->Corrected[0][0].Re, 1e-9);
    EXPECT_NEAR(corr[2 * 7 + 1], r.Point(7)->Corrected[0][0].Im, 1e-9);
    const std::vector<double> power = ParseReals(s.Send("SENS1:DATA:RAWD? POW"));
    ASSERT_EQ(power.size(), 402u);
    EXPECT_NEAR(power[10], r.Point(5)->MeasuredPower, 1e-6);
    EXPECT_EQ(power[11], 0.0);
    const std::vector<double> a = ParseReals(s.Send("SENS1:DATA:RAWD? A"));
    EXPECT_NEAR(a[0], r.Point(0)->ReceiverA.Re, 1e-9);

    // Runs of points; a run beyond the list answers points 0 and 1.
    struct TCase {
        const char *Message;
        std::size_t ParseReals;
        int FirstPoint;
    };
    const TCase runs[] = {
        {"SENS1:DATA:PART:CORR? S11,0,5", 10, 0},
        {"SENS1:DATA:PART:CORR? S11,196,5", 10, 196},
        {"SENS1:DATA:PART:CORR? S11,200,5", 4, 0},
        // start + count overflows 32 bits: still beyond the list.
        {"SENS1:DATA:PART:RAWD? R,4294967295,2", 4, 0},
    };
    for (const TCase &c : runs) {
        const std::vector<double> v = ParseReals(s.Send(c.Message));
        ASSERT_EQ(v.size(), c.ParseReals) << c.Message;
        const TComplex want = std::string(c.Message).find("RAWD") != std::string::npos
                                  ? r.Point(c.FirstPoint)->ReceiverB
                                  : r.Point(c.FirstPoint)->Corrected[0][0];
        EXPECT_NEAR(v[0], want.Re, 1e-9) << c.Message;
    }
    EXPECT_TRUE(s.Errors().empty());

    // What arrived since the last look: the whole sweep, then nothing.
    const std::string update = s.Send("SENS1:DATA:UPD?");
    EXPECT_EQ(update.substr(update.size() - 3), ",1\n") << update;
    EXPECT_EQ(s.Send("SENS1:DATA:UPD?").substr(1), ",0,0\n");

    // The scan item's packets, 32 bytes each.
    const std::string dump = s.Send("SENS1:SWE:DUMP?");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.substr(0, 2), "0x");
    const std::size_t bytes = static_cast<std::size_t>(std::count(dump.begin(), dump.end(), 'x'));
    EXPECT_EQ(bytes, host.S->ScanList.at(0).Commands.size() * 32);
    EXPECT_EQ(dump.find(", \n"), std::string::npos);
    host.Channel->SetActive(false);
    host.S->RebuildScanList();
    EXPECT_EQ(s.Send("SENS1:SWE:DUMP?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
}

TEST(DataCommands, CaptureChannelSettings)
{
    TCaptureHost host;
    TScpiSession s(host);
    struct TCase {
        const char *Message;
        const char *Answer;
    };
    const TCase cases[] = {
        {"SENS1:SA:ADC:REC:SIZE 9;SIZE?", "16"},
        {"SENS1:SA:ADC:REC:SIZE 40000;SIZE?", "32700"},
        {"SENS1:SA:ADC:REC:SIZE 0;SIZE?", "8"},
        {"SENS9:SA:REC 5;REC?", "1"},
        {"SENS1:SA:SOUR:PORT 2;PORT?", "1"},
        {"SENS1:SA:IMG:REJ:COUN 9;COUN?", "4"},
        {"SENS1:SA:SWE:TYPE LOG;TYPE?", "LOG"},
        {"SENS1:SA:SOUR:FIX:FREQ:VAL 1E9;VAL?", "+1.000000000E+09"},
        {"SENS1:SA:SOUR:FIX:FREQ:STAT ON;STAT?", "1"},
        {"SENS1:SA:INFO:IF:VAL?;:SENS1:SA:INFO:SAMP:VAL?", "+8.750000000E+05;+0.000000000E+00"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Message), std::string(c.Answer) + "\n") << c.Message;
        EXPECT_TRUE(s.Errors().empty()) << c.Message;
    }
    // The receiver fix without a frequency keeps the stored fixed-source one.
    s.Send("SENS1:SA:FIX:REC:FREQ ON");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_DOUBLE_EQ(host.Capture->Range()->FOMOffset[1], 1000.0);
    // The capture segment list wants format number 5 and a whole list.
    for (const char *m : {"SENS1:SA:SEGM:DATA 4,0,0,0,0,0,1,1E8,2E8,11", "SENS1:SA:SEGM:DATA 5",
                          "SENS1:SA:SEGM:DATA 5,0,0,0,0,0,2,1E8,2E8,11"}) {
        s.Send(m);
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"215,\"Invalid segment data\""})) << m;
    }
    s.Send("SENS1:SA:SEGM:DATA 5,0,0,0,1,0,1,1E8,2E8,11,2.5");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_DOUBLE_EQ(host.Capture->Range()->SegmentDelay(0), 2.5); // ms on both sides
    // Without a factory calibration every receiver's term is 1.
    const std::vector<double> terms = ParseReals(s.Send("SENS1:SA:CORR:TREC2:COEF?"));
    ASSERT_EQ(terms.size(), static_cast<std::size_t>(host.Capture->Range()->PointCount()));
    EXPECT_EQ(std::count(terms.begin(), terms.end(), 1.0), static_cast<long>(terms.size()));
    EXPECT_EQ(s.Send("SENS1:SA:CORR:TREC3:COEF?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-114,\"Header suffix out of range\""}));
}

TEST(DataCommands, CaptureRecordsAsTextAndBlock)
{
    TCaptureHost host;
    TSAChannel &sa = *host.Capture;
    TScpiSession s(host);
    EXPECT_EQ(s.Send("SENS1:SA:DATA? 0"), "0\n");
    EXPECT_EQ(s.Send("SENS1:SA:DATA:BIN? 0"), "#800000000\n");

    AddRecord(sa, 3, 8);
    AddRecord(sa, 4, 8);
    AddRecord(sa, 5, 3); // not complete yet
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
    // inside libstdc++ on "," + std::string.
    std::string text = "00000002,3";
    const auto appendPairs = [&text] {
        for (int k = 0; k < 8; ++k) {
            text += ',';
            text += std::to_string(k + 1);
            text += ',';
            text += std::to_string(k);
        }
    };
    appendPairs();
    text += ",4";
    appendPairs();
    EXPECT_EQ(s.Send("SENS1:SA:DATA? 0"), text + "\n");

    AddRecord(sa, 5, 5);
    AddRecord(sa, 6, 8);
    const std::string block = s.Send("SENS1:SA:DATA:BIN? 1000");
    ASSERT_EQ(block.size(), 10u + 72 + 1);
    EXPECT_EQ(block.substr(0, 10), "#800000072");
    EXPECT_EQ(static_cast<unsigned char>(block[10]), 5); // point index, little-endian
    EXPECT_EQ(static_cast<unsigned char>(block[14]), 1); // word 0: low half 1
    EXPECT_EQ(static_cast<unsigned char>(block[46]), 6);
    EXPECT_TRUE(s.Errors().empty());

    // A wait for a record ends when one is complete ...
    EXPECT_EQ(s.Send("SENS1:SA:DATA? 10000"), "");
    AddRecord(sa, 9, 8);
    ASSERT_TRUE(PumpUntil([&] { return !s.Client.Sent.empty(); }, 5000));
    EXPECT_EQ(s.Client.Take().substr(0, 11), "00000001,9,");
    // ... or when another client clears the records: no record, 0.
    EXPECT_EQ(s.Send("SENS1:SA:DATA:BIN? 10000"), "");
    TScpiSession other(host);
    other.Send("SENS1:SA:DATA:RES");
    ASSERT_TRUE(PumpUntil([&] { return !s.Client.Sent.empty(); }, 5000));
    EXPECT_EQ(s.Client.Take(), "#800000000\n");
    // ... or when its time runs out.
    EXPECT_EQ(s.Send("SENS1:SA:DATA? 30"), "");
    ASSERT_TRUE(PumpUntil([&] { return !s.Client.Sent.empty(); }, 5000));
    EXPECT_EQ(s.Client.Take(), "0\n");
}

TEST(DataCommands, ModelsWithoutCapture)
{
    TFakeHost host;
    TScpiSession s(host);
    for (const char *m : {"SENS1:SA ON", "SENS1:SA:DATA? 0", "SENS1:SA:ADC:REC:SIZE?"}) {
        s.Send(m);
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"SA option not supported\""})) << m;
    }
    EXPECT_EQ(s.Send("SENS1:SA:INFO:IF:VAL?;:SENS:SA:INFO:SAMP:VAL?"),
              "+8.750000000E+05;+0.000000000E+00\n");
}
