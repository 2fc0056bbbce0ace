// The System page and the pages behind it on the running demo program: the
// rows each model shows, the switches, the analyzer selector and its
// restarts, power saving in both temperature scales, the SCPI socket
// settings, About and the plug-ins.

#include "ProgramFixture.h"

#include "AboutUnit.h"
#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "FastIni.h"
#include "FreePort.h"
#include "LangsDialogUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MainHooks.h"
#include "MiscSettingsUnit.h"
#include "NetworkSetupUnit.h"
#include "Panel.h"
#include "PluginEditUnit.h"
#include "PluginsDM.h"
#include "PluginsDialogUnit.h"
#include "PowerSavingUnit.h"
#include "ProgramProcess.h"
#include "RemoteControlServices.h"
#include "RightPanelFrame.h"
#include "SelectorDialogUnit.h"
#include "SystemDialogUnit.h"
#include "UnreadFiles.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Sends the press and the release straight to the control at a point in its own coordinates, so it
// need not be under the real pointer. The control must outlive the press, because the release goes
// to the same pointer.
void PressRelease(QWidget *control)
{
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(2, 2));
}

// One space and the translation, as the value panels show a word.
bool Shown(const QWidget *control)
{
    // A row a model lacks is recognised by its zero size. isVisible() would not do here, since the
    // tests also ask about pages that are built but not shown yet, and a child of a hidden page is
    // never visible.
    return control->width() > 0 && control->height() > 0;
}

// Shows the page, grabs it and writes a PNG. The page stays shown afterwards, which matters to a
// test that goes on using it.
void SavePicture(QWidget *page, const QString &name)
{
    const QString folder = QStringLiteral(VORM_PICTURE_DIR) + QStringLiteral("/screenshots");
    // Saving a pixmap does not create folders, so the folder has to exist first. mkpath also
    // succeeds when it is already there.
    QDir().mkpath(folder);
    page->show();
    EXPECT_TRUE(page->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Answers every keypad with the text typed and Ok; other modal pages with
// the page's own handler, when given.
struct TKeypadReply {
    explicit TKeypadReply(const QString &text) : Text(text) {}
    QString Text;
    // Number of keypads answered so far. A test expects 0 where a click must open no keypad and 1
    // where it must open exactly one.
    int Count = 0;
};

// Installs a handler that stays in force after this function returns and keeps a reference to the
// reply. The reply must live until the last press that can open a page, or until another handler
// takes its place.
void AnswerKeypads(TKeypadReply &answer)
{
    SetModalRunHandler([&answer](QDialog &dialog) {
        if (auto *pad = qobject_cast<TDigitalKeyboardFrm *>(&dialog)) {
            ++answer.Count;
            // Replaces whatever value the keypad opened with, so the typed text does not depend on
            // the current setting.
            pad->CommonEdit->setText(answer.Text);
            PressRelease(pad->btApply);
            // The press on btApply has run the keypad's own acceptance, so its result is already
            // set and is handed back as the result of the modal run.
            return dialog.result();
        }
        // A modal page that is no keypad is not run at all. It is reported as closed with 2, the
        // result the About page gives for Escape.
        return 2;
    });
}

// Holds the restart lock as another instance would, so a restart fails.
std::unique_ptr<TProcessLock> HoldRestartLock()
{
    // Keeps the refusal short, since a restart waits this long for the lock. TearDown puts the
    // former wait back. The caller must keep the returned lock alive while it presses the key, and
    // checks it for null first, because without the lock the restart would not be refused.
    RestartLockWaitMs = 20;
    return TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
}

// Runs each test on a started program with the outside world replaced: links are collected, and
// the waits of the About and plug-in code take no time. What a test changes for the whole process,
// such as the modal handler, the restart wait and the command line, is reset in TearDown so that
// the next test starts from the same state.
class SettingsPages : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        SavedWait = RestartLockWaitMs;
        // Collects the links in the order they are opened, instead of handing them to the desktop.
        OpenUrlHook = [this](const QUrl &url) { Opened << url.toString(); };
        AboutSleep = [](int) {};
        PluginSleep = [](int) {};
    }
    void TearDown() override
    {
        // Cleared before the program ends, because the handler may refer to local variables of a
        // test body that has already returned.
        SetModalRunHandler({});
        TProgramTest::TearDown();
        RestartLockWaitMs = SavedWait;
        ReleaseRestartMutex();
        ProgramCommandLine.clear();
    }

    // Sets the model the pages lay out for (the settings are not touched).
    void UseModel(int index) { Device->ModelIndex = index; }

    int SavedWait = 0;
    QStringList Opened;
};

// ---- System page ----

TEST_F(SettingsPages, SystemRowsFollowTheModel)
{
    struct TCase {
        int Model;
        int Rows;
        bool Ripple, RefSource, RefOut, PowerSource, PowerSaving;
    };
    const TCase cases[] = {
        {0, 6, true, false, false, false, false},
        {9, 7, false, true, true, true, false},
        {13, 7, false, true, false, false, true},
    };
    for (const TCase &c : cases) {
        // The model has to be set before the page is built. The checks below read the layout
        // without showing the page, so it must be complete after the constructor.
        UseModel(c.Model);
        TSystemFrm page(Form);
        const int g = ViewProperties->Gap, h = ViewProperties->ButtonHeight;
        // Rows are separated and framed by gaps, one more gap than rows: 6 rows take 7 gaps and 6
        // button heights, 7 rows take 8 gaps and 7 heights.
        EXPECT_EQ(page.height(), (c.Rows + 1) * g + c.Rows * h) << c.Model;
        EXPECT_EQ(Shown(page.pnAvoidRipple), c.Ripple) << c.Model;
        EXPECT_EQ(Shown(page.pnRefSourceValue), c.RefSource) << c.Model;
        EXPECT_EQ(Shown(page.pnRefOut), c.RefOut) << c.Model;
        EXPECT_EQ(Shown(page.pnPowerSource), c.PowerSource) << c.Model;
        EXPECT_EQ(Shown(page.btPowerSaving), c.PowerSaving) << c.Model;
        // The caption is empty exactly when the key is out of sight, so both expectations come
        // from the same column of the table.
        EXPECT_EQ(page.btPowerSaving->Caption().isEmpty(), !c.PowerSaving) << c.Model;
        // Ok is always the last row, across the page.
        EXPECT_EQ(page.btOk->geometry().bottom() + 1 + g, page.height()) << c.Model;
        EXPECT_EQ(page.btOk->width(), page.width() - 2 * g) << c.Model;
        SavePicture(&page, QStringLiteral("SystemPage-model%1").arg(c.Model));
    }
}

