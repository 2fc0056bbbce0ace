// The settings pages on the running program: stimulus, segment table,
// output power, port extension and averaging. Keypads are answered through
// the modal-run seam (text typed, then Enter or Escape); every page reads
// and writes the active channel or trace anew.

#include "ProgramFixture.h"

#include "AverageDialogUnit.h"
#include "DeviceDM.h"
#include "DigitalKeyboardUnit.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "MainHooks.h"
#include "Measurement.h"
#include "Panel.h"
#include "PointsListUnit.h"
#include "PortExtensionDialogUnit.h"
#include "PowerModeListUnit.h"
#include "RightPanelFrame.h"
#include "SegmentListUnit.h"
#include "SoftKeyPages.h"
#include "StimulusDialogUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace
{

// What the keypads were shown and how many opened.
struct TKeypadLog {
    // Counts keypads since the last reset. The handler compares it with zero before adding one, so
    // the other fields describe the first keypad alone; a test that wants a fresh record assigns
    // Keypads = {} first.
    int Count = 0;
    QString FirstField; // the field as the first keypad showed it
    QString Caption;
    // Sampled from the page while its keypad is open. It stays false when AnswerKeypads was given
    // no page, so false alone doesn't prove that the page was idle.
    bool PageBusy = false;
};

// Shared ground for the page tests. A test installs a modal-run handler, calls a page's mouse
// handler directly and then reads three places: the log of what opened, the channel or trace, and
// the panel texts. The handler stays in force until it is replaced, so one AnswerKeypads call can
// serve several clicks.
class StimulusPages : public TProgramTest
{
protected:
    // The base set-up runs first because the lines after it already use Device and ViewProperties.
    // The keypad is switched on for every test; those that check the pages without it switch it
    // off themselves.
    void SetUp() override
    {
        TProgramTest::SetUp();
        SavedModel = Device->ModelIndex;
        SavedDigital = ViewProperties->UseDigitalPanel;
        ViewProperties->UseDigitalPanel = true;
    }

    // The handlers hold this fixture and, in some tests, references to locals of a test body that
    // has already returned, so they are removed before anything else can call them. The two saved
    // settings go back only if Program is set, and before the base class tears down.
    void TearDown() override
    {
        SetModalRunHandler({});
        DriveListExecuteHook = nullptr;
        if (Program) {
            Device->ModelIndex = SavedModel;
            ViewProperties->UseDigitalPanel = SavedDigital;
        }
        TProgramTest::TearDown();
    }

    // Looks the active channel up on every call, so a test never works on a reference kept from an
    // earlier active channel.
    TRange &Range() { return *Form->GetActiveRange(); }

    // Every keypad gets text typed over its value (none: left as shown),
    // then Enter, or Escape when cancel is set; other dialogs close with 2.
    void AnswerKeypads(const QString &text, bool cancel = false, TBaseForm *page = nullptr)
    {
        // Text, flag and page pointer are captured by value, so the arguments may be temporaries.
        // The page itself must still exist whenever a keypad opens under this handler.
        SetModalRunHandler([this, text, cancel, page](QDialog &dialog) {
            auto *pad = qobject_cast<TDigitalKeyboardFrm *>(&dialog);
            if (!pad) {
                Others << QString::fromLatin1(dialog.metaObject()->className());
                return 2;
            }
            if (Keypads.Count++ == 0) {
                pad->show();
                // Read after show() and before the setText below, so the log holds what the keypad
                // itself displayed and not the text of the test.
                Keypads.FirstField = pad->CommonEdit->text();
                Keypads.Caption = pad->TopPanel->Caption();
                Keypads.PageBusy = page && page->Busy;
            }
            // The test is for a null string, not an empty one: QString() leaves the field as it
            // is, while a non-null empty string would clear it.
            if (!text.isNull())
                pad->CommonEdit->setText(text);
            // The key goes to the edit field as a user's would, and the keypad's own handling of
            // it sets the result returned below. The handler never decides itself whether the
            // entry is accepted.
            QTest::keyClick(pad->CommonEdit, cancel ? Qt::Key_Escape : Qt::Key_Return);
            return dialog.result();
        });
    }

    // Shows the page, and leaves it shown, then writes its picture. The directory is a string
    // literal set at build time; if the file can't be written there, the calling test fails but
    // goes on.
    void Snap(QWidget &page, const char *name)
    {
        page.show();
        EXPECT_TRUE(page.grab().save(QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name)));
    }

    TKeypadLog Keypads;
    QStringList Others; // class names of the other dialogs shown modally
    int SavedModel = 0;
    bool SavedDigital = true;
};

// A text of the program in the language in force.
QString T(const char *english)
{
    // Expected texts pass through the same translation as the program's, so the comparisons don't
    // depend on the language in force. The argument is read as Latin-1.
    return Translate(QLatin1String(english));
}

// A number followed by a unit name in the language in force.
QString U(const char *number, const char *unit)
{
    // Only the unit is translated; the number is taken as written. U("250", "MHz") gives "250 MHz"
    // where the unit's translation is unchanged.
    return QLatin1String(number) + QLatin1Char(' ') + T(unit);
}

