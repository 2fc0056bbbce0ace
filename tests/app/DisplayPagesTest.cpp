// The display, element colour and cycle-time pages on the running program:
// the keypad rows hold their values to the look settings' limits, the
// colours are stored as those of the dark scheme and reach the plots through
// the change event, the switches reach the main window, the channel window
// and the status bar, and Preset brings back the default look and bounds.

#include "ProgramFixture.h"

#include "ColorDialogUnit.h"
#include "CycleUnit.h"
#include "DigitalKeyboardUnit.h"
#include "DisplayDialogUnit.h"
#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "MainHooks.h"
#include "MeasureList.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "SoftKeyPages.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "WindowDefaults.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace
{

// One space and the translation, as the value panels show texts.
// Answers the next keypads with text typed and Ok; counts them.
struct TKeypadAnswer {
    // Takes over the modal runs for as long as the object lives. A keypad gets the text and a
    // press of Ok, and any other dialog is left as it is and reports its current result. Only one
    // handler is set at a time, so two of these objects must not overlap.
    explicit TKeypadAnswer(const QString &text)
    {
        SetModalRunHandler([this, text](QDialog &dialog) {
            if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&dialog)) {
                ++Count;
                // The text has to be in the edit before the press, which takes it over.
                keypad->CommonEdit->setText(text);
                Press(keypad->btApply);
            }
            return dialog.result();
        });
    }
    // The handler holds a pointer to this object, so it must be removed before the object goes.
    ~TKeypadAnswer() { SetModalRunHandler({}); }
    int Count = 0;
};

// Pixels of one colour in an image.
int CountPixels(const QImage &image, TColor color)
{
    // The colour goes through ToQColor to get the channel order of QImage pixels. The masks below
    // drop the alpha byte, so only red, green and blue are compared.
    const QRgb rgb = ToQColor(color).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu);
    return n;
}

} // namespace

// Runs each test with sweeps going and a display page open without a modal loop. Tests press its
// panels directly and answer any modal dialog or colour picker through the two handlers.
class DisplayPages : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        ASSERT_TRUE(WaitForSweeps());
        Look = ViewProperties;
        Page = new TDisplayFrm(Form);
        Page->show();
    }
    void TearDown() override
    {
        // The handlers go first, since tests install lambdas that refer to their own locals, which
        // no longer exist here. The page is deleted while the main window it was made with is
        // still there.
        SetColorPickHandler({});
        SetModalRunHandler({});
        delete Page.data();
        TProgramTest::TearDown();
    }

    TDrawingPlane &Plane() { return *Form->GetActiveView()->GetDrawingPlane(); }
    QImage Plot()
    {
        // Draws at once instead of waiting for a paint event, so the image shows the look settings
        // as they are now.
        Plane().PaintPlot();
        return Plane().BackBuffer();
    }
    // Picks color for the colour button with tag on a fresh colour page.
    void PickElementColor(int tag, TColor color)
    {
        // Stands in for the colour dialog. The colour is passed by reference, first as the one
        // offered and then as the one picked, and returning true means Ok.
        SetColorPickHandler([color](QWidget *, TColor &c) {
            c = color;
            return true;
        });
        TColorFrm colors(Form);
        colors.btColorMouseDown(tag);
        SetColorPickHandler({});
    }

    TViewProperties *Look = nullptr;
    // A QPointer, because a test may delete the page itself; it then turns null and the delete in
    // TearDown does nothing.
    QPointer<TDisplayFrm> Page;
};

TEST_F(DisplayPages, TheSoftKeyOpensOnePageShowingTheLook)
{
    // The fixture's own page would be counted below, so it is removed before the soft key is
    // tried.
    delete Page.data();
    ASSERT_TRUE(Form->IsCloseAllowed());
    // The second press must find the page already open and not add another.
    for (int press = 0; press < 2; ++press) {
        // The click acts on the hovered key, so the index has to be set before each click.
        Form->LeftPanel()->SetHoverIndex(6);
        Form->LeftPanelClick();
    }
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TDisplayFrm"));
    ASSERT_EQ(pages.size(), 1);
    // Handing the page to the fixture lets TearDown delete it.
    Page = static_cast<TDisplayFrm *>(pages.front());
    EXPECT_EQ(Page->TopPanel->Caption(), Translate(QStringLiteral("Display")));
    EXPECT_EQ(Page->pnFrequencyLabel->Caption(), Spaced("Frequency / Distance Label"));
    EXPECT_EQ(Page->pnFontSizeValue->Caption(), QStringLiteral(" 11"));
    EXPECT_EQ(Page->pnLineWidthValue->Caption(), QStringLiteral(" 1"));
    EXPECT_EQ(Page->pnUpdateValue->Caption(), Spaced("ON"));
    EXPECT_EQ(Page->pnFixedGridValue->Caption(), Spaced("OFF"));
    // An unknown class name gives a null page.
    EXPECT_EQ(CreateSettingsPage(QStringLiteral("TNoSuchFrm"), Form), nullptr);
}

