// The cable dialogs on the running demo program. The loss correction
// dialog: the values of the active channel window, the compensation
// switch, the keypads and their clamping by the window, the keys that close
// it, and the time-domain page's key that opens it. The cable list: the
// grid, Delete down to an empty list, Select into the active channel, a
// typed digit reaching the keypad, and saving to cable files.

#include "PageFixture.h"

#include "CableEditUnit.h"
#include "CableLossUnit.h"
#include "CablesDM.h"
#include "CalKitUnit.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MessageBoxWatch.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "TimeDomainUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace
{

using CableLossDialog = TPageTest;

// Reads the grid as text. Grid row 0 holds the headings, so the cable with index i in Cables
// stands in row i + 1; column 1 is its name, 2 the velocity factor and 3 the loss.
class CableListDialog : public TPageTest
{
protected:
    QStringList Row(const TCableEditFrm &editor, int row) const
    {
        QStringList cells;
        for (int col = 0; col < 5; ++col)
            cells << editor.sgList->Cell(col, row);
        return cells;
    }
};

} // namespace

TEST_F(CableLossDialog, RowsShowAndChangeTheActiveChannel)
{
    Form->SetActiveView(0);
    TRangeView &view = *Form->GetView(0);
    TCableLossFrm dialog(Form);
    EXPECT_EQ(dialog.TopPanel->Caption(), Translate(QStringLiteral("Cable Loss Correction")));
    EXPECT_EQ(dialog.height(), PageHeightOf(7));
    // The switch toggles, so the check for ON after one press depends on the channel starting with
    // the correction off.
    ASSERT_FALSE(view.CableLossEnabled());
    EXPECT_EQ(dialog.pnEnableCLValue->Caption(), Spaced("OFF"));
    Press(dialog.pnEnableCL);
    EXPECT_TRUE(view.CableLossEnabled());
    EXPECT_EQ(dialog.pnEnableCLValue->Caption(), Spaced("ON"));
    EXPECT_EQ(dialog.pnVelocityValue->Caption(), QLatin1String(" 1"));

    // Makes the rows open the on-screen keypad, which is where the loop below enters its values.
    ViewProperties->UseDigitalPanel = true;
    // Each case pairs the row that opens the keypad with the getter that reads the result from the
    // channel window. Where Typed and Stored differ the window has clamped the value: 1.5 becomes
    // 1 for velocity and 5000 becomes 1000 for loss.
    const struct {
        const char *Typed;
        void (TCableLossFrm::*Row)();
        const char *Title;
        double (TRangeView::*Read)() const;
        double Stored;
    } cases[] = {
        {"0.66", &TCableLossFrm::pnVelocityMouseDown, "Velocity", &TRangeView::VelocityFactor,
         0.66},
        {"1.5", &TCableLossFrm::pnVelocityMouseDown, "Velocity", &TRangeView::VelocityFactor, 1.0},
        {"0.5", &TCableLossFrm::pnCableLossMouseDown, "Cable Loss", &TRangeView::CableLoss, 0.5},
        {"5000", &TCableLossFrm::pnCableLossMouseDown, "Cable Loss", &TRangeView::CableLoss, 1000},
        {"250", &TCableLossFrm::pnFrequencyMouseDown, "Frequency", &TRangeView::CableLossFrequency,
         250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Title) + " " + c.Typed);
        QString title;
        // Sets up the modal handler that enters the text and notes the keypad's title, so it has
        // to come before the row is pressed. The handler is taken away again right after.
        TypeIntoKeypads(QLatin1String(c.Typed), title);
        (dialog.*c.Row)();
        SetModalRunHandler({});
        EXPECT_EQ(title, Translate(QLatin1String(c.Title)));
        EXPECT_DOUBLE_EQ((view.*c.Read)(), c.Stored);
    }
    // The last velocity typed was 1.5, so the caption must show the clamped 1 and neither the
    // typed text nor the earlier 0.66.
    EXPECT_EQ(dialog.pnVelocityValue->Caption(), QLatin1String(" 1"));
    EXPECT_TRUE(dialog.pnFrequencyValue->Caption().startsWith(QLatin1String(" 250 ")));
    Picture(dialog, "CableLossDialog.png");
}

