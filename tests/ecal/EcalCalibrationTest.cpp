// One-port calibration through the module against the error box that made
// the measurements and against scikit-rf, the automatic orientation on
// levels the calibration sweep reports per module state, and what every
// way out puts back.

#include "Exceptions.h"
#include "ProcedureFixture.h"
#include "ProgramGlobals.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace
{

class EcalCalibrationTest : public EcalProcedureTest
{
protected:
    // Levels (dB) of the orientation sweep: 20 dB with all ports short.
    void Levels(double a, double b)
    {
        Host.LevelOfState = {{0, 20.0}, {4, 20.0 - a}, {5, 20.0 - b}};
    }
    template <typename F> void ExpectParameterError(F f)
    {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
        }
    }
};

// scikit-rf's one-port solution from the same ideals and measurements;
// stdin holds per point the frequency (MHz), then per standard its ideal
// and its measurement.
const char *const OnePortScript = R"(
import sys, numpy as np, skrf as rf
rows = np.loadtxt(sys.stdin, ndmin=2)
f = rows[:, 0] * 1e6
k = (rows.shape[1] - 1) // 4
freq = rf.Frequency.from_f(f, unit='hz')
def net(c):
    return rf.Network(frequency=freq, s=(rows[:, c] + 1j * rows[:, c + 1]).reshape(-1, 1, 1))
cal = rf.OnePort(ideals=[net(1 + 4 * j) for j in range(k)],
                 measured=[net(3 + 4 * j) for j in range(k)])
cal.run()
c = cal.coefs
for i in range(len(f)):
    print(' '.join('%.17g %.17g' % (v.real, v.imag) for v in
                   (c['directivity'][i], c['source match'][i], c['reflection tracking'][i])))
)";

TEST_F(EcalCalibrationTest, TermsEqualTheErrorBoxAndScikitRf)
{
    struct Case {
        int Model;
        bool Factory;
        std::vector<int> Standards;
    } cases[] = {{0, false, {1, 2, 3}},
                 {0, true, {1, 2, 3}},
                 {1, false, {1, 2, 3, 5, 4}},
                 {1, true, {1, 2, 3, 5, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.Model << (c.Factory ? " factory" : ""));
        ChannelCal.Clear();
        FactoryCal.Clear();
        Host.Measured.clear();
        Sweep.Log.clear();
        TRange *channel = UserChannel(9, 100, 1700);
        ConnectWithSet(c.Model, 0, 50e6, 2e9, 9, 20);
        Cal->SetAutoOrientation(false);
        int restarts = 0;
        Sweep.AfterSweep = [&](void *) { ++restarts; };

        // The ideals as the module kit holds them, kept for scikit-rf.
        QByteArray input;
        std::vector<std::vector<TComplex>> ideals(6);
        Host.OnStore = [&](int slot, const std::vector<TComplex> &g) { ideals[slot] = g; };
        ASSERT_TRUE(Cal->CalibrateSolt1(0, 0, c.Factory, 0));
        EXPECT_EQ(Host.Measured, c.Standards);

        TCalibr &target = c.Factory ? FactoryCal : ChannelCal;
        TCalibr &other = c.Factory ? ChannelCal : FactoryCal;
        ASSERT_NE(target.GetCalRange(), nullptr);
        EXPECT_EQ(other.GetCalRange(), nullptr);
        EXPECT_FALSE(target.ModuleStandards);
        EXPECT_EQ(target.CorrType[0], 4);
        // The pseudo-kit is gone, the sweep back with its handler.
        EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
        EXPECT_EQ(Sweep.Log.front(), "TakeAfterSweep");
        EXPECT_EQ(Sweep.Log.back(), "Start 0");
        ASSERT_TRUE(Sweep.AfterSweep);
        Sweep.AfterSweep(nullptr);
        EXPECT_EQ(restarts, 1);
        EXPECT_FALSE(Host.Visible);

        const TCalRange &terms = *target.GetCalRange();
        ASSERT_EQ(terms.Count(), 9);
        static constexpr int SlotOfStandard[6] = {-1, 0, 1, 2, 4, 5};
        for (int i = 0; i < 9; ++i) {
            const double f = channel->Point(i)->Frequency;
            ExpectNear(terms.Point(i)->ED[0], TProcedureHost::Directivity(f), 1e-9, "e00");
            ExpectNear(terms.Point(i)->ES[0], TProcedureHost::SourceMatch(f), 1e-9, "e11");
            ExpectNear(terms.Point(i)->ER[0], TProcedureHost::Tracking(f), 1e-9, "e10e01");
            input += QByteArray::number(f, 'g', 17);
            for (int s : c.Standards) {
                const TComplex g = ideals[std::size_t(SlotOfStandard[s])][std::size_t(i)];
                const TComplex m = TProcedureHost::Directivity(f) +
                                   TProcedureHost::Tracking(f) * g /
                                       (TComplex{1, 0} - TProcedureHost::SourceMatch(f) * g);
                for (double v : {g.Re, g.Im, m.Re, m.Im})
                    input += ' ' + QByteArray::number(v, 'g', 17);
            }
            input += '\n';
        }
        QString output, error;
        if (!RunPython(QString::fromLatin1(OnePortScript), input, output, error)) {
            if (error.contains(QStringLiteral("ModuleNotFoundError")))
                GTEST_SKIP() << "scikit-rf is not installed";
            FAIL() << error.toStdString();
        }
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 9);
        for (int i = 0; i < 9; ++i) {
            const QStringList v = lines[lines.size() - 9 + i].split(QLatin1Char(' '));
            ASSERT_EQ(v.size(), 6);
            ExpectNear(terms.Point(i)->ED[0], {v[0].toDouble(), v[1].toDouble()}, 1e-9, "skrf e00");
            ExpectNear(terms.Point(i)->ES[0], {v[2].toDouble(), v[3].toDouble()}, 1e-9, "skrf e11");
            ExpectNear(terms.Point(i)->ER[0], {v[4].toDouble(), v[5].toDouble()}, 1e-9,
                       "skrf e10e01");
        }
        Layer.Unplug(Module);
        Cal->StartSearch();
    }
}

