// The calibrator as the sweep engine and the channel model see it: every
// question reaches the right look-up with its arguments in the right places.

#include "CalKitsDM.h"
#include "CalibratorChannelServices.h"
#include "CalibratorFixture.h"
#include "CalibratorSweepServices.h"
#include "CalibratorTraceServices.h"

#include <cmath>

namespace
{

TEST_F(TCalibratorTest, SweepEngineQuestionsReachTheLookUps)
{
    TCalibrator &calibrator = Make(6);
    TCalibratorSweepServices services(calibrator);
    TD25PowerItem lo{}, hi{};
    lo.Frequency = 100;
    hi.Frequency = 200;
    // Steps of 1, 2, 4, 8, 16 and 32 dB, the same in both items, so interpolation at 150 MHz
    // leaves them unchanged.
    for (int k = 0; k < 6; ++k)
        lo.Attenuation[k] = hi.Attenuation[k] = 1 << k;
    calibrator.TD25PowerTable.Assign({lo, hi});
    EXPECT_FALSE(services.IsPowerCalibrationMissing());
    // Frequency first, then power; the high byte of the builder's code stays.
    std::uint16_t code = 0x1220;
    // The reference level is 0, so −5 dBm needs 5 dB, which is steps 0 and 2, bits 0x05. Bit 5
    // stays set because the last step is not used, and 0x20 becomes 0x25. The calibrator's own
    // method takes power before frequency, so the service has to swap them.
    services.SourcePowerWordModelC(code, 150, -5);
    EXPECT_EQ(code, 0x1225);

    SetModel(4);
    TD70PowerItem a{}, b{};
    a.Frequency = 100;
    b.Frequency = 200;
    // Level k is −k dB, so −7 is met exactly by step 7. The steps start at 1000 and are 60 apart,
    // which gives 1000 + 7 · 60 = 1420.
    for (int k = 0; k < 44; ++k)
        a.Level[k] = b.Level[k] = -k;
    calibrator.TD70PowerTable.Assign({a, b});
    std::uint16_t setting = 0;
    services.NearestPowerStepModelA(setting, 150, -7);
    EXPECT_EQ(setting, 1420);

    SetModel(11);
    std::vector<TT55PowerCalPoint> items(3);
    // The four codes of an item differ from each other, so a look-up that reads the wrong field
    // returns a wrong number.
    for (int i = 0; i < 3; ++i) {
        items[static_cast<std::size_t>(i)] = {};
        items[static_cast<std::size_t>(i)].Frequency = 1000.0 * (i + 1);
        items[static_cast<std::size_t>(i)].HighCode = static_cast<std::uint8_t>(10 + i);
        items[static_cast<std::size_t>(i)].LowCode = static_cast<std::uint8_t>(20 + i);
        items[static_cast<std::size_t>(i)].HighUpCode = static_cast<std::uint8_t>(11 + i);
        items[static_cast<std::size_t>(i)].LowDownCode = static_cast<std::uint8_t>(19 + i);
    }
    calibrator.T55PowerTable.Assign(items);
    // 2000 MHz is item 1, whose low code is 20 + 1 and whose high code is 10 + 1.
    EXPECT_EQ(services.PowerTableByteAt(2000, true), 21);
    EXPECT_EQ(services.PowerTableByteAt(2000, false), 11);
    const std::uint8_t *item = services.PowerTableItem(2);
    // Has to stop here on null, because the bytes are read next. Offsets 0x11 and 0x25 are
    // HighUpCode and LowDownCode, 11 + 2 and 19 + 2 for item 2.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item[0x11], 13);
    EXPECT_EQ(item[0x25], 21);
    EXPECT_EQ(services.PowerTableItem(3), nullptr);
    EXPECT_EQ(services.PowerTableItem(-1), nullptr);

    SetModel(16);
    TT80PowerCalPoint p{}, q{};
    p.Frequency = 1000;
    q.Frequency = 2000;
    p.MafcWord = 100;
    q.MafcWord = 300;
    // Level −2 is entry 2, with code 1700 − 100 = 1600. Both items agree here, so frequency
    // affects just the MAFC word.
    for (int k = 0; k < 33; ++k) {
        p.Level[k] = q.Level[k] = static_cast<float>(-k);
        p.Code[k] = q.Code[k] = static_cast<std::uint16_t>(1700 - 50 * k);
    }
    calibrator.T80PowerTable.Assign({p, q});
    std::uint16_t maam = 0, mafc = 0;
    // At 1500 MHz, halfway between the items, the MAFC word is the mean of 100 and 300.
    // PowerTableWord below returns the stored word of item 1 without interpolation.
    services.PowerTableLookupModelF(maam, mafc, 1500, -2);
    EXPECT_EQ(maam, 1600);
    EXPECT_EQ(mafc, 200);
    EXPECT_EQ(services.PowerTableWord(1), 300);
}

TEST_F(TCalibratorTest, ChannelQuestionsReachTheSwitchAndTheReceiverFactor)
{
    TCalibrator &calibrator = Make(5);
    TCalibratorChannelServices services(calibrator);
    TD25PowerItem lo{}, hi{};
    lo.Frequency = 100;
    hi.Frequency = 200;
    // The lower item's reference level is 0, so at 150 MHz it is 2 dB; the user's 1 dB adds up to
    // the 3 dB expected below.
    hi.RefLevel = 4;
    calibrator.TD25PowerTable.Assign({lo, hi});
    // Frequency first, then the user's correction in dB.
    EXPECT_NEAR(20 * std::log10(services.ReceiverCorrectionFactor(150, 1)), 3, 1e-9);
    EXPECT_FALSE(services.UserPowerCorrectionDisabled());
    calibrator.SetUserPowerCorrectionDisabled(true);
    EXPECT_TRUE(services.UserPowerCorrectionDisabled());
    // The system impedance is the kit module's, 50 ohm without one.
    EXPECT_EQ(services.SystemZ0(), 50.0);
    TCalKitsModule kits;
    // The global points to a local object and has to be reset before that goes out of scope, or
    // later tests would use a dead module.
    CalKitsModule = &kits;
    kits.SetSystemZ0(75);
    EXPECT_EQ(services.SystemZ0(), 75.0);
    CalKitsModule = nullptr;
}

} // namespace

