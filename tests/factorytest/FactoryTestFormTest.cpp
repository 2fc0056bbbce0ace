// The factory-test forms in the running program: which form and report a
// model gets, the protocol templates, step 1 and step 2, the report file
// and its failure paths, the status bar and the print image.

#include "FactoryTestForm.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FactoryTests.h"
#include "FastIni.h"
#include "ProgramFixture.h"
#include "ServiceUnit.h"

#include "DeviceDM.h"
#include "LanguageDM.h"
#include "MainHooks.h"
#include "RightPanelFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace
{

// Common ground for the factory form tests. SetUp pins what a report takes from its surroundings,
// the date and the device serial, and records the paths a form asks to open instead of opening
// them. The forms are reached through global pointers and keep their contents from one use to the
// next, which is why tests clear a form or overwrite its fields before judging them. Reports are
// read and written as real files under Home.
class FactoryTest : public TProgramTest
{
protected:
    // The base SetUp has to run first, because Device, Scanner and Form are used right after it.
    // The model index and the date function are saved here so that TearDown can put them back for
    // the next test.
    void SetUp() override
    {
        TProgramTest::SetUp();
        SavedModel = Device->ModelIndex;
        SavedToday = TFactoryTestForm::Today;
        TFactoryTestForm::Today = [] { return QDate(2026, 12, 14); };
        Scanner->SerialNumber = 1234;
        Form->OpenDocument = [this](const QString &path) {
            Opened.push_back(path);
            return true;
        };
    }
    void TearDown() override
    {
        // The modal handler captures this fixture, so it is taken out before the fixture goes. The
        // base TearDown comes last, while Device is still needed for restoring the model.
        SetModalRunHandler({});
        TFactoryTestForm::Today = SavedToday;
        Device->ModelIndex = SavedModel;
        TProgramTest::TearDown();
    }

    // Runs action while the form is "shown"; counts the runs.
    void WhileShown(std::function<void(TFactoryTestForm &)> action)
    {
        // The handler stays installed until another one replaces it or TearDown removes it, so one
        // call can serve several forms shown in turn. The cast is unchecked: only factory forms
        // may be run modally while it is in place. An empty action just counts the run, and the
        // returned 1 ends the modal call.
        SetModalRunHandler([this, action](QDialog &dialog) {
            ++Runs;
            if (action)
                action(static_cast<TFactoryTestForm &>(dialog));
            return 1;
        });
    }

    // Goes through real key events, so the grid's own editing and its commit on Return are
    // exercised, unlike AssignCell, which sets the text from code.
    static void Type(TTableGrid &grid, const QString &text)
    {
        QTest::keyClicks(&grid, text);
        QTest::keyClick(&grid, Qt::Key_Return);
    }

    // Home must end with a slash, as the folder name is appended to it directly.
    QString ReportPath(const QString &name) const
    {
        return Home + QStringLiteral("PerformanceTest/") + name;
    }

    // Creates missing folders and replaces an existing file. The fatal assertion leaves only this
    // helper, not the calling test, and the file is closed when f goes out of scope.
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A missing file reads as an empty array, so comparing the result with non-empty bytes also
    // proves that the file is still there.
    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int SavedModel = 0;
    std::function<QDate()> SavedToday;
    // Starts at 0 in each test, since the framework builds a new fixture for each. A test that
    // shows forms several times compares against the running total, for example 1 and then 2.
    int Runs = 0;
    QStringList Opened;
};

QString Pictures()
{
    // VORM_PICTURE_DIR has to be a string literal, because it is joined to the rest at compile
    // time. The trailing slash lets callers append a file name directly.
    return QStringLiteral(VORM_PICTURE_DIR "/screenshots/");
}

} // namespace

