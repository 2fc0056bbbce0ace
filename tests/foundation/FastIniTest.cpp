#include "FastIni.h"
#include "Exceptions.h"
#include "SettingsWriters.h"
#include "UnreadFiles.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

class FastIniTest : public testing::Test
{
protected:
    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    QString WriteFile(const char *name, const QByteArray &bytes) const
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
};

const QString S = QStringLiteral("S");

} // namespace

TEST_F(FastIniTest, WritesAppendAndTheLastLineWinsAcrossASaveAndLoad)
{
    const QString path = Path("a.ini");
    {
        TFastIni ini(path);
        ini.WriteString(S, QStringLiteral("A"), QStringLiteral("1"));
        ini.WriteString(S, QStringLiteral("A"), QStringLiteral("2"));
        EXPECT_EQ(ini.ReadString(S, QStringLiteral("A"), QString()), QStringLiteral("2"));
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(path), QByteArray("\xEF\xBB\xBF[S]\r\nA=1\r\nA=2\r\n\r\n"));
    TFastIni again(path);
    EXPECT_EQ(again.ReadString(S, QStringLiteral("A"), QString()), QStringLiteral("2"));
}

TEST_F(FastIniTest, LoadTrimsDropsCommentsAndKeepsLinesWithoutKeys)
{
    TFastIni ini(WriteFile("b.ini", "stray=1\r\n"
                                    "[Setup]\n"
                                    "  Key  =  some value  \r"
                                    "; comment\n"
                                    "\n"
                                    "Bare\r\n"
                                    "v=a;b\n"
                                    "[ Name ]\n"
                                    "[Name\n"
                                    "[]\n"
                                    "=empty name\n"));
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (QStringList{"Setup", "Name", ""}));
    QStringList lines;
    ini.ReadSectionValues(QStringLiteral("Setup"), lines);
    // A line without '=' among keys is damage, like the lines before the
    // first section and those after a cut header: left out.
    EXPECT_EQ(lines, (QStringList{"Key=some value", "v=a;b"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("Key"), QString()),
              QStringLiteral("some value"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Setup"), QStringLiteral("Bare")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Name"), QStringLiteral("[Name"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QString(), QString(), QString()), QStringLiteral("empty name"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("stray")));
    ini.ReadSection(QStringLiteral("Setup"), lines);
    EXPECT_EQ(lines, (QStringList{"Key", "v"}));
}

TEST_F(FastIniTest, LookupIsExactAndCaseSensitive)
{
    TFastIni ini(WriteFile("c.ini", "[Setup]\nA=1\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("a"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("setup"), QStringLiteral("A"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("SETUP")));
}

// A second section of one name continues the first: its keys are read over
// the first one's, a writer that erases the section erases both, and the
// file is noted as not read whole.
TEST_F(FastIniTest, ASecondSectionOfANameContinuesTheFirst)
{
    TFastIni ini(WriteFile("d.ini", "[X]\nk=first\nonly=1\n[Y]\ny=1\n[X]\nk=second\n"));
    EXPECT_EQ(ini.UnreadReason(), QStringLiteral("a section that is there twice"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("X"), QStringLiteral("k"), QString()),
              QStringLiteral("second"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("X"), QStringLiteral("only"), QString()),
              QStringLiteral("1"));
    ini.EraseSection(QStringLiteral("X"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("X")));
    EXPECT_EQ(ini.Render(), QByteArray("\xEF\xBB\xBF[Y]\r\ny=1\r\n\r\n"));
}

TEST_F(FastIniTest, DeleteKeyRemovesTheLastLineAndAnEmptiedSection)
{
    TFastIni ini{QString()};
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("1"));
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("2"));
    ini.DeleteKey(S, QStringLiteral("k"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("k"), QString()), QStringLiteral("1"));
    ini.DeleteKey(S, QStringLiteral("k"));
    EXPECT_FALSE(ini.SectionExists(S));
    ini.DeleteKey(S, QStringLiteral("k")); // nothing left: no effect
}

