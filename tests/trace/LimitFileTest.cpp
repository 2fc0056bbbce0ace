// The limit (".lim") and ripple (".rlm") table files and the limit keys of
// a trace's state section: names, round trips, hand-written and damaged
// files, and failed reads and writes.

#include "MarkerFixture.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "LimitLine.h"
#include "TraceFixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace
{

QStringList Keys(const QString &path, const QString &section)
{
    const TFastIni ini(path);
    QStringList keys;
    ini.ReadSection(section, keys);
    return keys;
}

QByteArray ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The code of the EAbort that f raises, 0 when it raises none.
class LimitFile : public ::testing::Test
{
protected:
    // The channel's model points the home folder at a folder of its own.
    LimitFile() { qputenv("XDG_DATA_HOME", Dir.path().toUtf8()); }

    QString Path(const char *name) const { return Dir.filePath(QLatin1String(name)); }

    // A limit set-up with every key away from its default.
    static void FillLimit(TMeasurement &t)
    {
        t.LimitTest = t.ShowLimit = t.ShowFailSign = true;
        TLimitLine &line = *t.LimitLine;
        line.StimulusOffset = 2.5;
        line.ResponseOffset = -0.125;
        line.Segments = {{100, 150.5, -3, -5, LimitMin},
                         {160, 140, 1e-9, 123456.789012345, LimitMax}, // begin above end
                         {0, 0, 0, 0, 7}};
    }
    static void FillRipple(TMeasurement &t)
    {
        t.RippleTest = t.ShowRippleLimit = t.ShowRippleFailSign = true;
        TRippleLine &line = *t.RippleLine;
        line.Segments.resize(2);
        line.Segments[0].BegArgument = 110;
        line.Segments[0].EndArgument = 130.25;
        line.Segments[0].RippleLimit = 0.75;
        line.Segments[0].RippleType = RippleOn;
        line.Segments[1].BegArgument = -1;
        line.Segments[1].EndArgument = 3e3;
        line.Segments[1].RippleLimit = -2;
        line.Segments[1].RippleType = 5;
    }
    static void ExpectSameLimit(const TMeasurement &a, const TMeasurement &b)
    {
        EXPECT_EQ(a.LimitTest, b.LimitTest);
        EXPECT_EQ(a.ShowLimit, b.ShowLimit);
        EXPECT_EQ(a.ShowFailSign, b.ShowFailSign);
        const TLimitLine &x = *a.LimitLine;
        const TLimitLine &y = *b.LimitLine;
        EXPECT_EQ(x.StimulusOffset, y.StimulusOffset);
        EXPECT_EQ(x.ResponseOffset, y.ResponseOffset);
        ASSERT_EQ(x.SegmentCount(), y.SegmentCount());
        for (int i = 0; i < x.SegmentCount(); ++i) {
            EXPECT_EQ(x.GetBegArgument(i), y.GetBegArgument(i)) << i;
            EXPECT_EQ(x.GetEndArgument(i), y.GetEndArgument(i)) << i;
            EXPECT_EQ(x.GetBegValue(i), y.GetBegValue(i)) << i;
            EXPECT_EQ(x.GetEndValue(i), y.GetEndValue(i)) << i;
            EXPECT_EQ(x.GetLimitType(i), y.GetLimitType(i)) << i;
        }
    }
    static void ExpectSameRipple(const TMeasurement &a, const TMeasurement &b)
    {
        EXPECT_EQ(a.RippleTest, b.RippleTest);
        EXPECT_EQ(a.ShowRippleLimit, b.ShowRippleLimit);
        EXPECT_EQ(a.ShowRippleFailSign, b.ShowRippleFailSign);
        const TRippleLine &x = *a.RippleLine;
        const TRippleLine &y = *b.RippleLine;
        ASSERT_EQ(x.SegmentCount(), y.SegmentCount());
        for (int i = 0; i < x.SegmentCount(); ++i) {
            EXPECT_EQ(x.GetBegArgument(i), y.GetBegArgument(i)) << i;
            EXPECT_EQ(x.GetEndArgument(i), y.GetEndArgument(i)) << i;
            EXPECT_EQ(x.GetRippleLimit(i), y.GetRippleLimit(i)) << i;
            EXPECT_EQ(x.GetRippleType(i), y.GetRippleType(i)) << i;
        }
    }

    QTemporaryDir Dir;
    // Three traces of one channel: the one saved, and two that read.
    TValueTrace T{21, 100, 300};
    TMeasurement *A = T.Trace;
    TMeasurement *B = T.Channel.AddTrace(MeasS11, FormatMlog);
    TMeasurement *C = T.Channel.AddTrace(MeasS11, FormatMlog);
};

} // namespace

