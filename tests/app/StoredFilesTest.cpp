// The built program and the stored files it reads at its start and writes
// back at its end (the user's kit files, the settings, the cable list) when
// a file cannot be read, or not whole: the start names it, and the end
// never loses its bytes. The program runs as an ordinary user, as its users
// run it, where a file's mode decides what it can read.

#include "CalibrationCommands.h"
#include "FreePort.h"
#include "LoopbackClient.h"
#include "PrivateBus.h"
#include "ProgramProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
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

// The one line that named the file came before the window was shown (or
// before the instrument connected, for the plug-ins, which the program
// looks for once its window is there).
void ExpectNamedAtTheStart(const QString &log, const QString &path,
                           const QString &before = QStringLiteral("shown"))
{
    const qsizetype line = log.indexOf(QStringLiteral("could not read \"%1\"").arg(path));
    EXPECT_GE(line, 0) << log.toStdString();
    EXPECT_LT(line, log.indexOf(before)) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("could not read \"%1\"").arg(path)), 1);
}

const QByteArray KitFile = "\xEF\xBB\xBF[CalKit]\r\nName=Lab kit A\r\nDescription=Made on the "
                           "bench\r\n\r\n[Short]\r\nStdType=0\r\nName=Short A\r\nL0=1.5E-12\r\n";

// KitFile framed as the program writes its files: a first line of its own,
// and the last line, "; End of file", that marks the file whole.
const QByteArray FramedKitFile = "\xEF\xBB\xBF; Written by VORM: the file is whole only while it "
                                 "ends with the line \"; End of file\".\r\n" +
                                 KitFile.mid(3) + "\r\n; End of file\r\n";

QByteArray FirstBytesZero(QByteArray bytes)
{
    for (qsizetype i = 0; i < 64 && i < bytes.size(); ++i)
        bytes[i] = '\0';
    return bytes;
}

// One run of the program as the ordinary user, with its SCPI server on: the
// commands sent once it is connected, then the end, by SIGTERM or by the
// remote "SYST:TERM". The run's log.
QString RunOnce(const QString &data, const std::vector<std::string> &commands = {},
                bool endByCommand = false, const TChildSetup &setup = OrdinaryUserSetup())
{
    const std::uint16_t port = FreePort();
    TProgramProcess program(data, {QStringLiteral("-EnableSocket:%1").arg(port)}, setup);
    EXPECT_TRUE(program.Started);
    EXPECT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    if (!commands.empty() || endByCommand) {
        TStoredFilesPeer client(port);
        EXPECT_TRUE(client.Connected);
        for (const std::string &command : commands)
            client.Send(command);
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n") << program.Log.toStdString();
        if (endByCommand)
            client.Send("SYST:TERM\n");
    }
    const int status = endByCommand ? program.Exit(60) : program.End(SIGTERM, 60);
    EXPECT_EQ(status, 0) << program.Log.toStdString();
    return program.Log;
}

QByteArray Utf16WithoutMark(const QByteArray &text)
{
    QByteArray wide;
    for (const char c : text)
        wide.append(c).append('\0');
    return wide;
}

// The names in a folder that hold ".not-read".
QStringList CopiesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.not-read*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Copies the user keeps beside the files the program stores, under names of
// the user's choosing: after a run that saves those files, and ends by a
// remote command, each copy is there, byte for byte.
TEST(StoredFiles, CopiesTheUserKeepsBesideTheStoredFilesStay)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    PutFile(home + QStringLiteral("CalKit/CalKit01.dat"), KitFile);
    const std::map<QString, QByteArray> copies = {
        {QStringLiteral("System/Setup.dat.backup"), "[Common]\r\nDemoMode=1\r\n"},
        {QStringLiteral("System/Setup.dat.before"), "[Common]\r\nDemoMode=1\r\nOld=1\r\n"},
        {QStringLiteral("System/Setup.dat.sept23"), "September"},
        {QStringLiteral("CalKit/CalKit01.dat.backup"), KitFile},
        {QStringLiteral("CalKit/CalKit01.dat.orig01"), KitFile + "; original\r\n"},
        {QStringLiteral("State/Autosave.cfg.backup"), "a state kept by hand"},
    };
    for (const auto &[name, bytes] : copies)
        PutFile(home + name, bytes);
    GiveToOrdinaryUser(data.path());

    const QString log = RunOnce(
        data.path(), {"SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:LAB \"Bench kit 1\"\n"}, true);
    // The files beside them were written.
    EXPECT_TRUE(
        FileBytes(home + QStringLiteral("CalKit/CalKit01.dat")).contains("Name=Bench kit 1"))
        << log.toStdString();
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("State/Autosave.cfg")));
    for (const auto &[name, bytes] : copies)
        EXPECT_EQ(FileBytes(home + name), bytes) << name.toStdString();
}

// What the program writes reads back whole at its next start: a kit label
// with a control character, set over the remote port, and a settings file
// in UTF-16 without a mark kept aside once. Five runs: the settings' old
// file is kept once, named at the first start only, and nothing else is
// kept aside.
TEST(StoredFiles, WhatTheProgramWroteReadsWholeRunAfterRun)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString home = data.path() + QStringLiteral("/VORM/");
    const QString setup = home + QStringLiteral("System/Setup.dat");
    const QByteArray wide =
        Utf16WithoutMark("[Common]\r\nDemoMode=1\r\n[Power Meter]\r\nGpibAddress=9\r\n");
    PutFile(setup, wide);
    GiveToOrdinaryUser(data.path());

    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::string> commands;
        if (run == 1)
            commands.push_back("SENS1:CORR:COLL:CKIT 3;:SENS1:CORR:COLL:CKIT:LAB \"Kit\x1b"
                               "A\"\n");
        const QString log = RunOnce(data.path(), commands);
        EXPECT_EQ(log.count(QStringLiteral("could not read")), run == 1 ? 1 : 0)
            << log.toStdString();
        if (run == 1)
            ExpectNamedAtTheStart(log, setup);
    }
    EXPECT_EQ(CopiesIn(home + QStringLiteral("System")), QStringList{"Setup.dat.not-read"});
    EXPECT_EQ(FileBytes(setup + QStringLiteral(".not-read")), wide);
    EXPECT_TRUE(FileBytes(setup).contains("GpibAddress=9\r\n"));
    EXPECT_EQ(CopiesIn(home + QStringLiteral("CalKit")), QStringList{});
    EXPECT_TRUE(FileBytes(home + QStringLiteral("CalKit/CalKit03.dat")).contains("Name=Kit A\r\n"));
}

