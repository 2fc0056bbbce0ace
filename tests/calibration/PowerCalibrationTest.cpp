// The factory power calibration against a synthetic analyzer: the fake main
// window's wait "sweeps" every active channel by working out, as the
// scanner's builders do, which source setting each point runs at, and fills
// the point's meter reading and first raw receiver reading from a smooth
// level function of setting and frequency. The external power meter is the
// fake SCPI meter on a loopback socket.

#include "Calibr.h"
#include "CalibratorFixture.h"
#include "CalibratorHost.h"
#include "ChannelOwner.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "FakeScpiMeter.h"
#include "PowerMeterDM.h"
#include "ProgramGlobals.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

// Two tables hold the same bytes. An empty table's data() may be null, which
// memcmp must not be given even with a zero length.
template <typename T> bool SameBytes(const std::vector<T> &a, const std::vector<T> &b)
{
    // Sizes are compared first, so memcmp cannot read past the end of the shorter table. Comparing
    // bytes instead of values also lets a field holding NaN match its own copy.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The recording scanner with the low-power switch and the power-calibration
// scan list.
struct TPowerCalScanner : TRecordingScanner {
    using TRecordingScanner::TRecordingScanner;
    // Low is what PortLevel reads to choose the high or low output of models 11 to 13, so the
    // switch changes the simulated level as well as the log.
    void SetLowPower(bool on) override
    {
        Log.push_back(on ? "LowPower on" : "LowPower off");
        Low = on;
    }
    void RebuildScanList() override
    {
        // The flag goes down with every ordinary rebuild, so PortLevel returns to the
        // synthesizer's constant settings as soon as the normal scan list is back in force.
        PowerCalibrationList = false;
        TRecordingScanner::RebuildScanList();
    }
    void RebuildScanListForPowerCalibration() override
    {
        Log.push_back("RebuildForPowerCalibration");
        PowerCalibrationList = true;
    }
    bool PowerCalibrationList = false;
};

// What receiver A reads above the port level, dB.
double ReceiverOffset(double f)
{
    // The offset runs between -15 and -9 dB over frequency. A receiver reading stored in place of
    // a meter level, or at the wrong point, therefore misses the expected value by far more than
    // the tolerance.
    return -12.0 + 3.0 * std::sin(f / 3000.0);
}

// Stands in for the main window. The calibrator sets up channels and synthesizer settings and then
// calls WaitExecute, which fills every point from PortLevel and the Level functions. The tests
// call the same Level functions to work out what the tables must hold, so a change to one of them
// moves both sides together.
class TSyntheticAnalyzer : public TCalibratorHost
{
public:
    TSyntheticAnalyzer(TPowerCalScanner &scanner, TCalibrator &calibrator, int model)
        : Scanner(scanner), Calibrator(calibrator), Model(model)
    {
    }

    TRange *GetRange(int) override { return nullptr; }
    TCalibr *GetCalibration(int) override { return nullptr; }
    int GetActiveView() const override { return 0; }
    // Reports a sweep in progress from the calibrator's own state and changes nothing. Setting
    // CalSweepState by hand is thus enough to make the calibrator see a running calibration.
    bool CancelRunningCalibration() override { return Calibrator.CalSweepState != 0; }
    bool RunCalibrationSweep(const QString &, bool) override { return false; }
    bool HasActiveMarker() const override { return false; }
    void AddMarker() override {}
    double ActiveMarkerFrequency() const override { return 0; }

    // The port level (dBm) of point i of a channel, from the setting the
    // builders give it.
    double PortLevel(const TRange &range, int i) const
    {
        const double f = range.Point(i)->Frequency;
        switch (Model) {
        case 4: {
            // With the power calibration list in force each point has its own word, so one sweep
            // can cover many settings. Otherwise all points share the constant code.
            const int code = Scanner.PowerCalibrationList ? Calibrator.SourcePowerWordModelA(i)
                                                          : SynthTD70->ConstantCode;
            return LevelA(code, f);
        }
        case 5:
        case 6:
        case 7: {
            int code = 0;
            if (Scanner.PowerCalibrationList) {
                code = Calibrator.AttenuatorCodeModelC(i);
            } else {
                // The 10 dB switch is folded into the code with inverted sense: switch off sets
                // the bit, and LevelC and LevelD take a set bit as step out. On model 5, code 0x05
                // with the switch off becomes 0x25, which leaves the 0.5 dB and 2 dB steps in.
                const int bit = Model == 7 ? 0x80 : 0x20;
                code = SynthTD25->AttenuatorCode | (SynthTD25->cbAttenuator10dB ? 0 : bit);
            }
            return Model == 7 ? LevelD(code, f) : LevelC(code, f);
        }
        case 8:
        case 9:
            return LevelB(SynthTDK70->ConstantCode, f);
        case 16:
        case 17: {
            int mafc = SynthT80->DacMafc;
            // Phase 1 on model 16 is the one case where the MAFC word differs from point to point.
            // In the other phases, and on model 17, the DAC value applies to the whole sweep.
            if (Model == 16 && range.PowerCalibrationPhase == 1)
                mafc = Calibrator.PowerTableWord(i);
            return LevelF(mafc, SynthT80->DacMaam, f);
        }
        default: {
            const bool low = Scanner.Low;
            int code = low ? SynthLX55->OutBPower : SynthLX55->OutAPower;
            // Phase 0 runs the whole sweep at one output code. Phase 1 takes the point's own code
            // one step up from the table and any other phase the one step down, so those codes
            // must be in T55PowerTable before the sweep starts.
            if (range.PowerCalibrationPhase != 0) {
                const TT55PowerCalPoint &p = Calibrator.T55PowerTable[i];
                code = range.PowerCalibrationPhase == 1 ? (low ? p.LowUpCode : p.HighUpCode)
                                                        : (low ? p.LowDownCode : p.HighDownCode);
            }
            return LevelE(code, f, low);
        }
        }
    }

    // One code is worth 0.0225 dB, scaled by 0.9 to 1.1 with frequency. Setting 1780 thus gives
    // between 4.215 and 4.485 dBm, and a table that mixed up frequencies would show it at settings
    // other than 1720.
    static double LevelA(int code, double f)
    {
        // 3 dBm at the reference setting 1720 everywhere.
        return 3.0 + (code - 1720) * (1.35 / 60) * (1.0 + 0.1 * std::sin(f / 1000.0));
    }
    // A hundredth of a dB per code: setting 1500 gives -20 dBm and 4000 gives 5 dBm, each plus the
    // cosine term.
    static double LevelB(int code, double f)
    {
        return -20.0 + 0.01 * (code - 1500) + std::cos(f / 2000);
    }
    // Bits 0 to 4 switch in attenuator steps; bit 5 clear the 10 dB step.
    static double StepDb(int bit, double f)
    {
        // Bits 0 to 4 give 0.5, 1, 2, 4 and 8 dB and bit 5 gives 10 dB, each growing by 1% per
        // 1000 MHz, so the loss of a step has to be measured at each frequency.
        return (bit == 5 ? 10.0 : 0.5 * (1 << bit)) * (1 + f / 1e5);
    }
    static double LevelC(int code, double f)
    {
        double level = -5.0 + std::sin(f / 700.0);
        for (int bit = 0; bit < 5; ++bit)
            if (code & (1 << bit))
                level -= StepDb(bit, f);
        // Bit 5 works the other way round from the lower bits. Code 0x20 is therefore the setting
        // with no attenuation, and code 0 already loses the 10 dB step.
        if (!(code & 0x20))
            level -= StepDb(5, f);
        return level;
    }
    // A quarter dB per step of the low 7 bits, 9 dB more with bit 7 clear;
    // the attenuation is exact in binary, so equal ones tie exactly.
    static double LevelD(int code, double f)
    {
        // Code 0xA5 gives 0.25 * 37 = 9.25 dB and code 0x01 gives 0.25 + 9 = 9.25 dB. Such pairs
        // are what the model 7 test relies on to see which of two equal codes is kept.
        const double attenuation = 0.25 * (code & 0x7F) + ((code & 0x80) ? 0.0 : 9.0);
        return -4.0 + std::sin(f / 900.0) - attenuation;
    }
    static double LevelE(int code, double f, bool low)
    {
        // Codes 0 to 31 span 24.8 dB, and the low output lies 25 dB below the high one. Without
        // the sine term the low output runs from -37 to -12.2 dBm, so a target of -20 dBm lies
        // inside its range.
        return -12.0 + 0.8 * code + 0.5 * std::sin(f / 2000.0) - (low ? 25.0 : 0.0);
    }
    static double LevelF(int mafc, int maam, double f)
    {
        // The two words add in dB: full MAFC is worth 10 dB and full MAAM 25 dB. A level missed
        // with one word can thus be made up with the other.
        return -30.0 + 10.0 * mafc / 4095.0 + 25.0 * maam / 4095.0 + std::sin(f / 5000.0);
    }

    bool WaitExecute(const QString &caption, bool) override
    {
        Captions.push_back(caption);
        // These three are sampled in the middle of the procedure because they are put back by its
        // end. Each wait overwrites them, so the tests see the values of the last one.
        StateDuringWait = Calibrator.CalSweepState;
        PowerOffDuringWait = Calibrator.PowerCorrectionDisabled;
        ReceiverOffDuringWait = Calibrator.ReceiverCorrectionDisabled;
        // Waits is compared before it is incremented, so CancelAt counts from 0 and the default of
        // -1 matches no wait. A cancelled wait is still counted and its caption kept, but no point
        // is filled.
        if (Waits++ == CancelAt)
            return false;
        for (int k = 0; k < Scanner.Owner->Count(); ++k) {
            auto *range = dynamic_cast<TRange *>(Scanner.Owner->Items(k));
            if (!range || !range->Active)
                continue;
            for (int i = 0; i < range->PointCount(); ++i) {
                const double f = range->Point(i)->Frequency;
                const double level = PortLevel(*range, i);
                // The raw reading is a linear amplitude, hence the division by 20 and not 10: a
                // sum of -20 dB is stored as 0.1 with zero phase.
                range->SetPointReceiverA(i, {std::pow(10.0, (level + ReceiverOffset(f)) / 20), 0});
                // A channel swept without the power meter gets -100 dBm, a value far from what the
                // Level functions give, so a procedure that takes its level from such a sweep
                // fails the comparison.
                range->SetPointMeasuredPower(i, range->PowerMeterMode ? level : -100.0);
            }
        }
        return true;
    }

    TPowerCalScanner &Scanner;
    TCalibrator &Calibrator;
    int Model;
    int Waits = 0;
    int CancelAt = -1;
    std::vector<QString> Captions;
    // Starts at -1, a value ExpectCleanEnd does not accept, so a run that never reached a wait
    // cannot pass for a finished one.
    std::int32_t StateDuringWait = -1;
    bool PowerOffDuringWait = false;
    bool ReceiverOffDuringWait = false;
};

// Joins a calibrator to the recording scanner, the synthetic analyzer and a power meter whose
// answers come from the loopback fake. A test calls MakeOn for a model, runs the procedure and
// then compares the tables, the board settings and the log.
class TPowerCalibrationTest : public TCalibratorTest
{
protected:
    TPowerCalibrationTest()
    {
        Owner = TFObject::Create<TChannelOwner>(nullptr);
        PowerScanner.Owner = Owner;
        // With the library off and a class folder that does not exist, no real instrument on the
        // machine can be found. The alias below then leads the USB resource name to the fake
        // meter.
        Meter.Visa.UseLibrary = false;
        Meter.Visa.UsbtmcClassFolder = QStringLiteral("/nonexistent-sysfs");
        Meter.SetType(2);
        Meter.Visa.AddAlias("USB0::0x2A8D::0x0101::A0001::INSTR", FakeMeter.Resource());
        PowerMeter = &Meter;
        // A fixed clock makes the date text of a calibration predictable: it must read 06/05/2026
        // 07:08, day first.
        TCalibr::Clock = [] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8)); };
    }
    ~TPowerCalibrationTest() override
    {
        // The global pointer leads to a member of this fixture and must be cleared before that
        // member goes. The clock and the message box handler outlive the fixture too, and the
        // handler may hold references to a finished test's locals.
        PowerMeter = nullptr;
        Host.reset();
        TFObject::Destroy(Owner);
        TCalibr::Clock = [] { return QDateTime::currentDateTime(); };
        SetMessageBoxHandler({});
    }

    // May be called several times in one test. Each call replaces Host, so the wait count,
    // captions and CancelAt start afresh, while the scanner, its log and the channel owner carry
    // on.
    TCalibrator &MakeOn(int model)
    {
        TCalibrator &c = Make(model);
        c.SetScanner(&PowerScanner);
        // This synthesizer may be absent for the chosen model, hence the check. Where it exists it
        // must know which of models 5 to 7 it plays.
        if (SynthTD25)
            SynthTD25->ModelIndex = model;
        Host = std::make_unique<TSyntheticAnalyzer>(PowerScanner, c, model);
        c.SetHost(Host.get());
        PowerScanner.Temperature = 31.5;
        return c;
    }

    // No channel of the procedure is left, and both switches are on again.
    void ExpectCleanEnd(const TCalibrator &c)
    {
        EXPECT_EQ(Owner->Count(), 0);
        EXPECT_FALSE(c.PowerCorrectionDisabled);
        EXPECT_FALSE(c.ReceiverCorrectionDisabled);
        EXPECT_EQ(c.CalSweepState, 0);
        EXPECT_TRUE(Host->PowerOffDuringWait);
        EXPECT_TRUE(Host->ReceiverOffDuringWait);
        EXPECT_EQ(Host->StateDuringWait, 1);
    }

    // Declared before PowerScanner, which is constructed from it. It collects the scanner calls in
    // the order they were made.
    std::vector<std::string> Log2;
    TPowerCalScanner PowerScanner{Log2};
    TChannelOwner *Owner = nullptr;
    TFakeScpiMeter FakeMeter;
    TPowerMeter Meter;
    std::unique_ptr<TSyntheticAnalyzer> Host;
};