TEST_F(LimitFile, RoundTripsWriteEveryKeyInOrder)
{
    FillLimit(*A);
    FillRipple(*A);
    const QString lim = Path("set.lim");
    const QString rlm = Path("set.rlm");
    A->SaveLimitFile(lim);
    A->SaveRippleFile(rlm);
    EXPECT_EQ(Keys(lim, QStringLiteral("LimitLineData")).join(QLatin1Char(' ')).toStdString(),
              "LimitTest ShowLimit ShowFailSign RelativeArgument RelativeValue SegmentCount "
              "BegArgument0 EndArgument0 BegValue0 EndValue0 LimitType0 "
              "BegArgument1 EndArgument1 BegValue1 EndValue1 LimitType1 LimitType2");
    EXPECT_EQ(Keys(rlm, QStringLiteral("RippleLineData")).join(QLatin1Char(' ')).toStdString(),
              "RippleTest ShowRippleLimit ShowRippleFailSign RippleSegmentCount "
              "RippleBegArgument0 RippleEndArgument0 RippleLimit0 RippleType0 "
              "RippleBegArgument1 RippleEndArgument1 RippleLimit1 RippleType1");

    T.Channel.Window.Senders.clear();
    B->LoadLimitFile(lim);
    B->LoadRippleFile(rlm);
    ExpectSameLimit(*A, *B);
    ExpectSameRipple(*A, *B);
    // Each read notifies with the trace as sender, and evaluates nothing.
    EXPECT_EQ(T.Channel.Window.Senders, (std::vector<void *>{B, B}));
    EXPECT_EQ(B->LimitLine->GetFailCount(), 0);

    // The trace's state section carries the same keys, in the same order,
    // directly after DataMath.
    A->DataMath = MathSubt;
    TFastIni state{QString()};
    A->SaveToIni(state, QStringLiteral("T"));
    QStringList keys;
    state.ReadSection(QStringLiteral("T"), keys);
    const qsizetype math = keys.indexOf(QStringLiteral("DataMath"));
    ASSERT_GE(math, 0);
    EXPECT_EQ(keys.mid(math + 1), Keys(lim, QStringLiteral("LimitLineData")) +
                                      Keys(rlm, QStringLiteral("RippleLineData")));
    C->LoadFromIni(state, QStringLiteral("T"));
    ExpectSameLimit(*A, *C);
    ExpectSameRipple(*A, *C);
}

TEST_F(LimitFile, NamesAndEmptySetUps)
{
    // A bare name goes to the home folder's Limit folder, created on demand,
    // with the kind's extension; another extension is kept.
    A->SaveLimitFile(QStringLiteral("bare"));
    A->SaveRippleFile(QStringLiteral("bare"));
    A->SaveLimitFile(QStringLiteral("other.txt"));
    const QString folder = Dir.filePath(QStringLiteral("VORM/Limit"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"bare.lim", "bare.rlm", "other.txt"}));

    // The empty set-up writes its empty section, and reading it back over a
    // filled set-up gives the empty one again.
    const QString bare = folder + QStringLiteral("/bare.lim");
    EXPECT_TRUE(TFastIni(bare).SectionExists(QStringLiteral("LimitLineData")));
    FillLimit(*B);
    B->LoadLimitFile(bare);
    ExpectSameLimit(*A, *B);
    FillRipple(*B);
    B->LoadRippleFile(folder + QStringLiteral("/bare.rlm"));
    ExpectSameRipple(*A, *B);

    // Saving over a filled file leaves none of its keys.
    FillLimit(*B);
    B->SaveLimitFile(bare);
    A->SaveLimitFile(bare);
    EXPECT_TRUE(Keys(bare, QStringLiteral("LimitLineData")).isEmpty());

    // A file without the section, or an empty one, is no limit file: it is
    // refused and the filled set-up stays.
    const QString foreign = Path("foreign.lim");
    for (const char *text : {"[Other]\r\nSegmentCount=3\r\n", ""}) {
        WriteText(foreign, text);
        FillLimit(*A);
        FillLimit(*B);
        EXPECT_EQ(AbortCode([&] { B->LoadLimitFile(foreign); }), 200) << text;
        ExpectSameLimit(*A, *B);
        EXPECT_EQ(AbortCode([&] { B->LoadRippleFile(foreign); }), 200) << text;
    }
}