// Form and file name are two separate choices. Index 8 uses the T70 form but writes a TD70 file,
// while the round-trip test below gets a T70 file from the same form with index 9. The prefix
// therefore can't be derived from the form alone.
TEST_F(FactoryTest, ModelIndexChoosesFormAndReportName)
{
    struct Case {
        int Model;
        const char *Form;
        const char *File;
    };
    const Case cases[] = {{0, "TFactoryTestT20", "T20_00001234.fct"},
                          {1, "TFactoryTestT50", "T50_00001234.fct"},
                          {5, "TFactoryTestTD25", "TD25_00001234.fct"},
                          {7, "TFactoryTestT25", "T25_00001234.fct"},
                          {8, "TFactoryTestT70", "TD70_00001234.fct"},
                          {12, "TFactoryTestT55", "TD55_00001234.fct"},
                          {2, nullptr, nullptr},
                          {10, nullptr, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Model);
        // Set as well as passed on, because CreateReport takes no model argument and its file name
        // still has to follow the model.
        Device->ModelIndex = c.Model;
        TFactoryTestForm *form = FactoryTestForModel(c.Model);
        // A null form name in the table stands for a model that has no factory test.
        if (!c.Form) {
            EXPECT_EQ(form, nullptr);
            continue;
        }
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QLatin1String(c.Form));
        WhileShown([](TFactoryTestForm &f) {
            EXPECT_EQ(f.lbSerial->text(), QLatin1String("00001234"));
            EXPECT_EQ(f.edDate->text(), QLatin1String("14.12.2026"));
            EXPECT_EQ(f.StepVerdict(0), QString());
            // Gives step 1 a verdict. A report left empty would produce no file, and the check
            // after CreateReport would fail.
            f.bt1Click();
        });
        form->CreateReport();
        EXPECT_TRUE(QFileInfo::exists(ReportPath(QLatin1String(c.File))));
    }
    // The file names in the table all differ, so no pass may run into the question about an
    // existing report, and no save may have ended in an error message.
    EXPECT_TRUE(Boxes.empty());
}

