/*
 * Shows the plug-in list in a three-column grid and edits its labels straight in Plugins, with no
 * copy of its own. A double click reaches EditLabel through sgListDblClick, a key through
 * eventFilter and sgListKeyPress. EditLabel hides the form, runs the keyboard and refills the
 * grid. Plug-in i stands in grid row i + 1, below the heading. Dragging in the list and dragging
 * the thumb each have their own flag and reference y.
 */
#include "PluginEditUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PluginsDM.h"
#include "SettingsPageKit.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

TPluginEditFrm::TPluginEditFrm(QWidget *owner) : TBaseForm(owner)
{
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->SetColCount(3);
    sgList->SetRowCount(2);
    // The number column and the heading row are fixed, so the handlers subtract them from Row()
    // and Col() to get a plug-in index or a data column.
    sgList->SetFixedCols(1);
    sgList->SetFixedRows(1);
    sgList->SetDefaultRowHeight(41);
    sgList->SetDefaultDrawing(false);
    sgList->SetGridLineWidth(0);
    sgList->OnDrawCell = [this](QObject *, int col, int row, const TRect &rect,
                                TGridDrawState state) {
        DrawGridCell(sgList, col, row, state, rect);
    };
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    sgList->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int x, int y) {
        sgListMouseDown(x, y);
    };
    sgList->OnMouseMove = [this](QObject *, TShiftState, int x, int y) { sgListMouseMove(x, y); };
    sgList->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) { sgListMouseUp(); };
    sgList->OnTopLeftChanged = [this](void *) { sgListTopLeftChanged(); };
    // Typed keys go to the grid when it has the focus, so the form has to filter them there to
    // start an edit.
    sgList->installEventFilter(this);

    VScrollBar = new TShape(this);
    VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
    // No press handler is passed here because press, move and release are set one by one below.
    VScrollShape = MakeGreyPageButton(this, QStringLiteral("VScrollShape"), {});
    VScrollShape->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int y) {
        VScrollShapeMouseDown(y);
    };
    VScrollShape->OnMouseMove = [this](QObject *, TShiftState, int, int y) {
        VScrollShapeMouseMove(y);
    };
    VScrollShape->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        VScrollShapeMouseUp();
    };
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    // These run last because UpdateValues and ArrangeControls both place the scroll bar, whose two
    // controls must exist by then.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPluginEditFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Button Labels Editor")));
    sgList->SetCell(0, 0, Spaced(Translate(QStringLiteral("No"))));
    sgList->SetCell(1, 0, Spaced(Translate(QStringLiteral("Button Label"))));
    sgList->SetCell(2, 0, Spaced(Translate(QStringLiteral("Plugin"))));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// Three plug-ins give 4 rows, with plug-in 2 in row 3. The minimum of 2 keeps one row under the
// heading when there are none, and that row's label and path are blanked first so that no old text
// stays.
void TPluginEditFrm::UpdateValues()
{
    const int count = Plugins ? Plugins->GetCount() : 0;
    sgList->SetRowCount(std::max(2, count + 1));
    sgList->SetCell(1, 1, QString());
    sgList->SetCell(2, 1, QString());
    for (int i = 0; i < count; ++i) {
        sgList->SetCell(0, i + 1, Spaced(QString::number(i + 1)));
        sgList->SetCell(1, i + 1, Plugins->GetLabel(i));
        sgList->SetCell(2, i + 1, Plugins->GetPath(i));
    }
    PlaceScrollBar();
    TBaseForm::UpdateValues();
}

// The six row heights are the caption, four grid rows and Ok. The last column takes what the first
// two leave of the grid's width, but not less than 0.
void TPluginEditFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    const int c0 = TextWidth(QString(4, QLatin1Char('H')));
    const int c1 = TextWidth(QString(20, QLatin1Char('H')));
    const int c2 = TextWidth(QString(40, QLatin1Char('H')));
    const int width = c0 + c1 + c2 + 2 * g;
    resize(width, 4 * g + 6 * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    int row = 2;
    const TRect list = GridRect(sgList, row, 4, width);
    sgList->setGeometry(list.ToQRect());
    sgList->SetColWidth(0, c0);
    sgList->SetColWidth(1, c1);
    sgList->SetColWidth(2, std::max(0, list.Width() - c0 - c1));
    btOk->setGeometry(CellRectOffset(list.Bottom, row, width, 1, 1, 0).ToQRect());
    PlaceScrollBar();
}

// Works from the grid's present state, so it must follow every change of size, row count or top
// row. A width of 0 hides the control.
void TPluginEditFrm::PlaceScrollBar()
{
    const TRect track = GridScrollTrackRect(sgList);
    const TRect thumb = GridScrollThumbRect(sgList);
    VScrollBar->setGeometry(track.ToQRect());
    VScrollShape->setGeometry(thumb.ToQRect());
    VScrollBar->setVisible(track.Width() > 0);
    VScrollShape->setVisible(thumb.Width() > 0);
}

