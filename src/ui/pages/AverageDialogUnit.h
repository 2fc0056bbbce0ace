// Noise reduction: the IF bandwidth and sweep averaging of the active
// channel and the smoothing of the active trace.

#pragma once

#include "BaseFormUnit.h"
#include "SettingsPageParts.h"

#include <vector>

class TLbButton;

class TAveragingFrm : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TAveragingFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The keypad editors: averaging factor and smoothing aperture.
    enum TEditor { edFactor, edAperture, edCount };
    static const std::vector<TKeypadBinding> &Editors();

    // The published handlers.
    void pnIFBWValueMouseDown();
    void pnAverageValueMouseDown();
    void pnValueMouseDown(int editor);
    void pnSmoothingValueMouseDown();

    TPanel *pnIFBW, *pnIFBWValue;
    TPanel *pnAverage, *pnAverageValue;
    TPanel *pnAvFactor, *pnAvFactorValue;
    TPanel *pnSmoothing, *pnSmoothingValue;
    TPanel *pnSmAperture, *pnSmApertureValue;
    TLbButton *btOk;
};
