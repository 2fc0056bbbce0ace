// Kit files: ".ckd" round trips, the "\Data" lines, the override files of
// changed kits, missing keys, clamps and files that change nothing.

#include "CalKitFixture.h"

#include "CalKitConverter.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace
{

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList SectionLines(const QString &path, const QString &section)
{
    TFastIni ini(path);
    QStringList lines;
    ini.ReadSectionValues(section, lines);
    return lines;
}

} // namespace

TEST_F(TCalKitsTest, BareNamesSaveAndLoadInTheCalKitFolder)
{
    const QString folder = Home.path() + QStringLiteral("/VORM/CalKit");
    ASSERT_FALSE(QFileInfo::exists(folder));
    // Without the folder a bare name loads nothing and fires nothing.
    Kit(44).LoadFromFile(QStringLiteral("mykit"));
    EXPECT_TRUE(Events.empty());

    Kit(10).SaveToFile(QStringLiteral("mykit"));
    const QString path = folder + QStringLiteral("/mykit.ckd");
    ASSERT_TRUE(QFileInfo::exists(path));
    // Every key is written, in the layout's order.
    const QStringList keys = SectionLines(path, QStringLiteral("Short"));
    QStringList names;
    for (const QString &line : keys)
        names << line.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QLatin1String("StdType,Name,C0,C1,C2,C3,L0,L1,L2,L3,OffsetDelay,OffsetZ0,OffsetLoss,"
                            "OffsetUnit,OffsetEpsilon,TouchstoneFile,Fmin,Fmax,StdMedia,HWRatio"));

    Kits().SelectKit(39); // system Z0 75
    Kit(39).LoadFromFile(QStringLiteral("mykit"));
    EXPECT_EQ(Kit(39).Name, QLatin1String("85032F -F-"));
    EXPECT_EQ(Kit(39).Std(ksShort)->L1, -4.96481e-22);
    EXPECT_EQ(Kit(39).Std(ksShort)->OffsetZ0, 49.992);
    EXPECT_EQ(Kit(39).Std(ksOpen)->OffsetLoss, 9.3e8);
    EXPECT_EQ(Kit(39).Std(ksLoad)->OffsetZ0, 50);
    // The active kit's load decides the system impedance; the kit tells.
    EXPECT_EQ(Module->SystemZ0, 50);
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back(), &Kit(39));
}

TEST_F(TCalKitsTest, SavingReplacesTheWholeFile)
{
    const QString path = Home.path() + QStringLiteral("/kit.ckd");
    WriteFile(path, "[Extra]\nKey=1\n[CalKit]\nName=old\n");
    Kit(4).SaveToFile(path);
    TFastIni ini(path);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Extra")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("CalKit"), QStringLiteral("Name"), QString()),
              QLatin1String("CKA10 -F-"));
    // A name with a folder part and no extension gets ".ckd" there.
    Kit(4).SaveToFile(Home.path() + QStringLiteral("/other"));
    EXPECT_TRUE(QFileInfo::exists(Home.path() + QStringLiteral("/other.ckd")));
}

