// The CSV export of a channel's traces: the documented lines, the system's
// separators, numpy reading a file back, bare names and refused writes.

#include "TraceFixture.h"

#include "Exceptions.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "PythonOracle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>

class TraceCsv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 11 points, 100 ... 1000 MHz; magnitudes around 1 so that the dB
        // values take both signs, and one zero.
        Channel.SetParameter(0, 0, [](int i) {
            if (i == 4)
                return TComplex{0, 0};
            return TComplex{0.5 + 0.1 * i, -0.3 + 0.07 * i};
        });
        Trace->Recalculate();
    }

    QList<QByteArray> Lines(const TCsvOptions &options) const
    {
        QByteArray text = Channel.List->CsvText(options);
        EXPECT_TRUE(text.endsWith("\r\n"));
        text.chop(2);
        text.replace("\r\n", "\n");
        EXPECT_FALSE(text.contains('\r'));
        return text.split('\n');
    }

    TFakeChannelServices Services;
    TTraceChannel Channel{10, 100, 1000};
    TMeasurement *Trace = Channel.AddTrace(MeasS11, FormatReal);
    QTemporaryDir Dir;
};

TEST_F(TraceCsv, DocumentedLinesAndSignSpaces)
{
    TCsvOptions options;
    options.Comment = true;
    const QList<QByteArray> lines = Lines(options);
    ASSERT_EQ(lines.size(), 3 + 10);
    EXPECT_TRUE(lines[0].startsWith("! "));
    EXPECT_TRUE(lines[1].startsWith("! Date: "));
    // Caption cells padded to 17 characters, joined without separators.
    EXPECT_EQ(lines[2].toStdString(), "! Stimulus(Hz)     S11()            ");
    // 1 GHz, then a positive value with its sign space; a zero with one; a
    // negative value without.
    EXPECT_EQ(lines[12].toStdString(), "1.00000000E+09,  1.40000000E+00");
    EXPECT_EQ(lines[3].toStdString(), "1.00000000E+08,  5.00000000E-01");
    EXPECT_EQ(lines[7].toStdString(), "5.00000000E+08,  0.00000000E+00");

    // Stimulus off, one scalar trace: one number per row, no separator.
    Trace->SetFormat(FormatPhase);
    options = {};
    options.Stimulus = false;
    const QList<QByteArray> phase = Lines(options);
    EXPECT_EQ(phase[0].toStdString(), "-3.09637565E+01"); // atan2(-0.3, 0.5)
    EXPECT_EQ(phase[4].toStdString(), " 0.00000000E+00");

    // Group delay in seconds.
    Trace->SetFormat(FormatGDelay);
    Trace->SetFormattedData(std::vector<TComplex>(10, TComplex{2e-9, 0}));
    EXPECT_EQ(Lines(options)[3].toStdString(), " 2.00000000E-09");

    // "All Traces" with one trace writes what "Active" writes.
    TCsvOptions all = options;
    all.Scope = 1;
    EXPECT_EQ(Channel.List->CsvText(all), Channel.List->CsvText(options));
}

TEST_F(TraceCsv, CaptionsOfTheTwoColumnFormats)
{
    Channel.SetParameter(1, 0, [](int) { return TComplex{0.1, 0}; });
    Channel.AddTrace(MeasS21, FormatSmith)->Recalculate();
    TCsvOptions options;
    options.Comment = true;
    options.Scope = 1;
    options.Format = 2;
    const QList<QByteArray> lines = Lines(options);
    EXPECT_EQ(lines[2].toStdString(),
              "! Stimulus(Hz)     S11(dB)          S11(\xB0)           S21(dB)          "
              "S21(\xB0)           ");
    // dB and angle of point 0 of both traces: 0.5 - 0.3j and 0.1.
    EXPECT_EQ(lines[3].toStdString(),
              "1.00000000E+08, -4.68521083E+00, -3.09637565E+01, -2.00000000E+01,  0.00000000E+00");
}

