// The main window and the pages on the screen: Full Screen, turned on and
// off on the Display page or saved in the settings, leaves the main window
// in view; on a screen of 800 x 480 the main window (also from bounds
// remembered on a larger screen) and every page reached from the soft keys
// lie within the screen's free area; the status bar follows the window's
// width; the captions of the display, calibration, stimulus and system
// pages fit their controls in English and in Russian, at 800 x 480 too,
// where a state saved as "P." is in the Recall State list and recalls.
//
// The screen is one per process, so the small-screen tests run in a child
// of this test executable started on an offscreen screen of 800 x 480.

#include "ProgramFixture.h"

#include "AutoCalDialogUnit.h"
#include "BaseFormUnit.h"
#include "CalDialogUnit.h"
#include "ChildProcess.h"
#include "ColorDialogUnit.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "DisplayDialogUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "Panel.h"
#include "ProcessLocks.h"
#include "RightPanelFrame.h"
#include "ScreenFit.h"
#include "StateScript.h"
#include "StimulusDialogUnit.h"
#include "SystemDialogUnit.h"
#include "TopPanelFrame.h"
#include "ViewPropertiesDM.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <set>

namespace
{

const char SmallScreenMode[] = "SmallScreen";

bool InSmallScreenChild()
{
    return qEnvironmentVariable("VORM_TEST_CHILD") == QLatin1String(SmallScreenMode);
}

QRect FreeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Opens the Display page from its soft key, as the user does.
TDisplayFrm *OpenDisplayPage(TMainFrm *form)
{
    form->LeftPanel()->SetHoverIndex(6);
    form->LeftPanelClick();
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TDisplayFrm"));
    return pages.isEmpty() ? nullptr : static_cast<TDisplayFrm *>(pages.front());
}

void SaveScreenshot(QWidget *window, const char *name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name)))
        << name;
}

} // namespace

TEST(ScreenFit, RectangleMovesTheLeastAndShrinksOnlyWhenLarger)
{
    const QRect area(0, 0, 800, 480);
    struct TCase {
        QRect In, Out;
    };
    const TCase cases[] = {
        {{100, 50, 300, 200}, {100, 50, 300, 200}}, // inside: unchanged
        {{133, 60, 778, 485}, {22, 0, 778, 480}},   // too tall and off the right edge
        {{-40, -10, 200, 100}, {0, 0, 200, 100}},   // off the top-left corner
        {{700, 450, 200, 100}, {600, 380, 200, 100}},
        {{50, 20, 1200, 900}, {0, 0, 800, 480}}, // larger than the screen
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FitRectWithin(c.In, area), c.Out) << c.In.x() << "," << c.In.y();
    // Without a screen nothing moves.
    EXPECT_EQ(FitRectWithin(QRect(900, 900, 10, 10), QRect()), QRect(900, 900, 10, 10));
}

using FullScreenSwitch = TProgramTest;

TEST_F(FullScreenSwitch, DisplayPageTurnsItOnAndOffWithTheMainWindowInView)
{
    ASSERT_TRUE(Form->isVisible());
    const QRect normal = Form->geometry();
    for (const bool on : {true, false, true, false}) {
        QPointer<TDisplayFrm> page = OpenDisplayPage(Form);
        ASSERT_TRUE(page);
        Press(page->pnFullScreenValue);
        EXPECT_EQ(ViewProperties->FullScreen, on);
        EXPECT_TRUE(Form->isVisible()) << on;
        EXPECT_EQ(Form->isMaximized(), on);
        EXPECT_EQ(bool(Form->windowFlags() & Qt::FramelessWindowHint), on);
        // The window system resizes the window after the call.
        const QRect expected = on ? FreeArea() : normal;
        EXPECT_TRUE(PumpUntil([&] { return Form->geometry() == expected; }, 5000)) << on;
        if (on)
            SaveScreenshot(Form, "MainWindow-fullscreen.png");
        delete page.data();
    }
}