TEST_F(SettingsPages, TheSystemKeyOpensThePage)
{
    ASSERT_TRUE(SystemPageOpenHook);
    TRightPanel &bar = *Form->RightPanel();
    // The bar acts on the key under the pointer. Setting the hover index and calling the click
    // handler chooses key 5 without any mouse coordinates.
    bar.SetHoverIndex(5);
    ASSERT_TRUE(bar.OnButtonClick);
    bar.OnButtonClick(&bar);
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TSystemFrm"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first()->isVisible());
    EXPECT_EQ(pages.first()->TopPanel->Caption(), Translate(QStringLiteral("System")));
    delete pages.first();
}

TEST_F(SettingsPages, AvoidRippleAndSystemCorrectionSwitch)
{
    ASSERT_TRUE(WaitForSweeps());
    UseModel(0);
    // Sets a known start. The panel reads the opposite way to the flag: BypassRipple false shows
    // "ON", and the press sets it to true and shows "OFF".
    Scanner->SetBypassRipple(false);
    TSystemFrm page(Form);
    EXPECT_EQ(page.pnAvoidRippleValue->Caption(), Spaced("ON"));
    PressRelease(page.pnAvoidRippleValue);
    EXPECT_TRUE(Scanner->BypassRipple);
    EXPECT_EQ(page.pnAvoidRippleValue->Caption(), Spaced("OFF"));
    EXPECT_TRUE(WaitForSweeps()) << "the sweep runs again";

    // The start value is read instead of assumed, since the flag says "disabled" while the panel
    // says "ON". If it starts as true, the press makes it false and the panel must show "ON".
    const bool off = Calibrator->FactoryCorrectionDisabled;
    PressRelease(page.pnFactoryOff);
    EXPECT_EQ(Calibrator->FactoryCorrectionDisabled, !off);
    EXPECT_EQ(page.pnFactoryOffValue->Caption(), off ? Spaced("ON") : Spaced("OFF"));
}

TEST_F(SettingsPages, ALockedReferenceIgnoresClicks)
{
    ASSERT_TRUE(WaitForSweeps());
    UseModel(9);
    // On this model the reference input shares its jack with the output.
    Scanner->ReferenceSource = 1;
    Scanner->ReferenceOutEnable = false;
    TSystemFrm page(Form);
    // The locked mark is appended to the value and is not a state of its own, so the panel still
    // tells that the output is off.
    EXPECT_EQ(page.pnRefOutValue->Caption(), Spaced("OFF") + Translate(QStringLiteral(" [locked]")));
    EXPECT_EQ(page.Connector, QStringLiteral("REF IN"));
    // The value and its label both act as the switch, so the lock has to hold for each of them.
    PressRelease(page.pnRefOutValue);
    PressRelease(page.pnRefOut);
    EXPECT_FALSE(Scanner->ReferenceOutEnable);
    EXPECT_EQ(page.pnRefOutValue->Caption(), Spaced("OFF") + Translate(QStringLiteral(" [locked]")));

    // Free again, the output switches.
    Scanner->ReferenceSource = 0;
    // The source was changed directly on the scanner and the page was not told. The click must
    // therefore look at the current source, not at the lock it drew earlier, and the new caption
    // loses the mark.
    PressRelease(page.pnRefOut);
    EXPECT_TRUE(Scanner->ReferenceOutEnable);
    EXPECT_EQ(page.pnRefOutValue->Caption(), Spaced("ON"));
}

