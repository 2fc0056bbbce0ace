/*
 * Exercises the lookup and creation of the data folder, the completion of file names into its
 * subfolders, the "-Conf=" switch, the reduction of outside names to plain ones, and settings
 * writers that skip values equal to their default. The fixture redirects the environment to a
 * temporary folder before each of its tests, so the functions under test, which read the
 * environment at each call, create their folders there. ConfigurationNumber is a shared global
 * that changes the folder's name and must be 0 for Home() to match.
 */
#include "HomeFolder.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "ProgramGlobals.h"
#include "SettingsWriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the data folder at a temporary folder and restores everything the
// tests change.
class HomeFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        FSavedHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", FSavedXdg);
        qputenv("HOME", FSavedHome);
        // The global outlives the fixture: left at 16, it would send the next test to "VORM.16"
        // while Home() still says "VORM".
        ConfigurationNumber = 0;
    }

    // Holds for ConfigurationNumber 0 only. The closing slash is part of the expected result and
    // lets the tests append names directly.
    QString Home() const { return Data.path() + QStringLiteral("/VORM/"); }

    // Googletest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted with the fixture after TearDown.
    QTemporaryDir Data;

private:
    QByteArray FSavedXdg, FSavedHome;
};

} // namespace

TEST_F(HomeFolderTest, HomeFolderIsCreatedAndNamedByConfiguration)
{
    EXPECT_EQ(GetHomeDirectory(), Home());
    EXPECT_TRUE(QDir(Home()).exists());

    ConfigurationNumber = 16;
    EXPECT_EQ(GetHomeDirectory(), Data.path() + QStringLiteral("/VORM.16/"));

    // A trailing '/' on the data folder is not doubled.
    ConfigurationNumber = 0;
    qputenv("XDG_DATA_HOME", (Data.path() + QStringLiteral("/")).toUtf8());
    EXPECT_EQ(GetHomeDirectory(), Home());

    // Without a data folder setting, the user's ~/.local/share serves.
    qunsetenv("XDG_DATA_HOME");
    // HOME must point into the temporary folder before the next call, because that call creates
    // the folders it names; otherwise they would appear in the real home.
    qputenv("HOME", Data.path().toUtf8());
    EXPECT_EQ(GetHomeDirectory(), Data.path() + QStringLiteral("/.local/share/VORM/"));
}

TEST_F(HomeFolderTest, HomeFolderFailuresRaise)
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    try {
        GetHomeDirectory();
        // FAIL() returns from the test, so a call that does not throw ends it here and the second
        // case is not reached.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not find home directory."));
    }

    // A plain file where the folder should be cannot become a folder.
    QFile blocker(Data.filePath(QStringLiteral("VORM")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    try {
        GetHomeDirectory();
        FAIL();
    } catch (const Exception &e) {
        // The message nests three parts: the bare folder name, the full path without a closing
        // slash, and the system's reason.
        EXPECT_EQ(e.Message(), QStringLiteral("Can not create directory \"VORM\" inside home "
                                              "directory. Cannot create folder \"%1\". Not a "
                                              "directory")
                                   .arg(blocker.fileName()));
    }
}

TEST(ConfigurationSwitch, ScansLikePercentD)
{
    struct Case
    {
        QStringList args;
        int number;
    };
    // The switch may stand at any position and is case sensitive. Leading blanks are skipped and
    // scanning stops at the first non-digit, so "5abc" gives 5. Results outside 1 to 16, overflow
    // and text without a number fall back to 0.
    const Case cases[] = {
        {{}, 0},
        {{"/NoSleep"}, 0},
        {{"-Conf=3"}, 3},
        {{"x", "-Conf=16"}, 16},
        {{"-Conf=17"}, 0},
        {{"-Conf=0"}, 0},
        {{"-Conf=-2"}, 0},
        {{"-Conf=5abc"}, 5},
        {{"-Conf= 7"}, 7},
        {{"-Conf=abc"}, 0},
        {{"-conf=3"}, 0},
        {{"-Conf=99999999999999999999"}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseConfigurationNumber(c.args), c.number) << c.args.join(' ').toStdString();
}

TEST_F(HomeFolderTest, FileNamesAreCompletedIntoTheirFolders)
{
    // Bare names go to the kind's folder; for reading nothing is created.
    EXPECT_EQ(MakeFixtureSimFileName(QStringLiteral("fix"), false),
              Home() + QStringLiteral("FixtureSim/fix.s2p"));
    // The path was computed with false as the last argument, so asking for a name to read must
    // leave the disk untouched.
    EXPECT_FALSE(QDir(Home() + QStringLiteral("FixtureSim")).exists());
    EXPECT_EQ(MakeFixtureSimFileName(QStringLiteral("fix.txt"), false),
              Home() + QStringLiteral("FixtureSim/fix.txt"));
    EXPECT_EQ(MakePerformanceTestFileName(QStringLiteral("p"), true),
              Home() + QStringLiteral("PerformanceTest/p.fct"));
    EXPECT_TRUE(QDir(Home() + QStringLiteral("PerformanceTest")).exists());

    // A name with a folder stays there; for writing the folder is made and
    // an existing file is left for the writer to replace.
    const QString dataDir = Data.path() + QStringLiteral("/data");
    const QString written = MakeFixtureSimFileName(dataDir + QStringLiteral("/fix"), true);
    EXPECT_EQ(written, dataDir + QStringLiteral("/fix.s2p"));
    EXPECT_TRUE(QDir(dataDir).exists());

    EXPECT_EQ(MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("b"), QStringLiteral(".dat"), true),
              Home() + QStringLiteral("Backup/b.dat"));
    EXPECT_TRUE(QDir(Home() + QStringLiteral("Backup")).exists());
    // A name of a folder names no file: it gets no extension, and the
    // write refuses it.
    EXPECT_EQ(MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("/d/"), QStringLiteral(".dat"), false),
              QStringLiteral("/d/"));

    QString path = QStringLiteral("/d/");
    DefaultFileExt(path, QStringLiteral(".s2p"));
    EXPECT_EQ(path, QStringLiteral("/d/"));
    // The dot belongs to the folder, not to the name, so "name" still counts as having no
    // extension and gets one.
    path = QStringLiteral("/d.x/name");
    DefaultFileExt(path, QStringLiteral(".s2p"));
    EXPECT_EQ(path, QStringLiteral("/d.x/name.s2p"));

    EXPECT_EQ(IndexedName(QStringLiteral("Trace"), -2), QStringLiteral("Trace[-2]"));
    EXPECT_EQ(GetSettingsFileName(), Home() + QStringLiteral("System/Setup.dat"));
}

