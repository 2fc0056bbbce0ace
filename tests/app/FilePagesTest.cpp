// The Files page with its State, Touchstone and trace data pages, and the
// Print page, on the running program: what each writes or loads, the
// questions before a file is replaced, and the options they switch.

#include "PageFixture.h"

#include "../calibration/CalibrFilling.h"
#include "AnalysisDialogUnit.h"
#include "CableEditUnit.h"
#include "CalKitUnit.h"
#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "FastIni.h"
#include "FixtureSimUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "LimitEditUnit.h"
#include "LimitLine.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PageControls.h"
#include "PageScript.h"
#include "Panel.h"
#include "PrintUnit.h"
#include "Range.h"
#include "RecallTouchstoneUnit.h"
#include "RippleEditUnit.h"
#include "SaveCSVUnit.h"
#include "SaveFilesUnit.h"
#include "SaveStateUnit.h"
#include "SaveTouchstoneUnit.h"
#include "SegmentListUnit.h"
#include "VirtualKeyboardUnit.h"

#include <QDir>
#include <QPointer>
#include <cmath>
#include <functional>
#include <sys/stat.h>

namespace
{

// Drives the pages the way a user would, with the file browser and the message boxes replaced by
// recorded answers. A test puts the name the browser hands back in BrowserAnswer and the reply to
// a question in Answer, then calls a page's key handler. The results are read from Boxes,
// BrowserCalls, the bytes on disk and the state of the form, the device and the scanner. Boxes
// collects across calls, so it is cleared before a step whose boxes are counted. The expected
// replacement question is built here, from the name as the user chose it.
QString Replace(const QString &name)
{
    return name + Translate(QStringLiteral(" already exist.")) + QLatin1String("\n\r") +
           Translate(QStringLiteral("Do you want to replace it?"));
}

QString Value(const TPanel *panel)
{
    return panel->Caption();
}

} // namespace

class FilePages : public TPageTest
{
protected:
    // Gives the remembered folder of a file kind with a closing slash, so a caller can append a
    // bare file name. The folder is created as well, because the tests lay files in it before a
    // page has had a reason to make it.
    QString Folder(int kind) const
    {
        QString folder = Form->GetSavePath(kind);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QDir().mkpath(folder);
        return folder;
    }
};

