/*
 * Checks that the point packets carry a board's settings without loss. For each model, the
 * parameterised test creates the boards, sweeps the model's frequency range, lets the board
 * compute its chip fields, packs them and has the demo emulation turn the packet back into a
 * frequency. PackSignal and RangeOf choose the board by model and use the global board pointers,
 * so they work only between SetUp and TearDown. A separate test writes extreme field values and
 * reads them back to check the bit layout itself.
 */
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "PointPackets.h"
#include "SynthBoards.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The boards of one model, made as main() makes them.
class PointPacketsTest : public testing::TestWithParam<int>
{
protected:
    // The order matters: the data directory is redirected first, so that files kept under it land
    // in the temporary directory, and the model and the global Device are set before the boards
    // are created. The LX55 and T80 calibrations are prepared whatever the model, so both boards
    // must exist for all of them.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        Dev.ModelIndex = GetParam();
        Device = &Dev;
        CreateSynthBoards();
        SynthLX55->EnsureVcoCalibration(1);
        SynthT80->EnsureRfVcoCalibration(1);
    }
    // Undoes SetUp in reverse: the boards go while Device still points to a live object.
    void TearDown() override
    {
        DestroySynthBoards();
        Device = nullptr;
    }

    QTemporaryDir Data;
    TDevice Dev;
};

// Ok starts as false, so a model without a board counts as not set up.
struct TSetUp
{
    bool Ok = false;
    double Expected = 0;  // the frequency the board says its record makes
    double Tolerance = 0; // what the packet may lose (MHz)
};

// The board's signal record at f, packed as the sweep engine packs it.
TSetUp PackSignal(int model, double f, TCmdRequest &packet)
{
    // Expected is taken from the record, not from f, so the rounding of the board's own
    // calculation is not blamed on the packet. The packet is filled even when Ok is false, and the
    // caller must then ignore it.
    TSetUp s;
    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX: {
        Rffc507xFields r;
        s.Ok = SynthLX->CalcSignalFields(r, f);
        s.Expected = SynthLX->FieldsToFrequency(r);
        PutRffcPoint(packet, RffcPointBitsOf(r), model);
        s.Tolerance = 1e-9;
        break;
    }
    case TSynthBoard::LX50: {
        Rffc507xFields r;
        s.Ok = SynthLX50->CalcSignalFields(r, f);
        s.Expected = SynthLX50->FieldsToFrequency(r);
        PutRffcPoint(packet, RffcPointBitsOf(r), model);
        s.Tolerance = 1e-9;
        break;
    }
    case TSynthBoard::TD10: {
        // The signal runs at the offset plus f and is mixed down.
        Rffc507xFields r;
        // The offset is added for the calculation and taken off again for Expected, which makes it
        // comparable with the decoded signal frequency.
        s.Ok = SynthTD10->CalcSignalFields(r, f + SynthTD10->OffsetFrequency);
        s.Expected = SynthTD10->FieldsToFrequency(r) - SynthTD10->OffsetFrequency;
        PutRffcPoint(packet, RffcPointBitsOf(r), model);
        s.Tolerance = 1e-9;
        break;
    }
    case TSynthBoard::TD70: {
        Stw81200Fields r;
        s.Ok = SynthTD70->CalcSignalFields(r, f);
        s.Expected = SynthTD70->FieldsToFrequency(r);
        PutStwPoint(packet, StwPointBitsOf(r, model), model);
        s.Tolerance = SynthTD70->GetFrequencyTolerance(f); // the half step is not in the packet
        break;
    }
    case TSynthBoard::TD25: {
        Stw81200Fields r;
        s.Ok = SynthTD25->CalcSignalFields(0, 0, r, f);
        s.Expected = SynthTD25->FieldsToFrequency(0, r);
        PutStwPoint(packet, StwPointBitsOf(r, model), model);
        s.Tolerance = SynthTD25->GetFrequencyTolerance(f);
        break;
    }
    case TSynthBoard::TDK70: {
        Stw81200Fields r;
        s.Ok = SynthTDK70->CalcSignalFields(0, 0, r, f);
        s.Expected = SynthTDK70->FieldsToFrequency(0, r);
        PutStwPoint(packet, StwPointBitsOf(r, model), model);
        s.Tolerance = SynthTDK70->GetFrequencyTolerance(f);
        break;
    }
    case TSynthBoard::LX55: {
        Lmx2594Fields r;
        s.Ok = SynthLX55->CalcSignalFields(r, 0, f);
        s.Expected = SynthLX55->FieldsToSignalFrequency(r);
        PutLmxPoint(packet, LmxPointBitsOf(r), model);
        // In MHz, so 0.1 Hz, against 0.001 Hz for the RFFC boards.
        s.Tolerance = 1e-7;
        break;
    }
    case TSynthBoard::T80: {
        Lmx2594Fields r;
        s.Ok = SynthT80->CalcSignalFields(r, 0, f);
        s.Expected = SynthT80->FieldsToSignalFrequency(r);
        PutLmxPoint(packet, LmxPointBitsOf(r), model);
        s.Tolerance = 1e-7;
        break;
    }
    case TSynthBoard::None:
        break;
    }
    return s;
}