// Follows CreateReport through its checks in order: first the serial number, then the existing
// file, and only then the form. Runs shows whether the form was reached.
TEST_F(FactoryTest, CreateReportQuestions)
{
    Device->ModelIndex = 0;
    TFactoryTestForm &form = *FactoryTestT20;
    const QString path = ReportPath(QStringLiteral("T20_00001234.fct"));

    // No serial: refused before anything is shown.
    Scanner->SerialNumber = 0;
    WhileShown({});
    form.CreateReport();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Прибору не присвоен серийный номер"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Runs, 0);

    // An existing report: Cancel keeps it and shows nothing; OK and an
    // empty new report leave no file.
    Scanner->SerialNumber = 1234;
    WriteFile(path, "[Report]\r\nS/N=00001234\r\n");
    Boxes.clear();
    // Replaces the fixture's handler, so it has to record the request itself for the checks on
    // Boxes to work.
    SetMessageBoxHandler([this](const TMessageBoxRequest &r) {
        Boxes.push_back(r);
        return idCancel;
    });
    form.CreateReport();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Файл отчета уже существует. Продолжить?"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(Runs, 0);
    EXPECT_TRUE(QFileInfo::exists(path));

    SetMessageBoxHandler([](const TMessageBoxRequest &) { return idOk; });
    form.CreateReport();
    // The total is 1 because the cancelled call added nothing. The action is empty here, so the
    // operator is taken to have entered nothing before closing.
    EXPECT_EQ(Runs, 1);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// OpenReport has three gates before the form is shown: the device mark, a readable serial number,
// and agreement with the connected device. The first two refuse with an error, the third only
// asks. Whenever the form isn't shown, the file must keep its exact bytes.
TEST_F(FactoryTest, OpenReportChecksBeforeShowing)
{
    Device->ModelIndex = 9;
    const QString marked = ReportPath(QStringLiteral("a.fct"));
    // A report that passes both refusals: it has the T70 mark and a numeric serial. Cell[4][0]
    // holds the step 1 verdict, which the last check expects back as VerdictPass.
    const QByteArray good = "[Device]\r\nT70=T70\r\n[Report]\r\nS/N=00001111\r\nCell[4][0]="
                            "\xd0\xa1\xd0\xbe\xd0\xbe\xd1\x82\xd0\xb2\xd0\xb5\xd1\x82\xd1\x81\xd1"
                            "\x82\xd0\xb2.\r\n";
    WriteFile(marked, good);
    WhileShown({});
    struct Case {
        const char *Name;
        QByteArray Bytes;
        const char *Message;
    };
    // Each file breaks one condition only. The first has a good serial but no [Device] section,
    // the second has the mark but letters in its serial, so each message can be tied to its cause.
    const Case refused[] = {{"unmarked.fct",
                             "[Report]\r\nS/N=00001111\r\n[2]\r\nCell[1][0]=5.3\r\n",
                             "Файл не является отчетом T70"},
                            {"badserial.fct", "[Device]\r\nT70=T70\r\n[Report]\r\nS/N=12AB\r\n",
                             "Неверный серийный номер в отчете"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.Name);
        const QString path = ReportPath(QLatin1String(c.Name));
        WriteFile(path, c.Bytes);
        Boxes.clear();
        FactoryTestT70->OpenReport(path);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, QString::fromUtf8(c.Message));
        EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Runs, 0);
        EXPECT_EQ(ReadFile(path), c.Bytes);
    }

    // Another device serial asks; Cancel shows nothing and keeps the file.
    Scanner->SerialNumber = 2222;
    Boxes.clear();
    SetMessageBoxHandler([this](const TMessageBoxRequest &r) {
        Boxes.push_back(r);
        return idCancel;
    });
    FactoryTestT70->OpenReport(marked);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text,
              QStringLiteral("Серийный номер прибора не соответствует отчету. Продолжить?"));
    EXPECT_EQ(Runs, 0);
    EXPECT_EQ(ReadFile(marked), good);

    // No device serial: no question; the report keeps its own serial.
    Scanner->SerialNumber = 0;
    Boxes.clear();
    FactoryTestT70->OpenReport(marked);
    // The handler that answers Cancel is still installed. A question would therefore show up in
    // Boxes and also keep the form from being shown.
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(FactoryTestT70->lbSerial->text(), QLatin1String("00001111"));
    EXPECT_EQ(FactoryTestT70->StepVerdict(0), VerdictPass);
}

