/*
 * Lets the user browse folders and settle on a file name, which goes back through the caller's
 * string at Ok. The grid lists either drives or the current folder's subfolders followed by its
 * files, and FFolderRows marks where the files begin. MainFormServices holds the current directory
 * and supplies the lists; FFolder and FFileName follow it. Opening an entry ends in ListChanged,
 * which refills the grid, lays out the form and then places the scroll bar. FRefreshing and
 * FOpenedByDoubleClick keep row changes made by a refresh from counting as picks.
 */
#include "DriveListUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MainFormServices.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QApplication>
#include <QDir>
#include <QWheelEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

int Gap()
{
    return ViewProperties ? ViewProperties->Gap : 6;
}

TPanel *MakePanel(QWidget *parent, const QString &name, int tag)
{
    auto *panel = new TPanel(parent);
    panel->setObjectName(name);
    panel->Tag = tag;
    return panel;
}

TLbButton *MakeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    return button;
}

void SetGeometry(QWidget *control, const TRect &r)
{
    control->setGeometry(r.ToQRect());
}

} // namespace

// Keeps the address of fileName, so the caller's string must live as long as the form. It is
// written only in btOkMouseDown, and Cancel leaves it as it was.
TDriveListFrm::TDriveListFrm(QWidget *owner, const QString &caption, QString &fileName, int kind)
    : TBaseForm(owner), FCaption(caption), FCallerName(&fileName), FKind(kind)
{
    pnPath = MakePanel(this, QStringLiteral("pnPath"), 1);
    pnPathValue = MakePanel(this, QStringLiteral("pnPathValue"), 2);
    btDrive = MakeButton(this, QStringLiteral("btDrive"), QString());
    btDrive->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btDriveMouseDown();
    };
    btDrive->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        focusNextChild();
    };

    sgList = new TEmiStringGrid(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->SetColCount(1);
    sgList->SetRowCount(1);
    sgList->SetFixedCols(0);
    sgList->SetFixedRows(0);
    sgList->SetRowSelect(true);
    sgList->SetDefaultDrawing(false);
    sgList->OnDrawCell = [this](QObject *, int col, int row, const TRect &rect,
                                TGridDrawState state) {
        DrawGridCell(sgList, col, row, state, rect);
    };
    // A press selects the row under it even when it is already current.
    sgList->OnMouseDown = [this](QObject *, TMouseButton button, TShiftState shift, int, int) {
        if (button == TMouseButton::mbLeft && !(shift & ssDouble))
            sgListClick();
        // The second press of a double click that opened a folder lands on
        // the new list: it picks nothing there, and the first row stays
        // highlighted, as after every refresh.
        if ((shift & ssDouble) && std::exchange(FOpenedByDoubleClick, false)) {
            FRefreshing = true;
            sgList->SetRow(0);
            FRefreshing = false;
            sgList->SetTopRow(0);
        }
    };
    // The File field follows the highlight however it moves (the pointer,
    // touch, the arrow keys), so that Ok takes the row shown picked, as
    // Return does. The refresh's return to the first row is no pick: the
    // proposed name stays.
    sgList->OnClick = [this](void *) {
        if (!FRefreshing && !FOpenedByDoubleClick)
            sgListClick();
    };
    sgList->OnDblClick = [this](void *) {
        // The row is tested before sgListDblClick, because that call may refill the grid and the
        // same row would then mean another entry. The flag holds off OnClick until the double
        // press above clears it.
        FOpenedByDoubleClick = !IsFileRow(sgList->Row());
        sgListDblClick();
    };
    sgList->OnTopLeftChanged = [this](void *) { sgListTopLeftChanged(); };
    sgList->installEventFilter(this);

    VScrollBar = new TShape(this);
    VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
    VScrollShape = MakeButton(this, QStringLiteral("VScrollShape"), QString());
    VScrollShape->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int y) {
        VScrollShapeMouseDown(y);
    };
    VScrollShape->OnMouseMove = [this](QObject *, TShiftState, int, int y) {
        VScrollShapeMouseMove(y);
    };
    VScrollShape->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        FDragging = false;
    };

    pnFile = MakePanel(this, QStringLiteral("pnFile"), 1);
    pnFileValue = MakePanel(this, QStringLiteral("pnFileValue"), 2);
    pnFileValue->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        pnFileValueMouseDown();
    };
    btCancel = MakeButton(this, QStringLiteral("btCancel"), QStringLiteral("Cancel"));
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    btOk = MakeButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"));
    btOk->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) { btOkMouseDown(); };

    QString name = FilePart(fileName);
    if (name.isEmpty())
        name = QStringLiteral("noname");
    QString folder = FolderPart(fileName);
    if (folder.isEmpty() && MainFormServices)
        folder = MainFormServices->GetSavePath(kind);
    QDir().mkpath(folder);
    if (MainFormServices) {
        MainFormServices->SetDirectory(folder);
        // The directory is read back instead of taking folder as given, so FFolder agrees with
        // what the services now use for their lists.
        FFolder = MainFormServices->GetDirectory();
    } else {
        FFolder = QDir::cleanPath(folder);
    }
    // The last dot decides: a.b.txt gives the extension .txt and the mask *.txt. A name without a
    // dot gets the kind's own extension, so an empty fileName becomes noname plus that extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        FExtension = name.mid(dot);
    } else {
        FExtension = MainFormServices ? MainFormServices->GetSaveExtension(kind) : QString();
        name += FExtension;
    }
    FFileName = Join(FFolder, name);
    if (MainFormServices)
        MainFormServices->SetFileMask(QLatin1Char('*') + FExtension);

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

