// The standard response model: closed forms for ideal and lossless cases,
// and the lossy offset standards of real kits against the textbook input
// impedance of a terminated line, computed by numpy.

#include "CalKitFixture.h"

#include <QProcess>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace
{

void ExpectNearStd(TComplex actual, std::complex<double> expected, double tolerance)
{
    EXPECT_NEAR(actual.Re, expected.real(), tolerance);
    EXPECT_NEAR(actual.Im, expected.imag(), tolerance);
}

// Every parameter that the model reads, at its default; a test sets what it
// needs.
TCalStd *MakeStd(TCalKit &kit, int slot)
{
    TCalStd *s = kit.Std(slot);
    s->StdMedia = smCoaxial;
    s->C0 = s->C1 = s->C2 = s->C3 = 0;
    s->L0 = s->L1 = s->L2 = s->L3 = 0;
    s->OffsetDelay = s->OffsetLoss = 0;
    s->OffsetZ0 = 50;
    return s;
}

} // namespace

TEST_F(TCalKitsTest, FlushIdealStandardsGiveTheirExactIdealValues)
{
    const TCalKit &kit = Kit(0);
    for (double f : {1e6, 1e9, 20e9}) {
        const TComplex s = kit.ShortResponseAt(false, f);
        const TComplex o = kit.OpenResponseAt(false, f);
        const TComplex l = kit.LoadResponseAt(false, f);
        EXPECT_EQ(s.Re, -1.0);
        EXPECT_EQ(s.Im, 0.0);
        EXPECT_EQ(o.Re, 1.0);
        EXPECT_EQ(o.Im, 0.0);
        EXPECT_EQ(l.Re, 0.0);
        EXPECT_EQ(l.Im, 0.0);
    }
}

TEST_F(TCalKitsTest, ShortBehindHundredPicosecondsTurnsBy72Degrees)
{
    TCalStd *s = MakeStd(Kit(44), ksShort);
    s->OffsetDelay = 100e-12;
    const TComplex g = Kit(44).ShortResponseAt(false, 1e9);
    EXPECT_NEAR(ComplexAbs(g), 1.0, 1e-15);
    EXPECT_NEAR(ComplexArg(g) * 180 / std::numbers::pi, 108.0, 1e-9);
    // Lossless, Zoff = Z0: the delay alone, also for a capacitive open.
    TCalStd *o = MakeStd(Kit(44), ksOpen);
    o->C0 = 50e-15;
    o->OffsetDelay = 30e-12;
    const double f = 3e9;
    const double w = 2 * std::numbers::pi * f;
    const std::complex<double> zc(0, -1 / (w * 50e-15));
    const std::complex<double> gammaT = (zc - 50.0) / (zc + 50.0);
    ExpectNearStd(Kit(44).OpenResponseAt(false, f),
               gammaT * std::exp(std::complex<double>(0, -2 * w * 30e-12)), 1e-14);
}

TEST_F(TCalKitsTest, SlotsWithoutAModelGiveTheSlotsIdealValue)
{
    TCalKit &kit = Kit(44);
    for (int type : {int(stThru), int(stNone), 17}) {
        for (int slot : {ksShort, ksOpen, ksLoad}) {
            MakeStd(kit, slot)->StdType = type;
            kit.Std(slot)->OffsetDelay = 1e-10; // an offset changes nothing
        }
        ExpectNearStd(kit.ShortResponseAt(false, 2e9), -1.0, 0);
        ExpectNearStd(kit.OpenResponseAt(false, 2e9), 1.0, 0);
        ExpectNearStd(kit.LoadResponseAt(false, 2e9), 0.0, 0);
    }
}

TEST_F(TCalKitsTest, DataBasedStandardsReadTheirDataAndIgnoreTheLine)
{
    TCalKit &kit = Kit(44);
    TCalStd *s = MakeStd(kit, ksShort);
    s->StdType = stData;
    // Without data: the slot's ideal value.
    ExpectNearStd(kit.ShortResponseAt(false, 1e9), -1.0, 0);
    s->OffsetDelay = 1e-10;
    s->OffsetZ0 = 20;
    s->SetOnePortData({1e9, 2e9}, false, {{0.5, 0}, {0.5, 0}});
    ExpectNearStd(kit.ShortResponseAt(false, 1.5e9), 0.5, 1e-15);
    // Port 2 reads S22 once the set holds it, else S11.
    ExpectNearStd(kit.ShortResponseAt(true, 1.5e9), 0.5, 1e-15);
    s->SetOnePortData({1e9, 2e9}, true, {{0, 0.25}, {0, 0.25}});
    ExpectNearStd(kit.ShortResponseAt(true, 1.5e9), {0, 0.25}, 1e-15);
    ExpectNearStd(kit.ShortResponseAt(false, 1.5e9), 0.5, 1e-15);
}