// Checks the fixed part of each form: row count, title, step numbers, closing lines, tabs and step
// buttons. Rows count from 0, so with 45 rows the last operation stands in row 44.
TEST_F(FactoryTest, TemplatesOfTheSixForms)
{
    struct Case {
        TFactoryTestForm *Form;
        int Rows;
        const char *Title;
        int FirstColumnWidth;
        const char *LastOperation;
        const char *Tabs;
    };
    const Case cases[] = {
        {FactoryTestT20, 45, "MORAV T20", 280, "ширина полосы пропускания",
         "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13,14"},
        {FactoryTestT50, 46, "MORAV T50", 300, "Канал R",
         "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13,14"},
        {FactoryTestT25, 50, "T25", 300, "Канал R", "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13,14"},
        {FactoryTestTD25, 43, "TD25", 300, "Канал R", "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13,14"},
        {FactoryTestT55, 46, "MORAV T55 (T51)", 300, "Канал R",
         "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13"},
        {FactoryTestT70, 40, "T70", 300, "Канал R", "Главная,2,3,4,5,6,7,8,9,10 - 11,12,13"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.Form, nullptr);
        SCOPED_TRACE(c.Form->objectName().toStdString());
        const TTableGrid &grid = *c.Form->grProtocol;
        ASSERT_EQ(grid.RowCount(), c.Rows);
        EXPECT_EQ(c.Form->lbHeader1->text(),
                  QStringLiteral("Протокол испытаний векторного рефлектометра \"") +
                      QString::fromUtf8(c.Title) + QLatin1Char('"'));
        EXPECT_EQ(grid.ColWidths(0), c.FirstColumnWidth);
        EXPECT_EQ(grid.Cells(0, c.Rows - 1), QString::fromUtf8(c.LastOperation));
        EXPECT_EQ(grid.Cells(0, 1),
                  QStringLiteral("Проверка основного присоединительного размера"));
        EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("5,28 + 0,02"));
        // Step numbers stand exactly on the steps' first rows, and each
        // step's last row closes with a line.
        const std::vector<int> &stepRow = c.Form->Design().StepRow;
        // Counts the steps whose first row has been passed, which makes stepRow[step] the first
        // row of the next step. The bound checks matter once the last step has begun and there is
        // no next one.
        int step = 0;
        for (int r = 0; r < c.Rows; ++r) {
            const bool first = step < int(stepRow.size()) && stepRow[std::size_t(step)] == r;
            // The increment sits inside the assertion, which evaluates its arguments once, and it
            // must come before the closing line is worked out. With step rows 0, 1 and 6, row 0
            // expects "1" and raises step to 1; then stepRow[1] == 0 + 1 marks row 0 as a last row
            // too.
            EXPECT_EQ(grid.Cells(1, r), first ? QString::number(++step) : QString()) << r;
            const bool last = r == c.Rows - 1 ||
                              (step < int(stepRow.size()) && stepRow[std::size_t(step)] == r + 1);
            EXPECT_EQ(grid.Columns(4)->Format.value(r), last ? QStringLiteral("_") : QString())
                << r;
        }
        // Catches step rows that are out of order or beyond the grid: the loop would wait for such
        // a row in vain and step would stay behind.
        EXPECT_EQ(step, int(stepRow.size()));
        QStringList tabs;
        for (int i = 0; i < c.Form->PageControl1->count(); ++i)
            tabs << c.Form->PageControl1->tabText(i);
        EXPECT_EQ(tabs.join(QLatin1Char(',')), QString::fromUtf8(c.Tabs));
        EXPECT_EQ(c.Form->StepButton(11), nullptr);
        EXPECT_NE(c.Form->StepButton(10), nullptr);
    }
    // Button numbers don't follow the tab captions. T70 has a button 14 but no button 12, although
    // its captions end with 12 and 13.
    EXPECT_EQ(FactoryTestT70->StepButton(12), nullptr);
    EXPECT_NE(FactoryTestT70->StepButton(14), nullptr);
    EXPECT_EQ(FactoryTestT55->StepButton(14), nullptr);
    EXPECT_EQ(FactoryTestT20->grProtocol->Cells(2, 44), QStringLiteral("80 ± 15 кГц"));
}

