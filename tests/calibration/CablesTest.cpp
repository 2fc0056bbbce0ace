// The cable list: the built-in table, the sparse "Cables.dat" of the user's
// changes, cable files and the list operations, in a temporary home folder.

#include "CablesDM.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

class TCablesTest : public testing::Test
{
protected:
    TCablesTest() { qputenv("XDG_DATA_HOME", Home.path().toUtf8()); }

    static QString DatPath() { return GetHomeDirectory() + "System/Cables.dat"; }
    static QString CablePath(const QString &name) { return GetHomeDirectory() + "Cable/" + name; }

    static void WriteFile(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Every section with its lines, in file order.
    static QStringList Contents(const QString &path)
    {
        TFastIni ini(path);
        QStringList sections, all;
        ini.ReadSections(sections);
        for (const QString &s : sections) {
            QStringList lines;
            ini.ReadSectionValues(s, lines);
            all << "[" + s + "]" << lines;
        }
        return all;
    }
    // A program start: the module as main() makes it.
    std::unique_ptr<TCables> Start()
    {
        auto cables = std::make_unique<TCables>();
        cables->OnChange = [this](void *) { ++Changes; };
        return cables;
    }

    QTemporaryDir Home;
    int Changes = 0;
};

struct TRow {
    const char *Name;
    double VelocityFactor;
    double Loss;
};
const TRow BuiltIn[14] = {{"User Defined", 1.0, 0.0},
                          {"RG142", 0.69, 0.443},
                          {"RG17, 17A", 0.659, 0.18},
                          {"RG174", 0.66, 0.984},
                          {"RG178B", 0.69, 1.509},
                          {"RG187, 188", 0.69, 1.017},
                          {"RG213/U", 0.66, 0.292},
                          {"RG214", 0.659, 0.292},
                          {"RG223", 0.659, 0.165},
                          {"RG55, 55A, 55B", 0.659, 0.541},
                          {"RG58, 58B", 0.659, 1.574},
                          {"RG58A, 58C", 0.659, 0.787},
                          {"RG8, 8A, 10, 10A", 0.659, 0.262},
                          {"RG9, 9A", 0.659, 0.289}};

} // namespace

TEST_F(TCablesTest, AFirstStartHasTheBuiltInCablesAndSavesNoFile)
{
    auto cables = Start();
    ASSERT_EQ(cables->Count(), 14);
    for (std::uint32_t i = 0; i < 14; ++i) {
        EXPECT_EQ(cables->Name(i), BuiltIn[i].Name);
        EXPECT_EQ(cables->VelocityFactor(i), BuiltIn[i].VelocityFactor);
        EXPECT_EQ(cables->Loss(i), BuiltIn[i].Loss);
        EXPECT_EQ(cables->Frequency(i), 1000.0);
    }
    cables->SaveList();
    EXPECT_FALSE(QFile::exists(DatPath()));
    // An old file goes when the list is the built-in one again.
    WriteFile(DatPath(), "[Cable3]\nLoss=0.5\n");
    cables->SaveList();
    EXPECT_FALSE(QFile::exists(DatPath()));
}