class FullScreenSaved : public TProgramTest
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[ViewProperties]\r\nFullScreen=1\r\n");
    }
};

TEST_F(FullScreenSaved, StartShowsTheMainWindowMaximizedWithoutBorder)
{
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(PumpUntil([this] { return Form->geometry() == FreeArea(); }, 5000));
    // And off again: a normal window with its border, still in view.
    ViewProperties->SetFullScreen(false);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->isMaximized());
    EXPECT_FALSE(Form->windowFlags() & Qt::FramelessWindowHint);
}

using StatusBarWidth = TProgramTest;

TEST_F(StatusBarWidth, RightPanelsKeepToTheRightEdgeWhenTheWindowResizes)
{
    ASSERT_TRUE(WaitForSweeps());
    const TStatusItem &temperature = Form->StatusItem(QStringLiteral("lbTemperature"));
    const TStatusItem &time = Form->StatusItem(QStringLiteral("lbDataTime"));
    QWidget *bar = temperature.Panel->parentWidget();
    for (const int width : {790, 1280, 900}) {
        Form->resize(width, Form->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->width(), Form->width());
        // The rightmost shown panel ends at the bar's right edge; the left
        // panels stay where they are.
        int right = 0;
        for (const char *name : {"lbSweepTime", "lbTemperature", "lbSerial", "lbReady"}) {
            const TStatusItem &item = Form->StatusItem(QLatin1String(name));
            if (item.Shown)
                right = std::max(right, item.Panel->geometry().right() + 1);
        }
        EXPECT_EQ(right, bar->width()) << width;
        EXPECT_EQ(time.Panel->x(), Form->StatusItem(QStringLiteral("lbProgress")).Panel->width());
    }
}

// ---- captions ----

namespace
{

// The controls of page whose caption does not fit within the control's
// inner width (a caption that touches both edges reads as cut): a panel and
// a plain key show one line, a word-wrapping key at most as many lines as
// its height holds. The styling gives the controls their fonts when the
// page paints.
QStringList ClippedCaptions(TBaseForm &page)
{
    // The air a caption keeps to the edges of its control, both sides.
    constexpr int InnerMargin = 8;
    page.show();
    page.grab();
    QStringList clipped;
    for (QWidget *control : page.findChildren<QWidget *>()) {
        // Controls a page keeps out of sight have no size.
        if (!control->isVisible() || control->width() == 0 || control->height() == 0)
            continue;
        QString caption;
        bool fits = true;
        if (auto *panel = qobject_cast<TPanel *>(control)) {
            caption = panel->Caption();
            fits = QFontMetrics(panel->Font().ToQFont()).horizontalAdvance(caption) <=
                   panel->width() - InnerMargin;
        } else if (auto *key = qobject_cast<TLbButton *>(control)) {
            caption = key->Caption();
            const int room = key->width() - InnerMargin;
            // The lines as the key breaks them.
            QImage scratch(1, 1, QImage::Format_RGB32);
            TCanvas canvas(&scratch);
            canvas.Font = key->Font();
            TRect box(0, 0, room, 0);
            fits = key->WordWrap()
                       ? canvas.DrawText(caption, box, dtWordBreak | dtCalcRect) <= key->height()
                       : canvas.TextWidth(caption) <= room;
        }
        if (!fits)
            clipped << control->objectName() + QStringLiteral(": ") + caption;
    }
    return clipped;
}

} // namespace

using PageCaptions = TProgramTest;