TEST_F(TraceCsv, SystemSeparatorsAndNumpyReadsAPointFileBack)
{
    Channel.AddTrace(MeasS11, FormatMlog)->Recalculate();
    TCsvOptions options;
    options.Scope = 1;
    options.Format = 1;
    options.Comment = true;

    if (PythonImports(QStringLiteral("numpy"))) {
        const QString path = Dir.filePath(QStringLiteral("point.csv"));
        Channel.List->SaveCsv(path, options);
        QProcess p;
        p.start(OraclePython,
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, numpy as np\n"
                                "d = np.loadtxt(sys.argv[1], delimiter=',', comments='!')\n"
                                "print(d.shape[0], d.shape[1])\n"
                                "for r in d: print(' '.join('%.17g' % v for v in r))\n"),
                 path});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0)
            << p.readAllStandardError().toStdString();
        const QList<QByteArray> rows = p.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(rows[0], "10 5");
        for (int i = 0; i < 10; ++i) {
            const QList<QByteArray> v = rows[i + 1].split(' ');
            EXPECT_DOUBLE_EQ(v[0].toDouble(), Trace->DisplayToStimulus(Trace->GetStimulus(i)));
            for (int t = 0; t < 2; ++t) {
                const TComplex z = Channel.List->GetItem(t)->GetStageComplex(i);
                EXPECT_NEAR(v[1 + 2 * t].toDouble(), z.Re, 1e-8 * std::max(1.0, std::fabs(z.Re)));
                EXPECT_NEAR(v[2 + 2 * t].toDouble(), z.Im, 1e-8 * std::max(1.0, std::fabs(z.Im)));
            }
        }
    }

    // The separators the system had: decimal comma, list semicolon.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Dir.path().toUtf8());
    {
        auto lang = std::make_unique<TLangModule>();
        lang->SystemDecimalSeparator = QLatin1Char(',');
        lang->SystemListSeparator = QLatin1Char(';');
        LangModule = lang.get();
        options.SystemSeparators = true;
        options.Comment = false;
        options.Scope = 0;
        EXPECT_EQ(Lines(options)[0].toStdString(),
                  "1,00000000E+08;  5,00000000E-01; -3,00000000E-01");
        options.SystemSeparators = false;
        EXPECT_EQ(Lines(options)[0].toStdString(),
                  "1.00000000E+08,  5.00000000E-01, -3.00000000E-01");
        LangModule = nullptr;
    }
    qputenv("XDG_DATA_HOME", savedXdg);
}

TEST_F(TraceCsv, BareNamesGoHomeAndRefusedWritesRaise)
{
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Dir.path().toUtf8());
    Channel.List->SaveCsv(QStringLiteral("abcd"), {});
    QFile bare(Dir.path() + QStringLiteral("/VORM/CSV/abcd.csv"));
    EXPECT_TRUE(bare.exists());
    qputenv("XDG_DATA_HOME", savedXdg);

    const QString path = Dir.filePath(QStringLiteral("old.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    // A file that cannot be created (its folder is a file) raises the
    // abort naming it; the file in the way stays as it was.
    const QString blocked = path + QStringLiteral("/inner.csv");
    int code = 0;
    QString message;
    try {
        Channel.List->SaveCsv(blocked, {});
    } catch (const EAbort &e) {
        code = e.Code();
        message = e.Message();
    }
    EXPECT_EQ(code, 200);
    EXPECT_TRUE(message.contains(blocked)) << message.toStdString();

    // A disk that fills up part-way: the file size limit cuts every write at
    // 64 bytes (the signal is ignored, so the write just comes up short).
    // The save raises, and neither the cut file nor a temporary one is left.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    code = 0;
    try {
        Channel.List->SaveCsv(path, {});
    } catch (const EAbort &e) {
        code = e.Code();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.csv"});

    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old contents\r\n");
}
