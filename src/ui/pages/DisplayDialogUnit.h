// The display page: the look of the program (full screen, top bar, channel
// title, fonts, line widths, labels, grid, colour scheme, display updating)
// and the doors to the element colours and the cycle time. Opened modeless
// from the "Display" soft key; it keeps nothing of its own.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TDisplayFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TDisplayFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnFullScreenMouseDown();
    void pnTopMouseDown();
    void pnLabelMouseDown();
    void btEditMouseDown();
    void pnFontSizeMouseDown();
    void pnLineWidthMouseDown();
    void pnGridWidthMouseDown();
    void pnFrequencyLabelMouseDown();
    void pnFixedGridMouseDown();
    void pnInvertColorMouseDown();
    void pnUpdateMouseDown();
    void btColorMouseDown();
    void btCycleMouseDown();
    void btPresetMouseDown();
    void btOkMouseDown() { CloseDialog(2); }

    // What the keypads of the three number rows write.
    void SetFontSizeFromKeypad(int size);
    void SetDataWidthFromKeypad(int width);
    void SetGridWidthFromKeypad(int width);

    TPanel *pnFullScreen, *pnFullScreenValue;
    TPanel *pnTop, *pnTopValue;
    TPanel *pnLabel, *pnLabelValue;
    TPanel *pnFontSize, *pnFontSizeValue;
    TPanel *pnLineWidth, *pnLineWidthValue;
    TPanel *pnGridWidth, *pnGridWidthValue;
    TPanel *pnFrequencyLabel, *pnFrequencyLabelValue;
    TPanel *pnFixedGrid, *pnFixedGridValue;
    TPanel *pnInvertColor, *pnInvertColorValue;
    TPanel *pnUpdate, *pnUpdateValue;
    TLbButton *btEdit, *btColor, *btCycle, *btPreset, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    // The keypad of a number row, when the look settings use it.
    void EditNumber(const QString &caption, double current, int minimum, int maximum,
                    void (TDisplayFrm::*setter)(int));
};
