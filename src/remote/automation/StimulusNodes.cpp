// The SENSe and SOURce branches: a channel's frequencies, points, sweep
// type, per-point delay, direction, IF bandwidth and averaging, the
// reference oscillator, and the source power. Each member converts between
// the client's units (Hz, s) and the channel model's (MHz, ms) and calls
// what the front panel and the SCPI commands call; the channel model
// clamps, rounds, rebuilds and restarts, so no member checks a range.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "AutoStimulus.h"
#include "CalibratorDM.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "T20LibClasses.h"

namespace
{

constexpr double HzPerMHz = 1e6;
constexpr double MsPerSecond = 1e3;

TCalibrator &CalibratorRef()
{
    if (!Calibrator)
        RaiseAutoError(200);
    return *Calibrator;
}

} // namespace

// ---- SENSe:FREQuency ----

double TSCPI_SENSe_FREQuencyImpl::get_CENTer()
{
    return ChannelRange(Channel()).CenterFrequency() * HzPerMHz;
}

void TSCPI_SENSe_FREQuencyImpl::put_CENTer(double value)
{
    ChannelRange(Channel()).SetCenterFrequency(value / HzPerMHz);
}

double TSCPI_SENSe_FREQuencyImpl::get_CW()
{
    return ChannelRange(Channel()).FixedFreq * HzPerMHz;
}

void TSCPI_SENSe_FREQuencyImpl::put_CW(double value)
{
    ChannelRange(Channel()).SetFixedFrequency(value / HzPerMHz);
}

double TSCPI_SENSe_FREQuencyImpl::get_SPAN()
{
    return ChannelRange(Channel()).Span() * HzPerMHz;
}

void TSCPI_SENSe_FREQuencyImpl::put_SPAN(double value)
{
    ChannelRange(Channel()).SetSpan(value / HzPerMHz);
}

double TSCPI_SENSe_FREQuencyImpl::get_STARt()
{
    return ChannelRange(Channel()).MinFrequency * HzPerMHz;
}

void TSCPI_SENSe_FREQuencyImpl::put_STARt(double value)
{
    ChannelRange(Channel()).SetStartFrequency(value / HzPerMHz);
}

double TSCPI_SENSe_FREQuencyImpl::get_STOP()
{
    return ChannelRange(Channel()).MaxFrequency * HzPerMHz;
}

void TSCPI_SENSe_FREQuencyImpl::put_STOP(double value)
{
    ChannelRange(Channel()).SetStopFrequency(value / HzPerMHz);
}

// ---- SENSe:SWEep ----

std::int32_t TSCPI_SENSe_SWEepImpl::get_POINts()
{
    return ChannelRange(Channel()).PointCount();
}

void TSCPI_SENSe_SWEepImpl::put_POINts(std::int32_t value)
{
    ChannelRange(Channel()).SetPointCount(value);
}

QString TSCPI_SENSe_SWEepImpl::get_TYPE()
{
    return ChannelRange(Channel()).SweepTypeName();
}

void TSCPI_SENSe_SWEepImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "LINear|LOGarithmic|SEGMent|POWer|CALibration");
    ChannelRange(Channel()).SetSweepTypeByName(value);
}

double TSCPI_SENSe_SWEep_POINtImpl::get_TIME()
{
    return ChannelRange(Channel()).CommonDelay / MsPerSecond;
}

void TSCPI_SENSe_SWEep_POINtImpl::put_TIME(double value)
{
    ChannelRange(Channel()).SetSweepDelay(value * MsPerSecond);
}

bool TSCPI_SENSe_SWEep_REVerseImpl::get_STATe()
{
    return ChannelRange(Channel()).ReverseSweep;
}

void TSCPI_SENSe_SWEep_REVerseImpl::put_STATe(bool value)
{
    ChannelRange(Channel()).SetReverseSweep(value);
}

// ---- SENSe:BANDwidth, SENSe:AVERage ----

double TSCPI_SENSe_BANDwidthImpl::get_RESolution()
{
    return ChannelRange(Channel()).CommonIFBW;
}

// The channel takes whole hertz: the value is cut toward zero, once it is
// known to fit, and the channel picks the nearest bandwidth it allows.
void TSCPI_SENSe_BANDwidthImpl::put_RESolution(double value)
{
    const std::int32_t hz = TruncToI4(value);
    ChannelRange(Channel()).SetIFBandwidth(hz);
}