QStringList Words(std::initializer_list<const char *> english)
{
    QStringList words;
    for (const char *w : english)
        words << T(w);
    return words;
}

// Presses and releases the mouse over a soft key of a button bar.
void ClickSoftKey(TButtonPanel &bar, int index)
{
    // Grabbing the paint box forces it to paint, so the key's bounds are read after a paint even
    // if the bar has not been drawn on screen yet.
    bar.PaintBox->grab();
    const TRect r = bar.Button(index).Bounds;
    const int x = (r.Left + r.Right) / 2;
    const int y = (r.Top + r.Bottom) / 2;
    // The bar's handlers are called directly with the centre of the key, in the coordinates of
    // Bounds; no mouse event passes through Qt. Both calls use the same point, so press and
    // release fall on the same key.
    bar.PaintBoxMouseDown(Qt::LeftButton, x, y);
    bar.PaintBoxMouseUp(Qt::LeftButton, x, y);
}

// A keypad editor of a page, the text typed into it and what the channel
// then holds.
struct TEditorCase {
    int Editor;
    const char *Typed;
    // A plain function pointer, so the lambdas in the case tables must not capture anything; the
    // channel comes in as the argument.
    double (*Read)(const TRange &);
    double Expected;
};

QString TrimmedText(const TPanel *panel)
{
    // The first character is dropped unchecked. A caption without the leading space would lose its
    // first letter and the comparison would fail.
    return panel->Caption().mid(1); // one space leads every panel text
}

} // namespace

// ---- stimulus ----

TEST_F(StimulusPages, StimulusKeypadsWriteTheActiveChannel)
{
    // The rows build on each other, because the channel keeps each value. The last centre of 250
    // and span of 50 leave the channel at 225 to 275 MHz, which the cancel check below relies on;
    // reordering the rows changes that start value.
    const TEditorCase cases[] = {
        {TStimulusFrm::edStart, "100", [](const TRange &r) { return r.MinFrequency; }, 100},
        {TStimulusFrm::edStop, "300", [](const TRange &r) { return r.MaxFrequency; }, 300},
        {TStimulusFrm::edCenter, "250", [](const TRange &r) { return r.CenterFrequency(); }, 250},
        {TStimulusFrm::edSpan, "50", [](const TRange &r) { return r.Span(); }, 50},
        {TStimulusFrm::edMeasureDelay, "2", [](const TRange &r) { return r.CommonDelay; }, 2},
    };
    TStimulusFrm page(Form);
    for (const TEditorCase &c : cases) {
        Keypads = {};
        AnswerKeypads(QLatin1String(c.Typed), false, &page);
        page.pnMouseDown(c.Editor);
        EXPECT_EQ(Keypads.Count, 1) << c.Typed;
        // The page must be busy while its keypad is open and free again once the mouse handler has
        // returned.
        EXPECT_TRUE(Keypads.PageBusy);
        EXPECT_FALSE(page.Busy);
        EXPECT_NEAR(c.Read(Range()), c.Expected, 1e-9) << c.Typed;
    }
    // The centre still reads 250 after the span entry, so entering a span keeps the centre and
    // moves both ends.
    EXPECT_EQ(TrimmedText(page.pnCenterValue), U("250", "MHz"));
    EXPECT_EQ(TrimmedText(page.pnSpanValue), U("50", "MHz"));
    EXPECT_EQ(TrimmedText(page.pnMeasureDelayValue), U("2", "ms"));

    // A cancelled keypad writes nothing.
    Keypads = {};
    // 400 is typed before Escape, so the check shows that typed text is discarded. The start
    // remains 250 - 50 / 2 = 225.
    AnswerKeypads(QStringLiteral("400"), true);
    page.pnMouseDown(TStimulusFrm::edStart);
    EXPECT_EQ(Keypads.Count, 1);
    EXPECT_DOUBLE_EQ(Range().MinFrequency, 225);
}

// Outside zero span the sweep time reads "Auto" and a click on it opens no keypad; in zero span
// the same click does. Only the label panel is disabled, the value panel stays enabled.
TEST_F(StimulusPages, StimulusSweepTimeOnlyInZeroSpan)
{
    TStimulusFrm page(Form);
    ASSERT_FALSE(Range().IsZeroSpan());
    EXPECT_EQ(TrimmedText(page.pnSweepTimeValue), T("Auto"));
    EXPECT_FALSE(page.pnSweepTime->isEnabled());
    EXPECT_TRUE(page.pnSweepTimeValue->isEnabled());
    AnswerKeypads(QStringLiteral("0.5"));
    page.pnMouseDown(TStimulusFrm::edSweepTime);
    EXPECT_EQ(Keypads.Count, 0);

    Range().SetSpan(0);
    ASSERT_TRUE(Range().IsZeroSpan());
    EXPECT_TRUE(page.pnSweepTime->isEnabled()); // refreshed by the channel's change
    page.pnMouseDown(TStimulusFrm::edSweepTime);
    // The handler set before the refused click is still in force and types 0.5 here. The count was
    // 0 until now, so 1 means this click alone opened a keypad.
    EXPECT_EQ(Keypads.Count, 1);
    // 0.5 s typed reaches the channel as 500 ms (which it fits to its
    // delay grid): setting 500 again changes nothing.
    const double stored = Range().ZeroSpanDuration();
    // The tolerance of 1 ms allows for the fitting to the delay grid. The step that follows shows
    // the fitting is stable: storing 500 again gives exactly the same duration.
    EXPECT_NEAR(stored, 500, 1);
    Range().SetZeroSpanDuration(500);
    EXPECT_DOUBLE_EQ(Range().ZeroSpanDuration(), stored);
    EXPECT_TRUE(TrimmedText(page.pnSweepTimeValue).startsWith(QStringLiteral("500")));
    EXPECT_TRUE(TrimmedText(page.pnSweepTimeValue).endsWith(T("ms")));
}

