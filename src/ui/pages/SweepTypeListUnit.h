// The sweep type of the active channel, with the Reverse Scan switch that
// acts at once.

#pragma once

#include "PickListBase.h"

class TPanel;

class TSweepTypeListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TSweepTypeListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void pnReverseScanMouseDown();

    TPanel *pnReverseScan;
    TPanel *pnReverseScanValue;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
    int ExtraRows() const override { return 1; }
    void ArrangeExtras(int listBottom, int width) override;
};