TEST_F(TCalKitsTest, DataBasedStandardsRoundTripWithTheirPortCount)
{
    const QString path = Home.path() + QStringLiteral("/data.ckd");
    TCalKit &kit = Kit(44);
    kit.SetName(QStringLiteral("Data kit"));
    kit.Std(ksShort)->SetOnePortData({0, 1e9, 2.5e9}, false, {{0.5, 0}, {-1, 1e-3}, {0, -0.25}});
    kit.Std(ksOpen)->SetTwoPortData({1e9, 2e9}, {{0.1, 0.2}, {0.3, 0.4}}, {{1, 0}, {0.9, -0.1}},
                                    {{0.8, 0}, {0.7, 0}}, {{-0.5, 0}, {0, 0.5}});
    // A one-port set held as S22 writes its S22 values.
    kit.Std(ksLoad)->SetOnePortData({1e9, 2e9}, true, {{0.01, 0}, {0.02, 0}});
    kit.SaveToFile(path);

    // The line format: 12 digits for the frequency, signed 10 for values.
    const QStringList shortLines = SectionLines(path, QStringLiteral("Short\\Data"));
    ASSERT_EQ(shortLines.size(), 3);
    EXPECT_EQ(shortLines[0], QLatin1String("0 +5.000000000E-01 0"));
    EXPECT_EQ(shortLines[1], QLatin1String("1.00000000000E+09 -1.000000000E+00 +1.000000000E-03"));
    EXPECT_EQ(SectionLines(path, QStringLiteral("Open\\Data"))[1].split(QLatin1Char(' ')).size(),
              9);
    EXPECT_EQ(SectionLines(path, QStringLiteral("Load\\Data"))[1],
              QLatin1String("2.00000000000E+09 +2.000000000E-02 0"));
    EXPECT_FALSE(TFastIni(path).SectionExists(QStringLiteral("Thru\\Data")));

    TCalKit &other = Kit(45);
    other.LoadFromFile(path);
    EXPECT_EQ(other.Name, QLatin1String("Data kit"));
    const TCalStd &s = *other.Std(ksShort);
    EXPECT_EQ(s.StdType, stData);
    EXPECT_FALSE(s.Data.TwoPort);
    ASSERT_EQ(s.Data.ValidCount(), 3);
    EXPECT_EQ(s.Data.Frequencies[2], 2500.0);
    EXPECT_EQ(s.Data.S11[1].Re, -1.0);
    EXPECT_EQ(s.Data.S11[1].Im, 1e-3);
    const TCalStd &o = *other.Std(ksOpen);
    EXPECT_EQ(o.StdType, stData);
    EXPECT_TRUE(o.Data.TwoPort);
    ASSERT_EQ(o.Data.ValidCount(), 2);
    EXPECT_EQ(o.Data.S21[1].Im, -0.1);
    EXPECT_EQ(o.Data.S12[0].Re, 0.8);
    EXPECT_EQ(o.Data.S22[1].Im, 0.5);
    EXPECT_EQ(other.Std(ksLoad)->Data.S11[1].Re, 0.02);
    EXPECT_EQ(other.Std(ksThru)->StdType, stThru);
}

TEST_F(TCalKitsTest, MissingKeysTakeBuiltInValuesAndReadValuesAreClamped)
{
    const QString path = Home.path() + QStringLiteral("/partial.ckd");
    WriteFile(path, "[CalKit]\nName=Partial\n"
                    "[Short]\nOffsetDelay=1e-10\nOffsetZ0=0\n"
                    "[Open]\nOffsetEpsilon=0.2\nC0=nan\nOffsetLoss=inf\nOffsetZ0=1e9\n"
                    "[Load]\nStdType=7\nOffsetDelay=1e999\n");
    TCalKit &kit = Kit(10);
    kit.Std(ksThru)->SetOffsetDelay(5e-12); // replaced by the built-in value
    kit.LoadFromFile(path);
    EXPECT_EQ(kit.Name, QLatin1String("Partial"));
    EXPECT_EQ(kit.Description, QLatin1String("Type-N 50Ohm 9GHz Cal Kit (Agilent)"));
    const TCalStd &s = *kit.Std(ksShort);
    EXPECT_EQ(s.OffsetDelay, 1e-10);
    EXPECT_EQ(s.OffsetZ0, 0.001);
    EXPECT_EQ(s.L0, 3.3998e-12);
    EXPECT_EQ(s.Fmax, 999e9);
    const TCalStd &o = *kit.Std(ksOpen);
    EXPECT_EQ(o.OffsetEpsilon, 1.0);
    // Values that are there but cannot be read are not taken for the
    // built-in ones.
    EXPECT_TRUE(std::isnan(o.C0));
    EXPECT_TRUE(std::isnan(o.OffsetLoss));
    EXPECT_EQ(o.OffsetZ0, 10000);
    EXPECT_EQ(kit.Std(ksLoad)->StdType, 7);
    EXPECT_TRUE(std::isnan(kit.Std(ksLoad)->OffsetDelay));
    EXPECT_EQ(kit.Std(ksThru)->OffsetDelay, 0);
    EXPECT_EQ(kit.Std(ksThru)->Name, QLatin1String("Thru"));
}