TEST_F(StimulusPages, StimulusWithoutKeypadStillOpensListsAndSubPages)
{
    ViewProperties->UseDigitalPanel = false;
    // Zero span makes the sweep time editable, so that editor too can only be held back by the
    // keypad setting and not by the span.
    Range().SetSpan(0);
    TStimulusFrm page(Form);
    page.show();
    AnswerKeypads(QString());
    // Walks every editor by number, which relies on the ed constants running from 0 to edCount
    // without gaps.
    for (int e = 0; e < TStimulusFrm::edCount; ++e)
        page.pnMouseDown(e);
    EXPECT_EQ(Keypads.Count, 0);

    // Gathers the state over all the dialogs: one that opens while the page is visible or not busy
    // turns it false for good. It would also stay true if nothing opened, so the list of names
    // checked below is needed with it.
    bool hidden = true;
    SetModalRunHandler([&](QDialog &dialog) {
        hidden = hidden && !page.isVisible() && page.Busy;
        Others << QString::fromLatin1(dialog.metaObject()->className());
        return 2;
    });
    page.pnPointsMouseDown();
    page.pnIFBWMouseDown();
    page.pnPowerMouseDown();
    page.pnSweepTypeMouseDown();
    page.btSegmentTableMouseDown(); // LIN: the button is disabled
    Range().SetSweepType(SweepSegm);
    EXPECT_TRUE(page.btSegmentTable->Enabled());
    page.btSegmentTableMouseDown();
    // The exact list also proves the refused click: the segment table was clicked twice but
    // appears once, after the sweep type became SweepSegm.
    EXPECT_EQ(Others, QStringList({"TPointsListFrm", "TIFBWListFrm", "TPowerModeListFrm",
                                   "TSweepTypeListFrm", "TSegmentListFrm"}));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(page.Busy);
}

TEST_F(StimulusPages, StimulusSweepTypeTextAndSegmentButton)
{
    struct TCase {
        int Type;
        const char *Text;
        bool Segment;
    };
    // The segment sweep comes first, so the rows after it check that the button is switched off
    // again and not merely that it starts disabled.
    const TCase cases[] = {{SweepSegm, "Segment", true},
                           {SweepLin, "Lin Freq", false},
                           {SweepLog, "Log Freq", false}};
    TStimulusFrm page(Form);
    for (const TCase &c : cases) {
        Range().SetSweepType(c.Type);
        page.UpdateValues();
        EXPECT_EQ(TrimmedText(page.pnSweepTypeValue), T(c.Text));
        EXPECT_EQ(page.btSegmentTable->Enabled(), c.Segment) << c.Text;
    }
}

TEST_F(StimulusPages, PowerTextsOfStimulusAndPowerPages)
{
    // Word: the text both pages show instead of a level (RF off only on
    // the stimulus page); else the level, with ", typ." where marked.
    struct TCase {
        // Level is read only when Word is null, so each row fills one of the two and leaves the
        // other null.
        int Model;
        double Power;
        bool RFOff, Low;
        const char *Level;
        bool StimulusTyp, PageTyp;
        const char *Word;
    };
    // The two pages mark "typ." by different rules, hence two flags. Model 8 at 5 dBm reads "5
    // dBm, typ." on the stimulus page but "5 dBm" on the power page. On model 17 the mark is
    // absent at -22 and present at -26, so the level matters as well as the model.
    const TCase cases[] = {
        {7, -40, false, false, "-40", true, true, nullptr},
        {7, -10, false, false, "-10", false, false, nullptr},
        {6, 0, false, false, "0", true, true, nullptr},
        {8, 5, false, false, "5", true, false, nullptr},
        {9, -16, false, false, "-16", true, false, nullptr},
        {16, 0, false, false, "0", false, false, nullptr},
        {16, -21, false, false, "-21", true, false, nullptr},
        {17, -22, false, false, "-22", false, false, nullptr},
        {17, -26, false, false, "-26", true, false, nullptr},
        {2, 0, false, true, nullptr, false, false, "Rated"},
        {10, 0, false, false, nullptr, false, false, "Rated"},
        {4, 0, false, true, nullptr, false, false, "Low"},
        {0, 0, false, false, nullptr, false, false, "High"},
    };
    for (const TCase &c : cases) {
        Device->ModelIndex = c.Model;
        Range().OutputPower = c.Power; // the text only, whatever the model's range
        Scanner->RFOff = c.RFOff;
        Scanner->LowPower = c.Low;
        const QString level = c.Word ? T(c.Word) : U(c.Level, "dBm");
        EXPECT_EQ(TStimulusFrm::PowerText(), c.StimulusTyp ? level + T(", typ.") : level)
            << c.Model << " " << c.Power;
        EXPECT_EQ(TPowerModeListFrm::PowerText(), c.PageTyp ? level + T(", typ.") : level)
            << c.Model << " " << c.Power;
    }
    // RF off: the stimulus page says so whatever the model.
    Scanner->RFOff = true;
    // Covers models that otherwise show a word (0 and 2) and models that show a level (7 and 16),
    // so RF off must win over both.
    for (int model : {0, 2, 7, 16}) {
        Device->ModelIndex = model;
        EXPECT_EQ(TStimulusFrm::PowerText(), T("RF Off")) << model;
    }
    // The TearDown of this class puts back only the model and the keypad setting, so the RF flag
    // is reset here.
    Scanner->RFOff = false;
}