TEST_F(EcalCalibrationTest, OrientationMarksThePortThatChangedByMoreThanSixDecibels)
{
    struct Case {
        double A, B;
        int Path;   // -1: the orientation fails
        int Sweeps; // calibration sweeps run
    } cases[] = {{0.2, 12, 1, 3}, {12, 0.2, 0, 3}, {12, 12, -1, 3}, {3, 12, -1, 2},
                 {0.1, 3, -1, 3}, {6.0, 0, -1, 3}, {6.0, 12, 1, 3}, {0, 0, -1, 3}};
    UserChannel(11, 100, 1100);
    TModuleImage image(0);
    image.Header("QM123456");
    auto m = Connect(image);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " " << c.B);
        Cal->SetPortPath(0, 1 - std::max(c.Path, 0));
        Cal->SelectState(2);
        Levels(c.A, c.B);
        Host.SweepTexts.clear();
        Host.Texts.clear();
        Sweep.Log.clear();
        Sweep.Low = true;
        EXPECT_EQ(Cal->RunAutoOrientation(0, 0), c.Path >= 0);
        EXPECT_EQ(Host.SweepTexts.size(), c.Sweeps);
        EXPECT_EQ(Host.SweepTexts.front(), "Auto-Orientation quiet");
        if (c.Path >= 0) {
            EXPECT_EQ(Cal->GetPortPath(0), c.Path);
            EXPECT_FALSE(Host.Visible);
        } else {
            EXPECT_EQ(Host.Texts.last(), "Auto-Orientation Error");
            EXPECT_TRUE(Host.Warning);
        }
        // Everything is back: the state, the test channel gone, low power,
        // the user's channels, the scan list and the sweep.
        EXPECT_EQ(Cal->CurrentState(), 2);
        EXPECT_EQ(Owner->Count(), 1);
        EXPECT_TRUE(Sweep.Low);
        const std::vector<std::string> tail = {
            "Stop", "LowPower 1", "ResumeRanges", "RebuildScanList", "PutAfterSweep", "Start 0"};
        ASSERT_GE(Sweep.Log.size(), tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), Sweep.Log.end() - long(tail.size())));
        EXPECT_EQ(std::vector<std::string>(Sweep.Log.begin(), Sweep.Log.begin() + 5),
                  (std::vector<std::string>{"TakeAfterSweep", "Stop", "SuspendRanges", "LowPower 0",
                                            "RebuildScanList"}));
    }
}

