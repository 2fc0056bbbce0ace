// The point count of the active channel: six fixed counts, or any count
// typed on the keypad behind "More...".

#pragma once

#include "PickListBase.h"

class TPointsListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TPointsListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

    void TranslateTexts() override;
    void btMoreMouseDown();
    static void SetPointsFromKeypad(double value);
    static double GetPointsForKeypad();

    TLbButton *btMore;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
    int ExtraRows() const override { return 1; }
    void ArrangeExtras(int listBottom, int width) override;
};