TEST_F(StimulusPages, StimulusKeyOpensThePageThatFollowsRemoteChanges)
{
    ClickSoftKey(*Form->RightPanel(), 0);
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TStimulusFrm"));
    // Must stop the test on failure, because first() on an empty list is not allowed.
    ASSERT_EQ(pages.size(), 1);
    auto *page = static_cast<TStimulusFrm *>(pages.first());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->TopPanel->Caption(), T("Stimulus"));
    // Changed on the channel, behind the page's back and with no UpdateValues call, so the new
    // text shows that the page follows the channel by itself.
    Range().SetStartFrequency(123.5);
    EXPECT_EQ(TrimmedText(page->pnStartValue), U("123.5", "MHz"));
    Range().SetPointCount(51);
    EXPECT_EQ(TrimmedText(page->pnPointsValue), QStringLiteral("51"));
    Snap(*page, "SettingsStimulus.png");
    page->btOkMouseDown();
    // A deferred delete normally waits for the event loop, which a test body doesn't return to.
    // Sending those events now destroys the closed page, and the page pointer must not be used
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FindPages(QStringLiteral("TStimulusFrm")).isEmpty());
}

// ---- segment table ----

class SegmentPage : public StimulusPages
{
protected:
    // Model 8 is one of those whose page shows the list power switch. With all three list flags
    // off, each test starts from the four basic columns, and the column numbers used below count
    // from there.
    void SetUp() override
    {
        StimulusPages::SetUp();
        Device->ModelIndex = 8;
        Range().SetSegmentListIFBW(false);
        Range().SetSegmentListDelay(false);
        Range().SetSegmentListPower(false);
    }

    static QStringList Header(const TSegmentListFrm &page)
    {
        QStringList header;
        // Cell takes the column first and the row second; row 0 is the header.
        for (int c = 0; c < page.sgList->ColCount(); ++c)
            header << page.sgList->Cell(c, 0);
        return header;
    }
};

TEST_F(SegmentPage, ColumnsFollowTheListFlags)
{
    TSegmentListFrm page(Form);
    EXPECT_EQ(Header(page), Words({"", "Start", "Stop", "Points"}));
    page.pnListDelayValueMouseDown();
    page.pnListPowerMouseDown();
    EXPECT_EQ(Header(page), Words({"", "Start", "Stop", "Points", "Delay", "Power"}));
    EXPECT_EQ(TrimmedText(page.pnListDelayValue), T("ON"));
    EXPECT_EQ(TrimmedText(page.pnListIFBWValue), T("OFF"));

    // A double click in the last column edits the power of that segment.
    AnswerKeypads(QStringLiteral("-5"));
    page.sgList->SetRow(1);
    // Column 5 is Power only while Delay is on and IFBW is off: number, Start, Stop, Points,
    // Delay, Power. Row 1 is segment 0, as the header takes row 0.
    page.sgList->SetCol(5);
    page.sgListDblClick();
    EXPECT_EQ(Keypads.Caption, T("Power"));
    EXPECT_DOUBLE_EQ(Range().SegmentPower(0), -5);
    EXPECT_EQ(page.sgList->Cell(5, 1), U("-5", "dBm"));

    page.pnListIFBWValueMouseDown();
    EXPECT_EQ(page.sgList->ColCount(), 7);
    // The width with all seven columns, kept to show that the columns share the room: the first
    // and last value columns are equal here, and they grow once Delay is gone.
    const int spread = page.sgList->ColWidth(1);
    EXPECT_EQ(page.sgList->ColWidth(6), spread);
    Snap(page, "SettingsSegmentTable7.png");
    page.pnListDelayValueMouseDown();
    EXPECT_EQ(Header(page), Words({"", "Start", "Stop", "Points", "IFBW", "Power"}));
    EXPECT_GT(page.sgList->ColWidth(1), spread);

    // Written as a plain field and not through a setter, so the page is refreshed by hand before
    // its header is read.
    Range().SegmentCenterPriority = true;
    page.UpdateValues();
    EXPECT_EQ(Header(page).mid(0, 3), Words({"", "Center", "Span"}));
}