// Restarts the averaging of every channel, not only of this one.
void TSCPI_SENSe_AVERageImpl::CLEar()
{
    AutomationScannerRef().RestartAveraging();
}

std::int32_t TSCPI_SENSe_AVERageImpl::get_COUNt()
{
    return ChannelRange(Channel()).AverageFactor;
}

void TSCPI_SENSe_AVERageImpl::put_COUNt(std::int32_t value)
{
    ChannelRange(Channel()).SetAverageFactor(value);
}

bool TSCPI_SENSe_AVERageImpl::get_STATe()
{
    return ChannelRange(Channel()).AverageEnabled;
}

void TSCPI_SENSe_AVERageImpl::put_STATe(bool value)
{
    ChannelRange(Channel()).SetAveraging(value);
}

std::int32_t TSCPI_SENSe_AVERageImpl::get_CURRent()
{
    return ChannelRange(Channel()).AverageCount;
}

// ---- SENSe:ROSCillator (the instrument's) ----

QString TSCPI_SENSe_ROSCillatorImpl::get_SOURce()
{
    return AutomationScannerRef().GetReferenceSourceText();
}

void TSCPI_SENSe_ROSCillatorImpl::put_SOURce(const QString &value)
{
    RequireKeyword(value, "INTernal|EXTernal");
    AutomationScannerRef().SetReferenceSourceText(value);
}

// ---- SOURce:POWer: dBm, dB and dB/GHz on both sides ----

double TSCPI_SOURce_POWerImpl::get_CENTer()
{
    return ChannelRange(Channel()).PowerSweepCenter();
}

void TSCPI_SOURce_POWerImpl::put_CENTer(double value)
{
    ChannelRange(Channel()).SetPowerSweepCenter(value);
}

double TSCPI_SOURce_POWerImpl::get_SPAN()
{
    return ChannelRange(Channel()).PowerSweepSpan();
}

void TSCPI_SOURce_POWerImpl::put_SPAN(double value)
{
    ChannelRange(Channel()).SetPowerSweepSpan(value);
}

double TSCPI_SOURce_POWerImpl::get_STARt()
{
    return ChannelRange(Channel()).MinPower;
}

void TSCPI_SOURce_POWerImpl::put_STARt(double value)
{
    ChannelRange(Channel()).SetPowerSweepStart(value);
}

double TSCPI_SOURce_POWerImpl::get_STOP()
{
    return ChannelRange(Channel()).MaxPower;
}

void TSCPI_SOURce_POWerImpl::put_STOP(double value)
{
    ChannelRange(Channel()).SetPowerSweepStop(value);
}

QString TSCPI_SOURce_POWer_LEVelImpl::get_STATe()
{
    return AutomationScannerRef().GetPowerLevelText();
}

void TSCPI_SOURce_POWer_LEVelImpl::put_STATe(const QString &value)
{
    RequireKeyword(value, "HIGH|LOW|ROFF");
    AutomationScannerRef().SetPowerLevelText(value);
}

double TSCPI_SOURce_POWer_LEVel_IMMediateImpl::get_AMPLitude()
{
    return ChannelRange(Channel()).OutputPower;
}

void TSCPI_SOURce_POWer_LEVel_IMMediateImpl::put_AMPLitude(double value)
{
    ChannelRange(Channel()).SetOutputPower(value);
}

double TSCPI_SOURce_POWer_LEVel_SLOPeImpl::get_DATA()
{
    return ChannelRange(Channel()).PowerSlope;
}

void TSCPI_SOURce_POWer_LEVel_SLOPeImpl::put_DATA(double value)
{
    ChannelRange(Channel()).SetPowerSlope(value);
}

// The user source-power correction is one switch for the instrument,
// whichever port the node was made for.
bool TSCPI_SOURce_POWer_PORT_CORRectionImpl::get_STATe()
{
    return !CalibratorRef().PowerCorrectionDisabled;
}

void TSCPI_SOURce_POWer_PORT_CORRectionImpl::put_STATe(bool value)
{
    CalibratorRef().SetPowerCorrectionDisabled(!value);
}
