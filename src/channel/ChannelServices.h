// What the channel model needs of the layers above it (the calibrator, the
// calibration kits, the sweep engine). Those layers implement this and plug
// their object in at start-up; without one the channel sees every correction
// switch off, a 50 ohm system and the ripple shift in use.

#pragma once

class TChannelServices
{
public:
    virtual ~TChannelServices() = default;

    // The calibrator's switch that turns the user power correction off.
    virtual bool UserPowerCorrectionDisabled() const = 0;
    // The calibration kits' system impedance, ohm.
    virtual double SystemZ0() const = 0;
    // The sweep engine's bypass-ripple switch.
    virtual bool BypassRipple() const = 0;
};

extern TChannelServices *ChannelServices;

inline bool UserPowerCorrectionDisabled()
{
    return ChannelServices && ChannelServices->UserPowerCorrectionDisabled();
}
inline double SystemZ0() { return ChannelServices ? ChannelServices->SystemZ0() : 50.0; }
inline bool BypassRipple() { return ChannelServices && ChannelServices->BypassRipple(); }
