// The main window's soft-key bars: layout by size, swipes, hints, the
// Trigger Event button, and what the top bar's buttons do to the model and
// to state files.

#include "PageFixture.h"

#include "CalRanges.h"
#include "DialogSeams.h"
#include "DriveListUnit.h"
#include "HintUnit.h"
#include "LanguageDM.h"
#include "LeftPanelFrame.h"
#include "MainHooks.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "RightPanelFrame.h"
#include "TopPanelFrame.h"
#include "ViewPropertiesDM.h"

#include <QFile>
#include <QFileInfo>

namespace
{

// Painting is what fills in Bounds, so the bar must have been grabbed since its last change of
// size or width; otherwise the point belongs to an older layout.
QPoint Centre(const TButtonPanel &bar, int index)
{
    const TRect &r = bar.Button(index).Bounds;
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// Paints the bar so that its buttons have their places, then presses and
// releases the left mouse button over button index.
void Click(TButtonPanel &bar, int index)
{
    bar.PaintBox->grab();
    const QPoint p = Centre(bar, index);
    // A fatal failure here leaves only this helper, not the calling test: the button is then not
    // pressed, the index is printed and the caller's later checks run on an unchanged model.
    ASSERT_FALSE(bar.Button(index).Bounds.IsEmpty()) << index;
    bar.PaintBoxMouseDown(Qt::LeftButton, p.x(), p.y());
    bar.PaintBoxMouseUp(Qt::LeftButton, p.x(), p.y());
}

// A button left out of the layout has empty Bounds, so counting the others gives the number on
// screen. Like Centre it needs a painted bar.
int ShownButtons(const TButtonPanel &bar)
{
    int shown = 0;
    for (int i = 0; i < bar.ButtonCount(); ++i)
        shown += bar.Button(i).Bounds.IsEmpty() ? 0 : 1;
    return shown;
}

} // namespace

class ButtonBars : public TProgramTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides the Form that the next step waits on.
        // If the window is not ready in time, the fatal failure keeps the test body from running.
        TProgramTest::SetUp();
        ASSERT_TRUE(PumpUntil([this] { return Form->IsCloseAllowed(); }, 5000));
        // From here on the program's file dialogs are answered with BrowserAnswer and logged in
        // BrowserCalls. Both are handed over once, so a test changes the answer by assigning the
        // member before it clicks.
        InstallBrowserStandIn(BrowserAnswer, BrowserCalls);
    }
    void TearDown() override
    {
        DriveListExecuteHook = nullptr;
        TProgramTest::TearDown();
    }

    // Records the hover index at every click event of the bar, then lets
    // the main window handle it.
    void RecordClicks(TButtonPanel &bar)
    {
        // The main window's handler is copied before it is replaced; reading OnButtonClick inside
        // the lambda would make it call itself. Wrapping the same bar twice would record each
        // click twice.
        auto handler = bar.OnButtonClick;
        bar.OnButtonClick = [this, &bar, handler](void *sender) {
            Clicks.push_back(bar.HoverIndex());
            handler(sender);
        };
    }

    QString BrowserAnswer;
    // The title and the number passed with each request, such as "Save State" with 2 or "Save
    // Data" with 1.
    std::vector<std::pair<QString, int>> BrowserCalls;
    // The hover index at each click event, in order; -1 means that the event came with no button
    // under the mouse, as it does after a swipe.
    std::vector<int> Clicks;
};

TEST_F(ButtonBars, ShortBarShowsOnlyTheButtonsThatFitAndHiddenOnesCannotBeHit)
{
    // Heights are derived from the configured cell size, so the cases hold for whatever size is
    // set.
    const int cell = ViewProperties->GlyphCellSize;
    struct TCase {
        int Height;
        int Shown;
    };
    // A button takes cell + 2 pixels of height. With a cell of 40, for example, a bar of 127
    // pixels shows 3 buttons, one of 41 shows none, and one of 840 has room to spare but stops at
    // 7.
    for (const TCase &c :
         {TCase{3 * (cell + 2) + 1, 3}, TCase{cell + 1, 0}, TCase{20 * (cell + 2), 7}}) {
        // A separate bar without a parent can be given any height, which the main window's layout
        // would not leave to the test.
        TLeftPanel bar(nullptr);
        bar.resize(150, c.Height);
        bar.show();
        bar.PaintBox->grab();
        EXPECT_EQ(ShownButtons(bar), c.Shown) << c.Height;
        // Where the first hidden button would be, nothing is under the mouse.
        const int y = 4 + c.Shown * (cell + 2) + cell / 2;
        // With a cell of 40 and 3 buttons shown, y is 4 + 126 + 20 = 150, below the 127 pixel bar.
        // With all 7 shown it is 318, inside the bar but under the last button.
        bar.PaintBoxMouseMove(Qt::NoButton, 40, y);
        EXPECT_EQ(bar.HoverIndex(), -1) << c.Height;
        // The counterpart to the miss above: the first button must still be hit, or a bar that
        // found nothing at all would pass. A bar showing no button has nothing to try.
        if (c.Shown > 0) {
            bar.PaintBoxMouseMove(Qt::NoButton, 40, 4 + cell / 2);
            EXPECT_EQ(bar.HoverIndex(), 0);
        }
    }
}