TEST_F(DisplayPages, FontSizeIsTruncatedLimitedAndRelaysTheLargerPage)
{
    struct TCase {
        const char *Typed;
        int Stored;
    };
    const int smallWidth = Page->width();
    // Sizes run from 8 to 24 and fractions are cut, not rounded: 12.7 gives 12, 30 gives 24 and 3
    // gives 8. One entry sets both the general and the button font.
    for (const TCase &c : {TCase{"12.7", 12}, TCase{"30", 24}, TCase{"3", 8}}) {
        TKeypadAnswer answer(QLatin1String(c.Typed));
        Press(Page->pnFontSizeValue);
        EXPECT_EQ(answer.Count, 1) << c.Typed;
        EXPECT_EQ(Look->GetFontSize(), c.Stored) << c.Typed;
        EXPECT_EQ(Look->GetButtonFontSize(), c.Stored) << c.Typed;
        EXPECT_EQ(Page->pnFontSizeValue->Caption(), QLatin1Char(' ') + QString::number(c.Stored));
        if (c.Stored == 24) {
            EXPECT_GT(Page->width(), smallWidth);
        }
    }
    EXPECT_FALSE(Page->Busy);

    // The size in force changes nothing, not even the other font's size.
    Look->SetButtonFontSize(10);
    // The last case left the size at 8. Entering 8 again must return before the button font, now
    // 10, is overwritten.
    Page->SetFontSizeFromKeypad(8);
    EXPECT_EQ(Look->GetButtonFontSize(), 10);
}

TEST_F(DisplayPages, WidthsSetDataAndMemoryOrGridWithinTheirLimits)
{
    struct TCase {
        TPanel *Row;
        const char *Typed;
        double Data, Memory, Grid;
    };
    // The rows build on each other, since the settings are not reset between them. Line width sets
    // data and memory together and is held to at least 1. Grid width is cut and limited on its
    // own: 2.9 gives 2 and 9 gives 4, while the lines stay at 1.
    const TCase cases[] = {
        {Page->pnLineWidthValue, "3", 3, 3, 1},
        {Page->pnLineWidthValue, "0", 1, 1, 1},
        {Page->pnGridWidthValue, "2.9", 1, 1, 2},
        {Page->pnGridWidthValue, "9", 1, 1, 4},
    };
    for (const TCase &c : cases) {
        TKeypadAnswer answer(QLatin1String(c.Typed));
        Press(c.Row);
        EXPECT_EQ(Look->GetDataWidth(), c.Data) << c.Typed;
        EXPECT_EQ(Look->GetMemoryWidth(), c.Memory) << c.Typed;
        EXPECT_EQ(Look->GetGridWidth(), c.Grid) << c.Typed;
    }
    EXPECT_EQ(Page->pnGridWidthValue->Caption(), QStringLiteral(" 4"));

    // Without the keypad setting the rows open nothing.
    Look->UseDigitalPanel = false;
    // A fresh answer starts its count at 0, so any keypad that opened would show up below, and its
    // 2 would show up in the data width.
    TKeypadAnswer answer(QStringLiteral("2"));
    Press(Page->pnLineWidth);
    Press(Page->pnFontSize);
    EXPECT_EQ(answer.Count, 0);
    EXPECT_EQ(Look->GetDataWidth(), 1);
}