TEST_F(PageCaptions, FitTheirControlsInRussianAndEnglish)
{
    struct TCase {
        const char *Name;
        std::function<TBaseForm *()> Make;
    };
    // The System page of a model with the ripple switch, the reference
    // output, the power source and power saving on its half rows.
    const auto system = [this](int model) {
        return [this, model] {
            const int saved = Device->ModelIndex;
            Device->ModelIndex = model;
            auto *page = new TSystemFrm(Form);
            Device->ModelIndex = saved;
            return page;
        };
    };
    const TCase pages[] = {
        {"display", [this] { return new TDisplayFrm(Form); }},
        {"calibration", [this] { return new TCalibrationFrm(Form); }},
        {"auto-calibration", [this] { return new TAutoCalFrm(Form, false); }},
        {"stimulus", [this] { return new TStimulusFrm(Form); }},
        {"system-0", system(0)},
        {"system-7", system(7)},
        {"system-8", system(8)},
        {"system-13", system(13)},
    };
    // The built-in language is Russian; English comes from a language file
    // that translates nothing.
    for (const bool english : {false, true}) {
        if (english) {
            QDir().mkpath(Home + QStringLiteral("Lang"));
            QFile file(Home + QStringLiteral("Lang/English.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Language]\r\nName=English\r\n");
            file.close();
            LangModule->LoadLanguageList();
            LangModule->SetActiveLanguage(0);
            ASSERT_EQ(Translate(QStringLiteral("Display")), QStringLiteral("Display"));
        }
        for (const TCase &c : pages) {
            std::unique_ptr<TBaseForm> page(c.Make());
            EXPECT_EQ(ClippedCaptions(*page).join(QStringLiteral("; ")).toStdString(), "")
                << c.Name << (english ? " in English" : " in Russian");
            EXPECT_LE(page->width(), 800) << c.Name;
            const QString picture = QStringLiteral(VORM_PICTURE_DIR "/Captions-%1-%2.png")
                                        .arg(QLatin1String(c.Name),
                                             english ? QStringLiteral("en") : QStringLiteral("ru"));
            EXPECT_TRUE(page->grab().save(picture));
        }
    }
    // A page whose captions fit keeps its width of thirty "H".
    std::unique_ptr<TCalibrationFrm> calibration(new TCalibrationFrm(Form));
    calibration->show();
    EXPECT_EQ(calibration->width(),
              calibration->TextWidth(QString(30, QLatin1Char('H'))) + 2 * ViewProperties->Gap);
}

// ---- a screen of 800 x 480 ----

TEST(SmallScreen, MainWindowAndEveryPageFitAScreenOf800x480)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString config = folder.path() + QStringLiteral("/screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":800,"height":480,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    const int result = RunChild(SmallScreenMode, {}, 600000);
    qputenv("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(result, 0);
}

// The child runs the tests below on its screen of 800 x 480.
VORM_CHILD_MODE(SmallScreen)
{
    int argc = 1;
    char name[] = "app_tests";
    char *argv[] = {name, nullptr};
    testing::InitGoogleTest(&argc, argv);
    // The page chains are driven on this screen too.
    GTEST_FLAG_SET(filter, "SmallScreenChild*:PageChains*");
    const int result = RUN_ALL_TESTS();
    // A child that ran fewer of them proves less.
    return result == 0 && testing::UnitTest::GetInstance()->successful_test_count() == 4 ? 0 : 1;
}

class SmallScreenChild : public TProgramTest
{
protected:
    void SetUp() override
    {
        if (!InSmallScreenChild())
            GTEST_SKIP() << "runs in the child on a screen of 800 x 480";
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(800, 480));
        // The pages that restart the program find no successor to start:
        // the program goes on.
        SavedCommandLine = ProgramCommandLine;
        ProgramCommandLine = {Data.path() + QStringLiteral("/no-such-program")};
        TProgramTest::SetUp();
    }
    void TearDown() override
    {
        TProgramTest::TearDown();
        ProgramCommandLine = SavedCommandLine;
    }
    QStringList SavedCommandLine;
    // Bounds remembered on a larger screen.
    QString ExtraSettings() const override
    {
        return QStringLiteral("[ViewProperties]\r\nLeft=400\r\nTop=300\r\nWidth=1200\r\n"
                              "Height=700\r\n");
    }
};

TEST_F(SmallScreenChild, MainWindowOpensWithinTheScreenAndFullScreenFillsIt)
{
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(FreeArea().contains(Form->frameGeometry())) << Form->frameGeometry().x();
    // The right soft keys and the status bar are within reach.
    const QRect keys(Form->RightKeyBar()->mapToGlobal(QPoint(0, 0)), Form->RightKeyBar()->size());
    EXPECT_TRUE(FreeArea().contains(keys));
    Form->ClockTimer();
    SaveScreenshot(Form, "MainWindow-800x480.png");
    // Four channels in a 2 x 2 layout, each saying which channel it is.
    Form->SetChannelLayout(4);
    ASSERT_TRUE(WaitForSweeps());
    SaveScreenshot(Form, "MainWindow-800x480-2x2.png");
    Form->SetChannelLayout(0);

    // The default bounds are centred on this screen and kept within it.
    Form->SetDefaultBounds();
    EXPECT_TRUE(FreeArea().contains(Form->frameGeometry()));

    QPointer<TDisplayFrm> page = OpenDisplayPage(Form);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FreeArea().contains(page->frameGeometry()));
    const QRect normal = Form->frameGeometry();
    Press(page->pnFullScreen);
    delete page.data();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(PumpUntil([this] { return Form->geometry() == FreeArea(); }, 5000));
    SaveScreenshot(Form, "MainWindow-800x480-fullscreen.png");
    ViewProperties->SetFullScreen(false);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(PumpUntil([&] { return Form->frameGeometry() == normal; }, 5000))
        << Form->frameGeometry().x() << "," << Form->frameGeometry().y() << " "
        << Form->frameGeometry().width() << "x" << Form->frameGeometry().height() << " was "
        << normal.x() << "," << normal.y() << " " << normal.width() << "x" << normal.height();
}