std::pair<double, double> RangeOf(int model)
{
    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX: return {SynthLX->MinFrequency, SynthLX->MaxFrequency};
    case TSynthBoard::LX50: return {SynthLX50->MinFrequency, SynthLX50->MaxFrequency};
    case TSynthBoard::TD10: return {SynthTD10->MinFrequency, SynthTD10->MaxFrequency};
    case TSynthBoard::TD70: return {SynthTD70->MinFrequency, SynthTD70->MaxFrequency};
    case TSynthBoard::TD25: return {SynthTD25->MinFrequency, SynthTD25->MaxFrequency};
    case TSynthBoard::TDK70: return {SynthTDK70->MinFrequency, SynthTDK70->MaxFrequency};
    // Below 10 MHz the T80 signal comes from another path the packet does
    // not describe.
    case TSynthBoard::LX55: return {SynthLX55->MinFrequency, SynthLX55->MaxFrequency};
    case TSynthBoard::T80: return {10.0, SynthT80->MaxFrequency};
    case TSynthBoard::None: break;
    }
    // An empty range makes the caller's ASSERT_LT fail, so a model without a board is reported
    // instead of passing with no points.
    return {0, 0};
}

} // namespace

TEST_P(PointPacketsTest, TheEmulationDecodesWhatTheBoardSetsUp)
{
    const int model = GetParam();
    const auto [low, high] = RangeOf(model);
    ASSERT_LT(low, high);
    int checked = 0;
    // 401 points with both ends included: i = 0 gives low and i = 400 gives high.
    for (int i = 0; i <= 400; ++i) {
        const double f = low + (high - low) * i / 400.0;
        TCmdRequest packet;
        packet.SetU16(0, static_cast<std::uint16_t>(i));
        const TSetUp s = PackSignal(model, f, packet);
        if (!s.Ok)
            continue;
        ++checked;
        // The part that grows with f leaves room for rounding in double arithmetic; at 10000 MHz
        // it is 1e-8 MHz.
        EXPECT_NEAR(DemoPointFrequency(packet, model), s.Expected, s.Tolerance + 1e-12 * f)
            << "model " << model << " at " << f;
    }
    // Points that do not set up are skipped above, so without this bound a board that refused them
    // all would pass. At most 10 of the 401 may be missing.
    EXPECT_GT(checked, 390) << "nearly every point sets up";
}

// The end is exclusive: models 0 to 17.
INSTANTIATE_TEST_SUITE_P(EveryModel, PointPacketsTest, testing::Range(0, 18));

TEST(PointPackets, FieldsKeepTheirBitsAndNeighbours)
{
    TCmdRequest p;
    // Starting from all ones shows whether the writer clears a field before setting it; merely
    // OR-ing the bits in would read back as ones.
    std::memset(p.Bytes, 0xFF, 32);
    TRffcPointBits r;
    r.R = 1;
    // Needs all nine bits of N, as the fraction below needs its full 24.
    r.N = 0x1AB;
    r.PrescalerCode = 2;
    r.DividerExp = 5;
    r.Fraction = 0xABCDEF;
    r.Path = 0x1C;
    PutRffcPoint(p, r, 1);
    const TRffcPointBits back = GetRffcPoint(p, 1);
    EXPECT_EQ(back.R, 1);
    EXPECT_EQ(back.N, 0x1AB);
    EXPECT_EQ(back.PrescalerCode, 2);
    EXPECT_EQ(back.DividerExp, 5);
    EXPECT_EQ(back.Fraction, 0xABCDEFu);
    EXPECT_EQ(back.Path, 0x1C);
    // The mask leaves out bits 4 to 6 of byte 5, which belong to a field; the other five bits must
    // still be ones.
    EXPECT_EQ(p.Bytes[5] & 0x8F, 0x8F) << "bits outside the field stay";
    EXPECT_EQ(p.Bytes[0], 0xFF);

    TCmdRequest q;
    TLmxPointBits t;
    t.R = 5;
    t.N = 0xC3;
    t.Num = 0x12345678;
    // 17 needs five bits; cut to four it would come back as 1.
    t.ChDiv = 17;
    t.SelectA = 3;
    t.SelectB = 1;
    t.Doubler = true;
    PutLmxPoint(q, t, 16);
    const TLmxPointBits tb = GetLmxPoint(q, 16);
    EXPECT_EQ(tb.R, 5);
    EXPECT_EQ(tb.N, 0xC3u);
    EXPECT_EQ(tb.Num, 0x12345678u);
    EXPECT_EQ(tb.ChDiv, 17);
    EXPECT_EQ(tb.SelectB, 1);
    EXPECT_TRUE(tb.Doubler);
}
