// The time-domain, gating and fixture-simulator commands: positions in
// seconds, metres and feet against the closed form with the cable's
// velocity factor, the keyword read-backs, and de-embedding a two-port
// Touchstone file written here.

#include "HomeFolder.h"
#include "Range.h"
#include "TraceHost.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sys/stat.h>

namespace
{

constexpr double C0 = 299792458.0;

} // namespace

TEST(TimeDomainCommands, PositionsFollowTheDistanceUnit)
{
    TTraceHost host;
    TScpiSession s(host);
    const double vf = 0.66;
    host.Windows[0]->Velocity = vf;
    TMeasurement &t = host.Active();
    struct TCase {
        const char *Unit;
        const char *Set; // sets 3 units (s: 3 ns)
        const char *Query;
        double *Field;
        double Seconds; // what the trace stores
        double Answer;  // what the query answers
    };
    const TCase cases[] = {
        {"SEC", "CALC1:TRAN:TIME:STAR 3 NS", "CALC1:TRAN:TIME:STAR?", &t.TransformStart, 3e-9,
         3e-9},
        {"MET", "CALC1:TRAN:TIME:STAR 1.5", "CALC1:TRAN:TIME:STAR?", &t.TransformStart,
         1.5 / (C0 * vf), 1.5},
        {"FEET", "CALC1:TRAN:TIME:STAR 3", "CALC1:TRAN:TIME:STAR?", &t.TransformStart,
         3 * 0.3048 / (C0 * vf), 3},
        {"FEET", "CALC1:TRAN:TIME:STOP 6", "CALC1:TRAN:TIME:STOP?", &t.TransformStop,
         6 * 0.3048 / (C0 * vf), 6},
        {"SEC", "CALC1:FILT:TIME:STAR -2E-9", "CALC1:FILT:GATE:TIME:STAR?", &t.GatingStart, -2e-9,
         -2e-9},
        {"MET", "CALC1:FILT:TIME:STOP 0.9", "CALC1:FILT:TIME:STOP?", &t.GatingStop, 0.9 / (C0 * vf),
         0.9},
    };
    for (const TCase &c : cases) {
        s.Send(std::string("CALC1:TRAN:TIME:UNIT ") + c.Unit);
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_NEAR(*c.Field, c.Seconds, 1e-6 * std::fabs(c.Seconds)) << c.Unit << " " << c.Set;
        const std::vector<double> answer = Reals(s.Send(c.Query));
        ASSERT_EQ(answer.size(), 1u) << c.Set;
        EXPECT_NEAR(answer[0], c.Answer, 1e-6 * std::fabs(c.Answer)) << c.Unit << " " << c.Set;
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    // Centre and span in seconds, not nanoseconds.
    s.Send("CALC1:TRAN:TIME:UNIT SEC;:CALC1:FILT:TIME:STAR 1E-9;STOP 3E-9");
    EXPECT_EQ(s.Send("CALC1:FILT:TIME:CENT?;SPAN?"), ScpiReal(2e-9) + ";" + ScpiReal(2e-9) + "\n");
    s.Send("CALC1:TRAN:TIME:STAR 0;STOP 4E-9;CENT 5E-9");
    EXPECT_EQ(s.Send("CALC1:TRAN:TIME:CENT?;SPAN?"), ScpiReal(5e-9) + ";" + ScpiReal(4e-9) + "\n");
}

TEST(TimeDomainCommands, TransformAndGateSettings)
{
    TTraceHost host;
    TScpiSession s(host);
    struct TCase {
        const char *Set;
        const char *Query;
        std::string Answer;
    };
    const TCase cases[] = {
        {"CALC1:TRAN:TIME:STAT ON", "CALC1:TRAN:TIME:STAT?", "1"},
        {"CALC1:TRAN:TIME:UNIT MET", "CALC1:TRAN:TIME:UNIT?", "MET"},
        {"CALC1:TRAN:TIME:UNIT FEET", "CALC1:TRAN:TIME:UNIT?", "FEET"},
        {"CALC1:TRAN:TIME:REFL:TYPE OWAY", "CALC1:TRAN:TIME:REFL:TYPE?", "OWAY"},
        {"CALC1:TRAN:TIME:REFL:TYPE RTR", "CALC1:TRAN:TIME:REFL:TYPE?", "RTRip"},
        {"CALC1:TRAN:TIME LPAS", "CALC1:TRAN:TIME:TYPE?;STIM?", "LPAS;IMP"},
        {"CALC1:TRAN:TIME:STIM STEP", "CALC1:TRAN:TIME:STIM?", "STEP"},
        // Low-pass while the step is on keeps the step.
        {"CALC1:TRAN:TIME:TYPE LPAS", "CALC1:TRAN:TIME:STIM?;TYPE?", "STEP;LPAS"},
        {"CALC1:TRAN:TIME BPAS", "CALC1:TRAN:TIME:TYPE?;STIM?", "BPAS;IMP"},
        {"CALC1:TRAN:TIME:KBES 20", "CALC1:TRAN:TIME:KBES?", ScpiReal(13)},
        {"CALC1:TRAN:TIME:KBES -1", "CALC1:TRAN:TIME:KBES?", ScpiReal(0)},
        {"CALC1:TRAN:TIME:KBES 6", "CALC1:TRAN:TIME:KBES?", ScpiReal(6)},
        {"CALC1:FILT:TIME NOTC", "CALC1:FILT:TIME?", "NOTC"},
        {"CALC1:FILT:GATE:TIME:TYPE BPAS", "CALC1:FILT:TIME:TYPE?", "BPAS"},
        {"CALC1:FILT:TIME:SHAP WIDE", "CALC1:FILT:TIME:SHAP?", "WIDE"},
        {"CALC1:FILT:TIME:SHAP MIN", "CALC1:FILT:TIME:SHAP?", "MIN"},
        {"CALC1:FILT:TIME:STAT ON", "CALC1:FILT:TIME:STAT?", "1"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Set), "") << c.Set;
        EXPECT_EQ(s.Send(c.Query), c.Answer + "\n") << c.Set;
        EXPECT_TRUE(s.Errors().empty()) << c.Set;
    }
    // The impulse width and the rise time are one figure; setting it picks
    // the window shape that gives it.
    const std::string width = s.Send("CALC1:TRAN:TIME:IMP:WIDT?");
    EXPECT_EQ(s.Send("CALC1:TRAN:TIME:STEP:RTIM?"), width);
    const double w = Reals(width)[0];
    s.Send("CALC1:TRAN:TIME:KBES 0;:CALC1:TRAN:TIME:STEP:RTIM " + ScpiReal(w));
    EXPECT_NEAR(Reals(s.Send("CALC1:TRAN:TIME:KBES?"))[0], 6, 0.05);

    // Gating needs S11.
    host.Active().SetMeasMode(MeasS21);
    EXPECT_EQ(s.Send("CALC1:FILT:TIME:STAT OFF;STAT ON;STAT?"), "0\n");
    EXPECT_TRUE(s.Errors().empty());
}