TEST_F(FastIniTest, TypedReadersFallBackToTheDefaultOnBadText)
{
    TFastIni ini{QString()};
    struct IntCase {
        const char *text;
        int value;
    };
    const IntCase ints[] = {
        {"0x1F", 31},       {"$1F", 31},  {"-$10", -16},       {"0x", -99},
        {"12abc", -99},     {"-17", -17}, {"2147483648", -99}, {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1}, {"", -99},    {" 5", -99}};
    for (const IntCase &c : ints) {
        ini.WriteString(S, QStringLiteral("i"), QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadInteger(S, QStringLiteral("i"), -99), c.value) << c.text;
    }
    ini.WriteString(S, QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_TRUE(ini.ReadBool(S, QStringLiteral("b"), false));
    ini.WriteString(S, QStringLiteral("b"), QStringLiteral("true"));
    EXPECT_FALSE(ini.ReadBool(S, QStringLiteral("b"), false));

    struct FloatCase {
        const char *text;
        double value;
    };
    const FloatCase floats[] = {
        {"1,25", 1.25}, {"1.25", 1.25}, {"", -1}, {"1,000.5", -1}, {"abc", -1}};
    for (const FloatCase &c : floats) {
        ini.WriteString(S, QStringLiteral("f"), QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadFloat(S, QStringLiteral("f"), -1), c.value) << c.text;
    }
    EXPECT_EQ(ini.ReadFloat(S, QStringLiteral("missing"), 4.5), 4.5);
}

TEST_F(FastIniTest, TypedValuesRoundTrip)
{
    TFastIni ini{QString()};
    ini.WriteInteger(S, QStringLiteral("i"), -3315);
    ini.WriteBool(S, QStringLiteral("b"), true);
    ini.WriteFloat(S, QStringLiteral("f"), 1e-7);
    ini.WriteFloat(S, QStringLiteral("g"), 0.1 + 0.2);
    const QDateTime when(QDate(2026, 12, 14), QTime(5, 6, 7));
    ini.WriteDateTime(S, QStringLiteral("dt"), when);
    ini.WriteDate(S, QStringLiteral("d"), when.date());
    ini.WriteTime(S, QStringLiteral("t"), when.time());

    EXPECT_EQ(ini.ReadString(S, QStringLiteral("i"), QString()), QStringLiteral("-3315"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("b"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("f"), QString()), QStringLiteral("1E-7"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("g"), QString()), QStringLiteral("0.3"));
    EXPECT_EQ(ini.ReadInteger(S, QStringLiteral("i"), 0), -3315);
    EXPECT_EQ(ini.ReadFloat(S, QStringLiteral("f"), 0), 1e-7);
    EXPECT_EQ(ini.ReadDateTime(S, QStringLiteral("dt"), QDateTime()), when);
    EXPECT_EQ(ini.ReadDate(S, QStringLiteral("d"), QDate()), when.date());
    EXPECT_EQ(ini.ReadTime(S, QStringLiteral("t"), QTime()), when.time());
    EXPECT_EQ(ini.ReadDate(S, QStringLiteral("i"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

TEST_F(FastIniTest, BinaryStreamsAsHexadecimal)
{
    TFastIni ini{QString()};
    QByteArray source("\x00\x7F\xAB\xFF", 4);
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    in.seek(1);
    ini.WriteBinaryStream(S, QStringLiteral("bin"), in);
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("bin"), QString()), QStringLiteral("7FABFF"));

    QByteArray target("xy");
    QBuffer out(&target);
    out.open(QIODevice::ReadWrite);
    out.seek(2);
    EXPECT_EQ(ini.ReadBinaryStream(S, QStringLiteral("bin"), out), 3);
    EXPECT_EQ(out.pos(), 2);
    EXPECT_EQ(target, QByteArray("xy\x7F\xAB\xFF"));

    // Decoding stops at the first bad pair; only decoded bytes are added.
    ini.WriteString(S, QStringLiteral("bad"), QStringLiteral("0102zz03"));
    QByteArray partial;
    QBuffer p(&partial);
    p.open(QIODevice::ReadWrite);
    EXPECT_EQ(ini.ReadBinaryStream(S, QStringLiteral("bad"), p), 2);
    EXPECT_EQ(partial, QByteArray("\x01\x02"));
    EXPECT_EQ(ini.ReadBinaryStream(S, QStringLiteral("missing"), p), 0);
}

TEST_F(FastIniTest, LineBreaksCannotInjectKeysOrSections)
{
    const QString path = Path("inject.ini");
    {
        TFastIni ini(path);
        ini.WriteString(S, QStringLiteral("name"), QStringLiteral("x\r\n[Evil]\r\nadmin=1"));
        ini.WriteString(S, QStringLiteral("k\ney"), QStringLiteral("v"));
        ini.UpdateFile();
    }
    TFastIni back(path);
    QStringList sections;
    back.ReadSections(sections);
    EXPECT_EQ(sections, QStringList{S});
    EXPECT_EQ(back.ReadString(S, QStringLiteral("name"), QString()),
              QStringLiteral("x  [Evil]  admin=1"));
    EXPECT_EQ(back.ReadString(S, QStringLiteral("k ey"), QString()), QStringLiteral("v"));
}

TEST_F(FastIniTest, SavingAnEmptySectionAndAnEmptyStore)
{
    const QString path = Path("e.ini");
    TFastIni ini(path);
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("v"));
    ini.DeleteKey(S, QStringLiteral("k"));
    ini.WriteRawString(QStringLiteral("Only"), QStringLiteral("row 1"));
    ini.WriteRawString(QStringLiteral("Empty"), QStringLiteral("x"));
    ini.DeleteKey(QStringLiteral("Empty"), QStringLiteral("x")); // no such key: section stays
    ini.EraseSection(QStringLiteral("Only"));
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), QByteArray("\xEF\xBB\xBF[Empty]\r\nx\r\n\r\n"));

    ini.Clear();
    ini.UpdateFile();
    EXPECT_FALSE(QFile::exists(path));
    ini.UpdateFile(); // deleting a missing file is no error
}

TEST_F(FastIniTest, ReadsByteOrderMarksAndUnmarkedText)
{
    struct Case {
        QByteArray bytes;
        const char *value;
    };
    const QString word = QString::fromUtf8("Калибровка");
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar c : QStringLiteral("[S]\r\nk=") + word) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF[S]\nk=") + word.toUtf8(), "utf-8 with mark"},
        {QByteArray("[S]\nk=") + word.toUtf8(), "utf-8 without mark"},
        {QByteArray("[S]\nk=\xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0"), "windows-1251"},
        {utf16le, "utf-16le"},
        {utf16be, "utf-16be"},
    };
    for (const Case &c : cases) {
        TFastIni ini(WriteFile("enc.ini", c.bytes));
        EXPECT_EQ(ini.ReadString(S, QStringLiteral("k"), QString()), word) << c.value;
    }
}