TEST_F(FilePages, SaveStateAsksBeforeTheReservedNameAndBeforeReplacing)
{
    TSaveStateFrm page(Form);
    const QString folder = Folder(TSaveStateFrm::StateFileKind);
    const QString other = Data.path() + QStringLiteral("/other/");
    QDir().mkpath(other);
    const QString reserved = Translate(QStringLiteral(
        "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" programm feature."));
    struct TCase {
        QString Answer; // what the browser hands back
        QString File;   // the file that may be written
        bool Exists;    // laid there before, holding "old"
        TMessageAnswer Reply;
        QString Question; // empty: none
    };
    // The reserved name is matched without regard to case and in other folders too. An existing
    // "Autosave.cfg" brings the reserved question rather than the one about replacing. The other
    // names follow the usual path: "Old" becomes "Old.cfg", which exists, so it is asked about,
    // while "fresh" is written without a question.
    const TCase cases[] = {
        {QStringLiteral("autosave"), folder + QStringLiteral("autosave.cfg"), false, idNo,
         reserved},
        {QStringLiteral("AutoSave"), folder + QStringLiteral("AutoSave.cfg"), false, idYes,
         reserved},
        {other + QStringLiteral("Autosave.cfg"), other + QStringLiteral("Autosave.cfg"), true, idNo,
         reserved},
        // The question names the state as it was chosen.
        {folder + QStringLiteral("Old"), folder + QStringLiteral("Old.cfg"), true, idNo,
         Replace(QStringLiteral("Old"))},
        {folder + QStringLiteral("Old.cfg"), folder + QStringLiteral("Old.cfg"), true, idYes,
         Replace(QStringLiteral("Old.cfg"))},
        {QStringLiteral("fresh"), folder + QStringLiteral("fresh.cfg"), false, idYes, QString()},
        // A name that ends in a dot is the file of that very name.
        {QStringLiteral("dot."), folder + QStringLiteral("dot."), false, idYes, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Answer.toStdString());
        // Two cases share "Old.cfg", so what an earlier case left is removed before this case
        // decides whether the file exists. Without this, a case marked as not existing could meet
        // a leftover and be asked an unexpected question.
        QFile::remove(c.File);
        if (c.Exists)
            WriteAll(c.File, "old");
        Boxes.clear();
        Answer = c.Reply;
        BrowserAnswer = c.Answer;
        page.btSaveStateMouseDown();
        // The count is exact, so a second question after the reserved one would fail here too. It
        // is an ASSERT because the lines below index the first box.
        ASSERT_EQ(Boxes.size(), c.Question.isEmpty() ? 0u : 1u);
        if (!Boxes.empty()) {
            EXPECT_TRUE(Boxes[0].Text.startsWith(c.Question)) << Boxes[0].Text.toStdString();
            EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Confirm")));
            EXPECT_EQ(Boxes[0].Buttons, mbYesNo);
        }
        const QByteArray bytes = ReadAll(c.File);
        // A state of defaults only is an empty file.
        if (c.Reply == idYes)
            EXPECT_TRUE(QFileInfo::exists(c.File) && bytes != "old");
        else
            EXPECT_EQ(bytes, c.Exists ? QByteArray("old") : QByteArray());
    }
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save State"), 2));
    EXPECT_FALSE(page.Busy);
}

TEST_F(FilePages, RecallStateLoadsTheChosenFile)
{
    TSaveStateFrm page(Form);
    const QString folder = Folder(TSaveStateFrm::StateFileKind);
    // Format 2 goes into the file and the form is then set to 0, so reading 2 after the recall can
    // come only from the file. The browser answers "kept" without an extension, and the page has
    // to find "kept.cfg".
    Form->SetTouchstoneFormat(2);
    Form->SaveState(folder + QStringLiteral("kept.cfg"));
    Form->SetTouchstoneFormat(0);
    BrowserAnswer = folder + QStringLiteral("kept");
    page.btRecallStateMouseDown();
    EXPECT_EQ(Form->TouchFormat, 2);
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Recall State"), 2));

    // A name that ends in a dot is the file of that very name.
    ASSERT_TRUE(
        QFile::rename(folder + QStringLiteral("kept.cfg"), folder + QStringLiteral("kept.")));
    // The format is put back to 0, or the first recall would already satisfy the check below.
    // After the rename "kept.cfg" is gone, so adding the extension to "kept." would find nothing.
    Form->SetTouchstoneFormat(0);
    BrowserAnswer = folder + QStringLiteral("kept.");
    page.btRecallStateMouseDown();
    EXPECT_EQ(Form->TouchFormat, 2);
}

// Every recall page names a file that is not there, and one that is not of
// its kind, in the error box, and recalls nothing.
TEST_F(FilePages, RecallPagesNameAMissingFileAndOneOfAnotherKind)
{
    const QString folder = Home + QStringLiteral("Recall/");
    QDir().mkpath(folder);
    WriteAll(folder + QStringLiteral("junk.txt"), "not a file of any kind\n");
    WriteAll(folder + QStringLiteral("empty.txt"), QByteArray());
    // The pages are built before the table and live to the end of the test, because the recall
    // functions in the table hold references to them.
    TSaveStateFrm state(Form);
    TSaveFilesFrm files(Form);
    TRecallTouchstoneFrm touchstone(Form);
    TLimitEditFrm limit(Form);
    TRippleEditFrm ripple(Form);
    TSegmentListFrm segments(Form);
    TCalKitFrm kit(Form, 0);
    TCableEditFrm cables(Form);
    TFixtureSimFrm fixture(Form);
    // One row for a page that recalls files. The error expected for the empty file falls back to
    // Refusal; for example, the state page gives "Not a state file" for both junk and empty, while
    // the fixture page tells the two apart by its own two texts.
    struct TPage {
        const char *Name;
        std::function<void()> Recall;
        const char *Refusal;                // of a file of another kind; nullptr: not told apart
        const char *EmptyRefusal = nullptr; // of the empty file; nullptr: Refusal
    };
    const TPage pages[] = {
        {"state", [&] { state.btRecallStateMouseDown(); }, "Not a state file"},
        {"calibration", [&] { files.btRecallCalibrationMouseDown(); }, "Not a calibration file"},
        {"Touchstone", [&] { touchstone.btRecallTouchstoneMouseDown(); }, nullptr},
        {"limit", [&] { limit.btRestoreMouseDown(); }, "Not a limit file"},
        {"ripple", [&] { ripple.btRestoreMouseDown(); }, "Not a ripple limit file"},
        {"segment", [&] { segments.btRecallMouseDown(); }, "Not a segment file"},
        {"kit", [&] { kit.btLoadCalKitMouseDown(); }, "Not a calibration kit file"},
        {"cable", [&] { cables.btRecallMouseDown(); }, "Not a cable list file"},
        {"fixture", [&] { fixture.pnESparamValueMouseDown(); },
         "Invalid option line: \"not a file of any kind\".", "The file has no option line."},
    };
    // The start frequency of the first channel stands as a witness for the whole run. It is
    // compared once after all the refusals, so a recall that changed the sweep start anywhere
    // along the way shows up at the end.
    const double start = Form->GetView(0)->GetRange()->MinFrequency;
    for (const TPage &page : pages) {
        SCOPED_TRACE(page.Name);
        for (const char *name : {"none.txt", "junk.txt", "empty.txt"}) {
            SCOPED_TRACE(name);
            // The first letter tells the three files apart: "n" is the one not created, "j" the
            // junk and "e" the empty one. A page with no Refusal is tried with the missing file
            // alone, because its answer to wrong content has a different shape and is checked in
            // the Touchstone recall tests.
            const bool missing = name[0] == 'n';
            if (!missing && !page.Refusal)
                continue;
            Boxes.clear();
            BrowserAnswer = folder + QLatin1String(name);
            page.Recall();
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text,
                      BrowserAnswer + QStringLiteral(": ") +
                          Translate(missing ? QStringLiteral("No such file or directory")
                                    : name[0] == 'e' && page.EmptyRefusal
                                        ? QLatin1String(page.EmptyRefusal)
                                        : QLatin1String(page.Refusal)))
                << Boxes[0].Text.toStdString();
            EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
        }
    }
    EXPECT_EQ(Form->GetView(0)->GetRange()->MinFrequency, start);
}

// The fixture simulator page refuses a network whose file holds a data line
// that cannot be read, naming the file and the line in the error box, and
// the network in force stays; the intact copy loads.
TEST_F(FilePages, FixturePageRefusesANetworkWithALineThatCannotBeRead)
{
    const QString folder = Home + QStringLiteral("FixtureSim/");
    QDir().mkpath(folder);
    // Three frequencies with nine numbers each: the frequency, then a real and an imaginary part
    // for S11, S21, S12 and S22. The middle point has 0.7 where its neighbours have 0.5, so a
    // later look at index 1 shows whether this network is still the one held.
    const QByteArray intact = "# MHZ S RI R 50\n100 0 0 0.5 0 0.5 0 0 0\n"
                              "200 0 0 0.7 0 0.7 0 0 0\n300 0 0 0.5 0 0.5 0 0 0\n";
    WriteAll(folder + QStringLiteral("intact.s2p"), intact);
    WriteAll(folder + QStringLiteral("copy.s2p"), intact);
    const std::pair<const char *, const char *> damaged[] = {
        {"200 0 0 0.7 0 0.7 0 0 0.0S", "line 3: \"0.0S\" is not a number."},
        {"200 0 0 0.7 0 0.7", "line 3: 6 numbers, where a two-port data line holds 9."},
        {"200 0 0 nan 0 0.7 0 0 0", "line 3: \"nan\" is not a number."},
    };
    TFixtureSimFrm page(Form);
    TRange &range = *Form->GetView(0)->GetRange();
    Boxes.clear();
    BrowserAnswer = folder + QStringLiteral("intact.s2p");
    page.pnDESparamValueMouseDown();
    ASSERT_TRUE(Boxes.empty());
    // Kept as the name inside the home folder, as a state stores it.
    ASSERT_EQ(range.DeembFile[0], QStringLiteral("FixtureSim/intact.s2p"));
    // The first load also switches de-embedding on. The switch is therefore part of what a refused
    // file has to leave alone in the loop below.
    ASSERT_TRUE(range.DeembEnabled[0]);
    for (const auto &[line, reason] : damaged) {
        SCOPED_TRACE(line);
        const QString file = folder + QStringLiteral("damaged.s2p");
        // The row is replaced in a copy, so that every round starts from the intact text. The
        // searched text must match the row exactly; if the intact data are edited without it,
        // nothing is replaced and a good file is loaded instead.
        WriteAll(file, QByteArray(intact).replace("200 0 0 0.7 0 0.7 0 0 0", line));
        Boxes.clear();
        BrowserAnswer = file;
        page.pnDESparamValueMouseDown();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text.toStdString(),
                  (file + QStringLiteral(": ") + QLatin1String(reason)).toStdString());
        EXPECT_EQ(range.DeembFile[0], QStringLiteral("FixtureSim/intact.s2p"));
        EXPECT_TRUE(range.DeembEnabled[0]);
        // Name and switch alone would not show that the data were kept. Three valid points and 0.7
        // at index 1 show that the earlier network was neither emptied nor partly overwritten by
        // rows read before the damaged one.
        ASSERT_EQ(range.DeembData[0]->ValidCount(), 3);
        EXPECT_DOUBLE_EQ(range.DeembData[0]->S21[1].Re, 0.7);
    }
    // The copy has the same data as the network in force, so the stored name is what shows that it
    // was loaded. It also shows that the page still takes files after several refusals.
    Boxes.clear();
    BrowserAnswer = folder + QStringLiteral("copy.s2p");
    page.pnDESparamValueMouseDown();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(range.DeembFile[0], QStringLiteral("FixtureSim/copy.s2p"));
}

