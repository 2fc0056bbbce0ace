// The pattern every pick list follows: a caption, a one-column list of
// tall rows and the Cancel and Ok keys. Each list names its rows and the
// model value each stands for in one table, and says where the value is
// read and written. The list opens on the row of the value in force (the
// first row when that value has none); Ok, Enter or a double click write the
// chosen row's value and close with 1; Cancel, Escape or Ctrl+Break close
// with 2 and write nothing. Opened without waiting, a list is released,
// unwritten, as soon as the user presses in another window of the program
// (the base form's rule).

#pragma once

#include "BaseFormUnit.h"

#include <QVector>
#include <functional>

class TEmiStringGrid;
class TShape;
class TMeasurement;
class TRange;

// One row: its English text (translated when shown unless Plain) and the
// model value it stands for.
struct TPickRow {
    QString Text;
    int Value = 0;
    bool Plain = false;
};

class TPickListFrm : public TBaseForm
{
    Q_OBJECT
public:
    enum TPickFeature : unsigned {
        pfScrollBar = 1,  // the custom scroll bar right of the list
        pfListDrag = 2,   // dragging in the list scrolls it
        pfKeepTopRow = 4, // the selection decides the top row
        pfNoKeys = 8,     // no key handler: Enter does nothing
    };

    // The row table of the list as it stands now.
    virtual QVector<TPickRow> Rows() const = 0;

    int SelectedIndex() const;
    void PlaceScrollBar();

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The published handlers.
    virtual void btApplyMouseDown();
    void sgListDblClick() { btApplyMouseDown(); }
    void btCancelMouseDown() { CloseDialog(2); }
    void sgListTopLeftChanged();
    void VScrollShapeMouseDown(int y);
    void VScrollShapeMouseMove(int y);
    void VScrollShapeMouseUp() { FThumbDragging = false; }
    void sgListMouseDown(int x, int y);
    void sgListMouseMove(int x, int y);
    void sgListMouseUp() { FListDragging = false; }

    TEmiStringGrid *sgList;
    TLbButton *btCancel;
    TLbButton *btApply;
    TShape *VScrollBar = nullptr;
    TLbButton *VScrollShape = nullptr;

protected:
    // title: the English caption; shown: the rows visible at once.
    TPickListFrm(QWidget *owner, const QString &title, int shown, unsigned features = 0);
    // The three steps of creation; the list's constructor calls this last.
    void Construct();

    // The value in force; false when there is none to read.
    virtual bool ReadValue(int &value) const = 0;
    virtual void WriteValue(int value) = 0;
    // The rows shown at once (the layout's n).
    virtual int Shown() const { return FShown; }
    // Height the list's own controls add below the list (0 for plain lists)
    // and their placement; the Cancel/Ok row follows them.
    virtual int ExtraRows() const { return 0; }
    virtual void ArrangeExtras(int /*listBottom*/, int /*width*/) {}

    void FormKeyDown(int &key, TShiftState shift) override;
    // Fills the grid with the table's rows.
    void FillRows(const QVector<TPickRow> &rows);
    int ListBottom() const { return FListBottom; }

    QString FTitle;
    int FShown;
    unsigned FFeatures;

private:
    bool FThumbDragging = false;
    int FLastY = 0;
    bool FListDragging = false;
    int FDragX = 0;
    int FDragY = 0;
    int FListBottom = 0;
};

// A list grid in the program's style: every cell painted by DrawGridCell,
// no grid lines of its own.
void SetUpListGrid(TEmiStringGrid *grid);
// Places a grid's scroll track and thumb; both hidden while the grid shows
// all its rows.
void PlaceGridScrollBar(TEmiStringGrid *grid, QWidget *track, QWidget *thumb);
// Hangs press, move and release of a scroll thumb on the handlers (the
// pointer's y within the thumb).
void WireScrollThumb(TLbButton *thumb, std::function<void(int)> down, std::function<void(int)> move,
                     std::function<void()> up);

// The active trace of the main window now, or none.
TMeasurement *ActivePickTrace();
// The active channel of the main window now, or none.
TRange *ActivePickRange();
