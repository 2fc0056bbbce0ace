// A calibration of 100001 points, each figure against its floor: the same
// math in a plain std::complex loop over flat arrays, measured in the same
// run.
//   - full one-port terms with kit 10 (kit models, Cramer's rule, a new
//     error-term table);
//   - the module's weighted least squares over five characterized
//     standards (data sets resampled at every point);
//   - a new calibration applied to a channel: the terms resampled onto the
//     channel's points and the correction of every point;
//   - the whole of a one-port calibration, terms + apply, against numpy
//     doing the same over arrays in a python3 process beside it.

#include "CalKitsDM.h"
#include "Calibr.h"
#include "DeviceDM.h"
#include "PlainKitModel.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr int PointCount = 100001;
constexpr int DataCount = 2001; // frequencies of a module's characterization

struct TWorld {
    TWorld()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Kits.BuildBuiltInKits();
        CalKitsModule = &Kits;
        Kits.Kits->SelectKit(10);
        Dev.ModelIndex = 0;
        Dev.MaxPoints = PointCount;
        Device = &Dev;
        CreateSynthBoards();
        for (int i = 0; i < PointCount; ++i)
            Mhz.push_back(1 + (20000.0 - 1) * i / (PointCount - 1));
        // Raw standards of a reflectometer with some directivity, match and
        // tracking.
        for (double f : Mhz) {
            const Complex er = std::polar(0.9, -f / 1000);
            const Complex ed = std::polar(0.05, f / 3000);
            const Complex es(0.1, 0.02);
            auto raw = [&](Complex g) { return ed + er * g / (1.0 - es * g); };
            S.push_back(raw(std::polar(1.0, 3.0 - f / 5000)));
            O.push_back(raw(std::polar(1.0, -f / 5000)));
            L.push_back(raw(Complex(0.02, 0.01)));
            O2.push_back(raw(std::polar(0.7, 1.0 - f / 7000)));
            L2.push_back(raw(Complex(0, 0.3)));
        }
    }
    QTemporaryDir Home;
    TCalKitsModule Kits;
    TDevice Dev;
    std::vector<double> Mhz;
    std::vector<Complex> S, O, L, O2, L2;
};

TWorld &World()
{
    static TWorld *world = new TWorld;
    return *world;
}

TSxData Sx(const std::vector<Complex> &v)
{
    TSxData out;
    for (Complex z : v)
        out.push_back({z.real(), z.imag()});
    return out;
}

void Collect(TCalibr &cal, bool module)
{
    TWorld &w = World();
    static const TSxData s = Sx(w.S), o = Sx(w.O), l = Sx(w.L), o2 = Sx(w.O2), l2 = Sx(w.L2);
    cal.Frequencies = w.Mhz;
    cal.Standards[1][0] = s;
    cal.Standards[2][0] = o;
    cal.Standards[3][0] = l;
    if (module) {
        cal.Standards[4][0] = o2;
        cal.Standards[5][0] = l2;
    }
    for (int k = 1; k <= 5; ++k)
        cal.Present[k][0] = true;
    cal.ModuleStandards = module;
}

// --- Full one-port with kit 10 ---

