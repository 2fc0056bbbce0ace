// The target search of the active marker: target value, transition and
// the three target searches.

#pragma once

#include "SearchFuncPage.h"

class TSearchTargetFrm : public TSearchFuncPage
{
    Q_OBJECT
public:
    explicit TSearchTargetFrm(QWidget *owner);

    void pnTargetValueMouseDown() { pnValueMouseDown(); }
    void pnTargetTransMouseDown() { pnChoiceMouseDown(); }

    TPanel *pnTargetValue, *pnTargetValueValue, *pnTargetTrans, *pnTargetTransValue;
    TLbButton *btSearchTarget, *btTargetLeft, *btTargetRight;

protected:
    double Value(const TMarker &m) const override;
    void SetValue(TMarker &m, double v) const override;
    int Choice(const TMarker &m) const override;
    TPickListFrm *CreateChoiceList() const override;
};