// A settings file holding Cyrillic text in UTF-8 and one line with a stray
// byte: saved again unchanged, every valid line keeps its bytes, and only the
// stray line is read (and written back) as Windows-1251.
TEST_F(FastIniTest, OneStrayByteDoesNotGarbleTheRestOnTheNextSave)
{
    const QByteArray name = QString::fromUtf8("Привет").toUtf8();
    const QString path = WriteFile("mixed.ini", "[S]\r\nName=" + name + "\r\nOdd=a\xFF" +
                                                    "\r\n\r\n[T]\r\nMore=" + name + "\r\n\r\n");
    TFastIni(path).UpdateFile();
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[S]\r\nName=" + name + "\r\nOdd=a" +
                                  QString::fromUtf8("я").toUtf8() + "\r\n\r\n[T]\r\nMore=" + name +
                                  "\r\n\r\n");
}

// What kept the store from reading a file whole, so that its owner can keep
// the old file before a save drops it; blank lines and comments before the
// first section, or text in the code page, lose nothing.
TEST_F(FastIniTest, SaysWhatKeptItFromReadingTheFileWhole)
{
    const QByteArray file = "\xEF\xBB\xBF[Common]\r\nDemoMode=1\r\n[ViewProperties]\r\n"
                            "Left=12\r\nTop=24\r\nWidth=786\r\nHeight=560\r\n";
    QByteArray zeroed = file;
    zeroed.replace(0, 64, QByteArray(64, '\0'));
    QByteArray utf16;
    for (char c : QByteArray("[S]\r\nk=v\r\n"))
        utf16.append(c).append('\0');
    const QByteArray cutLater = "[Common]\r\nDemoMode=1\r\n[View\r\nLeft=12\r\n[S]\r\nk=v\r\n";
    // Place: where a reader of a file of keys only names the damage, by
    // the line of the file (its first of that kind).
    struct Case {
        const char *Name;
        QByteArray Bytes;
        const char *Reason;
        const char *Place;
    };
    const Case cases[] = {
        {"whole", file, "", ""},
        {"comments, blanks and tabs first", "; saved\r\n\r\n\t\r\n[S]\r\nk=\tv\r\n", "", ""},
        {"code-page text after the mark", "\xEF\xBB\xBF[S]\r\nk=\xCF\xF0\xE8\r\n", "", ""},
        {"empty", "", "", ""},
        {"the first 64 bytes zero", zeroed, "bytes that are not text",
         "line 1: bytes that are not text"},
        {"UTF-16 without a mark", utf16, "bytes that are not text",
         "line 1: bytes that are not text"},
        {"a stray control byte", "[S]\r\nk=a\x1B\r\n", "bytes that are not text",
         "line 2: bytes that are not text"},
        {"its first header lost", "Common]\r\nDemoMode=1\r\n[S]\r\nk=v\r\n",
         "lines before the first section", "line 1: lines before the first section"},
        {"lines of data", "[Short\\Data]\r\n1e6 0.5 0.25\r\n2e6 0.5 0.25\r\n", "",
         "line 2: a line that is no key"},
        {"the only key lost its '='", "[Common]\r\n; mine\r\nDemoMode\r\n[S]\r\nk=v\r\n", "",
         "line 3: a line that is no key"},
        {"a later header cut short", cutLater, "a section header cut short",
         "line 3: a section header cut short"},
        {"a key that lost its '='", "[S]\r\nk=v\r\nLeft 12\r\nTop=24\r\nWidth 7\r\n",
         "a line that is no key", "line 3: a line that is no key"},
        {"a key among lines of data", "[D]\r\n1 2 3\r\nk=v\r\n4 5 6\r\n", "a line that is no key",
         "line 3: a line that is no key"},
        {"a section twice", "[S]\r\nk=v\r\n[T]\r\nt=1\r\n[S]\r\nk=w\r\n",
         "a section that is there twice", "line 5: a section that is there twice"},
    };
    for (const Case &c : cases) {
        TFastIni ini(QString{});
        ini.Load(c.Bytes);
        EXPECT_EQ(ini.UnreadReason(), QLatin1String(c.Reason)) << c.Name;
        EXPECT_EQ(ini.UnreadPlace(true), QLatin1String(c.Place)) << c.Name;
        // A kit's reader takes lines of data as such.
        EXPECT_EQ(ini.UnreadPlace(false), *c.Reason ? QLatin1String(c.Place) : QLatin1String(""))
            << c.Name;
        // What could be placed, written back, reads whole: a file kept aside
        // once is not kept aside again at the next start.
        TFastIni back(QString{});
        back.Load(ini.Render());
        EXPECT_EQ(back.UnreadReason(), QString()) << c.Name;
        EXPECT_EQ(back.Render(), ini.Render()) << c.Name;
    }

    // The lines after a cut header go to no section; the one before keeps
    // its own. Those of a file in UTF-16 without a mark are read.
    TFastIni cut(QString{});
    cut.Load(cutLater);
    QStringList lines;
    cut.ReadSectionValues(QStringLiteral("Common"), lines);
    EXPECT_EQ(lines, QStringList{"DemoMode=1"});
    EXPECT_EQ(cut.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), QStringLiteral("v"));
    TFastIni wide(QString{});
    wide.Load(utf16);
    EXPECT_EQ(wide.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), QStringLiteral("v"));
}

