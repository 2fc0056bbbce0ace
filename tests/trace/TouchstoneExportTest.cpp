// The Touchstone export of a trace's channel and of a memory trace: every
// file read back by scikit-rf, the processed values against numpy doing the
// same phase offset, delay, data math, gate and smoothing; the header's
// titles, calibration kinds and option line; the memory writer's refusals
// and the write errors.

#include "TraceFixture.h"

#include "DeviceDM.h"
#include "Exceptions.h"
#include "Formats.h"
#include "MemoryList.h"
#include "PythonOracle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <random>

namespace
{

// Runs a call and hands back the message of the EAbort it raises, with its code in the second
// argument. The code is cleared first, so 0 and an empty text mean the call returned normally,
// even when the same variable served an earlier check. Other exceptions pass through.
template <class F> QString AbortText(F call, int &code)
{
    code = 0;
    try {
        call();
    } catch (const EAbort &e) {
        code = e.Code();
        return e.Message();
    }
    return {};
}

// Puts itself into the global TraceServices pointer for as long as it lives, so it has to exist
// before a save that asks for the date. The destructor clears the pointer instead of restoring an
// earlier one: two of these must not overlap. The time is fixed at midnight so that the header's
// date line can be predicted.
class TClockServices : public TTraceServices
{
public:
    TClockServices() { TraceServices = this; }
    ~TClockServices() override { TraceServices = nullptr; }
    bool IsPowerCalibrationMissing() const override { return false; }
    bool IsFactoryCalibrationEmpty(int) const override { return false; }
    bool IsUserPowerCalibrationAvailable() const override { return false; }
    QDateTime CurrentDateTime() const override { return Now; }
    QDateTime Now{QDate(2026, 3, 4), QTime(0, 0)};
};

// Reads every file of the list with scikit-rf and, when asked, computes the
// trace's export processing of the given sweep with numpy. Complex arrays
// travel as [re, im, re, im, ...].
const char *const ExportScript = R"(import sys, json
import numpy as np
if not hasattr(np, 'complex'):
    np.complex = complex  # older scikit-rf still names it
import skrf
d = json.load(open(sys.argv[1]))
def cx(a):
    a = np.array(a, dtype=float)
    return a[0::2] + 1j * a[1::2]
def flat(z):
    z = np.asarray(z, dtype=complex).ravel()
    r = np.empty(2 * len(z)); r[0::2] = z.real; r[1::2] = z.imag
    return r.tolist()
out = {'files': []}
for name in d['files']:
    n = skrf.Network(name)
    # Ports in file order S11, S21, S12, S22 (the Touchstone order of a two-port).
    s = n.s
    cols = [s[:, 0, 0]] if s.shape[1] == 1 else [s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1]]
    out['files'].append({'f': n.f.tolist(), 'z0': float(np.real(n.z0[0, 0])),
                         's': [flat(c) for c in cols]})
p = d.get('process')
if p:
    f = np.array(p['f']) * 1e6
    def process(x, m):
        x = x * np.exp(-1j * np.radians(p['offset'])) * np.exp(2j * np.pi * f * p['delay'])
        if m is not None:
            x = np.where(np.abs(m) > 0, x / np.where(np.abs(m) > 0, m, 1), 0)
        n = len(x); L = n
        period = (n - 1) / (f[-1] - f[0])
        width = (p['gstop'] - p['gstart']) / period
        center = (p['gstart'] + p['gstop']) / 2 / period
        kk = np.arange(2 * L - 1)
        h = np.sinc((kk - L + 1) * width) * np.kaiser(2 * L - 1, 6.0)
        r = h * np.exp(-2j * np.pi * center * (kk - L + 1))
        y = np.empty(n, dtype=complex)
        for i in range(n):
            idx = i + L - 1 - kk
            ok = (idx >= 0) & (idx < n)
            y[i] = (x[idx[ok]] * r[ok]).sum() / h[ok].sum()
        hw = int(np.floor(n * p['aperture'] / 200 + 0.5))
        w = (np.cos(np.arange(hw + 1) * np.pi / (hw + 1)) + 1) / 2
        z = np.empty(n, dtype=complex)
        for i in range(n):
            js = np.arange(max(0, i - hw), min(n - 1, i + hw) + 1)
            ww = w[np.abs(js - i)]
            z[i] = (y[js] * ww).sum() / ww.sum()
        return z
    out['onePort'] = flat(process(cx(p['s'][0]), cx(p['memory'])))
    out['twoPort'] = [flat(process(cx(c), None)) for c in p['s']]
