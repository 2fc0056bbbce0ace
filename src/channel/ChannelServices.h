// What the channel model needs of the layers above it (the calibrator, the
// calibration kits, the sweep engine). Those layers implement this and plug
// their object in at start-up; without one the channel sees every correction
// switch off, a 50 ohm system, the ripple shift in use, receiver factors of
// 1 and no busy cursor.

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
    // The calibrator's receiver factor of a point at frequency (MHz) whose
    // source power is corrected by correctionDb.
    virtual double ReceiverCorrectionFactor(double frequency, double correctionDb) const = 0;
    // The busy (hourglass) cursor around a point-list rebuild; the pairs nest.
    virtual void BeginBusyCursor() = 0;
    virtual void EndBusyCursor() = 0;
};

extern TChannelServices *ChannelServices;

inline bool UserPowerCorrectionDisabled()
{
    return ChannelServices && ChannelServices->UserPowerCorrectionDisabled();
}
inline double SystemZ0() { return ChannelServices ? ChannelServices->SystemZ0() : 50.0; }
inline bool BypassRipple() { return ChannelServices && ChannelServices->BypassRipple(); }
inline double ReceiverCorrectionFactor(double frequency, double correctionDb)
{
    return ChannelServices ? ChannelServices->ReceiverCorrectionFactor(frequency, correctionDb)
                           : 1.0;
}
inline void BeginBusyCursor()
{
    if (ChannelServices)
        ChannelServices->BeginBusyCursor();
}
inline void EndBusyCursor()
{
    if (ChannelServices)
        ChannelServices->EndBusyCursor();
}
