// The formats, the conversions, the electrical delay and phase offset and
// the data math of a trace, checked point by point against scikit-rf and
// numpy computing the same quantities from the same data.

#include "TraceFixture.h"

#include "MemoryList.h"
#include "PythonOracle.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <numbers>
#include <random>

namespace
{

// Reads lines "f re im mre mim" (MHz, the data, the memory); prints one row
// per quantity, every point's value.
const char *const OracleScript = R"(import sys
import numpy as np
if not hasattr(np, 'complex'):
    np.complex = complex  # older scikit-rf still names it
import skrf
from skrf.network import s2z, s2y
d = np.loadtxt(sys.argv[1], ndmin=2)
tau = float(sys.argv[2]); off = float(sys.argv[3])
f = d[:, 0] * 1e6
s = d[:, 1] + 1j * d[:, 2]
m = d[:, 3] + 1j * d[:, 4]
n = skrf.Network(frequency=skrf.Frequency.from_f(f, unit='hz'), s=s.reshape(-1, 1, 1), z0=50)
def out(k, a):
    print('ROW ' + k + ' ' + ' '.join(repr(float(x)) for x in a))
out('MLOG', n.s_db[:, 0, 0])
out('PHAS', n.s_deg[:, 0, 0])
out('SWR', n.s_vswr[:, 0, 0])
out('MLIN', n.s_mag[:, 0, 0])
z = s2z(s.reshape(-1, 1, 1), 50)[:, 0, 0]
out('ZRE', z.real); out('ZIM', z.imag)
y = s2y(s.reshape(-1, 1, 1), 50)[:, 0, 0]
out('YRE', y.real); out('YIM', y.imag)
ph = np.unwrap(np.angle(s))
out('UPH', np.degrees(ph))
gd = -np.diff(ph) / np.diff(2 * np.pi * f) * 1e9
out('GDEL', np.concatenate([gd[:1], gd]))
sd = s * np.exp(1j * 2 * np.pi * f * tau) * np.exp(-1j * np.radians(off))
out('DRE', sd.real); out('DIM', sd.imag)
q = s / m
out('DIVRE', q.real); out('DIVIM', q.imag)
out('SUBRE', (s - m).real); out('SUBIM', (s - m).imag)
)";

// Runs the script in a separate Python process and returns its rows keyed by name. On failure it
// records the error output and returns an empty map, which SetUp must check, because a failure
// added here does not stop the caller.
QMap<QString, std::vector<double>> RunOracle(const QString &input, double tau, double offset)
{
    QProcess p;
    // Seventeen significant digits carry a double through text unchanged, so Python computes with
    // the same delay and offset as the trace.
    p.start(OraclePython, {QStringLiteral("-c"), QString::fromUtf8(OracleScript), input,
                     QString::number(tau, 'g', 17), QString::number(offset, 'g', 17)});
    QMap<QString, std::vector<double>> rows;
    // The wait comes first because the exit code means nothing until the process has ended; it
    // also returns false when Python cannot start or runs past 60 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return rows;
    }
    // scikit-rf may chat on standard output: only the marked rows are data.
    for (const QString &line :
         QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("ROW ")))
            continue;
        // The first part after the marker is the key, so values start at index 1: "ROW MLOG -6 -7"
        // gives MLOG with -6 and -7.
        const QStringList parts = line.mid(4).trimmed().split(QLatin1Char(' '));
        std::vector<double> values;
        for (qsizetype k = 1; k < parts.size(); ++k)
            values.push_back(parts[k].toDouble());
        rows.insert(parts[0], values);
    }
    return rows;
}

// The tolerance is absolute up to magnitude 1 and relative above it: at 1e-12, an expected 200 may
// be off by 2e-10. A size mismatch leaves this helper but not the calling test.
void ExpectNear(const std::vector<double> &expected, const std::vector<double> &actual,
                double tolerance, const char *what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i])))
            << what << " at point " << i;
}

} // namespace