// The limit and ripple pages refuse a table whose file holds a value that
// cannot be read, naming the file and the key in the error box, and the
// table and the test in force stay; the intact table loads.
TEST_F(FilePages, LimitPagesRefuseATableWithAValueThatCannotBeRead)
{
    const QString folder = Home + QStringLiteral("Limit/");
    QDir().mkpath(folder);
    // The damaged copies made from these tables carry the letter O in place of a zero or after the
    // number. A reader that stopped at the first bad character would take "-1O" as -1 and "0.5O"
    // as 0.5, and the latter is the very value of the intact file, so the error box is needed to
    // tell the two apart.
    const QByteArray limit = "[LimitLineData]\r\nLimitTest=1\r\nSegmentCount=1\r\n"
                             "BegArgument0=100\r\nEndArgument0=200\r\nBegValue0=-10\r\n"
                             "EndValue0=-10\r\nLimitType0=1\r\n";
    const QByteArray ripple = "[RippleLineData]\r\nRippleTest=1\r\nRippleSegmentCount=1\r\n"
                              "RippleBegArgument0=100\r\nRippleEndArgument0=200\r\n"
                              "RippleLimit0=0.5\r\nRippleType0=1\r\n";
    WriteAll(folder + QStringLiteral("intact.lim"), limit);
    WriteAll(folder + QStringLiteral("intact.rlm"), ripple);
    WriteAll(folder + QStringLiteral("unread.lim"),
             QByteArray(limit).replace("BegValue0=-10", "BegValue0=-1O"));
    WriteAll(folder + QStringLiteral("unread.rlm"),
             QByteArray(ripple).replace("RippleLimit0=0.5", "RippleLimit0=0.5O"));
    // The table in force is given values that differ from the files: 5 against -10 for the limit
    // and 2 against 0.5 for the ripple. A kept table and a loaded one can then be told apart by a
    // single value.
    TMeasurement &trace = *Form->GetActiveMeasurement();
    trace.LimitLine->InsertSegment(0);
    trace.LimitLine->SetBegValue(0, 5);
    trace.RippleLine->InsertSegment(0);
    trace.RippleLine->SetRippleLimit(0, 2);
    TLimitEditFrm limitPage(Form);
    TRippleEditFrm ripplePage(Form);
    struct TPage {
        std::function<void()> Recall;
        const char *File, *Named;
        std::function<double()> Value;
        std::function<bool()> Test;
    };
    const TPage pages[] = {
        {[&] { limitPage.btRestoreMouseDown(); }, "limit",
         "a limit table value that is not a number: BegValue0=-1O",
         [&] { return trace.LimitLine->GetBegValue(0); }, [&] { return trace.LimitTest; }},
        {[&] { ripplePage.btRestoreMouseDown(); }, "ripple",
         "a ripple limit table value that is not a number: RippleLimit0=0.5O",
         [&] { return trace.RippleLine->GetRippleLimit(0); }, [&] { return trace.RippleTest; }},
    };
    for (const TPage &page : pages) {
        SCOPED_TRACE(page.File);
        // The first letter of the table's name picks the extension: "limit" goes with ".lim" and
        // "ripple" with ".rlm". A row with a new name needs this choice extended.
        const QString extension =
            page.File[0] == 'l' ? QStringLiteral(".lim") : QStringLiteral(".rlm");
        const double value = page.Value();
        Boxes.clear();
        BrowserAnswer = folder + QStringLiteral("unread") + extension;
        page.Recall();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, BrowserAnswer + QStringLiteral(": ") + QLatin1String(page.Named));
        EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
        EXPECT_EQ(page.Value(), value);
        // The damaged file also says that the test is on, in a key that stands before the bad
        // value. The switch staying off shows that the readable keys were not applied ahead of the
        // refusal.
        EXPECT_FALSE(page.Test());

        Boxes.clear();
        BrowserAnswer = folder + QStringLiteral("intact") + extension;
        page.Recall();
        EXPECT_EQ(Boxes.size(), 0u);
        EXPECT_NE(page.Value(), value);
        EXPECT_TRUE(page.Test());
    }
    // The loop compares with the earlier value only, so the exact numbers of the intact files are
    // checked here once both have been loaded.
    EXPECT_EQ(trace.LimitLine->GetBegValue(0), -10);
    EXPECT_EQ(trace.RippleLine->GetRippleLimit(0), 0.5);
    Picture(limitPage, "LimitTableLoaded.png");
}

// The segment page refuses a table whose file holds a value that cannot be
// read, naming the file and the key in the error box, and the table in
// force stays; the intact table loads.
TEST_F(FilePages, SegmentPageRefusesATableWithAValueThatCannotBeRead)
{
    const QString folder = Home + QStringLiteral("Segment/");
    QDir().mkpath(folder);
    const QByteArray intact = "[SegmentSweepData]\r\nSegmentCount=2\r\nSegmentStart0=100\r\n"
                              "SegmentStop0=500\r\nSegmentPoints0=11\r\nSegmentStart1=1000\r\n"
                              "SegmentStop1=1500\r\nSegmentPoints1=6\r\n";
    WriteAll(folder + QStringLiteral("intact.seg"), intact);
    WriteAll(folder + QStringLiteral("unread.seg"),
             QByteArray(intact).replace("SegmentStop0=500", "SegmentStop0=5OO"));
    TRange &range = *Form->GetActiveRange();
    // One segment that shares no start, stop or point count with the file's two. It is set before
    // the page is built, so the page starts out with this table.
    range.Segments = {TSegment{2000, 3000, 7, 10000, 0, 0}};
    TSegmentListFrm page(Form);

    BrowserAnswer = folder + QStringLiteral("unread.seg");
    page.btRecallMouseDown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text,
              BrowserAnswer +
                  QStringLiteral(": a segment table value that is not a number: SegmentStop0=5OO"));
    EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
    // The refused file announces two segments and its first start is readable. A count of 1 with
    // 2000, 3000 and 7 unchanged shows that the table was not resized or filled before the bad
    // stop value was met.
    ASSERT_EQ(range.SegmentCount(), 1);
    EXPECT_EQ(range.Segments[0].Start, 2000);
    EXPECT_EQ(range.Segments[0].Stop, 3000);
    EXPECT_EQ(range.Segments[0].Points, 7);

    Boxes.clear();
    BrowserAnswer = folder + QStringLiteral("intact.seg");
    page.btRecallMouseDown();
    EXPECT_EQ(Boxes.size(), 0u);
    // Both segments are reached: the stop of the first is the very key that was unreadable before,
    // and the start of the second shows that reading went on past it.
    ASSERT_EQ(range.SegmentCount(), 2);
    EXPECT_EQ(range.Segments[0].Stop, 500);
    EXPECT_EQ(range.Segments[1].Start, 1000);
}

