// The SCPI server's socket settings: the interface type, the TCP port it
// listens on (editable while the server is off) and the server switch.

#pragma once

#include "BaseFormUnit.h"

#include <cstdint>

class TNetworkFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TNetworkFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TPanel *pnInterfaceType, *pnInterfaceTypeValue;
    TPanel *pnPort, *pnPortValue;
    TPanel *pnInterfaceState, *pnInterfaceStateValue;
    TLbButton *btOk;

    void pnExtMouseDown(QObject *sender);
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};

// A typed port: truncated toward zero; false (result untouched) unless
// that is 1..65535.
bool KeypadToPort(double value, std::uint16_t &result);
