#include "FileReplace.h"
#include "ChildProcess.h"
#include "Exceptions.h"
#include "FastIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The exit code of a child that cannot set its case up here.
constexpr int CannotSetUp = 77;

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// As text the test output can show.
std::string Expected(const QString &path, const char *reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(path, QString::fromLatin1(reason))
        .toStdString();
}

// Saves a store with many keys over the settings file in folder (args[1])
// and writes to the report file (args[2]) the error's message, then "old"
// when the old file is whole and "clean" when no temporary file is left.
int SaveAndReport()
{
    const QStringList args = QCoreApplication::arguments();
    const QString folder = args.value(1);
    const QString path = folder + QStringLiteral("/Setup.dat");
    const QByteArray old = ReadFile(path);
    QString report;
    try {
        TFastIni ini(path);
        for (int i = 0; i < 2000; ++i)
            ini.WriteInteger(QStringLiteral("S"), QStringLiteral("Key%1").arg(i), i);
        ini.UpdateFile();
        report = QStringLiteral("saved");
    } catch (const Exception &e) {
        report = e.Message();
    }
    if (ReadFile(path) == old)
        report += QStringLiteral("\nold");
    if (QDir(folder).entryList({QStringLiteral("Setup.dat*")}, QDir::Files | QDir::Hidden) ==
        QStringList{QStringLiteral("Setup.dat")})
        report += QStringLiteral("\nclean");
    QFile out(args.value(2));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(report.toUtf8());
    return 0;
}

} // namespace

// A disk that is full: a small file system of its own in a mount namespace
// of this child alone, filled up before the save.
VORM_CHILD_MODE(SaveOnAFullDisk)
{
    const QByteArray folder = QFile::encodeName(QCoreApplication::arguments().value(1));
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
        return CannotSetUp;
    if (!WriteFile(QString::fromLocal8Bit(folder) + QStringLiteral("/Setup.dat"),
                   "[S]\r\nk=old\r\n"))
        return CannotSetUp;
    const QByteArray filler = folder + "/filler";
    const int fd = open(filler.constData(), O_WRONLY | O_CREAT, 0600);
    const QByteArray block(4096, 'x');
    while (write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    close(fd);
    return SaveAndReport();
}

// A user without write access to the folder; root first becomes nobody.
VORM_CHILD_MODE(SaveWithoutWriteAccess)
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return CannotSetUp;
    return SaveAndReport();
}

TEST(FileReplace, ErrorsNameTheFileAndTheSystemsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("plain")), "x"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder/Setup.dat/inside"))));
    struct Case {
        QString path;
        const char *reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("plain/Setup.dat")), "Not a directory"},
        {dir.filePath(QStringLiteral("missing/Setup.dat")), "No such file or directory"},
        {dir.filePath(QStringLiteral("folder/Setup.dat")), "Is a directory"},
    };
    for (const Case &c : cases) {
        try {
            ReplaceFile(c.path, "[S]\r\n");
            ADD_FAILURE() << c.reason << ": reported success";
        } catch (const EFCreateError &e) {
            EXPECT_EQ(e.Message().toStdString(), Expected(c.path, c.reason));
        }
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("folder"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{})
        << "no temporary file is left behind";
}

TEST(FileReplace, AFullDiskIsReportedAsSuchAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    const int rc = RunChild("SaveOnAFullDisk", {disk, report});
    if (rc == CannotSetUp)
        GTEST_SKIP() << "no small file system can be mounted here";
    ASSERT_EQ(rc, 0);
    // Not "Writing canceled by application": the real cause.
    EXPECT_EQ(ReadFile(report).toStdString(),
              Expected(disk + QStringLiteral("/Setup.dat"), "No space left on device") +
                  "\nold\nclean");
}

TEST(FileReplace, MissingWriteAccessIsReportedAsSuch)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/Setup.dat"), "[S]\r\nk=old\r\n"));
    // Others may pass through and read, nobody may write into the folder.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    chmod(QFile::encodeName(folder + QStringLiteral("/Setup.dat")).constData(), 0644);
    chmod(QFile::encodeName(folder).constData(), 0555);
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    // The child writes its report into a file that nobody may otherwise make.
    ASSERT_TRUE(WriteFile(report, {}));
    chmod(QFile::encodeName(report).constData(), 0666);
    const int rc = RunChild("SaveWithoutWriteAccess", {folder, report});
    chmod(QFile::encodeName(folder).constData(), 0755);
    if (rc == CannotSetUp)
        GTEST_SKIP() << "cannot become another user";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(report).toStdString(),
              Expected(folder + QStringLiteral("/Setup.dat"), "Permission denied") +
                  "\nold\nclean");
}

// A save that was killed leaves its temporary file beside the settings file;
// the next successful save in that folder removes it, and nothing else: a
// copy the user keeps beside the file, whatever its name, stays.
TEST(FileReplace, LeftoversOfKilledSavesGoWithTheNextSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setup.dat"));
    const QStringList leftovers = {".vorm-aB3xZ9", ".vorm-QWERTY"};
    const QStringList kept = {"Setup.dat.backup", "Setup.dat.before", "Setup.dat.sept23",
                              "Setup.dat.orig01", "Setup.dat.aB3xZ9", "Setup.dat.bak",
                              ".vorm-aB3xZ",      ".vorm-aB3xZ9a",    ".vorm-aB3-Z9",
                              "x.vorm-aB3xZ9",    ".vorm-Live01"};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(WriteFile(dir.filePath(name), "[S]\r\nhalf"));
    // A save that runs right now in another process holds its file.
    const int live =
        open(QFile::encodeName(dir.filePath(QStringLiteral(".vorm-Live01"))).constData(),
             O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    // A link of the pattern is no file of ours to remove.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("target")), "keep"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target")),
                            dir.filePath(QStringLiteral(".vorm-Link01"))));

    ReplaceFile(path, "[S]\r\nk=1\r\n");
    close(live);

    EXPECT_EQ(ReadFile(path), "[S]\r\nk=1\r\n");
    QStringList expected = kept + QStringList{"Setup.dat", ".vorm-Link01", "target"};
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              expected);
    for (const QString &name : kept)
        EXPECT_EQ(ReadFile(dir.filePath(name)), "[S]\r\nhalf") << name.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("target"))), "keep");
}

// A settings file kept elsewhere through a link stays there, a link, and
// keeps its permissions.
TEST(FileReplace, ALinkedFileIsWrittenWhereTheLinkPoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home/System"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    const QString real = dir.filePath(QStringLiteral("elsewhere/my.dat"));
    ASSERT_TRUE(WriteFile(real, "[S]\r\nk=old\r\n"));
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("elsewhere/.vorm-Zz0000")), "half"));
    const QString link = dir.filePath(QStringLiteral("home/System/Setup.dat"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../elsewhere/my.dat"), link));

    TFastIni ini(link);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), QStringLiteral("old"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    ini.UpdateFile();

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TFastIni(link).ReadString(QStringLiteral("S"), QStringLiteral("k"), {}),
              QStringLiteral("new"));
    struct stat st = {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const QDir elsewhere(dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(elsewhere.entryList(QDir::Files | QDir::Hidden), QStringList{"my.dat"});
}
