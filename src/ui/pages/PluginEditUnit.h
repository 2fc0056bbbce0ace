// The editor of the plug-ins' button labels: a list of number, label and
// program, scrolled by dragging in it or by its thumb. A double click or
// Enter on a label, or a digit, '-', '.' or ',' typed on the list, opens
// the text keyboard on that label (a typed key becomes its first input);
// every edit takes effect at once.

#pragma once

#include "BaseFormUnit.h"

class TEmiStringGrid;
class TShape;

class TPluginEditFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPluginEditFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TEmiStringGrid *sgList = nullptr;
    TShape *VScrollBar;
    TLbButton *VScrollShape;
    TLbButton *btOk;

    void sgListDblClick();
    // A key typed on the list: Enter, or a character that starts the edit.
    void sgListKeyPress(int key, QChar character);
    void sgListMouseDown(int x, int y);
    void sgListMouseMove(int x, int y);
    void sgListMouseUp() { FListDragging = false; }
    void sgListTopLeftChanged();
    void VScrollShapeMouseDown(int y);
    void VScrollShapeMouseMove(int y);
    void VScrollShapeMouseUp() { FThumbDragging = false; }
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Edits the label of the selected row on the text keyboard; first is
    // typed into it once it shows.
    void EditLabel(QChar first);
    void PlaceScrollBar();

    bool FSkipDrag = false;
    bool FListDragging = false;
    bool FThumbDragging = false;
    int FDragY = 0;
    int FLastY = 0;
};
