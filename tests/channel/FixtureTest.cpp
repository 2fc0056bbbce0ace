// The channel's own corrections of the corrected matrix: port extension with
// loss, impedance conversion, and the fixture networks read from files.
// Expected values come from closed forms of the circuits involved.

#include "ChannelFixture.h"
#include "Exceptions.h"
#include "FileFailure.h"
#include "Range.h"
#include "TestNumbers.h"

#include <QFile>
#include <cmath>
#include <functional>

namespace
{

constexpr double Eps = 1e-9;

using TS = std::array<TComplex, 4>; // S11, S21, S12, S22

TComplex Polar(double magnitude, double angle)
{
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

void ExpectNear(TComplex actual, TComplex expected, const char *what)
{
    EXPECT_NEAR(actual.Re, expected.Re, Eps) << what;
    EXPECT_NEAR(actual.Im, expected.Im, Eps) << what;
}

class Fixture : public ::testing::Test
{
protected:
    Fixture() : Model(5)
    {
        R = TFObject::Create<TRange>(Model.Scanner);
        R->SetPointCount(3);
        R->SetStopFrequency(200);
        R->SetStartFrequency(100);
        R->SetStopFrequency(200);
        EXPECT_EQ(R->PointCount(), 3);
    }

    double F(int i) const { return R->Point(i)->Frequency; }

    // Measured matrix s at every point, then the corrections again.
    void Measure(const std::function<TS(double)> &s)
    {
        for (int i = 0; i < R->PointCount(); ++i) {
            const TS v = s(F(i));
            R->SetPointMeasuredValue(0, 0, v[0], i);
            R->SetPointMeasuredValue(1, 0, v[1], i);
            R->SetPointMeasuredValue(0, 1, v[2], i);
            R->SetPointMeasuredValue(1, 1, v[3], i);
        }
        R->RecomputeCorrectedData();
    }

    TS Corrected(int i) const
    {
        const TFPoint *p = R->Point(i);
        return {p->Corrected[0][0], p->Corrected[1][0], p->Corrected[0][1], p->Corrected[1][1]};
    }

    void ExpectCorrected(const std::function<TS(double)> &s)
    {
        for (int i = 0; i < R->PointCount(); ++i) {
            const TS c = Corrected(i), e = s(F(i));
            ExpectNear(c[0], e[0], "S11");
            ExpectNear(c[1], e[1], "S21");
            ExpectNear(c[2], e[2], "S12");
            ExpectNear(c[3], e[3], "S22");
        }
    }

    // A two-port Touchstone file of network s at the channel's frequencies.
    QString Network(const QString &name, const std::function<TS(double)> &s)
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("# MHz S RI R 50\n");
        for (int i = 0; i < R->PointCount(); ++i) {
            text += QString::number(F(i), 'g', 17);
            for (TComplex v : s(F(i)))
                text += QStringLiteral(" %1 %2").arg(v.Re, 0, 'g', 17).arg(v.Im, 0, 'g', 17);
            text += QLatin1Char('\n');
        }
        file.write(text.toUtf8());
        return path;
    }

    TConnectedModel Model;
    TRange *R;
    QTemporaryDir Dir;
};

const TS Dut{{{0.3, -0.2}, {0.6, 0.25}, {0.55, 0.3}, {-0.1, 0.4}}};

TS ConstantDut(double)
{
    return Dut;
}

} // namespace

TEST_F(Fixture, DelayAdvancesThePhaseOncePerPass)
{
    constexpr double tau0 = 1.3e-9, tau1 = -0.4e-9;
    Measure(ConstantDut);
    R->SetPortExtension(0, tau0);
    R->SetPortExtension(1, tau1);
    ExpectCorrected(ConstantDut); // still switched off
    R->SetPortExtensionsEnabled(true);
    EXPECT_TRUE(R->IsPortExtensionActive(0));
    ExpectCorrected([](double f) {
        const double w = 2 * Pi * f * 1e6;
        return TS{Dut[0] * Polar(1, 2 * w * tau0), Dut[1] * Polar(1, w * (tau0 + tau1)),
                  Dut[2] * Polar(1, w * (tau0 + tau1)), Dut[3] * Polar(1, 2 * w * tau1)};
    });
    // Delays of a femtosecond or less are no extension at all.
    R->SetPortExtension(0, 1e-15);
    R->SetPortExtension(1, -1e-15);
    EXPECT_FALSE(R->IsPortExtensionActive(0));
    ExpectCorrected(ConstantDut);
    EXPECT_THROW(R->SetPortExtension(2, 1e-9), EAbort);
    try {
        (void)R->PortExtension(-1);
        ADD_FAILURE();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 200);
    }
}