// Gives the same points to Python, through a text file, and to the trace, through the channel's
// corrected data; the tests then compare the trace's read-outs with the rows in Expected.
class TraceOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PythonImports(QStringLiteral("numpy, skrf")))
            GTEST_SKIP() << "numpy or scikit-rf is not installed";
        // A reflection whose phase falls with frequency (a delay of a few
        // ns) with a wandering magnitude, and a memory of other values.
        std::mt19937 random(7);
        // The fixed seed and the order of the draws repeat the same data in each test, which the
        // shared oracle result depends on.
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        const int n = Channel.Range->PointCount();
        Data.resize(static_cast<std::size_t>(n));
        Memory.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double f = Channel.Range->Point(i)->Frequency;
            // Stays between 0.09 and 0.81: above zero for the logarithm, below 1 for a finite SWR.
            const double mag = 0.1 + 0.7 * (0.5 + 0.5 * std::sin(0.3 * i)) + 0.05 * jitter(random);
            // Points lie 10 MHz apart, so 3.7 ns turns the phase by about 0.23 rad per step.
            // Jitter adds at most 0.4, which keeps each step well below pi and the unwrapping
            // unambiguous.
            const double phase = -2 * std::numbers::pi * f * 1e6 * 3.7e-9 + jitter(random);
            Data[static_cast<std::size_t>(i)] = {mag * std::cos(phase), mag * std::sin(phase)};
            // Between 0.4 and 0.6, so the division by the memory never comes near zero.
            const double mm = 0.5 + 0.1 * std::cos(0.7 * i);
            const double mp = 0.4 * i + jitter(random);
            Memory[static_cast<std::size_t>(i)] = {mm * std::cos(mp), mm * std::sin(mp)};
        }
        QFile file(Dir.filePath(QStringLiteral("points.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream text(&file);
        text.setRealNumberPrecision(17);
        for (int i = 0; i < n; ++i)
            text << Channel.Range->Point(i)->Frequency << ' ' << Data[std::size_t(i)].Re << ' '
                 << Data[std::size_t(i)].Im << ' ' << Memory[std::size_t(i)].Re << ' '
                 << Memory[std::size_t(i)].Im << '\n';
        // The stream buffers its text; it must reach the file before the Python process reads it.
        text.flush();
        file.close();
        // The data are the same in every test: one oracle run serves all.
        if (Expected.isEmpty())
            Expected = RunOracle(file.fileName(), Tau, Offset);
        // A failed run leaves the map empty. Stopping here keeps the test body from comparing
        // against rows that do not exist, and the next test tries the run again.
        ASSERT_FALSE(Expected.isEmpty());

        Trace = Channel.AddTrace();
        for (int i = 0; i < n; ++i)
            Channel.Range->Point(i)->Corrected[0][0] = Data[std::size_t(i)];
        Trace->Recalculate();
    }

    // Leaves the trace in the requested format, so a later read sees that format too.
    std::vector<double> Values(int format)
    {
        Trace->SetFormat(format);
        std::vector<double> v;
        for (int i = 0; i < static_cast<int>(Trace->GetPointCount()); ++i)
            v.push_back(Trace->GetValue(i));
        return v;
    }

    // Reads either the complex values before formatting (stage) or the formatted pairs. It does
    // not select a format; for formatted pairs the caller must do so first.
    std::vector<double> Parts(bool imaginary, bool stage)
    {
        std::vector<double> v;
        for (int i = 0; i < static_cast<int>(Trace->GetPointCount()); ++i) {
            const TComplex c = stage ? Trace->GetStageComplex(i) : Trace->GetFormattedComplex(i);
            v.push_back(imaginary ? c.Im : c.Re);
        }
        return v;
    }

    // Used both for the script's arguments and for the trace's settings; the two sides agree only
    // while both take them from here.
    static constexpr double Tau = 1.3e-9;
    static constexpr double Offset = 23.5;
    QTemporaryDir Dir;
    TTraceChannel Channel{51, 100, 600};
    TMeasurement *Trace = nullptr;
    std::vector<TComplex> Data;
    std::vector<TComplex> Memory;
    // Static, so it outlives the fixture object that is built anew for each test.
    static QMap<QString, std::vector<double>> Expected;
};

QMap<QString, std::vector<double>> TraceOracle::Expected;

TEST_F(TraceOracle, ScalarFormatsMatchScikitRfAndNumpy)
{
    ExpectNear(Expected["MLOG"], Values(0), 1e-12, "MLOG");
    ExpectNear(Expected["PHAS"], Values(1), 1e-12, "PHAS");
    ExpectNear(Expected["UPH"], Values(2), 1e-12, "UPH");
    // Group delay divides small differences of phase, which magnifies rounding, hence the looser
    // tolerance.
    ExpectNear(Expected["GDEL"], Values(3), 1e-9, "GDEL");
    ExpectNear(Expected["SWR"], Values(4), 1e-12, "SWR");
    ExpectNear(Expected["MLIN"], Values(7), 1e-12, "MLIN");
    // Format 17 is expected to show half the log magnitude, so -6 dB reads -3.
    std::vector<double> halfDb = Expected["MLOG"];
    for (double &v : halfDb)
        v /= 2;
    ExpectNear(halfDb, Values(17), 1e-12, "CLOS");
}

TEST_F(TraceOracle, ImpedanceAndAdmittanceMatchScikitRf)
{
    Trace->SetConversion(true);
    // Formats 5 and 6 each deliver one scalar in the real part, so the imaginary impedance is read
    // there too; format 15 below delivers both parts as a pair.
    Trace->SetFormat(5);
    ExpectNear(Expected["ZRE"], Parts(false, false), 1e-12, "Z real");
    Trace->SetFormat(6);
    ExpectNear(Expected["ZIM"], Parts(false, false), 1e-12, "Z imaginary");
    Trace->SetConversionType(ConvAdmittance);
    Trace->SetFormat(15);
    ExpectNear(Expected["YRE"], Parts(false, false), 1e-12, "Y real");
    ExpectNear(Expected["YIM"], Parts(true, false), 1e-12, "Y imaginary");
}

TEST_F(TraceOracle, DelayAndOffsetTurnThePhaseAsNumpyDoes)
{
    // Delay turns the phase forward and the offset turns it back: at 100 MHz, 1.3 ns adds 46.8
    // degrees and the offset takes 23.5 away, leaving +23.3.
    Trace->SetElectricalDelay(Tau);
    Trace->SetPhaseOffset(Offset);
    ExpectNear(Expected["DRE"], Parts(false, true), 1e-12, "delayed real");
    ExpectNear(Expected["DIM"], Parts(true, true), 1e-12, "delayed imaginary");
}

TEST_F(TraceOracle, DivisionAndSubtractionOfTheMemoryMatchNumpy)
{
    // The memory is the channel as it was when taken.
    const int n = Channel.Range->PointCount();
    // The memory's values stand in the channel just long enough to be memorized, then the data
    // return. Restoring them before DataToMemory would divide the data by themselves.
    for (int i = 0; i < n; ++i)
        Channel.Range->Point(i)->Corrected[0][0] = Memory[std::size_t(i)];
    ASSERT_TRUE(Trace->Memories->DataToMemory());
    for (int i = 0; i < n; ++i)
        Channel.Range->Point(i)->Corrected[0][0] = Data[std::size_t(i)];
    // No explicit recalculation follows the restored points; the comparison relies on SetDataMath
    // to bring the trace up to date.
    Trace->SetDataMath(MathDiv);
    ASSERT_EQ(Trace->GetDataMath(), MathDiv);
    ExpectNear(Expected["DIVRE"], Parts(false, true), 1e-12, "quotient real");
    ExpectNear(Expected["DIVIM"], Parts(true, true), 1e-12, "quotient imaginary");
    // Set straight after the division, so the difference must be formed from the measured data and
    // not from the quotient.
    Trace->SetDataMath(MathSubt);
    ExpectNear(Expected["SUBRE"], Parts(false, true), 1e-12, "difference real");
    ExpectNear(Expected["SUBIM"], Parts(true, true), 1e-12, "difference imaginary");
}
