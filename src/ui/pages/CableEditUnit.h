// The cable list: type, velocity factor, loss and loss frequency of each
// cable, edited in the grid; cable files saved and recalled; the built-in
// list restored; Select hands the chosen cable to the active channel.
// Every change goes into the list at once.

#pragma once

#include "BaseFormUnit.h"

#include <memory>

class TEmiStringGrid;
class TShape;
class TScrollingGrid;

class TCableEditFrm : public TBaseForm
{
    Q_OBJECT
public:
    static constexpr int ShownRows = 6;

    explicit TCableEditFrm(QWidget *owner);
    ~TCableEditFrm() override;

    void TranslateTexts() override;
    void ArrangeControls() override;
    void UpdateValues() override;
    void PlaceScrollBar();

    // The cable of the grid's current row (row 1 is cable 0); -1 for none.
    int SelectedCable() const;
    // Edits the current cell; firstKey goes to the keypad as the first
    // character typed.
    void ActivateCell(QChar firstKey = QChar());
    void sgListDblClick();
    void btSaveMouseDown();
    void btRecallMouseDown();
    void btRestoreMouseDown();
    void btAddMouseDown();
    void btDelMouseDown();
    void btApplyMouseDown();
    void btCancelMouseDown();

    TEmiStringGrid *sgList;
    TLbButton *btSave, *btRecall, *btRestore, *btAdd, *btDel, *btApply, *btCancel;
    TShape *VScrollBar;
    TLbButton *VScrollShape;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void sgListKeyDown(int &key);
    void ListChanged();

    std::unique_ptr<TScrollingGrid> FScroll;
};