TEST(PlainFileName, OutsideNamesStayInsideTheirFolder)
{
    struct Case
    {
        const char *name;
        const char *plain;
    };
    // What follows the last slash or backslash is kept and control characters are dropped. When
    // nothing usable remains, as with "x/" or "..", the result is "_", so it can neither be empty
    // nor climb a folder.
    const Case cases[] = {{"SN1234", "SN1234"},     {"../../etc/passwd", "passwd"},
                          {"a\\..\\b", "b"},        {"..", "_"},
                          {"", "_"},                {"x/", "_"},
                          {"bad\nname\x01", "badname"}};
    for (const Case &c : cases)
        EXPECT_EQ(PlainFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.plain)) << c.name;
}

TEST_F(HomeFolderTest, SparseWritersKeepDefaultsOutOfTheFile)
{
    const QString path = GetSettingsFileName();
    const QString sec = QStringLiteral("Common");
    {
        TFastIni ini(path);
        ini.EraseSection(sec);
        EXPECT_FALSE(WriteIntegerIfChanged(ini, sec, QStringLiteral("Port"), 3315, 3315));
        EXPECT_TRUE(WriteIntegerIfChanged(ini, sec, QStringLiteral("Port2"), 3316, 3315));
        EXPECT_FALSE(WriteBoolIfChanged(ini, sec, QStringLiteral("On"), true, true));
        EXPECT_TRUE(WriteStringIfChanged(ini, sec, QStringLiteral("Name"), QStringLiteral("abc"),
                                         QStringLiteral("ABC")));
        // Floats are compared with a tiny absolute tolerance: 1e-48 away from the default counts
        // as unchanged, while 1e-46 counts as changed. The smallest step above 1.0, about 2.2e-16,
        // is therefore still written.
        EXPECT_FALSE(WriteFloatIfChanged(ini, sec, QStringLiteral("F0"), 0.0, 1e-48));
        EXPECT_TRUE(WriteFloatIfChanged(ini, sec, QStringLiteral("F1"), 1e-46, 0.0));
        EXPECT_TRUE(WriteFloatIfChanged(ini, sec, QStringLiteral("F2"), std::nextafter(1.0, 2.0), 1.0));
        ini.UpdateFile();
    }
    TFastIni ini(path);
    QStringList keys;
    ini.ReadSection(sec, keys);
    // Keys come back in the order they were written, and the skipped ones, Port, On and F0, are
    // absent.
    EXPECT_EQ(keys, (QStringList{"Port2", "Name", "F1", "F2"}));
    // An absent key yields the default given by the reader, so leaving it out loses nothing as
    // long as reader and writer use the same default.
    EXPECT_EQ(ini.ReadInteger(sec, QStringLiteral("Port"), 3315), 3315);
    EXPECT_EQ(ini.ReadInteger(sec, QStringLiteral("Port2"), 3315), 3316);

    // All values back at their defaults: the section disappears.
    ini.EraseSection(sec);
    WriteIntegerIfChanged(ini, sec, QStringLiteral("Port"), 3315, 3315);
    ini.UpdateFile();
    // With its one section erased and nothing written back, the file would be empty, and
    // UpdateFile removes it instead.
    EXPECT_FALSE(QFile::exists(path));
}