TEST_F(CableLossDialog, TimeDomainKeyOpensItAndEveryKeyClosesWithOk)
{
    TTimeDomainFrm page(Form);
    // The closing 0 is no key; it selects a press on the OK button instead.
    const int keys[] = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Cancel, 0};
    for (int key : keys) {
        SCOPED_TRACE(key);
        // Starts at a value no check accepts, so a dialog that was not opened or not closed is
        // noticed.
        int result = -1;
        QString opened;
        SetModalRunHandler([&](QDialog &d) {
            // The class name is noted before the cast, so that a wrong dialog is named in the
            // failure message.
            opened = QString::fromLatin1(d.metaObject()->className());
            auto *dialog = qobject_cast<TCableLossFrm *>(&d);
            if (!dialog)
                return 2;
            if (key)
                PressKey(dialog, key);
            else
                Press(dialog->btOk);
            result = d.result();
            return result;
        });
        page.btCableCorrectionMouseDown();
        SetModalRunHandler({});
        EXPECT_EQ(opened, QLatin1String("TCableLossFrm"));
        // Escape and Cancel also give 1, QDialog's Accepted: values are changed as they are
        // entered, so there is nothing for these keys to discard.
        EXPECT_EQ(result, 1);
    }
}

TEST_F(CableListDialog, DeletingEveryCableLeavesOneEmptyRowAndSelectOnlyCloses)
{
    // With at least two cables, the loop below passes through a shorter but still filled list
    // before it reaches the empty one.
    ASSERT_GT(Cables->Count(), 1);
    TCableEditFrm editor(Form);
    EXPECT_EQ(editor.TopPanel->Caption(), Translate(QStringLiteral("Cable List")));
    EXPECT_EQ(editor.sgList->RowCount(), Cables->Count() + 1);
    EXPECT_EQ(editor.sgList->Cell(1, 0), Translate(QStringLiteral("Type")));
    EXPECT_EQ(Row(editor, 1)[0], QLatin1String("1"));
    EXPECT_EQ(Row(editor, 1)[1], Cables->Name(0));
    Picture(editor, "CableList.png");

    // Row 1 is selected anew each time because the next cable moves up into it. The loop ends only
    // when every press really removes a cable.
    while (Cables->Count() > 0) {
        editor.sgList->SetRow(1);
        Press(editor.btDel);
    }
    // The heading row plus one blank row remain. The blank row is no cable, so the selected index
    // is -1 even though the grid still has a row there.
    EXPECT_EQ(editor.sgList->RowCount(), 2);
    EXPECT_EQ(Row(editor, 1), QStringList(5, QString()));
    EXPECT_EQ(editor.SelectedCable(), -1);
    Press(editor.btDel); // nothing left to delete

    TRangeView &view = *Form->GetView(Form->GetActiveViewIndex());
    // The type is noted beforehand: Select without a cable must still close with 1 but must not
    // write a blank type or a zero velocity into the channel.
    const QString type = view.CableType;
    SetModalRunHandler([&](QDialog &d) {
        Press(editor.btApply);
        return d.result();
    });
    EXPECT_EQ(editor.ShowModal(), 1);
    SetModalRunHandler({});
    EXPECT_EQ(view.CableType, type);
    EXPECT_DOUBLE_EQ(view.VelocityFactor(), 1.0);
}