QString TDriveListFrm::FolderPart(const QString &fileName)
{
    // The slash stays with the folder: /data/a.txt splits into /data/ and a.txt. Without a slash
    // lastIndexOf gives -1, so the folder is empty and FilePart returns the whole text.
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TDriveListFrm::FilePart(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TDriveListFrm::Join(const QString &folder, const QString &name)
{
    // The test avoids a doubled slash for the root and for folders that come from FolderPart.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void TDriveListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(FCaption));
    pnPath->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Path")));
    pnFile->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("File")));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

bool TDriveListFrm::IsFileRow(int row) const
{
    // With three folders and two files, rows 3 and 4 are files. The test for an empty cell rules
    // out the blank row that stands in for an empty list.
    return !FDriveMode && row >= FFolderRows && row < sgList->RowCount() &&
           !sgList->Cell(0, row).isEmpty();
}

void TDriveListFrm::UpdateValues()
{
    QStringList rows;
    if (FDriveMode) {
        if (MainFormServices)
            rows = MainFormServices->GetDriveList();
        FFolderRows = static_cast<int>(rows.size());
    } else if (MainFormServices) {
        rows = MainFormServices->GetDirectoryList();
        FFolderRows = static_cast<int>(rows.size());
        rows += MainFormServices->GetKindFileList(FKind);
    } else {
        FFolderRows = 0;
    }
    // The grid keeps one row at least; an empty list shows it blank.
    sgList->SetRowCount(static_cast<int>(std::max<qsizetype>(rows.size(), 1)));
    for (int i = 0; i < sgList->RowCount(); ++i)
        sgList->SetCell(0, i, i < rows.size() ? rows[i] : QString());
    // SetRow can raise OnClick, and in a folder without subfolders row 0 is a file. Without the
    // flag a refresh would replace the proposed name with that file.
    FRefreshing = true;
    sgList->SetRow(0);
    FRefreshing = false;
    sgList->SetTopRow(0);

    const QString drive = MainFormServices ? MainFormServices->GetDrive() : QStringLiteral("/");
    btDrive->SetCaption(drive);
    pnPathValue->SetCaption(QLatin1Char(' ') + FFolder + QLatin1Char(' '));
    pnFileValue->SetCaption(QLatin1Char(' ') + FilePart(FFileName) + QLatin1Char(' '));
    TBaseForm::UpdateValues();
}

void TDriveListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = Gap();
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int width = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHHHHHHHHHHHH"));
    resize(width, 6 * g + 12 * h);

    SetGeometry(TopPanel, CellRect(1, width, 1, 1, 0));
    LayoutLabelValuePanels(pnPath, pnPathValue, RightButtonRect(2, width, 0, 1));
    SetGeometry(btDrive, RightButtonRect(2, width, 1, 1));
    // GridRect sets row back to 1, so everything under the list is placed from the list's bottom
    // edge with CellRectOffset, counting from 1 again. The list is eight button heights tall.
    int row = 3;
    const TRect list = GridRect(sgList, row, 8, width);
    SetGeometry(sgList, list);
    sgList->SetColWidth(0, list.Width());
    const int below = list.Bottom;
    TRect file = CellRectOffset(below, 1, width, 1, 1, 0);
    // Caption and value share one button height, so each panel is 15 pixels high when h is 30.
    file.Bottom = file.Top + h;
    LayoutLabelValuePanels(pnFile, pnFileValue, file);
    SetGeometry(btCancel, CellRectOffset(below, 2, width, 1, 2, 0));
    SetGeometry(btOk, CellRectOffset(below, 2, width, 2, 2, 0));
}

void TDriveListFrm::PlaceScrollBar()
{
    // Both rectangles are all 0 when every row fits, which hides the bar. They depend on the
    // grid's size and row height, so this has to run after ArrangeControls.
    const TRect track = GridScrollTrackRect(sgList);
    const TRect thumb = GridScrollThumbRect(sgList);
    SetGeometry(VScrollBar, track);
    SetGeometry(VScrollShape, thumb);
    VScrollBar->setVisible(track.Width() > 0);
    VScrollShape->setVisible(thumb.Width() > 0);
}