// Step 1 is judged by the operator, whose clicks on its button switch the verdict. Step 2 is
// judged from the typed gauge size, and its button opens the step's tab instead.
TEST_F(FactoryTest, StepOneTogglesAndStepTwoJudgesTheGauge)
{
    TFactoryTestForm &form = *FactoryTestT50;
    form.ClearReport();
    QStringList verdicts;
    for (int i = 0; i < 3; ++i) {
        // Buttons are numbered from 1 like the steps, but StepVerdict and StepResult count from 0,
        // so button 1 belongs to verdict 0.
        form.StepButton(1)->click();
        verdicts << form.StepVerdict(0);
    }
    EXPECT_EQ(verdicts, QStringList({VerdictPass, VerdictFail, VerdictPass}));

    struct Case {
        const char *Typed;
        const char *Deviation;
        // A reference, so the strings it is bound to must outlive the table. That is why the empty
        // verdict is a named local.
        const QString &Verdict;
    };
    const QString none;
    // The deviation is the typed size minus 5.28, and the accepted range is 0 to 0.02 with both
    // ends included. So 5.3 gives 0.02 and passes, 5.301 gives 0.021 and fails, and 5.279 fails
    // with only -0.001. A decimal comma counts like a point. Text that isn't a number leaves
    // deviation and verdict empty.
    const Case cases[] = {{"5.28", "0", VerdictPass},
                          {"5.3", "0.02", VerdictPass},
                          {"5.301", "0.021", VerdictFail},
                          {"5.279", "-0.001", VerdictFail},
                          {"5,3", "0.02", VerdictPass},
                          {"5.2", "-0.08", VerdictFail},
                          {"gauge", "", none}};
    form.show();
    form.StepButton(2)->click();
    ASSERT_EQ(form.PageControl1->currentWidget(), form.StepTab(2));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        form.gr2->SetCol(1);
        form.gr2->SetRow(0);
        // Starts each entry afresh, since the cell must end up with exactly the text typed in this
        // pass.
        QTest::keyClick(form.gr2, Qt::Key_Delete);
        Type(*form.gr2, QString::fromUtf8(c.Typed));
        // The typed text stays as it was entered, including the comma in "5,3" and the word that
        // isn't a number. Only the computed cells use the parsed value.
        EXPECT_EQ(form.gr2->Cells(1, 0), QString::fromUtf8(c.Typed));
        EXPECT_EQ(form.gr2->Cells(3, 0), QLatin1String(c.Deviation));
        EXPECT_EQ(form.StepResult(1), QLatin1String(c.Deviation));
        EXPECT_EQ(form.StepVerdict(1), c.Verdict);
    }
    form.hide();
    form.ClearReport();
    EXPECT_EQ(form.gr2->Cells(1, 0), QString());
    EXPECT_EQ(form.StepResult(1), QString());
    EXPECT_EQ(form.StepVerdict(1), QString());
}

