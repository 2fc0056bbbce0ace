// The main window of the whole program in demo mode: layouts and the swept
// channels, status texts and the busy indicator, Single falling back to
// Hold, the power-saving pause, state files (round trip and damaged files),
// one shutdown whatever asks for it, and a restart that is refused.

#include "ProgramFixture.h"

#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "Program.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <set>

namespace
{

// A rectangle by its edges, right and bottom excluded.
QRect Edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

std::set<TRange *> ScanRanges(TScanner *scanner)
{
    std::set<TRange *> ranges;
    for (const TScanItem &item : scanner->ScanList)
        ranges.insert(item.Range);
    return ranges;
}

QString Text(TMainFrm *form, const char *label)
{
    return form->StatusItem(QLatin1String(label)).Label->text();
}

} // namespace

TEST(MainLayouts, RectanglesOfEveryLayout)
{
    // The graph area 801 x 602 at (5, 7): W/2 = 400, H/2 = 301, H/3 = 200,
    // H/4 = 150 (integer division), the last row or column takes the rest.
    const QRect r(5, 7, 801, 602);
    const int x = 5, y = 7, R = 806, B = 609;
    struct TCase {
        int Layout;
        std::vector<QRect> Expected;
    };
    const TCase cases[] = {
        {0, {r}},
        {1, {Edges(x, y, R, y + 301), Edges(x, y + 301, R, B)}},
        {2, {Edges(x, y, x + 400, B), Edges(x + 400, y, R, B)}},
        {3, {Edges(x, y, R, y + 200), Edges(x, y + 200, R, y + 400), Edges(x, y + 400, R, B)}},
        {4,
         {Edges(x, y, x + 400, y + 301), Edges(x + 400, y, R, y + 301),
          Edges(x, y + 301, x + 400, B), Edges(x + 400, y + 301, R, B)}},
        {5,
         {Edges(x, y, R, y + 150), Edges(x, y + 150, R, y + 300), Edges(x, y + 300, R, y + 450),
          Edges(x, y + 450, R, B)}},
        {7, {r}},
    };
    for (const TCase &c : cases) {
        std::array<QRect, 4> rects;
        TMainFrm::ComputeViewRects(c.Layout, false, 0, r, rects);
        EXPECT_EQ(TMainFrm::LayoutWindows(c.Layout), static_cast<int>(c.Expected.size()))
            << "layout " << c.Layout;
        for (std::size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(rects[i], c.Expected[i]) << "layout " << c.Layout << " window " << i;
        for (std::size_t i = c.Expected.size(); i < 4; ++i)
            EXPECT_TRUE(rects[i].isNull()) << "layout " << c.Layout << " window " << i;
        // Maximized: only the active window, over the whole area.
        TMainFrm::ComputeViewRects(c.Layout, true, 2, r, rects);
        EXPECT_EQ(rects[2], r);
        EXPECT_TRUE(rects[0].isNull() && rects[1].isNull() && rects[3].isNull());
    }
}

using MainWindow = TProgramTest;

TEST_F(MainWindow, LayoutOperationsKeepSweptEqualToShown)
{
    ASSERT_TRUE(WaitForSweeps());
    struct TStep {
        const char *What;
        std::function<void(TMainFrm &)> Do;
        int Layout, Count, Active;
        bool Maximized;
        std::vector<int> Shown;
    };
    const TStep steps[] = {
        {"layout 4", [](TMainFrm &f) { f.SetChannelLayout(4); }, 4, 4, 0, false, {0, 1, 2, 3}},
        {"window 4 active", [](TMainFrm &f) { f.SetActiveView(3); }, 4, 4, 3, false, {0, 1, 2, 3}},
        {"layout 0 moves the active window",
         [](TMainFrm &f) { f.SetChannelLayout(0); },
         0,
         1,
         0,
         false,
         {0}},
        {"no maximizing in layout 0",
         [](TMainFrm &f) { f.SetViewMaximized(true); },
         0,
         1,
         0,
         false,
         {0}},
        {"layout 3", [](TMainFrm &f) { f.SetChannelLayout(3); }, 3, 3, 0, false, {0, 1, 2}},
        {"index 7 clamps to the last window",
         [](TMainFrm &f) { f.SetActiveView(7); },
         3,
         3,
         2,
         false,
         {0, 1, 2}},
        {"index -1 clamps to the first",
         [](TMainFrm &f) { f.SetActiveView(-1); },
         3,
         3,
         0,
         false,
         {0, 1, 2}},
        {"layout 9 clamps to 5",
         [](TMainFrm &f) { f.SetChannelLayout(9); },
         5,
         4,
         0,
         false,
         {0, 1, 2, 3}},
        {"maximized sweeps only the active window",
         [](TMainFrm &f) {
             f.SetActiveView(1);
             f.SetViewMaximized(true);
         },
         5,
         4,
         1,
         true,
         {1}},
        // The maximized flag stays; with one window it changes nothing.
        {"layout -3 clamps to 0", [](TMainFrm &f) { f.SetChannelLayout(-3); }, 0, 1, 0, true, {0}},
    };
    for (const TStep &step : steps) {
        step.Do(*Form);
        EXPECT_EQ(Form->GetChannelLayout(), step.Layout) << step.What;
        EXPECT_EQ(Form->GetChannelCount(), step.Count) << step.What;
        EXPECT_EQ(Form->GetActiveViewIndex(), step.Active) << step.What;
        EXPECT_EQ(Form->IsViewMaximized(), step.Maximized) << step.What;
        std::set<TRange *> shown;
        for (int i = 0; i < 4; ++i) {
            const bool expected =
                std::find(step.Shown.begin(), step.Shown.end(), i) != step.Shown.end();
            EXPECT_EQ(Form->GetView(i)->isVisible(), expected) << step.What << " window " << i;
            EXPECT_EQ(Form->GetView(i)->GetRange()->Active, expected) << step.What << " " << i;
            if (expected)
                shown.insert(Form->GetView(i)->GetRange());
        }
        EXPECT_EQ(ScanRanges(Scanner), shown) << step.What;
    }
    // The sweep goes on over the shown windows after all that.
    Form->SetChannelLayout(4);
    EXPECT_TRUE(WaitForSweeps(2));
}

TEST_F(MainWindow, SameWindowCountOnlyMovesTheWindows)
{
    Form->SetChannelLayout(1);
    ASSERT_TRUE(WaitForSweeps());
    const QRect before = Form->GetView(1)->geometry();
    const std::vector<TScanItem> list = Scanner->ScanList;
    const std::int32_t state = Scanner->State;
    Form->SetChannelLayout(2);
    EXPECT_NE(Form->GetView(1)->geometry(), before);
    EXPECT_EQ(Scanner->State, state);
    EXPECT_EQ(Scanner->ScanList.size(), list.size());
}

TEST_F(MainWindow, DoubleClicksCycleThroughChannelPaneAndAll)
{
    Form->SetChannelLayout(4);
    TRangeView *w = Form->GetView(2);
    w->SetTraceCount(2);
    w->SetTraceLayout(1);
    Form->SetActiveView(2);
    Form->OnViewDblClick(w);
    EXPECT_TRUE(Form->IsViewMaximized());
    EXPECT_FALSE(w->SubViewMaximized);
    Form->OnViewDblClick(w);
    EXPECT_TRUE(Form->IsViewMaximized());
    EXPECT_TRUE(w->SubViewMaximized);
    Form->OnViewDblClick(w);
    EXPECT_FALSE(Form->IsViewMaximized());
    EXPECT_FALSE(w->SubViewMaximized);
    EXPECT_EQ(Form->GetChannelCount(), 4);

    // In layout 0 only the pane is toggled.
    Form->SetChannelLayout(0);
    TRangeView *first = Form->GetView(0);
    first->SetTraceCount(2);
    first->SetTraceLayout(1);
    Form->OnViewDblClick(first);
    EXPECT_FALSE(Form->IsViewMaximized());
    EXPECT_TRUE(first->SubViewMaximized);
}

TEST_F(MainWindow, StatusBarFollowsTheSweep)
{
    ASSERT_TRUE(WaitForSweeps());
    // Texts are shown in the active language (the built-in one here).
    EXPECT_EQ(Text(Form, "lbReady"), Translate(QStringLiteral("Ready")));
    EXPECT_EQ(Text(Form, "lbTrigger"), Translate(QStringLiteral("Measure")));
    EXPECT_TRUE(Form->StatusItem(QStringLiteral("lbTrigger")).Shown);
    EXPECT_EQ(Form->StatusItem(QStringLiteral("lbReady")).Label->property("color").toInt(),
              TMainFrm::GreyColor);
    EXPECT_TRUE(Form->windowTitle().contains(Translate(QStringLiteral("(Demo Mode)"))));

    // A single sweep falls back to Hold.
    Scanner->SetTriggerMode(TriggerSingle);
    ASSERT_TRUE(PumpUntil([this] { return Scanner->TriggerMode == TriggerHold; }, 20000));
    Form->UpdateStatusBar();
    EXPECT_EQ(Text(Form, "lbTrigger"), Translate(QStringLiteral("Hold")));

    // Celsius with the Cyrillic ES, then Fahrenheit.
    const QString c = Text(Form, "lbTemperature");
    EXPECT_TRUE(c.endsWith(QString::fromUtf8("\u00B0\u0421"))) << c.toStdString();
    Form->lbTemperatureClick();
    const QString f = Text(Form, "lbTemperature");
    ASSERT_TRUE(f.endsWith(QString::fromUtf8("\u00B0F"))) << f.toStdString();
    const double celsius = c.split(QLatin1Char(' '), Qt::SkipEmptyParts).first().toDouble();
    const double fahrenheit = f.split(QLatin1Char(' '), Qt::SkipEmptyParts).first().toDouble();
    EXPECT_NEAR(fahrenheit, celsius * 9 / 5 + 32, 0.1);
}

TEST_F(MainWindow, BusyIndicatorTurnsWhileMeasuringAndIsGreyOtherwise)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(PumpUntil([this] { return Scanner->State == ScanMeas; }, 5000));
    Form->ClockTimer();
    const QImage image = Form->BusyImage();
    const int h = image.height();
    ASSERT_GE(h, 9);
    const int p = h / 3, c = (h % 3 + 1) / 2;
    const int phase = Form->BusyPhase();
    // Ring cells clockwise from the top-left; dot i has grey 60 + 20 i and
    // sits on cell (i + phase) mod 8.
    const int ring[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 8; ++i) {
        const int k = (i + phase) % 8;
        const int x = ring[k][0] * p + c + (p - 1) / 2, y = ring[k][1] * p + c + (p - 1) / 2;
        EXPECT_EQ(qRed(image.pixel(x, y)), 60 + 20 * i) << "dot " << i;
    }
    EXPECT_EQ(image.pixel(p + c + (p - 1) / 2, p + c + (p - 1) / 2), qRgb(0x33, 0x33, 0x33));
    Form->ClockTimer();
    EXPECT_EQ(Form->BusyPhase(), (phase + 1) % 8);

    Scanner->SetTriggerMode(TriggerHold);
    Scanner->Stop();
    Form->ClockTimer();
    const QImage grey = Form->BusyImage();
    for (int yy = 0; yy < grey.height(); ++yy)
        for (int xx = 0; xx < grey.width(); ++xx)
            ASSERT_EQ(grey.pixel(xx, yy), qRgb(0x80, 0x80, 0x80));
}