namespace
{

// Presses every control of the pages the soft keys open, and of the pages
// those open, checking each page shown where it lies. Controls that act
// rather than open a page (by their names) are left alone, and so are the
// keys of the keypads.
// A state saved from the State page as "P." is the file "P.", and the
// Recall State list holds it and recalls it.
TEST_F(SmallScreenChild, StateSavedUnderANameEndingInADotIsListedAndRecalls)
{
    ASSERT_TRUE(WaitForSweeps());
    SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
        Boxes.push_back(request);
        return idNo;
    });
    TRange *range = Form->GetView(0)->GetRange();
    TStateScript states(Form, QStringLiteral(VORM_PICTURE_DIR));
    range->SetStartFrequency(321);
    ASSERT_TRUE(states.Save(TStatePath::StatePage, QStringLiteral("P."),
                            QStringLiteral("StateSave-800x480.png")))
        << states.Failed();
    range->SetStartFrequency(50);
    QStringList listed;
    ASSERT_TRUE(states.Recall(TStatePath::StatePage, QStringLiteral("P."), listed,
                              QStringLiteral("StateRecall-800x480.png")))
        << states.Failed();
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("State/P.")).isFile());
    EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(), "P.");
    EXPECT_EQ(range->MinFrequency, 321);
    EXPECT_TRUE(Boxes.empty());
}

class TPageWalk
{
public:
    std::set<QString> Seen;
    QStringList Outside;
    // Cut captions of the pages whose half rows hold long Russian captions.
    QStringList Clipped;

    void Check(QWidget *page)
    {
        const QString name = QString::fromLatin1(page->metaObject()->className());
        Seen.insert(name);
        if (!FreeArea().contains(page->frameGeometry()))
            Outside << name;
        auto *form = qobject_cast<TBaseForm *>(page);
        if (form && (name == QLatin1String("TSystemFrm") || name == QLatin1String("TStimulusFrm")))
            for (const QString &caption : ClippedCaptions(*form))
                Clipped << name + QStringLiteral(" ") + caption;
    }