// Analysis > Fixture Simulator on the running main window: a network file
// that gives no network is named in the error box with the reason, over the
// page, and the network in force, the user's work, stays with its file name
// and its switch, for de-embedding and embedding alike.
TEST_F(FilePages, FixtureSimulatorKeepsTheNetworkInForceWhenAFileIsRefused)
{
    const QString folder = Home + QStringLiteral("FixtureSim/");
    QDir().mkpath(folder);
    const QString good = folder + QStringLiteral("good.s2p");
    const QString junk = folder + QStringLiteral("junk.s2p");
    WriteAll(good, "# MHz S RI R 50\n1 0 0 0.5 0 0.5 0 0 0\n20000 0 0 0.5 0 0.5 0 0 0\n");
    WriteAll(junk, "a plain text\n");
    TRange &range = *Form->GetActiveRange();

    // The menu is opened by its soft key instead of being constructed, so the page under test is
    // reached through the main window's own path. Looking it up by class name and asserting that
    // exactly one is open is what backs the static_cast below.
    PressSoftKey(*Form->LeftPanel(), 3);
    const QList<TBaseForm *> open = FindPages(QStringLiteral("TAnalysisFrm"));
    ASSERT_EQ(open.size(), 1);
    auto *menu = static_cast<TAnalysisFrm *>(open[0]);
    QCoreApplication::processEvents();
    QStringList seen;
    // The script has to be in place before the menu key is pressed, because the fixture page runs
    // as a modal dialog inside that press. The body works on the page while it is open and returns
    // the dialog's result; for a dialog of another class it returns 2 at once.
    TModalScript script([&](QDialog &dialog) {
        auto *page = dynamic_cast<TFixtureSimFrm *>(&dialog);
        if (!page)
            return 2;
        for (const bool embedding : {false, true}) {
            SCOPED_TRACE(embedding ? "embedding" : "de-embedding");
            TPanel *file = embedding ? page->pnESparamValue : page->pnDESparamValue;
            TPanel *state = embedding ? page->pnEmbeddingValue : page->pnDeEmbeddingValue;
            BrowserAnswer = good;
            Press(file);
            EXPECT_EQ(Value(file), QStringLiteral(" FixtureSim/good.s2p"));
            EXPECT_EQ(Value(state), QLatin1Char(' ') + CommonWord(cwON));
            Boxes.clear();
            BrowserAnswer = junk;
            Press(file);
            EXPECT_EQ(Boxes.size(), 1u);
            // GoogleTest's ASSERT macros return without a value and so cannot stand in a lambda
            // that returns int. The check is an EXPECT followed by this skip, which keeps the next
            // lines from indexing an empty list.
            if (Boxes.empty())
                continue;
            EXPECT_EQ(Boxes[0].Text,
                      junk + QStringLiteral(": ") +
                          Translate(QStringLiteral("Invalid option line: \"a plain text\".")));
            EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
            EXPECT_TRUE(page->isVisible());
            EXPECT_FALSE(page->Busy);
            EXPECT_EQ(Value(file), QStringLiteral(" FixtureSim/good.s2p"));
            EXPECT_EQ(Value(state), QLatin1Char(' ') + CommonWord(cwON));
        }
        // Collected here and compared after the press, so the test also fails if the script's body
        // was not reached. Both names are read after the two rounds, which shows that the
        // embedding round left the de-embedding file alone.
        seen << Value(page->pnDESparamValue) << Value(page->pnESparamValue);
        Picture(*page, "FixtureSimulatorRefusedFile.png");
        page->btOkMouseDown();
        return dialog.result();
    });
    Press(menu->bt1Fixture);
    // Control is back from the nested modal run at this point. The range is now looked at
    // directly, since the checks inside the script mostly saw captions; 2 valid points match the
    // two rows of the good file, and the junk file has none.
    EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TFixtureSimFrm")});
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" FixtureSim/good.s2p"),
                                 QStringLiteral(" FixtureSim/good.s2p")}));
    EXPECT_EQ(range.DeembFile[0], QStringLiteral("FixtureSim/good.s2p"));
    EXPECT_EQ(range.EmbFile[0], QStringLiteral("FixtureSim/good.s2p"));
    EXPECT_TRUE(range.DeembEnabled[0] && range.EmbEnabled[0]);
    EXPECT_EQ(range.DeembData[0]->ValidCount(), 2);
    EXPECT_EQ(range.EmbData[0]->ValidCount(), 2);
    // Back on the menu, which closes as ever.
    EXPECT_TRUE(menu->isVisible());
    PressKey(menu, Qt::Key_Escape);
    EXPECT_TRUE(menu->IsReleased());
}

TEST_F(FilePages, AutosaveSwitchesTheDeviceSetting)
{
    TSaveStateFrm page(Form);
    ASSERT_NE(Device, nullptr);
    // The list is evaluated before the loop starts, so both values come from the setting as it was
    // found. Starting from off, the presses must give on and then off, which also leaves the
    // device as it was.
    for (bool expected : {!Device->AutoSave, Device->AutoSave}) {
        page.pnAutosaveMouseDown();
        EXPECT_EQ(Device->AutoSave, expected);
        EXPECT_EQ(Value(page.pnAutosaveValue), OnOffText(expected));
    }
}

TEST_F(FilePages, CalibrationIsSavedAfterAskingAndRecalled)
{
    TSaveFilesFrm page(Form);
    TRangeView *view = Form->GetActiveView();
    // Seven points are filled in, a count that the recall at the end must bring back.
    Fill(*view->GetCalibration(), 7, 0);
    const QString folder = Folder(TSaveFilesFrm::CalibrationFileKind);
    const QString file = folder + QStringLiteral("kit.cal");
    WriteAll(file, "old");

    // No comes first, since Yes replaces the bytes that the first check relies on. The file exists
    // in both rounds, so both are asked. The comparison below pairs two conditions: the file still
    // reads "old" exactly when the reply was No.
    for (TMessageAnswer reply : {idNo, idYes}) {
        Boxes.clear();
        Answer = reply;
        BrowserAnswer = folder + QStringLiteral("kit");
        page.btSaveCalibrationMouseDown();
        ASSERT_EQ(Boxes.size(), 1u);
        // The name as typed, without the extension added.
        EXPECT_EQ(Boxes[0].Text, Replace(QStringLiteral("kit")));
        EXPECT_EQ(ReadAll(file) == "old", reply == idNo);
    }
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save Calibration"), 10));

    // The calibration is dropped before the recall; otherwise the 7 points still in memory would
    // pass the count without the file being read.
    view->GetCalibration()->CalRange.reset();
    Boxes.clear();
    BrowserAnswer = file;
    page.btRecallCalibrationMouseDown();
    ASSERT_TRUE(view->GetCalibration()->CalRange);
    EXPECT_EQ(view->GetCalibration()->CalRange->Count(), 7);
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Recall Calibration"), 10));
}

TEST_F(FilePages, CalibrationFilesThatFailSaySo)
{
    TSaveFilesFrm page(Form);
    TCalibr &cal = *Form->GetActiveView()->GetCalibration();
    const QString folder = Folder(TSaveFilesFrm::CalibrationFileKind);
    // A good file, and the same with one byte of its terms changed.
    Fill(cal, 5, 0);
    BrowserAnswer = folder + QStringLiteral("good.cal");
    page.btSaveCalibrationMouseDown();
    ASSERT_TRUE(Boxes.empty());
    QByteArray bytes = ReadAll(BrowserAnswer);
    // Guards the byte change below, which needs index 120 to exist and to lie well inside the
    // file. XOR with a value other than zero is certain to change the byte, so the damaged copy
    // cannot turn out equal to the good one.
    ASSERT_GT(bytes.size(), 200);
    bytes[120] = static_cast<char>(bytes[120] ^ 0x5A);
    WriteAll(folder + QStringLiteral("damaged.cal"), bytes);
    WriteAll(folder + QStringLiteral("text.cal"), "not a calibration");

    const QString noCalibration = Translate(QStringLiteral("No calibration to store"));
    const QString notCalibration = Translate(QStringLiteral("Not a calibration file"));
    struct TCase {
        const char *Name;
        bool Calibrated;
        bool Save; // else recall
        const char *File;
        QString Error; // empty: none
    };
    // Three point counts keep the sources apart: 5 in the good file, 3 in a calibration filled in
    // by the loop, and 0 for none. The damaged file meets no calibration and the text file meets
    // one, so a refusal is seen both to create nothing and to destroy nothing.
    const TCase cases[] = {
        {"save uncalibrated", false, true, "empty.cal", noCalibration},
        {"recall damaged", false, false, "damaged.cal", notCalibration},
        {"recall text", true, false, "text.cal", notCalibration},
        {"recall good", false, false, "good.cal", QString()},
        {"save calibrated", true, true, "again.cal", QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts without a calibration and fills one in only when it asks for it, so
        // the five points of a good recall do not leak into the save that follows.
        cal.CalRange.reset();
        if (c.Calibrated)
            Fill(cal, 3, 0);
        Boxes.clear();
        BrowserAnswer = folder + QLatin1String(c.File);
        if (c.Save)
            page.btSaveCalibrationMouseDown();
        else
            page.btRecallCalibrationMouseDown();
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(Boxes.empty());
        } else {
            ASSERT_EQ(Boxes.size(), 1u);
            // A recall names the file it refused.
            EXPECT_EQ(Boxes[0].Text,
                      c.Save ? c.Error : BrowserAnswer + QStringLiteral(": ") + c.Error);
            EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
        }
        // A failed recall leaves the calibration as it was; a good one
        // brings the file's five points.
        const int points = cal.CalRange ? cal.CalRange->Count() : 0;
        // Traced through the cases in order, the expected counts are 0, 0, 3, 5 and 3. Only a
        // recall without an error takes the last branch; saving, refused or not, leaves what was
        // there.
        EXPECT_EQ(points, c.Save || !c.Error.isEmpty() ? (c.Calibrated ? 3 : 0) : 5);
        if (c.Save) {
            // A refused save must not leave a file behind, not even an empty one. The names used
            // for saving here are written nowhere else in the test, so existence alone decides.
            EXPECT_EQ(QFileInfo::exists(BrowserAnswer), c.Error.isEmpty());
        }
        EXPECT_FALSE(page.Busy);
    }
}

