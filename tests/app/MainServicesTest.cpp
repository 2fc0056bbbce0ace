// The main window's services for pages and remote control that touch files:
// the remote Touchstone save, the screenshot numbering and the folder list;
// the remote lock of the user interface; the sweep engine's source switch
// as the traces see it.

#include "ProgramFixture.h"

#include "Exceptions.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "ScannerUnit.h"

#include <QFileInfo>

using MainServices = TProgramTest;

TEST_F(MainServices, TouchstoneFileGetsFolderAndExtensionAndReplacesTheOldOne)
{
    ASSERT_TRUE(WaitForSweeps());
    struct TCase {
        int Type;
        QString Name;
        QString Expected;
    };
    const QString folder = Home + QStringLiteral("Touchstone/");
    const QString other = Data.path() + QStringLiteral("/out.s1p");
    // The type picks the extension, 1 for .s2p and 0 for .s1p, and a bare name goes to the
    // Touchstone folder. The last case has a full path and an extension, which must be kept even
    // though type 1 would give .s2p.
    const TCase cases[] = {
        {1, QStringLiteral("dut"), folder + QStringLiteral("dut.s2p")},
        {0, QStringLiteral("dut"), folder + QStringLiteral("dut.s1p")},
        {1, other, other},
    };
    for (const TCase &c : cases) {
        Form->SetTouchstoneType(c.Type);
        // The target is filled with known text beforehand, so that a save which left the old file
        // alone would be noticed.
        QDir().mkpath(QFileInfo(c.Expected).path());
        QFile old(c.Expected);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Form->SaveTouchstoneFile(c.Name);
        QFile f(c.Expected);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Expected.toStdString();
        const QByteArray text = f.readAll();
        EXPECT_NE(text, QByteArray("old")) << c.Expected.toStdString();
        // The option line of a Touchstone file.
        EXPECT_TRUE(text.contains("# ")) << c.Expected.toStdString();
    }
}