// Damage the reader once took for text: a later section header cut short, a
// key that lost its '=', a section given twice, a cable count that is no
// number, a kit of the other layout, and a damaged plug-in label file.
// After a plain run every value is in its file still, or the old file is
// kept aside whole, and a line at the start named it.
TEST(StoredFiles, DamageOfEveryKindIsNamedAtTheStartAndKept)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray plugins = "[Plugins]\r\nmeasure=Bench measurement\r\n";
    struct TCase {
        const char *Name;
        std::map<QString, QByteArray> Files; // under VORM/
    };
    const TCase cases[] = {
        {"headers cut short",
         {{"System/Setup.dat", bom +
                                   "[Common]\r\nDemoMode=1\r\n[View\r\nLeft=12\r\nTop=24\r\n"
                                   "Width=786\r\nHeight=560\r\n[Power Meter]\r\nGpibAddress=9\r\n"},
          {"System/Cables.dat", bom + "[CableList]\r\nCount=2\r\n[Cable1]\r\nType=Lead\r\n"
                                      "[Cable2\r\nType=Measured\r\nVelocityFactor=0.66\r\n"},
          {"CalKit/CalKit01.dat", "[CalKit]\r\nName=Lab kit A\r\n[Sho\r\nStdType=0\r\n"
                                  "Name=Short A\r\nL0=1.5E-12\r\n"},
          {"CalKit/CalKit02.dat", "[CalKit]\r\nLabel=PX kit\r\nDescription=from PX\r\n[CLSs]\r\n"
                                  "Open[0][0]=2\r\nOpen[1][0]=5\r\n[STD02]\r\nStdType=0\r\n"
                                  "Label=Open A\r\nC0=1e-15\r\n[STD05]\r\nStdType=0\r\n"
                                  "Label=Open C\r\nC1=-2e-27\r\n"},
          {"Plugins/Plugins.ini", "[Plugi\r\nmeasure=Bench measurement\r\n"}}},
        {"keys without '=', a count that is no number, NULs",
         {{"System/Setup.dat", bom + "[Common]\r\nDemoMode=1\r\n[Power Meter]\r\nGpibAddress 9\r\n"
                                     "VisaTimeout=4321\r\n"},
          {"System/Cables.dat", bom + "[CableList]\r\nCount=l5\r\n[Cable15]\r\nType=Far\r\n"},
          {"CalKit/CalKit01.dat", "[CalKit]\r\nName=Lab kit B\r\n[Short]\r\nStdType=0\r\n"
                                  "L0 2E-12\r\nL1=1E-24\r\n"},
          {"Plugins/Plugins.ini", QByteArray(16, '\0') + plugins}}},
        {"sections twice, UTF-16, no standard to take",
         {{"System/Setup.dat", bom + "[Common]\r\nDemoMode=1\r\n[Power Meter]\r\nGpibAddress=9\r\n"
                                     "[Common]\r\nAutoSave=1\r\n"},
          {"System/Cables.dat", bom + "[CableList]\r\nCount=1\r\n[Cable1]\r\nType=Lead\r\n"
                                      "[Cable1]\r\nLoss=0.5\r\n"},
          {"CalKit/CalKit01.dat", "[CalKit]\r\nLabel=Strange\r\n[STD02]\r\nStdType=0\r\n"},
          {"Plugins/Plugins.ini", Utf16WithoutMark(plugins)}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString home = data.path() + QStringLiteral("/VORM/");
        for (const auto &[name, bytes] : c.Files)
            PutFile(home + name, bytes);
        // A plug-in, so that its labels are written back at the end.
        const QString plugin = home + QStringLiteral("Plugins/measure");
        PutFile(plugin, "#!/bin/sh\n");
        ASSERT_TRUE(QFile::setPermissions(plugin, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        GiveToOrdinaryUser(data.path());

        const QString log = RunOnce(data.path());
        for (const auto &[name, bytes] : c.Files) {
            SCOPED_TRACE(name.toStdString());
            const QString path = home + name;
            ExpectNamedAtTheStart(log, path, QStringLiteral("connected"));
            const QString copy = path + QStringLiteral(".not-read");
            EXPECT_TRUE(FileBytes(copy) == bytes || FileBytes(path) == bytes)
                << FileBytes(path).toStdString();
        }
    }
}

namespace
{

// Runs of the program on the home in data, each ended by the remote command
// or by SIGTERM as ends says: the file at path stays as laid byte for byte,
// nothing names it and no copy of it is kept in its folder.
void ExpectLaidThroughPlainRuns(const QString &data, const QString &path, const QByteArray &laid,
                                std::initializer_list<bool> ends)
{
    const QFileInfo file(path);
    for (const bool byCommand : ends) {
        SCOPED_TRACE(byCommand);
        const QString log = RunOnce(data, {}, byCommand);
        EXPECT_FALSE(log.contains(file.fileName())) << log.toStdString();
        EXPECT_EQ(FileBytes(path), laid);
        EXPECT_EQ(CopiesIn(file.path()), QStringList{});
    }
}

} // namespace

// The plug-ins' label file as the user laid it, with a comment and the
// label of a plug-in that is not there now: runs of the program that end by
// the remote command or by SIGTERM leave it byte for byte, say nothing of
// it and keep no copy.
TEST(StoredFiles, ThePluginLabelsStayAsLaidThroughPlainRuns)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString folder = data.path() + QStringLiteral("/VORM/Plugins");
    const QString path = folder + QStringLiteral("/Plugins.ini");
    const QByteArray laid = "; labels for the bench\r\n[Plugins]\r\ntool=My tool\r\n"
                            "old=Sweep logger (reinstall)\r\n";
    PutFile(path, laid);
    const QString plugin = folder + QStringLiteral("/tool");
    PutFile(plugin, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(plugin, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    GiveToOrdinaryUser(data.path());
    ExpectLaidThroughPlainRuns(data.path(), path, laid, {true, false, true});
}

// The settings file as the user laid it, with a comment: runs that change
// nothing the user set, ended by the remote command or by SIGTERM, leave it
// byte for byte and keep no copy. The window the start placed on this
// screen (here the offscreen platform's, too small for the default
// bounds) is no place the user gave it.
TEST(StoredFiles, RunsThatChangeNothingLeaveTheSettingsFileAsLaid)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString system = data.path() + QStringLiteral("/VORM/System");
    const QString path = system + QStringLiteral("/Setup.dat");
    const QByteArray laid = "; the bench analyser\r\n[Common]\r\nDemoMode=1\r\n";
    PutFile(path, laid);
    GiveToOrdinaryUser(data.path());
    ExpectLaidThroughPlainRuns(data.path(), path, laid, {false, true, false});
}

// A cable list the user cannot open and a folder where a kit file belongs
// are named at the start, not first at the end.
TEST(StoredFiles, StoresThatCannotBeOpenedAreNamedAtTheStart)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    const QString cables = home + QStringLiteral("System/Cables.dat");
    PutFile(cables, "[CableList]\r\nCount=1\r\n[Cable1]\r\nType=Lead\r\n");
    const QString folder = home + QStringLiteral("CalKit/CalKit04.dat");
    ASSERT_TRUE(QDir().mkpath(folder));
    GiveToOrdinaryUser(data.path());
    ASSERT_EQ(::chmod(QFile::encodeName(cables).constData(), 0), 0);

    const QString log = RunOnce(data.path());
    ExpectNamedAtTheStart(log, cables);
    EXPECT_TRUE(
        log.contains(QStringLiteral("could not read \"%1\" (Permission denied)").arg(cables)))
        << log.toStdString();
    const qsizetype line = log.indexOf(QStringLiteral("\"%1\" is a folder").arg(folder));
    EXPECT_GE(line, 0) << log.toStdString();
    EXPECT_LT(line, log.indexOf(QStringLiteral("shown"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Root's damaged settings file (left by a start under sudo) and root's kit
// file the user cannot read, in the user's folders, on a disk that takes no
// more than 64 bytes a file: the end cannot write them, and both are still
// under their names, root's, byte for byte. A start that finds a kit file
// gone and root's copy of it kept aside names the copy.
TEST(StoredFiles, RootsFilesStayUnderTheirNamesWhenTheirSaveFails)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root lays another user's file in one's home";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString home = data.path() + QStringLiteral("/VORM/");
    const QString setup = home + QStringLiteral("System/Setup.dat");
    const QString kit = home + QStringLiteral("CalKit/CalKit01.dat");
    const QByteArray setupBytes = "[Common]\r\nDemoMode=1\r\nNote=\x01\r\n[Power Meter]\r\n"
                                  "GpibAddress=9\r\nVisaTimeout=4321\r\n";
    PutFile(setup, setupBytes);
    PutFile(kit, KitFile);
    GiveToOrdinaryUser(data.path(), {setup, kit});
    ASSERT_EQ(::chmod(QFile::encodeName(setup).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(kit).constData(), 0600), 0);

    const QString log =
        RunOnce(data.path(), {"SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:LAB \"Bench kit 1\"\n"},
                false, [] {
                    TChildSetup setup = OrdinaryUserSetup();
                    setup.Limits = {{RLIMIT_FSIZE, 64}};
                    return setup;
                }());
    ExpectNamedAtTheStart(log, setup);
    ExpectNamedAtTheStart(log, kit);
    for (const auto &[path, bytes] : {std::pair{setup, setupBytes}, std::pair{kit, KitFile}}) {
        SCOPED_TRACE(path.toStdString());
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << log.toStdString();
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(FileBytes(path), bytes);
        EXPECT_EQ(CopiesIn(QFileInfo(path).path()), QStringList{}) << log.toStdString();
    }

    // A save killed between the rename and the write.
    ASSERT_EQ(::rename(QFile::encodeName(kit).constData(),
                       QFile::encodeName(kit + QStringLiteral(".not-read")).constData()),
              0);
    const QString next = RunOnce(data.path());
    const QString line =
        QStringLiteral("VORM: \"%1\" is missing; its old file is kept as \"%1.not-read\"").arg(kit);
    EXPECT_EQ(next.count(line), 1) << next.toStdString();
    EXPECT_LT(next.indexOf(line), next.indexOf(QStringLiteral("shown")));
}

// A settings file in a folder the user may not search, or behind a link to
// a drive that is not mounted, is not taken for absent: the start ends with
// 1 and one line naming it and the reason, and the file stays as it was.
TEST(StoredFiles, ASettingsFileThatCannotBeReachedEndsTheStart)
{
    for (const char *closed : {"/VORM/System", "/VORM"}) {
        SCOPED_TRACE(closed);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString setup = data.path() + QStringLiteral("/VORM/System/Setup.dat");
        const QByteArray bytes = FileBytes(setup);
        GiveToOrdinaryUser(data.path());
        const QByteArray folder = QFile::encodeName(data.path() + QLatin1String(closed));
        ASSERT_EQ(::chmod(folder.constData(), 0), 0);

        TProgramProcess program(data.path(), {}, OrdinaryUserSetup());
        ASSERT_TRUE(program.Started);
        EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
        EXPECT_EQ(
            program.Log.count(
                QStringLiteral("Error: Cannot open file \"%1\". Permission denied\n").arg(setup)),
            1)
            << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("VORM: ")), 0) << program.Log.toStdString();
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        EXPECT_EQ(FileBytes(setup), bytes);
        EXPECT_EQ(QDir(QFileInfo(setup).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Setup.dat"});
    }

    // The settings' folder a link to a drive that is not mounted.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString system = data.path() + QStringLiteral("/VORM/System");
    const QString drive = data.path() + QStringLiteral("/drive/VORM/System");
    ASSERT_TRUE(QDir(system).removeRecursively());
    ASSERT_TRUE(QFile::link(drive, system));
    GiveToOrdinaryUser(data.path());
    TProgramProcess program(data.path(), {}, OrdinaryUserSetup());
    ASSERT_TRUE(program.Started);
    EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
    EXPECT_EQ(
        program.Log.count(QStringLiteral("Error: Cannot open file \"%1/Setup.dat\". \"%1\" is "
                                         "a link to \"%2\", which cannot be reached: No "
                                         "such file or directory\n")
                              .arg(system, drive)),
        1)
        << program.Log.toStdString();
    EXPECT_EQ(program.Log.count(QStringLiteral("VORM: ")), 0) << program.Log.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(system), drive);
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/drive")));
}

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
        {"as the program writes it, cut at a line end", FramedKitFile.chopped(17), 0644, false},
        {"as the program writes it, cut in a value", FramedKitFile.chopped(23), 0644, false},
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

        TProgramProcess program(data.path(), {}, OrdinaryUserSetup());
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
                            OrdinaryUserSetup());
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
        // The demo switch given as "01": the end writes the settings in the
        // program's form, as it leaves a file it would write as it stands.
        {"a cable list with its first 64 bytes zero, an 8-bit folder name",
         bom + view + "[Common]\r\nDemoMode=01\r\n[SavedPathes]\r\nSavePath2=@" + folderAnsi +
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

        TProgramProcess program(data.path(), {}, OrdinaryUserSetup());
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

// A kit of the user's as the program writes it, the language choice, the
// settings and the cable list, each with one value the program cannot read
// (or none at all): the start names the file and the key (or why and where
// the file could not be read), the kit's value is not
// taken for the built-in one (a value that is no number reads as not a
// number, a type as none), and after two plain runs the old bytes are in
// the file or in the copy kept aside; a kit the user leaves alone keeps its
// file as it was. A decimal comma reads as the point.
TEST(StoredFiles, KitValuesAndALanguageChoiceThatCannotBeReadAreNamedAndKept)
{
    const auto kitWith = [](const QByteArray &type, const QByteArray &l0) {
        return "\xEF\xBB\xBF[CalKit]\r\nName=Bench kit "
               "7\r\nDescription=\r\n\r\n[Short]\r\nStdType=" +
               type + "\r\nName=Short 7\r\nC0=0\r\nL0=" + l0 +
               "\r\nL1=0\r\nOffsetDelay=3.1E-11\r\nOffsetZ0=50\r\n\r\n";
    };
    struct TCase {
        const char *Name;
        QString File; // under VORM/
        QByteArray Bytes;
        const char *Named; // in the line at the start; empty when not named
        std::string Query, Answer;
    };
    const std::string l0 = "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:STAN1:L0?\n";
    const std::string type = "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:STAN1:TYPE?\n";
    const QByteArray choice = "\r\nActive=-2\r\n";
    const TCase cases[] = {
        {"an inductance that is no number", QStringLiteral("CalKit/CalKit01.dat"),
         kitWith("1", "3.2SE-12"), "[Short] L0=3.2SE-12", l0, "+NAN\n"},
        {"a type that is no number", QStringLiteral("CalKit/CalKit01.dat"),
         kitWith("x", "3.25E-12"), "[Short] StdType=x", type, "NONE\n"},
        {"a decimal comma", QStringLiteral("CalKit/CalKit01.dat"), kitWith("1", "3,25E-12"), "", l0,
         "+3.250000000E+00\n"},
        {"a language choice after 12 NULs", QStringLiteral("Lang/Lang.ini"),
         QByteArray(12, '\0') + "[Language]" + choice, "bytes that are not text", "", ""},
        {"a language choice under a cut header", QStringLiteral("Lang/Lang.ini"), "[Langu" + choice,
         "a section header cut short", "", ""},
        {"a language choice that is no number", QStringLiteral("Lang/Lang.ini"),
         "[Language]\r\nActive=-2O\r\n", "[Language] Active=-2O", "", ""},
        {"an empty language choice", QStringLiteral("Lang/Lang.ini"), "[Language]\r\nActive=\r\n",
         "[Language] Active=", "", ""},
        {"an empty setting", QStringLiteral("System/Setup.dat"),
         "[Common]\r\nDemoMode=1\r\nAutoSave=\r\n", "[Common] AutoSave=", "", ""},
        {"a setting that lost its '='", QStringLiteral("System/Setup.dat"),
         "[Common]\r\nDemoMode=1\r\n[GPIBSetup]\r\nClockSettingEnabled\r\n",
         "line 4: a line that is no key", "", ""},
        {"an empty cable loss", QStringLiteral("System/Cables.dat"),
         "\xEF\xBB\xBF[Cable2]\r\nLoss=\r\n\r\n", "[Cable2] Loss=", "SENS1:CABL:SEL 2;:SYST:ERR?\n",
         "-200,\"Execution error;cable 2 of <file>: a value that is not a number: Loss=\"\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString path = data.path() + QStringLiteral("/VORM/") + c.File;
        PutFile(path, c.Bytes);
        GiveToOrdinaryUser(data.path());
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            // A file the first end wrote whole is named no more.
            const bool named = *c.Named && FileBytes(path) == c.Bytes;
            const std::uint16_t port = FreePort();
            TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                                    OrdinaryUserSetup());
            ASSERT_TRUE(program.Started);
            ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
            TStoredFilesPeer client(port);
            ASSERT_TRUE(client.Connected);
            if (!c.Query.empty()) {
                std::string answer = c.Answer;
                if (const std::size_t at = answer.find("<file>"); at != std::string::npos)
                    answer.replace(at, 6, path.toStdString());
                EXPECT_EQ(client.Query(c.Query), answer) << program.Log.toStdString();
            }
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            client.Send("SYST:TERM\n");
            EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
            if (named) {
                ExpectNamedAtTheStart(program.Log, path);
                const qsizetype at =
                    program.Log.indexOf(QStringLiteral("could not read \"%1\" (").arg(path));
                const QString line =
                    program.Log.mid(at, program.Log.indexOf(QLatin1Char('\n'), at) - at);
                EXPECT_TRUE(line.contains(QLatin1String(c.Named))) << line.toStdString();
            } else {
                EXPECT_FALSE(program.Log.contains(QStringLiteral("could not read")))
                    << program.Log.toStdString();
            }
        }
        const QStringList copies = CopiesIn(QFileInfo(path).path());
        if (*c.Named) {
            EXPECT_LE(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(FileBytes(path) == c.Bytes ||
                        FileBytes(path + QStringLiteral(".not-read")) == c.Bytes)
                << FileBytes(path).toStdString();
        } else {
            EXPECT_EQ(copies, QStringList{});
            EXPECT_EQ(FileBytes(path), c.Bytes);
        }
    }
}

// A cable list as the user laid it, whose cable 2 holds a loss that cannot
// be read: each start names the file with the cable's key and text, the
// selection of that cable is refused with its number and key and leaves the
// channel's cable as it was (never the built-in loss of that position), the
// intact cable 3 is selected with the file's loss, and after two plain runs
// the file is as it was laid, with no copy beside it.
TEST(StoredFiles, ACableValueThatCannotBeReadIsNamedAndNeverTakenForAnother)
{
    const QByteArray laid = "\xEF\xBB\xBF[Cable2]\r\nLoss=0.69S5\r\n\r\n[Cable3]\r\nLoss=0.5\r\n"
                            "VelocityFactor=0.7\r\n\r\n";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString path = data.path() + QStringLiteral("/VORM/System/Cables.dat");
    PutFile(path, laid);
    GiveToOrdinaryUser(data.path());
    const std::string noError = "0,\"No error\"\n";
    const std::string cable = "SENS1:CORR:TRAN:TIME:LOSS?;RVEL?\n";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const std::uint16_t port = FreePort();
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                                OrdinaryUserSetup());
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        ExpectNamedAtTheStart(program.Log, path);
        EXPECT_TRUE(program.Log.contains(
            QStringLiteral("(a cable value that is not a number: [Cable2] Loss=0.69S5)")))
            << program.Log.toStdString();
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        client.Send("SENS1:CABL:SEL 3\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query(cable), "+5.000000000E-01;+7.000000000E-01\n");
        client.Send("SENS1:CABL:SEL 2\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-200,\"Execution error;cable 2 of " + path.toStdString() +
                      ": a value that is not a number: Loss=0.69S5\"\n");
        EXPECT_EQ(client.Query(cable), "+5.000000000E-01;+7.000000000E-01\n");
        client.Send("SYST:TERM\n");
        EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
    }
    EXPECT_EQ(FileBytes(path), laid);
    EXPECT_EQ(CopiesIn(QFileInfo(path).path()), QStringList{});
}

// Stored folders that are there but that the user may not search, or a link
// to a drive that is not mounted, are never taken for absent: a kit folder
// or a state folder is named at the start, once, with the system's reason;
// the program runs on, and every file in it is as it was after the end,
// with nothing added beside it.
TEST(StoredFiles, KitAndStateFoldersThatCannotBeReachedAreNamedAndLeftAlone)
{
    struct TCase {
        const char *Name;
        const char *Folder; // under VORM/
        const char *File;
        mode_t Mode;
        bool RootsFolder;
        const char *Before; // the milestone the line comes before
    };
    const TCase cases[] = {
        {"a kit folder root's, 0700", "CalKit", "CalKit01.dat", 0700, true, "shown"},
        {"a kit folder at 000", "CalKit", "CalKit01.dat", 0, false, "shown"},
        {"a kit folder at 0600", "CalKit", "CalKit01.dat", 0600, false, "shown"},
        {"a state folder at 000", "State", "Autosave.cfg", 0, false, "connected"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.RootsFolder && ::geteuid() != 0)
            continue; // only root lays another user's folder in one's home
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString folder = data.path() + QStringLiteral("/VORM/") + QLatin1String(c.Folder);
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.File);
        const QByteArray bytes = QByteArray(c.File) == "Autosave.cfg"
                                     ? QByteArray("[Channel1]\r\nStart=3000000000\r\n")
                                     : KitFile;
        PutFile(file, bytes);
        GiveToOrdinaryUser(data.path(), c.RootsFolder ? QStringList{folder} : QStringList{});
        const QByteArray name = QFile::encodeName(folder);
        ASSERT_EQ(::chmod(name.constData(), c.Mode), 0);

        const QString log = RunOnce(data.path());
        const QString line =
            QStringLiteral("VORM: could not reach the folder \"%1\" (Permission denied)")
                .arg(folder);
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
        // The kits are read before the window is shown, the state once it
        // is, before the instrument connects.
        EXPECT_LT(log.indexOf(line), log.indexOf(QLatin1String(c.Before))) << log.toStdString();
        ASSERT_EQ(::chmod(name.constData(), 0755), 0);
        EXPECT_EQ(FileBytes(file), bytes);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QLatin1String(c.File)});
    }
}