TEST_F(MainWindow, PowerSavingPauseLastsItsLengthOnlyInContinuousInternal)
{
    ASSERT_TRUE(WaitForSweeps());
    Scanner->SetTriggerMode(TriggerHold);
    Scanner->Stop();
    struct TCase {
        std::int32_t Source;
        std::int32_t Pause;
        bool PausedAfterEnd;
    };
    const TCase cases[] = {{TriggerInt, 0, false}, {TriggerInt, 150, true}};
    for (const TCase &k : cases) {
        Scanner->TriggerMode = TriggerContinuous;
        Scanner->TriggerSource = k.Source;
        Scanner->PauseLength = k.Pause;
        Form->OnSweepEnd();
        EXPECT_EQ(Scanner->PowerSavePaused, k.PausedAfterEnd) << k.Pause;
        EXPECT_TRUE(PumpUntil([this] { return !Scanner->PowerSavePaused; }, 2000)) << k.Pause;
    }
}

TEST_F(MainWindow, StateFileRoundTripKeepsOnlyChangedKeys)
{
    ASSERT_TRUE(WaitForSweeps());
    Form->SetChannelLayout(4);
    Form->SetActiveView(2);
    Form->SetViewMaximized(true);
    Form->SetFixedGrid(true);
    Form->SetSaveType(3);
    Form->SetTouchstoneFormat(2);
    Form->SetPrintColor(QStringLiteral("gray"));
    CalKitsModule->SetSystemZ0(75);
    Form->SaveState(QStringLiteral("t1"));
    const QString file = Home + QStringLiteral("State/t1.cfg");
    ASSERT_TRUE(QFile::exists(file));
    {
        TFastIni ini(file);
        const QString s = QStringLiteral("Network analyzer");
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("ChannelLayout"), -1), 4);
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("ActiveViewIndex"), -1), 2);
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("SaveType"), -1), 3);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("SystemZ0"), 0), 75);
        // Defaults are not written.
        for (const char *key : {"PrintInverted", "PrintTime", "TouchType", "DisableUserCal"})
            EXPECT_EQ(ini.ReadString(s, QLatin1String(key), QStringLiteral("absent")),
                      QStringLiteral("absent"))
                << key;
    }
    Form->Preset();
    EXPECT_EQ(Form->GetChannelLayout(), 0);
    EXPECT_EQ(Form->SaveType, 1);
    EXPECT_DOUBLE_EQ(CalKitsModule->SystemZ0, 50);

    Form->RecallState(QStringLiteral("t1"));
    EXPECT_EQ(Form->GetChannelLayout(), 4);
    EXPECT_EQ(Form->GetChannelCount(), 4);
    EXPECT_EQ(Form->GetActiveViewIndex(), 2);
    EXPECT_TRUE(Form->IsViewMaximized());
    EXPECT_TRUE(Form->FixedGrid());
    // The recalled data is held on the screen.
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
    EXPECT_EQ(Form->SaveType, 3);
    EXPECT_EQ(Form->TouchFormat, 2);
    EXPECT_EQ(Form->GetPrintColor(), QStringLiteral("GRAY"));
    EXPECT_DOUBLE_EQ(CalKitsModule->SystemZ0, 75);
    EXPECT_FALSE(Form->IsRecallingState());
    // The sweep goes on with the recalled windows.
    Scanner->SetTriggerMode(TriggerContinuous);
    EXPECT_TRUE(WaitForSweeps());
}

