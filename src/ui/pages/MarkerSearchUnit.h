// The search of the active marker: its search type, tracking and range,
// the maximum and minimum searches and the way to the peak and target
// search pages. Without an active marker the rows are empty and the
// presses do nothing.

#pragma once

#include "BaseFormUnit.h"

class TMarkerSearchFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerSearchFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnTrackingMouseDown();
    void pnSearchRangeMouseDown();
    void pnSearchStartMouseDown() { KeypadMouseDown(false); }
    void pnSearchStopMouseDown() { KeypadMouseDown(true); }
    void btSearchMaxMouseDown() { Run(0); }
    void btSearchMinMouseDown() { Run(1); }
    void btSearchReakMouseDown();
    void btSearchTargetMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnSearchType, *pnSearchTypeValue;
    TPanel *pnTracking, *pnTrackingValue;
    TPanel *pnSearchRange, *pnSearchRangeValue;
    TPanel *pnSearchStart, *pnSearchStartValue;
    TPanel *pnSearchStop, *pnSearchStopValue;
    TLbButton *btSearchMax, *btSearchMin, *btSearchReak, *btSearchTarget, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void KeypadMouseDown(bool stop);
    void Run(int search);
    void OpenPage(TBaseForm *(*make)());
};
