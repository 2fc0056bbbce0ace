// The file browser over the main window's listing, in a temporary home:
// what a file kind lists and proposes, moving between folders and drives
// with the file part kept, the typed name, and what Ok and Cancel leave
// behind in the caller's name and the remembered folders.

#include "ProgramFixture.h"

#include "DigitalKeyboardUnit.h"
#include "DriveListUnit.h"
#include "LbButton.h"
#include "Panel.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStorageInfo>

namespace
{

QStringList Rows(const TDriveListFrm &browser)
{
    QStringList rows;
    for (int i = 0; i < browser.sgList->RowCount(); ++i)
        rows << browser.sgList->Cell(0, i);
    return rows;
}

void SelectRow(TDriveListFrm &browser, const QString &text)
{
    const int row = static_cast<int>(Rows(browser).indexOf(text));
    ASSERT_GE(row, 0) << text.toStdString();
    browser.sgList->SetRow(row);
}

void SendPress(QWidget *button)
{
    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
}

class DriveList : public TProgramTest
{
protected:
    std::vector<std::pair<QString, QByteArray>> HomeFiles() const override
    {
        return {{QStringLiteral("State/b.cfg"), "x"},
                {QStringLiteral("State/A.CFG"), "x"},
                {QStringLiteral("State/c.txt"), "x"},
                {QStringLiteral("State/dut.s2p"), "x"},
                {QStringLiteral("State/sub/in.cfg"), "x"}};
    }
    void TearDown() override
    {
        SetModalRunHandler({});
        TProgramTest::TearDown();
    }
    QString Canonical(const QString &path) const { return QDir(path).canonicalPath(); }
};

} // namespace

TEST_F(DriveList, KindGivesFolderMaskAndProposedName)
{
    const QString state = Canonical(Home + QStringLiteral("State"));
    const QString other = Data.path() + QStringLiteral("/elsewhere");
    struct TCase {
        QString Name;
        QString Folder;
        QString Extension;
        QStringList Rows;
        QString Proposed;
    };
    const TCase cases[] = {
        // An empty name: the kind's folder, its files only, "noname" with
        // the kind's extension; folders first, names without regard to case.
        {QString(),
         state,
         QStringLiteral(".cfg"),
         {QStringLiteral("[..]"), QStringLiteral("[sub]"), QStringLiteral("A.CFG"),
          QStringLiteral("b.cfg")},
         QStringLiteral("noname.cfg")},
        // A name with its own extension keeps it and lists files of it.
        {QStringLiteral("dut.s2p"),
         state,
         QStringLiteral(".s2p"),
         {QStringLiteral("[..]"), QStringLiteral("[sub]"), QStringLiteral("dut.s2p")},
         QStringLiteral("dut.s2p")},
        // A full path into a missing folder: created, and the name kept.
        {other + QStringLiteral("/x"),
         Canonical(Data.path()) + QStringLiteral("/elsewhere"),
         QStringLiteral(".cfg"),
         {QStringLiteral("[..]")},
         QStringLiteral("x.cfg")},
    };
    for (const TCase &c : cases) {
        QString name = c.Name;
        TDriveListFrm browser(Form, QStringLiteral("Save State"), name, 2);
        EXPECT_EQ(browser.CurrentFolder(), c.Folder) << c.Name.toStdString();
        EXPECT_EQ(browser.Extension(), c.Extension) << c.Name.toStdString();
        EXPECT_EQ(Rows(browser), c.Rows) << c.Name.toStdString();
        EXPECT_EQ(browser.CurrentFileName(), c.Folder + QLatin1Char('/') + c.Proposed);
        EXPECT_EQ(browser.pnFileValue->Caption(), QLatin1Char(' ') + c.Proposed + QLatin1Char(' '));
        EXPECT_EQ(browser.pnPathValue->Caption(), QLatin1Char(' ') + c.Folder + QLatin1Char(' '));
        EXPECT_EQ(name, c.Name) << "the caller's name changes only on Ok";
    }
}