// Used for the tables of models 4 to 8. The tables of models 11, 16 and 17 are compared to 1e-4
// instead.
constexpr double Tol = 1e-6;

} // namespace

TEST(ParabolicCodeForLevel, RootsFallbacksAndEqualCodes)
{
    const auto db = [](double linear) { return 10.0 * std::log10(linear); };
    // p(x) = 1 + 0.1 x + 0.01 x² (linear power): p(20) = 7, and the other
    // root of p(x) = 7, x = -30, is not the one taken.
    const auto p = [](double x) { return 1 + 0.1 * x + 0.01 * x * x; };
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 15, 31, db(p(0)), db(p(15)), db(p(31)), db(7)),
              20);
    // The levels are not sorted: the same parabola given from the top.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(31, 15, 0, db(p(31)), db(p(15)), db(p(0)), db(7)),
              20);
    // A constant offset in dB changes nothing.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 15, 31, db(p(0)) - 30, db(p(15)) - 30,
                                                 db(p(31)) - 30, db(7) - 30),
              20);
    // D < 0 (a target above a concave parabola's top): the chord through
    // the outer codes. Levels 1, 10, 1 at 0, 10, 20; chord slope 0, so the
    // chord has no root either: the nearest measured level wins (code 10).
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 10, 20, 0.0, 10.0, 0.0, 20.0), 10);
    // D < 0 with a sloped chord: levels 1, 10, 3 (linear) at 0, 10, 20,
    // target 20 (linear): a = -0.08, b = 1.7, D = 2.89 - 0.32·19 < 0, so
    // x = 0 + (20 - 1)/0.1 = 190.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 10, 20, 0.0, 10.0, db(3), db(20)), 190);
    // Equal levels: no parabola; the first code is nearest (a tie).
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(3, 15, 31, -2.0, -2.0, -2.0, 5.0), 3);
    // Levels that are no number give the nearest code that is one.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 15, 31, NAN, 1.0, NAN, 0.0), 15);
    // Two equal codes: the first.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(7, 7, 31, 0.0, 1.0, 2.0, 1.5), 7);
    // The second and third codes are equal here. The result is the first code, 9, although the
    // levels at 15 are nearer to the target of 1.5, so equal codes bypass the nearest-level rule.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(9, 15, 15, 0.0, 1.0, 2.0, 1.5), 9);
    // Exponents beyond ±308: 0 and 1e308, never inf (the offset rule).
    // The parabola then overflows: the nearest code stands in.
    EXPECT_EQ(TCalibrator::ParabolicCodeForLevel(0, 15, 31, -4000, -3000, 4000, 5000), 31);
}

