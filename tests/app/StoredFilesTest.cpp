// The built program and the stored files it reads at its start and writes
// back at its end (the user's kit files, the settings, the cable list) when
// a file cannot be read, or not whole: the start names it, and the end
// never loses its bytes. The program runs as an ordinary user, as its users
// run it, where a file's mode decides what it can read.

#include "FreePort.h"
#include "LoopbackClient.h"
#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The program's SCPI port, with the patience a program under the
// sanitizers on a loaded machine needs.
struct TStoredFilesPeer : TLoopbackClient {
    explicit TStoredFilesPeer(std::uint16_t port) : TLoopbackClient(port) { WaitMs = 60000; }
};

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

void PutFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The files' modes back to readable, so that the test can compare bytes
// whoever runs it.
void MakeReadable(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        ::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0600);
}

// The one line that named the file came before the window was shown.
void ExpectNamedAtTheStart(const QString &log, const QString &path)
{
    const qsizetype line = log.indexOf(QStringLiteral("could not read \"%1\"").arg(path));
    EXPECT_GE(line, 0) << log.toStdString();
    EXPECT_LT(line, log.indexOf(QStringLiteral("shown"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("could not read \"%1\"").arg(path)), 1);
}

const QByteArray KitFile = "\xEF\xBB\xBF[CalKit]\r\nName=Lab kit A\r\nDescription=Made on the "
                           "bench\r\n\r\n[Short]\r\nStdType=0\r\nName=Short A\r\nL0=1.5E-12\r\n";

QByteArray FirstBytesZero(QByteArray bytes)
{
    for (qsizetype i = 0; i < 64 && i < bytes.size(); ++i)
        bytes[i] = '\0';
    return bytes;
}

} // namespace

// A kit file the program cannot read, or not whole: the start says so in
// one line, and after the end its bytes are still in the kit folder. A kit
// the user leaves alone keeps its file as it was.
TEST(StoredFiles, AKitFileThatCannotBeReadIsNamedAndKept)
{
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        mode_t Mode;
        bool RootsFile;
    };
    const TCase cases[] = {
        {"mode 000", KitFile, 0, false},
        {"another user's file", KitFile, 0600, true},
        {"the first 64 bytes zero", FirstBytesZero(KitFile), 0644, false},
        {"cut after its first line", QByteArray("\xEF\xBB\xBF[CalKit]\r\n"), 0644, false},
        {"empty", QByteArray(), 0644, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.RootsFile && ::geteuid() != 0)
            continue; // only root lays another user's file in one's home
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString kit = kits + QStringLiteral("/CalKit01.dat");
        PutFile(kit, c.Bytes);
        GiveToOrdinaryUser(data.path(), c.RootsFile ? QStringList{kit} : QStringList{});
        ASSERT_EQ(::chmod(QFile::encodeName(kit).constData(), c.Mode), 0);

        TProgramProcess program(data.path(), {}, BecomeOrdinaryUser);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
        ExpectNamedAtTheStart(program.Log, kit);
        MakeReadable(kits);
        EXPECT_EQ(FileBytes(kit), c.Bytes);
        EXPECT_FALSE(program.Log.contains(QStringLiteral("Calibration kits:")))
            << program.Log.toStdString();
    }
}

// Kits 1, 2 and 3 changed over the remote port while kit 1's file cannot be
// read: each kit is saved, and kit 1's old file is kept aside under the
// name its line gave.
TEST(StoredFiles, ChangedKitsAreEachSavedAndAnUnreadFileIsKeptAside)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
    const QString kit = kits + QStringLiteral("/CalKit01.dat");
    PutFile(kit, KitFile);
    GiveToOrdinaryUser(data.path());
    ASSERT_EQ(::chmod(QFile::encodeName(kit).constData(), 0), 0);
    const std::uint16_t port = FreePort();

    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                            BecomeOrdinaryUser);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    ExpectNamedAtTheStart(program.Log, kit);
    EXPECT_TRUE(program.Log.contains(QStringLiteral("\"%1.not-read\"").arg(kit)))
        << program.Log.toStdString();
    {
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        for (int n = 1; n <= 3; ++n)
            client.Send("SENS1:CORR:COLL:CKIT " + std::to_string(n) +
                        ";:SENS1:CORR:COLL:CKIT:LAB \"Bench kit " + std::to_string(n) + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n") << program.Log.toStdString();
    }
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
    EXPECT_FALSE(program.Log.contains(QStringLiteral("Calibration kits:")))
        << program.Log.toStdString();

    MakeReadable(kits);
    EXPECT_EQ(FileBytes(kit + QStringLiteral(".not-read")), KitFile);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(FileBytes(kits + QStringLiteral("/CalKit0%1.dat").arg(n))
                        .contains(QStringLiteral("Name=Bench kit %1\r\n").arg(n).toUtf8()))
            << n;
}