namespace
{

// Kit 1 as the user laid it: a Short, an Open and, when loadData is given,
// a Load measured at 100 MHz ... 1.5 GHz (the lines of its "\Data"
// section).
QByteArray BenchKit(const QByteArray &shortType, const QByteArray &l0, const QByteArray &c0,
                    const QList<QByteArray> &loadData = {})
{
    QByteArray kit = "\xEF\xBB\xBF[CalKit]\r\nName=Bench kit 7\r\nDescription=\r\n\r\n"
                     "[Short]\r\nStdType=" +
                     shortType + "\r\nName=Short 7\r\nL0=" + l0 +
                     "\r\nOffsetDelay=3.1E-11\r\nOffsetZ0=50\r\n\r\n"
                     "[Open]\r\nStdType=0\r\nName=Open 7\r\nC0=" +
                     c0 + "\r\nOffsetZ0=50\r\n\r\n";
    if (loadData.isEmpty())
        return kit;
    kit += "[Load]\r\nStdType=6\r\nName=Load 7\r\nOffsetZ0=50\r\n\r\n[Load\\Data]\r\n";
    for (const QByteArray &line : loadData)
        kit += line + "\r\n";
    return kit + "\r\n";
}

// The 15 lines "f +0.1 0" of a load measured from 100 MHz to 1.5 GHz, with
// line n (from 1) replaced where given.
QList<QByteArray> LoadLines(int n = 0, const QByteArray &line = {})
{
    QList<QByteArray> lines;
    for (int i = 1; i <= 15; ++i)
        lines << (i == n ? line : QByteArray::number(i * 100000000LL) + " +0.1 0");
    return lines;
}

// Starts the program as the ordinary user with its SCPI server on and waits
// until it is connected: its port, or 0 when it did not get there.
std::uint16_t StartServing(std::optional<TProgramProcess> &program, const QString &data)
{
    const std::uint16_t port = FreePort();
    program.emplace(data, QStringList{QStringLiteral("-EnableSocket:%1").arg(port)},
                    OrdinaryUserSetup());
    if (!program->Started || !program->WaitFor(QStringLiteral("connected"))) {
        ADD_FAILURE() << program->Log.toStdString();
        return 0;
    }
    return port;
}

// The start of a program on a home whose kit 1 comes from the file at path,
// and a one-port calibration written with that kit over the client: where
// named is empty (the intact kit), the start names nothing and the
// calibration is made; otherwise the start's line for the file holds named,
// and the calibration is refused naming the kit, the file and refusal, the
// correction as it was.
void ExpectKitNamedAndCalibration(const TProgramProcess &program, TStoredFilesPeer &client,
                                  const QString &path, const QString &named,
                                  const std::string &refusal)
{
    if (!named.isEmpty()) {
        ExpectNamedAtTheStart(program.Log, path);
        const qsizetype at =
            program.Log.indexOf(QStringLiteral("could not read \"%1\" (").arg(path));
        EXPECT_TRUE(
            program.Log.mid(at, program.Log.indexOf(QLatin1Char('\n'), at) - at).contains(named))
            << program.Log.toStdString();
    } else {
        EXPECT_FALSE(program.Log.contains(QStringLiteral("could not read")))
            << program.Log.toStdString();
    }
    const int points = std::stoi(client.Query("SENS1:SWE:POIN?\n"));
    ASSERT_GT(points, 1);
    const std::string before = client.Query("SENS1:CORR:TYPE1?\n");
    client.Send(OnePortCalibration(points));
    const std::string error = client.Query("SYST:ERR?\n");
    if (!named.isEmpty()) {
        EXPECT_NE(error.find("Bench kit 7"), std::string::npos) << error;
        EXPECT_NE(error.find(refusal), std::string::npos) << error;
        // Named with its file, whatever kept the kit from it.
        EXPECT_NE(error.find(path.toStdString() + ": "), std::string::npos) << error;
        EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), before);
    } else {
        EXPECT_EQ(error, "0,\"No error\"\n");
        EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), "SOLT1,1,1\n");
        EXPECT_EQ(client.Query("SENS1:CORR:COEF? ER,1,1\n").find("NAN"), std::string::npos);
    }
}

} // namespace