TEST_F(TPowerCalibrationTest, NoMeterNoHostOrARunningSweepMeasureNothing)
{
    TCalibrator &c = MakeOn(4);
    int changes = 0;
    c.OnChange = [&](void *) { ++changes; };
    PowerMeter = nullptr;
    c.RunFactoryPowerCalibration();
    Meter.SetType(3); // nothing answers as this type
    PowerMeter = &Meter;
    c.RunFactoryPowerCalibration();
    // A sweep is made to look active and the working meter type is set again, so the running state
    // is now the reason for refusing. The state must still be 1 afterwards: a refused call may not
    // reset someone else's sweep.
    c.CalSweepState = 1;
    Meter.SetType(2);
    c.RunFactoryPowerCalibration();
    EXPECT_EQ(c.CalSweepState, 1);
    EXPECT_TRUE(Log2.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Host->Waits, 0);
}

TEST_F(TPowerCalibrationTest, ModelsWithoutCalibrationOnlyRestartTheSweep)
{
    for (const int model : {0, 3, 10}) {
        SCOPED_TRACE(model);
        TCalibrator &c = MakeOn(model);
        int changes = 0;
        c.OnChange = [&](void *) { ++changes; };
        // The log is shared by all passes of the loop, so the entries of MakeOn and of the
        // previous model must go before the exact comparison.
        Log2.clear();
        c.RunFactoryPowerCalibration();
        // The full list is compared because order matters: the scanner is stopped and the ranges
        // suspended before anything is rebuilt, and the sweep starts again last.
        EXPECT_EQ(Log2, (std::vector<std::string>{"ClearSweepDone", "Stop", "SuspendRanges",
                                                  "ClearSweepDone", "ResumeRanges", "ReinitRanges",
                                                  "RebuildScanList", "Start 0"}));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Host->Waits, 0);
    }
}

