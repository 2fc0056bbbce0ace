// The peak search of the active marker: excursion, polarity and the four
// peak searches.

#pragma once

#include "SearchFuncPage.h"

class TSearchPeakFrm : public TSearchFuncPage
{
    Q_OBJECT
public:
    explicit TSearchPeakFrm(QWidget *owner);

    void pnPeakExcursionMouseDown() { pnValueMouseDown(); }
    void pnPeakPolarityMouseDown() { pnChoiceMouseDown(); }

    TPanel *pnPeakExcursion, *pnPeakExcursionValue, *pnPeakPolarity, *pnPeakPolarityValue;
    TLbButton *btSearchPeak, *btMaxPeak, *btPeakLeft, *btPeakRight;

protected:
    double Value(const TMarker &m) const override;
    void SetValue(TMarker &m, double v) const override;
    int Choice(const TMarker &m) const override;
    TPickListFrm *CreateChoiceList() const override;
};
