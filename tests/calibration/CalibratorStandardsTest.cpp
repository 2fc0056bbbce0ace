// Measuring standards: a fake main window whose wait window "sweeps" by
// filling every active channel of the scanner with known values, and the
// recording scanner, whose rebuild cancels a running calibration sweep as
// the real one does.

#include "CalibrFixture.h"
#include "CalibratorHostStub.h"
#include "CalibratorSweepServices.h"
#include "DeviceLimits.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "ProgramGlobals.h"
#include "SynthezLX55.h"

#include <algorithm>
#include <optional>

namespace
{

// Runs Calibrate and MeasureFactoryStandard against a fake main window and checks what is stored
// and what is put back. The calibrator takes the scanner over, calls the host's WaitExecute, which
// fills the active channels and notes the state it finds, and then gives the scanner back. Host
// and scanner write to one Log, so a test can compare the whole order of calls. TWaitEnd picks how
// the wait finishes: with true, with false, or with an EAbort thrown through the calibrator.
enum class TWaitEnd { Complete, Cancelled, Closing };

// Keeps a record of what was in force during the wait, because the calibrator puts it back before
// it returns and a test could not see it afterwards. It holds references to the log and the
// scanner, which the test class inherits and which therefore outlive it.
class TFakeHost : public TCalibratorHostStub
{
public:
    TFakeHost(std::vector<std::string> &log, TRecordingScanner &scanner)
        : Log(log), Scanner(scanner)
    {
    }

    // The lookup with at() throws for an index outside 0 to 3 instead of reading past the array;
    // GetCalibration does the same.
    TRange *GetRange(int index) override { return Ranges.at(static_cast<std::size_t>(index)); }
    TCalibr *GetCalibration(int index) override
    {
        return &Calibrations.at(static_cast<std::size_t>(index));
    }
    int GetActiveView() const override { return 0; }
    bool CancelRunningCalibration() override
    {
        // Logged before the state is looked at, so a request that finds nothing to cancel shows up
        // too.
        Log.push_back("Cancel");
        return TCalibratorHostStub::CancelRunningCalibration();
    }

    // The readings of point i at f: S11 (f, i), S21 (i, -f).
    static TComplex Reflection(double f, int i) { return {f, double(i)}; }
    // Each reading carries both its frequency and its index, so a shifted point or a mixed-up
    // parameter shows. At f = 1000 and i = 5 the reflection is (1000, 5) and the transmission (5,
    // -1000).
    static TComplex Transmission(double f, int i) { return {double(i), -f}; }

    bool WaitExecute(const QString &caption, bool hidden) override
    {
        Log.push_back("Wait");
        Caption = caption;
        Hidden = hidden;
        // The state and switches are copied before anything else can change them; the checks on
        // what was off during the sweep rest on these copies.
        StateDuringWait = Calibrator->CalSweepState;
        FactoryOffDuringWait = Calibrator->FactoryCorrectionDisabled;
        ReceiverOffDuringWait = Calibrator->ReceiverCorrectionDisabled;
        Swept.clear();
        // The window's own callback, which a cancelled wait leaves behind.
        Scanner.SweepDone = [](void *) {};
        // Walks the owner's children rather than Ranges, so that the private channel of a factory
        // standard is found as well. Suspended channels are inactive and get no readings.
        for (int k = 0; k < Scanner.Owner->Count(); ++k) {
            auto *range = dynamic_cast<TRange *>(Scanner.Owner->Items(k));
            if (!range || !range->Active)
                continue;
            Swept.push_back(range);
            // Overwritten for each channel, as is Sweep, so both describe the last one swept; they
            // are meaningful when Swept has one entry.
            CorrectionDuringWait = range->ChannelCorrectionActive;
            for (int i = 0; i < range->PointCount(); ++i) {
                const double f = range->Point(i)->Frequency;
                range->SetPointMeasuredValue(0, 0, Reflection(f, i), i);
                range->SetPointMeasuredValue(1, 0, Transmission(f, i), i);
            }
            // What the private channel of a factory standard is set to.
            Sweep = {range->SweepMode,  range->MinFrequency, range->MaxFrequency,
                     range->CommonIFBW, range->PointCount(), range->OutputPower,
                     range->PowerSlope};
        }
        // Thrown while the empty callback is still set, so the main window's callback can return
        // only if the calibrator restores it during unwinding.
        if (End == TWaitEnd::Closing)
            throw EAbort(QStringLiteral("Finalized"));
        if (End == TWaitEnd::Cancelled)
            return false;
        // Even a completed wait leaves no callback rather than the main window's, so restoring it
        // is the calibrator's job in every case.
        Scanner.SweepDone = nullptr;
        return true;
    }