TEST_F(FilePages, FilesKeysOpenTheirPagesWhileTheFilesPageStepsAside)
{
    PressSoftKey(*Form->LeftPanel(), 4);
    const QList<TBaseForm *> open = FindPages(QStringLiteral("TSaveFilesFrm"));
    ASSERT_EQ(open.size(), 1);
    auto *page = static_cast<TSaveFilesFrm *>(open[0]);
    QCoreApplication::processEvents();
    struct TCase {
        void (TSaveFilesFrm::*Press)();
        const char *Page;
    };
    for (const TCase &c :
         {TCase{&TSaveFilesFrm::btStateMouseDown, "TSaveStateFrm"},
          TCase{&TSaveFilesFrm::btSaveTouchstoneMouseDown, "TSaveTouchstoneFrm"},
          TCase{&TSaveFilesFrm::btRecallTouchstoneMouseDown, "TRecallTouchstoneFrm"},
          TCase{&TSaveFilesFrm::btSaveDataMouseDown, "TSaveCSVFrm"}}) {
        QString opened;
        bool asideMeanwhile = false;
        // The handler stands in for the modal run of the page that the key opens. Whether the
        // Files page is busy and hidden has to be noted in here, because by the time the key
        // handler returns the page is shown again and no longer busy.
        SetModalRunHandler([&](QDialog &dialog) {
            opened = QLatin1String(dialog.metaObject()->className());
            asideMeanwhile = page->Busy && !page->isVisible();
            return 1;
        });
        (page->*c.Press)();
        EXPECT_EQ(opened, QLatin1String(c.Page));
        EXPECT_TRUE(asideMeanwhile) << c.Page;
        EXPECT_FALSE(page->Busy);
        EXPECT_TRUE(page->isVisible());
    }
    // The handler refers to variables that lived inside the loop, so it is taken off before
    // anything later in the test could run a dialog through it.
    SetModalRunHandler(nullptr);
    Picture(*page, "FilesPage.png");
    TSaveStateFrm state(Form);
    Picture(state, "StatePage.png");
    page->btOkMouseDown();
}

TEST_F(FilePages, TouchstoneSaveFollowsTheType)
{
    ASSERT_TRUE(WaitForSweeps());
    // Held after the sweeps have arrived: there are measured data to save, and they no longer
    // change under the test.
    Scanner->SetTriggerMode(TriggerHold);
    TSaveTouchstoneFrm page(Form);
    struct TCase {
        int Type;
        int Kind;
        const char *Extension;
    };
    // Type 1 goes with kind 4 and ".s2p", type 0 with kind 0 and ".s1p". Type 0 comes last, and
    // the toggle at the end relies on that to arrive at 1.
    for (const TCase &c : {TCase{1, 4, ".s2p"}, TCase{0, 0, ".s1p"}}) {
        SCOPED_TRACE(c.Extension);
        Form->SetTouchstoneType(c.Type);
        // The type was set on the form and not through the page's key, so the page is told to
        // redraw before its caption is read. The expected text skips the dot, so ".s2p" gives
        // "S2P".
        page.UpdateValues();
        EXPECT_EQ(Value(page.pnTypeValue).trimmed(),
                  QString::fromLatin1(c.Extension + 1).toUpper());
        EXPECT_EQ(Form->GetSaveExtension(c.Kind), QLatin1String(c.Extension));
        const QString folder = Folder(c.Kind);
        const QString file = folder + QStringLiteral("dut") + QLatin1String(c.Extension);
        QFile::remove(file);
        Boxes.clear();
        BrowserAnswer = folder + QStringLiteral("dut");
        page.btSaveTouchstoneMouseDown();
        EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save Touchstone"), c.Kind));
        EXPECT_TRUE(Boxes.empty());
        // A Touchstone file carries an option line that begins with "#", so finding it shows that
        // real content was written and not just an empty file. The file was removed beforehand,
        // hence no question.
        EXPECT_TRUE(ReadAll(file).contains("# "));
        // An existing file is kept on No.
        WriteAll(file, "old");
        Answer = idNo;
        page.btSaveTouchstoneMouseDown();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, Replace(QStringLiteral("dut")));
        EXPECT_EQ(ReadAll(file), QByteArray("old"));
        Answer = idYes;
    }
    // The type key toggles between the two.
    page.pnTypeMouseDown();
    EXPECT_EQ(Form->TouchType, 1);
    Picture(page, "SaveTouchstonePage.png");
}

TEST_F(FilePages, ActiveMemoryNeedsAMemoryTrace)
{
    ASSERT_TRUE(WaitForSweeps());
    TSaveTouchstoneFrm page(Form);
    TMemoryList *memories = Form->GetActiveMeasurement()->Memories;
    // With no memory to offer, the first press must leave the source on the S-parameters. After a
    // memory is stored the same key switches over, and the third press switches back, so the test
    // leaves the recorder off.
    memories->Clear();
    page.pnDataSourceMouseDown();
    EXPECT_FALSE(Form->IsTraceRecorderOn());
    EXPECT_EQ(Value(page.pnDataSourceValue), Spaced("S-Parameters"));
    ASSERT_TRUE(memories->DataToMemory());
    page.pnDataSourceMouseDown();
    EXPECT_TRUE(Form->IsTraceRecorderOn());
    EXPECT_EQ(Value(page.pnDataSourceValue), Spaced("Active Memory"));
    page.pnDataSourceMouseDown();
    EXPECT_FALSE(Form->IsTraceRecorderOn());
}