TEST_F(MainWindow, StateOfDefaultsIsStillWritten)
{
    // Every key at its default: nothing to write, yet the file must exist
    // (and replace an older one), recalling to the defaults.
    const QString file = Home + QStringLiteral("State/plain.cfg");
    QDir().mkpath(Home + QStringLiteral("State"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Network analyzer]\r\nChannelLayout=4\r\n");
    old.close();
    Form->Preset();
    Form->SaveState(QStringLiteral("plain"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("ChannelLayout"));
    Form->SetChannelLayout(2);
    Form->RecallState(QStringLiteral("plain"));
    EXPECT_EQ(Form->GetChannelLayout(), 0);
}

TEST_F(MainWindow, DamagedStateFilesRecallToConsistentValues)
{
    struct TCase {
        const char *Content;
        int Layout, Count, Active, SaveType, TouchUnit;
        // A value that is there but is no number: the file is refused naming
        // it, and nothing changes.
        const char *Refused;
    };
    const TCase cases[] = {
        {"ChannelLayout=9\r\nActiveViewIndex=2\r\n", 0, 1, 0, 1, 0, nullptr},
        {"ChannelLayout=1\r\nActiveViewIndex=7\r\n", 1, 2, 0, 1, 0, nullptr},
        {"ChannelLayout=4\r\nChannelCount=1\r\nActiveViewIndex=3\r\n", 4, 4, 3, 1, 0, nullptr},
        {"SaveType=abc\r\nTouchUnit=-5\r\n", 4, 4, 3, 1, 0, "[Network analyzer] SaveType=abc"},
        {"TouchUnit=-5\r\n", 0, 1, 0, 1, 0, nullptr},
        {"SaveType=9\r\nTouchUnit=2\r\n", 0, 1, 0, 1, 2, nullptr},
        {"SaveType=9\r\nTouchUnit=1\r\nSystemZ0=nan\r\n", 0, 1, 0, 1, 2,
         "[Network analyzer] SystemZ0=nan"},
        // Bytes that are not text: refused naming the line, nothing changes.
        {"\x01\x02\xff garbage [[[ =\r\n===\r\n", 0, 1, 0, 1, 2, "line 2: bytes that are not text"},
    };
    QDir().mkpath(Home + QStringLiteral("State"));
    for (const TCase &c : cases) {
        QFile f(Home + QStringLiteral("State/bad.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Network analyzer]\r\n") + c.Content);
        f.close();
        if (c.Refused) {
            try {
                Form->RecallState(QStringLiteral("bad"));
                ADD_FAILURE() << c.Content;
            } catch (const EAbort &e) {
                EXPECT_TRUE(e.Message().endsWith(QLatin1String(c.Refused)))
                    << e.Message().toStdString();
            }
        } else {
            Form->RecallState(QStringLiteral("bad"));
        }
        EXPECT_EQ(Form->GetChannelLayout(), c.Layout) << c.Content;
        EXPECT_EQ(Form->GetChannelCount(), c.Count) << c.Content;
        EXPECT_EQ(Form->GetActiveViewIndex(), c.Active) << c.Content;
        EXPECT_EQ(Form->SaveType, c.SaveType) << c.Content;
        EXPECT_EQ(Form->TouchUnit, c.TouchUnit) << c.Content;
        EXPECT_TRUE(std::isfinite(CalKitsModule->SystemZ0)) << c.Content;
        EXPECT_FALSE(Form->IsRecallingState());
    }
    // A file that cannot be read raises, and the recalling flag is cleared.
    QDir().mkpath(Home + QStringLiteral("State/dir.cfg"));
    EXPECT_ANY_THROW(Form->RecallState(QStringLiteral("dir")));
    EXPECT_FALSE(Form->IsRecallingState());
}

TEST_F(MainWindow, RememberedFoldersOnlyWhenTheyDifferAndExist)
{
    const QString other = Data.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(other);
    Form->SetSavePath(2, other + QLatin1Char('/'));
    EXPECT_EQ(Form->GetSavePath(2), other);
    // The default folder, or a missing one, keeps the remembered folder.
    Form->SetSavePath(2, Form->FileKind(2).DefaultPath + QLatin1Char('/'));
    Form->SetSavePath(2, Data.path() + QStringLiteral("/missing/"));
    EXPECT_EQ(Form->FileKind(2).SavePath, other);
    Form->SaveSavedPaths();
    TFastIni ini(Home + QStringLiteral("System/Setup.dat"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SavedPathes"), QStringLiteral("SavePath2"), {}),
              other);
    EXPECT_TRUE(
        ini.ReadString(QStringLiteral("SavedPathes"), QStringLiteral("SavePath3"), {}).isEmpty());
    // Gone from disk: the default folder is answered.
    QDir(other).removeRecursively();
    EXPECT_EQ(Form->GetSavePath(2), Form->FileKind(2).DefaultPath);
}

TEST_F(MainWindow, ShutdownRunsOnceAndWritesOrDeletesTheAutosave)
{
    ASSERT_TRUE(WaitForSweeps());
    Form->SetChannelLayout(4);
    const QString autosave = Home + QStringLiteral("State/Autosave.cfg");
    Form->WMEndSession();
    ASSERT_TRUE(QFile::exists(autosave));
    EXPECT_TRUE(ProgramClosing);
    EXPECT_FALSE(Scanner->IsConnected());
    EXPECT_FALSE(Form->IsCreated());
    TFastIni ini(autosave);
    EXPECT_EQ(
        ini.ReadInteger(QStringLiteral("Network analyzer"), QStringLiteral("ChannelLayout"), 0), 4);
    // A second request (the window's close after the session's end) does
    // nothing: the file is not written again.
    QFile::remove(autosave);
    Form->WMEndSession();
    Form->CloseProgram();
    EXPECT_FALSE(QFile::exists(autosave));
    EXPECT_TRUE(Form->ShutdownErrors.isEmpty());
}

// The operator who closes the window sees in a box what could not be
// saved; a signal that comes while the box is open still ends the program.
// Run in a child process of its own: the signal handlers and the end of the
// event loop stay there.
TEST_F(MainWindow, ASignalEndsTheProgramWhileTheOperatorsBoxIsOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [this] {
        // Every save at the end fails: the home folder became a file.
        QDir().rename(Data.path() + QStringLiteral("/VORM"), Data.path() + QStringLiteral("/away"));
        QFile blocker(Data.path() + QStringLiteral("/VORM"));
        if (!blocker.open(QIODevice::WriteOnly))
            std::_Exit(4);
        InstallTerminationHandlers();
        int boxes = 0;
        SetMessageBoxHandler([&boxes](const TMessageBoxRequest &request) {
            ++boxes;
            std::raise(SIGTERM);
            // A modal box waits in an event loop of its own; the bound only
            // keeps a failing run from hanging.
            QEventLoop box;
            QTimer::singleShot(120000, &box, [&box] { box.exit(1); });
            if (box.exec() != 0)
                std::_Exit(3);
            return request.DefaultAnswer;
        });
        QTimer::singleShot(0, Form, [this] { Form->close(); });
        const int code = QApplication::exec();
        std::_Exit(code == 0 && boxes == 1 && ProgramClosing ? 0 : 2);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// A signal, or a remote client's close, that comes while a standard is
// measured (the wait window's loop runs; the measurement works on its
// channel) ends the program in order: the measurement lets go of the
// channel before the shutdown deletes it.
TEST_F(MainWindow, AnEndAskedWhileAStandardIsMeasuredWaitsForTheMeasurementToLetGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [this](bool bySignal) {
        if (!WaitForSweeps())
            std::_Exit(5);
        InstallTerminationHandlers();
        // The measurement's sweep ends only after the end is asked.
        HoldSweep = true;
        int waits = 0;
        SetModalRunHandler([this, &waits, bySignal](QDialog &dialog) {
            ++waits;
            if (bySignal)
                std::raise(SIGTERM);
            else
                QTimer::singleShot(0, Form, [this] { Form->CloseProgram(); });
            const int result = dialog.exec();
            HoldSweep = false;
            return result;
        });
        int measured = -1;
        QTimer::singleShot(0, Form,
                           [&measured] { measured = Calibrator->Calibrate(0, 2, true) ? 1 : 0; });
        const int code = QApplication::exec();
        Program.reset();
        std::_Exit(code == 0 && waits == 1 && measured == 0 && ProgramClosing &&
                           QFile::exists(Home + QStringLiteral("State/Autosave.cfg"))
                       ? 0
                       : 2);
    };
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "") << "a signal";
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "") << "a remote close";
}

TEST_F(MainWindow, ChangedModelDeletesTheAutosaveAndAutoSaveOffLeavesIt)
{
    const QString autosave = Home + QStringLiteral("State/Autosave.cfg");
    const QByteArray old("[Network analyzer]\r\nChannelLayout=2\r\n");
    auto lay = [&] {
        QDir().mkpath(Home + QStringLiteral("State"));
        QFile f(autosave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
    };
    // The shutdown runs once per program, so the second case starts anew.
    lay();
    Device->AutoSave = false;
    Form->Shutdown();
    QFile kept(autosave);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    kept.close();

    Program.reset();
    ProgramClosing = false;
    lay();
    Start();
    // The first program saved AutoSave off with the device settings.
    Device->AutoSave = true;
    Device->ModelChanged = true;
    Form->Shutdown();
    EXPECT_FALSE(QFile::exists(autosave));
}

TEST_F(MainWindow, RefusedRestartIsReportedAndTheProgramGoesOn)
{
    ASSERT_TRUE(WaitForSweeps());
    auto lock = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
    ASSERT_TRUE(lock);
    const int wait = RestartLockWaitMs;
    RestartLockWaitMs = 50;
    struct TCase {
        bool MessageOff;
        std::vector<QString> Captions;
    };
    const QString warning = Translate(QStringLiteral("Warning"));
    const QString error = Translate(QStringLiteral("Error"));
    const TCase cases[] = {{false, {warning, error}}, {true, {error}}};
    for (const TCase &c : cases) {
        Boxes.clear();
        RestartMessageOff = c.MessageOff;
        Form->OnNewHardware();
        std::vector<QString> captions;
        for (const TMessageBoxRequest &box : Boxes)
            captions.push_back(box.Caption);
        EXPECT_EQ(captions, c.Captions);
        ASSERT_FALSE(Boxes.empty());
        EXPECT_EQ(Boxes.back().Text, Translate(QStringLiteral("Restarting is Fail")));
        EXPECT_FALSE(ProgramClosing);
        EXPECT_TRUE(WaitForSweeps()) << "the instrument link is open again";
    }
    RestartLockWaitMs = wait;
}

TEST_F(MainWindow, RemoteTextsAndCalibrationSweep)
{
    struct TCase {
        const char *Text;
        int SaveType; // -1: refused
    };
    const TCase cases[] = {{"cdst", 3}, {"STATE", 0}, {"Cst", 1}, {"dst", 2}, {"XYZ", -1}};
    for (const TCase &c : cases) {
        Form->SetSaveType(1);
        if (c.SaveType < 0) {
            try {
                Form->SetSaveTypeText(QLatin1String(c.Text));
                ADD_FAILURE() << c.Text;
            } catch (const EAbort &e) {
                EXPECT_EQ(e.Code(), 205);
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("Invalid save type specifier"));
            }
        } else {
            Form->SetSaveTypeText(QLatin1String(c.Text));
            EXPECT_EQ(Form->SaveType, c.SaveType) << c.Text;
        }
    }

    // A calibration sweep with averaging 4 returns after four sweeps, and
    // the ordinary sweep-done handler is back.
    ASSERT_TRUE(WaitForSweeps());
    TRange *r = Form->GetActiveRange();
    r->SetAverageFactor(4);
    r->AverageEnabled = true;
    Scanner->RestartAveraging();
    const std::uint64_t before = Form->CompletedSweeps;
    EXPECT_TRUE(Form->RunCalibrationSweep(QStringLiteral("Open"), false));
    EXPECT_GE(r->AverageCount, 4);
    EXPECT_FALSE(Form->IsCalibrationProgressShown());
    EXPECT_EQ(Form->CompletedSweeps, before);
    // The ordinary handler is back: a new sweep reaches the main window.
    Scanner->Start(0);
    EXPECT_TRUE(WaitForSweeps());
}

// Earlier versions saved a state of nothing but defaults as an empty file.
// Such an automatic state is the program's own: the start recalls it (the
// defaults) without an error, while a file of another kind in its place is
// reported.
class AutomaticState : public TProgramTest
{
protected:
    std::vector<std::pair<QString, QByteArray>> HomeFiles() const override
    {
        return {{QStringLiteral("State/Autosave.cfg"), QByteArray()}};
    }
};

TEST_F(AutomaticState, AnEmptyOneStartsQuietlyAndOneOfAnotherKindIsReported)
{
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    // The end saves the automatic state; the file of another kind is laid
    // in its place before the next start.
    Program.reset();
    ProgramClosing = false;
    QFile junk(Home + QStringLiteral("State/Autosave.cfg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a state\n");
    junk.close();
    Boxes.clear();
    Start();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes.front().Text.contains(QStringLiteral("Autosave.cfg")))
        << Boxes.front().Text.toStdString();
}
