// The calibrator module: its defaults by model, the factory calibration in
// force, the correction switches with their events and restarts, and the
// state-file keys.

#include "CalibratorFixture.h"
#include "FastIni.h"

#include <algorithm>
#include <functional>

namespace
{

// Makes calibrators on chosen models and compares their fields, return values and calls with
// expected ones. Make sets the model index before it constructs the calibrator, and SetModel
// changes it afterwards, so a test can tell what is fixed at construction from what is looked up
// at call time. The event handlers and the recording scanner write to one shared Log, which makes
// the order between events and scanner calls part of the check. The last test takes the switches
// through a TFastIni from one calibrator to the next.
TEST_F(TCalibratorTest, DefaultsFollowTheModelItIsMadeOn)
{
    // The power targets and the lock change at different models: 13 to 15 expect 0 and -25, but
    // the lock is already off at 15, so model 15 pairs the lower targets with no lock.
    struct Case {
        int Model;
        double High, Low;
        bool VcoLock;
    };
    for (const Case &c :
         {Case{0, 3.0, -20.0, true}, Case{12, 3.0, -20.0, true}, Case{13, 0.0, -25.0, true},
          Case{14, 0.0, -25.0, true}, Case{15, 0.0, -25.0, false}, Case{16, 3.0, -20.0, false},
          Case{17, 3.0, -20.0, false}}) {
        // Make destroys the calibrator of the previous pass, so the reference is good for this
        // pass only.
        const TCalibrator &calibrator = Make(c.Model);
        EXPECT_EQ(calibrator.PowerTargetHigh, c.High) << c.Model;
        EXPECT_EQ(calibrator.PowerTargetLow, c.Low) << c.Model;
        EXPECT_EQ(calibrator.VcoCalLock, c.VcoLock) << c.Model;
        EXPECT_EQ(calibrator.AutoExtUserStart, 1000.0);
        EXPECT_EQ(calibrator.AutoExtUserStop, 1000.0);
        EXPECT_FALSE(calibrator.FactoryCorrectionDisabled || calibrator.UserCorrectionDisabled ||
                     calibrator.PowerCorrectionDisabled || calibrator.ReceiverCorrectionDisabled ||
                     calibrator.UserPowerCorrectionDisabled || calibrator.RetainCalibration);
        EXPECT_EQ(calibrator.IfCalFactor1, std::complex<double>(0, 0));
    }
}

TEST_F(TCalibratorTest, FactoryCalibrationInForceFollowsLowPowerOnItsModels)
{
    // Made once on model 0 and never remade, so the results below can follow the model only if
    // FactoryPowerMode looks it up at each call.
    TCalibrator &calibrator = Make(0);
    for (int model = 0; model < 18; ++model) {
        SetModel(model);
        // Low power counts on models 0, 1, 3 to 5 and 11 to 15. Model 2, for example, keeps mode 0
        // even with Scanner.Low set.
        const bool lowPowerModel =
            model <= 1 || model == 3 || model == 4 || model == 5 || (model >= 11 && model <= 15);
        Scanner.Low = false;
        EXPECT_EQ(calibrator.FactoryPowerMode(), 0) << model;
        Scanner.Low = true;
        EXPECT_EQ(calibrator.FactoryPowerMode(), lowPowerModel ? 1 : 0) << model;
    }
    // Without a scanner the source power is normal.
    calibrator.SetScanner(nullptr);
    // Scanner.Low is still true from the loop and model 11 would give mode 1 with a scanner, so
    // the 0 comes from the missing scanner alone.
    SetModel(11);
    EXPECT_EQ(calibrator.FactoryPowerMode(), 0);
    // These indexes lie outside modes 0 and 1, and asking about them has to answer "empty".
    for (int index : {-1, 2, 100})
        EXPECT_TRUE(calibrator.IsFactoryCalibrationEmpty(index));
}

TEST_F(TCalibratorTest, ReceiverCorrectionExistsOnlyOnModelsWithPowerTables)
{
    TCalibrator &calibrator = Make(0);
    for (bool flag : {false, true}) {
        calibrator.ReceiverCorrectionDisabled = flag;
        for (int model = 0; model < 18; ++model) {
            SetModel(model);
            // Models 0 to 3 and 10 have no table and report the correction as disabled whatever
            // the flag says: model 10 with the flag false still gives true.
            const bool withTable = (model >= 4 && model <= 9) || model >= 11;
            EXPECT_EQ(calibrator.IsReceiverCorrectionDisabled(), withTable ? flag : true) << model;
        }
    }
}

// Each setter with the events and scanner calls it makes, in order; the same
// value again makes none of them.
TEST_F(TCalibratorTest, SwitchSettersFireTheirEventsInOrderAndOnlyOnChange)
{
    TCalibrator &calibrator = Make(4);
    calibrator.OnChange = [this, &calibrator](void *sender) {
        EXPECT_EQ(sender, &calibrator);
        Log.push_back("OnChange");
    };
    calibrator.OnUserCorrectionChange = [this](void *) { Log.push_back("OnUserCorrectionChange"); };
    calibrator.OnPowerCorrectionChange = [this](void *) {
        Log.push_back("OnPowerCorrectionChange");
    };
    // None of the expected lists below contains this event, so a switch that fired it would fail
    // the comparison.
    calibrator.OnFactoryLoaded = [this](void *) { Log.push_back("OnFactoryLoaded"); };

    // Both power switches restart the scan from item 0, and their events come before the scanner
    // is stopped.
    const std::vector<std::string> restart = {
        "OnPowerCorrectionChange", "OnChange", "Stop", "ReinitRanges",
        "RebuildScanList",         "Start 0"};
    struct Case {
        const char *Name;
        std::function<void(bool)> Set;
        const bool *Field;
        std::vector<std::string> Calls;
    };
    const Case cases[] = {
        {"factory",
         [&](bool v) { calibrator.SetFactoryCorrectionDisabled(v); },
         &calibrator.FactoryCorrectionDisabled,
         {"OnChange"}},
        {"user",
         [&](bool v) { calibrator.SetUserCorrectionDisabled(v); },
         &calibrator.UserCorrectionDisabled,
         {"OnUserCorrectionChange", "OnChange"}},
        {"receiver",
         [&](bool v) { calibrator.SetReceiverCorrectionDisabled(v); },
         &calibrator.ReceiverCorrectionDisabled,
         {"OnChange"}},
        {"power", [&](bool v) { calibrator.SetPowerCorrectionDisabled(v); },
         &calibrator.PowerCorrectionDisabled, restart},
        {"user power", [&](bool v) { calibrator.SetUserPowerCorrectionDisabled(v); },
         &calibrator.UserPowerCorrectionDisabled, restart},
        {"retain",
         [&](bool v) { calibrator.SetRetainCalibration(v); },
         &calibrator.RetainCalibration,
         {"OnChange"}},
    };
    for (const Case &c : cases) {
        // The flags start out false, so true has to come first; starting with false would change
        // nothing and leave the log empty.
        for (bool value : {true, false}) {
            Log.clear();
            c.Set(value);
            EXPECT_EQ(*c.Field, value) << c.Name;
            EXPECT_EQ(Log, c.Calls) << c.Name;
            Log.clear();
            c.Set(value);
            EXPECT_TRUE(Log.empty()) << c.Name;
        }
    }
    Log.clear();
    calibrator.ClearFactoryCalibration();
    calibrator.DiscardPendingPowerTable();
    EXPECT_EQ(Log, (std::vector<std::string>{"OnChange", "OnChange"}));
}

TEST_F(TCalibratorTest, StateKeysAreSparseAndReadBackThroughTheSetters)
{
    TCalibrator &calibrator = Make(4);
    TFastIni empty(QString{});
    // Set away from its default, so that a missing section shows the switch being left out and not
    // merely being at its default.
    calibrator.SetRetainCalibration(true);
    calibrator.WriteState(empty);
    // Defaults write nothing, and the retain switch is never written.
    EXPECT_FALSE(empty.SectionExists("Network analyzer"));

    calibrator.SetUserCorrectionDisabled(true);
    calibrator.SetUserPowerCorrectionDisabled(true);
    calibrator.SetFactoryCorrectionDisabled(true);
    TFastIni state(QString{});
    calibrator.WriteState(state);
    QStringList lines;
    state.ReadSectionValues("Network analyzer", lines);
    // Retain is still on here, so exactly three lines means that only the three switches set above
    // were written.
    EXPECT_EQ(lines.size(), 3);
    for (const char *key : {"DisableUserCal", "DisableUserPowerCal", "DisableFactoryCal"})
        EXPECT_TRUE(state.ReadBool("Network analyzer", key, false)) << key;
    EXPECT_FALSE(state.ValueExists("Network analyzer", "RetainCalibration"));

    // This destroys the first calibrator, so its reference must not be used from here on; the
    // settings live on in the state object.
    TCalibrator &fresh = Make(4);
    int userEvents = 0;
    fresh.OnUserCorrectionChange = [&userEvents](void *) { ++userEvents; };
    Log.clear();
    fresh.ReadState(state);
    EXPECT_TRUE(fresh.UserCorrectionDisabled);
    EXPECT_TRUE(fresh.UserPowerCorrectionDisabled);
    EXPECT_TRUE(fresh.FactoryCorrectionDisabled);
    EXPECT_EQ(userEvents, 1);
    // Of the three stored switches only the user power one restarts the scan, hence a single
    // rebuild.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "RebuildScanList"), 1);
    // A state without the keys switches the corrections back on.
    fresh.ReadState(empty);
    EXPECT_FALSE(fresh.UserCorrectionDisabled || fresh.UserPowerCorrectionDisabled ||
                 fresh.FactoryCorrectionDisabled);

    // WriteState leaves this key out, so it is put in by hand. ReadRetainCalibration is the call
    // that picks it up, and a state without the key takes the switch back to false.
    state.WriteBool("Network analyzer", "RetainCalibration", true);
    EXPECT_FALSE(fresh.RetainCalibration);
    fresh.ReadRetainCalibration(state);
    EXPECT_TRUE(fresh.RetainCalibration);
    fresh.ReadRetainCalibration(empty);
    EXPECT_FALSE(fresh.RetainCalibration);
}

} // namespace
