// What the limit and ripple table editors share: the segment table under a
// header row, Add, Delete and Clear, the table files with their replace
// question, the keypad opened by a double click or by typing into the
// table, and the scroll bar of the table.

#pragma once

#include "BaseFormUnit.h"
#include "ScrollingGrid.h"

#include <QStringList>
#include <functional>
#include <vector>

class TEmiStringGrid;
class TShape;
class TMeasurement;

class TLimitTableEditor : public TBaseForm
{
    Q_OBJECT
public:
    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;
    void PlaceScrollBar();

    // A double click on the current cell; firstKey is the character the
    // user started typing with, handed to the keypad.
    void sgListDblClick(QChar firstKey = QChar());
    void btAddMouseDown();
    void btDeleteMouseDown();
    void btClearMouseDown();
    void btSaveMouseDown();
    void btRestoreMouseDown();
    void btOkMouseDown() { CloseDialog(1); }
    void sgListMouseDown(int y) { FScroll.GridDown(y); }
    void sgListMouseMove(int y) { FScroll.GridMove(y); }
    void sgListMouseUp() { FScroll.GridUp(); }
    void VScrollShapeMouseDown(int y) { FScroll.ThumbDown(y); }
    void VScrollShapeMouseMove(int y) { FScroll.ThumbMove(y); }
    void VScrollShapeMouseUp() { FScroll.ThumbUp(); }

    TEmiStringGrid *sgList = nullptr;
    TLbButton *btAdd, *btDelete, *btClear, *btSave, *btRestore, *btOk;
    TShape *VScrollBar;
    TLbButton *VScrollShape;

protected:
    struct TTexts {
        const char *Title, *Clear, *Save, *Restore, *Extension;
        int FileKind;
        std::vector<const char *> Columns; // headers after the number column
    };
    TLimitTableEditor(QWidget *owner, TTexts texts);
    // The steps of creation; the editor's constructor calls this last.
    void Construct();

    virtual int SegmentCount(const TMeasurement &trace) const = 0;
    virtual void InsertSegment(TMeasurement &trace, int index) = 0;
    virtual void DeleteSegment(TMeasurement &trace, int index) = 0;
    // The cells of segment i, from the first value column.
    virtual QStringList Cells(const TMeasurement &trace, int i) const = 0;
    // A double click on value column column (1..) of segment i.
    virtual void EditCell(int column, int i, QChar firstKey) = 0;
    virtual void SaveFile(TMeasurement &trace, const QString &fileName) = 0;
    virtual void LoadFile(TMeasurement &trace, const QString &fileName) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void TableChanged();
    TTexts FTexts;
    TScrollingGrid FScroll;
};

// Runs file work, showing an EAbort it raises in a box captioned "Error".
void RunTableFileAction(const std::function<void()> &action);