// A one-port calibration written over the remote port with kit 1, whose
// file holds a value, a standard type or a data line that cannot be read:
// the start names the file with what it could not read, the calibration is
// refused with the kit, the standard and the key, and the correction stays
// as it was. The end writes the changed kit with the user's text as laid,
// and keeps the old file aside once however many runs change the kit. The
// intact kit calibrates.
TEST(StoredFiles, ACalibrationNeverRestsOnAKitValueThatCannotBeRead)
{
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        const char *Named; // in the start's line and the refusal; empty for the intact kit
        bool OtherLayout = false;
    };
    const QByteArray otherLayout =
        "[CalKit]\r\nLabel=Bench kit 7\r\n[CLSs]\r\nShort[0][0]=2\r\nOpen[0][0]=3\r\n"
        "[STD02]\r\nStdType=1\r\nLabel=Short 7\r\nL0=4.5SE-12\r\nOffsetZ0=50\r\n"
        "[STD03]\r\nStdType=0\r\nLabel=Open 7\r\nC0=5E-15\r\n";
    const TCase cases[] = {
        {"the intact kit", BenchKit("1", "3.25E-12", "5E-15"), ""},
        {"an inductance that is no number", BenchKit("1", "3.2SE-12", "5E-15"),
         "[Short] L0=3.2SE-12"},
        {"a capacitance that is no number", BenchKit("1", "3.25E-12", "q"), "[Open] C0=q"},
        {"a type that is no number", BenchKit("x", "3.25E-12", "5E-15"), "[Short] StdType=x"},
        {"an empty offset delay",
         BenchKit("1", "3.25E-12", "5E-15").replace("OffsetDelay=3.1E-11", "OffsetDelay="),
         "[Short] OffsetDelay="},
        {"an empty capacitance", BenchKit("1", "3.25E-12", ""), "[Open] C0="},
        {"the intact data-based load", BenchKit("1", "3.25E-12", "5E-15", LoadLines()), ""},
        {"a data line short of a number",
         BenchKit("1", "3.25E-12", "5E-15", LoadLines(8, "800000000 +0.1")),
         "[Load\\Data] line 8: 800000000 +0.1"},
        {"a data line with a number that cannot be read",
         BenchKit("1", "3.25E-12", "5E-15", LoadLines(8, "800000000 +0.1 0.0S")),
         "[Load\\Data] line 8: 800000000 +0.1 0.0S"},
        {"a last data line with a number too many",
         BenchKit("1", "3.25E-12", "5E-15", LoadLines(15, "1500000000 +0.1 0 0")),
         "[Load\\Data] line 15: 1500000000 +0.1 0 0"},
        {"an inductance that is no number in the other layout", otherLayout, "[Short] L0=4.5SE-12",
         true},
    };
    // The first run reads the other layout's file, and names the value by
    // that file's own section; the runs after read the kit the end wrote in
    // the program's layout.
    const auto named = [](const TCase &c, int run) {
        return QLatin1String(c.OtherLayout && run == 1 ? "[STD02] L0=4.5SE-12" : c.Named);
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool damaged = *c.Named != '\0';
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString path = kits + QStringLiteral("/CalKit01.dat");
        PutFile(path, c.Bytes);
        GiveToOrdinaryUser(data.path());
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            std::optional<TProgramProcess> started;
            const std::uint16_t port = StartServing(started, data.path());
            ASSERT_NE(port, 0);
            TProgramProcess &program = *started;
            TStoredFilesPeer client(port);
            ASSERT_TRUE(client.Connected);
            ExpectKitNamedAndCalibration(program, client, path, named(c, run),
                                         named(c, run).toString().toStdString());
            // A change the end saves.
            client.Send("SENS1:CORR:COLL:CKIT:LAB \"Bench kit 7 run " + std::to_string(run) +
                        "\"\n");
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            client.Send("SYST:TERM\n");
            EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
            EXPECT_FALSE(program.Log.contains(QStringLiteral("Calibration kits:")))
                << program.Log.toStdString();

            // The old file is kept aside whole, once, and the user's text
            // is in the file still: every line of a damaged kit but its
            // name, which the runs changed (the value that cannot be read,
            // of a kit of the other layout).
            const QStringList copies = CopiesIn(kits);
            if (damaged) {
                const QByteArray written = FileBytes(path);
                for (const QByteArray &line : c.Bytes.mid(3).split('\n')) {
                    if (c.OtherLayout ? line.startsWith("L0=")
                                      : !line.startsWith("Name=Bench kit")) {
                        EXPECT_TRUE(line.isEmpty() || written.contains(line + '\n'))
                            << line.toStdString() << "\n"
                            << written.toStdString();
                    }
                }
                EXPECT_EQ(copies, QStringList{QStringLiteral("CalKit01.dat.not-read")});
                EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), c.Bytes);
            } else {
                EXPECT_EQ(copies, QStringList{});
            }
        }
    }
}