TEST_F(DriveList, FoldersAndDrivesChangeKeepingTheFilePart)
{
    const QString state = Canonical(Home + QStringLiteral("State"));
    QString name;
    TDriveListFrm browser(Form, QStringLiteral("Save State"), name, 2);

    SelectRow(browser, QStringLiteral("[sub]"));
    browser.sgListDblClick();
    EXPECT_EQ(browser.CurrentFolder(), state + QStringLiteral("/sub"));
    EXPECT_EQ(Rows(browser), (QStringList{QStringLiteral("[..]"), QStringLiteral("in.cfg")}));
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/sub/noname.cfg"));

    SelectRow(browser, QStringLiteral("[..]"));
    browser.sgListDblClick();
    EXPECT_EQ(browser.CurrentFolder(), state);
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/noname.cfg"));

    // A click on a folder row chooses nothing; on a file row, that file.
    SelectRow(browser, QStringLiteral("[sub]"));
    browser.sgListClick();
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/noname.cfg"));
    SelectRow(browser, QStringLiteral("b.cfg"));
    browser.sgListDblClick();
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/b.cfg"));

    // The drive key lists the volumes, "/" first; choosing one ends drive
    // mode, lists a folder of that volume and keeps the file part.
    browser.btDriveMouseDown();
    ASSERT_TRUE(browser.DriveMode());
    QStringList drives = Rows(browser);
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first(), QStringLiteral("/"));
    EXPECT_EQ(drives.removeDuplicates(), 0);
    browser.sgListClick(); // no file rows in drive mode
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/b.cfg"));
    browser.sgList->SetRow(0);
    browser.sgListDblClick();
    EXPECT_FALSE(browser.DriveMode());
    EXPECT_EQ(QStorageInfo(browser.CurrentFolder()).rootPath(), QStringLiteral("/"));
    EXPECT_EQ(QFileInfo(browser.CurrentFileName()).fileName(), QStringLiteral("b.cfg"));
    EXPECT_EQ(QFileInfo(browser.CurrentFileName()).path(), browser.CurrentFolder());
}

// A double click on a folder opens it, and its second press, which lands
// on the new list over a file row, picks nothing: the File field keeps the
// proposed name and the first row is highlighted, as after every refresh.
// The control: a double click on a file row picks that file.
TEST_F(DriveList, ADoubleClickThatOpensAFolderPicksNoFileThere)
{
    const QString state = Canonical(Home + QStringLiteral("State"));
    QString name;
    TDriveListFrm browser(Form, QStringLiteral("Save State"), name, 2);
    browser.show();
    const auto doubleClick = [&](const QString &entry) {
        const int row = static_cast<int>(Rows(browser).indexOf(entry));
        ASSERT_GE(row, 1) << entry.toStdString();
        const TRect cell = browser.sgList->CellRect(0, row);
        const QPointF at(cell.Left + 4, cell.Top + 4);
        const QPointF global = browser.sgList->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(browser.sgList, &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser.sgList, &twice);
    };
    // "[sub]" stands on row 1; in the folder it opens, row 1 is "in.cfg".
    doubleClick(QStringLiteral("[sub]"));
    ASSERT_EQ(browser.CurrentFolder(), state + QStringLiteral("/sub"));
    ASSERT_EQ(Rows(browser), (QStringList{QStringLiteral("[..]"), QStringLiteral("in.cfg")}));
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/sub/noname.cfg"));
    EXPECT_EQ(browser.sgList->Row(), 0);

    doubleClick(QStringLiteral("in.cfg"));
    EXPECT_EQ(browser.CurrentFileName(), state + QStringLiteral("/sub/in.cfg"));
    EXPECT_EQ(browser.sgList->Row(), 1);
}

