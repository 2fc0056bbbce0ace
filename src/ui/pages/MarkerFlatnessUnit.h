// The flatness between two markers of the active trace: the switch and the
// markers that bound it.

#pragma once

#include "BaseFormUnit.h"

class TMarkerFlatnessFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerFlatnessFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnMouseDown();
    // 0 start, 1 stop.
    void pnMarkerMouseDown(int which);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnFlatness, *pnFlatnessValue;
    TPanel *pnFlatnessStart, *pnFlatnessStartValue;
    TPanel *pnFlatnessStop, *pnFlatnessStopValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