TEST_F(SettingsPages, PowerSourceChoice)
{
    struct TCase {
        int Model, Source, Bits, Next;
    };
    // Columns are model, present source, supply bits and expected next source, with -1 for no
    // change. On model 9 a bit value of 1 offers source 1 and a value of 2 offers source 2, so {9,
    // 1, 2} gives 2 but {9, 1, 1} gives -1, as the only supply offered is already in use. The rows
    // of model 8 go to 2 with no bits set, unless the source is 2 already.
    const TCase cases[] = {
        {8, 1, 0, 2},  {9, 1, 0, -1}, {9, 0, 0, -1}, {9, 1, 2, 2},  {9, 0, 1, 1},
        {9, 1, 1, -1}, {9, 2, 1, 1},  {9, 2, 2, -1}, {8, 2, 0, -1}, {8, 0, 0, 2},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(NextPowerSource(c.Model, c.Source, static_cast<std::uint8_t>(c.Bits)), c.Next)
            << c.Model << ' ' << c.Source << ' ' << c.Bits;

    // The demo instrument offers both supplies: External becomes USB Type-C.
    ASSERT_TRUE(WaitForSweeps());
    UseModel(9);
    TSystemFrm page(Form);
    PressRelease(page.pnPowerSourceValue);
    EXPECT_EQ(Scanner->PowerSource, 2);
    EXPECT_EQ(page.pnPowerSourceValue->Caption(), Spaced("USB Type-C"));
}

TEST_F(SettingsPages, ProgramExitClosesWithThree)
{
    TSystemFrm page(Form);
    // The handler stands in for the modal loop: it runs inside ShowModal, presses the exit key
    // there and returns the result the page has set. Pressing before ShowModal would not show what
    // the caller gets.
    SetModalRunHandler([&page](QDialog &dialog) {
        page.btExitMouseDown();
        return dialog.result();
    });
    EXPECT_EQ(page.ShowModal(), 3);
    EXPECT_TRUE(ProgramClosing);
}

// ---- Misc Settings ----

TEST_F(SettingsPages, MiscSettingsShowsModelAndDemoAndDisablesWhatIsMissing)
{
    TMiscSettingsFrm page(Form);
    EXPECT_EQ(page.pnModelValue->Caption(), QLatin1Char(' ') + Device->GetBrandName());
    EXPECT_EQ(page.pnDemoModeValue->Caption(), Spaced("ON"));
    EXPECT_FALSE(page.btPerfTest->Enabled());
    EXPECT_FALSE(page.btPlugins->Enabled()) << "no automation server registered";
    int opened = 0;
    // Counts the modal pages asked for without running them. The disabled Plug-ins key must leave
    // the count at 0, and the two enabled keys bring it to 2.
    SetModalRunHandler([&opened](QDialog &) {
        ++opened;
        return 1;
    });
    PressRelease(page.btPlugins);
    EXPECT_EQ(opened, 0);
    PressRelease(page.btLanguage);
    PressRelease(page.btNetworkSetup);
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(page.Busy);
    SavePicture(&page, QStringLiteral("MiscSettings"));
}

TEST_F(SettingsPages, DemoModeLockedDoesNothing)
{
    ASSERT_TRUE(WaitForSweeps());
    Device->DemoMode = false;
    Device->DemoLocked = true;
    TMiscSettingsFrm page(Form);
    PressRelease(page.pnDemoModeValue);
    EXPECT_FALSE(Device->DemoMode);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(ProgramClosing);
    EXPECT_TRUE(Scanner->Connected) << "the instrument link stays";
    // The running program works on the demo instrument, so the flag is put back before TearDown
    // ends it.
    Device->DemoMode = true;
}

TEST_F(SettingsPages, ARefusedDemoRestartKeepsTheProgramWorking)
{
    ASSERT_TRUE(WaitForSweeps());
    // Must stay in scope to the end of the test: while it holds the lock, the restart asked for by
    // the press below is refused.
    auto held = HoldRestartLock();
    ASSERT_TRUE(held);
    TMiscSettingsFrm page(Form);
    PressRelease(page.pnDemoMode);
    EXPECT_TRUE(Device->DemoMode) << "the old choice stays";
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, Translate(QStringLiteral("Restarting is Fail")));
    EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Error")));
    EXPECT_FALSE(ProgramClosing);
    // New sweeps show that the refused restart did not leave the instrument disconnected. The mode
    // flag alone would not tell.
    EXPECT_TRUE(WaitForSweeps()) << "reconnected and sweeping";
}

// ---- Analyzer selector ----

TEST_F(SettingsPages, SelectorRowsIndicatorsAndSerial)
{
    for (int model : {0, 2, 10}) {
        UseModel(model);
        TSelectorFrm page(Form);
        // Models 2 and 10 have one row more than the others tested here, for the btTD10 or the
        // btTD15 key: 11 rows against 10.
        const int rows = model == 2 || model == 10 ? 11 : 10;
        const int g = ViewProperties->Gap, h = ViewProperties->ButtonHeight;
        EXPECT_EQ(page.height(), (rows + 1) * g + rows * h) << model;
        EXPECT_EQ(Shown(page.btTD10), model == 2) << model;
        EXPECT_EQ(Shown(page.btTD15), model == 10) << model;
        EXPECT_FALSE(Shown(page.pnExtended)) << model;
    }
    UseModel(3);
    {
        // The inner block destroys this page before the model changes again, so no page laid out
        // for model 3 is left over.
        TSelectorFrm page(Form);
        EXPECT_TRUE(Shown(page.pnExtendedValue));
        EXPECT_EQ(page.pnExtendedValue->Caption(), Spaced("ON"));
    }

    UseModel(4);
    Device->AutoDetect = false;
    // The panel pads the serial to eight digits, so 123 must read 00000123.
    Device->AnalyzerSerial = 123;
    TSelectorFrm page(Form);
    EXPECT_EQ(page.pnSerialValue->Caption(), QStringLiteral(" 00000123"));
    SavePicture(&page, QStringLiteral("AnalyzerSelector"));
    // The T70 family (3) is lit, in light green on screen.
    const QImage shot = page.grab().toImage();
    const QPoint mark = page.pnTD70->geometry().center();
    // The mask drops the alpha byte that pixel() returns in the top bits. Both colours compared
    // here read the same from either end, so the order of red and blue in the colour value plays
    // no part.
    EXPECT_EQ(shot.pixel(mark) & 0xFFFFFF, 0x80FF80u);
    EXPECT_EQ(shot.pixel(page.pnT20->geometry().center()) & 0xFFFFFF, 0xC0C0C0u);

    Device->AutoDetect = true;
    page.UpdateValues();
    for (TPanel *mark : page.findChildren<TPanel *>()) {
        // Only the indicators carry tags above 98. With detection on, the one tagged 99 is lit and
        // all family marks are grey, though a model is still set.
        if (mark->Tag > 98) {
            EXPECT_EQ(mark->Color(), mark->Tag == 99 ? 0x80FF80 : 0xC0C0C0)
                << mark->objectName().toStdString();
        }
    }
    // Zero is not shown as eight zeros but as the word for automatic detection.
    Device->AnalyzerSerial = 0;
    page.UpdateValues();
    EXPECT_EQ(page.pnSerialValue->Caption(), Spaced("Autodetect"));
}

