// What the channel model needs of the layers above it (the calibrator, the
// calibration kits, the power meter, the sweep engine). Those layers
// implement this and plug their object in at start-up; without one the
// channel sees every correction switch off (corrections allowed), a 50 ohm
// system, the ripple shift in use, no receiver correction (factors of 1), no
// factory calibration, no IF factors and no IF sample collection, no power
// meter, no second analyzer, no busy cursor, and the system's monotonic
// millisecond clock.

#pragma once

#include "ComplexMath.h"

#include <chrono>
#include <cstdint>

class TCalRange;

// The system's monotonic millisecond count, 64 bits wide so that it does not
// wrap while the program runs.
inline std::int64_t SystemMillisecondClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

    // The calibrator's switches that turn the factory and the user
    // correction off.
    virtual bool FactoryCorrectionDisabled() const { return false; }
    virtual bool UserCorrectionDisabled() const { return false; }
    // True while the receiver readings are not to be scaled by the
    // receiver factors.
    virtual bool IsReceiverCorrectionDisabled() const { return true; }
    // The error terms of the factory calibration in force, null when there
    // is none; the channel only reads them while it finishes a point list.
    virtual const TCalRange *FactoryCalRange() const { return nullptr; }
    // The IF calibration's factors of receiver A and B; zero means none.
    virtual TComplex IfFactorA() const { return {0, 0}; }
    virtual TComplex IfFactorB() const { return {0, 0}; }
    // While the IF calibration collects raw samples, the readings go to it
    // instead of the points.
    virtual bool IfCollecting() const { return false; }
    virtual void CollectRawSample1(int /*point*/, TComplex /*value*/) {}
    virtual void CollectRawSample2(int /*point*/, TComplex /*value*/) {}
    // The external power meter: a reading in dBm at frequency (MHz), false
    // on any failure; and whether the meter is shutting down.
    virtual bool MeasureDbm(double /*frequency*/, double & /*dbm*/) { return false; }
    virtual bool PowerMeterClosing() const { return false; }
    // A second analyzer delivers the measurements of power-meter sweeps.
    virtual bool IsIntegratorConnected() const { return false; }
    // The sweep engine's switch that keeps the source off; an S11 memory
    // then holds receiver A, the only reading that means anything.
    virtual bool RFOff() const { return false; }
    // The millisecond clock the sweep time is taken from.
    virtual std::int64_t MillisecondClock() const { return SystemMillisecondClock(); }
};

extern TChannelServices *ChannelServices;

inline bool UserPowerCorrectionDisabled()
{
    return ChannelServices && ChannelServices->UserPowerCorrectionDisabled();
}
inline double SystemZ0()
{
    return ChannelServices ? ChannelServices->SystemZ0() : 50.0;
}
inline bool BypassRipple()
{
    return ChannelServices && ChannelServices->BypassRipple();
}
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
inline bool FactoryCorrectionDisabled()
{
    return ChannelServices && ChannelServices->FactoryCorrectionDisabled();
}
inline bool UserCorrectionDisabled()
{
    return ChannelServices && ChannelServices->UserCorrectionDisabled();
}
inline bool IsReceiverCorrectionDisabled()
{
    return !ChannelServices || ChannelServices->IsReceiverCorrectionDisabled();
}
inline const TCalRange *FactoryCalRange()
{
    return ChannelServices ? ChannelServices->FactoryCalRange() : nullptr;
}
inline TComplex IfFactorA()
{
    return ChannelServices ? ChannelServices->IfFactorA() : TComplex{0, 0};
}
inline TComplex IfFactorB()
{
    return ChannelServices ? ChannelServices->IfFactorB() : TComplex{0, 0};
}
inline bool IfCollecting()
{
    return ChannelServices && ChannelServices->IfCollecting();
}
inline void CollectRawSample1(int point, TComplex value)
{
    if (ChannelServices)
        ChannelServices->CollectRawSample1(point, value);
}
inline void CollectRawSample2(int point, TComplex value)
{
    if (ChannelServices)
        ChannelServices->CollectRawSample2(point, value);
}
inline bool PowerMeterMeasureDbm(double frequency, double &dbm)
{
    return ChannelServices && ChannelServices->MeasureDbm(frequency, dbm);
}
inline bool PowerMeterClosing()
{
    return ChannelServices && ChannelServices->PowerMeterClosing();
}
inline bool IsIntegratorConnected()
{
    return ChannelServices && ChannelServices->IsIntegratorConnected();
}
inline bool SweepRFOff()
{
    return ChannelServices && ChannelServices->RFOff();
}
inline std::int64_t MillisecondClock()
{
    return ChannelServices ? ChannelServices->MillisecondClock() : SystemMillisecondClock();
}