TEST_F(EcalCalibrationTest, TheTestSweepIsTwoPointsAtOneHundredMegahertz)
{
    UserChannel(11, 300, 1100);
    TModuleImage image(0);
    image.Header("QM123456");
    Connect(image);
    Levels(0.2, 12);
    std::array<int, 2> found{};
    ASSERT_TRUE(Cal->DetectPortPaths(found, 0));
    EXPECT_EQ(found, (std::array<int, 2>{1, -1}));
    EXPECT_EQ(Host.TestPoints, 2);
    EXPECT_EQ(Host.TestStart, 100.0);
    EXPECT_EQ(Host.TestStop, 100.0);
    EXPECT_EQ(Host.TestIFBW, 1000);
    // The user's channel is not touched.
    EXPECT_EQ(Host.Channel->PointCount(), 11);
    // 100 ms per switch, not the model's settling time.
    for (int ms : Waits)
        EXPECT_EQ(ms, 100);
}

TEST_F(EcalCalibrationTest, FailuresBeforeAndDuringTheMeasurements)
{
    UserChannel(9, 100, 1700);
    ConnectWithSet(1, 0, 50e6, 2e9, 9, 20);
    Cal->SetAutoOrientation(false);

    // Ports outside 0..1 or unequal: refused before anything happens.
    ExpectParameterError([&] { Cal->CalibrateSolt1(0, 2, false, 2); });
    ExpectParameterError([&] { Cal->CalibrateSolt1(0, 0, false, 1); });
    ExpectParameterError([&] { Cal->RunAutoOrientation(-1, -1); });
    ExpectParameterError([&] { Cal->ConfidenceCheck(0, 2, 2); });
    std::array<int, 2> found{};
    ExpectParameterError([&] { Cal->DetectPortPaths(found, 2); });
    EXPECT_TRUE(Sweep.Log.empty());

    // A running calibration sweep is cancelled instead; without the
    // analyzer nothing starts.
    Host.SweepRunning = true;
    EXPECT_FALSE(Cal->CalibrateSolt1(0, 0, false, 0));
    EXPECT_FALSE(Host.SweepRunning);
    Sweep.Connected = false;
    EXPECT_FALSE(Cal->CalibrateSolt1(0, 0, false, 0));
    EXPECT_TRUE(Sweep.Log.empty());
    Sweep.Connected = true;

    // Analyzer port index 1 through a channel: the calibrator marks its
    // standards at port index 0, so the first check fails.
    EXPECT_FALSE(Cal->CalibrateSolt1(0, 1, false, 1));
    EXPECT_EQ(Host.Texts.last(), "AutoCal Error");
    EXPECT_EQ(Host.Measured, (std::vector<int>{1}));
    EXPECT_EQ(ChannelCal.GetCalRange(), nullptr);
    EXPECT_FALSE(ChannelCal.HasStandardData(1, 0));
    EXPECT_FALSE(ChannelCal.ModuleStandards);
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
    EXPECT_EQ(Sweep.Log.back(), "Start 0");

    // A channel beyond the characterization: the reading's message, the
    // channel's calibration as it was.
    ASSERT_TRUE(
        ChannelCal.SetStandardData(1, 0, std::vector<TComplex>(9, {0.5, 0}), *Host.Channel));
    UserChannel(9, 100, 2100);
    EXPECT_FALSE(Cal->CalibrateSolt1(0, 0, false, 0));
    EXPECT_EQ(Host.Texts.last(), "Frequency Range Exceeds QKM Characterization Range");
    EXPECT_TRUE(ChannelCal.HasStandardData(1, 0));
}

TEST_F(EcalCalibrationTest, ClosingDuringTheReadingRemovesTheKitAndDoesNotRestart)
{
    UserChannel(9, 100, 1700);
    ConnectWithSet(0, 0, 50e6, 2e9, 9, 12);
    Cal->SetAutoOrientation(false);
    Sweep.AfterSweep = [](void *) {};
    // The program starts to close once the reading has made the kit.
    CalKitsModule->OnChange = [](void *) {
        if (CalKitsModule->Kits->ModuleKit)
            ProgramClosing = true;
    };
    EXPECT_THROW(Cal->CalibrateSolt1(0, 0, false, 0), EAbort);
    ProgramClosing = false;
    CalKitsModule->OnChange = nullptr;
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
    EXPECT_TRUE(Sweep.AfterSweep);
    EXPECT_EQ(Sweep.Log.back(), "PutAfterSweep");
}

} // namespace
