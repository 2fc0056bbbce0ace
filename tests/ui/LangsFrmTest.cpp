/*
 * Drives the language page from a button press through the yes/no question, the saving of the
 * choice in Lang.ini and the restart, without ending the test process. The two fakes and the
 * socket hooks write into one shared log, so the order of the shutdown steps can be compared as a
 * list. Message boxes are answered from Answer and recorded in Asked. The fixture installs these
 * in global pointers and hooks before it builds the page and clears them after deleting it. A
 * successful restart keeps its lock, which has to be released before another can follow.
 */
#include "DialogSeams.h"
#include "FastIni.h"
#include "LangsDialogUnit.h"
#include "LbButton.h"
#include "LocaleEnvironment.h"
#include "MainFormServices.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"
#include "ProgramRestart.h"
#include "ScannerServices.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace
{

// Claims to be connected, so the restart has a link to close and, on failure, to reopen. OnAbort
// runs in the middle of the shutdown, where a test can look at what has been stored by then.
class TFakeScanner : public TScannerServices
{
public:
    explicit TFakeScanner(QStringList &log) : FLog(log) {}
    bool IsConnected() const override { return true; }
    std::uint32_t DeviceSerial() const override { return 0; }
    QString GetDeviceSerialText() const override { return {}; }
    int BoardVersion() const override { return 1; }
    void Connect() override { FLog << QStringLiteral("connect"); }
    void Disconnect() override { FLog << QStringLiteral("disconnect"); }
    void Abort() override
    {
        FLog << QStringLiteral("abort");
        if (OnAbort)
            OnAbort();
    }
    void SetDeviceStandby(bool) override {}
    bool IsIntegratorConnected() const override { return false; }
    QByteArray IntegratorSerialText() const override { return {}; }

    std::function<void()> OnAbort;

private:
    QStringList &FLog;
};

// CloseProgram is only noted in the log, so a successful restart leaves the test running and shows
// up as the last entry.
class TFakeMainForm : public TMainFormServices
{
public:
    explicit TFakeMainForm(QStringList &log) : FLog(log) {}
    int GetWindowState() const override { return 0; }
    void SetWindowState(int) override {}
    void SetBorderStyle(int) override {}
    bool IsVisible() const override { return true; }
    void CloseProgram() override { FLog << QStringLiteral("close-program"); }
    void SetDirectory(const QString &) override {}
    QString GetDirectory() const override { return {}; }
    void SetFileMask(const QString &) override {}
    QStringList GetFileList() override { return {}; }

private:
    QStringList &FLog;
};

class LangsFrmTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        const QString folder = Data.path() + QStringLiteral("/VORM/Lang");
        QDir().mkpath(folder);
        const char *names[] = {"Deutsch", "Espanol", "Francais"};
        for (int i = 0; i < 3; ++i) {
            // Gives a.txt, b.txt and c.txt, whose order matches that of the names inside, so
            // Deutsch, Espanol and Francais get the indexes 0, 1 and 2.
            QFile f(folder + QStringLiteral("/%1.txt").arg(QChar('a' + i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Language]\r\nName=") + names[i] + "\r\n");
        }
        Lang = std::make_unique<TLangModule>();
        Lang->LoadLanguageList();
        LangModule = Lang.get();
        ScannerServices = &Scanner;
        MainFormServices = &MainForm;
        CloseListeningSocketHook = [this] { Log << QStringLiteral("close-socket"); };
        ReopenListeningSocketHook = [this] { Log << QStringLiteral("reopen-socket"); };
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Asked.append(request);
            return Answer;
        });
        Main.resize(800, 600);
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
        Page = new TLangsFrm(&Main);
    }
    void TearDown() override
    {
        // The page goes first, while the language module and the services are still in place. Page
        // may be null here, which delete accepts.
        delete Page;
        SetMessageBoxHandler({});
        CloseListeningSocketHook = nullptr;
        ReopenListeningSocketHook = nullptr;
        ScannerServices = nullptr;
        MainFormServices = nullptr;
        LangModule = nullptr;
        Lang.reset();
        // A restart that succeeded still holds this lock in the test process and would block the
        // restart of the next test.
        ReleaseRestartMutex();
        ProgramCommandLine.clear();
        TUiTest::TearDown();
    }

    void Press(TLbButton *button)
    {
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));
    }

    void ShowPage()
    {
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page));
    }

    QString LangIni() const { return Data.path() + QStringLiteral("/VORM/Lang/Lang.ini"); }
    // Reads the file afresh on each call, so it sees what is on disk and not what the module
    // holds. The result is -1 when the file or the key is missing; English is stored as -2.
    int SavedActive() const
    {
        TFastIni ini(LangIni());
        return ini.ReadInteger(QStringLiteral("Language"), QStringLiteral("Active"), -1);
    }

    // A first start under this locale is Russian.
    TLocaleEnvironment Locale{"ru_RU.UTF-8"};
    // Has to stay ahead of the two fakes: members are built in the order of declaration, and both
    // fakes keep a reference to this list.
    QStringList Log;
    TFakeScanner Scanner{Log};
    TFakeMainForm MainForm{Log};
    std::unique_ptr<TLangModule> Lang;
    QList<TMessageBoxRequest> Asked;
    TMessageAnswer Answer = idNo;
    QWidget Main;
    TLangsFrm *Page = nullptr;
};

} // namespace