void TPluginEditFrm::EditLabel(QChar first)
{
    // Grid row 3 with one fixed row is plug-in 2. The blank row of an empty list gives index 0,
    // which is not below a count of 0, so nothing opens.
    const int index = sgList->Row() - sgList->FixedRows();
    if (!Plugins || index < 0 || index >= Plugins->GetCount())
        return;
    // The modal keyboard runs its own event loop, in which this form can be deleted. The guarded
    // pointer tells afterwards whether the members may still be used.
    QPointer<TPluginEditFrm> self(this);
    Busy = true;
    hide();
    QString text = Plugins->GetLabel(index);
    {
        QPointer<TVirtualKeyboardFrm> keyboard(new TVirtualKeyboardFrm(this, text));
        // postEvent takes ownership of the key event, so it is not deleted here.
        if (!first.isNull()) {
            // Delivered once the keyboard runs, as its first input.
            // The characters that start an edit are all Latin-1: their
            // Qt key codes are their code points.
            QCoreApplication::postEvent(
                keyboard->CommonEdit,
                new QKeyEvent(QEvent::KeyPress, first.unicode(), Qt::NoModifier, QString(first)));
        }
        // Plugins is tested again because the list may have gone while the keyboard was open. Any
        // result other than 1 leaves the label as it was.
        if (keyboard->ShowModal() == 1 && Plugins)
            Plugins->SetLabel(index, text);
        // Done before the check of self so that both ways out free the keyboard. If it went with
        // the form, its guarded pointer is null and the delete does nothing.
        delete keyboard.data();
    }
    if (!self)
        return;
    Busy = false;
    show();
    UpdateValues();
}

// Only the label column opens the editor; a double click on the path just sets the skip flag. The
// flag is set before EditLabel, after which the form may no longer exist.
void TPluginEditFrm::sgListDblClick()
{
    const int row = sgList->Row() - sgList->FixedRows();
    const int col = sgList->Col() - sgList->FixedCols();
    if (row < 0 || col < 0)
        return;
    // The press that follows a double click must not start a drag.
    FSkipDrag = true;
    if (col == 0)
        EditLabel(QChar());
}

// Enter needs the label column, while a starting character edits the selected row's label from
// either column.
void TPluginEditFrm::sgListKeyPress(int key, QChar character)
{
    if (key == vkReturn) {
        if (sgList->Col() - sgList->FixedCols() == 0)
            EditLabel(QChar());
        return;
    }
    if (character.isDigit() || character == QLatin1Char('-') || character == QLatin1Char('.') ||
        character == QLatin1Char(','))
        EditLabel(character);
}

// Returning true keeps the key from the grid as well. Other keys, such as the arrows, go on to the
// base form and then the grid. No member is touched after sgListKeyPress, which can outlast the
// form.
bool TPluginEditFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (sgList && watched == sgList && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int code = KeyCodeOf(key);
        const QString text = key->text();
        if (code == vkReturn ||
            (text.size() == 1 && (text[0].isDigit() || QStringLiteral("-.,").contains(text[0])))) {
            sgListKeyPress(code, text.size() == 1 ? text[0] : QChar());
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

// The skip flag swallows just one press, and the next one drags as usual.
void TPluginEditFrm::sgListMouseDown(int, int y)
{
    if (FSkipDrag) {
        FSkipDrag = false;
        return;
    }
    FDragY = y;
    FListDragging = true;
}

void TPluginEditFrm::sgListMouseMove(int, int y)
{
    if (FListDragging)
        DragGridRows(sgList, y, FDragY);
}

// While the thumb is dragged it leads the grid, so it must not be placed again from the grid's
// position.
void TPluginEditFrm::sgListTopLeftChanged()
{
    if (!FThumbDragging)
        PlaceScrollBar();
}

void TPluginEditFrm::VScrollShapeMouseDown(int y)
{
    FLastY = y;
    FThumbDragging = true;
}

void TPluginEditFrm::VScrollShapeMouseMove(int y)
{
    if (FThumbDragging)
        DragGridScrollThumb(sgList, VScrollShape, y, FLastY);
}

void TPluginEditFrm::btOkMouseDown()
{
    CloseDialog(1);
}

// Escape closes with 1 just like Ok, since each edit is already in Plugins and there is nothing to
// drop. Enter with the focus on the list keeps its key code and does not close the form.
void TPluginEditFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        // Enter on the list edits the label there.
        if (key == vkReturn && sgList->hasFocus())
            return;
        key = 0;
        btOkMouseDown();
    }
}