TEST_F(TPowerCalibrationTest, ModelAMeasuresTheReferenceAt1720AndEveryStep)
{
    TCalibrator &c = MakeOn(4);
    c.RunFactoryPowerCalibration();
    ExpectCleanEnd(c);
    // Two sweeps are enough for the 44 settings: one for the reference, and one in which the power
    // calibration list covers the steps.
    EXPECT_EQ(Host->Captions, (std::vector<QString>{"Power Calibration", "Power Calibration"}));
    ASSERT_EQ(c.PendingPowerTable.size(), 771u);
    for (const int i : {0, 400, 770}) {
        const TD70PowerItem item = c.PendingPowerTable[std::size_t(i)].As<TD70PowerItem>();
        const double f = item.Frequency;
        EXPECT_NEAR(item.RefLevel, 3.0, Tol);
        EXPECT_NEAR(item.RefReceiver, 3.0 + ReceiverOffset(f), Tol);
        // A reference of 3 dBm predicts 1720 for the top level: steps below
        // it (settings 1000 to 1660) are measured at 1720.
        for (int s = 0; s < 44; ++s)
            EXPECT_NEAR(item.Level[s], TSyntheticAnalyzer::LevelA(std::max(1000 + 60 * s, 1720), f),
                        Tol)
                << i << " " << s;
    }
    // The procedure must hand the synthesizer back under the standard calibration, not at the
    // constant code it measured with.
    EXPECT_EQ(SynthTD70->LevelControl, TSynthTD70::TLevelControl::rbStandartCalibration);
    EXPECT_EQ(c.PowerCalDateText, "06/05/2026 07:08");
    EXPECT_EQ(c.PowerCalTemperature, 31.5);

    // Apply: the model's table takes the items.
    int changes = 0;
    c.OnChange = [&](void *) { ++changes; };
    // Results of this model wait in PendingPowerTable until they are accepted. Accepting moves
    // them into the model's table, empties the pending one and raises a single change event.
    c.AcceptPendingPowerTable();
    EXPECT_EQ(c.TD70PowerTable.Count(), 771);
    EXPECT_NEAR(c.TD70PowerTable[400].Level[43],
                TSyntheticAnalyzer::LevelA(1000 + 60 * 43, c.TD70PowerTable[400].Frequency), Tol);
    EXPECT_TRUE(c.PendingPowerTable.empty());
    EXPECT_EQ(changes, 1);
    // Fewer than two pending items: nothing, no event.
    c.PendingPowerTable.resize(1);
    c.AcceptPendingPowerTable();
    EXPECT_EQ(c.PendingPowerTable.size(), 1u);
    EXPECT_EQ(c.TD70PowerTable.Count(), 771);
    EXPECT_EQ(changes, 1);
}

