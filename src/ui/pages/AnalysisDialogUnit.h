// The "Analysis" menu: one button per analysis page, each shown modally
// while the menu steps aside.

#pragma once

#include "BaseFormUnit.h"

class TAnalysisFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TAnalysisFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override {}
    void ArrangeControls() override;

    // Opens the page of that class name (nothing for a page the program
    // does not have).
    void OpenPage(const QString &className);
    void btOkMouseDown() { CloseDialog(1); }

    TLbButton *btTimeDomain, *btGating, *bt1Fixture, *bt2Conversion, *bt3LimitTest;
    TLbButton *bt4RippleTest, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
