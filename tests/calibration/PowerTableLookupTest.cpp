// The look-ups on the factory power tables: presence, receiver factor,
// calibrated range, the parabolic inverse and the source settings of model
// indexes 4, 8-9 and 16-17.

#include "CalibratorFixture.h"

#include <cmath>
#include <limits>

namespace
{

TD25PowerItem TD25(double f, double refLevel, double refReceiver)
{
    TD25PowerItem item{};
    item.Frequency = f;
    item.RefLevel = refLevel;
    item.RefReceiver = refReceiver;
    return item;
}

TT55PowerCalPoint T55(double f, float level, float receiver)
{
    TT55PowerCalPoint item{};
    item.Frequency = f;
    item.Level = level;
    item.HighReceiver = receiver;
    return item;
}

// Level[k] = top − k dB at every step; the model 4 step k is setting
// 1000 + 60·k.
TD70PowerItem TD70(double f, double top)
{
    TD70PowerItem item{};
    item.Frequency = f;
    for (int k = 0; k < 44; ++k)
        item.Level[k] = top - k;
    return item;
}

// Level[k] = top − k dB; the MAAM word falls with the level, 1700 − 50·k.
TT80PowerCalPoint T80(double f, double top, std::uint16_t mafc)
{
    TT80PowerCalPoint item{};
    item.Frequency = f;
    item.MafcWord = mafc;
    for (int k = 0; k < 33; ++k) {
        item.Level[k] = static_cast<float>(top - k);
        item.Code[k] = static_cast<std::uint16_t>(1700 - 50 * k);
    }
    return item;
}

double Db(double factor)
{
    return 20 * std::log10(factor);
}

TEST_F(TCalibratorTest, PowerCalibrationIsMissingUpToEachModelsThreshold)
{
    TCalibrator &calibrator = Make(0);
    struct Case {
        int Model;
        int Items;
        bool Missing;
    };
    const Case cases[] = {{0, 0, true},    {3, 0, true},    {10, 0, true},   {4, 1, true},
                          {4, 2, false},   {5, 1, true},    {6, 2, false},   {7, 1, true},
                          {7, 2, false},   {8, 1, true},    {9, 2, false},   {11, 42, true},
                          {15, 43, false}, {16, 216, true}, {17, 217, false}};
    for (const Case &c : cases) {
        SetModel(c.Model);
        calibrator.TD70PowerTable.Assign(std::vector<TD70PowerItem>(c.Items));
        calibrator.TD25PowerTable.Assign(std::vector<TD25PowerItem>(c.Items));
        calibrator.T25v2PowerTable.Assign(std::vector<T25v2PowerItem>(c.Items));
        calibrator.T70PowerTable.Assign(std::vector<T70PowerItem>(c.Items));
        calibrator.T55PowerTable.Assign(std::vector<TT55PowerCalPoint>(c.Items));
        calibrator.T80PowerTable.Assign(std::vector<TT80PowerCalPoint>(c.Items));
        EXPECT_EQ(calibrator.IsPowerCalibrationMissing(), c.Missing) << c.Model << ' ' << c.Items;
    }
    // A table of another model does not count.
    SetModel(4);
    calibrator.TD70PowerTable.Clear();
    EXPECT_TRUE(calibrator.IsPowerCalibrationMissing());
}

TEST_F(TCalibratorTest, ReceiverFactorFollowsTheLineOfTheTableOnModels4To9)
{
    TCalibrator &calibrator = Make(6);
    // L − R is 10 dB at 100 MHz and 12 dB at 200 MHz.
    calibrator.TD25PowerTable.Assign({TD25(100, 0, -10), TD25(200, -2, -14)});
    struct Case {
        double F, Adjust, Db;
    };
    for (const Case &c : {Case{100, 0, 10}, Case{150, 0, 11}, Case{200, 0, 12}, Case{150, 2, 13},
                          Case{300, 0, 14}, Case{0, -1, 7}})
        EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(c.Adjust, c.F)), c.Db, 1e-9) << c.F;

    calibrator.SetReceiverCorrectionDisabled(true);
    EXPECT_EQ(calibrator.ReceiverCorrectionFactor(5, 150), 1.0);
    calibrator.SetReceiverCorrectionDisabled(false);
    // One item cannot answer: L = R = 0 leaves the adjustment alone.
    calibrator.TD25PowerTable.Assign({TD25(100, 0, -10)});
    EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(3, 150)), 3, 1e-9);
    // Two items of one frequency give the lower item's values, not NaN.
    calibrator.TD25PowerTable.Assign({TD25(100, 0, -10), TD25(100, -2, -14)});
    for (double f : {100.0, 150.0})
        EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(0, f)), 10, 1e-9) << f;
    // Model 8 reads Level[0] and Receiver[0].
    SetModel(8);
    T70PowerItem a{}, b{};
    a.Frequency = 1000;
    a.Level[0] = 1;
    a.Receiver[0] = -5;
    b.Frequency = 2000;
    b.Level[0] = 3;
    b.Receiver[0] = -5;
    calibrator.T70PowerTable.Assign({a, b});
    EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(0, 1500)), 7, 1e-9);
    // Models without a table always answer 1.
    for (int model : {0, 1, 2, 3, 10}) {
        SetModel(model);
        EXPECT_EQ(calibrator.ReceiverCorrectionFactor(6, 1500), 1.0) << model;
    }
}

