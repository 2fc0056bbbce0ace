// The LX55 board: its RFFC5071 heterodyne with the x3 path, the signal that
// follows the heterodyne, the measure-delay setter, the VCO table and the
// heterodyne VCO windows with their CRC.

#include "SynthezLX55.h"
#include "Crc32.h"
#include "LmxTestSupport.h"

#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(SynthLX55, ValuesAtCreation)
{
    TSynthLX55 board;
    EXPECT_EQ(board.GetIfFrequency(0), 3.1875);
    // The argument makes no difference to this board's IF.
    EXPECT_EQ(board.GetIfFrequency(12345.0), 3.1875);
    EXPECT_EQ(board.GetMinFrequency(), 85.0);
    EXPECT_EQ(board.MaxFrequency, 15000.0);
    EXPECT_EQ(board.MeasureDelay, 125);
    EXPECT_EQ(board.BackScanDelay, 0);
    EXPECT_EQ(board.GetFrequencyTolerance(4800.0), 7.63e-6);
    // Above the x3 edge the tolerance is three times the lower one, 3 x 7.63e-6 = 2.289e-5,
    // because the multiplier triples the synthesizer's error as well. Exactly 4800 still counts as
    // the lower side.
    EXPECT_EQ(board.GetFrequencyTolerance(4800.1), 2.289e-5);
    EXPECT_EQ(board.LevelControl, TLx55LevelControl::StandartCalibration);

    const Lmx2594Options &o = board.GetSignalOptions();
    // The options are copied by member name into an array, so one comparison covers all eight and
    // does not depend on how the structure is laid out.
    const std::uint8_t options[8] = {o.CPG,   o.MULT,  o.OUT_ISET, o.MASH_ORD,
                                     o.Flag4, o.Flag5, o.Flag6,    o.Flag7};
    const std::uint8_t expected[8] = {3, 7, 0, 3, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(options, expected, 8), 0);

    TRffc507xRegisters words;
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, (TRffc507xRegisters{0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x2068,
                                         0xB400, 0x2A80, 0x6202}));

    // An ASSERT, since the next lines dereference the table.
    ASSERT_TRUE(board.VcoCal);
    EXPECT_EQ(board.VcoCal->Serial, 0u);
    EXPECT_FALSE(board.VcoCal->IsComplete());
    EXPECT_FALSE(board.LoVcoWindowsLoaded);
    EXPECT_EQ(board.LoVcoWindows.Windows[0].Lower, 2150.0);
    EXPECT_EQ(board.LoVcoWindows.Windows[6].Upper, 13600.0);
}

TEST(SynthLX55, HeterodyneIsDividedBy3AboveTheEdgePlusIf)
{
    TSynthLX55 board;
    Rffc507xFields h;

    // Receiver 1000: VCO 4 x 1003.1875 = 4012.75 with prescaler 4.
    ASSERT_TRUE(board.CalcHeterodyneFields(h, 1003.1875, 1000.0));
    EXPECT_EQ(h.R, 2);
    EXPECT_EQ(h.DividerExp, 2);
    EXPECT_EQ(h.Prescaler, 4);
    EXPECT_EQ(h.N, 31); // 4012.75 / 4 / 32 = 31.35
    EXPECT_EQ(h.PathCode, 0);
    EXPECT_NEAR(board.FieldsToHeterodyneFrequency(h), 1003.1875, 7.63e-6);

    ASSERT_TRUE(board.CalcHeterodyneFields(h, 6003.1875, 6000.0));
    EXPECT_EQ(h.PathCode, 1);
    // On the x3 path the fields give the frequency before the multiplier: 6003.1875 / 3 =
    // 2001.0625. Callers have to multiply it by 3 themselves.
    EXPECT_NEAR(board.FieldsToHeterodyneFrequency(h), 2001.0625, 2.289e-5);

    ASSERT_TRUE(board.CalcHeterodyneFields(h, 4803.1875, 4800.0));
    EXPECT_EQ(h.PathCode, 0) << "exactly the edge above the IF";

    // The board's fields count at the next calculation.
    board.AltIF = true;
    EXPECT_EQ(board.GetIfFrequency(0), 3.375);
    // 4803.3 lies above the usual threshold of 4800 + 3.1875 = 4803.1875 but below the one with
    // the IF of 3.375.
    ASSERT_TRUE(board.CalcHeterodyneFields(h, 4803.3, 4800.0));
    EXPECT_EQ(h.PathCode, 0) << "the alternative IF moves the threshold to 4803.375";
    // The usual IF comes back first, so that the next check depends on the moved edge alone: the
    // threshold is now 5003.1875, and 4903.1875 stays on the direct path.
    board.AltIF = false;
    board.MultiplierX3Edge = 5000.0;
    ASSERT_TRUE(board.CalcHeterodyneFields(h, 4903.1875, 4900.0));
    EXPECT_EQ(h.PathCode, 0);
}

