// The marker math menu: statistics, flatness, bandwidth search and RF
// filter statistics, each on a page of its own.

#pragma once

#include "BaseFormUnit.h"

class TMarkerMathFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerMathFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;

    void bt1StatisticMouseDown();
    void bt1FlatnessMouseDown();
    void bt1BandwidthSearchMouseDown();
    void bt1RFFilterStatsMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TLbButton *bt1Statistic, *bt1Flatness, *bt1BandwidthSearch, *bt1RFFilterStats, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
