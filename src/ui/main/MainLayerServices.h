// The main window's answers to the sweep engine and the channel model, on
// top of the calibrator's: the "/NoCheck" switch, the pause timer of power
// saving, the scanner's bypass-ripple switch and the busy cursor.

#pragma once

#include "CalibratorChannelServices.h"
#include "CalibratorSweepServices.h"

class TMainSweepServices : public TCalibratorSweepServices
{
public:
    using TCalibratorSweepServices::TCalibratorSweepServices;

    bool NoCheck() const override;
    void DisablePauseTimer() override;
};

class TMainChannelServices : public TCalibratorChannelServices
{
public:
    using TCalibratorChannelServices::TCalibratorChannelServices;

    bool BypassRipple() const override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    bool IsIntegratorConnected() const override;
    bool RFOff() const override;
};
