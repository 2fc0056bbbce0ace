/*
 * Builds the controls of a pick list and carries a value between the derived list's row table and
 * its model. The constructor makes and wires the controls, then Construct fills, selects and lays
 * them out. A grid row and a table row share one index, so the table must keep its order between
 * the filling of the grid and Ok. The feature flags decide which handlers are hung on the grid.
 * The free functions at the end style a grid and run its scroll bar, and the form uses them for
 * its own list.
 */
#include "PickListBase.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <algorithm>
#include <cmath>

namespace
{

// The fallback gives the layout a usable value while no view properties exist.
int Gap()
{
    return ViewProperties ? ViewProperties->Gap : 6;
}

int ButtonHeight()
{
    return ViewProperties ? ViewProperties->ButtonHeight : 30;
}

TLbButton *MakeButton(QWidget *parent, const QString &name)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    return button;
}

} // namespace

// Gives null until the main window exists and has finished its creation, so a caller must check
// the result.
TMeasurement *ActivePickTrace()
{
    return MainFrm && MainFrm->IsCreated() ? MainFrm->GetActiveMeasurement() : nullptr;
}

TRange *ActivePickRange()
{
    return MainFrm && MainFrm->IsCreated() ? MainFrm->GetActiveRange() : nullptr;
}

// The body calls no virtual of the derived list, whose part of the object does not exist yet at
// this point. That work waits for Construct.
TPickListFrm::TPickListFrm(QWidget *owner, const QString &title, int shown, unsigned features)
    : TBaseForm(owner), FTitle(title), FShown(shown), FFeatures(features)
{
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->SetColCount(1);
    sgList->SetRowCount(1);
    // With no fixed rows or columns, grid row i is table row i and cell (0, i) holds its text.
    sgList->SetFixedCols(0);
    sgList->SetFixedRows(0);
    sgList->SetRowSelect(true);
    SetUpListGrid(sgList);
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    if (FFeatures & pfListDrag) {
        sgList->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int x, int y) {
            sgListMouseDown(x, y);
        };
        sgList->OnMouseMove = [this](QObject *, TShiftState, int x, int y) {
            sgListMouseMove(x, y);
        };
        sgList->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
            sgListMouseUp();
        };
    }
    // Without this feature both scroll pointers stay null, and PlaceScrollBar then does nothing.
    if (FFeatures & pfScrollBar) {
        VScrollBar = new TShape(this);
        VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
        VScrollShape = MakeButton(this, QStringLiteral("VScrollShape"));
        WireScrollThumb(
            VScrollShape, [this](int y) { VScrollShapeMouseDown(y); },
            [this](int y) { VScrollShapeMouseMove(y); }, [this] { VScrollShapeMouseUp(); });
        sgList->OnTopLeftChanged = [this](void *) { sgListTopLeftChanged(); };
    }
    btCancel = MakeButton(this, QStringLiteral("btCancel"));
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    btApply = MakeButton(this, QStringLiteral("btApply"));
    btApply->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btApplyMouseDown();
    };
}

// Runs virtuals of the derived list, so it belongs in that list's constructor, not in the base's.
// The scroll bar comes last because it is placed from the grid's final size and row count.
void TPickListFrm::Construct()
{
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    if (FFeatures & pfScrollBar)
        PlaceScrollBar();
}

// An empty table still leaves one grid row. btApplyMouseDown checks the index against the table,
// so that row writes nothing.
void TPickListFrm::FillRows(const QVector<TPickRow> &rows)
{
    sgList->SetRowCount(std::max(1, static_cast<int>(rows.size())));
    for (int i = 0; i < rows.size(); ++i)
        sgList->SetCell(0, i, rows[i].Plain ? rows[i].Text : Translate(rows[i].Text));
}

void TPickListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(FTitle));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(Translate(QStringLiteral("Ok")));
    FillRows(Rows());
}

void TPickListFrm::UpdateValues()
{
    const QVector<TPickRow> rows = Rows();
    FillRows(rows);
    int value = 0;
    // If no value can be read, or no row has it, the selection stays where it is. With row values
    // 0, 2 and 5, a value of 5 selects row 2; among equal values the first row wins.
    if (ReadValue(value)) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].Value == value) {
                sgList->SetRow(i);
                break;
            }
    }
    // Comes after SetRow, so the list starts at its top even if the selected row lies further
    // down. With pfKeepTopRow the grid keeps the position it has after the selection.
    if (!(FFeatures & pfKeepTopRow))
        sgList->SetTopRow(0);
    TBaseForm::UpdateValues();
}

void TPickListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = Gap();
    const int h = ButtonHeight();
    const int width = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHH"));
    const int n = Shown();
    const int extra = ExtraRows();
    // The height counts the caption, n list rows, the extra rows and the key row. With a gap of 6,
    // a key height of 30, n = 4 and no extras it is 4 * 6 + 6 * 30 = 204; one extra row makes it 5
    // * 6 + 7 * 30 = 240.
    resize(width, (4 + extra) * g + (n + 2 + extra) * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    int row = 2;
    const TRect list = GridRect(sgList, row, n, width);
    sgList->setGeometry(list.ToQRect());
    sgList->SetColWidth(0, list.Width());
    // Kept for derived lists, which read it through ListBottom().
    FListBottom = list.Bottom;
    ArrangeExtras(FListBottom, width);
    // The extras take the rows directly below the list, so the keys move down by as many: with one
    // extra row they stand in row 2 under the list.
    btCancel->setGeometry(CellRectOffset(FListBottom, 1 + extra, width, 1, 2, 0).ToQRect());
    btApply->setGeometry(CellRectOffset(FListBottom, 1 + extra, width, 2, 2, 0).ToQRect());
}

int TPickListFrm::SelectedIndex() const
{
    return sgList->Row() - sgList->FixedRows();
}

void TPickListFrm::PlaceScrollBar()
{
    if (VScrollBar)
        PlaceGridScrollBar(sgList, VScrollBar, VScrollShape);
}

// The table is asked again here, and an index outside it writes nothing, though the list still
// closes with 1. The value is written before CloseDialog because a modeless list is released on
// close.
void TPickListFrm::btApplyMouseDown()
{
    const QVector<TPickRow> rows = Rows();
    const int index = SelectedIndex();
    if (index >= 0 && index < rows.size())
        WriteValue(rows[index].Value);
    CloseDialog(1);
}

// Setting key to 0 marks it as used, and is done before the handler closes the form. With
// pfNoKeys, Escape and Ctrl+Break are not handled here either.
void TPickListFrm::FormKeyDown(int &key, TShiftState)
{
    if (FFeatures & pfNoKeys)
        return;
    if (key == vkEscape || key == vkCancel) {
        key = 0;
        btCancelMouseDown();
    } else if (key == vkReturn) {
        key = 0;
        btApplyMouseDown();
    }
}

// During a thumb drag the scrolling comes from the thumb itself, and placing it again from the
// grid would shift it under the pointer.
void TPickListFrm::sgListTopLeftChanged()
{
    if (!FThumbDragging)
        PlaceScrollBar();
}

// The y of the press is the reference for the moves that follow.
void TPickListFrm::VScrollShapeMouseDown(int y)
{
    FLastY = y;
    FThumbDragging = true;
}

void TPickListFrm::VScrollShapeMouseMove(int y)
{
    if (!FThumbDragging || !VScrollShape)
        return;
    DragGridScrollThumb(sgList, VScrollShape, y, FLastY);
}

void TPickListFrm::sgListMouseDown(int x, int y)
{
    FDragX = x;
    FDragY = y;
    FListDragging = true;
}

// Moves without a press before them must not scroll the list.
void TPickListFrm::sgListMouseMove(int x, int y)
{
    if (!FListDragging)
        return;
    FDragX = x;
    DragGridRows(sgList, y, FDragY);
}

// The handler captures the grid it is stored in, so the pointer lasts as long as the handler does.
void SetUpListGrid(TEmiStringGrid *grid)
{
    grid->SetDefaultDrawing(false);
    // The cell painter frames every cell itself; a grid line of its own
    // would cost each row a pixel, and a list shows its n rows in n row
    // heights.
    grid->SetGridLineWidth(0);
    grid->OnDrawCell = [grid](QObject *, int col, int row, const TRect &rect,
                              TGridDrawState state) { DrawGridCell(grid, col, row, state, rect); };
}

// A width of 0 means there is nothing to scroll and hides the control. Call this again whenever
// the grid's size, row count or top row changes.
void PlaceGridScrollBar(TEmiStringGrid *grid, QWidget *track, QWidget *thumb)
{
    const TRect trackRect = GridScrollTrackRect(grid);
    const TRect thumbRect = GridScrollThumbRect(grid);
    track->setGeometry(trackRect.ToQRect());
    thumb->setGeometry(thumbRect.ToQRect());
    track->setVisible(trackRect.Width() > 0);
    thumb->setVisible(thumbRect.Width() > 0);
}

// The lambdas take over the three handlers, so whatever those capture must outlive the thumb. The
// mouse button is not looked at: any of them starts a drag.
void WireScrollThumb(TLbButton *thumb, std::function<void(int)> down,
                     std::function<void(int)> move, std::function<void()> up)
{
    thumb->OnMouseDown = [down = std::move(down)](QObject *, TMouseButton, TShiftState, int,
                                                  int y) { down(y); };
    thumb->OnMouseMove = [move = std::move(move)](QObject *, TShiftState, int, int y) { move(y); };
    thumb->OnMouseUp = [up = std::move(up)](QObject *, TMouseButton, TShiftState, int, int) {
        up();
    };
}