void BM_F1Kit10(benchmark::State &state)
{
    TWorld &w = World();
    w.Kits.Kits->SelectKit(10);
    TCalibr cal;
    for (auto _ : state) {
        state.PauseTiming();
        Collect(cal, false);
        state.ResumeTiming();
        cal.ComputeErrorTerms(4, false);
        benchmark::DoNotOptimize(cal.GetCalRange());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_F1Kit10)->Unit(benchmark::kMillisecond);

struct TPlainTerms {
    double F;
    Complex ER, ED, ES, ET;
};

Complex Det3(const Complex (&m)[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void Cramer(const Complex (&m)[3][3], const Complex (&r)[3], Complex (&x)[3])
{
    const Complex det = Det3(m);
    for (int j = 0; j < 3; ++j) {
        Complex c[3][3];
        for (int k = 0; k < 3; ++k)
            for (int q = 0; q < 3; ++q)
                c[k][q] = q == j ? r[k] : m[k][q];
        x[j] = Det3(c) / det;
    }
}

void BM_F1Kit10PlainFloor(benchmark::State &state)
{
    TWorld &w = World();
    const TCalKit &kit = *w.Kits.Kits->Kit(10);
    const TPlainStd gs = PlainStd(*kit.Std(ksShort)), go = PlainStd(*kit.Std(ksOpen)),
                    gl = PlainStd(*kit.Std(ksLoad));
    const double z0 = w.Kits.SystemZ0;
    for (auto _ : state) {
        std::vector<TPlainTerms> terms(PointCount);
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const double f = w.Mhz[i];
            const Complex a[3] = {PlainResponse(gs, f * 1e6, z0), PlainResponse(go, f * 1e6, z0),
                                  PlainResponse(gl, f * 1e6, z0)};
            const Complex m[3] = {w.S[i], w.O[i], w.L[i]};
            const Complex sys[3][3] = {
                {1.0, a[0], m[0] * a[0]}, {1.0, a[1], m[1] * a[1]}, {1.0, a[2], m[2] * a[2]}};
            Complex x[3];
            Cramer(sys, m, x);
            terms[i] = {f, x[1] + x[0] * x[2], x[0], x[2], 1.0};
        }
        benchmark::DoNotOptimize(terms.data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_F1Kit10PlainFloor)->Unit(benchmark::kMillisecond);

// --- Module solution ---

// The module kit's five data sets on a coarser grid than the calibration.
void ModuleKit()
{
    TWorld &w = World();
    if (w.Kits.Kits->ModuleKit)
        return;
    TCalKit *kit = w.Kits.Kits->AddModuleKit(QStringLiteral("Module"), 50);
    std::vector<double> hz;
    for (int i = 0; i < DataCount; ++i)
        hz.push_back((1 + (20000.0 - 1) * i / (DataCount - 1)) * 1e6);
    auto set = [&](int slot, auto gamma) {
        std::vector<TComplex> v;
        for (double f : hz) {
            const Complex g = gamma(f / 1e6);
            v.push_back({g.real(), g.imag()});
        }
        kit->Std(slot)->SetOnePortData(hz, false, v);
    };
    set(ksShort, [](double f) { return std::polar(1.0, 3.0 - f / 5000); });
    set(ksOpen, [](double f) { return std::polar(1.0, -f / 5000); });
    set(ksLoad, [](double) { return Complex(0.02, 0.01); });
    set(ksOpen2, [](double f) { return std::polar(0.7, 1.0 - f / 7000); });
    set(ksLoad2, [](double) { return Complex(0, 0.3); });
}

void BM_ModuleSolution(benchmark::State &state)
{
    ModuleKit();
    TCalibr cal;
    for (auto _ : state) {
        state.PauseTiming();
        Collect(cal, true);
        state.ResumeTiming();
        cal.ComputeErrorTerms(4, false);
        benchmark::DoNotOptimize(cal.GetCalRange());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_ModuleSolution)->Unit(benchmark::kMillisecond);

// Between a (t = 0) and b (t = 1) along magnitude and the shorter phase arc.
Complex Polar(Complex a, Complex b, double t)
{
    const double ra = std::abs(a), rb = std::abs(b);
    if (ra < 1e-12 || rb < 1e-12)
        return a + (b - a) * t;
    double pa = std::arg(a), d = std::arg(b) - pa;
    if (d > M_PI)
        d -= 2 * M_PI;
    else if (d < -M_PI)
        d += 2 * M_PI;
    return std::polar(ra + (rb - ra) * t, pa + d * t);
}

struct TPlainSet {
    std::vector<double> F;
    std::vector<Complex> V;
    Complex At(double f) const
    {
        const std::size_t i =
            static_cast<std::size_t>(std::upper_bound(F.begin() + 1, F.end() - 1, f) - F.begin());
        return Polar(V[i - 1], V[i], (f - F[i - 1]) / (F[i] - F[i - 1]));
    }
};

void BM_ModuleSolutionPlainFloor(benchmark::State &state)
{
    ModuleKit();
    TWorld &w = World();
    const TCalKit &kit = *w.Kits.Kits->ModuleKit;
    TPlainSet sets[5];
    const int kitSlots[5] = {ksShort, ksOpen, ksOpen2, ksLoad, ksLoad2};
    for (int k = 0; k < 5; ++k) {
        const TFixtParam &d = kit.Std(kitSlots[k])->Data;
        sets[k].F = d.Frequencies;
        for (TComplex z : d.S11)
            sets[k].V.push_back({z.Re, z.Im});
    }
    const std::vector<Complex> *measured[5] = {&w.S, &w.O, &w.O2, &w.L, &w.L2};
    for (auto _ : state) {
        std::vector<TPlainTerms> terms(PointCount);
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const double f = w.Mhz[i];
            Complex m[5], a[5][3];
            double wt[5];
            for (int k = 0; k < 5; ++k) {
                const Complex g = sets[k].At(f);
                m[k] = (*measured[k])[i];
                a[k][0] = 1.0;
                a[k][1] = m[k] * g;
                a[k][2] = -g;
            }
            for (int k = 0; k < 5; ++k) {
                double sum = 0;
                for (int j = 0; j < 5; ++j)
                    sum += std::abs(m[k] - m[j]);
                wt[k] = sum / (0.001 * (1 + std::norm(m[k])));
            }
            Complex ata[3][3]{}, atb[3]{}, x[3];
            for (int k = 0; k < 5; ++k)
                for (int r = 0; r < 3; ++r) {
                    const Complex t = std::conj(a[k][r]) * wt[k];
                    for (int c = 0; c < 3; ++c)
                        ata[r][c] += t * a[k][c];
                    atb[r] += t * m[k];
                }
            Cramer(ata, atb, x);
            terms[i] = {f, x[0] * x[1] - x[2], x[0], x[1], 1.0};
        }
        benchmark::DoNotOptimize(terms.data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_ModuleSolutionPlainFloor)->Unit(benchmark::kMillisecond);

// --- A new calibration on a channel ---

struct TChannel {
    TChannel()
    {
        World();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(PointCount);
        Range->SetStopFrequency(20000);
        Range->SetStartFrequency(1);
        Range->SetStopFrequency(20000);
        World().Kits.Kits->SelectKit(10);
        TCalibr cal;
        Collect(cal, false);
        cal.ComputeErrorTerms(4, false);
        Terms = std::move(cal.CalRange);
        for (int i = 0; i < PointCount; ++i) {
            const Complex z = World().O[static_cast<std::size_t>(i)];
            Readings.push_back({z.real(), z.imag()});
        }
    }
    TRange *Range;
    TOwned<TCalRange> Terms;
    std::vector<TComplex> Readings;
};

TChannel &Channel()
{
    static TChannel *channel = new TChannel;
    return *channel;
}

void BM_ApplyCalibration(benchmark::State &state)
{
    TChannel &c = Channel();
    // 0 when the channel's points and the calibration's frequencies differ
    // (the terms are resampled), 1 when they are the same.
    bool sameGrid = c.Terms->Count() == c.Range->PointCount();
    for (int i = 0; sameGrid && i < PointCount; ++i)
        sameGrid = c.Terms->Point(i)->Frequency == c.Range->Point(i)->Frequency;
    state.counters["same_grid"] = sameGrid;
    for (auto _ : state) {
        c.Range->InterpolateCalibration(c.Terms.get());
        for (int i = 0; i < PointCount; ++i) {
            TComplex m = c.Readings[static_cast<std::size_t>(i)];
            c.Range->ApplyUserCalibration(i, m);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_ApplyCalibration)->Unit(benchmark::kMillisecond);

void BM_ApplyCalibrationPlainFloor(benchmark::State &state)
{
    TChannel &c = Channel();
    std::vector<double> f;
    std::vector<Complex> er, ed, es, readings;
    for (int i = 0; i < c.Terms->Count(); ++i) {
        const TCalPoint &p = *c.Terms->Point(i);
        f.push_back(p.Frequency);
        er.push_back({p.ER[0].Re, p.ER[0].Im});
        ed.push_back({p.ED[0].Re, p.ED[0].Im});
        es.push_back({p.ES[0].Re, p.ES[0].Im});
    }
    std::vector<double> points;
    for (int i = 0; i < c.Range->PointCount(); ++i)
        points.push_back(c.Range->Point(i)->Frequency);
    for (TComplex z : c.Readings)
        readings.push_back({z.Re, z.Im});
    for (auto _ : state) {
        std::vector<TPlainTerms> terms(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double x = points[i];
            const std::size_t k = static_cast<std::size_t>(
                std::lower_bound(f.begin() + 1, f.end() - 1, x) - f.begin());
            const double t = (x - f[k - 1]) / (f[k] - f[k - 1]);
            terms[i] = {x, Polar(er[k - 1], er[k], t), Polar(ed[k - 1], ed[k], t),
                        Polar(es[k - 1], es[k], t), 1.0};
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Complex d = readings[i] - terms[i].ED;
            Complex g = d / (terms[i].ER + terms[i].ES * d);
            benchmark::DoNotOptimize(g);
        }
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_ApplyCalibrationPlainFloor)->Unit(benchmark::kMillisecond);

} // namespace

// --- One-port calibration, terms + apply, against numpy ---
//
// A channel calibrated on its own points: the terms from a short, an open
// and a load with kit 10, taken onto the channel's points and applied to a
// reading at every point. The floor is numpy doing the same over arrays in a
// python3 process started beside the benchmark: the kit's standard models,
// Cramer's rule and the correction, each a vectorised expression over all
// points. One numpy run is taken per iteration while this benchmark's timing
// is paused, so both see the same load; numpy's figure is the CPU time its
// process spent on the run.
//
// Counters: ms (this program's CPU time per run), numpy_ms, and
// x_numpy = numpy_ms / ms (how many times faster than numpy).

const char *const NumpyScript = R"(
import sys, time, numpy as np
z0 = float(sys.argv[1])
stds = [[float(v) for v in a.split(',')] for a in sys.argv[2:5]]
f = np.fromfile(sys.argv[5]) * 1e6
S, O, L, reading = np.fromfile(sys.argv[6], dtype=complex).reshape(4, -1)

def response(s):
    kind, c, l, tau, zoff, loss = int(s[0]), s[1:5], s[5:9], s[9], s[10], s[11]
    w = 2 * np.pi * f
    if kind == 1:
        gt = -np.exp(-2j * np.arctan2(w * (l[0] + f * (l[1] + f * (l[2] + f * l[3]))), z0))
    elif kind == 0:
        gt = np.exp(-2j * np.arctan(w * (c[0] + f * (c[1] + f * (c[2] + f * c[3]))) * z0))
    else:
        gt = 0
    sq = np.sqrt(f * 1e-9)
    al = loss * tau / (2 * zoff) * sq
    bl = w * tau + al
    zc = zoff + (1 - 1j) * (loss / (2 * w) * sq)
    g1 = (zc - z0) / (zc + z0)
    e = np.exp(-2 * al - 2j * bl)
    return (g1 * (1 - e - g1 * gt) + e * gt) / (1 - g1 * (e * g1 + gt * (1 - e)))

def det3(a, b, c):
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
            + a[2] * (b[0] * c[1] - b[1] * c[0]))

def run():
    measured = (S, O, L)
    rows = [(1.0, g, m * g) for g, m in zip([response(s) for s in stds], measured)]
    det = det3(*rows)
    x = []
    for j in range(3):
        r = [list(row) for row in rows]
        for k in range(3):
            r[k][j] = measured[k]
        x.append(det3(*r) / det)
    ed, es, er = x[0], x[2], x[1] + x[0] * x[2]
    d = reading - ed
    return d / (er + es * d)

run().tofile(sys.argv[7])
print('ready', flush=True)
for line in sys.stdin:
    t = time.process_time()
    run()
    print(time.process_time() - t, flush=True)
)";

QString StdArgument(const TCalStd &s)
{
    const TPlainStd p = PlainStd(s);
    QStringList v{QString::number(p.Type)};
    for (double x :
         {p.C[0], p.C[1], p.C[2], p.C[3], p.L[0], p.L[1], p.L[2], p.L[3], p.Tau, p.ZOff, p.Loss})
        v << QString::number(x, 'g', 17);
    return v.join(QLatin1Char(','));
}

template <class T> bool WriteArray(const QString &name, const std::vector<T> &v)
{
    QFile file(name);
    const auto size = static_cast<qint64>(v.size() * sizeof(T));
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char *>(v.data()), size) == size;
}

// numpy's side: started once with the channel's frequencies, the three raw
// standards and the readings; each Run answers the CPU seconds of one run.
struct TNumpyFloor {
    QTemporaryDir Dir;
    QProcess Python;
    std::vector<Complex> Corrected; // numpy's answer, to check the work is the same
    QString Error;

    TNumpyFloor(const std::vector<double> &mhz, const std::vector<Complex> &raw)
    {
        const QString fName = Dir.filePath(QStringLiteral("f")),
                      rawName = Dir.filePath(QStringLiteral("raw")),
                      outName = Dir.filePath(QStringLiteral("out"));
        if (!WriteArray(fName, mhz) || !WriteArray(rawName, raw)) {
            Error = QStringLiteral("cannot write the floor's data");
            return;
        }
        const TCalKit &kit = *World().Kits.Kits->Kit(10);
        // numpy's element-wise work calls no BLAS; the OpenBLAS overrides of
        // this machine are left out all the same so numpy runs as shipped.
        // Every numpy temporary of 100001 points is a fresh mapping, and on a
        // busy machine its page faults cost more than the arithmetic (up to
        // 15 times the run): the allocator keeps them on its heap instead, so
        // the floor is numpy's arithmetic at its fastest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OPENBLAS_CORETYPE"));
        env.remove(QStringLiteral("OPENBLAS_L2_SIZE"));
        env.insert(QStringLiteral("MALLOC_MMAP_THRESHOLD_"), QStringLiteral("1073741824"));
        env.insert(QStringLiteral("MALLOC_TRIM_THRESHOLD_"), QStringLiteral("1073741824"));
        Python.setProcessEnvironment(env);
        Python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(NumpyScript),
                      QString::number(World().Kits.SystemZ0, 'g', 17),
                      StdArgument(*kit.Std(ksShort)), StdArgument(*kit.Std(ksOpen)),
                      StdArgument(*kit.Std(ksLoad)), fName, rawName, outName});
        if (ReadLine() != "ready") {
            Error = QStringLiteral("python3 with numpy did not start: ") +
                    QString::fromUtf8(Python.readAllStandardError());
            return;
        }
        QFile out(outName);
        if (!out.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("numpy wrote no result");
            return;
        }
        const QByteArray bytes = out.readAll();
        Corrected.resize(static_cast<std::size_t>(bytes.size()) / sizeof(Complex));
        std::memcpy(Corrected.data(), bytes.data(), Corrected.size() * sizeof(Complex));
    }
    ~TNumpyFloor()
    {
        Python.closeWriteChannel();
        if (!Python.waitForFinished(10000)) {
            Python.kill();
            Python.waitForFinished();
        }
    }
    QByteArray ReadLine()
    {
        while (!Python.canReadLine())
            if (!Python.waitForReadyRead(60000))
                return {};
        return Python.readLine().trimmed();
    }
    // CPU seconds of one run, or a negative number when numpy is gone.
    double Run()
    {
        Python.write("\n");
        bool ok = false;
        const double seconds = ReadLine().toDouble(&ok);
        return ok ? seconds : -1;
    }
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_OnePortTermsAndApply(benchmark::State &state)
{
    TChannel &c = Channel();
    TWorld &w = World();
    w.Kits.Kits->SelectKit(10);
    // The standards as a calibration of this channel holds them: on its own
    // points.
    std::vector<double> grid;
    for (int i = 0; i < c.Range->PointCount(); ++i)
        grid.push_back(c.Range->Point(i)->Frequency);
    std::vector<Complex> raw;
    for (const auto *v : {&w.S, &w.O, &w.L})
        raw.insert(raw.end(), v->begin(), v->end());
    for (TComplex z : c.Readings)
        raw.push_back({z.Re, z.Im});
    static TNumpyFloor *numpy = new TNumpyFloor(grid, raw);
    if (!numpy->Error.isEmpty()) {
        static const std::string error = numpy->Error.toStdString();
        state.SkipWithError(error.c_str());
        return;
    }

    TCalibr cal;
    std::vector<TComplex> corrected(static_cast<std::size_t>(PointCount));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Collect(cal, false);
        cal.Frequencies = grid;
        const double numpySeconds = numpy->Run();
        if (numpySeconds < 0) {
            state.SkipWithError("numpy stopped answering");
            return;
        }
        theirs += numpySeconds;
        state.ResumeTiming();
        const double t0 = ThreadSeconds();
        cal.ComputeErrorTerms(4, false);
        c.Range->InterpolateCalibration(cal.GetCalRange());
        for (int i = 0; i < PointCount; ++i) {
            TComplex m = c.Readings[static_cast<std::size_t>(i)];
            c.Range->ApplyUserCalibration(i, m);
            corrected[static_cast<std::size_t>(i)] = m;
        }
        benchmark::DoNotOptimize(corrected.data());
        ours += ThreadSeconds() - t0;
    }
    // Both sides must have done the same work.
    for (std::size_t i = 0; i < corrected.size(); ++i) {
        const Complex a(corrected[i].Re, corrected[i].Im);
        if (i >= numpy->Corrected.size() || std::abs(a - numpy->Corrected[i]) > 1e-9) {
            state.SkipWithError("numpy's correction differs from the program's");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = ours * 1e3 / n;
    state.counters["numpy_ms"] = theirs * 1e3 / n;
    state.counters["x_numpy"] = theirs / ours;
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_OnePortTermsAndApply)->Unit(benchmark::kMillisecond);