TEST_F(TPowerCalibrationTest, ModelBSweepsTwentySixSettings)
{
    TCalibrator &c = MakeOn(8);
    c.RunFactoryPowerCalibration();
    ExpectCleanEnd(c);
    // One sweep per setting, from 1500 to 4000 in steps of 100, which makes 26.
    ASSERT_EQ(Host->Captions.size(), 26u);
    EXPECT_EQ(Host->Captions[0], "Power Calibration 1/26");
    EXPECT_EQ(Host->Captions[25], "Power Calibration 26/26");
    ASSERT_EQ(c.PendingPowerTable.size(), 1174u);
    for (const int i : {0, 1173}) {
        const T70PowerItem item = c.PendingPowerTable[std::size_t(i)].As<T70PowerItem>();
        for (int k = 0; k < 26; ++k) {
            const int setting = 1500 + 100 * k;
            EXPECT_EQ(item.Code[k], setting);
            EXPECT_NEAR(item.Level[k], TSyntheticAnalyzer::LevelB(setting, item.Frequency), Tol);
            EXPECT_NEAR(item.Receiver[k],
                        TSyntheticAnalyzer::LevelB(setting, item.Frequency) +
                            ReceiverOffset(item.Frequency),
                        Tol);
        }
    }
    // The last setting swept stays on the board. The word for a point is 4000 as well, asked here
    // while the new table is still pending.
    EXPECT_EQ(SynthTDK70->ConstantCode, 4000);
    EXPECT_EQ(c.SourcePowerWordModelB(12), 4000);
    c.AcceptPendingPowerTable();
    EXPECT_EQ(c.T70PowerTable.Count(), 1174);
}