TEST_F(LangsFrmTest, ShowsTheLanguagesInOneColumnSizedFromTheButtonFont)
{
    EXPECT_EQ(Page->TopPanel->Caption(), U("Язык"));
    EXPECT_EQ(Page->btEnglish->Caption(), QStringLiteral("English"));
    EXPECT_EQ(Page->btDefault->Caption(), U("Русский"));
    EXPECT_EQ(Page->btOk->Caption(), U("ОК"));
    const QStringList expected = {"Deutsch", "Espanol", "Francais", "", "", "", ""};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Page->bt[i]->Caption(), expected[i]) << i;
        EXPECT_EQ(Page->bt[i]->Tag, i);
        EXPECT_EQ(Page->bt[i]->isHidden(), i >= 3) << "no blank buttons: " << i;
    }
    // The tags go on after those of the seven language buttons, 0 to 6. They do not follow the
    // rows: English, tag 8, stands above the default language, tag 7.
    EXPECT_EQ(Page->btDefault->Tag, 7);
    EXPECT_EQ(Page->btEnglish->Tag, 8);

    // Seven rows of one gap and a button height each, and the last gap.
    const int g = View->Gap, h = View->ButtonHeight;
    TFont buttonFont{View->ButtonFontName, View->ButtonFontSize};
    const int width =
        3 * g +
        2 * QFontMetrics(buttonFont.ToQFont()).horizontalAdvance(QStringLiteral("HHHHHHHHHH"));
    // With a gap of 4 and a height of 30 this is 8 * 4 + 7 * 30 = 242. The last button starts at
    // 208 and ends at 238, one gap from the edge.
    EXPECT_EQ(Page->size(), QSize(width, 8 * g + 7 * h));
    EXPECT_EQ(Page->TopPanel->geometry(), QRect(g, g, width - 2 * g, h));
    EXPECT_EQ(Page->bt[0]->geometry(), CellRect(2, width, 1, 1, 0).ToQRect());
    EXPECT_EQ(Page->bt[2]->geometry(), CellRect(4, width, 1, 1, 0).ToQRect());
    EXPECT_EQ(Page->btEnglish->geometry(), CellRect(5, width, 1, 1, 0).ToQRect());
    EXPECT_EQ(Page->btDefault->geometry(), CellRect(6, width, 1, 1, 0).ToQRect());
    EXPECT_EQ(Page->btOk->geometry(), QRect(g, 7 * g + 6 * h, width - 2 * g, h));
    EXPECT_EQ(Page->btOk->Style(), TLbButtonStyle::bsModern);
    EXPECT_TRUE(Page->btOk->WordWrap());

    ShowPage();
    KeepScreenshot(*Page, QStringLiteral("LanguagePage"));
    View->InverseColor = true;
    Page->update();
    QCoreApplication::processEvents();
    KeepScreenshot(*Page, QStringLiteral("LanguagePageLight"));
}