// A value the file holds but that cannot be read: a number reads as not a
// number, the type as none; the impedance of the offset line, the media and
// the editor's unit keep their built-in values. Each is listed with its
// section and its text, and a save writes the file's text back for as long
// as the field holds what it was given; a value set since is written as it
// is. A decimal comma reads as the point.
TEST_F(TCalKitsTest, ValuesThatCannotBeReadAreNotTakenForBuiltInOnesAndAreWrittenBack)
{
    const QString path = Home.path() + QStringLiteral("/unread.ckd");
    WriteFile(path, "[CalKit]\nName=Bench kit 7\n"
                    "[Short]\nStdType=x\nL0=3.2SE-12\nL1=2,5E-24\nOffsetZ0=5O\n"
                    "[Load]\nStdMedia=coax\nOffsetUnit=s\n");
    TCalKit &kit = Kit(10);
    kit.LoadFromFile(path);
    const TCalStd &s = *kit.Std(ksShort);
    EXPECT_EQ(s.StdType, stNone);
    EXPECT_TRUE(std::isnan(s.L0));
    EXPECT_EQ(s.L1, 2.5e-24);
    EXPECT_EQ(s.OffsetZ0, s.Default.OffsetZ0);
    const TCalStd &l = *kit.Std(ksLoad);
    EXPECT_EQ(l.StdMedia, l.Default.StdMedia);
    EXPECT_EQ(l.OffsetUnit, l.Default.OffsetUnit);
    EXPECT_EQ(kit.UnreadValues(),
              (QStringList{"[Short] StdType=x", "[Short] L0=3.2SE-12", "[Short] OffsetZ0=5O",
                           "[Load] OffsetUnit=s", "[Load] StdMedia=coax"}));
    EXPECT_FALSE(kit.EqualsBuiltIn());

    kit.SaveToFile(path);
    for (const char *line : {"StdType=x", "L0=3.2SE-12", "L1=2.5E-24", "OffsetZ0=5O"})
        EXPECT_TRUE(SectionLines(path, QStringLiteral("Short")).contains(QLatin1String(line)))
            << line;
    for (const char *line : {"StdMedia=coax", "OffsetUnit=s"})
        EXPECT_TRUE(SectionLines(path, QStringLiteral("Load")).contains(QLatin1String(line)))
            << line;

    kit.Std(ksShort)->SetL0(3.25e-12);
    kit.Std(ksShort)->SetStdType(stShort);
    kit.Std(ksShort)->SetOffsetZ0(75);
    kit.SaveToFile(path);
    const QStringList lines = SectionLines(path, QStringLiteral("Short"));
    for (const char *line : {"StdType=1", "L0=3.25E-12", "OffsetZ0=75"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
    EXPECT_EQ(kit.UnreadValues().size(), 5); // as read; the fields tell what is set since

    // Restored, nothing of the file is left to write back.
    kit.RestoreBuiltIn();
    EXPECT_TRUE(kit.UnreadValues().isEmpty());
    EXPECT_TRUE(kit.EqualsBuiltIn());
}

TEST_F(TCalKitsTest, FilesWithoutAKitNameChangeNothing)
{
    const QString path = Home.path() + QStringLiteral("/foreign.ckd");
    int foreignCalls = 0;
    ForeignKitReader = [&](TCalKit &, TCustomIniFile &) { ++foreignCalls; };
    WriteFile(path, "[CalKit]\nLabel=Foreign\n[Short]\nOffsetDelay=1e-10\n");
    Kit(10).LoadFromFile(path);
    EXPECT_EQ(foreignCalls, 1);
    ForeignKitReader = nullptr;
    // Without the asking import a file without one standard to take (it
    // has no sub-classes) is no kit: it is refused naming the file, and not
    // even its label is taken.
    const QString name = Kit(10).Name;
    try {
        Kit(10).LoadFromFile(path, false);
        ADD_FAILURE() << "loaded";
    } catch (const EFileAbort &e) {
        EXPECT_EQ(e.Message(), path + QStringLiteral(": no standard of a calibration kit in it"));
    }
    EXPECT_EQ(Kit(10).Name, name);
    EXPECT_TRUE(Kit(10).Std(ksShort)->EqualsDefaults());
    Kit(10).RestoreBuiltIn();
    WriteFile(path, "[CalKit]\nDescription=x\n[Short]\nOffsetDelay=1e-10\n");
    Kit(10).LoadFromFile(path);
    EXPECT_TRUE(Kit(10).EqualsBuiltIn());
}

TEST_F(TCalKitsTest, OverrideFilesKeepExactlyTheChangedKits)
{
    const QString folder = Home.path() + QStringLiteral("/VORM/CalKit/");
    Kit(10).Std(ksOpen)->SetOffsetUnit(1); // display only: no override file
    Kit(4).Std(ksShort)->SetOffsetDelay(1e-11);
    Kit(45).SetName(QStringLiteral("User kit"));
    Kit(45).Std(ksLoad)->SetOffsetZ0(75);
    Module->SaveUserKits();
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.join(QLatin1Char(',')), QLatin1String("CalKit05.dat,CalKit46.dat"));

    Restart();
    EXPECT_EQ(Kit(4).Std(ksShort)->OffsetDelay, 1e-11);
    EXPECT_EQ(Kit(4).Std(ksShort)->Default.OffsetDelay, 9.3e-14);
    EXPECT_EQ(Kit(45).Name, QLatin1String("User kit"));
    EXPECT_EQ(Kit(45).Std(ksLoad)->OffsetZ0, 75);
    // Reading the overrides touches neither the active kit nor Z0.
    EXPECT_EQ(Kits().ActiveKitIndex, 0);
    EXPECT_EQ(Module->SystemZ0, 50);
    EXPECT_TRUE(Kit(10).EqualsBuiltIn());

    // A kit restored loses its file at the next save, a user slot erased too.
    Kit(4).RestoreBuiltIn();
    Kit(45).RestoreBuiltIn();
    Module->SaveUserKits();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Override files the start could not read are never removed; a changed
// kit's is kept aside before it is written. Each kit is saved on its own: a
// kit that cannot be saved is named, and the kits after it are saved.
TEST_F(TCalKitsTest, KitFilesTheStartCouldNotReadAreKeptAndEachKitIsSavedOnItsOwn)
{
    const QString folder = Home.path() + QStringLiteral("/VORM/CalKit/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray zeroed("[CalKit]\r\nName=Lab kit A\r\n[Short]\r\nL0=1.5E-12\r\n");
    zeroed.replace(0, 20, QByteArray(20, '\0'));
    const QByteArray cut = "[CalKit]\r\n";
    WriteFile(folder + QStringLiteral("CalKit01.dat"), zeroed);
    WriteFile(folder + QStringLiteral("CalKit02.dat"), cut);
    WriteFile(folder + QStringLiteral("CalKit05.dat"), "[CalKit]\r\nName=Lab kit E\r\n");
    Restart();
    for (const char *name : {"CalKit01.dat", "CalKit02.dat"})
        EXPECT_TRUE(IsUnreadFile(folder + QLatin1String(name))) << name;
    EXPECT_FALSE(IsUnreadFile(folder + QStringLiteral("CalKit05.dat")));
    EXPECT_TRUE(Kit(0).EqualsBuiltIn());
    EXPECT_EQ(Kit(4).Name, QLatin1String("Lab kit E"));

    // Unchanged, the unread files stay as they are; the read one of a kit
    // restored goes.
    Kit(4).RestoreBuiltIn();
    Module->SaveUserKits();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"CalKit01.dat", "CalKit02.dat"}));

    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("CalKit03.dat"))); // cannot be written
    for (int i = 0; i < 4; ++i)
        Kit(i).SetName(QStringLiteral("Bench kit %1").arg(i + 1));
    try {
        Module->SaveUserKits();
        ADD_FAILURE() << "kit 3 cannot be saved";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(folder + QStringLiteral("CalKit03.dat"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("CalKit01.dat"))) << e.what();
    }
    EXPECT_EQ(ReadAll(folder + QStringLiteral("CalKit01.dat.not-read")), zeroed);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("CalKit02.dat.not-read")), cut);
    Restart();
    for (int i : {0, 1, 3})
        EXPECT_EQ(Kit(i).Name, QStringLiteral("Bench kit %1").arg(i + 1));
}