TEST(TimeDomainCommands, FixtureSimulatorFiles)
{
    TTraceHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);
    // A matched 6 dB attenuator.
    const double a = std::pow(10.0, -6.0 / 20);
    QString body = QStringLiteral("! attenuator\n# MHZ S RI R 50\n");
    for (int f = 50; f <= 350; f += 50)
        body += QStringLiteral("%1 0 0 %2 0 %2 0 0 0\n").arg(f).arg(a, 0, 'g', 17);
    QFile file(GetFixtureSimFolder(true) + QStringLiteral("Att6.s2p"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
    file.close();

    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?"), "No Data\n");
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"Att6\""), "");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT?;USER:FIL?"), "1;Att6.s2p\n");
    EXPECT_TRUE(r.DeembEnabled[0]);
    EXPECT_FALSE(r.DeembEnabled[1]);

    // Refused names, missing files and files that give no network change
    // nothing: the network in force stays. A FIFO must not hold the loader;
    // it is "not found", as for the other loaders. Each error names the file
    // and says why.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(GetFixtureSimFolder(true) + QStringLiteral("pipe.s2p")), 0600),
        0);
    for (const char *name : {"junk.s2p", "one.s2p"}) {
        file.setFileName(GetFixtureSimFolder(true) + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name[0] == 'j' ? "no numbers here\n" : "# MHZ S RI R 50\n100 0 0 1 0 1 0 0 0\n");
        file.close();
    }
    const std::vector<double> before = Reals(s.Send("CALC1:DATA:FDAT?"));
    struct TCase {
        const char *Text;
        const char *Error;
    };
    const TCase refused[] = {
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"Att6\"x", "-104,\"Data type error\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"/etc/hosts\"",
         "-256,\"File name not found;/etc/hosts.s2p: not a file name inside the home folder\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"../../x.s2p\"",
         "-256,\"File name not found;../../x.s2p: not a file name inside the home folder\""},
        {"CALC1:FSIM:SEND:DEEM:PORT3:USER:FIL \"Att6\"", "-114,\"Header suffix out of range\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"missing\"",
         "-256,\"File name not found;FixtureSim/missing.s2p: No such file or directory\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"pipe\"",
         "-256,\"File name not found;FixtureSim/pipe.s2p: Not a regular file\""},
        {"CALC1:FSIM:SEND:PMC:PORT2:USER:FIL \"FixtureSim/pipe.s2p\"",
         "-256,\"File name not found;FixtureSim/pipe.s2p: Not a regular file\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"junk\"",
         "-200,\"Execution error;FixtureSim/junk.s2p: Invalid option line: \"\"no numbers "
         "here\"\".\""},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"one\"",
         "-200,\"Execution error;FixtureSim/one.s2p: The file holds fewer than 2 data points.\""},
    };
    for (const TCase &c : refused) {
        EXPECT_EQ(s.Send(c.Text), "") << c.Text;
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{c.Error})) << c.Text;
        EXPECT_EQ(s.Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT?;USER:FIL?"), "1;Att6.s2p\n") << c.Text;
        EXPECT_EQ(Reals(s.Send("CALC1:DATA:FDAT?")), before) << c.Text;
    }
    EXPECT_EQ(r.DeembData[0]->ValidCount(), 7);

    // Switching on without data stays off.
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:DEEM:PORT2:STAT ON;STAT?"), "0\n");

    // Embedding on port 2 from the same file.
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:PMC:PORT2:USER:FIL Att6.s2p;:CALC1:FSIM:SEND:PMC:PORT2:"
                     "STAT?;USER:FIL?"),
              "1;Att6.s2p\n");
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:PMC:PORT2:STAT OFF;STAT?"), "0\n");
    // A name with a folder part is taken relative to the home folder, and
    // kept as the name inside it.
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:PMC:PORT1:USER:FIL \"FixtureSim/Att6\";:CALC1:FSIM:SEND:"
                     "PMC:PORT1:STAT?;USER:FIL?"),
              "1;FixtureSim/Att6.s2p\n");
    EXPECT_TRUE(s.Errors().empty());

    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:ZCON:STAT ON;STAT?"), "1\n");
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:ZCON:PORT1:Z0 0;Z0?"), ScpiReal(0.001) + "\n");
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:ZCON:PORT2:Z0:R 75;R?"), ScpiReal(75) + "\n");
    EXPECT_EQ(s.Send("CALC1:FSIM:SEND:ZCON:PORT3:Z0 75"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-114,\"Header suffix out of range\""}));
}