// The channel's order: the heterodyne first, then the signal one IF below the
// heterodyne it really reached.
TEST(SynthLX55, SignalFollowsTheHeterodyneOverTheWholeRange)
{
    TSynthLX55 board;
    const double ifFrequency = board.GetIfFrequency(0);
    std::vector<double> edges = LmxTest::DividerEdges();
    // Besides the x3 edge these are 3200 and 5400, both also divided by 3, and 5400 halved once
    // and twice.
    for (const double e : {4800.0, 3200.0 / 3, 5400.0 / 3, 3200.0, 5400.0, 2700.0, 1350.0})
        edges.push_back(e);
    int failures = 0;
    for (const double f : LmxTest::Sweep(board.GetMinFrequency(), board.MaxFrequency, edges)) {
        // A broken calculation would fail at thousands of points, so the sweep gives up after
        // eleven reports.
        if (failures > 10)
            break;
        const double fH = f + ifFrequency;
        Rffc507xFields h;
        const bool hOk = board.CalcHeterodyneFields(h, fH, f);
        double hA = board.FieldsToHeterodyneFrequency(h);
        // The fields describe the frequency before the multiplier. For f = 6000 they give about
        // 2001.0625, and times 3 that is 6003.1875 again. The comparison is strict, as the edge
        // itself uses the direct path.
        if (f > board.MultiplierX3Edge)
            hA *= 3;
        // Subtracting the IF from the reached heterodyne carries its rounding error into the
        // signal, so the difference of the two stays at the IF.
        const double s = hA - ifFrequency;
        Lmx2594Fields sig;
        const bool sOk = board.CalcSignalFields(sig, 0, s);
        const double sA = board.FieldsToSignalFrequency(sig);

        // Each synthesizer is measured against its own target: the heterodyne against fH and the
        // signal against s, not against f.
        const bool good = hOk && sOk && LmxTest::FitsRffcPacket(h) &&
                          LmxTest::FitsLx55Packet(sig) &&
                          std::fabs(hA - fH) < board.GetFrequencyTolerance(fH) &&
                          std::fabs(sA - s) < board.GetFrequencyTolerance(s);
        if (!good) {
            ++failures;
            ADD_FAILURE() << "f " << f << ": heterodyne " << hOk << ' '
                          << LmxTest::FitsRffcPacket(h).message() << " off " << hA - fH
                          << "; signal " << sOk << ' ' << sig << ' '
                          << LmxTest::FitsLx55Packet(sig).message() << " off " << sA - s;
        }
    }
}

TEST(SynthLX55, MeasureDelaySetter)
{
    TSynthLX55 board;
    int calls = 0;
    void *sender = nullptr;
    board.OnMeasureDelayChange = [&](void *s) {
        ++calls;
        sender = s;
    };
    struct TStep {
        int Value, Stored, Calls;
    };
    // The steps share one board and start from the delay 125, so each row depends on the rows
    // before it.
    const TStep steps[] = {
        {400000, 327600, 1}, // clamped, and told
        {400000, 327600, 2}, // differs from the stored value: told again
        {327600, 327600, 2}, // the stored value: nobody is told
        {-5, 0, 3},          {0, 0, 3}, {140, 140, 4},
    };
    for (const TStep &s : steps) {
        board.SetMeasureDelay(s.Value);
        EXPECT_EQ(board.MeasureDelay, s.Stored) << s.Value;
        EXPECT_EQ(calls, s.Calls) << s.Value;
    }
    // The handler receives the address of the board that changed, which lets one handler serve
    // several boards.
    EXPECT_EQ(sender, &board);

    board.OnMeasureDelayChange = nullptr;
    board.SetMeasureDelay(70); // no subscriber is fine
    EXPECT_EQ(board.MeasureDelay, 70);
}

