// The element colour page: the colours of the active trace, its memory
// trace and its markers, and of the plot background, grid, x axis, text and
// buttons, each picked in the system's colour dialog. Colours are stored as
// those of the dark scheme whatever scheme is shown.

#pragma once

#include "BaseFormUnit.h"

#include <functional>

class TPanel;

// The colour dialog: starts on color, and on Ok puts the choice into color
// and answers true. Tests answer it here; empty restores the real dialog.
using TColorPickHandler = std::function<bool(QWidget *owner, TColor &color)>;
void SetColorPickHandler(TColorPickHandler handler);
bool PickColor(QWidget *owner, TColor &color);

class TColorFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The colours a button edits, by its Tag.
    enum TColorElement {
        ceData = 0,
        ceMemory = 1,
        ceBackground = 2,
        ceGrid = 3,
        ceXAxis = 4,
        ceFont = 5,
        ceButton = 6,
        ceMarker = 7,
    };

    explicit TColorFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnActiveTraceMouseDown();
    // The press of the colour button with that Tag.
    void btColorMouseDown(int tag);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnActiveTrace, *pnActiveTraceValue;
    TLbButton *btDataTrace, *btMemoryTrace, *btMarker, *btBackground, *btGrid, *btXAxis, *btFont,
        *btButton, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