TEST_F(SegmentPage, HeaderAndNumberColumnDoNothing)
{
    TSegmentListFrm page(Form);
    AnswerKeypads(QStringLiteral("7"));
    // The header row cannot be selected; the number column can.
    page.sgList->SetRow(0);
    EXPECT_EQ(page.sgList->Row(), 1);
    page.sgList->SetCol(0);
    page.sgListDblClick();
    EXPECT_EQ(Keypads.Count, 0);
}

TEST_F(SegmentPage, TypingStartsTheEntryAndTheSelectionMovesDown)
{
    // A second segment is needed so that the selection has a row to move down to; with the header
    // that makes three rows. The 20 points differ from the 5 typed later, so the write is visible.
    ASSERT_TRUE(Range().InsertSegment(0));
    Range().SetSegmentPoints(0, 20);
    TSegmentListFrm page(Form);
    ASSERT_EQ(page.sgList->RowCount(), 3);
    page.sgList->SetRow(1);
    page.sgList->SetCol(3);
    AnswerKeypads(QString()); // the entry as typed
    int key = '5';
    // The key is passed by reference and set to 0 once the grid has used it. The digit itself
    // becomes the first character of the entry, so the keypad opens with "5" and not with the old
    // 20.
    page.sgListKeyDown(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Keypads.FirstField, QStringLiteral("5"));
    EXPECT_EQ(Range().SegmentPoints(0), 5);
    EXPECT_EQ(page.sgList->Row(), 2);

    // In the last row the selection stays; letters start nothing.
    Keypads = {};
    key = 'A';
    page.sgListKeyDown(key);
    EXPECT_EQ(Keypads.Count, 0);
    AnswerKeypads(QStringLiteral("12.9"));
    page.sgListDblClick();
    // The fraction is cut off, not rounded: 12.9 gives 12 points. Row 2 is segment 1.
    EXPECT_EQ(Range().SegmentPoints(1), 12);
    EXPECT_EQ(page.sgList->Row(), 2);
}

TEST_F(SegmentPage, AddDeleteAndTheListPowerSwitch)
{
    TSegmentListFrm page(Form);
    page.sgList->SetRow(1);
    page.btAddMouseDown();
    EXPECT_EQ(Range().SegmentCount(), 2);
    EXPECT_EQ(page.sgList->RowCount(), 3);
    page.btDeleteMouseDown();
    page.btDeleteMouseDown(); // the last segment stays
    EXPECT_EQ(Range().SegmentCount(), 1);
    EXPECT_EQ(page.sgList->RowCount(), 2);

    // The list power switch belongs to models 6 to 9; 4 and 16 lie outside on either side. Each
    // page must be shown first, because a child of a hidden widget never counts as visible.
    for (int model : {4, 6, 9, 16}) {
        Device->ModelIndex = model;
        TSegmentListFrm shown(Form);
        shown.show();
        EXPECT_EQ(shown.pnListPower->isVisible(), model >= 6 && model <= 9) << model;
    }
}

TEST_F(SegmentPage, SaveAppendsTheExtensionAndAsksBeforeReplacing)
{
    QString answer = QStringLiteral("mytable");
    QStringList captions;
    // Stands in for the drive list: it supplies the file name and returns true for an accepted
    // choice. It holds answer by reference, so changing that string changes what the next save or
    // recall receives.
    DriveListExecuteHook = [&](const QString &caption, int kind, QString &name) {
        captions << caption;
        EXPECT_EQ(kind, TSegmentListFrm::SegmentFileKind);
        name = answer;
        return true;
    };
    TSegmentListFrm page(Form);
    Range().SetSegmentPoints(0, 33);
    page.btSaveMouseDown();
    const QString path = MakeHomeFileName(QStringLiteral("Segment"), QStringLiteral("mytable.seg"),
                                          QStringLiteral(".seg"), false);
    ASSERT_TRUE(QFileInfo::exists(path));
    // The first save finds no file of that name, so nothing may be asked.
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(page.Busy);

    // Over the existing file: asked; No writes nothing.
    SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
        Boxes.push_back(request);
        return idNo;
    });
    // The table now differs from the saved file. The refused save must leave 33 in the file, and
    // the recall below proves it by bringing 33 back and not 44.
    Range().SetSegmentPoints(0, 44);
    page.btSaveMouseDown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, T("Confirm"));
    EXPECT_EQ(Boxes[0].Text,
              QStringLiteral("mytable.seg") + T(" already exist.") + QStringLiteral("\n\r") +
                  T("Do you want to replace it?"));
    EXPECT_EQ(Boxes[0].Buttons, mbYesNo);

    // Recall brings the saved table back; a missing name changes nothing
    // and is named in the error box.
    page.btRecallMouseDown();
    EXPECT_EQ(Range().SegmentPoints(0), 33);
    EXPECT_EQ(page.sgList->Cell(3, 1), QStringLiteral("33"));
    answer = QStringLiteral("nothing-here");
    // A value different from the saved 33, so a recall that wrongly loaded anything would show.
    Range().SetSegmentPoints(0, 40);
    page.btRecallMouseDown();
    EXPECT_EQ(Range().SegmentPoints(0), 40);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_TRUE(Boxes[1].Text.contains(QStringLiteral("nothing-here")))
        << Boxes[1].Text.toStdString();
    // Two saves and two recalls, in order. The captions are compared without translation, as the
    // hook receives them in English.
    EXPECT_EQ(captions, QStringList({"Save Segment Table", "Save Segment Table", "Recall",
                                     "Recall"}));
}