TEST_F(SettingsPages, TheSerialTakesWholeNumbersInRange)
{
    struct TCase {
        double Typed;
        bool Taken;
        std::uint32_t Serial;
    };
    // Fractions are cut, not rounded, so 123.9 gives 123. The largest serial is 4294967295, the
    // top of 32 unsigned bits. One more is refused, as are negative numbers, NaN and infinity,
    // which have no defined conversion to an integer.
    const TCase cases[] = {
        {123, true, 123},
        {123.9, true, 123},
        {0, true, 0},
        {4294967295.0, true, 4294967295u},
        {4294967296.0, false, 0},
        {-1, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const TCase &c : cases) {
        std::uint32_t serial = 0;
        EXPECT_EQ(KeypadToSerial(c.Typed, serial), c.Taken) << c.Typed;
        EXPECT_EQ(serial, c.Serial) << c.Typed;
    }
}

TEST_F(SettingsPages, TheSerialIsTypedOnTheKeypadWhenPanelsAreOn)
{
    TSelectorFrm page(Form);
    // With the panels off a click must not open the keypad. The reply "9" would show up in the
    // serial if it did.
    ViewProperties->UseDigitalPanel = false;
    TKeypadReply none{QStringLiteral("9")};
    AnswerKeypads(none);
    PressRelease(page.pnSerialValue);
    EXPECT_EQ(none.Count, 0);

    ViewProperties->UseDigitalPanel = true;
    // The fraction is cut on the way through the page too: 456.7 is stored as 456 and shown with
    // leading zeros.
    TKeypadReply answer{QStringLiteral("456.7")};
    AnswerKeypads(answer);
    PressRelease(page.pnSerial);
    EXPECT_EQ(answer.Count, 1);
    EXPECT_EQ(Device->AnalyzerSerial, 456u);
    EXPECT_EQ(page.pnSerialValue->Caption(), QStringLiteral(" 00000456"));
    EXPECT_FALSE(page.Busy);
}

TEST_F(SettingsPages, TheFamilyInUseDoesNotRestart)
{
    ASSERT_TRUE(WaitForSweeps());
    // Model 4 belongs to the family of btTD70, whose mark is lit for it in the selector test
    // above. Pressing that key asks for nothing new, so neither the model, the detection flag nor
    // the link may change, whatever the flag was.
    UseModel(4);
    for (bool autoDetect : {false, true}) {
        Device->AutoDetect = autoDetect;
        TSelectorFrm page(Form);
        PressRelease(page.btTD70);
        EXPECT_EQ(Device->ModelIndex, 4);
        EXPECT_EQ(Device->AutoDetect, autoDetect);
        EXPECT_TRUE(Scanner->Connected);
        EXPECT_TRUE(Boxes.empty());
    }
}

TEST_F(SettingsPages, ARefusedModelRestartReconnectsAndKeepsTheModel)
{
    ASSERT_TRUE(WaitForSweeps());
    UseModel(4);
    // Held for the whole test so that the restart fails. The page must then undo its preparations:
    // the old model, a connected instrument and no standby.
    auto held = HoldRestartLock();
    ASSERT_TRUE(held);
    TSelectorFrm page(Form);
    PressRelease(page.btT80);
    EXPECT_EQ(Device->ModelIndex, 4);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, Translate(QStringLiteral("Restarting is Fail")));
    EXPECT_FALSE(ProgramClosing);
    EXPECT_TRUE(WaitForSweeps()) << "reconnected";
    EXPECT_FALSE(Scanner->IsStandby()) << "and awake";
}

TEST_F(SettingsPages, TMSeriesRestartsAndStoresTheModel)
{
    ASSERT_TRUE(WaitForSweeps());
    UseModel(0);
    // A restart starts this command line as the successor. /bin/true ends at once, so the restart
    // succeeds without a second copy of the program running beside the test.
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    TSelectorFrm page(Form);
    SetModalRunHandler([&page](QDialog &dialog) {
        PressRelease(page.btT80);
        return dialog.result();
    });
    EXPECT_EQ(page.ShowModal(), 3);
    EXPECT_EQ(Device->ModelIndex, 16);
    EXPECT_FALSE(Device->AutoDetect);
    EXPECT_TRUE(ProgramClosing);
    // Read while this program is still alive: the model has to be on disk by the time the
    // successor starts, not only after the old program has ended.
    TFastIni setup(Home + QStringLiteral("System/Setup.dat"));
    EXPECT_EQ(setup.ReadString(QStringLiteral("Common"), QStringLiteral("ModelIndex"), {}),
              QStringLiteral("16"));
}

TEST_F(SettingsPages, MiscSettingsClosesWhenTheSelectorRestarts)
{
    TMiscSettingsFrm page(Form);
    // The handler is entered twice, once inside the other. ShowModal enters it for this page,
    // pnModelMouseDown then asks for the selector and enters it again, and that inner run answers
    // 3 as after a restart. The page must take this as a reason to close, with 1 as its own
    // result.
    SetModalRunHandler([&page](QDialog &dialog) {
        if (qobject_cast<TSelectorFrm *>(&dialog))
            return 3;
        page.pnModelMouseDown();
        return dialog.result();
    });
    EXPECT_EQ(page.ShowModal(), 1);
}

// ---- Power saving ----