TEST_F(ButtonBars, SwipeOfMoreThanTwentyPixelsResizesTheBarAndClicksNothing)
{
    RecordClicks(*Form->LeftPanel());
    RecordClicks(*Form->RightPanel());
    struct TCase {
        bool Left;     // which bar
        int Move;      // horizontal move after the press
        bool Expanded; // the bar's state afterwards, from collapsed
    };
    // The bars mirror each other: the left one expands on a move to the right, the right one on a
    // move to the left. Twenty pixels is still a click, 21 is a swipe, and both sides of that
    // limit are tried.
    const TCase cases[] = {
        {true, 20, false},   {true, 21, true},   {true, -21, false},
        {false, -20, false}, {false, -21, true}, {false, 21, false},
    };
    for (const TCase &c : cases) {
        // The two panels are different classes, so both branches are cast to their common base to
        // give the conditional one type.
        TSidePanel &bar = c.Left ? static_cast<TSidePanel &>(*Form->LeftPanel())
                                 : static_cast<TSidePanel &>(*Form->RightPanel());
        QWidget *keyBar = c.Left ? Form->LeftKeyBar() : Form->RightKeyBar();
        // Every case starts collapsed, whatever the one before it did, and the collapsed width is
        // kept for comparison.
        bar.SetExpanded(false);
        const int collapsed = bar.PanelWidth();
        EXPECT_EQ(keyBar->minimumWidth(), collapsed);
        // Cleared after SetExpanded, so that only events caused by the mouse gesture are counted.
        Clicks.clear();
        bar.PaintBox->grab();
        const QPoint p = Centre(bar, 1);
        bar.PaintBoxMouseDown(Qt::LeftButton, p.x(), p.y());
        bar.PaintBoxMouseMove(Qt::LeftButton, p.x() + c.Move, p.y());
        bar.PaintBoxMouseUp(Qt::LeftButton, p.x() + c.Move, p.y());
        EXPECT_EQ(bar.Expanded(), c.Expanded) << c.Left << " " << c.Move;
        // A swipe reaches the main window as a width change only; a short
        // move is a plain click on the button pressed; a swipe the wrong
        // way is neither.
        const std::vector<int> expected = c.Expanded               ? std::vector<int>{-1}
                                          : std::abs(c.Move) <= 20 ? std::vector<int>{1}
                                                                   : std::vector<int>{};
        EXPECT_EQ(Clicks, expected) << c.Left << " " << c.Move;
        if (c.Expanded) {
            EXPECT_GT(bar.PanelWidth(), collapsed);
            EXPECT_EQ(keyBar->minimumWidth(), bar.PanelWidth());
        }
        // Leaves the bar expanded, which is also the state the window's own flags are checked for
        // after the loop.
        bar.SetExpanded(true);
    }
    EXPECT_TRUE(Form->LeftExpandedState);
    EXPECT_TRUE(Form->RightExpandedState);
}