// ---- output power ----

TEST_F(StimulusPages, OutputPowerStepsAndSwitches)
{
    struct TCase {
        int Model;
        double From;
        int Presses; // negative: "-"
        double Expected;
    };
    // The step depends on the model: 0.25 dB on models 7 and 8, 1 dB on 6 and 16. Three presses of
    // "-" on model 7 give -10 - 3 * 0.25 = -10.75.
    const TCase cases[] = {
        {7, -10, -3, -10.75},
        {6, -10, 1, -9},
        {8, -10, 2, -9.5},
        {16, -10, -1, -11},
        {8, 100, 1, 100}, // clamped first; "+" at the top keeps it
    };
    for (const TCase &c : cases) {
        Device->ModelIndex = c.Model;
        Range().SetOutputPower(c.From);
        // Read back after the setter has clamped the value, so the top of the range need not be
        // written into the table.
        const double start = Range().OutputPower;
        TPowerModeListFrm page(Form);
        page.show();
        EXPECT_TRUE(page.btPowerPlus->isVisible());
        for (int i = 0; i < std::abs(c.Presses); ++i)
            page.btPowerMouseDown(c.Presses < 0 ? -1 : 1);
        // A start above 50 marks the clamping row, whose Expected of 100 is not used; the level
        // must simply stay where the clamp put it.
        const double expected = c.From > 50 ? start : c.Expected;
        EXPECT_NEAR(Range().OutputPower, expected, 1e-9) << c.Model;
        EXPECT_EQ(TrimmedText(page.pnOutputPowerValue), TPowerModeListFrm::PowerText());
    }

    // Fixed levels: no step keys; the panel switches High and Low.
    Device->ModelIndex = 0;
    // Sets a known state first, because the clicks below only toggle between the two levels.
    Scanner->SetLowPower(false);
    TPowerModeListFrm page(Form);
    page.show();
    EXPECT_FALSE(page.btPowerMinus->isVisible());
    EXPECT_FALSE(page.btPowerPlus->isVisible());
    EXPECT_EQ(TrimmedText(page.pnOutputPowerValue), T("High"));
    page.pnOutputPowerMouseDown();
    EXPECT_EQ(TrimmedText(page.pnOutputPowerValue), T("Low"));
    page.pnOutputPowerMouseDown();
    EXPECT_EQ(TrimmedText(page.pnOutputPowerValue), T("High"));

    // The RF switch, and the stimulus page's word for it.
    EXPECT_EQ(TrimmedText(page.pnRFOutValue), T("ON"));
    page.pnRFOutMouseDown();
    EXPECT_EQ(TrimmedText(page.pnRFOutValue), T("OFF"));
    EXPECT_EQ(TStimulusFrm::PowerText(), T("RF Off"));
    Snap(page, "SettingsPowerFixed.png");
    page.pnRFOutMouseDown();
    EXPECT_EQ(TrimmedText(page.pnRFOutValue), T("ON"));
}

TEST_F(StimulusPages, OutputPowerKeypadOnAdjustableModels)
{
    Device->ModelIndex = 9;
    TPowerModeListFrm page(Form);
    AnswerKeypads(QStringLiteral("-7.333"));
    page.pnOutputPowerMouseDown();
    EXPECT_EQ(Keypads.Caption, T("Output Power"));
    // The third decimal doesn't reach the channel: -7.333 typed is stored and shown as -7.33.
    EXPECT_NEAR(Range().OutputPower, -7.33, 1e-9);
    EXPECT_EQ(TrimmedText(page.pnOutputPowerValue), U("-7.33", "dBm"));
    Snap(page, "SettingsPower.png");

    ViewProperties->UseDigitalPanel = false;
    Keypads = {};
    page.pnOutputPowerMouseDown();
    EXPECT_EQ(Keypads.Count, 0);
}

// ---- port extension ----