TEST_F(DisplayPages, SwitchesReachTheirOwners)
{
    Press(Page->pnFrequencyLabelValue);
    // The stored flag is the reverse of the row's text: the label is disabled when the row reads
    // OFF.
    EXPECT_TRUE(Form->DisableFrequencyLabel());
    EXPECT_EQ(Page->pnFrequencyLabelValue->Caption(), Spaced("OFF"));
    // Some presses go to the row's name panel and others to its value panel, as both must work the
    // switch.
    Press(Page->pnFixedGrid);
    EXPECT_TRUE(Form->FixedGrid());
    EXPECT_EQ(Page->pnFixedGridValue->Caption(), Spaced("ON"));
    Press(Page->pnTopValue);
    EXPECT_FALSE(Look->TopPanelVisible);
    EXPECT_EQ(Page->pnTopValue->Caption(), Spaced("OFF"));
    Press(Page->pnLabel);
    EXPECT_TRUE(Form->GetActiveView()->ShowCaption);
    EXPECT_EQ(Page->pnLabelValue->Caption(), Spaced("ON"));
    Press(Page->pnInvertColorValue);
    EXPECT_TRUE(Look->InverseColor);
    EXPECT_EQ(Page->pnInvertColorValue->Caption(), Spaced("ON"));
}

TEST_F(DisplayPages, UpdateOffFreezesThePlots)
{
    Press(Page->pnUpdateValue);
    EXPECT_FALSE(Look->EnableUpdate);
    EXPECT_EQ(Page->pnUpdateValue->Caption(), Spaced("OFF"));
    // A repaint asked for while updating was on may still come.
    ASSERT_TRUE(PumpUntil([this] { return !Form->GetActiveView()->IsRepaintPending(); }, 2000));
    // Read only once no repaint is pending, so any rise during the next two sweeps would come from
    // the sweeps themselves.
    const int paints = Plane().InvalidateCount();
    ASSERT_TRUE(WaitForSweeps(2));
    EXPECT_EQ(Plane().InvalidateCount(), paints);

    Press(Page->pnUpdate);
    EXPECT_EQ(Page->pnUpdateValue->Caption(), Spaced("ON"));
    // With updating on again, sweeps must reach the plot; this also shows that the still count
    // above was due to the switch.
    ASSERT_TRUE(WaitForSweeps(2));
    EXPECT_GT(Plane().InvalidateCount(), paints);
}

TEST_F(DisplayPages, EditStoresTheTitleOnOkOnly)
{
    TRangeView *view = Form->GetActiveView();
    view->SetMeasCaption(QStringLiteral("Old"));
    // The cancelling run comes first, while the title is still Old. In the other order the
    // accepted title would hide a cancel that stores.
    for (const int answer : {2, 1}) {
        SetModalRunHandler([answer](QDialog &dialog) {
            auto *keyboard = qobject_cast<TVirtualKeyboardFrm *>(&dialog);
            // A fatal assertion can't be used in a lambda that returns a value, so a wrong dialog
            // is reported here and the null pointer is guarded below.
            EXPECT_NE(keyboard, nullptr);
            if (keyboard)
                keyboard->CommonEdit->setText(QStringLiteral("Filter 7"));
            if (keyboard && answer == 1)
                Press(keyboard->btApply);
            return answer;
        });
        Press(Page->btEdit);
        EXPECT_EQ(view->MeasCaption,
                  answer == 1 ? QStringLiteral("Filter 7") : QStringLiteral("Old"));
        EXPECT_FALSE(Page->Busy);
    }
}

TEST_F(DisplayPages, InverseGridColourIsStoredForTheDarkSchemeAndDrawnAsPicked)
{
    // Set before picking, because the scheme in force decides whether a picked colour is inverted
    // before it is stored.
    Look->SetInverseColor(true);
    const TColor shownBackground = 0x204080;
    PickElementColor(TColorFrm::ceBackground, shownBackground);
    EXPECT_EQ(Look->BackgroundColor, InvertColor(shownBackground));
    // Other parts of the plot may be white already, so the grid is judged by the gain. The
    // background was changed first so that it adds no white.
    const int whiteBefore = CountPixels(Plot(), 0xFFFFFF);

    PickElementColor(TColorFrm::ceGrid, 0xFFFFFF);
    // White picked in the inverse scheme is stored as black, and the getter turns it back into the
    // white that is drawn.
    EXPECT_EQ(Look->GridColor, 0x000000);
    EXPECT_EQ(Look->GetGridColor(), 0xFFFFFF);
    const QImage plot = Plot();
    EXPECT_GT(CountPixels(plot, 0xFFFFFF), whiteBefore + 200);
    EXPECT_GT(CountPixels(plot, shownBackground), 1000);
}