TEST_F(DriveList, OkRemembersTheFolderForItsKindAndCancelNothing)
{
    const QString state = Canonical(Home + QStringLiteral("State"));
    const QString kind3 = Form->GetSavePath(3);
    struct TCase {
        const char *Answer; // how the dialog ends
        int Result;
    };
    const TCase cases[] = {{"cancel", 2}, {"escape", 2}, {"ok", 1}, {"enter", 1}};
    for (const TCase &c : cases) {
        // A name with a folder part opens there, whatever is remembered.
        const QString given = state + QStringLiteral("/keep");
        QString name = given;
        const QString answer = QLatin1String(c.Answer);
        SetModalRunHandler([&](QDialog &dialog) {
            auto &browser = dynamic_cast<TDriveListFrm &>(dialog);
            SelectRow(browser, QStringLiteral("[sub]"));
            browser.sgListDblClick();
            if (answer == QLatin1String("cancel"))
                SendPress(browser.btCancel);
            else if (answer == QLatin1String("escape"))
                PressKey(browser.sgList, Qt::Key_Escape);
            else if (answer == QLatin1String("ok"))
                SendPress(browser.btOk);
            else {
                // Enter on a file row takes that file and closes.
                SelectRow(browser, QStringLiteral("in.cfg"));
                PressKey(browser.sgList, Qt::Key_Return);
            }
            return dialog.result();
        });
        TDriveListFrm browser(Form, QStringLiteral("Save State"), name, 2);
        EXPECT_EQ(browser.ShowModal(), c.Result) << c.Answer;
        if (c.Result == 2) {
            EXPECT_EQ(name, given) << c.Answer;
            EXPECT_EQ(Canonical(Form->GetSavePath(2)), state) << c.Answer;
        } else {
            const QString file = answer == QLatin1String("ok") ? QStringLiteral("keep.cfg")
                                                               : QStringLiteral("in.cfg");
            EXPECT_EQ(name, state + QStringLiteral("/sub/") + file) << c.Answer;
            EXPECT_EQ(Canonical(Form->GetSavePath(2)), state + QStringLiteral("/sub")) << c.Answer;
        }
        EXPECT_EQ(Form->GetSavePath(3), kind3) << c.Answer;
    }
}

TEST_F(DriveList, TypedNameReplacesTheFilePartOnlyOnOk)
{
    const QString state = Canonical(Home + QStringLiteral("State"));
    QString name;
    TDriveListFrm browser(Form, QStringLiteral("Save State"), name, 2);
    for (const bool apply : {false, true}) {
        SetModalRunHandler([&](QDialog &dialog) {
            auto &keyboard = dynamic_cast<TVirtualKeyboardFrm &>(dialog);
            EXPECT_TRUE(browser.Busy);
            keyboard.CommonEdit->setText(QStringLiteral("dut 7"));
            SendPress(apply ? keyboard.btApply : keyboard.btCancel);
            return dialog.result();
        });
        browser.pnFileValueMouseDown();
        EXPECT_FALSE(browser.Busy);
        // No extension is added to a typed name: the callers add theirs.
        EXPECT_EQ(browser.CurrentFileName(),
                  state + (apply ? QStringLiteral("/dut 7") : QStringLiteral("/noname.cfg")));
    }
    EXPECT_EQ(browser.pnFileValue->Caption(), QStringLiteral(" dut 7 "));
}

TEST_F(DriveList, LongListScrollsAndKeepsAPicture)
{
    for (int i = 0; i < 20; ++i) {
        QFile f(Home + QStringLiteral("State/state%1.cfg").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString name;
    TDriveListFrm browser(Form, QStringLiteral("Recall State"), name, 2);
    browser.show();
    QCoreApplication::processEvents();
    // Track and thumb appear right of the list when not all rows fit.
    ASSERT_TRUE(browser.VScrollBar->isVisible());
    ASSERT_TRUE(browser.VScrollShape->isVisible());
    EXPECT_GT(browser.VScrollBar->x(), browser.sgList->geometry().right());
    EXPECT_EQ(browser.VScrollShape->y(), browser.sgList->y());
    // Dragging the thumb to the bottom shows the last rows.
    const int thumbY = browser.VScrollShape->y();
    auto mouse = [&](QEvent::Type type, int y) {
        const QPointF at(2, y);
        QMouseEvent e(type, at, browser.VScrollShape->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(browser.VScrollShape, &e);
    };
    mouse(QEvent::MouseButtonPress, 2);
    for (int step = 0; step < 400; ++step)
        mouse(QEvent::MouseMove, 1);
    mouse(QEvent::MouseButtonRelease, 2);
    EXPECT_GT(browser.VScrollShape->y(), thumbY);
    EXPECT_EQ(browser.sgList->TopRow() + browser.sgList->VisibleRowCount(),
              browser.sgList->RowCount());

    browser.sgList->SetTopRow(0);
    SelectRow(browser, QStringLiteral("A.CFG"));
    browser.sgListClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.VScrollShape->y(), browser.sgList->y());
    const QString folder = QStringLiteral(VORM_PICTURE_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(browser.grab().save(folder + QStringLiteral("/DriveList.png")));
    browser.btDriveMouseDown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser.grab().save(folder + QStringLiteral("/DriveListDrives.png")));
}