TEST_F(StimulusPages, PortExtensionStepKeysAndTheirRepeat)
{
    struct TCase {
        double FromPs;
        bool Plus;
        double ExpectedPs;
    };
    // The step follows the size of the value and the result lands on a multiple of it. From 123
    // the step is 10 and "+" gives 130, not 133; from 5 it is 0.1. The smallest step is 0.01,
    // which takes 0 up to 0.01 and 0.01 back to 0.
    const TCase cases[] = {{0, true, 0.01}, {123, true, 130}, {5, true, 5.1}, {5, false, 4.9},
                           {0.01, false, 0}};
    TPortExtensionFrm page(Form);
    for (const TCase &c : cases) {
        page.SetExtensionPs(c.FromPs);
        // The press itself makes the step. The release follows at once, before the timer can add
        // another.
        page.btPlusMinusMouseDown(c.Plus ? page.btExtPlus : page.btExtMinus);
        page.btPlusMinusMouseUp();
        EXPECT_NEAR(TPortExtensionFrm::ExtensionPs(), c.ExpectedPs, 1e-6) << c.FromPs;
    }
    page.SetExtensionPs(10);
    EXPECT_EQ(TrimmedText(page.pnExtensionPortValue), U("10", "ps"));

    // Held: the first repeat after 1000 ms, then every 100 ms; releasing
    // or leaving the key stops it.
    page.SetExtensionPs(0);
    page.btPlusMinusMouseDown(page.btExtPlus);
    EXPECT_TRUE(page.Timer()->isActive());
    EXPECT_EQ(page.Timer()->interval(), 1000);
    // The tick is called directly, so the test needn't wait for the timer. The press and two ticks
    // make three steps of 0.01, hence 0.03 below.
    page.RepeatTimer();
    EXPECT_EQ(page.Timer()->interval(), 100);
    page.RepeatTimer();
    EXPECT_NEAR(TPortExtensionFrm::ExtensionPs(), 0.03, 1e-6);
    page.btPlusMinusMouseExit();
    EXPECT_FALSE(page.Timer()->isActive());
    page.btPlusMinusMouseDown(page.btExtMinus);
    EXPECT_EQ(page.RepeatDirection(), TPortExtensionFrm::rpMinus);
    page.btPlusMinusMouseUp();
    EXPECT_FALSE(page.Timer()->isActive());
    page.btPlusMinusMouseDown(&page); // not a step key: the next tick stops
    page.RepeatTimer();
    EXPECT_FALSE(page.Timer()->isActive());
    // The press on the minus key took 0.03 to 0.02; the press on the page and its tick changed
    // nothing.
    EXPECT_NEAR(TPortExtensionFrm::ExtensionPs(), 0.02, 1e-6);
}

TEST_F(StimulusPages, PortExtensionValuesAreStoredWhileSwitchedOff)
{
    Range().SetPortExtensionsEnabled(false);
    TPortExtensionFrm page(Form);
    // The extension is typed in picoseconds but held in seconds, so 25 becomes 25e-12. The other
    // entries are stored as typed.
    const TEditorCase cases[] = {
        {TPortExtensionFrm::edExtension, "25", [](const TRange &r) { return r.PortExtension(0); },
         25e-12},
        {TPortExtensionFrm::edLoss1, "1.5", [](const TRange &r) { return r.SelectedExtLoss1(); },
         1.5},
        {TPortExtensionFrm::edLoss2, "2", [](const TRange &r) { return r.SelectedExtLoss2(); }, 2},
        {TPortExtensionFrm::edFreq1, "500", [](const TRange &r) { return r.SelectedExtFreq1(); },
         500},
        {TPortExtensionFrm::edFreq2, "900", [](const TRange &r) { return r.SelectedExtFreq2(); },
         900},
        {TPortExtensionFrm::edLossAtDC, "0.5",
         [](const TRange &r) { return r.SelectedExtLossAtDC(); }, 0.5},
    };
    for (const TEditorCase &c : cases) {
        Keypads = {};
        AnswerKeypads(QLatin1String(c.Typed));
        page.pnMouseDown(c.Editor);
        EXPECT_EQ(Keypads.Count, 1);
        // The tolerance must be far below 25e-12; with 1e-9 a stored extension of 0 would pass as
        // well.
        EXPECT_NEAR(c.Read(Range()), c.Expected, 1e-15) << c.Typed;
    }
    // Entering values must not switch the extension on; that takes the separate click below, and
    // the switch for loss 1 leaves loss 2 off.
    EXPECT_FALSE(Range().PortExtensionsEnabled);
    EXPECT_EQ(TrimmedText(page.pnExtensionPortValue), U("25", "ps"));
    EXPECT_EQ(TrimmedText(page.pnFreq1Value), U("500", "MHz"));
    page.pnPortExtensionMouseDown();
    page.pnLoss1OnMouseDown();
    EXPECT_TRUE(Range().PortExtensionsEnabled);
    EXPECT_TRUE(Range().SelectedExtLoss1Enabled());
    EXPECT_FALSE(Range().SelectedExtLoss2Enabled());
    EXPECT_EQ(TrimmedText(page.pnPortExtensionValue), T("ON"));
    EXPECT_EQ(TrimmedText(page.pnLoss1OnValue), T("ON"));
    Snap(page, "SettingsPortExtension.png");

    // The auto button opens the auto port extension dialog.
    Others.clear();
    // The handler from the last table row is still installed. This dialog is not a keypad, so its
    // class name goes into Others.
    page.btAutoPortExtMouseDown();
    EXPECT_EQ(Others, QStringList{QStringLiteral("TAutoExtensionFrm")});
}

// ---- averaging ----

