#include "UnreadFiles.h"
#include "ChildProcess.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FileReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int UnreadCannotSetUp = 77;

QByteArray UnreadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

bool PutUnreadBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

ino_t Inode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// In the child, as the ordinary user: notes and replaces the files given
// (args[1..]), each of which that user cannot read. 0 when every
// replacement succeeded and can be read.
int ReplaceUnreadableFiles()
{
    const QStringList args = QCoreApplication::arguments();
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return UnreadCannotSetUp;
    int failures = 0;
    for (const QString &path : args.mid(1)) {
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            return UnreadCannotSetUp; // the user can read it after all
        NoteUnreadFile(path, QStringLiteral("Permission denied"));
        try {
            ReplaceFile(path, "[S]\r\nk=new\r\n");
        } catch (const Exception &) {
            ++failures;
        }
        if (UnreadBytes(path) != "[S]\r\nk=new\r\n")
            ++failures;
    }
    return failures;
}

} // namespace

VORM_CHILD_MODE(ReplaceUnreadableFiles)
{
    return ReplaceUnreadableFiles();
}

// The first replacement of a noted file keeps the old file beside it, under
// a name no file has; the ones after it keep nothing more. A file no owner
// noted, and one that is not there, are written as always.
TEST(UnreadFiles, TheFirstReplacementKeepsTheOldFileBesideIt)
{
    QTemporaryDir dir;
    const QString setup = dir.filePath(QStringLiteral("Setup.dat"));
    const QString cables = dir.filePath(QStringLiteral("Cables.dat"));
    const QString plain = dir.filePath(QStringLiteral("Plain.dat"));
    const QString missing = dir.filePath(QStringLiteral("Missing.dat"));
    ASSERT_TRUE(PutUnreadBytes(setup, "old setup"));
    ASSERT_TRUE(PutUnreadBytes(setup + QStringLiteral(".not-read"), "an earlier copy"));
    ASSERT_TRUE(PutUnreadBytes(cables, "old cables"));
    ASSERT_TRUE(PutUnreadBytes(plain, "old plain"));
    const ino_t setupInode = Inode(setup);

    for (const QString &path : {setup, cables, missing})
        NoteUnreadFile(path, QStringLiteral("bytes that are not text"));
    EXPECT_TRUE(IsUnreadFile(dir.path() + QStringLiteral("/./Setup.dat")));
    EXPECT_FALSE(IsUnreadFile(plain));
    EXPECT_EQ(UnreadCopyName(setup), setup + QStringLiteral(".not-read-2"));

    ReplaceFile(setup, "new setup");
    ReplaceFile(setup, "newer setup");
    ReplaceFile(plain, "new plain");
    ReplaceFile(missing, "new missing");
    // Removed by a store that holds nothing any more.
    TFastIni(cables).UpdateFile();

    EXPECT_EQ(UnreadBytes(setup), "newer setup");
    EXPECT_EQ(UnreadBytes(setup + QStringLiteral(".not-read")), "an earlier copy");
    EXPECT_EQ(UnreadBytes(setup + QStringLiteral(".not-read-2")), "old setup");
    // The old file itself, not a copy of what could be read of it.
    EXPECT_EQ(Inode(setup + QStringLiteral(".not-read-2")), setupInode);
    EXPECT_FALSE(QFile::exists(cables));
    EXPECT_EQ(UnreadBytes(cables + QStringLiteral(".not-read")), "old cables");
    EXPECT_EQ(UnreadBytes(missing), "new missing");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Cables.dat.not-read", "Missing.dat", "Plain.dat", "Setup.dat",
                           "Setup.dat.not-read", "Setup.dat.not-read-2"}));
}