// A cable list whose cable 2 holds a loss that cannot be read: the grid
// shows the file's text (an empty one empty), and Select on that cable is
// refused with an error box naming the cable, its file and the key; the
// active channel keeps its cable and the list stays open, from where the
// intact cable 3 is selected.
TEST_F(CableListDialog, ACableWithAValueThatCannotBeReadShowsItsTextAndIsNotSelected)
{
    const QString file = Home + QStringLiteral("Cable/unread.txt");
    QDir().mkpath(QFileInfo(file).path());
    // Section numbers start at 1, so Cable2 is index 1 in Cables and row 2 in the grid. Cable2 has
    // a bad loss, Cable3 is intact, and Cable4 has a velocity key with no text.
    WriteAll(file, "[Cable2]\r\nLoss=0.69S5\r\n[Cable3]\r\nLoss=0.5\r\n"
                   "[Cable4]\r\nVelocityFactor=\r\n");
    {
        // The list is loaded before the editor is built, so the editor's grid is filled from this
        // file.
        TFastIni ini(file);
        ASSERT_TRUE(Cables->ReadIni(ini));
    }
    TCableEditFrm editor(Form);
    EXPECT_EQ(Row(editor, 2)[3], QLatin1String("0.69S5"));
    EXPECT_EQ(Row(editor, 4)[2], QString());
    EXPECT_FALSE(Row(editor, 4)[3].isEmpty()); // its intact loss as a number
    Picture(editor, "CableListUnreadValue.png");

    Form->SetActiveView(0);
    TRangeView &view = *Form->GetView(0);
    // Values that differ from cable 3's, so that the checks at the end can only pass if selecting
    // it really wrote to the channel.
    view.SetCableType(QStringLiteral("Bench"));
    view.SetCableLoss(0.25);
    int afterRefusal = -1;
    SetModalRunHandler([&](QDialog &d) {
        // Both selections happen in one modal run: the first must leave the result at 0 and the
        // list open, the second on row 3 closes it with 1.
        editor.sgList->SetRow(2);
        Press(editor.btApply);
        afterRefusal = d.result();
        editor.sgList->SetRow(3);
        Press(editor.btApply);
        return d.result();
    });
    EXPECT_EQ(editor.ShowModal(), 1);
    SetModalRunHandler({});
    EXPECT_EQ(afterRefusal, 0);
    // Exactly one box: the refused cable reported its value, and the intact one was accepted
    // without a message.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text,
              QStringLiteral("cable 2 of %1: a value that is not a number: Loss=0.69S5").arg(file));
    // Index 2 is the third cable, the one selected in row 3, with the loss of 0.5 from the file.
    EXPECT_EQ(view.CableType, Cables->Name(2));
    EXPECT_DOUBLE_EQ(view.CableLoss(), 0.5);
    // Cables exists apart from the editor and would otherwise keep the list read from the file.
    Cables->RestoreDefaults();
}

// The keypad for a cable value that could not be read opens on zero, a
// number it takes, as the kit editor's does; a number typed there takes the
// text's place, and the cable can then be selected. An intact value opens
// the keypad on itself. In the main window at 1280 x 800 and at 800 x 480.
TEST_F(CableListDialog, TheKeypadOfAValueThatCannotBeReadOpensOnZero)
{
    ViewProperties->UseDigitalPanel = true;
    // The main window has to be visible because the pictures show the editor and the keypad on top
    // of it.
    Form->show();
    const QString file = Home + QStringLiteral("Cable/unread.txt");
    QDir().mkpath(QFileInfo(file).path());
    const struct {
        QSize Size;
        const char *Picture;
    } sizes[] = {{{1280, 800}, "CableListUnreadKeypad-1280x800.png"},
                 {{800, 480}, "CableListUnreadKeypad-800x480.png"}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.Picture);
        // Written and read again for each size, since the previous round replaced the unreadable
        // loss with 0.7.
        WriteAll(file, "[Cable2]\r\nLoss=0.69S5\r\n[Cable3]\r\nLoss=0.5\r\n");
        {
            TFastIni ini(file);
            ASSERT_TRUE(Cables->ReadIni(ini));
        }
        Form->resize(size.Size);
        TCableEditFrm editor(Form);
        editor.show();
        ASSERT_EQ(Row(editor, 2)[3], QLatin1String("0.69S5"));
        QStringList opened;
        SetModalRunHandler([&](QDialog &d) {
            if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&d)) {
                keypad->show();
                QCoreApplication::processEvents();
                // The text is noted before anything is entered, so it is what the keypad opened
                // with.
                opened << keypad->CommonEdit->text();
                // Only row 2 gets a new number. In row 3 the keypad is applied untouched, which
                // must leave 0.5 as it was.
                if (editor.sgList->Row() == 2) {
                    EXPECT_TRUE(TMessageBoxWatch::Composite(*Form, {&editor, keypad})
                                    .save(QStringLiteral(VORM_PICTURE_DIR "/") +
                                          QLatin1String(size.Picture)));
                    keypad->CommonEdit->setText(QStringLiteral("0.7"));
                }
                Press(keypad->btApply);
            }
            return d.result();
        });
        editor.sgList->SetCol(3);
        // Row 3 comes first, so the opening texts are expected as 0.5 and then 0. The zero
        // therefore cannot be a leftover of an earlier row's value.
        for (int row : {3, 2}) {
            editor.sgList->SetRow(row);
            editor.sgListDblClick();
        }
        SetModalRunHandler({});
        EXPECT_EQ(opened, QStringList({QStringLiteral("0.5"), QStringLiteral("0")}));
        // Loss takes the cable index, one less than the grid row: 2 is the intact cable and 1 the
        // corrected one.
        EXPECT_DOUBLE_EQ(Cables->Loss(2), 0.5);
        EXPECT_DOUBLE_EQ(Cables->Loss(1), 0.7);
        EXPECT_TRUE(Row(editor, 2)[3].startsWith(QLatin1String("0.7"))) << Row(editor, 2)[3].toStdString();
        // Entering a number must also drop the stored unreadable text, as that is what makes
        // Select refuse the cable.
        EXPECT_TRUE(Cables->UnreadValues(1).isEmpty());
    }
    Cables->RestoreDefaults();
}