TEST_F(DisplayPages, BackgroundRepaintsThePlotsThroughTheChangeEvent)
{
    // Lets paints already queued run before the count is taken, so they are not credited to the
    // colour change.
    QCoreApplication::processEvents();
    const int paints = Plane().InvalidateCount();
    PickElementColor(TColorFrm::ceBackground, 0x00FF00);
    EXPECT_EQ(Look->BackgroundColor, 0x00FF00);
    // No events are processed here after the pick, so the repaint request must be made during the
    // pick itself.
    EXPECT_GT(Plane().InvalidateCount(), paints);
    EXPECT_GT(CountPixels(Plot(), 0x00FF00), 1000);

    // A cancelled dialog changes nothing.
    SetColorPickHandler([](QWidget *, TColor &) { return false; });
    TColorFrm colors(Form);
    colors.btColorMouseDown(TColorFrm::ceBackground);
    EXPECT_EQ(Look->BackgroundColor, 0x00FF00);
}

TEST_F(DisplayPages, ColourPageEditsTheActiveTracesColours)
{
    TMeasureList *traces = Form->GetActiveMeasureList();
    traces->AddMeasurement(MeasS21, 0);
    // Makes the first trace active whatever adding the second one did, so the page starts from a
    // known trace.
    traces->SetActive(0);
    ASSERT_EQ(traces->Count(), 2);
    // Kept to prove that editing the second trace leaves the first one's colour alone.
    const TColor first = Look->MainColor[0];
    TColorFrm colors(Form);
    colors.show();
    EXPECT_EQ(colors.pnActiveTraceValue->Caption(), QStringLiteral(" 1"));
    Press(colors.pnActiveTrace);
    EXPECT_EQ(traces->ActiveMeasurement, 1);
    EXPECT_EQ(colors.pnActiveTraceValue->Caption(), QStringLiteral(" 2"));

    struct TCase {
        int Tag;
        TColor Picked;
        // A function and not a value, because the setting must be read after the pick.
        std::function<TColor()> Stored;
    };
    // Data, memory and marker colours belong to a trace and are looked up at index 1, the active
    // one. The axis, font and button colours are shared. Each case has its own colour, so one
    // stored in the wrong place is noticed.
    const TCase cases[] = {
        {TColorFrm::ceData, 0x123456, [&] { return Look->MainColor[1]; }},
        {TColorFrm::ceMemory, 0x234567, [&] { return Look->AuxColor[1]; }},
        {TColorFrm::ceMarker, 0x345678, [&] { return Look->MarkerColor[1]; }},
        {TColorFrm::ceXAxis, 0x456789, [&] { return Look->XAxisColor; }},
        {TColorFrm::ceFont, 0x56789A, [&] { return Look->FontColor; }},
        {TColorFrm::ceButton, 0x6789AB, [&] { return Look->ButtonColor; }},
    };
    for (const TCase &c : cases) {
        // Stays at -1 if the picker never opens, so the check below shows that the page offered a
        // colour.
        TColor offered = -1;
        SetColorPickHandler([&](QWidget *, TColor &color) {
            offered = color;
            color = c.Picked;
            return true;
        });
        colors.btColorMouseDown(c.Tag);
        EXPECT_EQ(c.Stored(), c.Picked) << c.Tag;
        EXPECT_NE(offered, -1) << c.Tag;
    }
    EXPECT_EQ(Look->MainColor[0], first);

    // Active Trace wraps to the first trace.
    Press(colors.pnActiveTraceValue);
    EXPECT_EQ(traces->ActiveMeasurement, 0);
    QPixmap picture = colors.grab();
    EXPECT_TRUE(picture.save(QStringLiteral(VORM_PICTURE_DIR "/ColorPage.png")));
}