print(json.dumps(out))
)";

// Undoes ToJson: [1, 2, 3, 4] becomes 1+2i and 3+4i. A last number without a partner is dropped,
// and a value that is no array gives an empty vector, which the size check in ExpectClose then
// reports.
std::vector<TComplex> FromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    std::vector<TComplex> v;
    for (qsizetype i = 0; i + 1 < a.size(); i += 2)
        v.push_back({a[i].toDouble(), a[i + 1].toDouble()});
    return v;
}

// Corrected[row][column] of S11, S21, S12, S22.
constexpr int Entry[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Splits at line feeds only, so a carriage return stays at the end of its line where the header
// test can look for it. The empty piece behind the final line feed is dropped and does not count
// as a line. A file that cannot be opened gives an empty list.
QList<QByteArray> Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class TouchstoneExport : public ::testing::Test
{
protected:
    // Fills all four S-parameters of every point from a fixed seed. Both parts lie within 0.7 of
    // zero, so a magnitude stays below 0.99. The trace was added before the points had these
    // values, hence the recalculation at the end.
    void SetUp() override
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> u(-0.7, 0.7);
        for (int i = 0; i < Channel.Range->PointCount(); ++i)
            for (const auto &e : Entry)
                Channel.Range->Point(i)->Corrected[e[0]][e[1]] = {u(random), u(random)};
        Trace->Recalculate();
    }
    // Takes the parameter as an index into Entry (0 to 3, the file order) and reads the points as
    // they are at the time of the call. Values needed from before a refill must be fetched or
    // stored earlier.
    std::vector<TComplex> Column(int parameter) const
    {
        std::vector<TComplex> v;
        for (int i = 0; i < Channel.Range->PointCount(); ++i)
            v.push_back(
                Channel.Range->Point(i)->Corrected[Entry[parameter][0]][Entry[parameter][1]]);
        return v;
    }
    // Hands the input to Python as a file whose name becomes sys.argv[1] of the script. The result
    // is empty when the script fails, so callers check the size of what they read before they
    // index it.
    QJsonObject Run(const QJsonObject &input)
    {
        QFile file(Dir.filePath(QStringLiteral("oracle.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
        // Closed before Python starts, so that buffered text has reached the disk when the script
        // opens the file.
        file.close();
        QProcess p;
        p.start(OraclePython,
                {QStringLiteral("-c"), QString::fromUtf8(ExportScript), file.fileName()});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return {};
        }
        // scikit-rf may chat before the result: the JSON is the last line.
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    // The tolerance is absolute up to magnitude 1 and relative above it: with 5e-8, a value of
    // size 0.5 may be off by 5e-8 and one of size 4 by 2e-7. The size assertion leaves only this
    // helper; the calling test goes on.
    static void ExpectClose(const std::vector<TComplex> &expected,
                            const std::vector<TComplex> &actual, double tolerance,
                            const std::string &what)
    {
        ASSERT_EQ(expected.size(), actual.size()) << what;
        // Nine significant digits: relative to the value's size.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const double scale = std::max(1.0, ComplexAbs(expected[i]));
            EXPECT_NEAR(actual[i].Re, expected[i].Re, tolerance * scale) << what << " point " << i;
            EXPECT_NEAR(actual[i].Im, expected[i].Im, tolerance * scale) << what << " point " << i;
        }
    }

    // Members are built in this order and destroyed in reverse: the services are registered before
    // the channel is made and stay until it is gone, and Trace can only be added to a channel that
    // exists.
    TFakeChannelServices Services;
    // 201 points over 100 to 300 MHz lie 1 MHz apart, so point i is at 100 + i MHz. The tests
    // below count on this, with point 50 at 150 MHz and point 9 at 109 MHz.
    TTraceChannel Channel{201, 100, 300};
    TMeasurement *Trace = Channel.AddTrace(MeasS11, FormatMlog);
    QTemporaryDir Dir;
};

} // namespace

TEST_F(TouchstoneExport, ScikitRfReadsEveryFormatAndUnit)
{
    if (!PythonImports(QStringLiteral("numpy, skrf")))
        GTEST_SKIP() << "numpy or scikit-rf is not installed";
    // Processing settings that the files without processing must ignore.
    Trace->SetPhaseOffset(40);
    Trace->SetSmoothing(true);
    ASSERT_TRUE(Trace->Memories->DataToMemory()); // S11 as the channel holds it
    TMemoryTrace *memory = Trace->Memories->GetActive();
    QJsonArray files;
    // Runs in step with files: entry k is the number of S-parameters expected in file k. The
    // script keeps the order of the names, so the results can be matched by index.
    std::vector<int> columnCounts;
    // The trace's one- and two-port files and the memory's one-port file.
    for (int source : {0, 1, 2})
        for (int format : {0, 1, 2})
            for (int unit : {0, 1, 2, 3}) {
                // Source 1, format 0 and unit 2 give t102.s2p, a name of its own for each of the
                // 36 combinations. The extension matters as well, since scikit-rf takes the number
                // of ports from it.
                const QString name = Dir.filePath(QStringLiteral("t%1%2%3.s%4p")
                                                      .arg(source)
                                                      .arg(format)
                                                      .arg(unit)
                                                      .arg(source == 1 ? 2 : 1));
                // For the trace, source doubles as the port choice: 0 writes one port, 1 writes
                // two. The memory is asked for one port, the only kind it agrees to write.
                if (source == 2)
                    memory->SaveTouchstone(name, 0, format, unit, false);
                else
                    Trace->SaveTouchstone(name, source, format, unit, false);
                files.append(name);
                columnCounts.push_back(source == 1 ? 4 : 1);
            }
    const QJsonObject r = Run({{"files", files}});
    const QJsonArray read = r["files"].toArray();
    // Also catches a failed script: its empty result would otherwise skip the loop below and let
    // the test pass without comparing anything.
    ASSERT_EQ(read.size(), files.size());
    for (qsizetype k = 0; k < read.size(); ++k) {
        const QJsonObject file = read[k].toObject();
        const std::string what = files[k].toString().toStdString();
        const QJsonArray f = file["f"].toArray();
        ASSERT_EQ(f.size(), 201) << what;
        // Looks at points 0, 50, 100, 150 and 200, both ends included. scikit-rf reports hertz
        // whatever unit the file uses, while the points hold megahertz, so a wrong unit in the
        // option line shows here as a factor of a thousand or more.
        for (int i = 0; i < 201; i += 50)
            EXPECT_NEAR(f[i].toDouble(), Channel.Range->Point(i)->Frequency * 1e6, 1e-3) << what;
        // 50 is the impedance the fake services start with.
        EXPECT_EQ(file["z0"].toDouble(), 50) << what;
        const QJsonArray s = file["s"].toArray();
        const int columns = columnCounts[std::size_t(k)];
        ASSERT_EQ(s.size(), columns) << what;
        // Nine significant digits in every format.
        for (int c = 0; c < columns; ++c)
            ExpectClose(Column(c), FromJson(s[c]), 5e-8, what + " column " + std::to_string(c));
    }
}

TEST_F(TouchstoneExport, ProcessingMatchesNumpy)
{
    if (!PythonImports(QStringLiteral("numpy, skrf")))
        GTEST_SKIP() << "numpy or scikit-rf is not installed";
    // The memory is the channel as it is now, taken before the offsets.
    ASSERT_TRUE(Trace->Memories->DataToMemory());
    // A copy of its own, kept for numpy as the divisor while the points are refilled below.
    const std::vector<TComplex> memory = Trace->Memories->GetActive()->RawData();
    // Another seed than in SetUp, so that data and memory differ. Dividing equal values would give
    // 1 at every point before the offset and delay, and hide a mix-up of points.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-0.7, 0.7);
    for (int i = 0; i < Channel.Range->PointCount(); ++i)
        for (const auto &e : Entry)
            Channel.Range->Point(i)->Corrected[e[0]][e[1]] = {u(random), u(random)};
    Trace->SetPhaseOffset(25);
    Trace->SetElectricalDelay(1.3e-9);
    Trace->SetDataMath(MathDiv);
    // This and the following assertions make sure that the trace took each setting as given. The
    // script gets the same numbers separately, so an adjusted setting would otherwise only show as
    // a puzzling numeric difference.
    ASSERT_EQ(Trace->GetDataMath(), MathDiv);
    Trace->SetGatingEnabled(true);
    ASSERT_TRUE(Trace->EnableGating);
    // 201 points over 200 MHz repeat in time after 200 / 200e6 = 1 µs. The gate from -5 to 15 ns
    // is therefore 0.02 of that period wide, with its centre at 0.005, which are the width and
    // center the script works with.
    Trace->SetGatingStart(-5e-9);
    Trace->SetGatingStop(15e-9);
    ASSERT_EQ(Trace->GatingStart, -5e-9);
    ASSERT_EQ(Trace->GatingStop, 15e-9);
    // The script gets floor(201 * 2 / 200 + 0.5) = 2 from this, and so weighs a point with 1, its
    // neighbours with 0.75 and the next ones with 0.25. At the ends of the sweep it divides by the
    // weights actually used.
    Trace->SetSmoothingAperture(2); // half width 2 on 201 points; smoothing stays off
    // The expected values are smoothed all the same: an export with processing has to go by the
    // aperture, not by this switch.
    ASSERT_FALSE(Trace->Smoothing);

    const QString one = Dir.filePath(QStringLiteral("p.s1p"));
    const QString two = Dir.filePath(QStringLiteral("p.s2p"));
    Trace->SaveTouchstone(one, 0, 0, 2, true);
    Trace->SaveTouchstone(two, 1, 0, 2, true);
    QJsonArray columns;
    // The script gets the unprocessed points and does the whole chain itself, so nothing the trace
    // computed goes into the expected values except the memory.
    for (int c = 0; c < 4; ++c)
        columns.append(ToJson(Column(c)));
    QJsonArray f;
    for (int i = 0; i < Channel.Range->PointCount(); ++i)
        f.append(Channel.Range->Point(i)->Frequency);
    // Offset, delay, gate and aperture repeat what the setters above were given; a change there
    // has to be made here too. Frequencies go over in MHz and are scaled to hertz by the script.
    const QJsonObject r = Run({{"files", QJsonArray{one, two}},
                               {"process", QJsonObject{{"f", f},
                                                       {"s", columns},
                                                       {"memory", ToJson(memory)},
                                                       {"offset", 25.0},
                                                       {"delay", 1.3e-9},
                                                       {"gstart", -5e-9},
                                                       {"gstop", 15e-9},
                                                       {"aperture", 2.0}}}});
    const QJsonArray read = r["files"].toArray();
    ASSERT_EQ(read.size(), 2);
    // The one-port file divides by the memory; the two-port file does not.
    ExpectClose(FromJson(r["onePort"]), FromJson(read[0].toObject()["s"].toArray()[0]), 1e-7,
                "one-port");
    const QJsonArray expectedTwo = r["twoPort"].toArray();
    for (int c = 0; c < 4; ++c)
        ExpectClose(FromJson(expectedTwo[c]), FromJson(read[1].toObject()["s"].toArray()[c]), 1e-7,
                    "two-port column " + std::to_string(c));
}

TEST_F(TouchstoneExport, HeaderTitlesKindsAndOptionLine)
{
    TClockServices clock;
    // Differs from the default of 50, so the 75 in the option line can only have come from the
    // services.
    Services.Z0 = 75;
    TCalRange calibration(nullptr, 2, 0); // RO on port 1, nothing on port 2
    // The window keeps only the address. A later change to the calibration is seen without setting
    // it again, and the pointer has to be cleared before this local goes.
    Channel.Window.Calibration = &calibration;

    const QString two = Dir.filePath(QStringLiteral("h.s2p"));
    Trace->SaveTouchstone(two, 1, 0, 3, false);
    const QList<QByteArray> lines = Lines(two);
    // Five header lines (identification, date, data note, titles, option line) come before one
    // line per point, so point i is at index 5 + i.
    ASSERT_EQ(lines.size(), 5 + 201);
    for (const QByteArray &line : lines)
        EXPECT_TRUE(line.endsWith('\r'));
    EXPECT_EQ(lines[0], "! " + Device->GetIdentification().toLatin1() + "\r");
    // The clock's date in the system's short form; at midnight the date alone.
    EXPECT_EQ(
        lines[1],
        "! Date: " + QLocale::system().toString(clock.Now.date(), QLocale::ShortFormat).toLatin1() +
            "\r");
    EXPECT_EQ(lines[2], "! Data: Format [Calibration Info]\r");
    // Each title is padded to 31 characters: "S11: Re/Im RO" has 13 and gets 18 spaces. Only S11
    // names a calibration kind, since port 2 has none and the transmissions are expected without
    // one.
    const QByteArray titles = "! Frequency\t\t" + QByteArray("S11: Re/Im RO").leftJustified(31) +
                              '\t' + QByteArray("S21: Re/Im").leftJustified(31) + '\t' +
                              QByteArray("S12: Re/Im").leftJustified(31) + '\t' +
                              QByteArray("S22: Re/Im").leftJustified(31) + '\r';
    EXPECT_EQ(lines[3], titles);
    // GHZ follows from unit 3 and RI from format 0 in the call above.
    EXPECT_EQ(lines[4], "# GHZ S RI R 75\r");
    // 150 MHz in GHz.
    EXPECT_TRUE(lines[5 + 50].startsWith("1.50000000E-01\t")) << lines[55].toStdString();

    // One-port files: S11 (port 1's kind) for a trace of S21, S22 (port 2's
    // kind) for S22.
    calibration.Kind[1] = 5;
    // Mode is what the trace measures, Parameter the index for Column of what the file should then
    // hold. They differ for S21: a one-port file holds a reflection, so S11 is written in its
    // place.
    struct TCase {
        int Mode;
        QByteArray Title;
        int Parameter;
    } cases[] = {{MeasS21, "S11: dB/Ang RO", 0}, {MeasS22, "S22: dB/Ang OP", 3}};
    for (const TCase &c : cases) {
        Trace->SetMeasMode(c.Mode);
        const QString one = Dir.filePath(QStringLiteral("h.s1p"));
        Trace->SaveTouchstone(one, 0, 2, 2, false);
        const QList<QByteArray> l = Lines(one);
        ASSERT_EQ(l.size(), 5 + 201);
        EXPECT_EQ(l[3], "! Frequency\t\t" + c.Title.leftJustified(31) + '\r');
        // Point 7 stands for the rest. Its line holds frequency, level and angle between tabs; a
        // magnitude of 0.5 should read about -6.02 dB.
        const TComplex v = Column(c.Parameter)[7];
        const QList<QByteArray> fields = l[5 + 7].trimmed().split('\t');
        ASSERT_EQ(fields.size(), 3);
        EXPECT_NEAR(fields[1].trimmed().toDouble(), 20 * std::log10(ComplexAbs(v)), 1e-6);
    }
    // Channel belongs to the fixture and outlives this function, so its window must not keep the
    // address of the local calibration.
    Channel.Window.Calibration = nullptr;
}

TEST_F(TouchstoneExport, MemoryFilesHoldOnlyWhatTheMemoryMeasured)
{
    // Chosen before the memory is taken, because the memory keeps the parameter of that moment:
    // the title and column 3 below both depend on it.
    Trace->SetMeasMode(MeasS22);
    ASSERT_TRUE(Trace->Memories->DataToMemory());
    TMemoryTrace *memory = Trace->Memories->GetActive();
    const QString one = Dir.filePath(QStringLiteral("m.s1p"));
    memory->SaveTouchstone(one, 0, 1, 0, false);
    const QList<QByteArray> lines = Lines(one);
    ASSERT_EQ(lines.size(), 5 + 201);
    // A memory's file carries no calibration note, unlike the channel's "[Calibration Info]" line.
    EXPECT_EQ(lines[2], "! Data: Format\r");
    EXPECT_EQ(lines[3], "! Frequency\t\t" + QByteArray("S22: Mag/Ang").leftJustified(31) + '\r');
    const QList<QByteArray> fields = lines[5 + 9].trimmed().split('\t');
    ASSERT_EQ(fields.size(), 3);
    EXPECT_NEAR(fields[0].toDouble(), 109e6, 1e-3);
    const TComplex v = Column(3)[9];
    EXPECT_NEAR(fields[1].trimmed().toDouble(), ComplexAbs(v), 1e-8);
    // atan2 gives -180 to 180 degrees and the comparison does not wrap, so the file has to use the
    // same range.
    EXPECT_NEAR(fields[2].trimmed().toDouble(), std::atan2(v.Im, v.Re) * 180 / std::numbers::pi,
                1e-6);

    // A two-port file, or a memory of a transmission, would show columns
    // never measured: refused, saying why, and nothing is written.
    const QString refused = Dir.filePath(QStringLiteral("r.s2p"));
    const QString why =
        QStringLiteral("Only a memory of S11 or S22 can be saved as a one-port file");
    int code = 0;
    // The reason for this refusal is the second argument, 1 for two ports; the memory itself is
    // still one of S22.
    EXPECT_EQ(AbortText([&] { memory->SaveTouchstone(refused, 1, 0, 0, false); }, code), why);
    EXPECT_EQ(code, 200);
    // The old pointer is not used after this; the new memory is fetched with GetActive. Saving the
    // trace itself as one port works while it measures S21, because the channel also holds S11,
    // but a memory of S21 has no reflection to offer.
    Trace->Memories->Clear();
    Trace->SetMeasMode(MeasS21);
    ASSERT_TRUE(Trace->Memories->DataToMemory());
    EXPECT_EQ(
        AbortText([&] { Trace->Memories->GetActive()->SaveTouchstone(refused, 0, 0, 0, false); },
                  code),
        why);
    EXPECT_EQ(code, 200);
    // Both refused calls were given this name, so one check covers them.
    EXPECT_FALSE(QFile::exists(refused));

    // A file that cannot be written names itself; an old file stays whole.
    const QString blocked = Dir.filePath(QStringLiteral("missing/x.s1p"));
    const QString text = AbortText([&] { Trace->SaveTouchstone(blocked, 0, 0, 0, false); }, code);
    EXPECT_EQ(code, 200);
    EXPECT_TRUE(text.contains(blocked)) << text.toStdString();
    const QString kept = Dir.filePath(QStringLiteral("kept.s1p"));
    Trace->SaveTouchstone(kept, 0, 0, 0, false);
    const QByteArray before = Lines(kept).join('\n');
    // Takes the write permission from the directory, not from the file: nothing can be created or
    // renamed in it, while kept.s1p can still be read for the comparison.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Asks for two ports this time, so that even a partly written new file would differ from the
    // one-port text in before.
    AbortText([&] { Trace->SaveTouchstone(kept, 1, 0, 0, false); }, code);
    // Given back ahead of the check, since the temporary directory needs it to remove its files at
    // the end.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root writes anywhere: the refusal only shows for other users.
    if (code == 200) {
        // Compared only after a refusal. With code 0 the save went through, and the file rightly
        // holds the new two-port content.
        EXPECT_EQ(Lines(kept).join('\n'), before);
    }
}