TEST_F(TPowerCalibrationTest, ModelCMeasuresEachAttenuatorStep)
{
    TCalibrator &c = MakeOn(5);
    c.RunFactoryPowerCalibration();
    ExpectCleanEnd(c);
    // One rebuild means that the attenuator steps share one scan list and are not swept one by
    // one.
    EXPECT_EQ(std::count(Log2.begin(), Log2.end(), "RebuildForPowerCalibration"), 1);
    ASSERT_EQ(c.PendingPowerTable.size(), 656u);
    for (const int i : {0, 655}) {
        const TD25PowerItem item = c.PendingPowerTable[std::size_t(i)].As<TD25PowerItem>();
        const double f = item.Frequency;
        // The reference is taken at 0x20, with no step in. The attenuations are stored as positive
        // losses against it, so index 5 holds the 10 dB step.
        EXPECT_NEAR(item.RefLevel, TSyntheticAnalyzer::LevelC(0x20, f), Tol);
        for (int s = 0; s < 6; ++s)
            EXPECT_NEAR(item.Attenuation[s], TSyntheticAnalyzer::StepDb(s, f), Tol) << s;
    }
}

TEST_F(TPowerCalibrationTest, ModelDKeepsTheFirstOfEquallyGoodCodes)
{
    TCalibrator &c = MakeOn(7);
    c.RunFactoryPowerCalibration();
    ExpectCleanEnd(c);
    // One sweep comes first and 255 attenuator tests follow, so caption 1 belongs to the first
    // test.
    ASSERT_EQ(Host->Captions.size(), 256u);
    EXPECT_EQ(Host->Captions[1], "Attenuator test 1/255");
    ASSERT_EQ(c.PendingPowerTable.size(), 656u);
    const T25v2PowerItem item = c.PendingPowerTable[300].As<T25v2PowerItem>();
    // Entry k stands for (k + 1) / 4 dB, up to 40 dB. For k = 159 the code is 160 - 36 = 124,
    // which is 31 dB plus the 9 dB step. At exactly 9 dB, k = 35, the expected code is still 0xA4,
    // although code 0 gives the same level, so the bound is 37 and not 36.
    for (int k = 0; k < 160; ++k) {
        // -0.25·(k+1) dB: code (k+1) | 0x80 alone, or also (k+1-36) with the
        // 9 dB step in, which comes first and gives exactly the same.
        const int expected = k + 1 >= 37 ? k + 1 - 36 : 0x80 | (k + 1);
        EXPECT_EQ(item.AttenuatorCode[k], expected) << k;
    }
    // The last step's code stays on the board.
    EXPECT_EQ(SynthTD25->AttenuatorCode, 0x7F);
}

TEST_F(TPowerCalibrationTest, ModelEEndsWithinOneCodeOfTheTarget)
{
    TCalibrator &c = MakeOn(11);
    // Starting in low power shows that the procedure restores the switch it found, since it has to
    // use the high output as well.
    PowerScanner.Low = true;
    c.RunFactoryPowerCalibration();
    ExpectCleanEnd(c);
    EXPECT_TRUE(PowerScanner.Low); // put back
    EXPECT_EQ(Host->Captions[0], "High Power Measurement");
    // This model's table is filled by the run itself, without a call to AcceptPendingPowerTable.
    ASSERT_EQ(c.T55PowerTable.Count(), 1038);
    for (const int i : {0, 500, 1037}) {
        const TT55PowerCalPoint &p = c.T55PowerTable[i];
        const double f = p.Frequency;
        const auto high = [f](int code) { return TSyntheticAnalyzer::LevelE(code, f, false); };
        const auto low = [f](int code) { return TSyntheticAnalyzer::LevelE(code, f, true); };
        // One code moves the level by 0.8 dB, so this is the accuracy the search has to reach. The
        // neighbouring codes below are held within 0 to 31, so at either end one of them equals
        // the code itself.
        EXPECT_LE(std::fabs(p.Level - c.PowerTargetHigh), 0.8) << i;
        EXPECT_NEAR(p.Level, high(p.HighCode), 1e-4);
        EXPECT_NEAR(p.HighReceiver, high(p.HighCode) + ReceiverOffset(f), 1e-4);
        EXPECT_EQ(p.HighUpCode, std::min(p.HighCode + 1, 31));
        EXPECT_EQ(p.HighDownCode, std::max(p.HighCode - 1, 0));
        // The low code from the parabola through codes 0, 15 and 31, and the
        // readings of the test around it.
        const double l0 = low(0) - high(p.HighCode) + p.Level;
        const double l1 = low(15) - high(p.HighCode) + p.Level;
        const double l2 = low(31) - high(p.HighCode) + p.Level;
        // The expected code comes from the same function because a parabola through three points
        // only approximates the exponential power curve. With the sine term at zero the levels are
        // -37, -25 and -12.2 dBm and the root is about 18.15, so code 18 is taken, although code
        // 21 lies nearer to -20 dBm on the real curve. The clamp covers roots outside the code
        // range.
        EXPECT_EQ(
            p.LowCode,
            std::clamp(TCalibrator::ParabolicCodeForLevel(0, 15, 31, l0, l1, l2, -20.0), 0, 31));
        EXPECT_NEAR(p.LowReceiver, low(p.LowCode) + ReceiverOffset(f), 1e-4);
        EXPECT_NEAR(p.LowUpReceiver, low(p.LowUpCode) + ReceiverOffset(f), 1e-4);
        EXPECT_NEAR(p.LowDownReceiver, low(p.LowDownCode) + ReceiverOffset(f), 1e-4);
    }
    EXPECT_EQ(Host->Captions.back(), "Ref.Level Test");
    EXPECT_EQ(SynthLX55->OutAPower, 3);
}