// A kit file with a key that lost its '=' (read in part: the key would give
// its default) is named at the start with its line, a one-port calibration
// with it is refused naming the file and the line, and a kit file like it
// loaded by the remote command is refused, the kit unchanged. A run that
// changes nothing leaves the file as laid, and the next run refuses it
// again. The intact kit, on the same path, calibrates.
TEST(StoredFiles, ACalibrationNeverRestsOnAKitReadInPart)
{
    const QByteArray intact = BenchKit("1", "3.25E-12", "5E-15");
    // Line 9 of the file, in [Short].
    QByteArray partial = intact;
    partial.replace("OffsetDelay=3.1E-11", "OffsetDelay 3.1E-11");
    const QString place = QStringLiteral(": line 9: a line that is no key");
    for (const QByteArray &bytes : {intact, partial}) {
        const bool damaged = bytes == partial;
        SCOPED_TRACE(damaged ? "read in part" : "intact");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString path = kits + QStringLiteral("/CalKit01.dat");
        PutFile(path, bytes);
        PutFile(kits + QStringLiteral("/bench.ckd"), bytes);
        GiveToOrdinaryUser(data.path());
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            std::optional<TProgramProcess> started;
            const std::uint16_t port = StartServing(started, data.path());
            ASSERT_NE(port, 0);
            TProgramProcess &program = *started;
            TStoredFilesPeer client(port);
            ASSERT_TRUE(client.Connected);
            ExpectKitNamedAndCalibration(program, client, path,
                                         damaged ? QStringLiteral("(line 9: a line that is no key")
                                                 : QString(),
                                         (path + place).toStdString());
            const std::string label =
                client.Query("SENS1:CORR:COLL:CKIT 2;:SENS1:CORR:COLL:CKIT:LAB?\n");
            client.Send("MMEM:LOAD:CKIT2 'bench'\n");
            const std::string loaded = client.Query("SYST:ERR?\n");
            if (damaged) {
                EXPECT_NE(loaded.find("bench.ckd" + place.toStdString()), std::string::npos)
                    << loaded;
                EXPECT_EQ(client.Query("SENS1:CORR:COLL:CKIT:LAB?\n"), label);
            } else {
                EXPECT_EQ(loaded, "0,\"No error\"\n");
                EXPECT_EQ(client.Query("SENS1:CORR:COLL:CKIT:LAB?\n"), "Bench kit 7\n");
                // Kit 2 goes back to its built-in self, and the next run
                // starts as this one did.
                client.Send("SENS1:CORR:COLL:CKIT:RES\n");
            }
            client.Send("SYST:TERM\n");
            EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
            EXPECT_EQ(FileBytes(path), bytes);
            EXPECT_EQ(CopiesIn(kits), QStringList{});
        }
    }
}

// What the user does about a kit that cannot be read: a kit file loaded by
// the remote command is named with what could not be read, which the kit
// keeps as text; a type of "NONE" is refused; a reset of the kit whose
// override file holds a value that cannot be read keeps that file aside
// and gives the built-in kit, in this run and the next.
TEST(StoredFiles, KitFilesLoadedOrResetWithValuesThatCannotBeReadAreNamed)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
    const QString path = kits + QStringLiteral("/CalKit01.dat");
    const QByteArray damaged = BenchKit("1", "3.2SE-12", "5E-15");
    PutFile(path, damaged);
    PutFile(kits + QStringLiteral("/bench.ckd"), damaged);
    GiveToOrdinaryUser(data.path());
    const std::string kit2 = "SENS1:CORR:COLL:CKIT 2;:SENS1:CORR:COLL:CKIT:STAN1:";
    const std::string kit1 = "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:STAN1:";
    std::string builtInL0;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        std::optional<TProgramProcess> started;
        const std::uint16_t port = StartServing(started, data.path());
        ASSERT_NE(port, 0);
        TProgramProcess &program = *started;
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        if (run == 1) {
            client.Send("MMEM:LOAD:CKIT2 'bench'\n");
            const std::string error = client.Query("SYST:ERR?\n");
            EXPECT_NE(error.find("bench.ckd"), std::string::npos) << error;
            EXPECT_NE(error.find("[Short] L0=3.2SE-12"), std::string::npos) << error;
            // The kit holds the file's text, not a number in its place.
            EXPECT_EQ(client.Query(kit2 + "L0?\n"), "+NAN\n");
            EXPECT_EQ(client.Query("SENS1:CORR:COLL:CKIT:LAB?\n"), "Bench kit 7\n");

            const std::string type = client.Query(kit2 + "TYPE?\n");
            client.Send(kit2 + "TYPE NONE\n");
            EXPECT_NE(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            EXPECT_EQ(client.Query(kit2 + "TYPE?\n"), type);

            EXPECT_EQ(client.Query(kit1 + "L0?\n"), "+NAN\n");
            client.Send("SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:RES\n");
            builtInL0 = client.Query(kit1 + "L0?\n");
            EXPECT_NE(builtInL0, "+NAN\n");
        } else {
            // Kit 2, saved with the text it loaded, is named; kit 1 no more.
            EXPECT_FALSE(program.Log.contains(QStringLiteral("could not read \"%1\"").arg(path)))
                << program.Log.toStdString();
            EXPECT_EQ(client.Query(kit1 + "L0?\n"), builtInL0);
        }
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
        client.Send("SYST:TERM\n");
        EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(CopiesIn(kits), QStringList{QStringLiteral("CalKit01.dat.not-read")});
        EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), damaged);
        EXPECT_EQ(FileBytes(kits + QStringLiteral("/bench.ckd")), damaged);
    }
}

// Kit 1 as the program stores it, cut at the line end before its Load or
// without its last line: the start names it, and while the kit stays as
// the start left it, a calibration with it is refused naming the file, the
// correction in force stays, and a query of the kit answers no built-in
// value for the user's. A reset, or a change of the kit, lets it calibrate
// again, and the end keeps the laid file aside once. The intact file is
// the control on the same path.
TEST(StoredFiles, AKitFileRefusedAtTheStartBlocksItsCalibrationsUntilChangedOrReset)
{
    const std::string noError = "0,\"No error\"\n";
    QByteArray whole;
    {
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        GiveToOrdinaryUser(data.path());
        std::optional<TProgramProcess> started;
        const std::uint16_t port = StartServing(started, data.path());
        ASSERT_NE(port, 0);
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        client.Send("SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:LAB \"Bench kit 7\";"
                    ":SENS1:CORR:COLL:CKIT:STAN1:L0 3.25;:SENS1:CORR:COLL:CKIT:STAN1:DEL 17e-12;"
                    ":SENS1:CORR:COLL:CKIT:STAN2:C0 12.5;:SYST:TERM\n");
        EXPECT_EQ(started->Exit(60), 0) << started->Log.toStdString();
        whole = FileBytes(data.path() + QStringLiteral("/VORM/CalKit/CalKit01.dat"));
    }
    ASSERT_TRUE(whole.endsWith("\r\n; End of file\r\n")) << whole.toStdString();
    const qsizetype load = whole.indexOf("\r\n[Load]");
    ASSERT_GT(load, 0) << whole.toStdString();

    enum TRemedy { None, Reset, Change };
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        TRemedy Remedy;
    };
    const TCase cases[] = {
        {"the intact kit", whole, None},
        {"cut before its Load, then reset", whole.left(load + 2), Reset},
        {"without its last line, then changed", whole.left(whole.lastIndexOf("; End of file")),
         Change},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool cut = c.Remedy != None;
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString path = kits + QStringLiteral("/CalKit01.dat");
        PutFile(path, c.Bytes);
        GiveToOrdinaryUser(data.path());
        std::optional<TProgramProcess> started;
        const std::uint16_t port = StartServing(started, data.path());
        ASSERT_NE(port, 0);
        TProgramProcess &program = *started;
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        if (cut) {
            ExpectNamedAtTheStart(program.Log, path);
            EXPECT_TRUE(
                program.Log.contains(QStringLiteral("could not read \"%1\" (cut short").arg(path)))
                << program.Log.toStdString();
        } else {
            EXPECT_FALSE(program.Log.contains(QStringLiteral("could not read")))
                << program.Log.toStdString();
        }

        // A calibration with kit 2 in force, from a load of its own.
        const int points = std::stoi(client.Query("SENS1:SWE:POIN?\n"));
        ASSERT_GT(points, 1);
        const QString withKit2 =
            QString::fromStdString(OnePortCalibration(points))
                .replace(QStringLiteral("CKIT 1;"), QStringLiteral("CKIT 2;"))
                .replace(QStringLiteral(",0.02,0.01"), QStringLiteral(",0.03,0.01"));
        client.Send(withKit2.toStdString());
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
        const std::string terms = client.Query("SENS1:CORR:COEF? ED,1,1\n");

        // Kit 1 as the start left it.
        const std::string kit1 = "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:";
        const std::string refusal = "Calibration kit 1 holds the built-in values in place of its "
                                    "file, which the start refused: " +
                                    path.toStdString() + ": cut short";
        const auto expectRefused = [&](const std::string &what) {
            const std::string error = client.Query("SYST:ERR?\n");
            EXPECT_NE(error.find(refusal), std::string::npos) << what << ": " << error;
            client.Send("*CLS\n");
        };
        const std::string label = client.Query(kit1 + "LAB?;*OPC?\n");
        const std::string l0 = client.Query(kit1 + "STAN1:L0?;*OPC?\n");
        client.Send(OnePortCalibration(points));
        if (cut) {
            EXPECT_EQ(label, "1\n");
            EXPECT_EQ(l0, "1\n");
            expectRefused("the calibration");
            EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), "SOLT1,1,1\n");
            EXPECT_EQ(client.Query("SENS1:CORR:COEF? ED,1,1\n"), terms);
            client.Send(kit1 + "LAB?\n");
            expectRefused("the label");
            client.Send(kit1 + (c.Remedy == Reset ? "RES\n" : "STAN1:L0 3.25\n"));
            EXPECT_NE(client.Query(kit1 + "LAB?;*OPC?\n"), "1\n");
            client.Send(OnePortCalibration(points));
        } else {
            EXPECT_EQ(label, "Bench kit 7;1\n");
            EXPECT_EQ(l0, "+3.250000000E+00;1\n");
        }
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), "SOLT1,1,1\n");
        EXPECT_NE(client.Query("SENS1:CORR:COEF? ED,1,1\n"), terms);
        client.Send("SYST:TERM\n");
        EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();

        // The file as laid is kept aside once; a reset leaves no file, a
        // change the kit as changed.
        if (!cut) {
            EXPECT_EQ(FileBytes(path), whole);
            EXPECT_EQ(CopiesIn(kits), QStringList{});
            continue;
        }
        EXPECT_EQ(CopiesIn(kits), QStringList{QStringLiteral("CalKit01.dat.not-read")});
        EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), c.Bytes);
        if (c.Remedy == Reset) {
            EXPECT_FALSE(QFileInfo::exists(path));
        } else {
            const QByteArray written = FileBytes(path);
            EXPECT_TRUE(written.endsWith("\r\n; End of file\r\n")) << written.toStdString();
            EXPECT_TRUE(written.contains("\r\nL0=3.25E-12\r\n")) << written.toStdString();
        }
    }
}