TEST_F(SettingsPages, PowerSavingInFahrenheit)
{
    Form->TemperatureCelsius = false;
    Scanner->TemperatureLimit = 60;
    Scanner->Hysteresis = 0.2;
    TPowerSavingFrm page(Form);
    // The limit is kept in Celsius and converted for display: 60 * 1.8 + 32 = 140. The hysteresis
    // is not converted, so 0.2 is shown as 0.2 in both scales.
    EXPECT_EQ(page.pnTemperatureLimitValue->Caption(), QStringLiteral(" 140 \u00B0F"));
    EXPECT_EQ(page.pnHysteresisValue->Caption(), QStringLiteral(" 0.2 \u00B0F"));

    // The way back: 122 typed in Fahrenheit is stored as (122 - 32) / 1.8 = 50 degrees Celsius.
    TKeypadReply answer(QStringLiteral("122"));
    AnswerKeypads(answer);
    PressRelease(page.pnTemperatureLimitValue);
    EXPECT_EQ(answer.Count, 1);
    EXPECT_DOUBLE_EQ(Scanner->TemperatureLimit, 50.0);
    EXPECT_FALSE(page.Busy);

    Form->TemperatureCelsius = true;
    // The scale was changed behind the page's back, so it has to be told to write its captions
    // anew.
    page.UpdateValues();
    // The letter after the degree sign is the Cyrillic one, U+0421. A Latin C looks the same but
    // would make the comparison fail.
    EXPECT_EQ(page.pnTemperatureLimitValue->Caption(), QStringLiteral(" 50 \u00B0\u0421"));
    EXPECT_EQ(page.pnHysteresisValue->Caption(), QStringLiteral(" 0.2 \u00B0\u0421"));
}

TEST_F(SettingsPages, PowerSavingDutyCycleHysteresisAndTrigger)
{
    TPowerSavingFrm page(Form);
    // Typed values are brought into 1 to 100 instead of being refused: 0 becomes 1 and 150 becomes
    // 100, while 37.5 keeps its fraction. It comes last because the caption is checked after the
    // loop.
    const std::pair<const char *, double> duty[] = {{"0", 1}, {"150", 100}, {"37.5", 37.5}};
    for (const auto &[typed, stored] : duty) {
        TKeypadReply answer{QLatin1String(typed)};
        AnswerKeypads(answer);
        PressRelease(page.pnDutyCycle);
        EXPECT_DOUBLE_EQ(Scanner->DutyCycle, stored) << typed;
    }
    EXPECT_EQ(page.pnDutyCycleValue->Caption(), QStringLiteral(" 37.5 %"));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A negative value is accepted as 0. NaN and infinity are refused and leave the result alone,
    // which the start value of -7 makes visible, since no accepted value is negative.
    const std::pair<double, double> hysteresis[] = {{0.5, 0.5}, {-1, 0}, {nan, -7}, {INFINITY, -7}};
    for (const auto &[typed, stored] : hysteresis) {
        double result = -7;
        EXPECT_EQ(AcceptHysteresis(typed, result), std::isfinite(typed)) << typed;
        EXPECT_EQ(result, stored) << typed;
    }

    Scanner->TriggerSource = 2;
    PressRelease(page.pmExternalTriggerValue);
    EXPECT_EQ(Scanner->TriggerSource, 1);
    EXPECT_EQ(page.pmExternalTriggerValue->Caption(), Spaced("ON"));
    const bool saving = Scanner->PowerSaving;
    PressRelease(page.pnPowerSaving);
    EXPECT_EQ(Scanner->PowerSaving, !saving);
    SavePicture(&page, QStringLiteral("PowerSaving"));
}

// ---- Network setup ----

TEST_F(SettingsPages, NetworkPortIsEditedOnlyWhileTheServerIsOff)
{
    TRemoteControlServices &remote = RemoteControl();
    ASSERT_FALSE(remote.GetSocketEnabled());
    TNetworkFrm page(Form);
    EXPECT_EQ(page.pnInterfaceTypeValue->Caption(), QStringLiteral(" TCP Socket"));
    EXPECT_EQ(page.pnPortValue->Caption(), QStringLiteral(" 5025"));
    EXPECT_EQ(page.pnInterfaceStateValue->Caption(), Spaced("OFF"));

    // A typed port outside 1..65535 is refused; fractions are cut.
    struct TCase {
        const char *Typed;
        int Port;
    };
    // The order matters, because a refused value keeps the port of the case before it. The refused
    // ones therefore come while the port is still 5025, and the two accepted limits, 65535 and 1,
    // come last.
    const TCase cases[] = {{"5025.9", 5025}, {"70000", 5025},  {"-1", 5025},
                           {"0", 5025},      {"65535", 65535}, {"1", 1}};
    for (const TCase &c : cases) {
        TKeypadReply answer{QLatin1String(c.Typed)};
        AnswerKeypads(answer);
        PressRelease(page.pnPortValue);
        EXPECT_EQ(answer.Count, 1);
        EXPECT_EQ(remote.GetSocketPort(), c.Port) << c.Typed;
        EXPECT_EQ(page.pnPortValue->Caption(), QStringLiteral(" %1").arg(c.Port)) << c.Typed;
    }
    EXPECT_FALSE(page.Busy);

    // A port another program listens on leaves the server off, and one
    // line on standard error tells which port and why.
    TTakenPort taken;
    ASSERT_NE(taken.Port, 0);
    remote.SetSocketPort(taken.Port);
    // Captures only what the press below writes, so the comparison can demand exactly one line and
    // nothing else.
    testing::internal::CaptureStderr();
    PressRelease(page.pnInterfaceStateValue);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(remote.GetSocketEnabled());
    EXPECT_EQ(page.pnInterfaceStateValue->Caption(), Spaced("OFF"));
    EXPECT_EQ(said, TakenPortLine(taken.Port).toStdString());

    // A free port: the server runs, and the port cannot be edited.
    const quint16 free = taken.Port;
    // The service is already set to this port, so closing the listener is all it takes for the
    // same press to succeed now.
    taken.Close();
    PressRelease(page.pnInterfaceState);
    ASSERT_TRUE(remote.GetSocketEnabled());
    EXPECT_EQ(page.pnInterfaceStateValue->Caption(), Spaced("ON"));
    // The reply would set port 6000 if the keypad opened. A count of 0 and the unchanged port show
    // that the click was ignored while the server runs.
    TKeypadReply answer(QStringLiteral("6000"));
    AnswerKeypads(answer);
    PressRelease(page.pnPort);
    EXPECT_EQ(answer.Count, 0);
    EXPECT_EQ(remote.GetSocketPort(), free);
    PressRelease(page.pnInterfaceState);
    EXPECT_FALSE(remote.GetSocketEnabled());
}