    void Walk(TBaseForm *page, int depth)
    {
        Check(page);
        const QString name = QString::fromLatin1(page->metaObject()->className());
        if (depth > 3 || name.contains(QLatin1String("Keyboard")))
            return;
        QList<QPointer<QWidget>> controls;
        for (QWidget *c : page->findChildren<QWidget *>())
            if ((qobject_cast<TLbButton *>(c) || qobject_cast<TPanel *>(c)) && Opens(c))
                controls << c;
        QPointer<TBaseForm> self(page);
        for (const QPointer<QWidget> &control : controls) {
            if (!self)
                return;
            if (!control || !control->isVisible())
                continue;
            const QList<TBaseForm *> before = OpenPages();
            SetModalRunHandler([this, depth](QDialog &dialog) {
                dialog.show();
                if (auto *sub = qobject_cast<TBaseForm *>(&dialog))
                    Walk(sub, depth + 1);
                else
                    Check(&dialog);
                return 2;
            });
            QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, 2));
            if (control)
                QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(2, 2));
            SetModalRunHandler({});
            for (TBaseForm *opened : OpenPages())
                if (!before.contains(opened) && opened != page && opened->isVisible()) {
                    Walk(opened, depth + 1);
                    opened->hide();
                }
        }
    }

private:
    static bool Opens(const QWidget *control)
    {
        static const char *const acting[] = {"Ok",     "Cancel", "Apply",   "Close",   "Exit",
                                             "Escape", "Preset", "Reset",   "Restart", "Delete",
                                             "Clear",  "Erase",  "Factory", "Default", "Measure",
                                             "Start",  "Run",    "TopPanel"};
        const QString name = control->objectName();
        for (const char *word : acting)
            if (name.contains(QLatin1String(word)))
                return false;
        return true;
    }
};

} // namespace

TEST_F(SmallScreenChild, EveryPageFromTheSoftKeysLiesWithinTheScreen)
{
    ASSERT_TRUE(WaitForSweeps());
    SetMessageBoxHandler(
        [](const TMessageBoxRequest &request) { return request.Buttons == mbOk ? idOk : idNo; });
    SetColorPickHandler([](QWidget *, TColor &) { return false; });
    struct TSoftKey {
        int Bar; // 0 left, 1 right, 2 top
        int Index;
    };
    const TSoftKey keys[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6},
                             {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 9}};
    TPageWalk walk;
    for (const TSoftKey &key : keys) {
        const QList<TBaseForm *> before = OpenPages();
        SetModalRunHandler([&walk](QDialog &dialog) {
            dialog.show();
            if (auto *page = qobject_cast<TBaseForm *>(&dialog))
                walk.Walk(page, 1);
            return 2;
        });
        if (key.Bar == 0) {
            Form->LeftPanel()->SetHoverIndex(key.Index);
            Form->LeftPanelClick();
        } else if (key.Bar == 1) {
            Form->RightPanel()->SetHoverIndex(key.Index);
            Form->RightPanelClick();
        } else {
            Form->TopPanel()->SetHoverIndex(key.Index);
            Form->TopPanelClick();
        }
        SetModalRunHandler({});
        for (TBaseForm *page : OpenPages())
            if (!before.contains(page))
                walk.Walk(page, 0);
        for (TBaseForm *page : OpenPages())
            if (!before.contains(page))
                delete page;
    }
    EXPECT_EQ(walk.Outside, QStringList());
    EXPECT_EQ(walk.Clipped.join(QStringLiteral("; ")).toStdString(), "");
    // The walk reached the pages taller or wider than this screen.
    for (const char *page :
         {"TCalibrationFrm", "TTimeDomainFrm", "TTraceListFrm", "TColorFrm", "TCalKitFrm",
          "TDriveListFrm", "TDisplayFrm", "TSystemFrm", "TStimulusFrm"})
        EXPECT_TRUE(walk.Seen.count(QLatin1String(page))) << page;
    EXPECT_GT(walk.Seen.size(), 60u);

    // A tall page, as it shows there.
    TCalibrationFrm calibration(Form);
    calibration.show();
    EXPECT_LE(calibration.height(), FreeArea().height());
    SaveScreenshot(&calibration, "CalibrationPage-800x480.png");
}