// Writes a report through CreateReport, checks the file's sections and keys, then reads it back
// through OpenReport. T70 needs its device mark to be opened at all, so the expected sections
// depend on DeviceMark.
TEST_F(FactoryTest, ReportRoundTripAndLayout)
{
    for (TFactoryTestForm *form : {static_cast<TFactoryTestForm *>(FactoryTestT20),
                                   static_cast<TFactoryTestForm *>(FactoryTestT70)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        Device->ModelIndex = form == FactoryTestT20 ? 0 : 9;
        const QString path =
            ReportPath(form == FactoryTestT20 ? QStringLiteral("T20_00001234.fct")
                                              : QStringLiteral("T70_00001234.fct"));
        WhileShown([](TFactoryTestForm &f) {
            f.bt1Click();
            f.gr2->AssignCell(1, 0, QStringLiteral("5.3"));
            // Differs from the pinned date, 14.12.2026, which proves that the report stores the
            // edited field and not today's date.
            f.edDate->setText(QStringLiteral("01.02.2027"));
        });
        form->CreateReport();

        TFastIni ini(path);
        QStringList sections;
        ini.ReadSections(sections);
        // ReadSections returns the sections in file order, so the order is checked as well as the
        // names.
        const QStringList expected = form->Design().DeviceMark
                                         ? QStringList({"Device", "Report", "2"})
                                         : QStringList({"Report", "2"});
        EXPECT_EQ(sections, expected);
        if (form->Design().DeviceMark) {
            EXPECT_EQ(ini.ReadString("Device", "T70", {}), QLatin1String("T70"));
        }
        QStringList report;
        ini.ReadSectionValues(QStringLiteral("Report"), report);
        // Keys are written as Cell[column][row], the same order as the arguments of AssignCell and
        // Cells.
        EXPECT_EQ(report,
                  QStringList({QStringLiteral("S/N=00001234"), QStringLiteral("Date=01.02.2027"),
                               QStringLiteral("Cell[4][0]=Соответств.")}));
        QStringList two;
        ini.ReadSectionValues(QStringLiteral("2"), two);
        // Only the typed size is stored. The deviation in column 3 is left out and has to be
        // worked out again on loading: 5.3 - 5.28 = 0.02.
        EXPECT_EQ(two, QStringList({QStringLiteral("Cell[1][0]=5.3")}));

        // Reopened: cells, serial, date and the recomputed verdicts.
        form->ClearReport();
        form->edDate->setText(QStringLiteral("x"));
        form->lbSerial->setText(QStringLiteral("x"));
        WhileShown([](TFactoryTestForm &f) {
            EXPECT_EQ(f.lbSerial->text(), QLatin1String("00001234"));
            EXPECT_EQ(f.edDate->text(), QLatin1String("01.02.2027"));
            EXPECT_EQ(f.StepVerdict(0), VerdictPass);
            EXPECT_EQ(f.gr2->Cells(1, 0), QLatin1String("5.3"));
            EXPECT_EQ(f.gr2->Cells(3, 0), QLatin1String("0.02"));
            EXPECT_EQ(f.StepVerdict(1), VerdictPass);
            // Emptied by the operator: what was opened stays on disk.
            f.ClearReport();
        });
        const QByteArray before = ReadFile(path);
        form->OpenReport(path);
        EXPECT_EQ(ReadFile(path), before);
    }
}

// A failed save must leave the previous report byte for byte, tell the operator, and leave no
// other file behind. The failure is forced with a process-wide file size limit.
TEST_F(FactoryTest, CutWriteKeepsTheOldReport)
{
    Device->ModelIndex = 0;
    const QString path = ReportPath(QStringLiteral("T20_00001234.fct"));
    const QByteArray old = "[Report]\r\nS/N=00001234\r\nCell[4][0]=x\r\n";
    WriteFile(path, old);
    WhileShown([&](TFactoryTestForm &f) {
        f.bt1Click();
        // 400 characters in one cell take the new report well past the limit of 100 bytes set
        // below.
        f.gr2->AssignCell(1, 0, QString(400, QLatin1Char('5')));
    });
    // A file size limit below the new report: the write fails with EFBIG.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit cut = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the old value can be set
    // again without special rights.
    cut.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    FactoryTestT20->CreateReport();
    // Restored straight after the save, with no assertion in between that could leave the test
    // early. Otherwise later file writes of the whole process would be cut as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(ReadFile(path), old);
    ASSERT_FALSE(Boxes.empty());
    // The last box is the one to check, because the question about the existing file comes before
    // it.
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("Отчет не сохранен: ") + path);
    EXPECT_EQ(Boxes.back().Caption, QStringLiteral("Ошибка"));
    // Hidden files are listed too, so a leftover temporary file would be noticed even if its name
    // began with a dot.
    const QStringList left = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({QStringLiteral("T20_00001234.fct")}));
}