TEST_F(TCablesTest, OnlyTheChangesAreSaved)
{
    struct TCase {
        const char *Name;
        std::function<void(TCables &)> Change;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"loss of cable 3", [](TCables &c) { c.SetLoss(2, 0.5); }, {"[Cable3]", "Loss=0.5"}},
        {"first deleted",
         [](TCables &c) { c.DeleteCable(0); },
         {"[CableList]", "Count=13",
          // Each cable against the built-in cable of its new position.
          "[Cable1]", "Type=RG142", "VelocityFactor=0.69", "Loss=0.443", "[Cable2]",
          "Type=RG17, 17A", "VelocityFactor=0.659", "Loss=0.18", "[Cable3]", "Type=RG174",
          "VelocityFactor=0.66", "Loss=0.984", "[Cable4]", "Type=RG178B", "VelocityFactor=0.69",
          "Loss=1.509", "[Cable5]", "Type=RG187, 188", "Loss=1.017", "[Cable6]", "Type=RG213/U",
          "VelocityFactor=0.66", "Loss=0.292", "[Cable7]", "Type=RG214", "VelocityFactor=0.659",
          "[Cable8]", "Type=RG223", "Loss=0.165", "[Cable9]", "Type=RG55, 55A, 55B", "Loss=0.541",
          "[Cable10]", "Type=RG58, 58B", "Loss=1.574", "[Cable11]", "Type=RG58A, 58C", "Loss=0.787",
          "[Cable12]", "Type=RG8, 8A, 10, 10A", "Loss=0.262", "[Cable13]", "Type=RG9, 9A",
          "Loss=0.289"}},
        {"twenty cables",
         [](TCables &c) {
             for (int k = 0; k < 6; ++k)
                 c.InsertCable(13 + k);
             c.SetFrequency(19, 2500);
         },
         {"[CableList]", "Count=20", "[Cable15]", "Type=New cable", "[Cable16]", "Type=New cable",
          "[Cable17]", "Type=New cable", "[Cable18]", "Type=New cable", "[Cable19]",
          "Type=New cable", "[Cable20]", "Type=New cable", "Frequency=2500"}},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        QFile::remove(DatPath());
        auto cables = Start();
        t.Change(*cables);
        cables->SaveList();
        EXPECT_EQ(Contents(DatPath()), t.Expected);
        // The next start reads the same list back.
        auto again = Start();
        ASSERT_EQ(again->Count(), cables->Count());
        for (std::uint32_t i = 0; i < std::uint32_t(cables->Count()); ++i) {
            EXPECT_EQ(again->Name(i), cables->Name(i));
            EXPECT_EQ(again->Loss(i), cables->Loss(i));
            EXPECT_EQ(again->VelocityFactor(i), cables->VelocityFactor(i));
            EXPECT_EQ(again->Frequency(i), cables->Frequency(i));
        }
    }
}

TEST_F(TCablesTest, ForeignOrOversizedListsAreIgnored)
{
    struct TCase {
        const char *Name;
        QByteArray Text;
        int Count;
    };
    const TCase cases[] = {
        {"version 2", "[CableList]\nVersion=2\nCount=3\n", 14},
        {"count 1001", "[CableList]\nCount=1001\n", 14},
        {"negative count", "[CableList]\nCount=-1\n", 14},
        {"count 0", "[CableList]\nCount=0\n", 0},
        {"count 1000", "[CableList]\nCount=1000\n", 1000},
        {"count 2, comma decimals", "[CableList]\nCount=2\n[Cable2]\nLoss=0,75\n", 2},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        WriteFile(DatPath(), t.Text);
        auto cables = Start();
        EXPECT_EQ(cables->Count(), t.Count);
    }
    auto cables = Start();
    EXPECT_EQ(cables->Loss(1), 0.75);
    EXPECT_EQ(cables->Name(1), "RG142");
}

// A list the start could not read, or not whole, is kept aside before the
// first save writes over it or removes it; a save that fails says why.
TEST_F(TCablesTest, AListTheStartCouldNotReadIsKeptAsideAndAFailedSaveSaysWhy)
{
    QByteArray zeroed = "[CableList]\r\nCount=1\r\n[Cable1]\r\nType=Bench lead\r\n";
    zeroed.replace(0, 24, QByteArray(24, '\0'));
    const QByteArray lists[] = {"[CableList]\r\nVersion=2\r\nCount=1\r\n[Cable1]\r\nType=x\r\n",
                                zeroed};
    for (const QByteArray &list : lists) {
        SCOPED_TRACE(list.toHex().toStdString());
        // Each list as at the start of a program of its own.
        ForgetUnreadFiles();
        QFile::remove(DatPath() + ".not-read");
        WriteFile(DatPath(), list);
        auto cables = Start();
        cables->SaveList();
        EXPECT_FALSE(QFile::exists(DatPath()));
        QFile copy(DatPath() + ".not-read");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), list);
    }

    QDir(GetHomeDirectory() + "System").removeRecursively();
    WriteFile(GetHomeDirectory() + "System", "in the way");
    auto cables = Start();
    cables->SetLoss(2, 0.5);
    try {
        cables->SaveList();
        ADD_FAILURE() << "the list cannot be saved";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(GetHomeDirectory() + "System"))
            << e.what();
    }
}