TEST_F(TPowerCalibrationTest, ModelEAsksTheX3QuestionOnlyAtTheOldEdge)
{
    TCalibrator &c = MakeOn(13);
    int questions = 0;
    SetMessageBoxHandler([&](const TMessageBoxRequest &r) {
        ++questions;
        EXPECT_EQ(r.Text, "Set frequency x3 as 4800 MHz?");
        return idYes;
    });
    // An edge of 5000 brings up the question, and Yes moves it to 4800. The run is cancelled at
    // its first wait to keep the test short, and the new edge must survive that cancel.
    SynthLX55->MultiplierX3Edge = 5000.0;
    Host->CancelAt = 0;
    c.RunFactoryPowerCalibration();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(SynthLX55->MultiplierX3Edge, 4800.0);
    // The count goes back to 0 so that CancelAt stops the second run at its first wait too. With
    // the edge now at 4800 the question must not come again.
    Host->Waits = 0;
    c.RunFactoryPowerCalibration();
    EXPECT_EQ(questions, 1);
}

TEST_F(TPowerCalibrationTest, ModelFAndGFillTheT80Table)
{
    for (const int model : {16, 17}) {
        SCOPED_TRACE(model);
        TCalibrator &c = MakeOn(model);
        // A value unlike those the procedure sets itself. Model 17 has to measure with this word
        // throughout, while model 16 takes its reference at 3000.
        SynthT80->DacMafc = 1234;
        c.RunFactoryPowerCalibration();
        ExpectCleanEnd(c);
        ASSERT_EQ(c.T80PowerTable.Count(), 1420);
        // Both models end with the same 33 level sweeps after a reference sweep. Model 16 needs
        // nine more in between to find its MAFC words.
        EXPECT_EQ(Host->Captions.size(), model == 16 ? 43u : 34u);
        EXPECT_EQ(Host->Captions.back(), "Ref.Level Measurement 33/33");
        for (const int i : {0, 700, 1419}) {
            const TT80PowerCalPoint &p = c.T80PowerTable[i];
            const double f = p.Frequency;
            const int mafc = model == 17 ? 1234 : 3000;
            EXPECT_NEAR(p.RefLevel, TSyntheticAnalyzer::LevelF(mafc, 3000, f), 1e-4);
            // A word of 0 means no MAFC word was worked out for the point. On model 16 the levels
            // up to 15000 MHz are then expected at MAFC 0, as the next lines show.
            if (model == 17 || f <= 15000.0) {
                EXPECT_EQ(p.MafcWord, 0);
            }
            const int used = model == 16 ? p.MafcWord : 1234;
            for (int k = 0; k < 33; ++k) {
                // The words fall from full scale to 0 in steps of 128. The first would be 32 * 128
                // = 4096, one more than the 12-bit word holds, and is limited to 4095.
                const int maam = std::min((32 - k) * 128, 4095);
                EXPECT_EQ(p.Code[k], maam);
                EXPECT_NEAR(p.Level[k], TSyntheticAnalyzer::LevelF(used, maam, f), 1e-4) << k;
            }
        }
        EXPECT_EQ(SynthT80->DacMafc, 4095);
        EXPECT_EQ(SynthT80->DacMaam, 4095);
    }
    // Above 15000 MHz model 16 calibrates the MAFC word toward the mean
    // reference level.
    TCalibrator &c = MakeOn(16);
    c.RunFactoryPowerCalibration();
    const TT80PowerCalPoint &top = c.T80PowerTable[1419];
    // The check applies when the table's last point lies above 15000 MHz, since points up to there
    // have no word of their own.
    if (top.Frequency > 15000.0) {
        const double mean = c.MeanRefLevel();
        EXPECT_NEAR(TSyntheticAnalyzer::LevelF(top.MafcWord, 3000, top.Frequency), mean, 0.5);
    }
}