// A settings file or a cable list the start could not read whole: after the
// end each stored value is in its file still, or the old file is kept aside
// whole, and a line at the start named it. A folder name in the 8-bit code
// page in a file with the UTF-8 mark reads, and is saved, as the same
// letters.
TEST(StoredFiles, DamagedStoresAreKeptAsideAndEightBitLinesReadAsTheyStand)
{
    const QString folderName = QStringLiteral("Измерения");
    // Windows-1251 of the name.
    const QByteArray folderAnsi = "\xC8\xE7\xEC\xE5\xF0\xE5\xED\xE8\xFF";
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray view =
        "[ViewProperties]\r\nLeft=12\r\nTop=24\r\nWidth=786\r\nHeight=560\r\n"
        "[Power Meter]\r\nGpibAddress=9\r\n[Integrator]\r\nVisaTimeout=4321\r\n";
    const QByteArray cables = "[CableList]\r\nCount=1\r\n[Cable1]\r\nType=Bench lead\r\n"
                              "VelocityFactor=0.7\r\nLoss=0.25\r\nFrequency=2000\r\n";
    struct TCase {
        const char *Name;
        QByteArray Setup;  // after the mark and "[Common]" with the demo switch
        QByteArray Cables; // whole
        bool SetupKept, CablesKept;
    };
    const TCase cases[] = {
        {"the settings' first 64 bytes zero, a cable list of version 2",
         FirstBytesZero(bom + view) + "[Common]\r\nDemoMode=1\r\n",
         bom + "[CableList]\r\nVersion=2\r\nCount=1\r\n[Cable1]\r\nType=Bench lead\r\n", true,
         true},
        {"a cable list with its first 64 bytes zero, an 8-bit folder name",
         bom + view + "[Common]\r\nDemoMode=1\r\n[SavedPathes]\r\nSavePath2=@" + folderAnsi +
             "\r\n",
         FirstBytesZero(bom + cables), false, true},
        {"random bytes before the settings",
         QByteArray("\x01\x9c\x7f\x05garbage\x03\r\n", 12) + bom + view +
             "[Common]\r\nDemoMode=1\r\n",
         bom + cables, true, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString system = data.path() + QStringLiteral("/VORM/System/");
        const QString setupPath = system + QStringLiteral("Setup.dat");
        const QString cablesPath = system + QStringLiteral("Cables.dat");
        // The folder name's "@" stands for the temporary folder, where the
        // folder is.
        QByteArray setup = c.Setup;
        setup.replace('@', QFile::encodeName(data.path()) + '/');
        ASSERT_TRUE(QDir(data.path()).mkdir(folderName));
        PutFile(setupPath, setup);
        PutFile(cablesPath, c.Cables);
        GiveToOrdinaryUser(data.path());

        TProgramProcess program(data.path(), {}, BecomeOrdinaryUser);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
        EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done")));

        struct TStore {
            QString Path;
            QByteArray Laid;
            bool Kept;
        };
        for (const TStore &s :
             {TStore{setupPath, setup, c.SetupKept}, TStore{cablesPath, c.Cables, c.CablesKept}}) {
            SCOPED_TRACE(s.Path.toStdString());
            const QString copy = s.Path + QStringLiteral(".not-read");
            if (s.Kept) {
                ExpectNamedAtTheStart(program.Log, s.Path);
                EXPECT_EQ(FileBytes(copy), s.Laid);
            } else {
                EXPECT_FALSE(program.Log.contains(s.Path)) << program.Log.toStdString();
                EXPECT_FALSE(QFile::exists(copy));
            }
        }
        if (!c.SetupKept) {
            // The values of the healthy settings file that the run leaves
            // alone are in it still (the window writes its own bounds).
            const QString text = QString::fromUtf8(FileBytes(setupPath));
            for (const char *line : {"GpibAddress=9", "VisaTimeout=4321"})
                EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
            EXPECT_TRUE(text.contains(QStringLiteral("SavePath2=") + data.path() +
                                      QLatin1Char('/') + folderName))
                << text.toStdString();
        }
    }
}