TEST_F(TCablesTest, CableFiles)
{
    auto cables = Start();
    cables->SetName(0, "Mine");
    cables->DeleteCable(13);
    // A bare name goes to the Cable folder with the extension.
    cables->SaveToFile("abc");
    ASSERT_TRUE(QFile::exists(CablePath("abc.cbl")));
    QStringList contents = Contents(CablePath("abc.cbl"));
    EXPECT_EQ(contents.mid(0, 7), (QStringList{"[CableList]", "Count=13", "[Cable1]", "Type=Mine",
                                               "VelocityFactor=1", "Loss=0", "Frequency=1000"}));
    EXPECT_EQ(Changes, 2);

    // Saving again replaces the file whole; 14 cables need no "Count".
    cables->InsertCable(99);
    cables->SaveToFile(CablePath("abc.cbl"));
    contents = Contents(CablePath("abc.cbl"));
    EXPECT_EQ(contents.size(), 14 * 5);
    EXPECT_EQ(contents.mid(65), (QStringList{"[Cable14]", "Type=New cable", "VelocityFactor=1",
                                             "Loss=0", "Frequency=1000"}));

    cables->RestoreDefaults();
    EXPECT_EQ(cables->Count(), 14);
    EXPECT_EQ(cables->Name(0), "User Defined");
    const int changes = Changes;
    cables->LoadFromFile("abc");
    EXPECT_EQ(cables->Count(), 14);
    EXPECT_EQ(cables->Name(0), "Mine");
    EXPECT_EQ(cables->Name(13), "New cable");
    EXPECT_EQ(Changes, changes + 1);

    // Missing, or another version: nothing changes, the event still fires.
    cables->LoadFromFile("missing");
    WriteFile(CablePath("v2.cbl"), "[CableList]\nVersion=2\nCount=1\n");
    cables->LoadFromFile("v2");
    EXPECT_EQ(cables->Count(), 14);
    EXPECT_EQ(Changes, changes + 3);
}

