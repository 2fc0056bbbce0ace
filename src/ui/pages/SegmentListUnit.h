// The segment table of the active channel: one row per segment with its
// frequencies, points and, when listed, its own IF bandwidth, delay and
// power; cells edited on the keypad, segments added and deleted, the
// optional columns switched, and the table saved to and recalled from
// ".seg" files.

#pragma once

#include "BaseFormUnit.h"
#include "SettingsPageParts.h"

#include <vector>

class TEmiStringGrid;
class TLbButton;
class TRange;
class TShape;

class TSegmentListFrm : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TSegmentListFrm(QWidget *owner);

    // What a grid column shows.
    enum TColumn { scNumber, scStart, scCenter, scStop, scSpan, scPoints, scIFBW, scDelay, scPower };
    // The columns of the grid for the channel's table flags, in order.
    static std::vector<TColumn> Columns(const TRange &range);
    // The file kind of segment tables in the file browser.
    static constexpr int SegmentFileKind = 6;

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;
    void PlaceScrollBar();
    // The segment of the grid's current row.
    int CurrentSegment() const;

    // The published handlers; firstKey is the character the user started
    // typing with, if any.
    void sgListDblClick(QChar firstKey = QChar());
    void sgListKeyDown(int &key);
    void btAddMouseDown();
    void btDeleteMouseDown();
    void pnListIFBWValueMouseDown();
    void pnListDelayValueMouseDown();
    void pnListPowerMouseDown();
    void btSaveMouseDown();
    void btRecallMouseDown();
    void sgListMouseDown(int y);
    void sgListMouseMove(int y);
    void sgListMouseUp() { FListDragging = false; }
    void VScrollShapeMouseDown(int y);
    void VScrollShapeMouseMove(int y);
    void VScrollShapeMouseUp() { FThumbDragging = false; }
    void sgListTopLeftChanged();

    TEmiStringGrid *sgList;
    TShape *VScrollBar;
    TLbButton *VScrollShape;
    TPanel *pnListIFBW, *pnListIFBWValue;
    TPanel *pnListDelay, *pnListDelayValue;
    TPanel *pnListPower, *pnListPowerValue;
    TLbButton *btAdd, *btDelete, *btSave, *btRecall, *btOk;

private:
    bool FListDragging = false;
    int FLastY = 0;
    bool FThumbDragging = false;
    int FThumbY = 0;
    bool FDoubleClick = false;
};