namespace
{

// Kit files of the other layout: a Short, an Open and a Load; and one whose
// only class names a sub-class that is not there.
const QByteArray OtherLayoutKit =
    "[CalKit]\r\nLabel=Bench kit 8\r\n[CLSs]\r\nShort[0][0]=2\r\nOpen[0][0]=3\r\nLoad[0][0]=4\r\n"
    "[STD02]\r\nStdType=1\r\nLabel=Short 8\r\nL0=4.5E-12\r\nOffsetZ0=50\r\n"
    "[STD03]\r\nStdType=0\r\nLabel=Open 8\r\nC0=5E-15\r\nOffsetZ0=50\r\n"
    "[STD04]\r\nStdType=2\r\nLabel=Load 8\r\nOffsetZ0=50\r\n";
const QByteArray OtherLayoutWithoutStandard =
    "[CalKit]\r\nLabel=Bench kit 9\r\n[CLSs]\r\nShort[0][0]=9\r\n";

// The same over the bus, on kit 2: loads answered within the bound, the
// kit taken, and the file without a standard refused naming it.
const char *OtherLayoutBusScript = R"(
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
ckit = at('SENSe1/CORRection/COLLect/CKIT', 'ISCPI_SENSe_CORRection_COLLect_CKIT')
ckit.put_SELect(2)
before = ckit.get_LABel()
try:
    load.put_CKIT(2, 'none.ckd', timeout=20)
    check(False, 'none.ckd refused')
except dbus.DBusException as e:
    check('CalKit/none.ckd: no standard of a calibration kit in it' in str(e), 'none.ckd: %s' % e)
check(ckit.get_LABel() == before, 'kit 2 unchanged: %s' % ckit.get_LABel())
load.put_CKIT(2, 'other.ckd', timeout=20)
check(ckit.get_LABel() == 'Bench kit 8', 'kit 2 taken: %s' % ckit.get_LABel())
print('done')
)";

} // namespace

// A kit of the other layout loaded over SCPI and over the bus is taken as
// the start takes it, without a box: the load is answered within the
// bound, another client is served meanwhile, and the kit holds the file's
// standards. One without a standard is refused naming the file, the kit
// unchanged; a kit of the program's own layout is the control.
TEST(StoredFiles, AKitOfTheOtherLayoutLoadedRemotelyIsAnsweredWithoutABox)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString kits = data.path() + QStringLiteral("/VORM/CalKit/");
    PutFile(kits + QStringLiteral("other.ckd"), OtherLayoutKit);
    PutFile(kits + QStringLiteral("none.ckd"), OtherLayoutWithoutStandard);
    PutFile(kits + QStringLiteral("own.ckd"), BenchKit("1", "3.25E-12", "5E-15"));
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, {},
                            bus.Address);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();

    // The bound: a load that waits on a box is never answered.
    TLoopbackClient loader(port), other(port);
    ASSERT_TRUE(loader.Connected && other.Connected);
    loader.WaitMs = other.WaitMs = 20000;
    const std::string noError = "0,\"No error\"\n";
    const std::string kit1 = "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:";
    for (const char *file : {"own.ckd", "other.ckd"}) {
        SCOPED_TRACE(file);
        loader.Send(kit1 + "RES;:MMEM:LOAD:CKIT1 '" + file + "'\n");
        EXPECT_NE(other.Query("*IDN?\n"), "");
        EXPECT_EQ(loader.Query("*OPC?\n"), "1\n");
        EXPECT_EQ(loader.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(loader.Query(kit1 + "LAB?\n"),
                  file == std::string("own.ckd") ? "Bench kit 7\n" : "Bench kit 8\n");
    }
    EXPECT_EQ(loader.Query(kit1 + "STAN1:L0?\n"), "+4.500000000E+00\n");
    EXPECT_EQ(loader.Query(kit1 + "STAN3:TYPE?\n"), "LOAD\n");
    loader.Send("MMEM:LOAD:CKIT1 'none.ckd'\n");
    EXPECT_NE(other.Query("*IDN?\n"), "");
    EXPECT_EQ(loader.Query("SYST:ERR?\n"),
              "-200,\"Execution error;CalKit/none.ckd: no standard of a calibration kit in "
              "it\"\n");
    EXPECT_EQ(loader.Query(kit1 + "LAB?\n"), "Bench kit 8\n");

    QDBusConnection watch = bus.Connect(QStringLiteral("kitwatch"));
    auto owned = [&] { return watch.interface()->isServiceRegistered(Service).value(); };
    for (int i = 0; i < 600 && !owned(); ++i)
        program.Logged(QStringLiteral("automation is off"), 100);
    ASSERT_TRUE(owned()) << program.Log.toStdString();
    std::string log;
    EXPECT_TRUE(RunBusClient(bus, OtherLayoutBusScript, log)) << log;
    EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
}