TEST_F(TCalKitsTest, WaveguideOffsetShortsStayFiniteAtAndBelowCutOff)
{
    Kits().SelectKit(16); // WR284, cut-off 2.077 GHz, system Z0 1
    const TCalKit &kit = Kit(16);
    const double fc = kit.Std(ksShort)->Fmin;
    for (double f : {fc / 2, fc, fc + 0.5, fc * 1.5}) {
        const TComplex s = kit.ShortResponseAt(false, f);
        ASSERT_TRUE(std::isfinite(s.Re) && std::isfinite(s.Im)) << f;
        // Lossless and matched: a pure rotation of -1.
        EXPECT_NEAR(ComplexAbs(s), 1.0, 1e-12) << f;
    }
    // Above cut-off the phase follows the guide wavelength.
    const double f = 3e9;
    const double tau = kit.Std(ksOpen)->OffsetDelay;
    const double beta = 2 * std::numbers::pi * f * tau * std::sqrt(1 - (fc / f) * (fc / f));
    ExpectNearStd(kit.OpenResponseAt(false, f), -std::exp(std::complex<double>(0, -2 * beta)), 1e-12);
    // The Open slot answers the same whether its short has type Short or Open.
    Kit(16).Std(ksOpen)->StdType = stOpen;
    ExpectNearStd(kit.OpenResponseAt(false, f), -std::exp(std::complex<double>(0, -2 * beta)), 1e-12);
}

TEST_F(TCalKitsTest, NoNaNWithoutCutOffOrAtUnusableFrequencies)
{
    Kits().SelectKit(10);
    TCalKit &kit = Kit(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At DC and beyond the model's range: the terminations themselves.
    for (double f : {0.0, -1e9, nan, inf}) {
        ExpectNearStd(kit.ShortResponseAt(false, f), -1.0, 0);
        ExpectNearStd(kit.OpenResponseAt(false, f), 1.0, 0);
        ExpectNearStd(kit.LoadResponseAt(false, f), 0.0, 0);
    }
    // A waveguide standard without a cut-off is a lossless line.
    TCalStd *s = MakeStd(Kit(44), ksShort);
    s->StdMedia = smWaveguide;
    s->OffsetDelay = 100e-12;
    s->OffsetLoss = 1e9;
    for (double fmin : {0.0, -5.0, nan, inf}) {
        s->Fmin = fmin;
        const TComplex g = Kit(44).ShortResponseAt(false, 1e9);
        EXPECT_NEAR(ComplexArg(g) * 180 / std::numbers::pi, 108.0, 1e-9) << fmin;
    }
}

// The lossy offsets of kits 4, 10 and 39 against the textbook impedance
// transformation Zin = Zc (ZL + Zc tanh gl) / (Zc + ZL tanh gl), with the
// line's loss, phase and impedance of the coaxial offset model.
TEST_F(TCalKitsTest, LossyOffsetsMatchTheTextbookLineTransformation)
{
    const QString script = QStringLiteral(R"(
import sys, numpy as np
kits = {
 4:  (50, [(1, 0, [0,0,0,0], 9.3e-14, 50, 7e8), (0, 1, [1.191e-13,-3.7e-26,2.63e-35,5.5e-45], -1.368e-11, 50, 7e8), (2, 2, None, 0, 50, 0)]),
 10: (50, [(1, 0, [3.3998e-12,-4.96481e-22,3.48314e-32,-7.847e-43], 4.5955e-11, 49.992, 1.087e9), (0, 1, [8.9939e-14,2.5368e-24,-2.6499e-34,1.34e-44], 4.119e-11, 50, 9.3e8), (2, 2, None, 0, 50, 0)]),
 39: (75, [(1, 0, [0,0,0,0], 5.7e-11, 75, 1.8e9), (0, 1, [4.2945e-14,9.8367e-26,7.0693e-34,-1.14957e-43], 5.36e-11, 75, 1.64e9), (2, 2, None, 0, 75, 0)]),
}
f = np.logspace(6, np.log10(20e9), 61)
w = 2 * np.pi * f
for k, (z0, stds) in kits.items():
    for typ, slot, p, tau, zoff, loss in stds:
        if typ == 1:
            zl = 1j * w * np.polyval(p[::-1], f)
        elif typ == 0:
            zl = 1 / (1j * w * np.polyval(p[::-1], f))
        else:
            zl = np.full(f.shape, z0, dtype=complex)
        s = np.sqrt(f / 1e9)
        alpha = loss * tau / (2 * zoff) * s
        gl = alpha + 1j * (w * tau + alpha)
        zc = zoff + (1 - 1j) * loss / (2 * w) * s
        t = np.tanh(gl)
        zin = zc * (zl + zc * t) / (zc + zl * t)
        g = (zin - z0) / (zin + z0)
        for fi, gi in zip(f, g):
            print(k, slot, repr(fi), repr(gi.real), repr(gi.imag))
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        GTEST_SKIP() << "numpy is not available: " << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3 * 3 * 61);
    int selected = -1;
    for (const QString &line : lines) {
        const QStringList v = line.split(QLatin1Char(' '));
        ASSERT_EQ(v.size(), 5);
        const int index = v[0].toInt();
        if (index != selected) {
            Kits().SelectKit(index);
            selected = index;
        }
        const int slot = v[1].toInt();
        const double f = v[2].toDouble();
        const TCalKit &kit = Kit(index);
        const TComplex g = slot == ksShort  ? kit.ShortResponseAt(false, f)
                           : slot == ksOpen ? kit.OpenResponseAt(false, f)
                                            : kit.LoadResponseAt(false, f);
        EXPECT_NEAR(g.Re, v[3].toDouble(), 1e-12)
            << "kit " << index << " slot " << slot << " f " << f;
        EXPECT_NEAR(g.Im, v[4].toDouble(), 1e-12)
            << "kit " << index << " slot " << slot << " f " << f;
    }
}