TEST_F(Fixture, LossModelsGiveTheirCurve)
{
    struct Case {
        const char *name;
        bool on1;
        double l1, f1;
        bool on2;
        double l2, f2, dc;
        double db; // expected loss of one pass at 150 MHz, NaN: none
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"square root of f", true, 1, 50, false, 0, 0, 0, std::sqrt(3.0)},
        {"with DC loss", true, 1, 50, false, 0, 0, 0.25, std::sqrt(3.0) + 0.25},
        {"second term alone", false, 9, 50, true, 2, 600, 0, 1},
        // 1 dB at 50 MHz and 2 dB at 200 MHz: exponent 0.5, the same curve.
        {"two terms", true, 1, 50, true, 2, 200, 0, std::sqrt(3.0)},
        {"two terms, swapped", true, 2, 200, true, 1, 50, 0, std::sqrt(3.0)},
        // (f/50)^3 x 1 dB: 27 dB at 150 MHz.
        {"two terms, cubic", true, 1, 50, true, 8, 100, 0, 27},
        {"two terms limited", true, 1, 10, true, 100, 100, 0, 100},
        {"equal frequencies", true, 1, 50, true, 5, 50, 0, std::sqrt(3.0)},
        {"zero frequency", true, 1, 0, false, 0, 0, 0.5, 0.5},
        {"disabled term", false, 1, 50, false, 1, 50, 0, none},
    };
    Measure(ConstantDut);
    R->SetPortExtensionsEnabled(true);
    R->ExtSelectPort = 0;
    for (const Case &c : cases) {
        R->SetExtLoss1Enabled(c.on1);
        R->SetExtLoss1(c.l1);
        R->SetExtFreq1(c.f1);
        R->SetExtLoss2Enabled(c.on2);
        R->SetExtLoss2(c.l2);
        R->SetExtFreq2(c.f2);
        R->SetExtLossAtDC(c.dc);
        EXPECT_EQ(R->SelectedExtLoss2(), c.l2) << c.name;
        const bool has = !std::isnan(c.db);
        EXPECT_EQ(R->HasExtensionLoss(0), has) << c.name;
        EXPECT_EQ(R->IsPortExtensionActive(0), has) << c.name;
        const double g = has ? std::pow(10, c.db / 20) : 1;
        const TS s = Corrected(1);
        ExpectNear(s[0], Dut[0] * (g * g), c.name);
        ExpectNear(s[1], Dut[1] * g, c.name);
        ExpectNear(s[2], Dut[2] * g, c.name);
        ExpectNear(s[3], Dut[3], c.name);
    }
    EXPECT_FALSE(R->HasExtensionLoss(1));
}

TEST_F(Fixture, ImpedanceConversionRenormalisesTheReference)
{
    // A load Zl seen by 50 ohm gives (Zl - 50) / (Zl + 50); seen by Z it
    // gives (Zl - Z) / (Zl + Z), that is, with G the 50 ohm reflection,
    // ((1 + G) 50 - (1 - G) Z) / ((1 + G) 50 + (1 - G) Z).
    auto renormalised = [](TComplex g, double z) {
        const TComplex one{1, 0};
        return ((one + g) * 50 - (one - g) * z) / ((one + g) * 50 + (one - g) * z);
    };
    const TComplex ga{0.5, 0.2}, gb{-0.3, 0.6};
    struct Case {
        const char *name;
        TS s;
        double z0, z1;
        TS expected;
    };
    const Case cases[] = {
        {"two loads",
         {ga, {0, 0}, {0, 0}, gb},
         75,
         20,
         {renormalised(ga, 75), {0, 0}, {0, 0}, renormalised(gb, 20)}},
        // 50 ohm in series: S11 = R / (R + 2 Z), S21 = 2 Z / (R + 2 Z).
        {"series resistor",
         {{{1 / 3.0, 0}, {2 / 3.0, 0}, {2 / 3.0, 0}, {1 / 3.0, 0}}},
         25,
         25,
         {{{0.5, 0}, {0.5, 0}, {0.5, 0}, {0.5, 0}}}},
        // A thru between 25 and 100 ohm: S11 = (100 - 25) / 125 and
        // S21 = 2 sqrt(25 x 100) / 125.
        {"thru between unequal ports",
         {{{0, 0}, {1, 0}, {1, 0}, {0, 0}}},
         25,
         100,
         {{{0.6, 0}, {0.8, 0}, {0.8, 0}, {-0.6, 0}}}},
        {"to the system impedance", Dut, 50, 50, Dut},
    };
    for (const Case &c : cases) {
        R->SetZConversionEnabled(false);
        R->SetZConversionValue(0, c.z0);
        R->SetZConversionValue(1, c.z1);
        Measure([&](double) { return c.s; });
        R->SetZConversionEnabled(true);
        EXPECT_EQ(R->ZConvActive, (c.z0 != 50 || c.z1 != 50) ? 1 : 0) << c.name;
        ExpectCorrected([&](double) { return c.expected; });
    }
    R->SetZConversionValue(0, 0);
    EXPECT_EQ(R->ZConversionValue(0), 0.001);
    R->SetZConversionValue(1, 20000);
    EXPECT_EQ(R->ZConversionValue(1), 10000);
}