TEST_F(TCalibratorTest, ReceiverFactorOnModels11To17AnswersOnlyInsideTheTable)
{
    TCalibrator &calibrator = Make(11);
    calibrator.T55PowerTable.Assign({T55(100, 0, -10), T55(200, 2, -10), T55(300, 4, -10)});
    struct Case {
        double F, Db;
    };
    // Outside the table only the adjustment (here 1 dB) is left.
    for (const Case &c : {Case{100, 11}, Case{150, 12}, Case{200, 13}, Case{200 * (1 + 5e-13), 13},
                          Case{300, 15}, Case{99.9, 1}, Case{300.1, 1}})
        EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(1, c.F)), c.Db, 1e-5) << c.F;

    // The T80 grid ends in repeated frequencies; the first item that matches
    // answers.
    SetModel(16);
    TT80PowerCalPoint items[4] = {T80(26000, 0, 0), T80(26500, 0, 0), T80(26500, 0, 0),
                                  T80(26500, 0, 0)};
    items[0].RefReceiver = -10;
    items[1].RefReceiver = -20;
    items[2].RefReceiver = -30;
    items[3].RefReceiver = -40;
    calibrator.T80PowerTable.Assign({items[0], items[1], items[2], items[3]});
    EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(0, 26500)), 20, 1e-5);
    EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(0, 26250)), 15, 1e-5);
    EXPECT_NEAR(Db(calibrator.ReceiverCorrectionFactor(0, 26500 + 1e-9)), 0, 1e-9);
}

TEST_F(TCalibratorTest, CalibratedRangeIsTheRoundedExtremeOfTheReferenceLevels)
{
    TCalibrator &calibrator = Make(5);
    EXPECT_EQ(calibrator.PowerTableMaxLevel(), -100.0);
    EXPECT_EQ(calibrator.PowerTableMinLevel(), 100.0);
    calibrator.TD25PowerTable.Assign(
        {TD25(100, 2.344, 0), TD25(200, 5.126, 0), TD25(300, -7.455, 0)});
    EXPECT_NEAR(calibrator.PowerTableMaxLevel(), 5.13, 1e-12);
    EXPECT_NEAR(calibrator.PowerTableMinLevel(), -7.45, 1e-12);
    SetModel(16);
    calibrator.T80PowerTable.Assign({T80(100, 0, 0)});
    calibrator.T80PowerTable.Item(0).RefLevel = 1.5f;
    EXPECT_NEAR(calibrator.PowerTableMaxLevel(), 1.5, 1e-12);
    // A level beyond ±100 dBm stays inside the starting bounds.
    calibrator.T80PowerTable.Item(0).RefLevel = 150.0f;
    EXPECT_NEAR(calibrator.PowerTableMinLevel(), 100.0, 1e-12);
    SetModel(2);
    EXPECT_EQ(calibrator.PowerTableMaxLevel(), -100.0);
}

