// The RF filter statistics of the active trace's markers: the switch and
// the markers at the edges of the pass band and the stop band.

#pragma once

#include "BaseFormUnit.h"

class TRFFilterStatFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRFFilterStatFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnMouseDown();
    // 0 pass-band start, 1 pass-band stop, 2 stop-band start, 3 stop-band stop.
    void pnMarkerMouseDown(int which);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnRFFiltesStats, *pnRFFiltesStatsValue;
    TPanel *pnPassbandStart, *pnPassbandStartValue;
    TPanel *pnPassbandStop, *pnPassbandStopValue;
    TPanel *pnStopbandStart, *pnStopbandStartValue;
    TPanel *pnStopbandStop, *pnStopbandStopValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