// A run with "-EnableSocket:" over stored settings: the switch holds for
// the run only, what the operator sets at the page is saved.
class SwitchedNetworkPage : public SettingsPages
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%1\r\n").arg(StoredPort);
    }
    void SetUp() override
    {
        // Set before the base class starts the program, because the switch is read from the
        // command line at the start.
        ProgramCommandLine = {QStringLiteral("vorm"),
                              QStringLiteral("-EnableSocket:%1").arg(SwitchPort)};
        SettingsPages::SetUp();
    }
    // Opens the file anew on each call, so every check sees what is on disk at that moment.
    TFastIni Saved() const { return TFastIni(Home + QStringLiteral("System/Setup.dat")); }

    // One port for each origin: the settings file, the switch and the keypad. A port found later
    // thus tells where it came from. They are chosen when the fixture is constructed, before SetUp
    // writes the settings and the command line.
    const std::uint16_t StoredPort = FreePort(), SwitchPort = FreePort(), TypedPort = FreePort();
    const QString Section = QStringLiteral("GPIBSetup");
};

TEST_F(SwitchedNetworkPage, SavesWhatTheOperatorSetNotWhatTheSwitchSet)
{
    ASSERT_TRUE(RemoteControl().GetSocketEnabled());
    EXPECT_EQ(RemoteControl().GetSocketPort(), SwitchPort);
    {
        TNetworkFrm page(Form);
        PressRelease(page.pnInterfaceStateValue);
        ASSERT_FALSE(RemoteControl().GetSocketEnabled());
    }
    // The state switched off is saved; the port only the switch set is not.
    StartAgain();
    EXPECT_FALSE(Saved().ReadBool(Section, QStringLiteral("GPIBEnabled"), false));
    EXPECT_EQ(Saved().ReadInteger(Section, QStringLiteral("SocketPort"), 0), StoredPort);

    // The switch holds again for this run; a port typed and a server
    // switched on are saved.
    ASSERT_TRUE(RemoteControl().GetSocketEnabled());
    EXPECT_EQ(RemoteControl().GetSocketPort(), SwitchPort);
    {
        TNetworkFrm page(Form);
        // The server goes off first because the port can be edited only then. It is switched on
        // again after the new port is typed, so both the state and the port are the operator's.
        PressRelease(page.pnInterfaceStateValue);
        TKeypadReply answer(QString::number(TypedPort));
        AnswerKeypads(answer);
        PressRelease(page.pnPortValue);
        PressRelease(page.pnInterfaceStateValue);
        ASSERT_TRUE(RemoteControl().GetSocketEnabled());
        EXPECT_EQ(RemoteControl().GetSocketPort(), TypedPort);
    }
    // Ends the program before the file is read, so that what it saves at its end is on disk.
    Program.reset();
    EXPECT_TRUE(Saved().ReadBool(Section, QStringLiteral("GPIBEnabled"), false));
    EXPECT_EQ(Saved().ReadInteger(Section, QStringLiteral("SocketPort"), 0), TypedPort);
}

TEST_F(SettingsPages, KeypadPortTable)
{
    // A port of -1 marks a refused value, which must leave the result at 7. The range applies to
    // the number after the fraction is cut: 65535.99 passes as 65535, but 0.99 becomes 0 and is
    // refused.
    const std::pair<double, int> cases[] = {
        {5025.9, 5025},    {1, 1},
        {65535.99, 65535}, {0.99, -1},
        {65536, -1},       {-1, -1},
        {70000, -1},       {std::numeric_limits<double>::quiet_NaN(), -1}};
    for (const auto &[typed, port] : cases) {
        std::uint16_t result = 7;
        EXPECT_EQ(KeypadToPort(typed, result), port >= 0) << typed;
        EXPECT_EQ(result, port >= 0 ? port : 7) << typed;
    }
}

// ---- About ----

TEST_F(SettingsPages, AboutWithoutAnInstrumentAndItsLinks)
{
    // Without a link the hardware line cannot come from the instrument, and the page shows 1.0.
    Scanner->Disconnect();
    TAboutFrm page(Form);
    EXPECT_EQ(page.pnHardwareValue->Caption(), QStringLiteral(" 1.0"));
    EXPECT_EQ(page.TopPanel->Caption(), Device->GetDescription());
    EXPECT_EQ(page.pnWWW->Caption(), QStringLiteral(" WWW"));
    EXPECT_EQ(page.pnEmail->Caption(), QStringLiteral(" e-mail"));
    PressRelease(page.pnWWW);
    PressRelease(page.pnWWWValue);
    PressRelease(page.pnEmail);
    PressRelease(page.pnEmailValue);
    ASSERT_EQ(Opened.size(), 4);
    EXPECT_EQ(Opened[0], QLatin1String(AboutWebAddress));
    EXPECT_EQ(Opened[1], Opened[0]);
    EXPECT_EQ(Opened[2], QStringLiteral("mailto:") + QLatin1String(AboutMailAddress));
    EXPECT_EQ(Opened[3], Opened[2]);
    SavePicture(&page, QStringLiteral("About"));

    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Cancel}) {
        // The key is sent from within the modal run and handled before sendEvent returns, so the
        // result is already set when it is read. All three keys must close the page with 2.
        SetModalRunHandler([&page, key](QDialog &dialog) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&page, &press);
            return dialog.result();
        });
        EXPECT_EQ(page.ShowModal(), 2) << key;
    }
}

// ---- Plug-ins ----

class PluginFolder : public SettingsPages
{
protected:
    QString Folder() const { return Home + QStringLiteral("Plugins/"); }