TEST_F(ButtonBars, HintBalloonOnlyOverACollapsedBar)
{
    ASSERT_NE(HintFrm, nullptr);
    TLeftPanel &bar = *Form->LeftPanel();
    bar.PaintBox->grab();
    QPoint p = Centre(bar, 1);
    // An expanded bar still tracks the hovered button, but it opens no balloon.
    bar.PaintBoxMouseMove(Qt::NoButton, p.x(), p.y());
    EXPECT_EQ(bar.HoverIndex(), 1);
    EXPECT_FALSE(HintFrm->isVisible());
    bar.PaintBoxMouseLeave();

    bar.SetExpanded(false);
    // Collapsing changes the width, so the bar is painted again and the centre taken anew before
    // the mouse moves.
    bar.PaintBox->grab();
    p = Centre(bar, 1);
    bar.PaintBoxMouseMove(Qt::NoButton, p.x(), p.y());
    EXPECT_TRUE(HintFrm->isVisible());
    EXPECT_EQ(HintFrm->Text(), Translate(QStringLiteral("Average")));
    EXPECT_TRUE(HintFrm->ToRight());
    // A point 50 pixels below the bar is over no button, which must take the balloon away without
    // a leave event.
    bar.PaintBoxMouseMove(Qt::NoButton, p.x(), bar.height() + 50);
    EXPECT_FALSE(HintFrm->isVisible());

    // The top bar's last balloon ends at the button so it stays on screen.
    TTopPanel &top = *Form->TopPanel();
    top.PaintBox->grab();
    p = Centre(top, TTopPanel::ManualButton);
    top.PaintBoxMouseMove(Qt::NoButton, p.x(), p.y());
    EXPECT_EQ(HintFrm->Text(), Translate(QStringLiteral("Operating Manual")));
    EXPECT_TRUE(HintFrm->Below());
    EXPECT_FALSE(HintFrm->ToRight());
    top.PaintBoxMouseLeave();
    EXPECT_FALSE(HintFrm->isVisible());
}

TEST_F(ButtonBars, TriggerEventOnlyWhileWaitingForTheInternalTrigger)
{
    TRightPanel &bar = *Form->RightPanel();
    struct TCase {
        std::int32_t Mode;
        std::int32_t Source;
        bool Shown;
    };
    const TCase cases[] = {
        {TriggerHold, TriggerInt, true},        {TriggerSingle, TriggerInt, true},
        {TriggerContinuous, TriggerInt, false}, {TriggerHold, TriggerExt, false},
        {TriggerSingle, TriggerBus, false},
    };
    for (const TCase &c : cases) {
        // The fields are written directly, without the setter, so the repaint that follows has to
        // work out from the scanner whether the button belongs in the bar.
        Scanner->TriggerMode = c.Mode;
        Scanner->TriggerSource = c.Source;
        bar.PaintBox->grab();
        EXPECT_EQ(!bar.Button(TRightPanel::TriggerEventButton).Bounds.IsEmpty(), c.Shown)
            << c.Mode << " " << c.Source;
        // The other seven buttons stay in the bar in every case; Trigger Event is the eighth.
        EXPECT_EQ(ShownButtons(bar), c.Shown ? 8 : 7);
    }
    // In Hold the button triggers one sweep.
    Scanner->TriggerSource = TriggerInt;
    // The last case left the bus as the source, so the internal trigger is restored along with
    // Hold; without both the button would have no place and Click would fail.
    Scanner->SetTriggerMode(TriggerHold);
    Click(bar, TRightPanel::TriggerEventButton);
    EXPECT_EQ(Scanner->TriggerMode, TriggerSingle);
}

TEST_F(ButtonBars, MenuSizeCollapsesBothWhenEitherIsExpanded)
{
    // Starts from a mixed state, left collapsed and right expanded. The first click must collapse
    // the right bar and leave the left one collapsed, not swap them; the second finds both
    // collapsed and expands both.
    Form->LeftPanel()->SetExpanded(false);
    ASSERT_TRUE(Form->RightPanel()->Expanded());
    Click(*Form->RightPanel(), 6);
    EXPECT_FALSE(Form->LeftPanel()->Expanded());
    EXPECT_FALSE(Form->RightPanel()->Expanded());
    Click(*Form->RightPanel(), 6);
    EXPECT_TRUE(Form->LeftPanel()->Expanded());
    EXPECT_TRUE(Form->RightPanel()->Expanded());
}

TEST_F(ButtonBars, ExpandedStatesTravelWithStateFiles)
{
    Form->LeftPanel()->SetExpanded(false);
    Form->SaveState(QStringLiteral("bars"));
    // Both bars are turned to the opposite of what was saved, so each has to change on recall; a
    // recall that skipped either one would be noticed.
    Form->LeftPanel()->SetExpanded(true);
    Form->RightPanel()->SetExpanded(false);
    Form->RecallState(QStringLiteral("bars"));
    EXPECT_FALSE(Form->LeftPanel()->Expanded());
    EXPECT_TRUE(Form->RightPanel()->Expanded());
    // The surrounding key bars must be resized as well, not just the flags restored.
    EXPECT_EQ(Form->LeftKeyBar()->minimumWidth(), Form->LeftPanel()->PanelWidth());
    EXPECT_EQ(Form->RightKeyBar()->minimumWidth(), Form->RightPanel()->PanelWidth());
}