    // WaitExecute fills this by position, so the order of the fields has to match the list there.
    struct TSweep {
        std::int32_t Type = 0;
        double Start = 0, Stop = 0;
        std::int32_t IfBandwidth = 0;
        int Points = 0;
        double Power = 0, Slope = 0;
    };

    std::vector<std::string> &Log;
    TRecordingScanner &Scanner;
    std::array<TRange *, 4> Ranges{};
    std::array<TCalibr, 4> Calibrations;
    TWaitEnd End = TWaitEnd::Complete;
    QString Caption;
    // Hidden starts as true and StateDuringWait as -1, values the Calibrate test does not accept,
    // so a wait that never ran cannot pass for a good one.
    bool Hidden = true;
    std::int32_t StateDuringWait = -1;
    bool FactoryOffDuringWait = false;
    bool ReceiverOffDuringWait = false;
    bool CorrectionDuringWait = false;
    std::vector<TRange *> Swept;
    TSweep Sweep;
};

class TStandardsTest : public TCalibrTest
{
protected:
    TStandardsTest()
    {
        Scanner.Owner = Owner;
        // A rebuild made while CalSweepState is 1 turns it into 2. The 1 seen during the wait
        // therefore shows that the state is raised only after the rebuild.
        Scanner.OnRebuild = [this] { Host.CancelRunningCalibration(); };
        // Channel k has 11 + k points, so the size of a stored standard tells which channel it
        // came from: 12 for channel 1, 14 for channel 3.
        for (int k = 0; k < 4; ++k)
            Host.Ranges[static_cast<std::size_t>(k)] = Channel(11 + k, 100 + k, 1100 + k);
        Host.Ranges[0]->SetActive(true);
        Host.Ranges[2]->SetActive(true);
        Calibrator->SetHost(&Host);
        Calibrator->OnChange = [this](void *) { ++Changes; };
        // Stands in for the main window's callback; the counter lets MainCallbackRestored
        // recognise it.
        Scanner.SweepDone = [this](void *) { ++MainRestarts; };
    }
    ~TStandardsTest() override
    {
        // The handler and the mode are global. A failed ASSERT leaves a test body early, and the
        // handler would then go on referring to local variables that no longer exist.
        SetMessageBoxHandler({});
        InvisibleMode = false;
    }

    // The main window's callback is back in place.
    bool MainCallbackRestored()
    {
        // The callback is recognised by its effect: calling it raises the counter by one, while an
        // empty or missing callback leaves it alone. Each check therefore raises MainRestarts
        // itself.
        const int before = MainRestarts;
        if (Scanner.SweepDone)
            Scanner.SweepDone(nullptr);
        return MainRestarts == before + 1;
    }

    std::vector<std::string> Since(std::size_t from) const
    {
        // For tests that let the log grow over several passes; from is the log size noted before
        // the pass and must not exceed the present size.
        return {Log.begin() + static_cast<std::ptrdiff_t>(from), Log.end()};
    }

    TFakeHost Host{Log, Scanner};
    int Changes = 0;
    int MainRestarts = 0;
};

using TLog = std::vector<std::string>;

// Taking the scanner over and back, with the cancel the rebuilds ask for.
const TLog TakeOver = {"Cancel",          "ClearSweepDone", "Stop", "SuspendRanges",
                       "RebuildScanList", "Cancel",         "Wait"};
// The one Cancel here comes from the rebuild's hook. In TakeOver the first is the calibrator's own
// request to the host and the second is the hook's. Channels are resumed before the rebuild, so
// that it sees them active.
const TLog GiveBack = {"Stop", "SetSweepDone", "ResumeRanges", "RebuildScanList", "Cancel"};

TLog Joined(const TLog &a, const TLog &b, std::optional<std::string> last = std::nullopt)
{
    TLog all = a;
    all.insert(all.end(), b.begin(), b.end());
    if (last)
        all.push_back(*last);
    return all;
}

} // namespace