TEST_F(TCalibratorTest, ParabolicInverseMeetsMeasuredPointsAndItsLimits)
{
    TCalibrator &calibrator = Make(4);
    // Levels fall 1 dB per 60 setting units; a target on a measured level
    // gives that level's setting.
    EXPECT_EQ(calibrator.PowerSettingByParabola(1000, 1060, 1120, -3, -4, -5, -3), 1000);
    EXPECT_EQ(calibrator.PowerSettingByParabola(1000, 1060, 1120, -3, -4, -5, -4), 1060);
    EXPECT_EQ(calibrator.PowerSettingByParabola(1000, 1060, 1120, -3, -4, -5, -5), 1120);
    // Beyond the three levels: the end settings.
    EXPECT_EQ(calibrator.PowerSettingByParabola(1000, 1060, 1120, -3, -4, -5, -2.9), 1000);
    EXPECT_EQ(calibrator.PowerSettingByParabola(1000, 1060, 1120, -3, -4, -5, -5.1), 1120);
    // Repeated settings: the first one.
    EXPECT_EQ(calibrator.PowerSettingByParabola(7, 7, 7, -3, -4, -5, -4.5), 7);
    EXPECT_EQ(calibrator.PowerSettingByParabola(5, 9, 5, -3, -4, -5, -4.5), 5);
    // Levels 20, 10 and 0 dB are 99, 9 and 0 in the linear domain, on one
    // straight line over settings 0, 90, 99: the parabola has no curvature
    // and cannot answer, so the measured setting nearest the target stands.
    EXPECT_EQ(calibrator.PowerSettingByParabola(0, 90, 99, 20, 10, 0, 12), 90);
    EXPECT_EQ(calibrator.PowerSettingByParabola(0, 90, 99, 20, 10, 0, 16), 0);
    EXPECT_EQ(calibrator.PowerSettingByParabola(0, 90, 99, 20, 10, 0,
                                                std::numeric_limits<double>::quiet_NaN()),
              0);
    // Models 16-17 take the other root: their settings rise with the level.
    // A first level below another is the third setting.
    SetModel(16);
    EXPECT_EQ(calibrator.PowerSettingByParabola(200, 150, 100, -3, -4, -5, -4), 150);
    EXPECT_EQ(calibrator.PowerSettingByParabola(200, 150, 100, -4, -3, -5, -4), 100);
}

TEST_F(TCalibratorTest, NearestStepModelAInterpolatesBetweenItemsAndLimitsTheSetting)
{
    TCalibrator &calibrator = Make(4);
    // The item above 100 MHz is 1 dB hotter: −5 dBm is step 5 at 100 MHz
    // (setting 1300) and step 6 at 200 MHz (1360).
    calibrator.TD70PowerTable.Assign({TD70(100, 0), TD70(200, 1)});
    struct Case {
        double F;
        int Setting;
    };
    for (const Case &c : {Case{100, 1300}, Case{150, 1330}, Case{200, 1360}, Case{400, 1480}}) {
        std::uint16_t setting = 7;
        calibrator.NearestPowerStepModelA(setting, -5, c.F);
        EXPECT_EQ(setting, c.Setting) << c.F;
    }
    // The last level is reached through steps 41, 42 and 43.
    calibrator.TD70PowerTable.Assign({TD70(100, 0), TD70(200, 0)});
    std::uint16_t setting = 0;
    calibrator.NearestPowerStepModelA(setting, -43, 150);
    EXPECT_EQ(setting, 1000 + 60 * 43);
    // Far below the table the line leaves the DAC range at its low end, not
    // at its high end.
    setting = 0;
    calibrator.TD70PowerTable.Assign({TD70(100, 0), TD70(200, 1)});
    calibrator.NearestPowerStepModelA(setting, -5, -10000);
    EXPECT_EQ(setting, 0);
    // Nothing without power correction or with a single item.
    calibrator.PowerCorrectionDisabled = true;
    setting = 1234;
    calibrator.NearestPowerStepModelA(setting, -5, 150);
    EXPECT_EQ(setting, 1234);
    calibrator.PowerCorrectionDisabled = false;
    calibrator.TD70PowerTable.Assign({TD70(100, 0)});
    calibrator.NearestPowerStepModelA(setting, -5, 150);
    EXPECT_EQ(setting, 1234);
}