TEST_F(ButtonBars, AddTraceFollowsTheFullMatrixAndTheMarkerButtonsReachTheActiveTrace)
{
    TMeasureList &traces = *Form->GetActiveMeasureList();
    TTopPanel &top = *Form->TopPanel();
    ASSERT_EQ(traces.Count(), 1);
    // Without the full matrix the added trace measures S11; with it, the third trace gets S12.
    Click(top, 6);
    ASSERT_EQ(traces.Count(), 2);
    EXPECT_EQ(traces.GetItem(1)->MeasMode, MeasS11);
    Form->FullSMatrix = true;
    Click(top, 6);
    ASSERT_EQ(traces.Count(), 3);
    EXPECT_EQ(traces.GetItem(2)->MeasMode, MeasS12);
    Click(top, 7);
    EXPECT_EQ(traces.Count(), 2);

    // The list belongs to the active trace, so it is fetched after the adding and removing of
    // traces is over. Counts are compared with its present size, since it may already hold
    // markers.
    TMarkerList *markers = Form->GetActiveMarkerList();
    ASSERT_NE(markers, nullptr);
    const int before = markers->Count();
    Click(top, 3);
    EXPECT_EQ(markers->Count(), before + 1);
    Click(top, 4);
    EXPECT_EQ(markers->Count(), before);

    const bool inverse = ViewProperties->InverseColor;
    Click(top, 13);
    EXPECT_NE(ViewProperties->InverseColor, inverse);
}

TEST_F(ButtonBars, SaveStateAsksBeforeTheReservedNameOrAnExistingFile)
{
    const QString folder = Home + QStringLiteral("State/");
    QDir().mkpath(folder);
    // A state that differs from the defaults, so that its file has content.
    Form->PrintTime = false;
    // Only a fragment of each question is compared, so the text around it may differ.
    const QString reserved = QLatin1String("\n\r") + Translate(QStringLiteral("Save anyway?"));
    const QString exists = QStringLiteral("old") + Translate(QStringLiteral(" already exist.")) +
                           QLatin1String("\n\r");
    struct TCase {
        QString Name;
        bool Exists;
        TMessageAnswer Answer;
        QString Question; // a part of the question asked, empty for none
        QString File;     // the file that must be written or kept
    };
    // The reserved name is recognised in any of the tried letter cases, with or without a folder,
    // and with an extension, which is then kept as typed. In the last two cases no question is
    // expected and idYes only says that the file must be written.
    const TCase cases[] = {
        {QStringLiteral("autosave"), false, idNo, reserved, QStringLiteral("autosave.cfg")},
        {QStringLiteral("AUTOSAVE"), false, idYes, reserved, QStringLiteral("AUTOSAVE.cfg")},
        {folder + QStringLiteral("AutoSave.CFG"), false, idNo, reserved,
         QStringLiteral("AutoSave.CFG")},
        {folder + QStringLiteral("old"), true, idNo, exists, QStringLiteral("old.cfg")},
        {folder + QStringLiteral("old"), true, idYes, exists, QStringLiteral("old.cfg")},
        {QStringLiteral("new"), false, idYes, QString(), QStringLiteral("new.cfg")},
        // A name that ends in a dot is the file of that very name.
        {QStringLiteral("dot."), false, idYes, QString(), QStringLiteral("dot.")},
    };
    for (const TCase &c : cases) {
        const QString file = folder + c.File;
        // Removes what an earlier case may have left, such as the state written over old.cfg, so
        // that each case begins with just the file it asks for.
        QFile::remove(file);
        if (c.Exists) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        Boxes.clear();
        SetMessageBoxHandler([&](const TMessageBoxRequest &request) {
            Boxes.push_back(request);
            return c.Answer;
        });
        BrowserAnswer = c.Name;
        Click(*Form->TopPanel(), 1);
        ASSERT_EQ(Boxes.size(), c.Question.isEmpty() ? 0u : 1u) << c.Name.toStdString();
        if (!Boxes.empty()) {
            EXPECT_TRUE(Boxes[0].Text.contains(c.Question)) << Boxes[0].Text.toStdString();
            EXPECT_EQ(Boxes[0].Caption, Translate(QStringLiteral("Confirm")));
            EXPECT_EQ(Boxes[0].Buttons, mbYesNo);
        }
        QFile f(file);
        // A missing file and one that still reads "old" both count as not saved, which covers a
        // refusal for a new name and for an existing file alike.
        const bool saved = f.open(QIODevice::ReadOnly) && f.readAll() != "old";
        EXPECT_EQ(saved, c.Answer == idYes) << c.Name.toStdString();
    }
    ASSERT_FALSE(BrowserCalls.empty());
    EXPECT_EQ(BrowserCalls[0], std::make_pair(QStringLiteral("Save State"), 2));

    // Cancel in the browser changes nothing.
    Boxes.clear();
    BrowserAnswer.clear();
    Click(*Form->TopPanel(), 1);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ButtonBars, SaveStateOpensTheFileBrowserOfStateFiles)
{
    // No stand-in: the button opens the program's own browser.
    DriveListExecuteHook = nullptr;
    QString extension;
    // The handler stands in for the modal loop and acts on the dialog itself. Another kind of
    // dialog gets 2 back and leaves the extension empty, so the check after the click fails.
    SetModalRunHandler([&](QDialog &dialog) {
        auto *browser = dynamic_cast<TDriveListFrm *>(&dialog);
        if (!browser)
            return 2;
        extension = browser->Extension();
        // OK is pressed without a name being entered, and the state then goes to noname.cfg in the
        // folder for kind 2.
        browser->btOkMouseDown();
        return dialog.result();
    });
    Click(*Form->TopPanel(), 1);
    // The handler refers to the local extension, so it is removed before that goes out of scope.
    SetModalRunHandler(nullptr);
    EXPECT_EQ(extension, QStringLiteral(".cfg"));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(QFileInfo::exists(Form->GetSavePath(2) + QStringLiteral("/noname.cfg")));
}

