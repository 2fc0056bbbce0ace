// The MMEMory commands in a temporary home folder: names that would leave
// it refused before anything is touched, transfers, copies that fail
// midway, folders, and the trace's and channel's files round-tripped.

#include "FileSizeLimit.h"
#include "HomeFolder.h"
#include "TraceHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// The constructor points XDG_DATA_HOME at Dir, which already exists because members are built
// before the constructor body runs. A test has to create this host before its first call of
// Home(), or the path would come from the previous environment.
class TFileHost : public TTraceHost
{
public:
    TFileHost() : TTraceHost(11) { qputenv("XDG_DATA_HOME", Dir.path().toUtf8()); }
    std::string GetSaveTypeText() const override { return SaveType; }
    void SetSaveTypeText(const std::string &text) override { SaveType = text; }
    int GetTouchstoneType() const override { return TouchType; }
    void SetTouchstoneType(int type) override { TouchType = type; }
    int GetTouchstoneFormat() const override { return TouchFormat; }
    void SetTouchstoneFormat(int format) override { TouchFormat = format; }
    // Returns 0 when the five bytes were written and 200 when the file did not open or the write
    // fell short. QFile creates no folders, so the target folder has to exist before this is
    // called.
    int SaveState(const std::string &path) override
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::WriteOnly) && f.write("state") == 5 ? 0 : 200;
    }
    int RecallState(const std::string &path) override
    {
        Recalled = path;
        return 0;
    }

    QTemporaryDir Dir;
    std::string SaveType = "STAT";
    int TouchType = 0;
    int TouchFormat = 0;
    // Starts as "-" and not empty, because an empty path is a real argument: LOAD '' passes one. A
    // "-" after a test means RecallState was not called.
    std::string Recalled = "-";
};

// Callers append names directly, so the result has to end with a slash.
QString Home()
{
    return GetHomeDirectory();
}

// Replaces the file's contents. ASSERT_TRUE returns only from this helper, so after a failed open
// the calling test runs on, already marked as failed. Folders are not created here.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives "(none)" for a file that cannot be opened, so that a missing file and an empty one compare
// differently.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// The errors without the detail after ";" (which file failed and why): the
// host here is a stand-in, its files are not the program's.
std::vector<std::string> Codes(std::vector<std::string> errors)
{
    // Cuts at the first semicolon and puts back the closing quote that went with the rest:
    // -256,"File name not found;none: ..." becomes -256,"File name not found". An entry without a
    // semicolon stays as it is.
    for (std::string &e : errors)
        if (const std::size_t at = e.find(';'); at != std::string::npos)
            e = e.substr(0, at) + '"';
    return errors;
}

const std::vector<std::string> NotFound{"-256,\"File name not found\""};
const std::vector<std::string> Failed{"-200,\"Execution error\""};

} // namespace

TEST(FileCommands, NamesOutsideTheHomeFolderAreRefused)
{
    TFileHost host;
    TScpiSession s(host);
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret"));
    Write(secret, "keep");
    // A link inside the folder with its target outside: a check of the name alone would let it
    // through.
    ASSERT_TRUE(QFile::link(secret, Home() + QStringLiteral("out")));
    // Opening a FIFO for reading blocks until a writer appears, so a command that opened it before
    // checking the file's kind would hang the test.
    ASSERT_EQ(::mkfifo((Home() + QStringLiteral("pipe")).toLocal8Bit().constData(), 0600), 0);
    Write(Home() + QStringLiteral("mine"), "mine!");
    const std::string secretName = secret.toStdString();
    const std::string names[] = {"../x",     "/etc/passwd",   "out",   "pipe",  "/dev/zero",
                                 secretName, "State/../../x", "./out", "./pipe"};
    // Nine names times seven commands make 63. The two STOR forms are skipped for the five names
    // that have no slash or begin with a dot, which leaves 53 sent.
    for (const std::string &name : names) {
        for (const std::string &command :
             {"MMEM:DEL '" + name + "'", "MMEM:TRAN? '" + name + "'",
              "MMEM:COPY 'mine','" + name + "'", "MMEM:COPY '" + name + "','copied'",
              "MMEM:LOAD '" + name + "'", "MMEM:STOR '" + name + "'",
              "MMEM:STOR:LIM '" + name + "'"}) {
            // A name without extension stores under the kind's, not here.
            if (command.find("STOR") != std::string::npos &&
                (name.find('/') == std::string::npos || name[0] == '.'))
                continue;
            s.Send(command);
            EXPECT_EQ(Codes(s.Errors()), NotFound) << command << " " << name;
        }
    }
    EXPECT_EQ(Read(secret), "keep");
    // Only the pipe's existence is checked, since Read() would block on it.
    EXPECT_TRUE(QFileInfo(Home() + QStringLiteral("pipe")).exists());
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("copied")));
    EXPECT_EQ(host.Recalled, "-");
}