// Files the user cannot read: the user's own at mode 000 (linked) and, where
// the tests run as root, root's in the user's folder (renamed, since the
// system refuses to link another user's file). Both are replaced by files
// their owner can read, and their old bytes are kept.
TEST(UnreadFiles, FilesTheUserCannotReadAreKeptAsideAndReplaced)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("CalKit01.dat"));
    const QString roots = dir.filePath(QStringLiteral("CalKit02.dat"));
    ASSERT_TRUE(PutUnreadBytes(own, "own kit"));
    QStringList files{own};
    if (::geteuid() == 0) {
        ASSERT_TRUE(PutUnreadBytes(roots, "root's kit"));
        ASSERT_EQ(::chmod(QFile::encodeName(roots).constData(), 0600), 0);
        files << roots;
        for (const QString &path : {dir.path(), own})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0), 0);

    const int code = RunChild("ReplaceUnreadableFiles", files);
    if (code == UnreadCannotSetUp)
        GTEST_SKIP() << "the files can be read here by whoever runs the tests";
    EXPECT_EQ(code, 0);
    ::chmod(QFile::encodeName(own + QStringLiteral(".not-read")).constData(), 0600);
    EXPECT_EQ(UnreadBytes(own + QStringLiteral(".not-read")), "own kit");
    if (files.size() > 1) {
        EXPECT_EQ(UnreadBytes(roots + QStringLiteral(".not-read")), "root's kit");
    }
}

// Values of a settings file that could not be read, named one by one: each
// value once in a line of its own. A copy an earlier run kept that holds
// every value named, in its section, stands for the file, and the next
// replacement keeps no other; a value it does not hold (another text, or
// the same key in another section), or damage of the file itself, gets the
// file kept aside again.
TEST(UnreadFiles, AnEarlierCopyStandsForAFileOnlyWhileItHoldsEveryValueNamed)
{
    struct TValue {
        const char *Section, *Key, *Text;
    };
    struct TCase {
        const char *Name;
        std::vector<TValue> Values; // each noted twice
        bool Damaged;               // noted as a whole after the values
        bool KeptAgain;
    };
    const TCase cases[] = {
        {"held", {{"A", "x", "1O"}, {"A", "y", "2O"}}, false, false},
        {"one value not held", {{"A", "x", "1O"}, {"B", "z", "3O"}}, false, true},
        {"another text", {{"A", "x", "1o"}}, false, true},
        {"another section", {{"B", "x", "1O"}}, false, true},
        {"the file damaged too", {{"A", "x", "1O"}}, true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ForgetUnreadFiles();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Setup.dat"));
        const QByteArray laid = "[A]\r\nx=1O\r\ny=2O\r\n[B]\r\nx=1o\r\nz=3O\r\n";
        const QByteArray earlier = "\xEF\xBB\xBF[A]\r\nx=1O\r\ny=2O\r\n";
        ASSERT_TRUE(PutUnreadBytes(file, laid));
        ASSERT_TRUE(PutUnreadBytes(file + QStringLiteral(".not-read"), earlier));

        testing::internal::CaptureStderr();
        for (int twice = 0; twice < 2; ++twice)
            for (const TValue &v : c.Values)
                NoteUnreadFileValue(file, QLatin1String(v.Section), QLatin1String(v.Key),
                                    QLatin1String(v.Text),
                                    QStringLiteral("[%1] %2=%3").arg(v.Section, v.Key, v.Text));
        if (c.Damaged)
            NoteUnreadFile(file, QStringLiteral("bytes that are not text"));
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        for (const TValue &v : c.Values)
            EXPECT_EQ(said.count(QStringLiteral("(%1)").arg(
                          QStringLiteral("[%1] %2=%3").arg(v.Section, v.Key, v.Text))),
                      1)
                << said.toStdString();
        EXPECT_EQ(said.count(QLatin1Char('\n')),
                  static_cast<qsizetype>(c.Values.size()) + (c.Damaged ? 1 : 0))
            << said.toStdString();
        EXPECT_TRUE(IsUnreadFile(file));

        ReplaceFile(file, "new");
        ReplaceFile(file, "newer");
        EXPECT_EQ(UnreadBytes(file), "newer");
        EXPECT_EQ(UnreadBytes(file + QStringLiteral(".not-read")), earlier);
        EXPECT_EQ(UnreadBytes(file + QStringLiteral(".not-read-2")),
                  c.KeptAgain ? laid : QByteArray("(cannot be read)"));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".not-read-3")));
    }
    ForgetUnreadFiles();
}