TEST_F(FilePages, ActiveMemoryOffersOnlyOnePortFilesOfAReflection)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    TSaveTouchstoneFrm page(Form);
    TMeasurement *trace = Form->GetActiveMeasurement();
    const QString folder = Folder(0);
    // Two-port is chosen on purpose before the source changes. The check for type 0 in the loop
    // would prove nothing if the form had been on one-port already.
    Form->SetTouchstoneType(1);
    struct TCase {
        int MeasMode;
        const char *File;
        bool Written;
    };
    for (const TCase &c : {TCase{MeasS21, "s21", false}, TCase{MeasS11, "s11", true}}) {
        SCOPED_TRACE(c.File);
        // Old memories go first, then the mode changes, and the memory is taken last, so that the
        // trace holds one memory and it was taken in the mode of this case.
        trace->Memories->Clear();
        trace->SetMeasMode(c.MeasMode);
        ASSERT_TRUE(trace->Memories->DataToMemory());
        // The key is a toggle, so it is pressed only when the source is not on the memory yet. In
        // the second round an unconditional press could switch it off again.
        if (!Form->IsTraceRecorderOn())
            page.pnDataSourceMouseDown();
        ASSERT_TRUE(Form->IsTraceRecorderOn());
        // The memory's file is one-port: the type stays S1P.
        EXPECT_EQ(Form->TouchType, 0);
        page.pnTypeMouseDown();
        EXPECT_EQ(Form->TouchType, 0);
        EXPECT_EQ(Value(page.pnTypeValue), QStringLiteral(" S1P"));
        Boxes.clear();
        BrowserAnswer = folder + QLatin1String(c.File);
        page.btSaveTouchstoneMouseDown();
        // Kind 0 is the one-port kind, so the browser was opened for ".s1p" files although the
        // form started out on two-port. The S21 memory is refused after this point: the name has
        // been picked, but no file may appear.
        EXPECT_EQ(BrowserCalls.back().second, 0);
        const QString file = folder + QLatin1String(c.File) + QStringLiteral(".s1p");
        EXPECT_EQ(QFileInfo::exists(file), c.Written);
        if (c.Written) {
            EXPECT_TRUE(Boxes.empty());
        } else {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text,
                      Translate(QStringLiteral(
                          "Only a memory of S11 or S22 can be saved as a one-port file")));
            Picture(page, "SaveTouchstoneActiveMemory.png");
        }
    }
    // The measured data may again be saved as a two-port file.
    page.pnDataSourceMouseDown();
    page.pnTypeMouseDown();
    EXPECT_EQ(Form->TouchType, 1);
    trace->SetMeasMode(MeasS11);
}

// Prepares a channel of three traces and three files for the recall tests: a good one-port file,
// one with a valid option line but unreadable data, and a state file that fails at its first line.
// The shared parts are made in SetUp, so a test chooses a recall target and a file and then looks
// at the memories, the points or the trigger.
class TouchstoneRecall : public FilePages
{
protected:
    void SetUp() override
    {
        FilePages::SetUp();
        ASSERT_TRUE(WaitForSweeps());
        Form->SetTouchstoneType(0);
        View = Form->GetActiveView();
        View->SetTraceCount(3);
        TMeasureList *traces = View->MeasureList;
        ASSERT_EQ(traces->Count(), 3);
        // All three traces get the same mode, so one expected value holds for the memory of each.
        for (int i = 0; i < 3; ++i)
            traces->GetItem(i)->SetMeasMode(0);
        // A one-port file of 0.5 + 0j over the channel's own span.
        QByteArray text = "! test\r\n# MHZ S RI R 50\r\n";
        const double start = View->GetRange()->MinFrequency;
        const double stop = View->GetRange()->MaxFrequency;
        // Eleven rows from start to stop, both ends included. With a span of 100 to 300 they would
        // stand at 100, 120 and so on up to 300. Covering the whole span matters because the tests
        // look at the first and last points, which would otherwise lie outside the file's data.
        for (int i = 0; i <= 10; ++i)
            text += QByteArray::number(start + (stop - start) * i / 10, 'f', 6) + " 0.5 0\r\n";
        Good = Folder(0) + QStringLiteral("half.s1p");
        WriteAll(Good, text);
        Bad = Folder(0) + QStringLiteral("bad.s1p");
        WriteAll(Bad, "# MHZ S RI R 50\r\nnot numbers at all\r\n");
        Other = Folder(0) + QStringLiteral("state.cfg");
        WriteAll(Other, "[State]\r\nChannelLayout=1\r\n");
    }

    TRangeView *View = nullptr;
    QString Good;
    QString Bad;
    QString Other;
};

TEST_F(TouchstoneRecall, IntoAllTracesMemoryGivesEachTraceOneMemoryOfTheFile)
{
    TMeasureList *traces = View->MeasureList;
    // A memory held before is replaced, not added to.
    ASSERT_TRUE(traces->GetItem(0)->Memories->DataToMemory());
    // Target 1 is the memory of all traces. The first trace already holds a memory, so a recall
    // that appended would give it 2 while the others have 1, and the count in the loop would show
    // it.
    Form->TouchstoneRecallTarget = 1;
    TRecallTouchstoneFrm page(Form);
    BrowserAnswer = Good;
    page.btRecallTouchstoneMouseDown();
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Recall Touchstone"), 0));
    // The file's magnitude of 0.5 read as decibels, about -6.02. Both ends of a memory are
    // compared with it, since these are the points where a wrong mapping of the file onto the
    // sweep shows first.
    const double half = 20 * std::log10(0.5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TMemoryList *memories = traces->GetItem(i)->Memories;
        ASSERT_EQ(memories->Count(), 1);
        TMemoryTrace *memory = memories->GetItem(0);
        ASSERT_GT(memory->GetPointCount(), 1);
        for (int p : {0, memory->GetPointCount() - 1})
            EXPECT_NEAR(memory->GetValue(p), half, 1e-6) << p;
    }
    Picture(page, "RecallTouchstonePage.png");
}

TEST_F(TouchstoneRecall, IntoSParametersHoldsTheSweep)
{
    // The recall has to change the trigger to hold, which can be seen only if the scanner starts
    // out continuous; this is therefore checked as a precondition.
    ASSERT_EQ(Scanner->TriggerMode, TriggerContinuous);
    Form->TouchstoneRecallTarget = 2;
    TRecallTouchstoneFrm page(Form);
    BrowserAnswer = Good;
    page.btRecallTouchstoneMouseDown();
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
    TRange *range = View->GetRange();
    for (int p : {0, range->PointCount() - 1}) {
        EXPECT_NEAR(range->Point(p)->Measured[0][0].Re, 0.5, 1e-9) << p;
        EXPECT_NEAR(range->Point(p)->Measured[0][0].Im, 0.0, 1e-9) << p;
    }
    // The data stay after further events.
    PumpUntil([] { return false; }, 200);
    // The wait above has a condition that is never true, so it handles events for its full 200. A
    // sweep still running in that time would write measured values over the recalled 0.5.
    EXPECT_NEAR(range->Point(0)->Measured[0][0].Re, 0.5, 1e-9);
}