TEST(FileCommands, TransferCopyDeleteAndFolders)
{
    TFileHost host;
    TScpiSession s(host);
    // The length is given explicitly because the contents hold a zero byte, at which a plain C
    // string would end.
    Write(Home() + QStringLiteral("five"), QByteArray("a\nb\0c", 5));
    // The reply is a block: "#", the digit 8, eight digits of length, the five bytes and a
    // newline, 2 + 8 + 5 + 1 = 16 characters. Newline and zero byte inside the data pass
    // unchanged.
    EXPECT_EQ(s.Send("MMEM:TRAN? 'five'"), std::string("#800000005a\nb\0c\n", 16));
    // A missing file answers an empty line, readable without a time-out,
    // and the error; the next query in the message answers after it.
    EXPECT_EQ(s.Send("MMEM:TRAN? 'none'"), "\n");
    // Compared without Codes(), so the detail counts here too: the name as it was sent and the
    // system's reason.
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{
                              "-256,\"File name not found;none: No such file or directory\""}));
    // The refused query leaves an empty part before the semicolon that separates the replies,
    // hence 17 characters instead of 16.
    EXPECT_EQ(s.Send("MMEM:TRAN? '../x';TRAN? 'five'"), std::string(";#800000005a\nb\0c\n", 17));
    EXPECT_EQ(Codes(s.Errors()), NotFound);

    s.Send("MMEM:COPY 'five','sub/copy'");
    EXPECT_EQ(Codes(s.Errors()), Failed); // no such folder
    // Making a folder that already exists is no error. The leading colon of the last command
    // returns to the root of the command tree.
    s.Send("MMEM:MDIR 'sub';MDIR 'sub';:MMEM:COPY 'five','sub/copy'");
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(Read(Home() + QStringLiteral("sub/copy")), QByteArray("a\nb\0c", 5));
    s.Send("MMEM:COPY 'none','sub/copy'");
    EXPECT_EQ(Codes(s.Errors()), NotFound);
    s.Send("MMEM:DEL 'sub/copy'");
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("sub/copy")));
    s.Send("MMEM:DEL 'sub/copy'");
    EXPECT_EQ(Codes(s.Errors()), NotFound);
    // Only the last folder of a path is made: neither a nor a/b exists, so this fails where 'sub'
    // succeeded.
    s.Send("MMEM:MDIR 'a/b/c'");
    EXPECT_EQ(Codes(s.Errors()), Failed);
    s.Send("MMEM:CAT?");
    EXPECT_EQ(Codes(s.Errors()), Failed);
}

