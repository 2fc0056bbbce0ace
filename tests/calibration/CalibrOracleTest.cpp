// The full one-port calibration against scikit-rf, end to end: kit 10's
// standards measured through a frequency-dependent error box (cascaded by
// scikit-rf), stored as remote standard data, turned into terms, resampled
// onto a channel and applied to a device reading. The module's weighted
// least squares against scikit-rf's over-determined one-port solution and
// against numpy's lstsq on the weighted rows.

#include "CalibrFixture.h"

#include <QStringList>

namespace
{

// Parses lines of space-separated numbers (pairs of them are complex);
// lines of text that scikit-rf prints on import are passed over.
std::vector<std::vector<double>> Numbers(const QString &text)
{
    // Each line becomes one row whatever its width. A word that is not a number clears the flag
    // for its whole line, so a line mixing text and numbers is dropped entirely rather than kept
    // in part.
    std::vector<std::vector<double>> rows;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::vector<double> row;
        bool numeric = true;
        for (const QString &v : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            row.push_back(v.toDouble(&ok));
            numeric = numeric && ok;
        }
        if (numeric)
            rows.push_back(std::move(row));
    }
    return rows;
}

// Value k takes columns 2k and 2k + 1, so k = 4 reads columns 8 and 9. The checked at() throws on
// a row that is too short instead of reading past its end.
TComplex At(const std::vector<double> &row, int k)
{
    return {row.at(static_cast<std::size_t>(2 * k)), row.at(static_cast<std::size_t>(2 * k + 1))};
}

// Python prints this exception name when an import finds no such module. Other Python errors do
// not match, so they fail the test instead of skipping it.
bool ModulesMissing(const QString &error)
{
    return error.contains(QStringLiteral("ModuleNotFoundError"));
}

QByteArray Line(std::initializer_list<double> values)
{
    // Seventeen significant digits carry a double through text and back without change, so Python
    // works on the same values as the C++ side. The space before the newline does no harm, as
    // loadtxt splits on white space.
    QByteArray line;
    for (double v : values)
        line += QByteArray::number(v, 'g', 17) + ' ';
    return line + '\n';
}

// Each input row is the frequency in MHz, then short, open and load as pairs starting at columns
// 1, 3 and 5. The box transmits t = sqrt(er) both ways, so the product of its two transmissions is
// er and a standard g reads ed + er * g / (1 - es * g). Each output row holds nine complex values:
// 0 to 2 the measured standards, 3 the measured device, 4 to 6 the three terms, 7 the corrected
// device, 8 the device itself.
const char *const BoxScript = R"(
import sys, numpy as np, skrf as rf
rows = np.loadtxt(sys.stdin, ndmin=2)
f = rows[:, 0] * 1e6
gs, go, gl = (rows[:, k] + 1j * rows[:, k + 1] for k in (1, 3, 5))
freq = rf.Frequency.from_f(f, unit='hz')
def net(x):
    return rf.Network(frequency=freq, s=np.asarray(x).reshape(-1, 1, 1))
ed = 0.05 * np.exp(1j * f / 3e9)
es = 0.1 + 0.05j * np.cos(f / 2e9)
er = 0.9 * np.exp(-1j * f / 1e9)
t = np.sqrt(er)
s = np.zeros((len(f), 2, 2), complex)
s[:, 0, 0], s[:, 0, 1], s[:, 1, 0], s[:, 1, 1] = ed, t, t, es
box = rf.Network(frequency=freq, s=s)
dut = 0.4 * np.exp(1j * (0.3 + f / 1.5e9)) * (1 + 0.1 * np.sin(f / 1e9))
ms, mo, ml, md = ((box ** net(g)).s[:, 0, 0] for g in (gs, go, gl, dut))
cal = rf.OnePort(measured=[box ** net(gs), box ** net(go), box ** net(gl)],
                 ideals=[net(gs), net(go), net(gl)])
cal.run()
c = cal.coefs
corrected = cal.apply_cal(box ** net(dut)).s[:, 0, 0]
for i in range(len(f)):
    vals = [ms[i], mo[i], ml[i], md[i], c['directivity'][i], c['source match'][i],
            c['reflection tracking'][i], corrected[i], dut[i]]
    print(' '.join('%.17g %.17g' % (v.real, v.imag) for v in vals))
)";