// A kit the program stored, cut at a line end, inside a value, inside its
// last line or within that line's end, is refused as cut short, and one
// with text after its last line as such; the kit in force stays. With blank
// lines or blanks after its last line, it loads; so does the same kit
// without the program's first line, as a user or an earlier version writes
// it, whole and cut, as before.
TEST(StoredFiles, AKitTheProgramStoredIsRefusedWhenCutShort)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    GiveToOrdinaryUser(data.path());
    const QString kits = data.path() + QStringLiteral("/VORM/CalKit/");
    std::optional<TProgramProcess> started;
    const std::uint16_t port = StartServing(started, data.path());
    ASSERT_NE(port, 0);
    TProgramProcess &program = *started;
    TStoredFilesPeer client(port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    // L0 in picohenry: 3.25E-12 in the file.
    client.Send("SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:STAN1:L0 3.25;"
                ":MMEM:STOR:CKIT1 'whole'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string stored = client.Query("SENS1:CORR:COLL:CKIT:STAN1:L0?\n");
    const QByteArray whole = FileBytes(kits + QStringLiteral("whole.ckd"));
    const qsizetype l0 = whole.indexOf("\r\nL0=3.25E-12\r\n") + 2;
    ASSERT_GT(l0, 2) << whole.toStdString();
    const qsizetype l0End = whole.indexOf('\n', l0) + 1;
    const std::string kit2L0 = "SENS1:CORR:COLL:CKIT 2;:SENS1:CORR:COLL:CKIT:STAN1:L0?\n";
    const std::string before = client.Query(kit2L0);
    ASSERT_NE(before, stored);

    const QByteArray cuts[] = {whole.left(l0End), whole.left(l0 + 6), whole.chopped(4),
                               whole.chopped(1)};
    for (const QByteArray &cut : cuts) {
        SCOPED_TRACE(cut.right(20).toStdString());
        PutFile(kits + QStringLiteral("cut.ckd"), cut);
        client.Send("MMEM:LOAD:CKIT2 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-200,\"Execution error;CalKit/cut.ckd: cut short: the line \"\"; End of "
                  "file\"\" that ends the file as the program writes it is missing\"\n");
        EXPECT_EQ(client.Query(kit2L0), before);
    }

    // Text after the last line is not that file either, and is named as
    // such, with its line.
    for (const QByteArray &after : {QByteArray("[Extra]\r\n"), QByteArray("L0=1\r\n")}) {
        PutFile(kits + QStringLiteral("cut.ckd"), whole + after);
        client.Send("MMEM:LOAD:CKIT2 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "-200,\"Execution error;CalKit/cut.ckd: line " +
                                                   std::to_string(whole.count('\n') + 1) +
                                                   ": text after the line that ends the file\"\n");
        EXPECT_EQ(client.Query(kit2L0), before);
    }

    // The controls: the whole file, with blank lines or blanks after its
    // last line, and the same kit by hand, whole or cut after its short's
    // values.
    const QByteArray byHand = "\xEF\xBB\xBF" + whole.mid(whole.indexOf('\n') + 1);
    const QByteArray l0Line = "\r\nL0=3.25E-12\r\n";
    const qsizetype handL0End = byHand.indexOf(l0Line) + l0Line.size();
    for (const QByteArray &bytes : {whole, whole + "\r\n\r\n", whole + "  \t\r\n ",
                                    whole.chopped(2) + " \n", byHand, byHand.left(handL0End)}) {
        PutFile(kits + QStringLiteral("cut.ckd"), bytes);
        client.Send(":SENS1:CORR:COLL:CKIT:RES;:MMEM:LOAD:CKIT2 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query(kit2L0), stored);
    }
    client.Send("SYST:TERM\n");
    EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
}

// Segment, limit and ripple tables the program stored, cut at the line end
// before their last segment's keys: each is refused as cut short, and
// without the lines the program frames them with (as by hand, or from an
// earlier version) naming the key its count promises; the tables in force
// stay. The whole files, on the same paths, load.
TEST(StoredFiles, TablesWhoseCountPromisesMissingKeysAreRefused)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    GiveToOrdinaryUser(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    std::optional<TProgramProcess> started;
    const std::uint16_t port = StartServing(started, data.path());
    ASSERT_NE(port, 0);
    TProgramProcess &program = *started;
    TStoredFilesPeer client(port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    client.Send(":SENS1:SEGM:DATA 5,0,0,0,0,0,2,1E8,2E8,11,3E8,4E8,11;"
                ":CALC1:LIM:DATA 2,1,1e8,2e8,-10,-10,2,3e8,4e8,5,5;"
                ":CALC1:RLIM:DATA 2,1,1e8,2e8,0.5,1,3e8,4e8,1;"
                ":MMEM:STOR:SEGM 'whole';:MMEM:STOR:LIM 'whole';:MMEM:STOR:RLIM 'whole'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":SENS1:SEGM:DATA?;:CALC1:LIM:DATA?;:CALC1:RLIM:DATA?\n";
    const std::string stored = client.Query(query);

    struct TCase {
        const char *File, *CutBefore, *Load, *Missing;
    };
    const TCase cases[] = {
        {"Segment/cut.seg", "SegmentStart1=", "SEGM", "SegmentCount=2 promises SegmentStart1"},
        {"Limit/cut.lim", "BegArgument1=", "LIM", "SegmentCount=2 promises BegArgument1"},
        {"Limit/cut.rlm", "RippleBegArgument1=", "RLIM",
         "RippleSegmentCount=2 promises RippleBegArgument1"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Missing);
        const QString file = QLatin1String(c.File);
        const QByteArray framed =
            FileBytes(home + file.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/whole.") +
                      file.section(QLatin1Char('.'), 1));
        const qsizetype framedAt = framed.indexOf(QByteArray("\r\n") + c.CutBefore);
        ASSERT_GT(framedAt, 0) << framed.toStdString();
        PutFile(home + file, framed.left(framedAt + 2));
        client.Send(std::string(":MMEM:LOAD:") + c.Load + " 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  std::string("-200,\"Execution error;") + c.File +
                      ": cut short: the line \"\"; End of file\"\" that ends the file as the "
                      "program writes it is missing\"\n");
        EXPECT_EQ(client.Query(query), stored);
        const QByteArray body = framed.mid(framed.indexOf('\n') + 1);
        const QByteArray whole = "\xEF\xBB\xBF" + body.left(body.lastIndexOf("; End of file"));
        const qsizetype at = whole.indexOf(QByteArray("\r\n") + c.CutBefore);
        ASSERT_GT(at, 0) << whole.toStdString();
        PutFile(home + file, whole.left(at + 2));
        client.Send(std::string(":MMEM:LOAD:") + c.Load + " 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), std::string("-200,\"Execution error;") + c.File +
                                                   ": " + c.Missing + ", which is missing\"\n");
        EXPECT_EQ(client.Query(query), stored);
        PutFile(home + file, whole);
        client.Send(std::string(":MMEM:LOAD:") + c.Load + " 'cut'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query(query), stored);
    }
    client.Send("SYST:TERM\n");
    EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
}

// The last state, edited by hand so that a number or its calibration
// cannot be read (or a number is not there after its '=', or its key lost
// the '='), or stored by the program and cut short, is not taken at the
// start: the start names the file and the key (or the line) and goes on
// with the defaults, and the end, which stores the state in force in its
// place, keeps the user's file aside first. Once: the next start finds the
// program's own state and names nothing.
TEST(StoredFiles, ALastStateWithAValueThatCannotBeReadIsNamedAndKeptAsideOnce)
{
    struct TCase {
        QByteArray Laid;
        const char *Named;
    };
    const QByteArray head = "[Network analyzer]\r\n[RangeView0Range]\r\nMinFrequency=500\r\n";
    const TCase cases[] = {
        {head + "CommonIFBW=1OO\r\n",
         "a state value that is not a number: [RangeView0Range] CommonIFBW=1OO"},
        {head + "CommonIFBW=\r\n",
         "a state value that is not a number: [RangeView0Range] CommonIFBW="},
        {head + "CommonIFBW 100\r\n", "line 4: a line that is no key"},
        // A state the program stored, cut short after its start frequency.
        {"\xEF\xBB\xBF; Written by VORM: the file is whole only while it ends with the line \"; "
         "End of file\".\r\n" +
             head,
         "cut short: the line \"; End of file\" that ends the file as the program writes it is "
         "missing"},
        // The calibration block is whole hexadecimal pairs, but no calibration.
        {"[Network analyzer]\r\nSaveType=1\r\n[RangeView0]\r\nCalData=" + QByteArray(200, '0') +
             "\r\n[RangeView0Range]\r\nMinFrequency=500\r\n",
         "a block that cannot be read: [RangeView0] CalData: a calibration cut short or "
         "damaged"},
        // The writer never writes a block empty.
        {"[Network analyzer]\r\nSaveType=1\r\n[RangeView0]\r\nCalData=\r\n"
         "[RangeView0Range]\r\nMinFrequency=500\r\n",
         "a block that cannot be read: [RangeView0] CalData: a calibration that is empty"},
        // A state the program stored, with a line after its last.
        {"\xEF\xBB\xBF; Written by VORM: the file is whole only while it ends with the line \"; "
         "End of file\".\r\n" +
             head + "; End of file\r\n\r\nCommonIFBW=100\r\n",
         "line 7: text after the line that ends the file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Named);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString states = data.path() + QStringLiteral("/VORM/State");
        const QString path = states + QStringLiteral("/Autosave.cfg");
        const QByteArray &laid = c.Laid;
        PutFile(path, laid);
        GiveToOrdinaryUser(data.path());
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            std::optional<TProgramProcess> started;
            const std::uint16_t port = StartServing(started, data.path());
            ASSERT_NE(port, 0);
            TProgramProcess &program = *started;
            if (run == 1) {
                // It is recalled once the window shows, before the instrument
                // connects.
                ExpectNamedAtTheStart(program.Log, path, QStringLiteral("connected"));
                EXPECT_TRUE(program.Log.contains(
                    QStringLiteral("could not read \"%1\" (%2); before the program writes over "
                                   "it or removes it, the old file is kept as \"%1.not-read\"")
                        .arg(path, QLatin1String(c.Named))))
                    << program.Log.toStdString();
            } else {
                EXPECT_FALSE(program.Log.contains(QStringLiteral("could not read")))
                    << program.Log.toStdString();
            }
            TStoredFilesPeer client(port);
            ASSERT_TRUE(client.Connected);
            // The defaults, not the file's start.
            EXPECT_NE(std::stod(client.Query(":SENS1:FREQ:STAR?\n")), 5e8);
            EXPECT_EQ(std::stod(client.Query(":SENS1:BWID?\n")), 10000);
            client.Send("SYST:TERM\n");
            EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
            MakeReadable(states);
            EXPECT_EQ(CopiesIn(states), QStringList{QStringLiteral("Autosave.cfg.not-read")});
            EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), laid);
            EXPECT_NE(FileBytes(path), laid);
        }
    }
}

namespace
{

// The Load of kit 1 as the user laid it: the lines of its section, after
// the bench kit's Short and Open, and of its "\Data" section when given.
QByteArray BenchKitWithLoad(const QByteArray &loadLines, const QList<QByteArray> &data = {})
{
    QByteArray kit = BenchKit("1", "3.25E-12", "5E-15") + "[Load]\r\nStdType=6\r\nName=Load 7\r\n" +
                     loadLines + "\r\n";
    if (data.isEmpty())
        return kit;
    kit += "[Load\\Data]\r\n";
    for (const QByteArray &line : data)
        kit += line + "\r\n";
    return kit + "\r\n";
}

// A load measured from 100 MHz to 1.5 GHz as a one-port Touchstone file,
// with line n (from 1) of its data, line n + 2 of the file, replaced where
// given.
QByteArray MeasuredLoad(int n = 0, const QByteArray &line = {})
{
    QByteArray file = "! load 7, measured\r\n# HZ S RI R 50\r\n";
    for (int i = 1; i <= 15; ++i)
        file += (i == n ? line
                        : QByteArray::number(i * 100000000LL) + " 0.1 " +
                              QByteArray::number(0.002 * i)) +
                "\r\n";
    return file;
}

// One run of kit 1's one-port calibration: the answer to it, with the
// correction type before and after. A label given is set on kit 1 before
// the end, a change the end saves.
struct TKitRun {
    QString Log;
    std::string Error, TypeBefore, TypeAfter;
};

TKitRun RunKitCalibration(const QString &data, const std::string &label = {})
{
    TKitRun run;
    std::optional<TProgramProcess> started;
    const std::uint16_t port = StartServing(started, data);
    if (port == 0)
        return run;
    TProgramProcess &program = *started;
    TStoredFilesPeer client(port);
    EXPECT_TRUE(client.Connected);
    const int points = std::stoi(client.Query("SENS1:SWE:POIN?\n"));
    EXPECT_GT(points, 1);
    run.TypeBefore = client.Query("SENS1:CORR:TYPE1?\n");
    client.Send(OnePortCalibration(points));
    run.Error = client.Query("SYST:ERR?\n");
    run.TypeAfter = client.Query("SENS1:CORR:TYPE1?\n");
    if (!label.empty()) {
        client.Send("SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:CKIT:LAB \"" + label + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    }
    client.Send("SYST:TERM\n");
    EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
    run.Log = program.Log;
    return run;
}

// The line of the log that names path as not read; empty when none does.
QString NotReadLine(const QString &log, const QString &path)
{
    const qsizetype at = log.indexOf(QStringLiteral("could not read \"%1\" (").arg(path));
    return at < 0 ? QString() : log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at);
}

} // namespace

// A data-based Load whose points cannot all be read: its Touchstone file
// holds a line it cannot read or is not there, or its data section holds
// fewer than two points, or there is none. The start names the kit file
// with the standard and what it could not read, a one-port calibration with
// kit 1 is refused with the kit and the standard, and the correction stays.
// A run that changes nothing leaves the kit file byte for byte; one that
// changes the kit writes the user's reference and lines back as laid, with
// the old file kept aside once. The Touchstone file is never touched. The
// intact file and two points are the controls, and calibrate.
TEST(StoredFiles, AKitStandardWhoseDataCannotBeReadIsNamedAndKeptAsTheUserWroteIt)
{
    const QByteArray reference = "TouchstoneFile=load.s1p\r\nOffsetZ0=50\r\n";
    struct TCase {
        const char *Name;
        QByteArray Kit;
        std::optional<QByteArray> Touchstone; // FixtureSim/load.s1p; none: not there
        QStringList Named; // in the start's line and the refusal; none for the intact kits
    };
    const QString ts = QStringLiteral("[Load] TouchstoneFile=load.s1p");
    const QByteArray kit = BenchKitWithLoad(reference);
    const QStringList line10 = {ts, QStringLiteral("line 10")};
    const TCase cases[] = {
        {"an intact Touchstone file", kit, MeasuredLoad(), {}},
        {"a Touchstone line short of a number", kit, MeasuredLoad(8, "800000000 0.1"), line10},
        {"a Touchstone number that cannot be read", kit, MeasuredLoad(8, "800000000 0.1 0.0S"),
         line10},
        {"a Touchstone number that is nan", kit, MeasuredLoad(8, "800000000 nan 0"), line10},
        {"a Touchstone line with four numbers", kit, MeasuredLoad(8, "800000000 0.1 0 0"), line10},
        {"a Touchstone file that is not there", kit, std::nullopt, {ts, QStringLiteral("missing")}},
        {"two data lines",
         BenchKitWithLoad("OffsetZ0=50\r\n", {"100000000 +0.1 0", "1500000000 +0.1 0"}),
         {},
         {}},
        {"one data line",
         BenchKitWithLoad("OffsetZ0=50\r\n", {"100000000 +0.1 0"}),
         {},
         {QStringLiteral("[Load\\Data]"), QStringLiteral("100000000 +0.1 0")}},
        {"a data-based type with no data",
         BenchKitWithLoad("OffsetZ0=50\r\n"),
         {},
         {QStringLiteral("[Load] StdType=6")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool damaged = !c.Named.isEmpty();
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString path = kits + QStringLiteral("/CalKit01.dat");
        const QString s1p = data.path() + QStringLiteral("/VORM/FixtureSim/load.s1p");
        PutFile(path, c.Kit);
        if (c.Touchstone)
            PutFile(s1p, *c.Touchstone);
        else
            QDir().mkpath(QFileInfo(s1p).path());
        GiveToOrdinaryUser(data.path());
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const TKitRun r = RunKitCalibration(data.path(), run == 2 ? "Bench kit 7 changed" : "");
            const QString line = NotReadLine(r.Log, path);
            if (damaged) {
                ExpectNamedAtTheStart(r.Log, path);
                for (const QString &named : c.Named) {
                    EXPECT_TRUE(line.contains(named)) << r.Log.toStdString();
                    EXPECT_NE(r.Error.find(named.toStdString()), std::string::npos) << r.Error;
                }
                EXPECT_NE(r.Error.find("Bench kit 7"), std::string::npos) << r.Error;
                EXPECT_NE(r.Error.find("Load"), std::string::npos) << r.Error;
                EXPECT_EQ(r.TypeAfter, r.TypeBefore);
            } else {
                EXPECT_TRUE(line.isEmpty()) << r.Log.toStdString();
                EXPECT_EQ(r.Error, "0,\"No error\"\n");
                EXPECT_EQ(r.TypeAfter, "SOLT1,1,1\n");
            }
            if (c.Touchstone) {
                EXPECT_EQ(FileBytes(s1p), *c.Touchstone);
            } else {
                EXPECT_FALSE(QFileInfo::exists(s1p));
            }
            const QByteArray written = FileBytes(path);
            if (run == 1) {
                EXPECT_EQ(written, c.Kit);
                EXPECT_EQ(CopiesIn(kits), QStringList{});
                continue;
            }
            if (damaged) {
                // Changed: every line the user laid is there but the name.
                for (const QByteArray &laid : c.Kit.mid(3).split('\n')) {
                    if (!laid.startsWith("Name=Bench kit")) {
                        EXPECT_TRUE(laid.isEmpty() || written.contains(laid + '\n'))
                            << laid.toStdString() << "\n"
                            << written.toStdString();
                    }
                }
                EXPECT_EQ(written.count("[Load\\Data]"), c.Kit.count("[Load\\Data]"));
                EXPECT_EQ(CopiesIn(kits), QStringList{QStringLiteral("CalKit01.dat.not-read")});
                EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), c.Kit);
            } else {
                EXPECT_EQ(CopiesIn(kits), QStringList{});
            }
        }
    }
}