TEST(FileCommands, ACopyCutShortLeavesTheOldDestination)
{
    TFileHost host;
    TScpiSession s(host);
    // Cut in a full chunk, and in the small rest that is written only when
    // the copy is finished.
    const struct {
        // With 200000 bytes the limit strikes at 65536, with most of the file still to come. With
        // 70000 bytes it strikes 2000 bytes before the end, so an error that shows up only in the
        // last write has to be noticed as well.
        int Size;
        rlim_t Limit;
    } cases[] = {{200000, 65536}, {70000, 68000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Size);
        Write(Home() + QStringLiteral("big"), QByteArray(c.Size, 'x'));
        Write(Home() + QStringLiteral("old"), "old contents");
        // Only the copy runs under the limit. Writing "big" under it would already fail in the
        // test's own setup.
        UnderFileSizeLimit(c.Limit, [&] { s.Send("MMEM:COPY 'big','old'"); });
        EXPECT_EQ(Codes(s.Errors()), Failed);
        EXPECT_EQ(Read(Home() + QStringLiteral("old")), "old contents");
        // The two files are "big" and "old". Hidden files are counted too, because a temporary
        // file left by the failed copy could have a name that starts with a dot.
        EXPECT_EQ(QDir(Home()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST(FileCommands, StatesLimitsAndSegmentsRoundTrip)
{
    TFileHost host;
    TScpiSession s(host);
    s.Send("MMEM:STOR 'one'");
    EXPECT_EQ(Read(Home() + QStringLiteral("State/one.cfg")), "state");
    // Both loads run, but Recalled keeps only the last path. An empty name reaches the host as an
    // empty path, without folder or extension added.
    s.Send("MMEM:LOAD 'one';LOAD ''");
    EXPECT_EQ(host.Recalled, "");
    // A name that has its folder and extension already is taken relative to the home folder, and
    // the host receives the full path.
    s.Send("MMEM:LOAD 'State/one.cfg'");
    EXPECT_EQ(host.Recalled, (Home() + QStringLiteral("State/one.cfg")).toStdString());
    EXPECT_EQ(s.Errors(), NoErrors);
    s.Send("MMEM:LOAD 'two'");
    EXPECT_EQ(Codes(s.Errors()), NotFound);

    TMeasurement &t = host.Trace();
    t.LimitTest = true;
    s.Send("MMEM:STOR:LIM 'lim1';:MMEM:STOR:RLIM 'rip1'");
    EXPECT_TRUE(QFileInfo::exists(Home() + QStringLiteral("Limit/lim1.lim")));
    EXPECT_TRUE(QFileInfo::exists(Home() + QStringLiteral("Limit/rip1.rlm")));
    // Switched off between store and load, so that the true seen afterwards can only come from the
    // file.
    t.LimitTest = false;
    s.Send("MMEM:LOAD:LIM 'lim1'");
    EXPECT_TRUE(t.LimitTest);
    EXPECT_EQ(s.Errors(), NoErrors);
    s.Send("MMEM:LOAD:LIM 'nothing'");
    EXPECT_EQ(Codes(s.Errors()), NotFound);

    // The reference is taken before the load and read after it, so the load has to refill this
    // same range object. The 11 points are those the host was built with.
    TRange &r = *host.GetRange(0);
    s.Send("MMEM:STOR:SEGM 'seg1'");
    EXPECT_EQ(s.Errors(), NoErrors);
    s.Send("MMEM:LOAD:SEGM 'seg1'");
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(r.PointCount(), 11);
}

// A name of the full 255 bytes is stored (the save's temporary name stays
// short), and what a killed save left in that folder goes with it.
TEST(FileCommands, LongestNamesAreStored)
{
    TFileHost host;
    TScpiSession s(host);
    // Write() makes no folders, so the one for the stale file is made first.
    ASSERT_TRUE(QDir().mkpath(Home() + QStringLiteral("Limit")));
    const QString stale = Home() + QStringLiteral("Limit/.vorm-Ab12Cd");
    Write(stale, "half");
    host.Trace().LimitTest = true;
    // 251 characters and the four of ".lim" give exactly 255 bytes, which the assertion below
    // confirms before the result is judged.
    const std::string name(251, 'n');
    s.Send("MMEM:STOR:LIM '" + name + "'");
    EXPECT_EQ(s.Errors(), NoErrors);
    const QString stored =
        Home() + QStringLiteral("Limit/") + QString::fromStdString(name) + QStringLiteral(".lim");
    ASSERT_EQ(QFileInfo(stored).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_FALSE(QFileInfo::exists(stale));

    // A copy to such a name, new and over an existing file.
    const std::string longName(255, 'c');
    // The first pass creates the destination, the second replaces it. Different contents show that
    // the second copy really took effect.
    for (const char *contents : {"first", "second"}) {
        Write(Home() + QStringLiteral("source"), contents);
        s.Send("MMEM:COPY 'source','" + longName + "'");
        EXPECT_EQ(s.Errors(), NoErrors) << contents;
        EXPECT_EQ(Read(Home() + QString::fromStdString(longName)), contents);
    }
}

TEST(FileCommands, OptionsAndSuffixChecks)
{
    TFileHost host;
    TScpiSession s(host);
    // The rows build on each other. S1P? answers 2 after S2P 1,2 and 1 after S1P 1, so it follows
    // the type set last. The PLOS1 row then reads S2P? without having set it.
    const TReadBack cases[] = {
        {"MMEM:STOR:STYP CDST", "MMEM:STOR:STYP?", "CDST\n"},
        {"MMEM:STOR:SNP:FORM DB", "MMEM:STOR:SNP:FORM?", "DB\n"},
        {"MMEM:STOR:SNP:FORM MA", "MMEM:STOR:SNP:FORM?", "MA\n"},
        {"MMEM:STOR:SNP:TYPE:S2P 1,2", "MMEM:STOR:SNP:TYPE:S1P?", "2\n"},
        {"MMEM:STOR:SNP:TYPE:S1P 1", "MMEM:STOR:SNP:TYPE:S1P?", "1\n"},
        {"MMEM:STOR:PLOS1 'x'", "MMEM:STOR:SNP:TYPE:S2P?", "1,2\n"},
    };
    ExpectReadBack(s, cases);
    // The two PLOS loads name the same file, but PLOS2 reports the trace index and PLOS1 the file:
    // the index is checked before the file is looked for.
    const std::pair<const char *, const char *> refused[] = {
        {"MMEM:STOR:SNP:TYPE:S1P 2", "-222,\"Data out of range\""},
        {"MMEM:STOR:CKIT1 'k'", "-114,\"Header suffix out of range\""}, // no kit store
        {"MMEM:LOAD:SNP:TRAC2:MEM 'x'", "202,\"Invalid trace index\""},
        {"MMEM:LOAD:PLOS1 'x'", "-256,\"File name not found\""},
        {"MMEM:LOAD:PLOS2 'x'", "202,\"Invalid trace index\""},
        {"MMEM:LOAD:CHAN3:CAL 'c'", "201,\"Invalid channel index\""},
        {"MMEM:LOAD:SNP 'missing'", "-256,\"File name not found\""},
    };
    for (const auto &[command, error] : refused) {
        s.Send(command);
        EXPECT_EQ(Codes(s.Errors()), (std::vector<std::string>{error})) << command;
    }
    // The file is found but cannot be parsed, so the answer is an execution error and not a
    // missing name. The Touchstone folder has to exist by now, as Write() does not make it.
    Write(Home() + QStringLiteral("Touchstone/bad.s2p"), "# nonsense\n1 2\n");
    s.Send("MMEM:LOAD:SNP 'bad.s2p'");
    EXPECT_EQ(Codes(s.Errors()), Failed);
}