namespace
{

// A matched 6 dB-ish attenuator, and a line of 2 ns whose device side
// reflects rho.
const double Atten = 0.5;
const TComplex Rho{0.2, -0.1};

TS Attenuator(double)
{
    return {TComplex{0, 0}, TComplex{Atten, 0}, TComplex{Atten, 0}, TComplex{0, 0}};
}

TComplex LinePhase(double f)
{
    return Polar(1, -2 * Pi * f * 1e6 * 2e-9);
}

TS MismatchedLine(double f)
{
    return {Rho, LinePhase(f), LinePhase(f), TComplex{0, 0}};
}

TS Thru(double)
{
    return {TComplex{0, 0}, TComplex{1, 0}, TComplex{1, 0}, TComplex{0, 0}};
}

// Two unmatched, lossy, non-reciprocal networks.
TS NetworkA(double f)
{
    return {TComplex{0.1, 0.05}, Polar(0.8, -f / 300), Polar(0.7, -f / 310), TComplex{-0.2, 0.1}};
}

TS NetworkB(double f)
{
    return {Polar(0.15, f / 100), TComplex{0.5, -0.6}, TComplex{0.55, -0.5}, TComplex{0.05, 0.3}};
}

} // namespace

TEST_F(Fixture, EmbeddingPlacesEachPortsNetworkOnItsSide)
{
    Measure(Thru);
    R->LoadEmbeddingFile(0, Network(QStringLiteral("att.s2p"), Attenuator));
    R->LoadEmbeddingFile(1, Network(QStringLiteral("line.s2p"), MismatchedLine));
    EXPECT_TRUE(R->IsEmbeddingActive());
    // The attenuator before a thru and the line's reflecting side (its own
    // port 1) facing the device: rho seen twice through the attenuator, a
    // matched far end, transmission attenuated and delayed.
    ExpectCorrected([](double f) {
        const TComplex s21 = LinePhase(f) * Atten;
        return TS{Rho * (Atten * Atten), s21, s21, TComplex{0, 0}};
    });
}

TEST_F(Fixture, DeembeddingUndoesEmbedding)
{
    const QString a = Network(QStringLiteral("a.s2p"), NetworkA);
    const QString b = Network(QStringLiteral("b.s2p"), NetworkB);
    Measure(ConstantDut);
    R->LoadEmbeddingFile(0, a);
    R->LoadEmbeddingFile(1, b);
    // What an analyzer would measure with the two networks in place.
    std::vector<TS> embedded;
    for (int i = 0; i < R->PointCount(); ++i)
        embedded.push_back(Corrected(i));
    int index = 0;
    Measure([&](double) { return embedded[static_cast<std::size_t>(index++)]; });
    R->SetEmbeddingEnabled(0, false);
    R->SetEmbeddingEnabled(1, false);
    R->LoadDeembeddingFile(0, a);
    R->LoadDeembeddingFile(1, b);
    EXPECT_TRUE(R->IsDeembeddingActive());
    EXPECT_FALSE(R->IsEmbeddingActive());
    ExpectCorrected(ConstantDut);

    // Both at once: the measured fixture comes off, the simulated one (the
    // two networks the other way round) goes on in its place.
    R->LoadEmbeddingFile(0, b);
    R->LoadEmbeddingFile(1, a);
    const std::vector<TS> both = {Corrected(0), Corrected(1), Corrected(2)};
    R->SetDeembeddingEnabled(0, false);
    R->SetDeembeddingEnabled(1, false);
    Measure(ConstantDut);
    for (int i = 0; i < R->PointCount(); ++i)
        for (std::size_t k = 0; k < 4; ++k)
            ExpectNear(both[static_cast<std::size_t>(i)][k], Corrected(i)[k], "both");
}

