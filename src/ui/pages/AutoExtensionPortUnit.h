// The auto port extension: the span method (with the user's two
// frequencies when it is User Span), the loss and mismatch options, the
// Open and Short measurements and Apply. Every value is the calibrator's;
// Cancel, Enter and Escape drop the measurements.

#pragma once

#include "BaseFormUnit.h"

class TAutoExtensionFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TAutoExtensionFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;
    void UpdateValues() override;

    TPanel *pnMethod, *pnMethodValue;
    TPanel *pnFreq1, *pnFreq1Value, *pnFreq2, *pnFreq2Value;
    TPanel *pnIncludeLoss, *pnIncludeLossValue;
    TPanel *pnAdjustMismatch, *pnAdjustMismatchValue;
    TPanel *pnOpen, *pnShort;
    TLbButton *btOpen, *btShort, *btCancel, *btApply;

    void pnMethodMouseDown();
    void pnFreq1MouseDown();
    void pnFreq2MouseDown();
    void pnIncludeLossMouseDown();
    void pnAdjustMismatchMouseDown();
    void btOpenMouseDown();
    void btShortMouseDown();
    void btApplyMouseDown();
    void btCancelMouseDown();

    // Whether the two frequency rows are shown (the User Span method).
    bool UserSpanShown() const;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void EditFrequency(bool stop);
};