TEST_F(CableListDialog, TypedVelocityIsKeptAndReachesTheChannelClamped)
{
    ViewProperties->UseDigitalPanel = true;
    TCableEditFrm editor(Form);
    editor.sgList->SetRow(1);
    editor.sgList->SetCol(2);
    QString first;
    SetModalRunHandler([&](QDialog &d) {
        if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&d)) {
            keypad->show();
            first = keypad->CommonEdit->text();
            keypad->CommonEdit->setText(QStringLiteral("1.5"));
            Press(keypad->btApply);
        }
        return d.result();
    });
    // The event carries the text "5" as well as the key code. It is sent straight to the grid and
    // handled before sendEvent returns, so the modal handler must already be in place.
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(editor.sgList, &five);
    SetModalRunHandler({});
    // The digit that opened the keypad must be in its field already, not lost in opening it.
    EXPECT_EQ(first, QLatin1String("5"));
    // The list keeps 1.5 as typed; the limit belongs to the channel window and takes effect when
    // the cable is selected.
    EXPECT_DOUBLE_EQ(Cables->VelocityFactor(0), 1.5);
    EXPECT_EQ(editor.sgList->Cell(2, 1), QLatin1String("1.5"));

    Form->SetActiveView(0);
    TRangeView &view = *Form->GetView(0);
    // Moves the channel away from 1 first, so that the 1.0 expected below must come from clamping
    // the cable's 1.5.
    view.SetVelocityFactor(0.5);
    // Return in the list does the work of Select on the current row, which is still row 1.
    PressKey(&editor, Qt::Key_Return);
    EXPECT_EQ(view.CableType, Cables->Name(0));
    EXPECT_DOUBLE_EQ(view.VelocityFactor(), 1.0);
    // The loss is limited to 1000 on its way into the channel, so a default cable above that is
    // expected at the limit.
    EXPECT_DOUBLE_EQ(view.CableLoss(), std::min(1000.0, Cables->Loss(0)));
    EXPECT_DOUBLE_EQ(view.CableLossFrequency(), Cables->Frequency(0));
}

TEST_F(CableListDialog, SavingAsksBeforeReplacingAndAddsTheExtension)
{
    TCableEditFrm editor(Form);
    // The chosen name has no extension, and the list must be written to mine.cbl.
    const QString bare = Data.path() + QStringLiteral("/mine");
    const QString file = bare + QStringLiteral(".cbl");
    BrowserAnswer = bare;
    Press(editor.btSave);
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(BrowserCalls.size(), 1u);
    EXPECT_EQ(BrowserCalls[0], std::make_pair(QStringLiteral("Save Cable List"), 9));
    EXPECT_TRUE(Boxes.empty());

    // A known text takes the place of the saved list, so a later look at the file tells whether it
    // was replaced.
    WriteAll(file, "old");
    const struct {
        // An empty After means that the file must have changed, whatever it now holds; otherwise
        // its content must match exactly.
        TMessageAnswer Answer;
        QByteArray After;
    } cases[] = {{idNo, "old"}, {idYes, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        Boxes.clear();
        Answer = c.Answer;
        Press(editor.btSave);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].Text.startsWith(QLatin1String("mine") +
                                             Translate(QStringLiteral(" already exist."))));
        if (c.After.isEmpty())
            EXPECT_NE(ReadAll(file), QByteArray("old"));
        else
            EXPECT_EQ(ReadAll(file), c.After);
    }

    // Recall reads the file back over a changed list.
    const QString name = Cables->Name(0);
    // The last save was confirmed, so the file holds the list with the old name. Changing the name
    // in memory only means that it can come back through the recall alone.
    Cables->SetName(0, QStringLiteral("changed"));
    BrowserAnswer = file;
    Press(editor.btRecall);
    EXPECT_EQ(Cables->Name(0), name);
    // The grid has to be refilled too; a recall that updated only Cables would leave the old text
    // on screen.
    EXPECT_EQ(editor.sgList->Cell(1, 1), name);
}