TEST_F(TouchstoneRecall, UnreadableFileChangesNothingAndThePageStaysClosable)
{
    TMeasureList *traces = View->MeasureList;
    for (int target = 0; target <= 2; ++target) {
        SCOPED_TRACE(target);
        Form->TouchstoneRecallTarget = target;
        // Created on the heap and shown, as a page that ends by being released. The QPointer turns
        // null if the page is destroyed early, so the ASSERT further down reports a page that went
        // away during a recall instead of using a dangling pointer.
        QPointer<TRecallTouchstoneFrm> page = new TRecallTouchstoneFrm(Form);
        page->show();
        // Taken anew for each target and compared after each refusal. With target 2 a good file
        // holds the sweep, so this shows that the hold is not set before the file has proved
        // readable.
        const int trigger = Scanner->TriggerMode;
        // A broken Touchstone file and a file of another kind are named,
        // as every other page names the file it could not read, with what
        // the reader found: the line it could not read.
        const std::pair<QString, QString> refused[] = {
            {Bad, QStringLiteral("line 2: \"not\" is not a number.")},
            {Other, QStringLiteral("Invalid option line: \"[State]\".")}};
        for (const auto &[file, reason] : refused) {
            Boxes.clear();
            BrowserAnswer = file;
            page->btRecallTouchstoneMouseDown();
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text.toStdString(),
                      (file + QStringLiteral(": ") +
                       Translate(QStringLiteral("Invalid Touchstone File Format")) +
                       QLatin1Char('\n') + reason)
                          .toStdString());
            EXPECT_EQ(Boxes[0].Caption.toStdString(),
                      Translate(QStringLiteral("Error")).toStdString());
            // All three traces are checked for each target, so a memory added before the error was
            // found is caught wherever it went.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(traces->GetItem(i)->Memories->Count(), 0);
            EXPECT_EQ(Scanner->TriggerMode, trigger);
        }
        // A name that does not exist is named, and nothing changes.
        Boxes.clear();
        BrowserAnswer = Folder(0) + QStringLiteral("nothing.s1p");
        page->btRecallTouchstoneMouseDown();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].Text.startsWith(BrowserAnswer));
        EXPECT_EQ(Scanner->TriggerMode, trigger);
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->Busy);
        EXPECT_TRUE(page->isVisible());
        page->btOkMouseDown();
        EXPECT_TRUE(page->IsReleased());
        // Qt carries out deferred deletions from an event loop, which the test does not enter
        // here. Sending them by hand lets pending deletions happen before the next target builds
        // its own page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FilePages, TraceDataOptionsAndSave)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    TSaveCSVFrm page(Form);
    // The format is set on the form to a known start, so three presses must run through 1 and 2
    // and end on 0 again. Captions and numbers are gathered side by side to show that the two stay
    // in step.
    Form->SetCsvFormat(0);
    page.UpdateValues();
    EXPECT_EQ(Value(page.pnFormatValue), Spaced("Displayed"));
    QStringList cycle;
    QList<int> values;
    for (int i = 0; i < 3; ++i) {
        page.pnFormatMouseDown();
        cycle << Value(page.pnFormatValue);
        values << Form->CsvFormat;
    }
    EXPECT_EQ(cycle, (QStringList{Spaced("Real-Imag"), Spaced("dB-Angle"), Spaced("Displayed")}));
    EXPECT_EQ(values, (QList<int>{1, 2, 0}));

    struct TToggle {
        void (TSaveCSVFrm::*Press)();
        std::function<int()> Read;
    };
    // Every option here holds 0 or 1, so "1 - before" is the other state, whichever one the test
    // starts from. The second press brings the old value back, and the file saved below is written
    // with the options as they were found.
    for (const TToggle &t :
         {TToggle{&TSaveCSVFrm::pnScopeMouseDown, [this] { return Form->CsvScope; }},
          TToggle{&TSaveCSVFrm::pnCommentMouseDown, [this] { return int(Form->CsvComment); }},
          TToggle{&TSaveCSVFrm::pnStimulusMouseDown, [this] { return int(Form->CsvStimulus); }},
          TToggle{&TSaveCSVFrm::pnDecSeparatorMouseDown,
                  [this] { return Form->CsvDecimalSeparator; }}}) {
        const int before = t.Read();
        (page.*t.Press)();
        EXPECT_EQ(t.Read(), 1 - before);
        (page.*t.Press)();
        EXPECT_EQ(t.Read(), before);
    }

    const QString folder = Folder(TSaveCSVFrm::CsvFileKind);
    BrowserAnswer = folder + QStringLiteral("trace");
    page.btSaveCSVMouseDown();
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save Trace Data"), 1));
    EXPECT_GT(ReadAll(folder + QStringLiteral("trace.csv")).size(), 100);
    EXPECT_FALSE(page.Busy);
    Picture(page, "TraceDataPage.png");
}

TEST_F(FilePages, SaveImageByExtensionAndScreenShot)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    PressSoftKey(*Form->LeftPanel(), 5);
    const QList<TBaseForm *> open = FindPages(QStringLiteral("TPrintFrm"));
    ASSERT_EQ(open.size(), 1);
    auto *page = static_cast<TPrintFrm *>(open[0]);
    const QString folder = Folder(TPrintFrm::ImageFileKind);
    struct TCase {
        const char *Typed;
        const char *File;
        QByteArray Magic;
    };
    // A typed name without an extension gets ".png", while "shot.bmp" keeps its own. The leading
    // bytes show that the content follows the extension: PNG files begin with 0x89 and "PNG", BMP
    // files with "BM".
    for (const TCase &c : {TCase{"shot", "shot.png", QByteArray("\x89PNG")},
                           TCase{"shot.bmp", "shot.bmp", QByteArray("BM")}}) {
        BrowserAnswer = folder + QLatin1String(c.Typed);
        page->btPrintWithWordMouseDown();
        EXPECT_TRUE(ReadAll(folder + QLatin1String(c.File)).startsWith(c.Magic)) << c.File;
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("shot.bmp.png")));
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save Image"), 3));
    Boxes.clear();
    Answer = idNo;
    WriteAll(folder + QStringLiteral("shot.png"), "old");
    BrowserAnswer = folder + QStringLiteral("shot");
    page->btPrintWithWordMouseDown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, Replace(QStringLiteral("shot")));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("shot.png")), QByteArray("old"));

    // The screen shot key picks its own file name, which the test does not know. Counting the
    // matching files before and after shows that one was added and that no earlier shot was
    // overwritten.
    const QStringList mask{QStringLiteral("scr*.png")};
    const int before = QDir(folder).entryList(mask).size();
    page->btSaveScreenShotMouseDown();
    EXPECT_EQ(QDir(folder).entryList(mask).size(), before + 1);
    Picture(*page, "PrintPage.png");
    page->btOkMouseDown();
}

TEST_F(FilePages, InvertImageAndPrintDateReachTheCaptureAndTheStateFile)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    // The clock stands still, so two captures do not differ merely because time has passed. The
    // difference checked in the loop then comes from the switch that was pressed.
    Form->Now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    QCoreApplication::processEvents();
    TPrintFrm page(Form);
    struct TCase {
        void (TPrintFrm::*Press)();
        const char *Key;
        std::function<bool()> Read;
        TPanel *Value;
    };
    const QString folder = Folder(TSaveStateFrm::StateFileKind);
    for (const TCase &c : {TCase{&TPrintFrm::pnInvertImageMouseDown, "PrintInverted",
                                 [this] { return Form->PrintInverted; }, page.pnInvertImageValue},
                           TCase{&TPrintFrm::pnPrintDateMouseDown, "PrintTime",
                                 [this] { return Form->PrintTime; }, page.pnPrintDateValue}}) {
        SCOPED_TRACE(c.Key);
        const bool before = c.Read();
        const QImage first = Form->CaptureScreen();
        (page.*c.Press)();
        EXPECT_EQ(c.Read(), !before);
        EXPECT_EQ(Value(c.Value), OnOffText(!before));
        EXPECT_NE(Form->CaptureScreen(), first);
        const QString file = folder + QLatin1String(c.Key) + QStringLiteral(".cfg");
        Form->SaveState(file);
        const TFastIni ini(file);
        // The default passed to the reader is the old value. If the key were missing from the
        // saved file, the read would give that old value back and the comparison with its opposite
        // would fail.
        EXPECT_EQ(ini.ReadBool(QStringLiteral("Network analyzer"), QLatin1String(c.Key), before),
                  !before);
    }
}