TEST_F(ButtonBars, SaveDataWritesTheActiveTracesAsCsvAfterAsking)
{
    // Wait for measured data first, so that there are points to write.
    ASSERT_TRUE(WaitForSweeps());
    const QString file = Data.path() + QStringLiteral("/trace.csv");
    // The name is given without an extension; the file is expected with .csv added.
    BrowserAnswer = Data.path() + QStringLiteral("/trace");
    Click(*Form->TopPanel(), 2);
    EXPECT_TRUE(Boxes.empty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.size(), 100);
    f.close();
    EXPECT_EQ(BrowserCalls.back(), std::make_pair(QStringLiteral("Save Data"), 1));

    SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
        Boxes.push_back(request);
        return idNo;
    });
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A marker text in place of the data: if the refused save touched the file at all, the final
    // comparison would show it.
    f.write("kept");
    f.close();
    Click(*Form->TopPanel(), 2);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("trace") +
                                         Translate(QStringLiteral(" already exist."))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));
}

TEST_F(ButtonBars, OperatingManualOpensTheManual)
{
    QString opened;
    // Replaces the opening of the document with a recorder, so no viewer is started; true reports
    // success to the caller.
    Form->OpenDocument = [&](const QString &path) {
        opened = path;
        return true;
    };
    QDir().mkpath(Home + QStringLiteral("Doc"));
    const QString manual =
        Home + QStringLiteral("Doc/VORM and VORLE Operating and Programming manual Rus.pdf");
    // Opening a temporary QFile for writing creates an empty file, and its destructor closes it at
    // once.
    QFile(manual).open(QIODevice::WriteOnly);
    Click(*Form->TopPanel(), TTopPanel::ManualButton);
    EXPECT_EQ(opened, manual);
}

TEST_F(ButtonBars, PicturesExpandedAndCollapsed)
{
    Form->resize(1280, 720);
    ASSERT_TRUE(WaitForSweeps());
    for (bool expanded : {true, false}) {
        Form->LeftPanel()->SetExpanded(expanded);
        Form->RightPanel()->SetExpanded(expanded);
        // Hold is one of the modes in which the right bar can show Trigger Event, provided the
        // trigger source is internal.
        Scanner->SetTriggerMode(TriggerHold);
        QCoreApplication::processEvents();
        // A hovered button shows its highlight in the picture.
        Form->LeftPanel()->PaintBox->grab();
        const QPoint p = Centre(*Form->LeftPanel(), 2);
        Form->LeftPanel()->PaintBoxMouseMove(Qt::NoButton, p.x(), p.y());
        const QImage image = Form->grab().toImage();
        const QString file =
            QStringLiteral(VORM_PICTURE_DIR "/ButtonBars-%1.png")
                .arg(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        // The test only fails if a picture cannot be written; how the bars look is left to whoever
        // views it.
        EXPECT_TRUE(image.save(file)) << file.toStdString();
        // Ends the hover, so that the next round starts without a highlight or a balloon from this
        // one.
        Form->LeftPanel()->PaintBoxMouseLeave();
    }
}