TEST_F(TCablesTest, IndexesOutsideTheListChangeNothing)
{
    auto cables = Start();
    for (const std::uint32_t i : {14u, std::uint32_t(-1)}) {
        EXPECT_EQ(cables->Name(i), "");
        EXPECT_EQ(cables->VelocityFactor(i), 1.0);
        EXPECT_EQ(cables->Loss(i), 0.0);
        EXPECT_EQ(cables->Frequency(i), 1000.0);
        cables->SetLoss(i, 9);
        cables->DeleteCable(i);
    }
    EXPECT_EQ(cables->Count(), 14);
    EXPECT_EQ(Changes, 2); // the setters fire, the deletes do not
    for (std::uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(cables->Loss(i), BuiltIn[i].Loss);
}

TEST_F(TCablesTest, InsertPlacesTheNewCableAfterTheGivenOne)
{
    auto cables = Start();
    cables->InsertCable(0);
    EXPECT_EQ(cables->Name(1), "New cable");
    EXPECT_EQ(cables->Name(2), "RG142");
    cables->InsertCable(14);
    EXPECT_EQ(cables->Name(15), "New cable");
    cables->InsertCable(std::uint32_t(-1));
    EXPECT_EQ(cables->Count(), 17);
    EXPECT_EQ(cables->Name(16), "New cable");
    cables->List.clear();
    cables->InsertCable(5);
    ASSERT_EQ(cables->Count(), 1);
    EXPECT_EQ(cables->VelocityFactor(0), 1.0);
    EXPECT_EQ(cables->Loss(0), 0.0);
    EXPECT_EQ(cables->Frequency(0), 1000.0);
}

TEST_F(TCablesTest, LongNamesAreCutTo39Characters)
{
    auto cables = Start();
    const QString long50 = QString(50, QChar('x'));
    cables->SetName(0, long50);
    EXPECT_EQ(cables->Name(0), QString(39, QChar('x')));
    // A character outside the basic plane is never cut in half.
    const QString wide = QString(38, QChar('y')) + QString::fromUtf8("\xF0\x9F\x93\xA1") + "z";
    cables->SetName(1, wide);
    EXPECT_EQ(cables->Name(1), QString(38, QChar('y')));
    WriteFile(DatPath(), "[Cable2]\nType=" + long50.toUtf8() + "\n");
    auto again = Start();
    EXPECT_EQ(again->Name(1), QString(39, QChar('x')));
}

// A cable value that cannot be read is not taken for the built-in one: the
// cable holds no number there, and while it does its text goes back into
// the file with the cable, wherever the list moved it; a number put in its
// place is saved as any. A cable file with such a value is refused, naming
// the file and the key, and the list stays as it was.
TEST_F(TCablesTest, AValueThatCannotBeReadKeepsItsTextAndIsNeverAnotherNumber)
{
    WriteFile(DatPath(), "[Cable2]\r\nLoss=0.69S5\r\nFrequency=2OOO\r\n[Cable3]\r\nLoss=0.5\r\n");
    auto cables = Start();
    EXPECT_TRUE(std::isnan(cables->Loss(1))) << cables->Loss(1);
    EXPECT_TRUE(std::isnan(cables->Frequency(1))) << cables->Frequency(1);
    EXPECT_EQ(cables->VelocityFactor(1), 0.69);
    EXPECT_EQ(cables->Loss(2), 0.5);

    cables->SetName(3, "Changed");
    cables->SaveList();
    EXPECT_EQ(Contents(DatPath()),
              (QStringList{"[Cable2]", "Loss=0.69S5", "Frequency=2OOO", "[Cable3]", "Loss=0.5",
                           "[Cable4]", "Type=Changed"}));

    // Moved up to the first place, the cable keeps its texts.
    cables->DeleteCable(0);
    cables->SetLoss(0, 0.8);
    cables->SaveList();
    QStringList contents = Contents(DatPath());
    const qsizetype first = contents.indexOf("[Cable1]");
    ASSERT_GE(first, 0);
    EXPECT_EQ(contents.mid(first, 5), (QStringList{"[Cable1]", "Type=RG142", "VelocityFactor=0.69",
                                                   "Loss=0.8", "Frequency=2OOO"}));
    EXPECT_EQ(contents.mid(contents.indexOf("[Cable2]"), 4),
              (QStringList{"[Cable2]", "Type=RG17, 17A", "VelocityFactor=0.659", "Loss=0.5"}));

    // The whole list in a cable file, with the text; loading it is refused.
    cables->SaveToFile("unread");
    contents = Contents(CablePath("unread.cbl"));
    EXPECT_EQ(contents.mid(contents.indexOf("[Cable1]"), 5),
              (QStringList{"[Cable1]", "Type=RG142", "VelocityFactor=0.69", "Loss=0.8",
                           "Frequency=2OOO"}));
    cables->RestoreDefaults();
    const int changes = Changes;
    try {
        cables->LoadFromFile("unread");
        ADD_FAILURE() << "a cable file with a value that cannot be read is refused";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  CablePath("unread.cbl") +
                      ": a cable value that is not a number: [Cable1] Frequency=2OOO");
    }
    EXPECT_EQ(Changes, changes);
    EXPECT_EQ(cables->Count(), 14);
    EXPECT_EQ(cables->Name(0), "User Defined");
    EXPECT_EQ(cables->Frequency(0), 1000.0);
}