TEST_F(DisplayPages, PresetRestoresTheDefaultLookAndBounds)
{
    // Each setting checked below is first moved off its default, so Preset has to restore it.
    Look->SetFontSize(20);
    Look->SetDataWidth(3);
    Look->SetInverseColor(true);
    Look->SetGridColor(0x112233);
    Form->setGeometry(10, 10, 400, 300);
    Press(Page->btPreset);
    EXPECT_EQ(Look->GetFontSize(), 11);
    EXPECT_EQ(Look->GetDataWidth(), 1);
    EXPECT_FALSE(Look->InverseColor);
    EXPECT_EQ(Look->GridColor, 0x3F3F3F);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The window keeps its minimum width; the top (give or take the frame)
    // and the height are the default ones; the wider window moves left as
    // far as it must to stay on the screen.
    const QRect bounds = DefaultWindowRect(screen ? screen->size() : QSize(1920, 1080));
    const QRect frame = Form->frameGeometry();
    // The tolerance is the height of the title bar and borders, the difference between the frame
    // and the client area.
    EXPECT_NEAR(Form->y(), bounds.top(), frame.height() - Form->height());
    EXPECT_EQ(Form->height(), bounds.height());
    EXPECT_GE(Form->width(), bounds.width());
    const QRect area = screen->availableGeometry();
    EXPECT_TRUE(area.contains(frame));
    // The frame ending exactly at the right edge shows that the window moved no further left than
    // needed.
    EXPECT_EQ(frame.right(), area.right());
    // The open page must show the restored values without being reopened.
    EXPECT_EQ(Page->pnFontSizeValue->Caption(), QStringLiteral(" 11"));
    EXPECT_EQ(Page->pnInvertColorValue->Caption(), Spaced("OFF"));
}

TEST_F(DisplayPages, SubPagesKeepThePageBusyAndTheColourPageHidesIt)
{
    std::vector<QString> opened;
    // Runs in place of the modal loop, so it sees the display page just as it is while a sub-page
    // is open: busy both times, hidden for the colour page but still visible for the cycle page.
    SetModalRunHandler([&](QDialog &dialog) {
        opened.push_back(QString::fromLatin1(dialog.metaObject()->className()));
        EXPECT_TRUE(Page->Busy);
        EXPECT_EQ(Page->isVisible(), opened.back() != QStringLiteral("TColorFrm"));
        return 1;
    });
    Press(Page->btColor);
    Press(Page->btCycle);
    EXPECT_EQ(opened,
              (std::vector<QString>{QStringLiteral("TColorFrm"), QStringLiteral("TCycleFrm")}));
    // Busy must be cleared and the page shown again once the sub-pages have returned.
    EXPECT_FALSE(Page->Busy);
    EXPECT_TRUE(Page->isVisible());
}

TEST_F(DisplayPages, ScreenshotsDarkAndInverse)
{
    EXPECT_TRUE(Page->grab().save(QStringLiteral(VORM_PICTURE_DIR "/DisplayPage-dark.png")));
    Press(Page->pnInvertColor);
    EXPECT_TRUE(Page->grab().save(QStringLiteral(VORM_PICTURE_DIR "/DisplayPage-inverse.png")));
}

// Kept apart from the display fixture, so these tests run without a display page open.
class CyclePage : public TProgramTest
{
};

TEST_F(CyclePage, SwitchDrivesTheStatusBarMethodAlternatesRestartMarksStale)
{
    ASSERT_TRUE(WaitForSweeps());
    TCycleFrm page(Form);
    page.show();
    EXPECT_EQ(page.pnCycleTimeValue->Caption(), Spaced("OFF"));
    EXPECT_FALSE(Form->StatusItem(QStringLiteral("lbSweepTime")).Shown);
    // One press has to change three places: the scanner's setting, the status bar item and the
    // row's own text.
    Press(page.pnCycleTimeValue);
    EXPECT_TRUE(Scanner->DysplaySweepTime);
    EXPECT_TRUE(Form->StatusItem(QStringLiteral("lbSweepTime")).Shown);
    EXPECT_EQ(page.pnCycleTimeValue->Caption(), Spaced("ON"));

    // Two presses go to method 1 and back to 0, so the key toggles and the text follows the
    // number.
    for (const auto &[method, text] : {std::pair{1, "Max Hold"}, std::pair{0, "Averaging"}}) {
        Press(page.pnMethod);
        EXPECT_EQ(Scanner->SweepTimeMethod, method);
        EXPECT_EQ(page.pnMethodValue->Caption(), Spaced(text));
    }

    ASSERT_TRUE(WaitForSweeps(2));
    // Must be false here, so that the true after the press can only come from Restart.
    EXPECT_FALSE(Scanner->SweepTimeReset);
    Press(page.btRestart);
    EXPECT_TRUE(Scanner->SweepTimeReset);

    // Settings changed elsewhere show at once.
    Scanner->SetDisplaySweepTime(false);
    EXPECT_EQ(page.pnCycleTimeValue->Caption(), Spaced("OFF"));
    EXPECT_FALSE(Form->StatusItem(QStringLiteral("lbSweepTime")).Shown);
}
