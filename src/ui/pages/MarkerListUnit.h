// The marker list of the active trace: adds and deletes markers, picks the
// active one, edits its stimulus, switches the reference marker and opens
// the marker search, properties and math pages. Opened without waiting; it
// follows remote changes through the refresh message.

#pragma once

#include "BaseFormUnit.h"
#include "ScrollingGrid.h"

class TEmiStringGrid;
class TShape;

class TMarkerListFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerListFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;
    void PlaceScrollBar();

    // Whether the list holds a marker (ordinary or reference).
    bool HasMarkers() const;

    void sgListClick();
    void sgListDblClick();
    void btAddMarkerMouseDown();
    void btDeleteMarkerMouseDown();
    void pnReferenceMouseDown();
    void btSearchMouseDown();
    void btPropertiesMouseDown();
    void btMathMouseDown();
    void btOkMouseDown() { CloseDialog(1); }
    void sgListMouseDown(int y) { FScroll.GridDown(y); }
    void sgListMouseMove(int y) { FScroll.GridMove(y); }
    void sgListMouseUp() { FScroll.GridUp(); }
    void VScrollShapeMouseDown(int y) { FScroll.ThumbDown(y); }
    void VScrollShapeMouseMove(int y) { FScroll.ThumbMove(y); }
    void VScrollShapeMouseUp() { FScroll.ThumbUp(); }

    TLbButton *btAddMarker = nullptr, *btDeleteMarker = nullptr;
    TEmiStringGrid *sgList;
    TPanel *pnReference, *pnReferenceValue;
    TLbButton *btSearch, *btProperties, *btMath, *btOk;
    TShape *VScrollBar;
    TLbButton *VScrollShape;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void ListChanged();
    TScrollingGrid FScroll;
};
