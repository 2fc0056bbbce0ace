/*
 * Takes TViewProperties through its life: built from defaults and Setup.dat, changed by setters or
 * plain field writes, saved, loaded and reset. The fixture points XDG_DATA_HOME at a temporary
 * folder, so the file the constructor reads and SaveSettings writes lies there; a test that needs
 * contents in it must write them before it builds the object. Setters may clamp and call OnChange,
 * while a field write does neither. The global MainFormServices links the object to a main window,
 * and a fake takes that place where full screen and updates are tested.
 */
#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "MainFormServices.h"
#include "ViewPropertiesDM.h"
#include "WindowDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Main window reduced to three plain fields: the view changes State and Border through the
// interface, and a test reads them directly or sets Visible and State beforehand. The other calls
// do nothing or return empty values.
class TFakeMainForm : public TMainFormServices
{
public:
    int GetWindowState() const override { return State; }
    void SetWindowState(int state) override { State = state; }
    void SetBorderStyle(int style) override { Border = style; }
    bool IsVisible() const override { return Visible; }
    void CloseProgram() override {}
    void SetDirectory(const QString &) override {}
    QString GetDirectory() const override { return {}; }
    void SetFileMask(const QString &) override {}
    QStringList GetFileList() override { return {}; }

    // State 0 and Border 2 are the values the window must have again after full screen ends.
    int State = 0;
    int Border = 2;
    bool Visible = true;
};

class ViewPropertiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must happen before a test body builds a TViewProperties, since the constructor already
        // looks for the settings file.
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    }
    void TearDown() override
    {
        // The pointer may still hold the address of a fake that was local to the test body; the
        // next test must start without a main window.
        MainFormServices = nullptr;
        qputenv("XDG_DATA_HOME", FSavedXdg);
    }

    QString SetupFile() const { return Data.path() + QStringLiteral("/VORM/System/Setup.dat"); }

    // Puts the exact bytes in Setup.dat, CR LF included, as the file is not opened in text mode. A
    // failed assertion here leaves only this helper; the test itself runs on.
    void WriteSetup(const QByteArray &text) const
    {
        GetSettingsFileName(); // makes the folder
        QFile f(SetupFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Saves the view into an ini object and lists the keys it wrote, in order. Since only values
    // that differ from their defaults are written, the result is the list of changed settings.
    QStringList SavedKeys(const TViewProperties &view) const
    {
        TFastIni ini{QString()};
        view.SaveToIni(ini);
        QStringList keys;
        ini.ReadSection(QStringLiteral("ViewProperties"), keys);
        return keys;
    }

    // A new folder for each test, so no settings file is carried over from one test to the next.
    QTemporaryDir Data;

private:
    QByteArray FSavedXdg;
};

} // namespace

TEST_F(ViewPropertiesTest, DefaultsComeFromThePaletteAndNothingIsWrittenAtStart)
{
    TViewProperties view;
    // Building the object reads the settings but must not create the file.
    EXPECT_FALSE(QFileInfo::exists(SetupFile()));
    const TColor palette[8] = {0x7FFF7F, 0x7FFFFF, 0xFF7F7F, 0x7F7FFF,
                               0xFFFF7F, 0xFF7FFF, 0x7FFFBF, 0x7FBFFF};
    // 0x7F scaled by 0.67 gives 0x55, 0xFF gives 0xAA, 0xBF gives 0x7F.
    const TColor scaled[8] = {0x55AA55, 0x55AAAA, 0xAA5555, 0x5555AA,
                              0xAAAA55, 0xAA55AA, 0x55AA7F, 0x557FAA};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(view.MainColor[i], palette[i]) << i;
        // Marker colours start as copies of the main ones, and both auxiliary sets as the same
        // colours darkened channel by channel.
        EXPECT_EQ(view.MarkerColor[i], palette[i]) << i;
        EXPECT_EQ(view.AuxColor[i], scaled[i]) << i;
        EXPECT_EQ(view.MarkerAuxColor[i], scaled[i]) << i;
    }
    EXPECT_EQ(view.BackgroundColor, 0);
    EXPECT_EQ(view.GridColor, 0x3F3F3F);
    EXPECT_EQ(view.XAxisColor, 0x2F2F2F);
    EXPECT_EQ(view.LimitColor, 0x0000FF);
    EXPECT_EQ(view.LimitPassColor, 0x00FF00);
    EXPECT_EQ(view.ButtonColor, 0xC0C0C0);
    EXPECT_EQ(view.FontColor, 0xC0C0C0);
    EXPECT_EQ(view.FontSize, 11); // 96 pixels per inch in the tests
    EXPECT_EQ(view.ButtonFontSize, 11);
    EXPECT_EQ(view.Gap, 6);
    EXPECT_EQ(view.IconSize, 32);
    EXPECT_EQ(view.ArgumentDigits, 8);
    EXPECT_EQ(view.ValueDigits, 5);
    EXPECT_TRUE(view.UseDigitalPanel);
    EXPECT_TRUE(view.EnableUpdate);
    EXPECT_EQ(view.GetFontName(), QStringLiteral("Tahoma"));
    EXPECT_EQ(QRect(view.Left, view.Top, view.Width, view.Height),
              QRect(DefaultWindowLeft(), DefaultWindowTop(), DefaultWindowWidth(),
                    DefaultWindowHeight()));
    // With every setting at its default, saving has no key to write.
    EXPECT_TRUE(SavedKeys(view).isEmpty());
}