TEST_F(TStandardsTest, CalibrateSweepsOnlyItsChannelAndPutsTheScannerBack)
{
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart);
        const std::size_t from = Log.size();
        const int changes = Changes;
        // A measured channel ends up active, so the second pass has to switch it off again to
        // start from the same state as the first.
        Host.Ranges[1]->SetActive(false);
        EXPECT_TRUE(Calibrator->Calibrate(1, 2, restart));

        EXPECT_EQ(Since(from),
                  Joined(TakeOver, GiveBack,
                         restart ? std::optional<std::string>("Start 0") : std::nullopt));
        // Only channel 1 swept, without its own corrections, with the
        // calibration sweep running (the rebuild before it did not cancel it).
        ASSERT_EQ(Host.Swept, std::vector<TRange *>{Host.Ranges[1]});
        EXPECT_FALSE(Host.CorrectionDuringWait);
        EXPECT_EQ(Host.StateDuringWait, 1);
        EXPECT_EQ(Host.Caption, "Calibration");
        EXPECT_FALSE(Host.Hidden);
        // Back: idle, corrections on, the suspended channels active again and
        // the measured one too.
        EXPECT_EQ(Calibrator->CalSweepState, 0);
        EXPECT_TRUE(Host.Ranges[1]->ChannelCorrectionActive);
        EXPECT_TRUE(Host.Ranges[0]->Active);
        EXPECT_TRUE(Host.Ranges[1]->Active);
        EXPECT_TRUE(Host.Ranges[2]->Active);
        EXPECT_FALSE(Host.Ranges[3]->Active);
        EXPECT_TRUE(MainCallbackRestored());
        EXPECT_EQ(Changes, changes + 1);

        const TCalibr &cal = Host.Calibrations[1];
        EXPECT_TRUE(cal.IsStandardMeasured(2, 0));
        ASSERT_EQ(cal.Standards[2][0].size(), 12u);
        for (int i = 0; i < 12; ++i) {
            // The expected value is worked out from the channel's own point, so it checks
            // frequency and index together.
            const TComplex want = TFakeHost::Reflection(Host.Ranges[1]->Point(i)->Frequency, i);
            ExpectNear(cal.Standards[2][0][static_cast<std::size_t>(i)], want, 0);
        }
    }
}

TEST_F(TStandardsTest, ThruStoresTransmissionAndItsReflection)
{
    Calibrator->Calibrate(3, 0, false);
    const TCalibr &cal = Host.Calibrations[3];
    EXPECT_TRUE(cal.IsStandardMeasured(0, 0));
    ASSERT_EQ(cal.Standards[0][0].size(), 14u);
    const double f = Host.Ranges[3]->Point(5)->Frequency;
    ExpectNear(cal.Standards[0][0][5], TFakeHost::Transmission(f, 5), 0);
    // One sweep of standard 0 fills two slots: point 5 puts (5, -f) in slot 0 and (f, 5) in slot
    // 6.
    ExpectNear(cal.Standards[6][0][5], TFakeHost::Reflection(f, 5), 0);
}

TEST_F(TStandardsTest, KeepChannelCorrectionMeasuresCorrected)
{
    Calibrator->KeepChannelCorrection = true;
    Calibrator->Calibrate(0, 1, false);
    // The same flag is false in the plain Calibrate test, where the correction is off for the
    // sweep.
    EXPECT_TRUE(Host.CorrectionDuringWait);
    EXPECT_TRUE(Host.Ranges[0]->ChannelCorrectionActive);
    EXPECT_TRUE(Host.Calibrations[0].IsStandardMeasured(1, 0));
}