// Walks one form through a running step: start, ticks, progress, a refused tab change, closing,
// and then the idle state. The order matters, since each part relies on what the previous one left
// in the status bar and in FBusy.
TEST_F(FactoryTest, StatusBarTimeProgressAndClose)
{
    TFactoryTestForm &form = *FactoryTestTD25;
    form.StartTest();
    EXPECT_TRUE(form.FBusy);
    int ticks = 0;
    form.FOnTick = [&](TFactoryTestForm &) { ++ticks; };
    // Calls the timer's handler directly instead of waiting an hour. 3661 seconds are 3600 + 60 +
    // 1, which makes each part of 01:01:01 differ from zero. Each call has to count a second and
    // also reach FOnTick.
    for (int i = 0; i < 3661; ++i)
        form.AnyTimerTimer();
    EXPECT_EQ(ticks, 3661);
    EXPECT_EQ(form.FStepSeconds, 3661);
    EXPECT_EQ(form.StatusText(0), QStringLiteral(" Время теста: 01:01:01"));
    form.ShowProgress(5);
    // The number is padded to three places, so the text keeps its length from 5% to 100%. A
    // negative value empties the panel.
    EXPECT_EQ(form.StatusText(1), QStringLiteral(" Выполнено:   5%"));
    form.ShowProgress(100);
    EXPECT_EQ(form.StatusText(1), QStringLiteral(" Выполнено: 100%"));
    form.ShowProgress(-1);
    EXPECT_EQ(form.StatusText(1), QString());

    // Showing a step tab while busy changes nothing.
    form.ShowTestInfo(QStringLiteral("info"));
    form.btStepClick(3);
    EXPECT_EQ(form.StatusText(2), QLatin1String("info"));

    // Closing runs the running step's cancel path first.
    QStringList order;
    // The cancel handler ends the step itself by calling StopTest. Closing relies on that:
    // afterwards FBusy must be false and the timer stopped.
    form.FOnCancel = [&] {
        order << QStringLiteral("cancel");
        form.StopTest();
    };
    form.show();
    // Escape is the usual way to reject a dialog in Qt, so this takes the same path as an operator
    // leaving the form.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(order, QStringList({QStringLiteral("cancel")}));
    EXPECT_FALSE(form.FBusy);
    EXPECT_FALSE(form.AnyTimer->isActive());
    // Stopping keeps the elapsed time on display; it goes only when a step tab is opened while
    // idle.
    EXPECT_EQ(form.StatusText(0), QStringLiteral(" Время теста: 01:01:01"));

    // Idle: a step tab clears the status bar.
    form.ShowProtocolPage();
    form.btStepClick(4);
    EXPECT_EQ(form.StatusText(0), QString());
    EXPECT_EQ(form.StatusText(2), QString());
}

// Printing saves the protocol panel as an image and hands its path to OpenDocument, which the
// fixture only records.
TEST_F(FactoryTest, PrintImageIsTheWholePanel)
{
    TFactoryTestForm &form = *FactoryTestT25;
    form.ClearReport();
    form.bt1Click();
    form.btPrintClick();
    const QString path = TFactoryTestForm::PrintFileName();
    EXPECT_EQ(Opened, QStringList({path}));
    QImage printed(path);
    ASSERT_FALSE(printed.isNull());
    // The image read back from the file may have another pixel format than the fresh grab. Images
    // of different formats don't compare as equal, so the grab is converted first.
    const QImage panel = form.pnProtocol->grab().toImage().convertToFormat(printed.format());
    EXPECT_EQ(printed.size(), form.pnProtocol->size());
    // An image taller than the visible part of the scroll area proves that rows scrolled out of
    // view are printed too.
    EXPECT_GT(printed.height(), form.sbProtocol->viewport()->height());
    EXPECT_TRUE(printed == panel);
}

// Index 6 also leads to the T25 form, as the verdict read from it below shows. Both keys of the
// service page must follow the device's current model.
TEST_F(FactoryTest, ServicePageOpensTheModelsForm)
{
    Device->ModelIndex = 6;
    TServiceFrm page(Form);
    page.show();
    QDir().mkpath(Pictures());
    EXPECT_TRUE(page.grab().save(Pictures() + QStringLiteral("TServiceFrm.png")));
    page.hide();
    WhileShown({});
    page.btCreateReportMouseDown();
    EXPECT_EQ(Runs, 1);

    const QString path = ReportPath(QStringLiteral("x.fct"));
    // The size lies 0.001 below the lower limit, so the expected verdict is Fail. The file holds
    // no verdict itself, so this one must come from loading the cell.
    WriteFile(path, "[Report]\r\nS/N=00001234\r\n[2]\r\nCell[1][0]=5.279\r\n");
    QString caption;
    // Stands in for the file browser: it hands back a chosen path and true for OK. It captures
    // locals by reference, so it has to be reset before they go out of scope.
    DriveListExecuteHook = [&](const QString &c, int, QString &fileName) {
        caption = c;
        fileName = path;
        return true;
    };
    page.btOpenReportMouseDown();
    DriveListExecuteHook = nullptr;
    EXPECT_EQ(caption, Translate(QStringLiteral("Open Factory Report")));
    EXPECT_EQ(Runs, 2);
    EXPECT_EQ(FactoryTestT25->StepVerdict(1), VerdictFail);

    // A model without a factory test: the browser opens, no form does.
    Device->ModelIndex = 2;
    DriveListExecuteHook = [&](const QString &, int, QString &fileName) {
        fileName = path;
        return true;
    };
    page.btOpenReportMouseDown();
    page.btCreateReportMouseDown();
    DriveListExecuteHook = nullptr;
    // Still 2, so neither key showed a form for this model.
    EXPECT_EQ(Runs, 2);
}