void TDriveListFrm::ListChanged()
{
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TDriveListFrm::sgListClick()
{
    const int row = sgList->Row();
    if (!IsFileRow(row))
        return;
    // The rows belong to the services' current directory, so the path is built from that. Folder,
    // drive and blank rows have already returned, leaving the proposed name untouched.
    const QString folder = MainFormServices ? MainFormServices->GetDirectory() : FFolder;
    FFileName = Join(folder, sgList->Cell(0, row));
    pnFileValue->SetCaption(QLatin1Char(' ') + FilePart(FFileName) + QLatin1Char(' '));
}

void TDriveListFrm::sgListDblClick()
{
    const int row = sgList->Row();
    const QString entry = sgList->Cell(0, row);
    if (entry.isEmpty())
        return;
    // A double click on a file only picks it; the dialog stays open until Ok or Return.
    if (IsFileRow(row)) {
        sgListClick();
        return;
    }
    if (!MainFormServices)
        return;
    if (FDriveMode) {
        FDriveMode = false;
        MainFormServices->SetDrive(entry);
    } else {
        MainFormServices->OpenListEntry(entry);
    }
    // The file name survives a change of folder: with /a/x.txt proposed, opening b gives
    // /a/b/x.txt. FDriveMode is already false here, so ListChanged fills the grid with folders and
    // files after a drive is chosen.
    FFolder = MainFormServices->GetDirectory();
    FFileName = Join(FFolder, FilePart(FFileName));
    ListChanged();
}

void TDriveListFrm::btDriveMouseDown()
{
    FDriveMode = true;
    ListChanged();
}

void TDriveListFrm::pnFileValueMouseDown()
{
    // The browser stays under the keyboard: hiding a dialog ends its modal
    // run.
    const bool wasBusy = Busy;
    Busy = true;
    QPointer<TDriveListFrm> self(this);
    // The keyboard edits this copy, and only result 1 takes it over, with the folder part kept. If
    // the form has gone during the modal run, the method returns without touching a member.
    QString text = FilePart(FFileName);
    auto *keyboard = new TVirtualKeyboardFrm(parentWidget() ? parentWidget() : this, text);
    const int result = keyboard->ShowModal();
    delete keyboard;
    if (!self)
        return;
    if (result == 1) {
        FFileName = FolderPart(FFileName) + text;
        pnFileValue->SetCaption(QLatin1Char(' ') + FilePart(FFileName) + QLatin1Char(' '));
    }
    Busy = wasBusy;
    raise();
    activateWindow();
}

void TDriveListFrm::btOkMouseDown()
{
    // The chosen folder is stored for this kind before the lists are refreshed. The caller's
    // string is set before CloseDialog, so it is ready when the dialog ends.
    if (MainFormServices) {
        MainFormServices->SetSavePath(FKind, FolderPart(FFileName));
        MainFormServices->RefreshFileLists();
    }
    *FCallerName = FFileName;
    CloseDialog(1);
}

void TDriveListFrm::btCancelMouseDown()
{
    CloseDialog(2);
}

void TDriveListFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(2);
    } else if (key == vkReturn) {
        key = 0;
        // On a file row Return picks the highlighted file and accepts it at once, so it wins over
        // a name typed in the File field. On a folder or drive row it opens the entry, and on a
        // blank row nothing happens.
        if (IsFileRow(sgList->Row())) {
            sgListClick();
            btOkMouseDown();
        } else {
            sgListDblClick();
        }
    }
}

void TDriveListFrm::sgListTopLeftChanged()
{
    // During a drag DragGridScrollThumb places the thumb itself. Placing it again from the top row
    // would pull it away from the pointer.
    if (!FDragging)
        PlaceScrollBar();
}

bool TDriveListFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == sgList) {
        ListWheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
        // Returning true keeps the wheel event from the grid, which would otherwise handle it a
        // second time.
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDriveListFrm::ListWheel(int delta)
{
    // The wheel scrolls the rows as the scroll bar does, the system's
    // number of lines a notch (120), and leaves the highlight, and so the
    // File field, where it is. A fine wheel's parts of a notch add up.
    FWheelRest += delta;
    // The division drops the fraction toward zero and the remainder waits for the next event.
    // Three steps of 40 make one notch; a step of -180 scrolls one notch down and leaves -60.
    const int notches = FWheelRest / 120;
    if (notches == 0)
        return;
    FWheelRest -= notches * 120;
    const int lines = std::max(1, QApplication::wheelScrollLines());
    sgList->SetTopRow(sgList->TopRow() - notches * lines);
}

void TDriveListFrm::VScrollShapeMouseDown(int y)
{
    // Pressing the thumb starts the drag with the pointer's place within it. Moves count only
    // until the release clears FDragging.
    FLastY = y;
    FDragging = true;
}

void TDriveListFrm::VScrollShapeMouseMove(int y)
{
    if (!FDragging)
        return;
    DragGridScrollThumb(sgList, VScrollShape, y, FLastY);
}