// The ideal standards come from the kit's own responses, so scikit-rf and the calibration solve
// from the same definitions. A difference then points to the solution, the resampling or the
// correction, not to the kit model.
TEST_F(TCalibrTest, FullOnePortWithKit10MatchesScikitRf)
{
    SelectKit(10);
    const TCalKit &kit = Kit(10);
    TRange *r = Channel(41, 300, 8300);
    QByteArray input;
    for (int i = 0; i < r->PointCount(); ++i) {
        // Point frequencies are in MHz while the kit's responses take Hz, hence the factor 1e6.
        // The script gets MHz and scales them itself.
        const double f = r->Point(i)->Frequency;
        const TComplex s = kit.ShortResponseAt(false, f * 1e6);
        const TComplex o = kit.OpenResponseAt(false, f * 1e6);
        const TComplex l = kit.LoadResponseAt(false, f * 1e6);
        input += Line({f, s.Re, s.Im, o.Re, o.Im, l.Re, l.Im});
    }
    QString output, error;
    // Only a failed run that names a missing module skips the test. Any other failure goes on to
    // the checks below, which show Python's own message.
    if (!RunPython(QString::fromLatin1(BoxScript), input, output, error) && ModulesMissing(error))
        GTEST_SKIP() << "scikit-rf is not installed";
    // Error text alone is a failure. Error text beside output is let through, since Python
    // libraries may print warnings there.
    ASSERT_TRUE(error.isEmpty() || !output.isEmpty()) << error.toStdString();
    const auto rows = Numbers(output);
    // One row per channel point is required, because the rows are indexed by point number from
    // here on.
    ASSERT_EQ(rows.size(), 41u) << error.toStdString();

    std::vector<TComplex> s, o, l;
    for (const auto &row : rows) {
        s.push_back(At(row, 0));
        o.push_back(At(row, 1));
        l.push_back(At(row, 2));
    }
    TCalibr cal;
    ASSERT_TRUE(cal.SetShortData(0, *r, s));
    ASSERT_TRUE(cal.SetOpenData(0, *r, o));
    ASSERT_TRUE(cal.SetLoadData(0, *r, l));
    // Type 4 is solved from the short, open and load stored just above, so all three must be in
    // place before this call.
    ASSERT_TRUE(cal.ComputeErrorTerms(4, false));
    const TCalRange &terms = *cal.GetCalRange();
    ASSERT_EQ(terms.Count(), 41);

    // The channel's path: the terms resampled onto its points, then every
    // reading corrected as it arrives.
    r->InterpolateCalibration(&terms);
    // Term checks come before the reading check at each point, so a wrong term shows up by name
    // before the corrected value that depends on it.
    for (int i = 0; i < 41; ++i) {
        SCOPED_TRACE(i);
        const auto &row = rows[static_cast<std::size_t>(i)];
        ExpectNear(terms.Point(i)->ED[0], At(row, 4), 1e-9, "directivity");
        ExpectNear(terms.Point(i)->ES[0], At(row, 5), 1e-9, "source match");
        ExpectNear(terms.Point(i)->ER[0], At(row, 6), 1e-9, "reflection tracking");
        // The raw device reading goes in and the corrected value is read back from Measured[0][0].
        // This needs the terms already resampled onto the channel.
        r->ProcessPointReading(i, At(row, 3), {1, 0});
        ExpectNear(r->Point(i)->Measured[0][0], At(row, 7), 1e-9, "apply_cal");
        // The device is known exactly, so this check does not rest on scikit-rf's correction and
        // would catch an error that both solutions share.
        ExpectNear(r->Point(i)->Measured[0][0], At(row, 8), 1e-9, "device");
    }
}

// Multiplying out m = ed + er * g / (1 - es * g) gives m = ed + m * g * es - g * (ed * es - er),
// which is linear in three unknowns. The rows of A are therefore 1, m * g and -g, and er comes
// back as sol[0] * sol[1] - sol[2]. Rows are scaled by the root of the weight because lstsq
// squares the residuals. The fixed seed repeats the same noise on each run. Output columns: 0 to 4
// actual, 5 to 9 clean, 10 to 14 noisy, 15 to 17 OnePort, 18 to 20 lstsq.
const char *const ModuleScript = R"(
import sys, numpy as np, skrf as rf
f = np.loadtxt(sys.stdin, ndmin=1) * 1e6
n = len(f)
freq = rf.Frequency.from_f(f, unit='hz')
def net(x):
    return rf.Network(frequency=freq, s=np.asarray(x).reshape(-1, 1, 1))
x = f / 1e9
# Short, Open, Open2, Load, Load2 as the module characterized them.
actual = [-0.99 * np.exp(-1j * 0.2 * x), 0.98 * np.exp(-1j * 0.15 * x),
          0.7 * np.exp(1j * (1.2 - 0.3 * x)), 0.02 + 0.01j * x, 0.3j * np.exp(-1j * 0.1 * x)]