// The same Load in a kit file the user loads into kit 1 by the remote
// command: the load names the file with the standard and what could not
// be read, the calibration is refused, and the end writes kit 1 with the
// reference as the file gave it. The file loaded stays as it was.
TEST(StoredFiles, AKitLoadedWithAStandardWhoseTouchstoneFileCannotBeReadIsNamed)
{
    struct TCase {
        const char *Name;
        QByteArray Touchstone;
        const char *Named; // none for the intact file
    };
    const TCase cases[] = {
        {"an intact Touchstone file", MeasuredLoad(), nullptr},
        {"a Touchstone line short of a number", MeasuredLoad(8, "800000000 0.1"), "line 10"},
    };
    const QByteArray kit = BenchKitWithLoad("TouchstoneFile=load.s1p\r\nOffsetZ0=50\r\n");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString s1p = data.path() + QStringLiteral("/VORM/FixtureSim/load.s1p");
        PutFile(kits + QStringLiteral("/bench.ckd"), kit);
        PutFile(s1p, c.Touchstone);
        GiveToOrdinaryUser(data.path());

        std::optional<TProgramProcess> started;
        const std::uint16_t port = StartServing(started, data.path());
        ASSERT_NE(port, 0);
        TProgramProcess &program = *started;
        TStoredFilesPeer client(port);
        ASSERT_TRUE(client.Connected);
        client.Send("MMEM:LOAD:CKIT1 'bench'\n");
        const std::string loaded = client.Query("SYST:ERR?\n");
        const int points = std::stoi(client.Query("SENS1:SWE:POIN?\n"));
        const std::string before = client.Query("SENS1:CORR:TYPE1?\n");
        client.Send(OnePortCalibration(points));
        const std::string error = client.Query("SYST:ERR?\n");
        if (c.Named) {
            for (const std::string &named : {std::string("bench.ckd"), std::string(c.Named),
                                             std::string("[Load] TouchstoneFile=load.s1p")})
                EXPECT_NE(loaded.find(named), std::string::npos) << loaded;
            for (const std::string &named :
                 {std::string("Bench kit 7"), std::string("[Load] TouchstoneFile=load.s1p")})
                EXPECT_NE(error.find(named), std::string::npos) << error;
            EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), before);
        } else {
            EXPECT_EQ(loaded, "0,\"No error\"\n");
            EXPECT_EQ(error, "0,\"No error\"\n");
            EXPECT_EQ(client.Query("SENS1:CORR:TYPE1?\n"), "SOLT1,1,1\n");
        }
        client.Send("SYST:TERM\n");
        EXPECT_EQ(program.Exit(60), 0) << program.Log.toStdString();
        const QByteArray written = FileBytes(kits + QStringLiteral("/CalKit01.dat"));
        EXPECT_TRUE(written.contains("TouchstoneFile=load.s1p\r\n")) << written.toStdString();
        EXPECT_EQ(written.contains("[Load\\Data]"), c.Named == nullptr) << written.toStdString();
        EXPECT_EQ(FileBytes(kits + QStringLiteral("/bench.ckd")), kit);
        EXPECT_EQ(FileBytes(s1p), c.Touchstone);
    }
}

// A kit the user wrote by hand, with comment lines in a standard's section
// and among its data lines: a run that changes nothing leaves the file
// byte for byte. The first run that changes the kit keeps the file as laid
// aside, once, and writes the kit in the program's form, which later runs
// that change nothing leave as it is.
TEST(StoredFiles, AHandWrittenKitKeepsItsCommentsUnlessARunChangesIt)
{
    struct TCase {
        const char *Name;
        QByteArray Kit;
        QByteArray Comment;
    };
    QByteArray inShort = BenchKit("1", "3.25E-12", "5E-15", LoadLines());
    inShort.replace("[Short]\r\n", "[Short]\r\n; 3.5 mm short, s/n 1234\r\n");
    QList<QByteArray> lines = LoadLines();
    lines.insert(7, "; re-measured 2026-03-02 above 700 MHz");
    const TCase cases[] = {
        {"a comment in a standard's section", inShort, "; 3.5 mm short, s/n 1234"},
        {"a comment among the data lines", BenchKit("1", "3.25E-12", "5E-15", lines),
         "; re-measured 2026-03-02 above 700 MHz"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString kits = data.path() + QStringLiteral("/VORM/CalKit");
        const QString path = kits + QStringLiteral("/CalKit01.dat");
        PutFile(path, c.Kit);
        GiveToOrdinaryUser(data.path());
        QByteArray programs;
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE(run);
            const bool change = run == 2 || run == 3;
            const TKitRun r = RunKitCalibration(
                data.path(), change ? "Bench kit 7 run " + std::to_string(run) : "");
            EXPECT_EQ(r.Error, "0,\"No error\"\n");
            EXPECT_FALSE(r.Log.contains(QStringLiteral("could not read"))) << r.Log.toStdString();
            const QByteArray written = FileBytes(path);
            if (run == 1) {
                EXPECT_EQ(written, c.Kit);
                EXPECT_EQ(CopiesIn(kits), QStringList{});
                continue;
            }
            EXPECT_EQ(CopiesIn(kits), QStringList{QStringLiteral("CalKit01.dat.not-read")});
            EXPECT_EQ(FileBytes(path + QStringLiteral(".not-read")), c.Kit);
            if (run == 2) {
                EXPECT_TRUE(r.Log.contains(QStringLiteral("\"%1.not-read\"").arg(path)))
                    << r.Log.toStdString();
            }
            if (change) {
                programs = written;
            } else {
                EXPECT_EQ(written, programs);
            }
        }
    }
}