TEST_F(ViewPropertiesTest, ButtonMetricsFollowTheButtonFontAndIconSize)
{
    TViewProperties view;
    const int height11 = view.ButtonHeight;
    EXPECT_EQ(height11 % 2, 0); // twice a text height, plus 2
    EXPECT_GT(height11, 2 * 11);
    // The setter measures the button again by itself. IconSize below is a plain field, so
    // MeasureButtonMetrics has to be called after it changes.
    view.SetButtonFontSize(20);
    EXPECT_GT(view.ButtonHeight, height11);
    view.IconSize = 64;
    view.MeasureButtonMetrics();
    // The cell holds the larger of the button height and the icon plus 12: at least 76 for an icon
    // of 64. For the icon of 2 below that sum is 14, less than the button height, which then
    // decides.
    EXPECT_EQ(view.GlyphCellSize, std::max(view.ButtonHeight, 64 + 12));
    view.IconSize = 2;
    view.MeasureButtonMetrics();
    EXPECT_EQ(view.GlyphCellSize, view.ButtonHeight);
}

TEST_F(ViewPropertiesTest, SettersClampAndFireOnlyWhenTheyShould)
{
    TViewProperties view;
    int fired = 0;
    view.OnChange = [&](TViewProperties *sender) {
        EXPECT_EQ(sender, &view);
        ++fired;
    };

    view.SetMarkerColor(2, 0x0000FF);
    EXPECT_EQ(view.MarkerColor[2], 0x0000FF);
    // Setting a marker colour also derives its auxiliary one: 0xFF * 0.67 = 170.85, cut to 0xAA.
    EXPECT_EQ(view.MarkerAuxColor[2], 0x0000AA);
    EXPECT_EQ(fired, 1);

    // One setter call: the value expected afterwards, as a number even for colours and flags, and
    // how many times OnChange must be called for it.
    struct Case {
        const char *what;
        std::function<void()> set;
        std::function<double()> get;
        double expected;
        int fires;
    };
    // The rows share one view and run in order, so a row marked "again" depends on the one before.
    // Widths are held to 1..4: 0.2 becomes 1, which is the current value, so nothing fires; 7
    // becomes 4 and fires; 9 becomes 4 again and does not. NaN ends as 1. Font size, limit colour
    // and top panel fire even when the value stays the same, unlike the digits, grid colour and
    // inverse setters.
    const Case cases[] = {
        {"data width 0.2", [&] { view.SetDataWidth(0.2); }, [&] { return view.DataWidth; }, 1, 0},
        {"data width 7", [&] { view.SetDataWidth(7); }, [&] { return view.DataWidth; }, 4, 1},
        {"data width 7 again", [&] { view.SetDataWidth(9); }, [&] { return view.DataWidth; }, 4, 0},
        {"grid width nan", [&] { view.SetGridWidth(std::nan("")); }, [&] { return view.GridWidth; },
         1, 0},
        {"font size 30", [&] { view.SetFontSize(30); }, [&] { return view.FontSize; }, 24, 1},
        {"font size 30 again", [&] { view.SetFontSize(30); }, [&] { return view.FontSize; }, 24, 1},
        {"value digits 10", [&] { view.SetValueDigits(10); }, [&] { return view.ValueDigits; }, 8,
         1},
        {"value digits 10 again", [&] { view.SetValueDigits(10); },
         [&] { return view.ValueDigits; }, 8, 0},
        {"argument digits 2", [&] { view.SetArgumentDigits(2); },
         [&] { return view.ArgumentDigits; }, 5, 1},
        {"button font 3", [&] { view.SetButtonFontSize(3); }, [&] { return view.ButtonFontSize; },
         8, 1},
        {"grid colour same", [&] { view.SetGridColor(0x3F3F3F); }, [&] { return view.GridColor; },
         0x3F3F3F, 0},
        {"grid colour new", [&] { view.SetGridColor(0x101010); }, [&] { return view.GridColor; },
         0x101010, 1},
        {"limit colour same", [&] { view.SetLimitColor(0x0000FF); },
         [&] { return view.LimitColor; }, 0x0000FF, 1},
        {"inverse same", [&] { view.SetInverseColor(false); }, [&] { return view.InverseColor; }, 0,
         0},
        {"top panel same", [&] { view.SetTopPanelVisible(true); },
         [&] { return view.TopPanelVisible; }, 1, 1},
    };
    for (const Case &c : cases) {
        // The counter runs on through the whole test, so a row is judged by the difference.
        const int before = fired;
        c.set();
        EXPECT_EQ(c.get(), c.expected) << c.what;
        EXPECT_EQ(fired - before, c.fires) << c.what;
    }
    // Indexes outside 0..7 are ignored, not written past the arrays.
    view.SetMainColor(8, 1);
    view.SetMarkerColor(-1, 1);
    // Reading outside the range gives 0 instead of an element.
    EXPECT_EQ(view.GetMainColor(8), 0);
}

