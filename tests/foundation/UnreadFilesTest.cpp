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
