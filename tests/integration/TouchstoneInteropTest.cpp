// Files the program writes must be readable by the field's other tools: a
// channel written as ".s2p" and ".s1p" in every data format and frequency
// unit is read back with scikit-rf and must give the same frequencies and
// S-parameters.

#include "ChannelFixture.h"
#include "PythonOracle.h"
#include "Range.h"
#include "RangeTouchstone.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Reads a Touchstone file with scikit-rf; one line per point: the frequency
// in Hz, then real and imaginary part of each S-parameter in the file's
// order (S11, S21, S12, S22).
QStringList ReadWithScikitRf(const QString &file)
{
    const QString script =
        QStringLiteral("import sys, skrf\n"
                       "n = skrf.Network(sys.argv[1])\n"
                       "ports = n.s.shape[1]\n"
                       "order = [(0,0)] if ports == 1 else [(0,0),(1,0),(0,1),(1,1)]\n"
                       "for k, f in enumerate(n.f):\n"
                       "    v = [repr(float(f))]\n"
                       "    for (r, c) in order:\n"
                       "        v += [repr(float(n.s[k,r,c].real)), repr(float(n.s[k,r,c].imag))]\n"
                       "    print('ROW ' + ' '.join(v))\n");
    QProcess p;
    p.start(OraclePython, {QStringLiteral("-c"), script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    // scikit-rf may chat on standard output (a missing plotting library):
    // only the marked rows are data.
    QStringList rows;
    for (const QString &line :
         QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("ROW ")))
            rows << line.mid(4).trimmed();
    return rows;
}

} // namespace

TEST(TouchstoneInterop, ScikitRfReadsWhatTheChannelWrites)
{
    if (!PythonImports(QStringLiteral("skrf")))
        GTEST_SKIP() << "scikit-rf is not installed";
    TConnectedModel model(12);
    TRange *range = TFObject::Create<TRange>(model.Scanner);
    range->SetPointCount(11);
    range->SetStartFrequency(100);
    range->SetStopFrequency(1100);
    ASSERT_EQ(range->PointCount(), 11);
    // A lossy line-like response, different in every entry.
    for (int i = 0; i < range->PointCount(); ++i) {
        TFPoint *p = range->Point(i);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                const double mag = 0.1 + 0.2 * r + 0.3 * c + 0.01 * i;
                const double phase = 0.3 * i + r - 2.0 * c;
                p->Corrected[r][c] = {mag * std::cos(phase), mag * std::sin(phase)};
            }
    }

    QTemporaryDir dir;
    struct Case {
        int twoPort, unit, format;
    };
    for (const Case c :
         {Case{1, 0, 0}, Case{1, 1, 1}, Case{1, 2, 2}, Case{1, 3, 0}, Case{0, 3, 2}}) {
        const QString file = dir.filePath(QStringLiteral("dut%1%2%3.s%4p")
                                              .arg(c.twoPort)
                                              .arg(c.unit)
                                              .arg(c.format)
                                              .arg(c.twoPort == 1 ? 2 : 1));
        SaveTouchstone(*range, file, c.twoPort, c.unit, c.format, 0);
        const QStringList rows = ReadWithScikitRf(file);
        QFile written(file);
        written.open(QIODevice::ReadOnly);
        ASSERT_EQ(rows.size(), range->PointCount())
            << written.readAll().toStdString() << "\n--- read back:\n"
            << rows.join('\n').toStdString();
        for (int i = 0; i < range->PointCount(); ++i) {
            const QStringList v = rows[i].split(QLatin1Char(' '));
            const TFPoint *p = range->Point(i);
            EXPECT_NEAR(v[0].toDouble(), p->Frequency * 1e6, 1e-3 * p->Frequency) << i;
            // File order S11, S21, S12, S22; the point stores [row][column].
            const int entries[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            for (int k = 0; k < (c.twoPort == 1 ? 4 : 1); ++k) {
                const TComplex want = p->Corrected[entries[k][0]][entries[k][1]];
                EXPECT_NEAR(v[1 + 2 * k].toDouble(), want.Re, 1e-6)
                    << file.toStdString() << " " << i;
                EXPECT_NEAR(v[2 + 2 * k].toDouble(), want.Im, 1e-6)
                    << file.toStdString() << " " << i;
            }
        }
    }
}
