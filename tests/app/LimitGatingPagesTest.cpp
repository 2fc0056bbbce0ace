// The limit and ripple test pages, their table editors and files, and the
// gating page on the running program in demo mode; keypads, lists, the
// file browser and message boxes are answered through their seams.

#include "PageScript.h"
#include "ProgramFixture.h"

#include "AnalysisDialogUnit.h"
#include "GatingShapeUnit.h"
#include "GatingUnit.h"
#include "LbButton.h"
#include "LimitEditUnit.h"
#include "LimitLine.h"
#include "LimitListUnit.h"
#include "LimitTestUnit.h"
#include "MainHooks.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "RippleEditUnit.h"
#include "RippleTestUnit.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

// Tests the limit, ripple and gating pages against the active trace: each page is built directly
// on the main form, its panel, button and grid handlers are called like plain functions, and the
// outcome is read both from the trace's data and from the text the page shows. A handler that
// opens a dialog returns only after that dialog has ended, so the TModalScript that answers it
// must already exist when the handler is called. The digital panel flag and the file browser hook
// outlive a single test, so TearDown puts them back.
class LimitGatingPages : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        // When the wait fails, this leaves SetUp before the flag is saved. TearDown still runs
        // then and writes back the initial true of SavedDigitalPanel.
        ASSERT_TRUE(WaitForSweeps());
        SavedDigitalPanel = ViewProperties->UseDigitalPanel;
    }
    void TearDown() override
    {
        ViewProperties->UseDigitalPanel = SavedDigitalPanel;
        // The hook set in TableFilesRoundTrip captures that test's locals by reference, so it must
        // not survive into the next test.
        DriveListExecuteHook = nullptr;
        TProgramTest::TearDown();
    }
    // Looked up anew on every call, as are the two lines below, so the helpers follow whichever
    // trace is active. They need an active trace to exist.
    TMeasurement &Trace() { return *Form->GetActiveMeasurement(); }
    TLimitLine &Limit() { return *Trace().LimitLine; }
    TRippleLine &Ripple() { return *Trace().RippleLine; }
    bool SavedDigitalPanel = true;
};