TEST_F(TStandardsTest, CancelledWaitStoresNothingAndStillRestores)
{
    Host.End = TWaitEnd::Cancelled;
    EXPECT_FALSE(Calibrator->Calibrate(0, 3, true));
    EXPECT_EQ(Log, Joined(TakeOver, GiveBack, "Start 0"));
    const TCalibr &cal = Host.Calibrations[0];
    EXPECT_FALSE(cal.IsStandardMeasured(3, 0));
    EXPECT_FALSE(cal.HasStandardData(3, 0));
    EXPECT_TRUE(Host.Ranges[0]->Active);
    EXPECT_TRUE(Host.Ranges[2]->Active);
    EXPECT_TRUE(Host.Ranges[0]->ChannelCorrectionActive);
    // The wait window's callback was left behind; the main window's is back.
    EXPECT_TRUE(MainCallbackRestored());
    // A cancelled wait still reports one change, unlike one that ends in an exception.
    EXPECT_EQ(Changes, 1);
}

TEST_F(TStandardsTest, ClosingProgramRestoresAndPropagates)
{
    Host.End = TWaitEnd::Closing;
    try {
        Calibrator->Calibrate(2, 1, true);
        // Reached only if the calibrator swallowed the exception, which would hide from the caller
        // that the program is closing.
        ADD_FAILURE() << "no exception";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Finalized");
    }
    // The same calls as after a cancelled wait: the scanner is given back, and even restarted,
    // before the exception reaches the caller.
    EXPECT_EQ(Log, Joined(TakeOver, GiveBack, "Start 0"));
    EXPECT_EQ(Calibrator->CalSweepState, 0);
    EXPECT_TRUE(Host.Ranges[2]->ChannelCorrectionActive);
    EXPECT_TRUE(Host.Ranges[0]->Active);
    EXPECT_TRUE(MainCallbackRestored());
    EXPECT_FALSE(Host.Calibrations[2].IsStandardMeasured(1, 0));
    EXPECT_EQ(Changes, 0);
}

TEST_F(TStandardsTest, BadStandardRaisesBeforeAnyChange)
{
    // One below the first standard and one above slot 6, which the thru test reads.
    for (const int standard : {-1, 7}) {
        for (const bool factory : {false, true}) {
            SCOPED_TRACE(standard);
            Log.clear();
            try {
                if (factory)
                    Calibrator->MeasureFactoryStandard(standard, true);
                else
                    Calibrator->Calibrate(0, standard, true);
                ADD_FAILURE() << "no exception";
            } catch (const EAbort &e) {
                EXPECT_EQ(e.Message(), "Invalid argument in method Calibrate");
                EXPECT_EQ(e.Code(), 0);
            }
            // The request to cancel comes before the argument check, and the check before the
            // takeover, so nothing has to be put back.
            EXPECT_EQ(Log, TLog{"Cancel"});
            EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
            EXPECT_TRUE(Host.Ranges[0]->Active);
            EXPECT_TRUE(MainCallbackRestored());
        }
    }
    EXPECT_EQ(Changes, 0);
}

TEST_F(TStandardsTest, RunningCalibrationSweepIsCancelledInstead)
{
    Calibrator->CalSweepState = 1;
    EXPECT_FALSE(Calibrator->Calibrate(0, 2, true));
    EXPECT_EQ(Calibrator->CalSweepState, 2);
    // The state is now 2, which the host also treats as running, so this call too ends in a cancel
    // and measures nothing.
    Calibrator->MeasureFactoryStandard(2, true);
    EXPECT_EQ(Log, (TLog{"Cancel", "Cancel"}));
    EXPECT_FALSE(Host.Calibrations[0].IsStandardMeasured(2, 0));
    EXPECT_EQ(Changes, 0);
}

TEST_F(TStandardsTest, NothingIsMeasuredWithoutHost)
{
    Calibrator->SetHost(nullptr);
    EXPECT_FALSE(Calibrator->Calibrate(0, 2, true));
    Calibrator->MeasureFactoryStandard(2, true);
    // Without a host the calibrator gives up before it touches the scanner.
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Changes, 0);
}

