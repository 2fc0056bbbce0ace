// The source power answers of the scan-list builders: LX55 codes, TD25/T25
// attenuator bytes and the power-calibration steps of models 4 to 7.

#include "CalibratorFixture.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"

#include <cstring>

namespace
{

// Frequencies 100, 200, ... MHz; HighCode i, LowCode 31 − i.
std::vector<TT55PowerCalPoint> LX55Table(int count)
{
    std::vector<TT55PowerCalPoint> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        items[static_cast<std::size_t>(i)] = {};
        items[static_cast<std::size_t>(i)].Frequency = 100.0 * (i + 1);
        items[static_cast<std::size_t>(i)].HighCode = static_cast<std::uint8_t>(i);
        items[static_cast<std::size_t>(i)].LowCode = static_cast<std::uint8_t>(31 - i);
    }
    return items;
}

TD25PowerItem TD25(double f, double refLevel, std::array<double, 6> attenuation)
{
    TD25PowerItem item{};
    item.Frequency = f;
    item.RefLevel = refLevel;
    for (int k = 0; k < 6; ++k)
        item.Attenuation[k] = attenuation[static_cast<std::size_t>(k)];
    return item;
}

PowerCalibrationItem PendingTD70(double refLevel)
{
    TD70PowerItem item{};
    item.Frequency = 1000;
    item.RefLevel = refLevel;
    PowerCalibrationItem pending{};
    std::memcpy(pending.Bytes, &item, sizeof item);
    return pending;
}