TEST_F(ViewPropertiesTest, LightSchemeInvertsWhatTheGettersReturnOnly)
{
    TViewProperties view;
    view.SetColorSchemeByName(QStringLiteral("inverse"));
    EXPECT_TRUE(view.InverseColor);
    EXPECT_EQ(view.GetColorSchemeName(), QStringLiteral("INV"));
    // A getter returns 0xFFFFFF minus the stored colour: grid 0x3F3F3F gives 0xC0C0C0, main
    // 0x7FFF7F gives 0x800080. The fields keep the normal colours, so saving writes the flag alone
    // and no colour is inverted twice.
    EXPECT_EQ(view.GetBackgroundColor(), 0xFFFFFF);
    EXPECT_EQ(view.GetGridColor(), 0xC0C0C0);
    EXPECT_EQ(view.GetMainColor(0), 0x800080);
    EXPECT_EQ(view.GetMarkerAuxColor(0), 0xAA55AA);
    EXPECT_EQ(view.BackgroundColor, 0);
    EXPECT_EQ(view.GridColor, 0x3F3F3F);
    EXPECT_EQ(SavedKeys(view), QStringList{QStringLiteral("InverseColor")});

    // A name that is not known leaves the scheme as it was, here inverse.
    view.SetColorSchemeByName(QStringLiteral("DARK"));
    EXPECT_TRUE(view.InverseColor);
    view.SetColorSchemeByName(QStringLiteral("Normal"));
    EXPECT_FALSE(view.InverseColor);
    EXPECT_EQ(view.GetColorSchemeName(), QStringLiteral("NORM"));
    EXPECT_EQ(view.GetGridColor(), 0x3F3F3F);
}