TEST_F(LangsFrmTest, PressesThatChangeNothingAskNothing)
{
    ShowPage();
    // The button is hidden, but the event is sent straight to it, so a press past the end of the
    // list is really handled.
    Press(Page->bt[3]); // no fourth language
    Press(Page->bt[6]);
    Press(Page->btDefault); // the built-in table is active
    // Changed in the module without telling the page, so the page has to compare with the language
    // that is current at the time of the press.
    Lang->SetActiveLanguage(1);
    Press(Page->bt[1]); // already active
    Lang->SelectEnglishLanguage();
    Press(Page->btEnglish);
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(LangsFrmTest, ItsRowsFollowTheLanguageFilesThereAre)
{
    // Spare files beyond the seven buttons are not offered.
    const QString folder = Data.path() + QStringLiteral("/VORM/Lang");
    struct Case {
        int files;
        int shown;
    };
    for (const Case c : {Case{0, 0}, Case{9, 7}}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int i = 0; i < c.files; ++i) {
            QFile f(folder + QStringLiteral("/%1.txt").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("[Language]\r\nName=Language %1\r\n").arg(i).toUtf8());
        }
        Lang->LoadLanguageList();
        TLangsFrm page(&Main);
        int visible = 0;
        for (TLbButton *button : page.bt)
            visible += button->isHidden() ? 0 : 1;
        EXPECT_EQ(visible, c.shown) << c.files;
        // The four extra rows are the title, English, the default language and OK. Nine files show
        // 7 buttons and make 11 rows, so 12 gaps and 11 heights; no files make 4 rows, with
        // English in row 2 right below the title.
        const int rows = c.shown + 4, g = View->Gap, h = View->ButtonHeight;
        EXPECT_EQ(page.height(), (rows + 1) * g + rows * h) << c.files;
        EXPECT_EQ(page.btOk->geometry(), CellRect(rows, page.width(), 1, 1, 0).ToQRect());
        EXPECT_EQ(page.btEnglish->geometry(), CellRect(rows - 2, page.width(), 1, 1, 0).ToQRect());
        if (c.files == 0) {
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            KeepScreenshot(page, QStringLiteral("LanguagePageBuiltInsOnly"));
        }
    }
}

TEST_F(LangsFrmTest, EnglishIsChosenThroughTheRestartAndSpeaksEnglish)
{
    // This successor does nothing and ends at once with success, which is enough for the restart
    // to count as done.
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    Scanner.OnAbort = [this] { EXPECT_EQ(SavedActive(), -2) << "saved before the restart"; };
    ShowPage();
    Answer = idYes;
    Press(Page->btEnglish);
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0].Caption, U("Предупреждение"));
    EXPECT_TRUE(Lang->IsEnglishLanguage());
    EXPECT_EQ(Log, (QStringList{"close-socket", "abort", "disconnect", "close-program"}));

    // The page the restarted program shows (the old one would release
    // itself when the new one takes the activation).
    delete Page;
    Page = nullptr;
    TLangsFrm english(&Main);
    EXPECT_EQ(english.TopPanel->Caption(), QStringLiteral("Language"));
    EXPECT_EQ(english.btOk->Caption(), QStringLiteral("Ok"));
    EXPECT_EQ(english.btEnglish->Caption(), QStringLiteral("English"));
    EXPECT_EQ(english.btDefault->Caption(), U("Русский"));
    english.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&english));
    KeepScreenshot(english, QStringLiteral("LanguagePageEnglish"));

    // And back to Russian the same way, once the first program has ended.
    ReleaseRestartMutex();
    Log.clear();
    // The callback expects the stored value -2 and would fail on the way back to Russian.
    Scanner.OnAbort = nullptr;
    Press(english.btDefault);
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_EQ(Asked[1].Caption, QStringLiteral("Warning"));
    EXPECT_TRUE(Lang->IsBuiltInLanguage());
    EXPECT_EQ(Log, (QStringList{"close-socket", "abort", "disconnect", "close-program"}));
}

TEST_F(LangsFrmTest, AnsweringNoChangesNothing)
{
    ShowPage();
    Answer = idNo;
    Press(Page->bt[2]);
    ASSERT_EQ(Asked.size(), 1);
    const TMessageBoxRequest &q = Asked[0];
    EXPECT_EQ(q.Text, U("Язык будет изменён после перезапуска программы.\nПерезапустить сейчас?"));
    EXPECT_EQ(q.Caption, U("Предупреждение"));
    EXPECT_EQ(q.Buttons, mbYesNo);
    EXPECT_EQ(q.Icon, miWarning);
    EXPECT_EQ(q.DefaultAnswer, idNo);
    EXPECT_EQ(Lang->ActiveLanguage, -1);
    // The file itself is looked for, because SavedActive could not tell a missing one from a
    // stored -1.
    EXPECT_FALSE(QFileInfo::exists(LangIni()));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_FALSE(Page->Busy);
}