TEST_F(TPowerCalibrationTest, ACancelAtAnyStepLeavesThePreviousTable)
{
    struct TCase {
        int Model;
        std::vector<int> CancelAt;
    };
    // The numbers are waits counted from 0, chosen around the changes of phase and at the last
    // sweep, for example 25 of 26 for model 8 and 42 of 43 for model 16.
    const TCase cases[] = {{4, {0, 1}},
                           {8, {0, 2, 3, 25}},
                           {5, {0, 1}},
                           {7, {0, 1, 255}},
                           {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
                           {16, {0, 1, 9, 10, 42}},
                           {17, {0, 1, 33}}};
    for (const TCase &t : cases) {
        TCalibrator &c = MakeOn(t.Model);
        // A first full run gives the table in force.
        c.RunFactoryPowerCalibration();
        c.AcceptPendingPowerTable();
        const int waits = Host->Waits;
        const std::vector<TT55PowerCalPoint> t55 = c.T55PowerTable.Items();
        const std::vector<TT80PowerCalPoint> t80 = c.T80PowerTable.Items();
        const int td70 = c.TD70PowerTable.Count();
        // Neither value can come from the fixed clock or from the scanner's 31.5 degrees, so a
        // cancelled run that stamped its date or temperature would be noticed.
        c.PowerCalDateText = "01/01/2020 00:00";
        c.PowerCalTemperature = 5;
        for (const int at : t.CancelAt) {
            // A wait number the full run did not reach would cancel nothing, and the run would
            // then rightly replace the table.
            if (at >= waits)
                continue;
            SCOPED_TRACE(testing::Message() << t.Model << " cancelled at " << at);
            // Waits still holds the count of the run before, and CancelAt is meant from the start
            // of this one.
            Host->Waits = 0;
            Host->CancelAt = at;
            c.RunFactoryPowerCalibration();
            EXPECT_TRUE(c.PendingPowerTable.empty());
            EXPECT_EQ(c.TD70PowerTable.Count(), td70);
            ASSERT_EQ(c.T55PowerTable.Count(), static_cast<int>(t55.size()));
            EXPECT_TRUE(SameBytes(c.T55PowerTable.Items(), t55));
            ASSERT_EQ(c.T80PowerTable.Count(), static_cast<int>(t80.size()));
            EXPECT_TRUE(SameBytes(c.T80PowerTable.Items(), t80));
            EXPECT_EQ(c.PowerCalDateText, "01/01/2020 00:00");
            EXPECT_EQ(c.PowerCalTemperature, 5);
            EXPECT_FALSE(c.PowerCorrectionDisabled);
            EXPECT_FALSE(c.ReceiverCorrectionDisabled);
            EXPECT_EQ(Owner->Count(), 0);
        }
        Host->CancelAt = -1;
    }
}

TEST_F(TPowerCalibrationTest, TheProgramClosingMidwayPutsEverythingBack)
{
    TCalibrator &c = MakeOn(11);
    c.RunFactoryPowerCalibration();
    const std::vector<TT55PowerCalPoint> before = c.T55PowerTable.Items();
    struct TClosingHost : TSyntheticAnalyzer {
        using TSyntheticAnalyzer::TSyntheticAnalyzer;
        bool WaitExecute(const QString &caption, bool hidden) override
        {
            // Three sweeps complete and the fourth wait throws, so the procedure is left by an
            // exception with channels open and the corrections off, not by a false return.
            if (Waits == 3)
                throw EAbort(QStringLiteral("Finalized"));
            return TSyntheticAnalyzer::WaitExecute(caption, hidden);
        }
    };
    TClosingHost closing(PowerScanner, c, 11);
    c.SetHost(&closing);
    Log2.clear();
    EXPECT_THROW(c.RunFactoryPowerCalibration(), EAbort);
    EXPECT_EQ(c.T55PowerTable.Count(), static_cast<int>(before.size()));
    EXPECT_EQ(Owner->Count(), 0);
    EXPECT_FALSE(c.PowerCorrectionDisabled);
    // The restart of the scanner must be the last thing done, after the clean-up that the
    // exception sets off.
    EXPECT_EQ(Log2.back(), "Start 0");
    // The closing host is a local of this test, so the calibrator must point at the fixture's host
    // again before it goes.
    c.SetHost(Host.get());
}
