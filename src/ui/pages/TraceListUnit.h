// The trace menu of the active channel window: the active trace, what it
// measures, its format, hold, display and data math, adding, deleting and
// memorising traces, and the way into the trace allocation page. The page
// holds nothing itself: it reads the active trace at every refresh.

#pragma once

#include "BaseFormUnit.h"

class TTraceListFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TTraceListFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void btAddTraceMouseDown();
    void btDeleteTraceMouseDown();
    void btMemorizeMouseDown();
    void btClearMouseDown();
    void btTraceAllocationMouseDown();
    void btRestartMouseDown();
    void pnActiveTraceMouseDown();
    // The pick lists: Measurement, Format, Trace Hold, Display, Data Math.
    void OpenList(const QString &className);
    void btOkMouseDown() { CloseDialog(1); }

    TLbButton *btAddTrace, *btDeleteTrace, *btMemorize, *btClear, *btTraceAllocation;
    TLbButton *btRestart, *btOk;
    TPanel *pnActiveTrace, *pnActiveTraceValue;
    TPanel *pnMeasurement, *pnMeasurementValue;
    TPanel *pnFormat, *pnFormatValue;
    TPanel *pnTraceHold, *pnTraceHoldValue;
    TPanel *pnTraceDisplay, *pnTraceDisplayValue;
    TPanel *pnDataMath, *pnDataMathValue;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};

// " " + the active trace's number (1-based), or a blank without a trace.
QString ActiveTraceText();