TEST_F(TStandardsTest, FactoryStandardSweepsTheModelsGrid)
{
    // Model index, points of its calibration grid (output power -6 dBm on 16).
    const std::pair<int, int> grids[] = {{0, 893},   {1, 847},   {2, 536},   {3, 897},  {4, 771},
                                         {5, 656},   {7, 656},   {8, 1174},  {9, 1174}, {10, 1036},
                                         {11, 1038}, {15, 1038}, {16, 1420}, {17, 1420}};
    for (const auto &[model, points] : grids) {
        SCOPED_TRACE(model);
        // The calibrator was made earlier, so grid and limits have to follow the model in force at
        // the call.
        SetModel(model);
        Log.clear();
        // The private channel is a child of Owner during the sweep; an equal count afterwards
        // shows that it was removed.
        const int children = Owner->Count();
        const int changes = Changes;
        // Whatever the switches were, they are off for the sweep and on after.
        Calibrator->FactoryCorrectionDisabled = model % 2 == 0;
        Calibrator->ReceiverCorrectionDisabled = model % 2 == 0;
        Calibrator->MeasureFactoryStandard(3, model % 2 == 1);

        EXPECT_EQ(Log,
                  Joined(TakeOver, GiveBack,
                         model % 2 == 1 ? std::optional<std::string>("Start 0") : std::nullopt));
        // Channels 0 and 2 were active before the call, so a single swept channel means they were
        // suspended.
        ASSERT_EQ(Host.Swept.size(), 1u);
        EXPECT_EQ(Host.Sweep.Type, SweepCal);
        EXPECT_EQ(Host.Sweep.Points, points);
        EXPECT_EQ(Host.Sweep.Start, DeviceMinFrequency());
        EXPECT_EQ(Host.Sweep.Stop, DeviceMaxFrequency());
        EXPECT_EQ(Host.Sweep.IfBandwidth, 100);
        // 0 dBm (-6 on model 16), as far as the model's power range reaches.
        EXPECT_EQ(Host.Sweep.Power,
                  std::clamp(model == 16 ? -6.0 : 0.0, DeviceMinPower(), DeviceMaxPower()));
        EXPECT_EQ(Host.Sweep.Slope, 0.0);
        EXPECT_FALSE(Host.CorrectionDuringWait);
        EXPECT_EQ(Host.StateDuringWait, 1);
        EXPECT_TRUE(Host.FactoryOffDuringWait);
        EXPECT_TRUE(Host.ReceiverOffDuringWait);

        // The private channel is gone, the user's channels are back.
        EXPECT_EQ(Owner->Count(), children);
        EXPECT_TRUE(Host.Ranges[0]->Active);
        EXPECT_TRUE(Host.Ranges[2]->Active);
        EXPECT_FALSE(Host.Ranges[1]->Active);
        EXPECT_TRUE(MainCallbackRestored());
        EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
        EXPECT_FALSE(Calibrator->ReceiverCorrectionDisabled);
        EXPECT_EQ(Calibrator->CalSweepState, 0);
        EXPECT_EQ(Changes, changes + 1);

        TCalibr &factory = *Calibrator->FactoryCalibr;
        EXPECT_TRUE(factory.IsStandardMeasured(3, 0));
        ASSERT_EQ(factory.Standards[3][0].size(), static_cast<std::size_t>(points));
        // Checked against the calibration's own frequency list, so the stored readings and that
        // list have to describe the same points.
        ExpectNear(factory.Standards[3][0][7], TFakeHost::Reflection(factory.Frequencies[7], 7), 0);
        // Emptied so that the next model cannot pass on this one's readings.
        factory.Clear();
    }
}

TEST_F(TStandardsTest, FactoryStandardGoesIntoTheCalibrationOfThePowerInForce)
{
    Scanner.Low = true;
    SetModel(11);
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_TRUE(Calibrator->FactoryCalibrLow->IsStandardMeasured(1, 0));
    EXPECT_FALSE(Calibrator->FactoryCalibr->IsStandardMeasured(1, 0));
    // Low stays set, but model 8 has no low-power mode, so its standard goes into the normal
    // calibration.
    SetModel(8);
    Calibrator->MeasureFactoryStandard(2, false);
    EXPECT_TRUE(Calibrator->FactoryCalibr->IsStandardMeasured(2, 0));
    EXPECT_FALSE(Calibrator->FactoryCalibrLow->IsStandardMeasured(2, 0));
}

