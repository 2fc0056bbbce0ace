// The trace statistics of the active trace's markers: the switch, the
// range between two markers and the markers that bound it.

#pragma once

#include "BaseFormUnit.h"

class TMarkerStatisticsFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerStatisticsFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The switch rows (0 statistics, 1 range) and the marker rows (0 start,
    // 1 stop).
    void pnMouseDown(int which);
    void pnMarkerMouseDown(int which);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnStatistics, *pnStatisticValue;
    TPanel *pnStatisticRange, *pnStatisticRangeValue;
    TPanel *pnStatisticStart, *pnStatisticStartValue;
    TPanel *pnStatisticStop, *pnStatisticStopValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