// Both list editors scroll their grid by dragging in it (a row per more than
// 10 pixels) and by their thumb, and the thumb follows the grid.
TEST_F(CableListDialog, EditorsScrollByDragAndThumb)
{
    TCableEditFrm cables(Form);
    // Adds cables until there are more rows than fit, as with a short list there would be nothing
    // to scroll and the thumb would have no use.
    while (cables.sgList->RowCount() <= TCableEditFrm::ShownRows + 3)
        cables.btAddMouseDown();
    TCalKitFrm kit(Form, 10);
    const struct {
        const char *Name;
        TBaseForm *Page;
        TEmiStringGrid *Grid;
        TLbButton *Thumb;
    } cases[] = {{"cable list", &cables, cables.sgList, cables.VScrollShape},
                 {"kit editor", &kit, kit.sgList, kit.VScrollShape}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Page->show();
        TEmiStringGrid &grid = *c.Grid;
        ASSERT_TRUE(c.Thumb->isVisible());
        const int first = grid.FixedRows();
        // The highest top row that still fills the view: with 20 rows of which 8 are visible it
        // would be 12.
        const int last = grid.RowCount() - grid.VisibleRowCount();
        ASSERT_GT(last, first + 1);
        grid.SetTopRow(first);

        // Press at 100. A move to 95 is 5 pixels and does nothing; 111 is 11 pixels down and
        // advances one row; back at 100 the first row returns, and 80 cannot go above it.
        grid.OnMouseDown(&grid, TMouseButton::mbLeft, 0, 5, 100);
        grid.OnMouseMove(&grid, 0, 5, 95);
        EXPECT_EQ(grid.TopRow(), first);
        grid.OnMouseMove(&grid, 0, 5, 111);
        EXPECT_EQ(grid.TopRow(), first + 1);
        grid.OnMouseMove(&grid, 0, 5, 100);
        EXPECT_EQ(grid.TopRow(), first);
        grid.OnMouseMove(&grid, 0, 5, 80);
        EXPECT_EQ(grid.TopRow(), first) << "never above the first row";
        grid.OnMouseUp(&grid, TMouseButton::mbLeft, 0, 5, 80);
        // A long move that would scroll by at least a row if the release had not ended the drag.
        grid.OnMouseMove(&grid, 0, 5, 200);
        EXPECT_EQ(grid.TopRow(), first) << "no drag after the release";

        const int thumbTop = c.Thumb->y();
        c.Thumb->OnMouseDown(c.Thumb, TMouseButton::mbLeft, 0, 5, 5);
        // A target of 1000 lies past the end of the track; such a move is ignored rather than cut
        // to the end, so the thumb keeps its place.
        c.Thumb->OnMouseMove(c.Thumb, 0, 5, 1000);
        c.Thumb->OnMouseUp(c.Thumb, TMouseButton::mbLeft, 0, 5, 1000);
        EXPECT_EQ(c.Thumb->y(), thumbTop) << "beyond the track the thumb stays";
        c.Thumb->OnMouseDown(c.Thumb, TMouseButton::mbLeft, 0, 5, 5);
        // Half the grid's height is within the track, so this drag must carry the grid down from
        // its first row.
        c.Thumb->OnMouseMove(c.Thumb, 0, 5, grid.height() / 2);
        c.Thumb->OnMouseUp(c.Thumb, TMouseButton::mbLeft, 0, 5, grid.height() / 2);
        EXPECT_GT(grid.TopRow(), first);

        // The opposite direction: the grid is scrolled by code, and the thumb has to move without
        // being touched.
        grid.SetTopRow(last);
        EXPECT_GT(c.Thumb->y(), thumbTop) << "the thumb follows the grid";
        c.Page->hide();
    }
}
