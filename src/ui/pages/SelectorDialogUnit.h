// The page on which the user tells the program which analyzer to expect:
// automatic detection or one of eight model groups, the serial of the
// instrument to connect to, and the extended range of the one model pair
// that has it. A new group or range needs a new instance: the page stops
// the instrument, restarts the program and closes with 3. Automatic
// detection and the serial take effect at once.

#pragma once

#include "BaseFormUnit.h"

#include <cstdint>

class TSelectorFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSelectorFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The extended-range mark of the models: nothing sets it, so the
    // extended pair shows for the extended model itself only.
    static constexpr bool ExtendedRangeMark = false;
    // The light green of the indicator in force.
    static constexpr TColor IndicatorOn = 8454016;

    TLbButton *btAutodetect, *btT20, *btT50, *btTD10, *btTD70, *btT25, *btTD15, *btT55, *btT80;
    TPanel *pnAutodetect, *pnT20, *pnT50, *pnTD10, *pnTD70, *pnT25, *pnTD15, *pnT55, *pnT80;
    TPanel *pnSerial, *pnSerialValue;
    TPanel *pnExtended, *pnExtendedValue;
    TLbButton *btOk;

    void btTxMouseDown(QObject *sender);
    void pnSerialMouseDown();
    void pnExtendedMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    // Stops the instrument and restarts with the choice store saves; on
    // success the page ends with 3.
    void RestartWith(const std::function<void()> &store);
};

// A typed analyzer serial: 0..4294967295, truncated toward zero; false
// (result untouched) for anything else, NaN included.
bool KeypadToSerial(double value, std::uint32_t &result);