TEST_F(MainServices, ScreenshotNumbersFollowTheLargest)
{
    struct TCase {
        std::vector<const char *> Files;
        int Next;
    };
    // The expected number is one above the largest present: 4 and 10 give 11, and an empty folder
    // gives 0. Upper-case names count as well.
    const TCase cases[] = {
        {{}, 0},
        {{"scr00004.png", "scr00010.png", "other.png"}, 11},
        {{"SCR00007.PNG"}, 8},
        // Past the last number the lowest free one is taken, never an
        // existing screenshot's.
        {{"scr99998.png"}, 0},
        {{"scr00000.png", "scr00001.png", "scr00003.png", "scr99998.png"}, 2},
        // Names without five digits are not screenshots of the numbering.
        {{"scr00004.png", "scrABCDE.png", "scr0001x.png"}, 5},
    };
    const QString image = Home + QStringLiteral("Image/");
    for (const TCase &c : cases) {
        // Emptied for every case, since files left from the one before would change the largest
        // number.
        QDir(image).removeRecursively();
        QDir().mkpath(image);
        for (const char *name : c.Files) {
            QFile f(image + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(Form->NextScreenshotNumber(), c.Next) << c.Files.size();
    }
}

TEST(ScreenshotNumbering, EveryNumberTakenRaisesInsteadOfOverwriting)
{
    QStringList names;
    // Fills the range from 0 to 99998 without a gap, so there is neither a next number nor a free
    // one. The names go to the static function directly, and no files are needed.
    for (int i = 0; i <= 99998; ++i)
        names << QString::asprintf("scr%05d.png", i);
    try {
        TMainFrm::NextFreeScreenshotNumber(names);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No free screenshot name"));
    }
    // Index and number agree in this list, so this frees scr00077.png. The largest is still 99998,
    // so only the search for a gap can find 77.
    names.removeAt(77);
    EXPECT_EQ(TMainFrm::NextFreeScreenshotNumber(names), 77);
}

TEST_F(MainServices, FolderListStartsWithTheParentAndKeepsTheCurrentFolder)
{
    const QString root = Data.path() + QStringLiteral("/list");
    QDir().mkpath(root + QStringLiteral("/b"));
    QDir().mkpath(root + QStringLiteral("/A"));
    // The upper-case extension must still match the *.txt mask, while y.dat must be left out. The
    // mask applies to files and not to the folders listed.
    QFile(root + QStringLiteral("/x.TXT")).open(QIODevice::WriteOnly);
    QFile(root + QStringLiteral("/y.dat")).open(QIODevice::WriteOnly);
    const QString cwd = QDir::currentPath();
    Form->SetDirectory(root);
    Form->SetFileMask(QStringLiteral("*.txt"));
    EXPECT_EQ(Form->GetDirectoryList(),
              QStringList({QStringLiteral("[..]"), QStringLiteral("[A]"), QStringLiteral("[b]")}));
    EXPECT_EQ(Form->GetFileList(), QStringList({QStringLiteral("x.TXT")}));
    Form->OpenListEntry(QStringLiteral("[A]"));
    // Compared in canonical form, because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(Form->GetDirectory(), QDir(root + QStringLiteral("/A")).canonicalPath());
    Form->OpenListEntry(QStringLiteral("[..]"));
    EXPECT_EQ(Form->GetDirectory(), QDir(root).canonicalPath());
    EXPECT_EQ(QDir::currentPath(), cwd);
    // The root has no parent, so the entry leading upwards must be absent.
    Form->SetDirectory(QStringLiteral("/"));
    EXPECT_FALSE(Form->GetDirectoryList().contains(QStringLiteral("[..]")));
}

TEST_F(MainServices, RemoteLockDisablesTheGraphAreaAndTheSideBars)
{
    QWidget *area = Form->GraphArea();
    // The order matters: 2 is repeated to show that setting the same state again is harmless, and
    // 5 follows 1 so that there is a lock to keep.
    for (unsigned state : {2u, 2u, 0u, 1u, 5u, 0u}) {
        Form->SetRemoteState(state);
        EXPECT_EQ(Form->GetRemoteState(), state);
        // 5 is kept but changes nothing: the lock of 1 stays.
        const bool enabled = state == 0;
        if (state <= 2)
            EXPECT_EQ(area->isEnabled(), enabled) << state;
        else
            EXPECT_FALSE(area->isEnabled()) << state;
    }
}

TEST_F(MainServices, SourceOffTurnsS11AndItsMemoryToReceiverA)
{
    ASSERT_TRUE(WaitForSweeps());
    TMeasurement *trace = Form->GetActiveMeasurement();
    ASSERT_NE(trace, nullptr);
    trace->SetMeasMode(MeasS11);
    const int k = 3;
    // Alternates twice, so that switching is checked in both directions and not only from the
    // initial state.
    for (const bool off : {true, false, true, false}) {
        // The previous round ended in hold, and the wait below needs running sweeps.
        Scanner->SetTriggerMode(TriggerContinuous);
        Scanner->SetRFOff(off);
        ASSERT_TRUE(WaitForSweeps()) << off;
        // Held, so that the points read below are those the trace shows.
        Scanner->SetTriggerMode(TriggerHold);
        trace->Recalculate();
        EXPECT_EQ(trace->GetMeasModeName(), off ? QStringLiteral("Abs A") : QStringLiteral("S11"));
        const TFPoint *p = trace->GetRange()->Point(k);
        // With the source off the trace must show the plain receiver A reading, otherwise the
        // corrected S11. The values are compared exactly, as the trace should take them over
        // unchanged.
        const TComplex expected = off ? p->ReceiverA : p->Corrected[0][0];
        const TComplex shown = trace->Stage1[static_cast<std::size_t>(k)];
        EXPECT_EQ(shown.Re, expected.Re) << off;
        EXPECT_EQ(shown.Im, expected.Im) << off;
        // Cleared first, so that the active memory is the one stored in this round.
        trace->Memories->Clear();
        ASSERT_TRUE(trace->Memories->DataToMemory());
        const TComplex memorized = trace->Memories->GetActive()->GetTimeOrRawValue(k);
        EXPECT_EQ(memorized.Re, expected.Re) << off;
        EXPECT_EQ(memorized.Im, expected.Im) << off;
    }
    // The loop ends in hold, so the sweeps are set going again.
    Scanner->SetTriggerMode(TriggerContinuous);
}