    // Writes one file into the plug-in folder with exactly the given rights. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void Put(const QString &name, const QByteArray &content, bool executable)
    {
        QDir().mkpath(Folder());
        QFile file(Folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        ASSERT_TRUE(file.setPermissions(p));
    }

    // Rebuilds the program's list from the folder as it is now.
    void Rescan()
    {
        // Order matters: the old list ends before the new one reads the folder. Ending a list
        // whose labels were not changed leaves Plugins.ini alone, so a label file the test has
        // just put there survives to be read.
        DestroyPlugins();
        CreatePlugins();
    }
};

TEST_F(PluginFolder, LabelRules)
{
    Put(QStringLiteral("Alpha.sh"), "#!/bin/sh\n", true);
    Put(QStringLiteral("beta.EXE"), "#!/bin/sh\n", true);
    Put(QStringLiteral("gamma.v2.sh"), "#!/bin/sh\n", true);
    Put(QStringLiteral("delta"), "#!/bin/sh\n", true);
    Put(QStringLiteral("notes.txt"), "text", false);
    Put(QStringLiteral(".hidden.sh"), "#!/bin/sh\n", true);
    QDir().mkpath(Folder() + QStringLiteral("sub.d"));
    Put(QStringLiteral("Plugins.ini"), "[Plugins]\r\ndelta=Delta Tool\r\n", false);
    Rescan();
    // Four of the eight entries count. The text file and Plugins.ini are not executable,
    // .hidden.sh is hidden although it is executable, and sub.d is a folder.
    ASSERT_EQ(Plugins->GetCount(), 4);
    const QStringList labels = {Plugins->GetLabel(0), Plugins->GetLabel(1), Plugins->GetLabel(2),
                                Plugins->GetLabel(3)};
    // Only the last extension is cut, so gamma.v2.sh becomes gamma.v2, and upper case .EXE goes as
    // well. The label file replaces the name of delta.
    EXPECT_EQ(labels, (QStringList{"Alpha", "beta", "Delta Tool", "gamma.v2"}));
    EXPECT_EQ(Plugins->GetPath(0), Folder() + QStringLiteral("Alpha.sh"));
    // An index past either end gives an empty string. The launcher has more buttons than there may
    // be plug-ins.
    EXPECT_EQ(Plugins->GetLabel(4), QString());
    EXPECT_EQ(Plugins->GetPath(-1), QString());
}

TEST_F(PluginFolder, NinePluginsSevenButtonsAllSaved)
{
    for (int i = 1; i <= 9; ++i)
        Put(QStringLiteral("p%1.sh").arg(i), "#!/bin/sh\n", true);
    Put(QStringLiteral("Plugins.ini"), "[Plugins]\r\ngone=Removed\r\n", false);
    Rescan();
    ASSERT_EQ(Plugins->GetCount(), 9);
    Plugins->SetLabel(8, QStringLiteral("Ninth"));
    TPluginsFrm launcher(Form);
    EXPECT_EQ(launcher.bt[0]->Caption(), QStringLiteral("p1"));
    EXPECT_EQ(launcher.bt[6]->Caption(), QStringLiteral("p7"));
    SavePicture(&launcher, QStringLiteral("PluginLauncher"));
    TPluginEditFrm editor(Form);
    // Nine plug-ins and a heading row. Row 9 is therefore the plug-in with index 8, the one just
    // renamed, and it has no button in the launcher.
    EXPECT_EQ(editor.sgList->RowCount(), 10);
    EXPECT_EQ(editor.sgList->Cell(1, 9), QStringLiteral("Ninth"));
    EXPECT_EQ(editor.sgList->Cell(0, 9), QStringLiteral(" 9"));
    // Dragging scrolls the list a row per 10 pixels, except right after a
    // double click.
    const int top = editor.sgList->TopRow();
    editor.sgListMouseDown(5, 50);
    editor.sgListMouseMove(5, 75);
    editor.sgListMouseUp();
    EXPECT_EQ(editor.sgList->TopRow(), top + 1);
    editor.sgList->SetRow(3);
    // Column 2 holds the paths, which cannot be edited, so the double click below opens no
    // keyboard and only its effect on the drag is tested.
    editor.sgList->SetCol(2);
    editor.sgListDblClick();
    editor.sgListMouseDown(5, 50);
    editor.sgListMouseMove(5, 75);
    EXPECT_EQ(editor.sgList->TopRow(), top + 1);

    // The changed label is saved; the label of a plug-in not there now
    // stays for its return, and a label that is its plug-in's name needs
    // no key.
    DestroyPlugins();
    TFastIni saved(Folder() + QStringLiteral("Plugins.ini"));
    QStringList keys;
    saved.ReadSection(QStringLiteral("Plugins"), keys);
    // Keys are file names without their extension. p1 to p8 still have their own names as labels
    // and get no key, while "gone" is kept although no such file exists.
    EXPECT_EQ(keys, (QStringList{"gone", "p9"}));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Plugins"), QStringLiteral("p9"), {}),
              QStringLiteral("Ninth"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Plugins"), QStringLiteral("gone"), {}),
              QStringLiteral("Removed"));
    // Builds the list again from the saved file, which proves the round trip and gives the still
    // running program its list back.
    CreatePlugins();
    EXPECT_EQ(Plugins->GetLabel(0), QStringLiteral("p1"));
    EXPECT_EQ(Plugins->GetLabel(8), QStringLiteral("Ninth"));
}

// The label file as the user laid it, with a comment and the label of a
// plug-in that is not there now: ends of runs that change no label leave it
// byte for byte. A changed label replaces it with the program's form, which
// keeps the absent plug-in's label, after the file as laid is kept aside:
// once, however many runs change a label.
TEST_F(PluginFolder, TheLabelFileStaysAsLaidUntilALabelChanges)
{
    Put(QStringLiteral("tool"), "#!/bin/sh\n", true);
    const QByteArray laid = "; labels for the bench\r\n[Plugins]\r\ntool=My tool\r\n"
                            "old=Sweep logger (reinstall)\r\n";
    Put(QStringLiteral("Plugins.ini"), laid, false);
    const QString path = Folder() + QStringLiteral("Plugins.ini");
    const auto bytes = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    const auto copies = [this] {
        // The trailing wildcard also finds further copies under longer names, so a second copy
        // made by a later run would be noticed.
        return QDir(Folder()).entryList({QStringLiteral("*.not-read*")}, QDir::Files);
    };
    // The end of a run, and the start of the next: its notes are its own.
    const auto run = [] {
        DestroyPlugins();
        ForgetUnreadFiles();
        CreatePlugins();
    };
    QByteArray programs;
    // Runs 1 and 2 leave the file as laid. Run 3 makes the single copy and writes the program's
    // form, run 5 rewrites that form without a new copy, and runs 4, 6 and 7 must not change a
    // byte.
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        // Runs 3 and 5 change the label; the others end without a change.
        const bool change = n == 3 || n == 5;
        if (change)
            Plugins->SetLabel(0, QStringLiteral("Bench tool %1").arg(n));
        run();
        ASSERT_EQ(Plugins->GetCount(), 1);
        if (n < 3) {
            EXPECT_EQ(Plugins->GetLabel(0), QStringLiteral("My tool"));
            EXPECT_EQ(bytes(path), laid);
            EXPECT_EQ(copies(), QStringList{});
            continue;
        }
        EXPECT_EQ(copies(), QStringList{QStringLiteral("Plugins.ini.not-read")});
        EXPECT_EQ(bytes(path + QStringLiteral(".not-read")), laid);
        TFastIni saved(path);
        EXPECT_EQ(saved.ReadString(QStringLiteral("Plugins"), QStringLiteral("old"), {}),
                  QStringLiteral("Sweep logger (reinstall)"));
        // The label of the latest change holds: runs 3 and 4 see "Bench tool 3", runs 5 to 7 see
        // "Bench tool 5".
        EXPECT_EQ(Plugins->GetLabel(0), QStringLiteral("Bench tool %1").arg(n < 5 ? 3 : 5));
        if (change)
            programs = bytes(path);
        else
            EXPECT_EQ(bytes(path), programs);
    }
}