TEST_F(TCalibratorTest, NearestStepModelBUsesTheStoredCodes)
{
    TCalibrator &calibrator = Make(8);
    T70PowerItem lo{}, hi{};
    lo.Frequency = 1000;
    hi.Frequency = 3000;
    for (int k = 0; k < 26; ++k) {
        lo.Level[k] = hi.Level[k] = -k;
        lo.Code[k] = static_cast<std::uint16_t>(1500 + 100 * k);
        hi.Code[k] = static_cast<std::uint16_t>(1600 + 100 * k);
    }
    calibrator.T70PowerTable.Assign({lo, hi});
    std::uint16_t setting = 0;
    calibrator.NearestPowerStepModelB(setting, -3, 2000);
    EXPECT_EQ(setting, 1850);
    calibrator.NearestPowerStepModelB(setting, -24, 1000);
    EXPECT_EQ(setting, 3900);
}

TEST_F(TCalibratorTest, ModelFLookupGivesBothWords)
{
    TCalibrator &calibrator = Make(16);
    calibrator.T80PowerTable.Assign({T80(1000, 0, 100), T80(2000, 0, 300), T80(3000, 1, 500)});
    struct Case {
        double Power, F;
        int Maam, Mafc;
    };
    const Case cases[] = {
        // On an item and on a measured level: that step's word.
        {-4, 2000, 1500, 300},
        {-4, 1500, 1500, 200},
        // Above every level of either item: step 0 and the upper item's MAFC
        // without interpolation.
        {0.5, 2500, 1700, 500},
        {1.5, 1500, 1700, 300},
        // Below the last level: step 32.
        {-32.5, 1500, 100, 300},
    };
    for (const Case &c : cases) {
        std::uint16_t maam = 1, mafc = 1;
        calibrator.PowerTableLookupModelF(maam, mafc, c.Power, c.F);
        EXPECT_EQ(maam, c.Maam) << c.Power << ' ' << c.F;
        EXPECT_EQ(mafc, c.Mafc) << c.Power << ' ' << c.F;
    }
    // Beyond a grid that ends in one repeated frequency the lower item
    // answers instead of a word made of NaN.
    calibrator.T80PowerTable.Assign({T80(26000, 0, 100), T80(26500, 0, 200), T80(26500, 0, 400)});
    std::uint16_t maam = 1, mafc = 1;
    calibrator.PowerTableLookupModelF(maam, mafc, -4, 27000);
    EXPECT_EQ(maam, 1500);
    EXPECT_EQ(mafc, 200);
    // No answer without power correction or with one item.
    calibrator.PowerCorrectionDisabled = true;
    maam = mafc = 9;
    calibrator.PowerTableLookupModelF(maam, mafc, -4, 26000);
    EXPECT_EQ(maam + mafc, 18);

    EXPECT_EQ(calibrator.PowerTableWord(1), 200);
    EXPECT_EQ(calibrator.PowerTableWord(3), 3);
    EXPECT_EQ(calibrator.PowerTableWord(-1), 3);
}

TEST_F(TCalibratorTest, MafcWordForLevelPicksTheEndsOrTheParabola)
{
    const TCalibrator &calibrator = Make(16);
    const std::array<double, 9> levels = {0, -1, -2, -3, -4, -5, -6, -7, -8};
    const std::array<std::uint16_t, 9> settings = {90, 80, 70, 60, 50, 40, 30, 20, 10};
    EXPECT_EQ(calibrator.MafcWordForLevel(levels, settings, 0.1), 90);
    EXPECT_EQ(calibrator.MafcWordForLevel(levels, settings, -8.1), 10);
    EXPECT_EQ(calibrator.MafcWordForLevel(levels, settings, -4), 50);
    EXPECT_EQ(calibrator.MafcWordForLevel(levels, settings, -8), 10);
}

} // namespace