TEST_F(ViewPropertiesTest, SavingWritesOnlyChangedKeysInTheirOrderAndKeepsOtherSections)
{
    WriteSetup("[Common]\r\nAnalyzer=3\r\n[ViewProperties]\r\nFontColor=1\r\n");
    TViewProperties view;
    EXPECT_EQ(view.FontColor, 1);
    // Back at the default, the value must lose its key in the file, not merely be skipped. It was
    // the only key, so the section goes too, while [Common] stays.
    view.FontColor = 0xC0C0C0;
    view.SaveSettings();
    {
        TFastIni ini(SetupFile());
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("ViewProperties")));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Common"), QStringLiteral("Analyzer"), 0), 3);
    }

    // Auxiliary colour before main colour on purpose: the keys must come out in the fixed order of
    // saving, not in the order of the changes.
    view.SetAuxColor(1, 0x123456);
    view.SetMainColor(1, 0x010203);
    view.SetDataWidth(2.5);
    view.SetValueDigits(6);
    view.IconSize = 40;
    view.Left = DefaultWindowLeft() + 5;
    view.SaveSettings();
    TFastIni ini(SetupFile());
    QStringList keys;
    ini.ReadSection(QStringLiteral("ViewProperties"), keys);
    EXPECT_EQ(keys, (QStringList{"MainColor1", "AuxColor1", "DataWidth", "ValueDigits", "IconSize",
                                 "Left"}));
    // Colours are stored as decimal text, 0x123456 as 1193046.
    EXPECT_EQ(ini.ReadString(QStringLiteral("ViewProperties"), QStringLiteral("AuxColor1"), {}),
              QString::number(0x123456));
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("ViewProperties"), QStringLiteral("DataWidth"), 0), 2.5);

    // A second object reads the file back, which shows that saving and loading agree on names and
    // formats.
    TViewProperties again;
    EXPECT_EQ(again.AuxColor[1], 0x123456);
    EXPECT_EQ(again.DataWidth, 2.5);
    EXPECT_EQ(again.ValueDigits, 6);
    EXPECT_EQ(again.IconSize, 40);
    EXPECT_EQ(again.Left, DefaultWindowLeft() + 5);
}

TEST_F(ViewPropertiesTest, MaximisedWindowKeepsItsBoundsUnreadAndUnwritten)
{
    TFastIni ini{QString()};
    const QString s = QStringLiteral("ViewProperties");
    ini.WriteInteger(s, QStringLiteral("WindowState"), 2);
    ini.WriteInteger(s, QStringLiteral("Left"), 11);
    ini.WriteInteger(s, QStringLiteral("Width"), 333);
    TViewProperties view;
    // Values unlike both the defaults and those in the ini, so that a bound read by mistake would
    // show.
    view.Left = 1;
    view.Width = 2;
    view.LoadFromIni(ini);
    EXPECT_EQ(view.WindowState, 2);
    EXPECT_EQ(view.Left, 1);
    EXPECT_EQ(view.Width, 2);
    // Left and Width differ from their defaults here and would be saved if the window were not
    // maximised (state 2).
    EXPECT_EQ(SavedKeys(view), QStringList{QStringLiteral("WindowState")});
}

TEST_F(ViewPropertiesTest, ValuesFromTheFileAreHeldToTheSetterRanges)
{
    // Loading applies the setters' limits: font sizes 8..24, value digits up to 8, argument digits
    // from 5, widths 1..4. So 1e300 becomes 4, 0 becomes 1, and 3.5 is inside and kept.
    WriteSetup("[ViewProperties]\r\nFontSize=0\r\nButtonFontSize=1000\r\nValueDigits=1000\r\n"
               "ArgumentDigits=-3\r\nDataWidth=1e300\r\nMemoryWidth=0\r\nGridWidth=3.5\r\n"
               "InverseColor=1\r\nGridColor=junk\r\n");
    TViewProperties view;
    EXPECT_EQ(view.FontSize, 8);
    EXPECT_EQ(view.ButtonFontSize, 24);
    EXPECT_EQ(view.ValueDigits, 8);
    EXPECT_EQ(view.ArgumentDigits, 5);
    EXPECT_EQ(view.DataWidth, 4);
    EXPECT_EQ(view.MemoryWidth, 1);
    EXPECT_EQ(view.GridWidth, 3.5);
    EXPECT_TRUE(view.InverseColor);
    EXPECT_EQ(view.GridColor, 0x3F3F3F); // unreadable: the default
    EXPECT_GT(view.ButtonHeight, 0);
}

TEST_F(ViewPropertiesTest, ResetAndLoadShowTheTopPanelAgain)
{
    TViewProperties view;
    int fired = 0;
    view.OnChange = [&](TViewProperties *) { ++fired; };
    view.SetTopPanelVisible(false);
    view.SetInverseColor(true);
    view.SetDataWidth(3);
    // Drops the calls made by the three setters, so that the reset is counted alone: one call for
    // all the values it puts back.
    fired = 0;
    view.ResetToDefaults();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(view.TopPanelVisible);
    EXPECT_FALSE(view.InverseColor);
    EXPECT_EQ(view.DataWidth, 1);
    // Written to the field, so that OnChange is not called and the count below stays at 1.
    view.TopPanelVisible = false;
    view.LoadFromIni(TFastIni{QString()});
    EXPECT_TRUE(view.TopPanelVisible);
    EXPECT_EQ(fired, 1); // loading fires nothing
}