TEST_F(StimulusPages, AveragingFactorAndApertureEntries)
{
    struct TCase {
        int Editor;
        const char *Typed;
        double Expected;
        const char *Shown;
    };
    // The factor is cut to a whole number and held within 1 to 999: 12.7 gives 12, 0 gives 1 and
    // 5000 gives 999. The aperture keeps its fraction but stops at 20 %.
    const TCase cases[] = {
        {TAveragingFrm::edFactor, "12.7", 12, "12"},
        {TAveragingFrm::edFactor, "0", 1, "1"},
        {TAveragingFrm::edFactor, "5000", 999, "999"},
        {TAveragingFrm::edAperture, "30", 20, "20 %"},
        {TAveragingFrm::edAperture, "2.5", 2.5, "2.5 %"},
    };
    TAveragingFrm page(Form);
    for (const TCase &c : cases) {
        AnswerKeypads(QLatin1String(c.Typed));
        page.pnValueMouseDown(c.Editor);
        if (c.Editor == TAveragingFrm::edFactor) {
            EXPECT_EQ(Range().AverageFactor, c.Expected) << c.Typed;
            EXPECT_EQ(TrimmedText(page.pnAvFactorValue), QLatin1String(c.Shown));
        } else {
            // The aperture belongs to the active trace, whereas the averaging factor belongs to
            // the channel.
            EXPECT_DOUBLE_EQ(Form->GetActiveMeasurement()->SmoAperture, c.Expected) << c.Typed;
            EXPECT_EQ(TrimmedText(page.pnSmApertureValue), QLatin1String(c.Shown));
        }
    }
    ViewProperties->UseDigitalPanel = false;
    Keypads = {};
    page.pnValueMouseDown(TAveragingFrm::edFactor);
    page.pnValueMouseDown(TAveragingFrm::edAperture);
    EXPECT_EQ(Keypads.Count, 0);
}

TEST_F(StimulusPages, AverageKeyOpensThePageWhoseSwitchesWriteAtOnce)
{
    ClickSoftKey(*Form->LeftPanel(), 1);
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TAveragingFrm"));
    ASSERT_EQ(pages.size(), 1);
    auto *page = static_cast<TAveragingFrm *>(pages.first());
    TMeasurement &trace = *Form->GetActiveMeasurement();
    // The starting states are noted and the checks ask only for the opposite, so the test doesn't
    // depend on the defaults.
    const bool averaging = Range().AverageEnabled;
    const bool smoothing = trace.Smoothing;
    page->pnAverageValueMouseDown();
    page->pnSmoothingValueMouseDown();
    EXPECT_NE(Range().AverageEnabled, averaging);
    EXPECT_NE(trace.Smoothing, smoothing);
    page->UpdateValues();
    EXPECT_EQ(TrimmedText(page->pnAverageValue), averaging ? T("OFF") : T("ON"));
    EXPECT_EQ(TrimmedText(page->pnSmoothingValue), smoothing ? T("OFF") : T("ON"));

    // The IF bandwidth list opens over the page, which stays visible.
    ViewProperties->UseDigitalPanel = false;
    bool visible = false;
    SetModalRunHandler([&](QDialog &dialog) {
        // Unlike the stimulus page, which hides while a list is open, this page must stay visible,
        // though it is busy in the same way.
        visible = page->isVisible() && page->Busy;
        Others << QString::fromLatin1(dialog.metaObject()->className());
        return 2;
    });
    page->pnIFBWValueMouseDown();
    EXPECT_EQ(Others, QStringList({"TIFBWListFrm"}));
    EXPECT_TRUE(visible);
    Range().SetIFBandwidth(1000);
    // 1000 Hz is shown as "1 kHz", and the text follows the channel without a call to
    // UpdateValues.
    EXPECT_EQ(TrimmedText(page->pnIFBWValue), U("1", "kHz"));
    Snap(*page, "SettingsAverage.png");
    page->btOkMouseDown();
}

// ---- closing ----

TEST_F(StimulusPages, EnterEscapeAndBreakCloseEveryPageWithOk)
{
    const char *pages[] = {"TStimulusFrm", "TSegmentListFrm", "TPowerModeListFrm",
                           "TPortExtensionFrm", "TAveragingFrm"};
    for (const char *name : pages)
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Cancel}) {
            // Each key gets a page of its own, owned here and deleted at the end of the pass, so
            // no result carries over from the key before.
            std::unique_ptr<TBaseForm> page(CreateSettingsPage(QLatin1String(name), Form));
            ASSERT_NE(page, nullptr) << name;
            SetModalRunHandler([key](QDialog &dialog) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                // sendEvent delivers the key before it returns, so the result read next is the one
                // this key produced.
                QApplication::sendEvent(&dialog, &press);
                return dialog.result();
            });
            // Escape must give 1 as well. QDialog alone would reject on Escape with 0, so the
            // pages have to handle that key themselves.
            EXPECT_EQ(page->ShowModal(), 1) << name << " " << key;
        }
    // An unknown page name yields a null pointer, which callers must check before use.
    EXPECT_EQ(CreateSettingsPage(QStringLiteral("TNoSuchFrm"), Form), nullptr);
}