TEST(SynthLX55, SignalUsesTheBoardsVcoTable)
{
    TSynthLX55 board;
    // Two points with the same code, 17 at 8000 and at 8005. The signal of 1000 below runs its VCO
    // at 8 x 1000 = 8000, right on the first point.
    board.VcoCal->SetCapCode(0, 17, 8000.0);
    board.VcoCal->SetCapCode(0, 17, 8005.0);
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 1000.0)); // VCO 8000 on core 1
    EXPECT_EQ(r.VCO_CAPCTRL, 17);

    // The serial 4711 differs from the 0 set at creation, so the measured points are dropped. The
    // same signal then gets the code 72 instead of 17.
    board.EnsureVcoCalibration(4711); // another instrument: a fresh table
    EXPECT_EQ(board.VcoCal->Serial, 4711u);
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 1000.0));
    EXPECT_EQ(r.VCO_CAPCTRL, 72);
}

TEST(SynthLX55, WindowsBlockIsTakenOnlyWithItsCrc)
{
    TSynthLX55 board;
    TT55LoVcoSetup measured = board.LoVcoWindows;
    measured.Windows[2] = {4300.5, 4601.25};
    // The CRC covers the window values, so it has to be renewed after a window changes and before
    // the block is stored.
    measured.UpdateCrc();
    const QByteArray block = measured.ToStored();

    // The stored form: little-endian doubles, then the CRC-32 of them.
    ASSERT_EQ(block.size(), 116);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData() + 112),
              Crc32(0, block.constData(), 112));
    double first;
    // Reading the bits as a little-endian integer first makes the check independent of the byte
    // order of the machine running it.
    const quint64 bits = qFromLittleEndian<quint64>(block.constData());
    std::memcpy(&first, &bits, 8);
    EXPECT_EQ(first, 2150.0);

    ASSERT_TRUE(board.LoadLoVcoWindows(block));
    EXPECT_TRUE(board.LoVcoWindowsLoaded);
    EXPECT_EQ(board.LoVcoWindows.Windows[2].Lower, 4300.5);
    EXPECT_EQ(board.LoVcoWindows.Windows[2].Upper, 4601.25);
    EXPECT_EQ(board.LoVcoWindows.ToStored(), block);

    // A damaged or short block counts as no windows: the defaults, not loaded,
    // so the LO calibration measures them again.
    QByteArray damaged = block;
    // Window 2 starts at byte 32, so byte 40 is the lowest byte of its upper limit. The flipped
    // bit changes the value so little that only the CRC can reveal it.
    damaged[40] = char(damaged[40] ^ 1);
    for (const QByteArray &bad : {damaged, block.left(115), QByteArray()}) {
        EXPECT_FALSE(board.LoadLoVcoWindows(bad));
        EXPECT_FALSE(board.LoVcoWindowsLoaded);
        // The good block loaded above had put 4300.5 here, so the first bad block also proves that
        // a failed load discards earlier windows instead of keeping them.
        EXPECT_EQ(board.LoVcoWindows.Windows[2].Lower, 4350.0);
        EXPECT_EQ(board.LoVcoWindows.Windows[2].Upper, 4550.0);
    }

    // The windows are loaded again so that the reset has something to undo; after the failed loads
    // the board already holds the defaults.
    ASSERT_TRUE(board.LoadLoVcoWindows(block));
    board.ResetVcoBoundaryWindows();
    EXPECT_FALSE(board.LoVcoWindowsLoaded);
    EXPECT_EQ(board.LoVcoWindows.Windows[2].Lower, 4350.0);
}