// The network in force is the user's work: a file that gives none is
// refused naming it and why, and changes nothing. An empty name unloads.
TEST_F(Fixture, AFileThatGivesNoNetworkLeavesTheOneInForce)
{
    R->SetDeembeddingEnabled(1, true);
    EXPECT_FALSE(R->DeembEnabled[1]); // nothing loaded
    const QString a = Network(QStringLiteral("a.s2p"), NetworkA);
    const QString junk = Dir.filePath(QStringLiteral("junk.s2p"));
    const QString one = Dir.filePath(QStringLiteral("one.s2p"));
    for (const auto &[path, text] : {std::pair{junk, "Title=a text file\n"},
                                     std::pair{one, "# MHz S RI R 50\n100 0 0 1 0 1 0 0 0\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    struct TCase {
        QString File;
        int Code;
        const char *Reason;
    };
    const TCase cases[] = {
        {Dir.filePath(QStringLiteral("missing.s2p")), 256, "No such file or directory"},
        {junk, 200, "Invalid option line: \"Title=a text file\"."},
        {one, 200, "The file holds fewer than 2 data points."},
    };
    Measure(ConstantDut);
    for (const bool embedding : {false, true}) {
        SCOPED_TRACE(embedding ? "embedding" : "de-embedding");
        const auto load = [&](const QString &file) {
            embedding ? R->LoadEmbeddingFile(0, file) : R->LoadDeembeddingFile(0, file);
        };
        load(a);
        const std::vector<TS> inForce = {Corrected(0), Corrected(1), Corrected(2)};
        int changes = 0;
        R->OnChange = [&](void *) { ++changes; };
        for (const TCase &c : cases) {
            SCOPED_TRACE(c.File.toStdString());
            try {
                load(c.File);
                ADD_FAILURE() << "loaded";
            } catch (const EFileAbort &e) {
                EXPECT_EQ(e.Code(), c.Code);
                EXPECT_EQ(e.FileName(), c.File);
                EXPECT_EQ(e.Reason(), QLatin1String(c.Reason));
            }
            EXPECT_EQ(changes, 0);
            EXPECT_TRUE(embedding ? R->EmbEnabled[0] : R->DeembEnabled[0]);
            EXPECT_EQ(embedding ? R->EmbFile[0] : R->DeembFile[0], a);
            EXPECT_EQ((embedding ? R->EmbData : R->DeembData)[0]->ValidCount(), 3);
            for (int i = 0; i < R->PointCount(); ++i)
                for (std::size_t k = 0; k < 4; ++k)
                    ExpectNear(Corrected(i)[k], inForce[static_cast<std::size_t>(i)][k], "kept");
        }
        load(QString());
        R->OnChange = nullptr;
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(embedding ? R->EmbEnabled[0] : R->DeembEnabled[0]);
        EXPECT_TRUE((embedding ? R->EmbFile[0] : R->DeembFile[0]).isEmpty());
        ExpectCorrected(ConstantDut);
    }
}

TEST_F(Fixture, FrequencyOffsetModeKeepsConversionAndNetworksOff)
{
    R->SetFOMState(true);
    ASSERT_EQ(R->PointCount(), 3);
    R->LoadEmbeddingFile(0, Network(QStringLiteral("a.s2p"), NetworkA));
    R->SetZConversionValue(0, 75);
    R->SetZConversionEnabled(true);
    Measure(ConstantDut);
    EXPECT_TRUE(R->EmbEnabled[0]);
    EXPECT_FALSE(R->IsEmbeddingActive());
    EXPECT_EQ(R->ZConvActive, 0);
    ExpectCorrected(ConstantDut);
}