TEST_F(LangsFrmTest, FailedRestartSavesTheChoiceAndReopensTheLinks)
{
    // Another process is restarting: the restart lock stays taken.
    auto held = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
    ASSERT_TRUE(held);
    const int savedWait = RestartLockWaitMs;
    // The wait for the lock is bound to run out here, so it is cut to 20 ms. The value is global
    // and is put back after the press.
    RestartLockWaitMs = 20;
    Scanner.OnAbort = [this] { EXPECT_EQ(SavedActive(), 1) << "saved before the restart"; };
    ShowPage();
    Answer = idYes;
    Press(Page->bt[1]);
    RestartLockWaitMs = savedWait;

    // The failed restart does not take the choice back: module and file both keep index 1.
    EXPECT_EQ(Lang->ActiveLanguage, 1);
    EXPECT_EQ(SavedActive(), 1);
    EXPECT_EQ(Log,
              (QStringList{"close-socket", "abort", "disconnect", "reopen-socket", "connect"}));
    ASSERT_EQ(Asked.size(), 2);
    // Told in the language just chosen, whose file translates nothing.
    EXPECT_EQ(Asked[1].Text, QStringLiteral("Restarting is Fail"));
    EXPECT_EQ(Asked[1].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Asked[1].Buttons, mbOk);
    EXPECT_TRUE(Page->isVisible());
    EXPECT_FALSE(Page->Busy);
}

TEST_F(LangsFrmTest, AChoiceThatCannotBeSavedIsReportedAndNothingRestarts)
{
    // A folder in the file's place makes writing fail even for root, who could still open a
    // read-only file.
    ASSERT_TRUE(QDir().mkpath(LangIni() + QStringLiteral("/inside"))); // "Lang.ini" is a folder
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    ShowPage();
    Answer = idYes;
    Press(Page->bt[1]);

    ASSERT_EQ(Asked.size(), 2);
    EXPECT_EQ(Asked[1].Text,
              QStringLiteral("Cannot open file \"%1\". Is a directory").arg(LangIni()));
    EXPECT_EQ(Asked[1].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Asked[1].Icon, miError);
    EXPECT_TRUE(Log.isEmpty()) << "no restart without the choice saved";
    EXPECT_TRUE(Page->isVisible());
    EXPECT_FALSE(Page->Busy);
}

TEST_F(LangsFrmTest, SuccessfulRestartClosesTheProgram)
{
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    // With the built-in language still active, the press below would change nothing and ask
    // nothing.
    Lang->SetActiveLanguage(0);
    ShowPage();
    Answer = idYes;
    Press(Page->btDefault);
    EXPECT_TRUE(Lang->IsBuiltInLanguage());
    EXPECT_EQ(Log, (QStringList{"close-socket", "abort", "disconnect", "close-program"}));
    EXPECT_EQ(Asked.size(), 1);
}

TEST_F(LangsFrmTest, OkEnterEscapeAndCancelCloseWithOk)
{
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Cancel}) {
        // ShowModal does not return until the page closes, so the key is queued first and sent by
        // the timer once the modal loop runs.
        QTimer::singleShot(0, Page, [this, key] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(Page->btOk, &press);
        });
        // A result of 1 stands for OK and 2 for cancel. Escape sent to the OK button as a key
        // press gives 1 as well, while the escape button at the end gives 2.
        EXPECT_EQ(Page->ShowModal(), 1) << key;
    }
    QTimer::singleShot(0, Page, [this] { Press(Page->btOk); });
    EXPECT_EQ(Page->ShowModal(), 1);
    // The hidden escape button cancels.
    QTimer::singleShot(0, Page, [this] { Page->EscapeButton->DialogKey(vkEscape, 0); });
    EXPECT_EQ(Page->ShowModal(), 2);
}

// What a restart must leave for its successor is stored only once the
// successor runs, before the close; a failed restart stores nothing.
TEST_F(LangsFrmTest, ARestartStoresItsStateOnlyWhenTheSuccessorStarted)
{
    const auto store = [this] { Log << QStringLiteral("store"); };
    {
        // The lock lives as long as this block. Its release at the closing brace is what lets the
        // second restart below succeed.
        auto held = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
        ASSERT_TRUE(held);
        const int savedWait = RestartLockWaitMs;
        RestartLockWaitMs = 20;
        EXPECT_FALSE(RestartProgramAndClose(store));
        RestartLockWaitMs = savedWait;
        EXPECT_EQ(Log,
                  (QStringList{"close-socket", "abort", "disconnect", "reopen-socket", "connect"}));
    }
    Log.clear();
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    EXPECT_TRUE(RestartProgramAndClose(store));
    EXPECT_EQ(Log, (QStringList{"close-socket", "abort", "disconnect", "store", "close-program"}));
}