// Whatever text a writer gives, its file reads back whole: control
// characters (a kit label with an escape) are written as blanks.
TEST_F(FastIniTest, WhatTheWriterWritesReadsBackWhole)
{
    TFastIni ini(QString{});
    ini.WriteString(S, QStringLiteral("Name"),
                    QStringLiteral("Kit\x1b"
                                   "A\x01\tB"));
    ini.WriteString(QStringLiteral("T\x7fx\x02"), QString(QChar(0)) + QStringLiteral("k"),
                    QStringLiteral("v"));
    TFastIni back(QString{});
    back.Load(ini.Render());
    EXPECT_EQ(back.UnreadReason(), QString());
    EXPECT_EQ(back.ReadString(S, QStringLiteral("Name"), {}), QStringLiteral("Kit A \tB"));
    EXPECT_EQ(back.ReadString(QStringLiteral("T\x7fx"), QStringLiteral("k"), {}),
              QStringLiteral("v"));
}

// A text written with blanks at its ends reads back exactly as text, the
// words and numbers of a key as they always did; a hand editor's
// "key = value" keeps reading trimmed. The plain value is the control.
TEST_F(FastIniTest, TextsKeepTheirBlanksWhereTheWriterPutThem)
{
    struct Case {
        const char *Line;
        const char *Text;
        const char *String;
    };
    const Case cases[] = {
        {"K=plain", "plain", "plain"},   {"K= lead.s2p", " lead.s2p", "lead.s2p"},
        {"K=y.s2p ", "y.s2p ", "y.s2p"}, {"K= both \t", " both \t", "both"},
        {"  K= a ", " a ", "a"},         {"K = hand edited  ", "hand edited", "hand edited"},
        {"K\t=\t7\t", "7", "7"},
    };
    for (const Case &c : cases) {
        TFastIni ini(QString{});
        ini.Load(QByteArray("[S]\r\n") + c.Line + "\r\n");
        EXPECT_EQ(ini.ReadText(S, QStringLiteral("K"), QStringLiteral("-")),
                  QString::fromLatin1(c.Text))
            << c.Line;
        EXPECT_EQ(ini.ReadString(S, QStringLiteral("K"), QStringLiteral("-")),
                  QString::fromLatin1(c.String))
            << c.Line;
    }
    // What the writer writes comes back exactly; numbers written with blanks
    // around them still read.
    TFastIni ini(QString{});
    ini.WriteString(S, QStringLiteral("Name"), QStringLiteral(" title with blanks  "));
    TFastIni back(QString{});
    back.Load(ini.Render() + "[N]\r\nI=12 \r\nF= 2,5\t\r\nB=1 \r\n");
    EXPECT_EQ(back.ReadText(S, QStringLiteral("Name"), {}), QStringLiteral(" title with blanks  "));
    TFastIni again(QString{});
    again.Load(back.Render());
    EXPECT_EQ(again.ReadText(S, QStringLiteral("Name"), {}),
              QStringLiteral(" title with blanks  "));
    EXPECT_EQ(again.ReadString(S, QStringLiteral("Name"), {}), QStringLiteral("title with blanks"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("N"), QStringLiteral("I"), 0), 12);
    EXPECT_EQ(back.ReadFloat(QStringLiteral("N"), QStringLiteral("F"), 0), 2.5);
    EXPECT_TRUE(back.ReadBool(QStringLiteral("N"), QStringLiteral("B"), false));
    EXPECT_EQ(back.ReadText(QStringLiteral("N"), QStringLiteral("none"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(FastIniTest, AFailedSaveLeavesTheOldFileWhole)
{
    const QByteArray old("[S]\r\nk=old\r\n");
    const QString path = WriteFile("full.ini", old);
    TFastIni ini(path);
    for (int i = 0; i < 200; ++i)
        ini.WriteInteger(S, QStringLiteral("key%1").arg(i), i);

    // A disk that fills up half-way through the write: the file size limit
    // stops every write past 256 bytes (the signal is ignored, so the write
    // just fails).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.ini"})
        << "no temporary file is left behind";

    TFastIni other(Path("missing-folder/x.ini"));
    other.WriteString(S, QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_THROW(other.UpdateFile(), EFCreateError);
}

TEST_F(FastIniTest, UnreadableFileRaisesOnOpen)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString path = WriteFile("locked.ini", "[S]\n");
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_THROW(TFastIni ini(path), EFOpenError);
}

// A file the program framed (MarkAsWhole) and cut at any byte reads as cut
// short; the whole file, the same file saved with bare line feeds, and the
// file without its first line (by hand, or an earlier version), whole or
// cut, are the controls.
TEST_F(FastIniTest, AFramedFileCutAtAnyByteIsCutShort)
{
    TFastIni written(QString{});
    written.WriteString(S, QStringLiteral("L0"), QStringLiteral("3.25E-12"));
    written.WriteString(QStringLiteral("Open"), QStringLiteral("C0"), QStringLiteral("5E-15"));
    const QByteArray whole = MarkAsWhole(written.Render());
    for (qsizetype n = 1; n < whole.size(); ++n) {
        // Cut right after the byte-order mark, the file is empty text, as an
        // editor saves one; its reader refuses it as no file of its kind.
        if (n == 3)
            continue;
        TFastIni cut(QString{});
        cut.Load(whole.left(n));
        EXPECT_TRUE(cut.CutShort()) << n << ": " << whole.left(n).toStdString();
        EXPECT_EQ(cut.UnreadReason(), CutShortReason()) << n;
    }
    QByteArray bareFeeds = whole;
    bareFeeds.replace("\r\n", "\n");
    const QByteArray byHand = whole.mid(whole.indexOf('\n') + 1);
    for (const QByteArray &bytes :
         {whole, bareFeeds, byHand, byHand.left(byHand.indexOf("[Open]")), written.Render()}) {
        TFastIni ini(QString{});
        ini.Load(bytes);
        EXPECT_FALSE(ini.CutShort()) << bytes.toStdString();
        EXPECT_EQ(ini.UnreadReason(), QString()) << bytes.toStdString();
        EXPECT_EQ(ini.ReadString(S, QStringLiteral("L0"), {}), QStringLiteral("3.25E-12"));
    }
    // The framing lines are comments: no other reader sees them.
    TFastIni ini(QString{});
    ini.Load(whole);
    EXPECT_EQ(ini.Render(), written.Render());
}

// A framed file with blank lines or blanks after its last line is whole;
// one with text after it is not that file either: it is named with the
// line of that text, as the store counts lines, and is not cut short.
TEST_F(FastIniTest, AFramedFileWithTextAfterItsLastLineIsNamedWithThatLine)
{
    TFastIni written(QString{});
    written.WriteString(S, QStringLiteral("L0"), QStringLiteral("3.25E-12"));
    const QByteArray whole = MarkAsWhole(written.Render());
    const int lines = static_cast<int>(whole.count('\n'));
    QByteArray bareFeeds = whole;
    bareFeeds.replace("\r\n", "\n");
    const struct {
        QByteArray Bytes;
        int Line; // of the text after the last line; 0 for a whole file
    } cases[] = {
        {whole + "\r\n\r\n", 0},
        {whole + " \t\r\n  \n\t", 0},
        {whole.chopped(2) + "  \r\n", 0},
        {bareFeeds + "\n\n", 0},
        {whole + "L0=1\r\n", lines + 1},
        {whole + "\r\n\r\n[Other]", lines + 3},
        {whole + "\r\r  x", lines + 3},
        {whole + "; End of file\r\n", lines + 1},
        {whole + QByteArray(4, '\0'), lines + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Bytes.toStdString());
        TFastIni ini(QString{});
        ini.Load(c.Bytes);
        EXPECT_FALSE(ini.CutShort());
        EXPECT_EQ(ini.UnreadLine(), c.Line);
        EXPECT_EQ(ini.UnreadReason(), c.Line ? TextAfterEndReason() : QString());
        EXPECT_EQ(
            ini.UnreadPlace(true),
            c.Line ? QStringLiteral("line %1: text after the line that ends the file").arg(c.Line)
                   : QString());
    }
}

// A settings file the user laid out, written back by its owners the way
// they write (erase the section, write what differs from its default):
// while what they write reads as the file does, the file stays byte for
// byte; a changed value, or a key no owner wrote or left out, is a change:
// the file as laid is kept beside it once and the program's form written.
TEST_F(FastIniTest, AFileKeptAsLaidStaysWhileItsOwnersWriteWhatItReadsAs)
{
    const QByteArray laid = "; my analyser settings\r\n[Common]\r\n; wide traces\r\n"
                            "AutoSave=1\r\nDemoMode=1\r\nWidth=1.5\r\n[Other]\r\nk=v\r\n";
    const QString common = QStringLiteral("Common");
    struct Case {
        const char *Name;
        bool DemoMode;
        double Width;
        bool Unknown; // writes a key the file does not hold
        bool Changed;
    };
    const Case cases[] = {
        {"the same values", true, 1.5, false, false},
        {"a switch changed", false, 1.5, false, true},
        {"a width changed", true, 2, false, true},
        {"a key more", true, 1.5, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ForgetUnreadFiles();
        const QString path = WriteFile("Setup.dat", laid);
        QFile::remove(path + QStringLiteral(".not-read"));
        KeepAsLaidWhileUnchanged(path);
        TFastIni ini(path);
        ini.EraseSection(common);
        WriteBoolIfChanged(ini, common, QStringLiteral("AutoSave"), true, true);
        WriteBoolIfChanged(ini, common, QStringLiteral("DemoMode"), c.DemoMode, false);
        WriteFloatIfChanged(ini, common, QStringLiteral("Width"), c.Width, 1);
        if (c.Unknown)
            ini.WriteString(common, QStringLiteral("Left"), QStringLiteral("12"));
        ini.UpdateFile();
        if (!c.Changed) {
            EXPECT_EQ(ReadFile(path), laid);
            EXPECT_FALSE(QFile::exists(path + QStringLiteral(".not-read")));
            continue;
        }
        EXPECT_EQ(ReadFile(path), ini.Render());
        EXPECT_EQ(ReadFile(path + QStringLiteral(".not-read")), laid);
    }
    // A key in the file that no owner wrote nor left out for its default
    // (one the program does not know) counts as a change too: its value
    // cannot be told to stay.
    ForgetUnreadFiles();
    const QString path = WriteFile("Setup.dat", laid);
    QFile::remove(path + QStringLiteral(".not-read"));
    TFastIni ini(path);
    ini.EraseSection(common);
    WriteBoolIfChanged(ini, common, QStringLiteral("DemoMode"), true, false);
    WriteFloatIfChanged(ini, common, QStringLiteral("Width"), 1.5, 1);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path + QStringLiteral(".not-read")), laid);
    ForgetUnreadFiles();
}