// A kit folder that is there but cannot be reached (a link to a drive that
// is not mounted) is not taken for one without kits: the built-in kits are
// used, and the end neither writes nor removes anything there; a kit changed
// meanwhile is named unsaved.
TEST_F(TCalKitsTest, AKitFolderThatCannotBeReachedIsLeftAlone)
{
    const QString folder = Home.path() + QStringLiteral("/VORM/CalKit");
    const QString drive = Home.path() + QStringLiteral("/drive/CalKit");
    ASSERT_TRUE(QDir().mkpath(Home.path() + QStringLiteral("/VORM")));
    ASSERT_TRUE(QFile::link(drive, folder));
    Restart();
    EXPECT_TRUE(Kit(0).EqualsBuiltIn());
    Module->SaveUserKits(); // nothing changed: nothing to say
    Kit(0).SetName(QStringLiteral("Bench kit 1"));
    try {
        Module->SaveUserKits();
        ADD_FAILURE() << "the changed kit cannot be saved";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), folder + QStringLiteral(": not reached at the start; the changed "
                                                       "kits are not saved"));
    }
    EXPECT_EQ(QFile::symLinkTarget(folder), drive);
    EXPECT_FALSE(QFileInfo::exists(Home.path() + QStringLiteral("/drive")));
}

TEST_F(TCalKitsTest, TouchstoneFilesMakeStandardsDataBasedAndComeBackWithTheKitFile)
{
    const QString s1p = Home.path() + QStringLiteral("/load.S1P");
    WriteFile(s1p, "# Hz S RI R 50\n1e9 0.5 0\n2e9 0.25 0\n");
    TCalStd &s = *Kit(44).Std(ksLoad);
    s.LoadTouchstone(s1p);
    EXPECT_EQ(s.StdType, stData);
    EXPECT_EQ(s.TouchstoneFile, s1p);
    EXPECT_FALSE(s.Data.TwoPort);
    ASSERT_EQ(Events.size(), 1u);
    // A kit file naming a readable Touchstone file without "\Data" lines
    // reads the file again; one that cannot be read leaves the standard
    // without data, keeps the reference and names it.
    const QString kitFile = Home.path() + QStringLiteral("/ts.ckd");
    WriteFile(kitFile, QStringLiteral("[CalKit]\nName=ts\n[Load]\nTouchstoneFile=%1\n"
                                      "[Open]\nTouchstoneFile=%2\n")
                           .arg(s1p, Home.path() + QStringLiteral("/missing.s1p"))
                           .toUtf8());
    Kit(45).LoadFromFile(kitFile);
    EXPECT_EQ(Kit(45).Std(ksLoad)->StdType, stData);
    EXPECT_EQ(Kit(45).Std(ksLoad)->Data.ValidCount(), 2);
    EXPECT_EQ(Kit(45).Std(ksOpen)->StdType, stOpen);
    EXPECT_EQ(Kit(45).Std(ksOpen)->TouchstoneFile, Home.path() + QStringLiteral("/missing.s1p"));
    EXPECT_EQ(Kit(45).Std(ksOpen)->Data.ValidCount(), 0);
    EXPECT_EQ(
        Kit(45).UnreadValues(),
        QStringList{
            QStringLiteral("[Open] TouchstoneFile=%1/missing.s1p: missing").arg(Home.path())});

    // A load that fails leaves the standard as it was.
    Events.clear();
    EXPECT_FALSE(s.LoadTouchstone(Home.path() + QStringLiteral("/missing.s1p")));
    EXPECT_EQ(s.TouchstoneError(), QStringLiteral("missing"));
    EXPECT_EQ(s.TouchstoneFile, s1p);
    EXPECT_EQ(s.StdType, stData);
    EXPECT_EQ(s.Data.ValidCount(), 2);
    EXPECT_EQ(Events.size(), 1u);
}