TEST(TimeDomainCommands, AxisAndMarkersSitOnTheComputedSamples)
{
    TTraceHost host; // 201 points, 100..300 MHz
    TScpiSession s(host);
    const double tau = 1.5e-9;
    const TRange &range = *host.GetRange(0);
    host.SetS11([&](int i) {
        const double phase = -2 * std::numbers::pi * range.Point(i)->Frequency * 1e6 * tau;
        return TComplex{0.5 * std::cos(phase), 0.5 * std::sin(phase)};
    });
    s.Send("CALC1:TRAN:TIME:UNIT SEC;:CALC1:TRAN:TIME:STAT ON;STAR -10 NS;STOP 10 NS");
    ASSERT_TRUE(host.Active().EnableTransform);

    // -10 .. 10 ns in 201 samples: -10 + 0.1 k ns, the last one the stop.
    const std::vector<double> x = Reals(s.Send("CALC1:DATA:XAX?"));
    ASSERT_EQ(x.size(), 201u);
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_NEAR(x[k], (-10 + 0.1 * static_cast<double>(k)) * 1e-9, 1e-20) << k;

    // The largest sample is the one at the reflection's delay.
    s.Send("CALC1:MARK1 ON;:CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC");
    const std::vector<double> found = Reals(s.Send("CALC1:MARK1:X?"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0], tau, 1e-18);

    // A marker put on a sample's time reads that sample.
    const std::vector<double> formatted = Reals(s.Send("CALC1:DATA:FDAT?"));
    ASSERT_EQ(formatted.size(), 402u);
    for (const int k : {0, 37, 123, 200}) {
        s.Send("CALC1:MARK1:X " +
               QString::number(x[static_cast<std::size_t>(k)], 'g', 17).toStdString());
        const std::vector<double> y = Reals(s.Send("CALC1:MARK1:Y?"));
        ASSERT_EQ(y.size(), 2u) << k;
        EXPECT_NEAR(y[0], formatted[2 * static_cast<std::size_t>(k)], 1e-6) << k;
    }

    // In metres the axis ends on the stop as the stop query gives it.
    s.Send("CALC1:TRAN:TIME:UNIT MET");
    const std::vector<double> metres = Reals(s.Send("CALC1:DATA:XAX?"));
    const std::vector<double> stop = Reals(s.Send("CALC1:TRAN:TIME:STOP?"));
    ASSERT_EQ(metres.size(), 201u);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_NEAR(metres.back(), stop[0], 1e-9 * std::fabs(stop[0]));
    EXPECT_TRUE(s.Errors().empty());
}