TEST_F(TStandardsTest, FactoryStandardEndedAnyWaySwitchesCorrectionBackOn)
{
    for (const TWaitEnd end : {TWaitEnd::Cancelled, TWaitEnd::Closing}) {
        SCOPED_TRACE(static_cast<int>(end));
        Log.clear();
        Host.End = end;
        const int children = Owner->Count();
        const int changes = Changes;
        try {
            Calibrator->MeasureFactoryStandard(2, true);
            // Getting past the call is right only for a cancelled wait; a closing program has to
            // arrive in the catch below.
            EXPECT_EQ(end, TWaitEnd::Cancelled);
        } catch (const EAbort &e) {
            EXPECT_EQ(end, TWaitEnd::Closing);
            EXPECT_EQ(e.Message(), "Finalized");
        }
        EXPECT_EQ(Log, Joined(TakeOver, GiveBack, "Start 0"));
        EXPECT_TRUE(Host.FactoryOffDuringWait);
        EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
        EXPECT_FALSE(Calibrator->ReceiverCorrectionDisabled);
        EXPECT_EQ(Owner->Count(), children);
        EXPECT_TRUE(MainCallbackRestored());
        EXPECT_FALSE(Calibrator->FactoryCalibr->IsStandardMeasured(2, 0));
        EXPECT_EQ(Changes, changes + (end == TWaitEnd::Cancelled ? 1 : 0));
    }
}

TEST_F(TStandardsTest, X3EdgeQuestion)
{
    std::vector<TMessageBoxRequest> asked;
    TMessageAnswer answer = idNo;
    // The handler captures answer by reference, so a later assignment changes the reply without
    // installing it again.
    SetMessageBoxHandler([&](const TMessageBoxRequest &r) {
        asked.push_back(r);
        return answer;
    });
    SetModel(12);
    // At 4800 there is nothing to ask.
    SynthLX55->MultiplierX3Edge = 4800.0;
    // Cleared so that the silence at 4800 is due to the edge and not to an earlier Yes.
    SynthLX55->X3ConfirmedFlag = false;
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_TRUE(asked.empty());

    // At 5000 (as a factory stream with the 4810 MHz point leaves it) it asks;
    // No changes nothing, so the next measurement asks again.
    SynthLX55->MultiplierX3Edge = 5000.0 * (1 + 5e-13);
    Calibrator->MeasureFactoryStandard(1, false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Set frequency x3 as 4800 MHz?");
    EXPECT_EQ(asked[0].Caption, "Confirm");
    EXPECT_EQ(asked[0].Buttons, mbYesNo);
    EXPECT_EQ(SynthLX55->MultiplierX3Edge, 5000.0 * (1 + 5e-13));
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_EQ(asked.size(), 2u);

    // Nobody sees a question in invisible mode: No, without asking.
    InvisibleMode = true;
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_EQ(asked.size(), 2u);
    // The automatic No is not remembered either, so the question can still come up once the mode
    // is off.
    EXPECT_FALSE(SynthLX55->X3ConfirmedFlag);
    InvisibleMode = false;

    // Yes moves the edge and remembers the answer.
    answer = idYes;
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(SynthLX55->MultiplierX3Edge, 4800.0);
    EXPECT_TRUE(SynthLX55->X3ConfirmedFlag);
    // The edge is back at the value that led to the question before, so the unchanged count of 3
    // is due to the remembered Yes.
    SynthLX55->MultiplierX3Edge = 5000.0;
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_EQ(asked.size(), 3u);

    // Only the LX55 models ask.
    SynthLX55->X3ConfirmedFlag = false;
    SetModel(16);
    Calibrator->MeasureFactoryStandard(1, false);
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(TStandardsTest, SweepEngineCancelReachesTheHost)
{
    TCalibratorSweepServices services(*Calibrator);
    // With the state at 0 the request still reaches the host and is logged, but reports that
    // nothing was cancelled.
    EXPECT_FALSE(services.CancelRunningCalibration());
    Calibrator->CalSweepState = 1;
    EXPECT_TRUE(services.CancelRunningCalibration());
    EXPECT_EQ(Calibrator->CalSweepState, 2);
    EXPECT_EQ(Log, (TLog{"Cancel", "Cancel"}));
    Calibrator->SetHost(nullptr);
    // The state is still 2, for which the host would answer true, so the false comes from the
    // missing host.
    EXPECT_FALSE(services.CancelRunningCalibration());
}