// A "\Data" line that cannot be read (a number short, one too many, one that
// cannot be read, or a count other than the first line's) is listed with its
// section, its line and its text; the standard keeps no data it could not
// read whole, and a save writes every line back as the file laid it, until
// data is set again. The lines of a file read whole give their points.
TEST_F(TCalKitsTest, DataLinesThatCannotBeReadAreListedAndWrittenBackAsLaid)
{
    const auto dataKit = [](const QList<QByteArray> &lines) {
        QByteArray text = "[CalKit]\nName=Data kit\n[Load]\nStdType=6\n[Load\\Data]\n";
        for (const QByteArray &line : lines)
            text += line + "\n";
        return text;
    };
    const QList<QByteArray> intact = {"1E8 +0.1 0", "2E8 +0.1 0", "3E8 +0.1 0"};
    const struct {
        const char *Name;
        QList<QByteArray> Lines;
        const char *Listed; // empty when read whole
    } cases[] = {
        {"read whole", intact, ""},
        {"a number short", {"1E8 +0.1 0", "2E8 +0.1", "3E8 +0.1 0"}, "line 2: 2E8 +0.1"},
        {"a number that cannot be read",
         {"1E8 +0.1 0", "2E8 +0.1 0.0S", "3E8 +0.1 0"},
         "line 2: 2E8 +0.1 0.0S"},
        {"a last line a number too many",
         {"1E8 +0.1 0", "2E8 +0.1 0", "3E8 +0.1 0 0"},
         "line 3: 3E8 +0.1 0 0"},
        {"a two-port line among one-port ones",
         {"1E8 +0.1 0", "2E8 +0.1 0 1 0 1 0 0.1 0", "3E8 +0.1 0"},
         "line 2: 2E8 +0.1 0 1 0 1 0 0.1 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Home.path() + QStringLiteral("/data.ckd");
        WriteFile(path, dataKit(c.Lines));
        TCalKit &kit = Kit(10);
        kit.RestoreBuiltIn();
        TFastIni ini(path);
        kit.ReadIni(ini);
        const TCalStd &load = *kit.Std(ksLoad);
        EXPECT_EQ(load.StdType, stData);
        if (!*c.Listed) {
            EXPECT_TRUE(kit.UnreadValues().isEmpty());
            ASSERT_EQ(load.Data.ValidCount(), 3);
            EXPECT_EQ(load.Data.Frequencies[1], 200.0);
            EXPECT_EQ(load.Data.S11[2].Re, 0.1);
            continue;
        }
        EXPECT_EQ(kit.UnreadValues(), QStringList{QStringLiteral("[Load\\Data] ") + c.Listed});
        EXPECT_EQ(load.Data.ValidCount(), 0);

        kit.SaveToFile(path);
        QStringList laid;
        for (const QByteArray &line : c.Lines)
            laid << QString::fromLatin1(line);
        EXPECT_EQ(SectionLines(path, QStringLiteral("Load\\Data")), laid);

        kit.Std(ksLoad)->SetOnePortData({1e8, 2e8}, false, {{0.1, 0}, {0.2, 0}});
        kit.SaveToFile(path);
        EXPECT_EQ(SectionLines(path, QStringLiteral("Load\\Data")).size(), 2);
        kit.RestoreBuiltIn();
    }
}

// A kit of the other layout whose standard holds a value or a type that
// cannot be read: listed like a value of the program's own layout, not
// taken for zero, and written back with the file's text.
TEST_F(TCalKitsTest, ValuesOfTheOtherLayoutThatCannotBeReadAreListedAndWrittenBack)
{
    const QString path = Home.path() + QStringLiteral("/px.ckd");
    WriteFile(path, "[CalKit]\nLabel=PX kit\n[CLSs]\nShort[0][0]=2\nOpen[0][0]=3\n"
                    "[STD02]\nStdType=1\nLabel=Short A\nL0=4.5SE-12\nOffsetDelay=2.5E-1l\n"
                    "[STD03]\nStdType=y\nLabel=Open A\nC0=1e-15\n");
    TFastIni ini(path);
    TCalKit &kit = Kit(10);
    ASSERT_TRUE(ImportForeignKitInvisibly(kit, ini));
    const TCalStd &s = *kit.Std(ksShort);
    EXPECT_TRUE(std::isnan(s.L0));
    EXPECT_TRUE(std::isnan(s.OffsetDelay));
    EXPECT_EQ(kit.Std(ksOpen)->StdType, stNone);
    EXPECT_EQ(kit.Std(ksOpen)->C0, 1e-15);
    // Named by the file's own sections, where the user finds them.
    const QStringList listed = kit.UnreadValues();
    for (const char *value :
         {"[STD02] L0=4.5SE-12", "[STD02] OffsetDelay=2.5E-1l", "[STD03] StdType=y"})
        EXPECT_EQ(listed.filter(QLatin1String(value)).size(), 1) << value;
    EXPECT_TRUE(kit.StillUnread(ksShort).startsWith(QStringLiteral("[STD02] ")))
        << kit.StillUnread(ksShort).toStdString();

    kit.SaveToFile(path);
    for (const char *line : {"L0=4.5SE-12", "OffsetDelay=2.5E-1l"})
        EXPECT_TRUE(SectionLines(path, QStringLiteral("Short")).contains(QLatin1String(line)))
            << line;
    EXPECT_TRUE(SectionLines(path, QStringLiteral("Open")).contains(QStringLiteral("StdType=y")));
    kit.RestoreBuiltIn();
}
