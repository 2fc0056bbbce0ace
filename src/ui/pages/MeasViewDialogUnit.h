// The "Scale" page of the active trace: scale, reference value and
// position, the channel window's divisions, electrical delay and phase
// offset, the auto-scale commands and step buttons that repeat while held
// (once at once, again after a second, then every 100 ms).

#pragma once

#include "BaseFormUnit.h"

class QTimer;

class TMeasViewFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMeasViewFrm(QWidget *owner);
    ~TMeasViewFrm() override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnActiveTraceMouseDown();
    void btAutoScaleMouseDown();
    void btAutoRefMouseDown();
    void btAutoScaleAllMouseDown();
    // The keypads of the value pairs.
    void pnScaleMouseDown();
    void pnReferenceMouseDown();
    void pnDivisionsMouseDown();
    void pnRefPosMouseDown();
    void pnEDelayMouseDown();
    void pnPhaseOffsetMouseDown();
    // A step button pressed: direction 1 delay down, 2 delay up, 3 phase
    // down, 4 phase up.
    void StepMouseDown(int direction);
    // Released or left: the repeat stops.
    void StepMouseUp();
    // The repeat timer's tick.
    void RepeatTimerTimer();
    void btOkMouseDown() { CloseDialog(1); }

    QTimer *RepeatTimer() const { return FRepeatTimer; }
    int Direction() const { return FDirection; }

    TPanel *pnActiveTrace, *pnActiveTraceValue;
    TPanel *pnScale, *pnScaleValue;
    TPanel *pnReference, *pnRefValue;
    TPanel *pnDivisions, *pnDivisionsValue;
    TPanel *pnRefPos, *pnRefPosValue;
    TPanel *pnEDelay, *pnEDelayValue;
    TPanel *pnPhaseOffset, *pnPhaseOffsetValue;
    TLbButton *btAutoScaleAll, *btAutoScale, *btAutoRef;
    TLbButton *btDelayMinus, *btDelayPlus, *btPhaseMinus, *btPhasePlus;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void Step(int direction);

    QTimer *FRepeatTimer = nullptr;
    int FDirection = 0;
};