TEST_F(TCalibratorTest, LX55CodeIsTheStoredCodeOfTheIntervalsLowerItem)
{
    TCalibrator &calibrator = Make(11);
    calibrator.T55PowerTable.Assign(LX55Table(50));
    struct Case {
        double F;
        bool Low;
        int Code;
    };
    const Case cases[] = {
        {600, false, 5},
        {600 * (1 - 1e-9), false, 4},
        {650, false, 5},
        {600, true, 26},
        {100, false, 0},
        {5000, false, 49},
        {99, false, 0},
        {5001, false, 0},
        {600 * (1 + 5e-13), false, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calibrator.PowerTableByteAt(c.F, c.Low), c.Code) << c.F << ' ' << c.Low;
    // The scanner's setting picks the code.
    Scanner.Low = true;
    EXPECT_EQ(calibrator.PowerTableByteAt(600), 26);
    Scanner.Low = false;
    EXPECT_EQ(calibrator.PowerTableByteAt(600), 5);
    // Code 0, not the board's constant code, without power correction; 0
    // with fewer than two items.
    calibrator.PowerCorrectionDisabled = true;
    EXPECT_EQ(calibrator.PowerTableByteAt(650), 0);
    calibrator.PowerCorrectionDisabled = false;
    calibrator.T55PowerTable.Assign(LX55Table(1));
    EXPECT_EQ(calibrator.PowerTableByteAt(100), 0);
}

TEST_F(TCalibratorTest, Model6PicksTheClosestAttenuatorCombination)
{
    TCalibrator &calibrator = Make(6);
    // The upper item attenuates twice as much: at 150 MHz the steps are
    // 1.5 times those of the lower item.
    calibrator.TD25PowerTable.Assign(
        {TD25(100, 0, {1, 2, 4, 8, 16, 10}), TD25(200, 2, {2, 4, 8, 16, 32, 20})});
    struct Case {
        double Power, F;
        int Byte;
    };
    const Case cases[] = {
        // 13 dB: steps 0, 2, 3 (c = 13) before steps 0, 1, 5 (c = 35).
        {-13, 100, 0x2D},
        // 26 dB: steps 1, 3, 4 (c = 26) before steps 4 and 5 (c = 48).
        {-26, 100, 0x3A},
        // 10 dB alone is c = 32; steps 1 and 3 (c = 10) come first.
        {-10, 100, 0x2A},
        // 41 dB: everything, the 10 dB step being on clears bit 5.
        {-41, 100, 0x1F},
        // 150 MHz: reference 1 dBm and steps 1.5, 3, 6, 12, 24, 15; 4.5 dB
        // needed is steps 0 and 1.
        {-3.5, 150, 0x23},
        // Nothing needed: no step.
        {0, 100, 0x20},
    };
    for (const Case &c : cases) {
        std::uint8_t attenuator = 0x20;
        calibrator.SourcePowerWordModelC(attenuator, c.Power, c.F);
        EXPECT_EQ(attenuator, c.Byte) << c.Power << ' ' << c.F;
    }
    calibrator.PowerCorrectionDisabled = true;
    std::uint8_t attenuator = 0x20;
    calibrator.SourcePowerWordModelC(attenuator, -13, 100);
    EXPECT_EQ(attenuator, 0x20);
}

TEST_F(TCalibratorTest, Model7LooksUpTheAttenuatorCodeOfTheNeededQuarterDecibels)
{
    TCalibrator &calibrator = Make(7);
    T25v2PowerItem lo{}, hi{};
    lo.Frequency = 100;
    hi.Frequency = 200;
    lo.RefLevel = 0;
    hi.RefLevel = 2; // the mean, 1 dBm, is the reference
    for (int k = 0; k < 160; ++k) {
        lo.AttenuatorCode[k] = static_cast<std::uint8_t>(k);
        hi.AttenuatorCode[k] = static_cast<std::uint8_t>(255 - k);
    }
    calibrator.T25v2PowerTable.Assign({lo, hi});
    struct Case {
        double Power, F;
        int Byte;
    };
    const Case cases[] = {
        {0.75, 150, 0},       // 0.25 dB: entry 0, at the midpoint the lower item
        {0.75, 150.001, 255}, // above the midpoint the upper item
        {-39, 120, 159},      // 40 dB: entry 159
        {-39.01, 120, 0x7F},  // beyond 40 dB
        {0.8, 120, 0x80},     // below 0.25 dB
        {-1.5, 120, 9},       // 2.5 dB: entry floor(10.5) − 1
        {-1.5, 400, 255 - 9}, // beyond the table: the end pair
    };
    for (const Case &c : cases) {
        std::uint8_t attenuator = 0x80;
        calibrator.SourcePowerWordModelD(attenuator, c.Power, c.F);
        EXPECT_EQ(attenuator, c.Byte) << c.Power << ' ' << c.F;
    }
    std::uint8_t attenuator = 0x44;
    calibrator.SourcePowerWordModelD(attenuator, std::numeric_limits<double>::quiet_NaN(), 120);
    EXPECT_EQ(attenuator, 0x44);
}

TEST_F(TCalibratorTest, Model4CalibrationStepsNeverDriveAboveTheThreeDbmEstimate)
{
    TCalibrator &calibrator = Make(4);
    SynthTD70->ConstantCode = 2222;
    // Reference 3.0 dBm at 1720: steps 0 to 12 are measured at 1720.
    calibrator.PendingPowerTable = {PendingTD70(3.0), PendingTD70(3.0)};
    struct Case {
        int Step, Setting;
    };
    for (const Case &c :
         {Case{0, 1720}, Case{11, 1720}, Case{12, 1720}, Case{13, 1780}, Case{43, 3580},
          Case{44 + 5, 1720}, Case{44 + 20, 2200}, Case{88, 2222}, Case{-1, 2222}})
        EXPECT_EQ(calibrator.SourcePowerWordModelA(c.Step), c.Setting) << c.Step;
    // 1 dB colder: 1720 − 60/1.35 = 1675.56, truncated; 1 dB hotter:
    // 1764.44.
    calibrator.PendingPowerTable = {PendingTD70(2.0), PendingTD70(4.0)};
    EXPECT_EQ(calibrator.SourcePowerWordModelA(11), 1675);
    EXPECT_EQ(calibrator.SourcePowerWordModelA(12), 1720);
    EXPECT_EQ(calibrator.SourcePowerWordModelA(44 + 12), 1764);
    EXPECT_EQ(calibrator.SourcePowerWordModelA(44 + 13), 1780);
    // A dead source (estimate below 0) leaves the nominal steps.
    calibrator.PendingPowerTable = {PendingTD70(-100)};
    EXPECT_EQ(calibrator.SourcePowerWordModelA(0), 1000);
    SetModel(5);
    EXPECT_EQ(calibrator.SourcePowerWordModelA(0), 0);
}

TEST_F(TCalibratorTest, AttenuatorCalibrationStepsByModel)
{
    TCalibrator &calibrator = Make(6);
    SynthTD25->AttenuatorCode = 0x1A5;
    calibrator.PendingPowerTable.resize(2);
    const int steps[] = {0x21, 0x22, 0x24, 0x28, 0x30, 0x00};
    for (int model : {5, 6}) {
        SetModel(model);
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(calibrator.AttenuatorCodeModelC(i), steps[i % 6]) << model << ' ' << i;
        // Fewer pending items than i div 6: the board's constant code.
        EXPECT_EQ(calibrator.AttenuatorCodeModelC(18), 0xA5);
        EXPECT_EQ(calibrator.AttenuatorCodeModelC(-1), 0xA5);
    }
    SetModel(7);
    SynthTD25->cbAttenuator10dB = false;
    EXPECT_EQ(calibrator.AttenuatorCodeModelC(3), 0xA5);
    SynthTD25->AttenuatorCode = 0x25;
    EXPECT_EQ(calibrator.AttenuatorCodeModelC(3), 0xA5);
    SynthTD25->cbAttenuator10dB = true;
    SynthTD25->AttenuatorCode = 0xA5;
    EXPECT_EQ(calibrator.AttenuatorCodeModelC(3), 0x25);
    SetModel(4);
    EXPECT_EQ(calibrator.AttenuatorCodeModelC(3), 0);
}

} // namespace