TEST_F(ViewPropertiesTest, FullScreenDrivesTheMainWindowAndUpdateNeedsItVisible)
{
    TViewProperties view;
    // Without a main window the answer is no, even though EnableUpdate is true by default.
    EXPECT_FALSE(view.IsUpdateEnabled()); // no main window yet
    TFakeMainForm main;
    MainFormServices = &main;
    EXPECT_TRUE(view.IsUpdateEnabled());
    main.Visible = false;
    EXPECT_FALSE(view.IsUpdateEnabled());
    main.Visible = true;
    // The window is visible again, so the flag alone must now stop updates: both conditions are
    // needed.
    view.SetEnableUpdate(false);
    EXPECT_FALSE(view.IsUpdateEnabled());

    int fired = 0;
    view.OnChange = [&](TViewProperties *) { ++fired; };
    main.State = 0;
    view.SetFullScreen(true);
    // Entering full screen first keeps the window's state (0) in WindowState, then maximises the
    // window (2) and takes its border away (0). Leaving uses the kept state to put the window
    // back.
    EXPECT_EQ(view.WindowState, 0);
    EXPECT_EQ(main.State, 2);
    EXPECT_EQ(main.Border, 0);
    EXPECT_EQ(fired, 1);
    // Already in full screen: were this call to run the steps again, the kept state would become 2
    // and the window could not return to 0.
    view.SetFullScreen(true);
    EXPECT_EQ(fired, 1);
    view.SetFullScreen(false);
    EXPECT_EQ(main.State, 0);
    EXPECT_EQ(main.Border, 2);
    EXPECT_FALSE(view.FullScreen);
    EXPECT_EQ(fired, 2);
}

// The start-up gets the look settings even when the settings file cannot be
// read, and the reason to show the user.
TEST_F(ViewPropertiesTest, AnUnreadableSettingsFileGivesTheDefaultsAndTheReason)
{
    QDir().mkpath(SetupFile()); // "Setup.dat" is a folder
    // The constructor lets the error out. CreateViewProperties returns a usable object with the
    // defaults instead and hands the message back through its argument.
    EXPECT_THROW(TViewProperties view, EFOpenError);
    QString error;
    auto view = CreateViewProperties(error);
    ASSERT_TRUE(view);
    EXPECT_EQ(error, QStringLiteral("Cannot open file \"%1\". Is a directory").arg(SetupFile()));
    EXPECT_EQ(view->FontColor, 0xC0C0C0);
    EXPECT_EQ(view->GetMainColor(0), 0x7FFF7F);

    // A home folder that cannot be made: its parent is a file.
    QFile file(Data.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The environment is read on each creation, so changing it here is enough to move the home
    // folder for the next call.
    qputenv("XDG_DATA_HOME", file.fileName().toUtf8());
    view = CreateViewProperties(error);
    ASSERT_TRUE(view);
    EXPECT_EQ(error, QStringLiteral("Can not create directory \"VORM\" inside home directory. "
                                    "Cannot create folder \"%1\". Not a directory")
                         .arg(file.fileName()));
    EXPECT_EQ(view->GetMainColor(0), 0x7FFF7F);

    // A good file again: no error.
    qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    // The folder has to go first, or WriteSetup could not open a file of that name.
    QDir(SetupFile()).removeRecursively();
    WriteSetup("[ViewProperties]\r\nFontColor=1\r\n");
    view = CreateViewProperties(error);
    // The text of the failure before was still in the variable, so a successful creation must
    // clear it.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(view->FontColor, 1);
}

TEST_F(ViewPropertiesTest, AFailedSaveRaisesWithTheFileAndTheReason)
{
    TViewProperties view;
    view.IconSize = 40;
    // Made only after the view is built, since the constructor itself throws when a folder stands
    // in the file's place.
    QDir().mkpath(SetupFile() + QStringLiteral("/inside")); // "Setup.dat" is a folder
    try {
        view.SaveSettings();
        // Without this the test would pass when SaveSettings throws nothing, as the checks are in
        // the handler.
        ADD_FAILURE() << "the save reported success";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot open file \"%1\". Is a directory").arg(SetupFile()));
    }
}