// Saves three pictures per form: the protocol page, the tab of step 2 and the print panel. Only
// the saving is checked, not the look.
TEST_F(FactoryTest, Screenshots)
{
    QDir().mkpath(Pictures());
    for (TFactoryTestForm *form : {static_cast<TFactoryTestForm *>(FactoryTestT20),
                                   static_cast<TFactoryTestForm *>(FactoryTestT50),
                                   static_cast<TFactoryTestForm *>(FactoryTestT25),
                                   static_cast<TFactoryTestForm *>(FactoryTestTD25),
                                   static_cast<TFactoryTestForm *>(FactoryTestT55),
                                   static_cast<TFactoryTestForm *>(FactoryTestT70)}) {
        form->ClearReport();
        form->lbSerial->setText(QStringLiteral("00001234"));
        form->bt1Click();
        // 5.29 deviates by 0.01, which is within the tolerance, so the pictures show step 2 as
        // passed.
        form->gr2->AssignCell(1, 0, QStringLiteral("5.29"));
        form->show();
        form->ShowProtocolPage();
        const QString name = Pictures() + form->objectName();
        EXPECT_TRUE(form->grab().save(name + QStringLiteral("_protocol.png")));
        form->btStepClick(2);
        EXPECT_TRUE(form->grab().save(name + QStringLiteral("_tab2.png")));
        EXPECT_TRUE(form->pnProtocol->grab().save(name + QStringLiteral("_print.png")));
        form->hide();
    }
}

namespace
{

// The program as built for the service staff: the right bar has the
// "Service" key.
class ServiceKeyTest : public FactoryTest
{
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, because the program started there decides on its keys
        // at that point. It is global, so TearDown resets it for the tests that follow.
        ServiceKeyShown = true;
        FactoryTest::SetUp();
    }
    void TearDown() override
    {
        FactoryTest::TearDown();
        ServiceKeyShown = false;
    }
};

} // namespace

TEST_F(ServiceKeyTest, RightBarKeyOpensTheServicePage)
{
    TRightPanel &bar = *Form->RightPanel();
    // The service key is the last one in the bar, so its index plus one is the expected number of
    // keys.
    ASSERT_EQ(bar.ButtonCount(), TRightPanel::ServiceButton + 1);
    QStringList pages;
    // Not WhileShown, whose cast expects a factory form; the dialog shown here is the service
    // page.
    SetModalRunHandler([&](QDialog &dialog) {
        pages << dialog.objectName();
        return 1;
    });
    // Makes the bar paint itself before the key's bounds are read. The next check stops the test
    // if they are still empty, as the click would then have no target.
    bar.PaintBox->grab();
    const TRect r = bar.Button(TRightPanel::ServiceButton).Bounds;
    ASSERT_FALSE(r.IsEmpty());
    // Clicks the middle of the key, with a press and a release at the same point.
    const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    bar.PaintBoxMouseDown(Qt::LeftButton, p.x(), p.y());
    bar.PaintBoxMouseUp(Qt::LeftButton, p.x(), p.y());
    EXPECT_EQ(pages, QStringList({QStringLiteral("TServiceFrm")}));
}