TEST_F(PluginFolder, AButtonStartsItsPluginWithR)
{
    // The script writes the number of its arguments and then each one on a line. It writes to a
    // temporary name and renames it, so args.txt is complete as soon as it exists. The names are
    // relative, so finding the file in the plug-in folder also shows that the plug-in was started
    // there.
    Put(QStringLiteral("record.sh"),
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.tmp && mv args.tmp args.txt\n", true);
    Rescan();
    ASSERT_EQ(Plugins->GetCount(), 1);
    TPluginsFrm launcher(Form);
    // The empty buttons start nothing.
    QStringList started;
    // Keeps the real start so that the hook can record the call and still run the script.
    auto realStart = PluginStartHook;
    PluginStartHook = [&](const QString &program, const QStringList &args, const QString &folder) {
        started << program;
        return realStart(program, args, folder);
    };
    PressRelease(launcher.bt[1]);
    PressRelease(launcher.bt[6]);
    EXPECT_TRUE(started.isEmpty());
    PressRelease(launcher.bt[0]);
    // Put back at once, because the replacement refers to local variables of this test.
    PluginStartHook = realStart;
    EXPECT_EQ(started, QStringList{Folder() + QStringLiteral("record.sh")});
    QFile args(Folder() + QStringLiteral("args.txt"));
    // The script runs in a process of its own, so its output is waited for instead of being
    // expected right after the press.
    ASSERT_TRUE(PumpUntil([&] { return args.exists(); }, 10000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("1\nR\n"));
}

TEST_F(PluginFolder, TheEditorChangesLabels)
{
    Put(QStringLiteral("one.sh"), "#!/bin/sh\n", true);
    Put(QStringLiteral("two.sh"), "#!/bin/sh\n", true);
    Rescan();
    TPluginsFrm launcher(Form);
    QString typed;
    SetModalRunHandler([&](QDialog &dialog) {
        if (auto *editor = qobject_cast<TPluginEditFrm *>(&dialog)) {
            // The path column edits nothing.
            editor->sgList->SetRow(2);
            editor->sgList->SetCol(2);
            editor->sgListDblClick();
            // A digit typed on a label starts the keyboard with it.
            editor->sgList->SetCol(1);
            // The key makes the grid open the keyboard, which enters this same handler a second
            // time before sendEvent returns.
            QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
            QApplication::sendEvent(editor->sgList, &seven);
            return 1;
        }
        if (auto *keyboard = qobject_cast<TVirtualKeyboardFrm *>(&dialog)) {
            // As a real modal run: shown (the label selected), then the
            // queued key arrives.
            keyboard->show();
            // Delivers the queued digit. The label is selected at that moment, so the digit
            // replaces it and the text reads "7", not the old label with a 7 added.
            QCoreApplication::processEvents();
            typed = keyboard->CommonEdit->text();
            keyboard->CommonEdit->setText(QStringLiteral("Second"));
            PressRelease(keyboard->btApply);
            return dialog.result();
        }
        return 2;
    });
    PressRelease(launcher.btEditLabels);
    EXPECT_EQ(typed, QStringLiteral("7"));
    // Grid row 2 is the plug-in with index 1, because row 0 is the heading. The launcher must show
    // the new label without being opened again.
    EXPECT_EQ(Plugins->GetLabel(1), QStringLiteral("Second"));
    EXPECT_EQ(launcher.bt[1]->Caption(), QStringLiteral("Second"));
    EXPECT_EQ(launcher.bt[0]->Caption(), QStringLiteral("one"));
    EXPECT_FALSE(launcher.Busy);
}

} // namespace