TEST_F(LimitFile, HandWrittenAndDamagedFiles)
{
    const QString lim = Path("hand.lim");
    const QByteArray hand = "[LimitLineData]\r\n"
                            "LimitTest=0x1\r\nShowLimit=0\r\nShowFailSign=7\r\n"
                            "RelativeArgument=1,5\r\n"
                            "SegmentCount=0x3\r\n"
                            "BegArgument0=120,25\r\nBegValue0=-3.5\r\nLimitType0=0x2\r\n"
                            "LimitType1=0\r\n"
                            "EndArgument2=9\r\nLimitType2=-4\r\n";
    WriteText(lim, hand);
    B->LoadLimitFile(lim);
    const TMeasurement &t = *B;
    EXPECT_TRUE(t.LimitTest);
    EXPECT_FALSE(t.ShowLimit);
    EXPECT_TRUE(t.ShowFailSign);
    const TLimitLine &line = *t.LimitLine;
    EXPECT_EQ(line.StimulusOffset, 1.5);
    EXPECT_EQ(line.ResponseOffset, 0);
    ASSERT_EQ(line.SegmentCount(), 3);
    const TLimitSegment expected[] = {
        {120.25, 0, -3.5, 0, LimitMax}, {0, 0, 0, 0, 0}, {0, 9, 0, 0, -4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line.GetBegArgument(i), expected[i].BegArgument) << i;
        EXPECT_EQ(line.GetEndArgument(i), expected[i].EndArgument) << i;
        EXPECT_EQ(line.GetBegValue(i), expected[i].BegValue) << i;
        EXPECT_EQ(line.GetEndValue(i), expected[i].EndValue) << i;
        EXPECT_EQ(line.GetLimitType(i), expected[i].LimitType) << i;
    }

    // A value that is there but is no number (nor a finite one) would read
    // as 0: the file is refused and the table read before stays.
    A->LoadLimitFile(lim);
    for (const char *damage : {"RelativeValue=nan", "EndArgument0=1e999", "EndValue0=abc",
                               "BegArgument2=inf", "ShowLimit=on", "LimitType1=Max"}) {
        WriteText(lim, hand + damage + "\r\n");
        EXPECT_EQ(AbortCode([&] { B->LoadLimitFile(lim); }), 200) << damage;
        ExpectSameLimit(*A, *B);
    }

    // Nor is a table whose count promises a segment of which no key is
    // there (a file cut short): the segment's first key is named.
    for (const QByteArray &cut : {QByteArray(hand).replace("LimitType1=0\r\n", ""),
                                  hand.left(hand.indexOf("EndArgument2"))}) {
        WriteText(lim, cut);
        try {
            B->LoadLimitFile(lim);
            ADD_FAILURE() << cut.toStdString() << " loaded";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 200);
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      lim + QStringLiteral(": SegmentCount=0x3 promises BegArgument") +
                          (cut.contains("EndArgument2") ? QLatin1Char('1') : QLatin1Char('2')) +
                          QStringLiteral(", which is missing"));
        }
        ExpectSameLimit(*A, *B);
    }

    // Counts are limited to 10000, however many the file claims, and a
    // negative count reads an empty table.
    const QString rlm = Path("many.rlm");
    QByteArray many = "[RippleLineData]\r\nRippleSegmentCount=20000\r\nRippleType19999=1\r\n";
    for (int i = 0; i < MaxLimitSegments; ++i)
        many += "RippleLimit" + QByteArray::number(i) + (i == 9999 ? "=2,5\r\n" : "=0\r\n");
    WriteText(rlm, many);
    B->LoadRippleFile(rlm);
    ASSERT_EQ(B->RippleLine->SegmentCount(), MaxLimitSegments);
    EXPECT_EQ(B->RippleLine->GetRippleLimit(9999), 2.5);
    WriteText(lim, "[LimitLineData]\r\nSegmentCount=-5\r\nBegArgument0=3\r\n");
    B->LoadLimitFile(lim);
    EXPECT_EQ(B->LimitLine->SegmentCount(), 0);
    // The ripple table's count too promises a key of each segment.
    many.replace("\r\nRippleLimit5000=0\r\n", "\r\n");
    WriteText(rlm, many);
    EXPECT_EQ(AbortCode([&] { B->LoadRippleFile(rlm); }), 200);
    EXPECT_EQ(B->RippleLine->GetRippleLimit(9999), 2.5);
}

TEST_F(LimitFile, FailedReadsChangeNothing)
{
    FillLimit(*B);
    FillRipple(*B);
    FillLimit(*A);
    FillRipple(*A);
    T.Channel.Window.Senders.clear();
    for (const QString &name : {Path("missing.lim"), Dir.path(), QString()}) {
        EXPECT_EQ(AbortCode([&] { B->LoadLimitFile(name); }), 256) << name.toStdString();
        EXPECT_EQ(AbortCode([&] { B->LoadRippleFile(name); }), 256) << name.toStdString();
    }
    ExpectSameLimit(*A, *B);
    ExpectSameRipple(*A, *B);
    EXPECT_TRUE(T.Channel.Window.Senders.empty());
}

TEST_F(LimitFile, RefusedWritesKeepTheOldFile)
{
    const QString path = Path("old.lim");
    WriteText(path, "[LimitLineData]\r\nSegmentCount=1\r\n");
    FillLimit(*A);

    // A folder that is a file: the abort names the file.
    const QString blocked = path + QStringLiteral("/inner.lim");
    try {
        A->SaveLimitFile(blocked);
        ADD_FAILURE() << "no error";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 200);
        EXPECT_TRUE(e.Message().contains(blocked)) << e.Message().toStdString();
    }

    // A disk that fills up part-way (every write cut at 64 bytes).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int code = AbortCode([&] { A->SaveLimitFile(path); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(ReadText(path), "[LimitLineData]\r\nSegmentCount=1\r\n");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.lim"});
}