TEST_F(LimitGatingPages, PagesTakeTheirSizes)
{
    const int g = ViewProperties->Gap;
    const int b = ViewProperties->ButtonHeight;
    TLimitTestFrm limit(Form);
    TRippleTestFrm ripple(Form);
    TLimitEditFrm limitEdit(Form);
    TRippleEditFrm rippleEdit(Form);
    int type = 1;
    TLimitListFrm types(Form, type);
    TGatingFrm gating(Form);
    TGatingShapeFrm shapes(Form);
    // Widths are measured in the page's own font, so the expected sizes follow the font in use
    // instead of being fixed pixel counts.
    const int w = limit.TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    const int h3 = limit.TextWidth(QStringLiteral("HHH"));
    const int h12 = limit.TextWidth(QString(12, QLatin1Char('H')));
    const int list = 2 * limit.TextWidth(QString(10, QLatin1Char('H'))) + 3 * g;
    struct TCase {
        TBaseForm *Page;
        const char *Title;
        int Width, Height;
        const char *Picture;
    };
    // Heights are sums of gaps and button heights. With a gap of 4 and a button height of 30, the
    // limit page is expected to be 9 * 4 + 8 * 30 = 276 high.
    const TCase cases[] = {
        {&limit, "Limit Test", w, 9 * g + 8 * b, "LimitTestPage"},
        {&ripple, "Ripple Test", w, 7 * g + 6 * b, "RippleTestPage"},
        {&limitEdit, "Edit Limit Line", h3 + 5 * h12 + 2 * g, 5 * g + 8 * b, "LimitEditPage"},
        {&rippleEdit, "Edit Ripple Limit", h3 + 4 * h12 + 2 * g, 5 * g + 8 * b, "RippleEditPage"},
        {&types, "Type", list, 4 * g + 5 * b, "LimitTypeList"},
        {&gating, "Gating", w, 8 * g + 7 * b, "GatingPage"},
        {&shapes, "Shape", list, 4 * g + 6 * b, "GatingShapeList"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(c.Page->TopPanel->Caption(), Translate(QLatin1String(c.Title)));
        EXPECT_EQ(c.Page->width(), c.Width);
        EXPECT_EQ(c.Page->height(), c.Height);
        Save(*c.Page, c.Picture);
    }
    // The list was constructed with type 1, so that row must be the selected one before anything
    // is clicked.
    EXPECT_EQ(types.sgList->Row(), 1);
    EXPECT_EQ(limitEdit.sgList->Cell(1, 0), Translate(QStringLiteral("Begin Stimulus")));
    EXPECT_EQ(rippleEdit.sgList->Cell(3, 0), Translate(QStringLiteral("Ripple Limit")));
}

TEST_F(LimitGatingPages, TestPagesSwitchAndOffset)
{
    TLimitTestFrm limit(Form);
    struct TCase {
        TPanel *Panel;
        bool *Value;
    };
    TRippleTestFrm ripple(Form);
    // The pointers lead straight to the trace's own flags, so a page that switched only its
    // display would fail.
    const TCase cases[] = {{limit.pnLimitTestValue, &Trace().LimitTest},
                           {limit.pnLimitLineValue, &Trace().ShowLimit},
                           {limit.pnFailSignValue, &Trace().ShowFailSign},
                           {ripple.pnRippleTestValue, &Trace().RippleTest},
                           {ripple.pnLimitLineValue, &Trace().ShowRippleLimit},
                           {ripple.pnFailSignValue, &Trace().ShowRippleFailSign}};
    for (const TCase &c : cases) {
        // The starting state is not fixed by the test, so the expectation is the opposite of
        // whatever the flag holds now.
        const bool before = *c.Value;
        c.Panel->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_EQ(*c.Value, !before);
        EXPECT_EQ(Text(c.Panel), OnOffText(!before));
    }
    {
        // Argument 1 selects the response offset and 0 the stimulus offset. The inner block limits
        // the script to this one keypad.
        TModalScript script(Type(QStringLiteral("2.5")));
        limit.pnOffsetMouseDown(1);
    }
    EXPECT_DOUBLE_EQ(Limit().ResponseOffset, 2.5);
    EXPECT_EQ(Text(limit.pnResponseOffsetValue),
              QLatin1Char(' ') + Trace().FormatResponseText(ViewProperties->ValueDigits, 2.5));
    // With the digital panel off no keypad answer is prepared, and the call must come back with
    // the stimulus offset still 0.
    ViewProperties->UseDigitalPanel = false;
    limit.pnOffsetMouseDown(0);
    EXPECT_DOUBLE_EQ(Limit().StimulusOffset, 0);
}

TEST_F(LimitGatingPages, LimitEditorBuildsTheTable)
{
    Limit().Clear();
    TLimitEditFrm page(Form);
    // The row count is the header plus one row per segment, but never below 2: an empty table
    // keeps a blank row to type into.
    EXPECT_EQ(page.sgList->RowCount(), 2) << "the header and one blank row";
    page.sgList->SetRow(1);
    page.sgList->SetCol(1);
    {
        TModalScript script(Type(QStringLiteral("1000")));
        page.sgListDblClick();
        EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TDigitalKeyboardFrm")});
    }
    ASSERT_EQ(Limit().SegmentCount(), 1) << "the blank row starts the first segment";
    EXPECT_DOUBLE_EQ(Limit().GetBegArgument(0), 1000);
    EXPECT_EQ(page.sgList->Cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(page.sgList->Cell(1, 1), Trace().FormatStimulusText(0, 1000));

    // Column 5 holds the limit type. Choosing entry 2 must store 2 in the segment and show its
    // name in the cell.
    page.sgList->SetCol(5);
    {
        TModalScript script(Choose(2));
        page.sgListDblClick();
    }
    EXPECT_EQ(Limit().GetLimitType(0), 2);
    EXPECT_EQ(page.sgList->Cell(5, 1), Translate(QStringLiteral("Max")));

    // Typing a digit opens the keypad with it.
    page.sgList->SetCol(3);
    QString typed;
    {
        // Only the text the keypad opened with matters here, so the script reads it and ends the
        // dialog without typing anything.
        TModalScript script([&](QDialog &d) {
            d.show();
            typed = static_cast<TDigitalKeyboardFrm &>(d).CommonEdit->text();
            return 2;
        });
        QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        // sendEvent delivers the key at once and returns after the grid has handled it, keypad
        // included, so the checks can follow directly.
        QApplication::sendEvent(page.sgList, &five);
        EXPECT_EQ(script.Runs.size(), 1);
    }
    EXPECT_EQ(typed, QStringLiteral("5"));

    // One segment plus two added makes 3, shown in 4 rows with the header. Deleting at row 2 then
    // leaves 2.
    page.btAddMouseDown();
    page.btAddMouseDown();
    EXPECT_EQ(Limit().SegmentCount(), 3);
    EXPECT_EQ(page.sgList->RowCount(), 4);
    page.sgList->SetRow(2);
    page.btDeleteMouseDown();
    EXPECT_EQ(Limit().SegmentCount(), 2);
    // Set to a nonzero value before clearing, so that an offset reset along with the segments
    // would be noticed.
    Limit().SetStimulusOffset(5);
    page.btClearMouseDown();
    EXPECT_EQ(Limit().SegmentCount(), 0);
    EXPECT_DOUBLE_EQ(Limit().StimulusOffset, 5) << "the offsets stay";
    EXPECT_EQ(page.sgList->RowCount(), 2);
    EXPECT_EQ(page.sgList->Cell(1, 1), QString());

    ViewProperties->UseDigitalPanel = false;
    page.sgList->SetRow(1);
    page.sgList->SetCol(2);
    // The script is there to record, not to answer: an empty Runs afterwards proves that no dialog
    // was opened with the digital panel off.
    TModalScript script([](QDialog &) { return 1; });
    page.sgListDblClick();
    EXPECT_EQ(Limit().SegmentCount(), 1) << "the blank row still starts a segment";
    EXPECT_TRUE(script.Runs.isEmpty());
}

TEST_F(LimitGatingPages, RippleEditorTogglesTheType)
{
    Ripple().Clear();
    Ripple().InsertSegment(0);
    // Type 7 is neither OFF (0) nor ON (1). The first double click must bring it to 0 and the
    // second to 1, so an unknown type is left by the ordinary toggle.
    Ripple().SetRippleType(0, 7);
    TRippleEditFrm page(Form);
    EXPECT_EQ(page.sgList->Cell(4, 1), QString()) << "an unknown type shows nothing";
    page.sgList->SetRow(1);
    page.sgList->SetCol(4);
    page.sgListDblClick();
    EXPECT_EQ(Ripple().GetRippleType(0), 0);
    EXPECT_EQ(page.sgList->Cell(4, 1), CommonWord(cwOFF));
    page.sgListDblClick();
    EXPECT_EQ(Ripple().GetRippleType(0), 1);
    EXPECT_EQ(page.sgList->Cell(4, 1), CommonWord(cwON));

    page.sgList->SetCol(1);
    // Starts at a value the check below cannot accept, so a keypad that never opens fails the
    // test.
    int family = -1;
    {
        TModalScript script([&](QDialog &d) {
            family = static_cast<TDigitalKeyboardFrm &>(d).Family();
            // Type returns a callable, which is applied to the same dialog once the family has
            // been noted.
            return Type(QStringLiteral("0.5"))(d);
        });
        page.sgList->SetCol(3);
        page.sgListDblClick();
    }
    EXPECT_EQ(family, 5);
    EXPECT_DOUBLE_EQ(Ripple().GetRippleLimit(0), 0.5);
}

TEST_F(LimitGatingPages, TableFilesRoundTrip)
{
    QTemporaryDir dir;
    QString offered;
    int browsed = 0;
    // Stands in for the file browser: it hands back the name in offered, and an empty name counts
    // as cancelling.
    DriveListExecuteHook = [&](const QString &, int kind, QString &fileName) {
        ++browsed;
        EXPECT_TRUE(kind == 7 || kind == 8);
        fileName = offered;
        return !offered.isEmpty();
    };
    int asked = 0;
    TMessageAnswer answer = idNo;
    QStringList errors;
    // Errors and questions are told apart by caption, so asked counts confirmations only and
    // errors collects the reported texts.
    SetMessageBoxHandler([&](const TMessageBoxRequest &r) {
        if (r.Caption == Translate(QStringLiteral("Error"))) {
            errors << r.Text;
            return idOk;
        }
        ++asked;
        EXPECT_EQ(r.Caption, Translate(QStringLiteral("Confirm")));
        return answer;
    });

    Limit().Clear();
    Limit().InsertSegment(0);
    Limit().SetBegValue(0, -3);
    TLimitEditFrm limit(Form);
    // Given without an extension, so that the save has to append .lim itself.
    offered = dir.path() + QStringLiteral("/mask");
    limit.btSaveMouseDown();
    const QString file = offered + QStringLiteral(".lim");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(asked, 0) << "a new name is written without asking";
    EXPECT_TRUE(limit.isVisible());

    // The trace now holds -9 while the file holds -3. Since the overwrite is answered with No, the
    // later restore must bring back -3; reading -9 would mean the file had been replaced.
    Limit().SetBegValue(0, -9);
    offered = file;
    limit.btSaveMouseDown();
    EXPECT_EQ(asked, 1);
    // From here on any confirmation is agreed to.
    answer = idYes;
    Limit().Clear();
    limit.btRestoreMouseDown();
    ASSERT_EQ(Limit().SegmentCount(), 1) << "No kept the saved file";
    EXPECT_DOUBLE_EQ(Limit().GetBegValue(0), -3);
    EXPECT_EQ(limit.sgList->RowCount(), 2);

    offered = dir.path() + QStringLiteral("/missing.lim");
    limit.btRestoreMouseDown();
    EXPECT_EQ(Limit().SegmentCount(), 1) << "a missing file changes nothing";
    ASSERT_EQ(errors.size(), 1) << "a missing file is named";
    // takeFirst also empties the list, so the size of 1 checked after the failed write counts that
    // error alone.
    EXPECT_TRUE(errors.takeFirst().startsWith(offered));
    // A file where the folder should be: the write must fail.
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    offered = blocker.fileName() + QStringLiteral("/x.lim");
    limit.btSaveMouseDown();
    EXPECT_EQ(errors.size(), 1) << "a failed write is reported";
    // A failed write must not leave the page marked busy.
    EXPECT_FALSE(limit.Busy);

    Ripple().Clear();
    Ripple().InsertSegment(0);
    Ripple().SetRippleLimit(0, 0.75);
    TRippleEditFrm ripple(Form);
    offered = dir.path() + QStringLiteral("/flat");
    ripple.btSaveMouseDown();
    Ripple().Clear();
    // The restore is offered the full name, including the ending that the save added.
    offered += QStringLiteral(".rlm");
    ripple.btRestoreMouseDown();
    ASSERT_EQ(Ripple().SegmentCount(), 1);
    EXPECT_DOUBLE_EQ(Ripple().GetRippleLimit(0), 0.75);
    offered.clear();
    ripple.btRestoreMouseDown();
    EXPECT_EQ(Ripple().SegmentCount(), 1) << "a cancelled browser changes nothing";
    // The handler refers to this test's locals and must be removed before they go out of scope.
    SetMessageBoxHandler({});
}

TEST_F(LimitGatingPages, GatingShowsAndSetsTheGate)
{
    Trace().SetMetricSystem(0);
    // A gate from -10 to 10 gives a span of 20, so the three texts below check the limits and the
    // derived width together.
    Trace().SetGatingStartInUnits(-10);
    Trace().SetGatingStopInUnits(10);
    TGatingFrm page(Form);
    auto unit = [](const char *number, const char *name) {
        QString text = QLatin1Char(' ') + QLatin1String(number);
        text += QLatin1Char(' ');
        text += Translate(QLatin1String(name));
        return text;
    };
    EXPECT_EQ(Text(page.pnStartValue), unit("-10", "ns"));
    EXPECT_EQ(Text(page.pnStopValue), unit("10", "ns"));
    EXPECT_EQ(Text(page.pnSpanValue), unit("20", "ns"));
    {
        TModalScript script(Type(QStringLiteral("4")));
        page.pnExtMouseDown(2);
    }
    EXPECT_NEAR(Trace().GetGatingCenterInUnits(), 4, 1e-9);
    EXPECT_EQ(Text(page.pnCenterValue), unit("4", "ns"));

    // Starting from 1, the handler call must give 0 and the press on the value panel must give 1
    // again, so both ways of switching are covered.
    Trace().SetGatingType(1);
    page.pnMouseDown(1);
    EXPECT_EQ(Trace().GatingType, 0);
    EXPECT_EQ(Text(page.pnTypeValue), Spaced("BandPass "));
    page.pnTypeValue->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(Trace().GatingType, 1);
    EXPECT_EQ(Text(page.pnTypeValue), Spaced("Notch "));

    Trace().SetGatingShape(1);
    int selected = -1;
    {
        // Notes the row selected on opening before choosing another: the list must start at the
        // current shape, 1, and the choice must set 2.
        TModalScript script([&](QDialog &d) {
            selected = static_cast<TPickListFrm &>(d).sgList->Row();
            return Choose(2)(d);
        });
        page.pnMouseDown(2);
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(Trace().GatingShape, 2);
    EXPECT_EQ(Text(page.pnShapeValue), Spaced("Wide"));
    const bool gating = Trace().EnableGating;
    page.pnMouseDown(0);
    EXPECT_EQ(Text(page.pnGatingValue), OnOffText(Trace().EnableGating));
    (void)gating;

    int result = 0;
    {
        TModalScript script([](QDialog &d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
            // Passes on the result that the page's own handling of Escape has set, so the 1
            // expected from ShowModal comes from the page and not from the script.
            return d.result();
        });
        result = page.ShowModal();
    }
    EXPECT_EQ(result, 1);
}

TEST_F(LimitGatingPages, AnalysisMenuRunsThePages)
{
    TAnalysisFrm menu(Form);
    // The menu has to be visible first, otherwise its hiding and its return could not be observed.
    menu.show();
    QStringList hidden;
    // One script serves all three pages. It runs while each page is open, which is the moment to
    // see whether the menu is hidden.
    TModalScript script([&](QDialog &d) {
        if (!menu.isVisible())
            hidden << QString::fromLatin1(d.metaObject()->className());
        return 1;
    });
    // Each press returns only when its page has closed, so the pages run one after another in this
    // order.
    for (TLbButton *b : {menu.btGating, menu.bt3LimitTest, menu.bt4RippleTest})
        b->OnMouseDown(nullptr, TMouseButton::mbLeft, {}, 0, 0);
    const QStringList pages{QStringLiteral("TGatingFrm"), QStringLiteral("TLimitTestFrm"),
                            QStringLiteral("TRippleTestFrm")};
    EXPECT_EQ(script.Runs, pages);
    EXPECT_EQ(hidden, pages) << "the menu steps aside meanwhile";
    EXPECT_TRUE(menu.isVisible());
}