namespace
{

TEST_F(TCalibratorTest, ChannelQuestionsReachTheCorrectionSwitchesAndTheIfCalibration)
{
    TCalibrator &calibrator = Make(8);
    TCalibratorChannelServices services(calibrator);
    // Two switches are set and the receiver's is left alone at first, so a service that asks for
    // the wrong switch is caught.
    calibrator.SetFactoryCorrectionDisabled(true);
    calibrator.SetUserCorrectionDisabled(true);
    EXPECT_TRUE(services.FactoryCorrectionDisabled());
    EXPECT_TRUE(services.UserCorrectionDisabled());
    EXPECT_FALSE(services.IsReceiverCorrectionDisabled());
    calibrator.SetReceiverCorrectionDisabled(true);
    EXPECT_TRUE(services.IsReceiverCorrectionDisabled());
    EXPECT_EQ(services.FactoryCalRange(), nullptr);

    // The first factor is receiver A's, the second receiver B's.
    calibrator.IfCalFactor1 = {1, 2};
    // Four different numbers, so a swap of receivers or of real and imaginary parts would show.
    calibrator.IfCalFactor2 = {3, 4};
    EXPECT_EQ(services.IfFactorA().Im, 2);
    EXPECT_EQ(services.IfFactorB().Re, 3);

    // Set by hand, as no calibration sweep runs here.
    calibrator.CollectingRawSamples = true;
    EXPECT_TRUE(services.IfCollecting());
    services.CollectRawSample1(0, {9, 9});
    services.CollectRawSample1(1, {1, 0});
    services.CollectRawSample2(0, {7, 0});
    // Index 0 drops both earlier samples of the first list, leaving just (5, 6). The second list
    // has its own restart and keeps (7, 0).
    services.CollectRawSample1(0, {5, 6}); // a new sweep starts the list again
    EXPECT_EQ(calibrator.RawSamples1, (std::vector<std::complex<double>>{{5, 6}}));
    EXPECT_EQ(calibrator.RawSamples2, (std::vector<std::complex<double>>{{7, 0}}));
}

} // namespace

namespace
{

TEST_F(TCalibratorTest, TraceQuestionsReachThePowerTableAndTheFactoryCalibrations)
{
    TCalibrator &calibrator = Make(6);
    TCalibratorTraceServices services(calibrator);
    // Asked before any table is assigned; the two items below turn the answer round.
    EXPECT_TRUE(services.IsPowerCalibrationMissing());
    TD25PowerItem lo{}, hi{};
    lo.Frequency = 100;
    hi.Frequency = 200;
    calibrator.TD25PowerTable.Assign({lo, hi});
    EXPECT_FALSE(services.IsPowerCalibrationMissing());
    // Neither the power table just assigned nor the index asked for may make a factory calibration
    // appear to exist, and the user power calibration is likewise separate from this table.
    EXPECT_TRUE(services.IsFactoryCalibrationEmpty(0));
    EXPECT_TRUE(services.IsFactoryCalibrationEmpty(5));
    EXPECT_FALSE(services.IsUserPowerCalibrationAvailable());
}

} // namespace
