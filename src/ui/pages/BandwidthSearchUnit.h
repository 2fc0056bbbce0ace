// The bandwidth search of the active trace's markers: the switch, band-pass
// or notch, the reference of the search level and the level itself.

#pragma once

#include "BaseFormUnit.h"

class TBandwidthSearchFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TBandwidthSearchFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The choice rows: 0 the switch, 1 the type, 2 the reference.
    void pnMouseDown(int which);
    void pnExtMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnBandwidthSearch, *pnBandwidthSearchValue;
    TPanel *pnTypeSearch, *pnTypeSearchValue;
    TPanel *pnSearchRefTo, *pnSearchRefToValue;
    TPanel *pnBandwidth, *pnBandwidthValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