ed = 0.04 * np.exp(1j * x)
es = 0.08 - 0.03j * np.cos(x)
er = 0.85 * np.exp(-1.3j * x)
clean = [ed + er * g / (1 - es * g) for g in actual]
rng = np.random.default_rng(7)
noisy = [m + 0.003 * (rng.standard_normal(n) + 1j * rng.standard_normal(n)) for m in clean]
cal = rf.OnePort(measured=[net(m) for m in clean], ideals=[net(g) for g in actual])
cal.run()
c = cal.coefs
for i in range(n):
    m = np.array([v[i] for v in noisy])
    g = np.array([v[i] for v in actual])
    A = np.stack([np.ones(5), m * g, -g], axis=1)
    w = np.array([np.abs(mk - m).sum() / (0.001 * (1 + abs(mk) ** 2)) for mk in m])
    sw = np.sqrt(w)
    sol = np.linalg.lstsq(A * sw[:, None], m * sw, rcond=None)[0]
    vals = ([v[i] for v in actual] + [v[i] for v in clean] + [v[i] for v in noisy] +
            [c['directivity'][i], c['source match'][i], c['reflection tracking'][i],
             sol[0], sol[1], sol[0] * sol[1] - sol[2]])
    print(' '.join('%.17g %.17g' % (v.real, v.imag) for v in vals))
)";

// Noiseless readings satisfy all five equations at once, so weights cannot move the answer and the
// unweighted OnePort is a fair reference. With noise the equations disagree, the weights matter,
// and only the weighted lstsq is comparable.
TEST_F(TCalibrTest, ModuleSolutionMatchesScikitRfAndWeightedLstsq)
{
    TRange *r = Channel(9, 500, 6500);
    QByteArray input;
    std::vector<double> hz;
    for (int i = 0; i < r->PointCount(); ++i) {
        input += Line({r->Point(i)->Frequency});
        hz.push_back(r->Point(i)->Frequency * 1e6);
    }
    QString output, error;
    if (!RunPython(QString::fromLatin1(ModuleScript), input, output, error) &&
        ModulesMissing(error))
        GTEST_SKIP() << "scikit-rf is not installed";
    const auto rows = Numbers(output);
    ASSERT_EQ(rows.size(), 9u) << error.toStdString();

    // Rows hold Short, Open, Open2, Load, Load2; slots and standard indexes
    // in that order:
    const int kitSlots[5] = {ksShort, ksOpen, ksOpen2, ksLoad, ksLoad2};
    // The order is not ascending: Open2 has index 4 and Load index 3, so the fourth column of each
    // group goes to standard 3.
    const int standards[5] = {1, 2, 4, 3, 5};
    TCalKit *module = Kits->Kits->AddModuleKit(QStringLiteral("Module"), 50);
    for (int k = 0; k < 5; ++k) {
        std::vector<TComplex> values;
        for (const auto &row : rows)
            values.push_back(At(row, k));
        // The characterization is given in Hz on the channel's own points, while the readings
        // below take their frequencies from the channel.
        module->Std(kitSlots[k])->SetOnePortData(hz, false, values);
    }
    for (int noisy = 0; noisy < 2; ++noisy) {
        SCOPED_TRACE(noisy ? "noisy, against lstsq" : "noiseless, against OnePort");
        TCalibr cal;
        for (int k = 0; k < 5; ++k) {
            std::vector<TComplex> values;
            // Readings start at column 5 when clean and at 10 when noisy. The noisy Load, k = 3,
            // is 5 + 5 + 3 = 13.
            for (const auto &row : rows)
                values.push_back(At(row, 5 + 5 * noisy + k));
            ASSERT_TRUE(cal.SetStandardData(standards[k], 0, values, *r));
        }
        // The flag has to be set before the computation. The five standards are then solved
        // together against the module kit's data.
        cal.ModuleStandards = true;
        ASSERT_TRUE(cal.ComputeErrorTerms(4, false));
        const TCalRange &terms = *cal.GetCalRange();
        for (int i = 0; i < 9; ++i) {
            const auto &row = rows[static_cast<std::size_t>(i)];
            // Column 15 starts the OnePort terms and column 18 the lstsq terms, each in the order
            // directivity, source match, reflection tracking.
            const int base = noisy ? 18 : 15;
            ExpectNear(terms.Point(i)->ED[0], At(row, base), 1e-9, "directivity");
            ExpectNear(terms.Point(i)->ES[0], At(row, base + 1), 1e-9, "source match");
            ExpectNear(terms.Point(i)->ER[0], At(row, base + 2), 1e-9, "reflection tracking");
        }
    }
}

} // namespace