TEST_F(FilePages, FailedSaveRaisesToTheGuardAndThePageComesBack)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    TPrintFrm page(Form);
    page.show();
    // A folder that cannot be made: a regular file stands in its way.
    WriteAll(Data.path() + QStringLiteral("/file"), "x");
    BrowserAnswer = Data.path() + QStringLiteral("/file/image.png");
    // The handler is called directly, so the exception travels straight to the test. What matters
    // is the state it leaves: a page still busy or hidden after the error would be out of the
    // user's reach.
    EXPECT_ANY_THROW(page.btPrintWithWordMouseDown());
    EXPECT_FALSE(page.Busy);
    EXPECT_TRUE(page.isVisible());
}

// The pages make a name their file by the rule of the remote commands: a
// name ending in a dot is the file of that very name, there or not. A file
// the user made read-only is named in the error box, with the reason, and
// kept: on the State page and from the top bar alike.
TEST_F(FilePages, SavesKeepAReadOnlyFileAndANameEndingInADotIsItsFile)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    const QString states = Folder(TSaveStateFrm::StateFileKind);
    const QString reference = states + QStringLiteral("ref.cfg");
    WriteAll(reference, "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(reference).constData(), 0444), 0);
    TSaveStateFrm state(Form);
    // Two ways to the same save: the key on the State page, and the form's own confirmed save with
    // the chosen name. Both are given "ref" and have to arrive at "ref.cfg".
    const std::function<void()> saves[] = {[&] { state.btSaveStateMouseDown(); },
                                           [&] { Form->SaveStateConfirmed(BrowserAnswer); }};
    for (const auto &save : saves) {
        Boxes.clear();
        Answer = idYes;
        BrowserAnswer = states + QStringLiteral("ref");
        save();
        // Exactly one box, and it is the error. The file exists, yet the user is not first asked
        // about replacing something that cannot be replaced.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, reference + QStringLiteral(": ") +
                                     Translate(QStringLiteral("Permission denied")));
        EXPECT_EQ(ReadAll(reference), QByteArray("kept"));
    }
    Picture(state, "StatePageReadOnlyState.png");

    TSaveTouchstoneFrm page(Form);
    Form->SetTouchstoneType(0);
    page.UpdateValues();
    const QString folder = Folder(0);
    WriteAll(folder + QStringLiteral("t."), "old");
    // The first name exists and is replaced after a Yes, the second is new. Both must be written
    // under the name as typed, so neither "t..s1p" nor "t2..s1p" may appear.
    for (const QString &name : {QStringLiteral("t."), QStringLiteral("t2.")}) {
        SCOPED_TRACE(name.toStdString());
        Boxes.clear();
        Answer = idYes;
        BrowserAnswer = folder + name;
        page.btSaveTouchstoneMouseDown();
        EXPECT_TRUE(ReadAll(folder + name).contains("# "));
        EXPECT_FALSE(QFileInfo::exists(folder + name + QStringLiteral(".s1p")));
    }
    Picture(page, "SaveTouchstoneDotName.png");
}

// The fixture page shows a network's name as it is stored, folder and all,
// so that files of one name in two folders are told apart. A file picked
// in the home's top folder is kept as "./x.s2p" and a stored state brings
// back that file, not its twin in the fixture folder; the fixture folder's
// files are the controls.
TEST_F(FilePages, FixturePageShowsNetworkNamesAsStoredAndReadsThemBack)
{
    const QString fixture = Home + QStringLiteral("FixtureSim/");
    QDir().mkpath(fixture + QStringLiteral("sub"));
    // The two networks differ in S21, 1 against 0.5, and files of the same name get different
    // ones: the two "net.s2p" and the two "x.s2p". The gain read after a recall therefore tells
    // which of the twins was opened.
    const QByteArray thru = "# MHZ S RI R 50\n100 0 0 1 0 1 0 0 0\n300 0 0 1 0 1 0 0 0\n";
    const QByteArray half = "# MHZ S RI R 50\n100 0 0 0.5 0 0.5 0 0 0\n300 0 0 0.5 0 0.5 0 0 0\n";
    WriteAll(fixture + QStringLiteral("sub/net.s2p"), half);
    WriteAll(fixture + QStringLiteral("net.s2p"), thru);
    WriteAll(Home + QStringLiteral("x.s2p"), half);
    WriteAll(fixture + QStringLiteral("x.s2p"), thru);
    struct TCase {
        QString Picked, Stored;
        double Gain;
    };
    const TCase cases[] = {
        {fixture + QStringLiteral("sub/net.s2p"), QStringLiteral("FixtureSim/sub/net.s2p"), 0.5},
        {fixture + QStringLiteral("net.s2p"), QStringLiteral("FixtureSim/net.s2p"), 1},
        {Home + QStringLiteral("x.s2p"), QStringLiteral("./x.s2p"), 0.5},
    };
    TRange &range = *Form->GetView(0)->GetRange();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        {
            // This page lives only in the inner block, so it is gone before the state is saved and
            // recalled. The page built afterwards has to take the name from the range and not from
            // anything the first one kept.
            TFixtureSimFrm page(Form);
            Boxes.clear();
            BrowserAnswer = c.Picked;
            page.pnDESparamValueMouseDown();
            ASSERT_TRUE(Boxes.empty()) << Boxes[0].Text.toStdString();
            EXPECT_EQ(range.DeembFile[0], c.Stored);
            EXPECT_EQ(Value(page.pnDESparamValue), QLatin1Char(' ') + c.Stored);
        }
        Form->SaveState(QStringLiteral("picked"));
        // The preset empties the stored name, and the ASSERT below confirms it. Name, switch and
        // data seen after the recall can then come only from the saved state.
        Form->Preset();
        ASSERT_TRUE(range.DeembFile[0].isEmpty());
        Form->RecallState(QStringLiteral("picked"));
        EXPECT_EQ(range.DeembFile[0], c.Stored);
        ASSERT_TRUE(range.DeembEnabled[0]);
        // For "./x.s2p" the gain must be 0.5; a recall that looked in the fixture folder first
        // would open the twin there and give 1.
        EXPECT_DOUBLE_EQ(range.DeembData[0]->S21[0].Re, c.Gain);
        TFixtureSimFrm page(Form);
        EXPECT_EQ(Value(page.pnDESparamValue), QLatin1Char(' ') + c.Stored);
    }
}

// The keyboard every page types names and titles on refuses text pasted
// with a line end or another control character, in an error box, and the
// text it edits stays; a tab is taken, as is plain text (the control).
TEST_F(FilePages, TheKeyboardRefusesTextWithAControlCharacter)
{
    // The keyboard edits this variable by reference and writes to it when Apply is accepted.
    // Comparing it after each press shows whether the text was taken.
    QString text = QStringLiteral("Plain");
    TVirtualKeyboardFrm keyboard(Form, text);
    keyboard.show();
    for (const char *control : {"\x1B", "\n", "\r", "\x01"}) {
        // The code is shown as a number, since the characters themselves would be unreadable in a
        // failure message: 27, 10, 13 and 1.
        SCOPED_TRACE(int(*control));
        keyboard.CommonEdit->setText(QStringLiteral("g") + QLatin1String(control) +
                                     QStringLiteral("h"));
        Boxes.clear();
        Press(keyboard.btApply);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Icon, miError);
        EXPECT_EQ(text, QStringLiteral("Plain"));
    }
    // A tab has code 9 and is a control character as well, so this is the exception to the
    // refusals above. The same keyboard is still in use, which shows that a refused Apply leaves
    // it working.
    keyboard.CommonEdit->setText(QStringLiteral("t\tb"));
    Boxes.clear();
    Press(keyboard.btApply);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(text, QStringLiteral("t\tb"));
}
