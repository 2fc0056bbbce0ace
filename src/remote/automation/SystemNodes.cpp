// The SYSTem branch: preset, the front panel's remote state, the
// computer's date and time, hiding, showing and closing the program,
// standby, readiness, ripple bypass, factory correction and temperature.
// Each member does what its SCPI command does, through the same host.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "Matlabhelper.h"
#include "ScannerUnit.h"
#include "ScpiClock.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <vector>

namespace
{

TScpiHost *Host()
{
    return AutomationHost;
}

TSystemClock *Clock()
{
    return Host() ? Host()->SystemClock() : nullptr;
}

// The clock to set, refused with a message that says why while the user
// has not switched remote clock setting on.
TSystemClock *SettableClock()
{
    if (!Host() || !Host()->ClockSettingEnabled())
        throw EAbort(QString::fromLatin1(ClockSettingOffText), 200);
    return Clock();
}

// A change the clock refused, with its reason where the clock knows it.
[[noreturn]] void ClockRefused(const TSystemClock *clock)
{
    const std::string text = ClockRefusalText(clock);
    if (text.empty())
        RaiseAutoError(200);
    throw EAbort(QString::fromStdString(text), 200);
}

QDateTime Now()
{
    const TSystemClock *clock = Clock();
    return clock ? clock->Now() : QDateTime::currentDateTime();
}

// Exactly three finite numbers, truncated toward zero: a date or time no
// calendar or clock has (a five-digit year, hour 24, day 0) is refused
// before the clock is asked, as is any number too large for an int.
void ReadTriple(const TAutoValue &value, int out[3])
{
    std::vector<double> list;
    VariantToDoubleVector(value, list);
    if (list.size() != 3)
        RaiseAutoError(220);
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(list[k]) || std::fabs(list[k]) > 1e6)
            RaiseAutoError(222);
        out[k] = static_cast<int>(std::trunc(list[k]));
    }
}

TCalibrator &CalibratorRef()
{
    if (!Calibrator)
        RaiseAutoError(200);
    return *Calibrator;
}

} // namespace

void TSCPI_SYSTemImpl::PRESet()
{
    if (Host())
        Host()->SystemPreset();
}

void TSCPI_SYSTemImpl::LOCal()
{
    if (Host())
        Host()->SetRemoteState(0);
}

void TSCPI_SYSTemImpl::REMote()
{
    if (Host())
        Host()->SetRemoteState(1);
}

void TSCPI_SYSTemImpl::RWLock()
{
    if (Host())
        Host()->SetRemoteState(2);
}

TAutoValue TSCPI_SYSTemImpl::get_DATE()
{
    const QDate d = Now().date();
    return TAutoValue::Reals({double(d.year()), double(d.month()), double(d.day())});
}

// A refused change is reported: the client must not believe the clock set.
void TSCPI_SYSTemImpl::put_DATE(const TAutoValue &value)
{
    int t[3];
    ReadTriple(value, t);
    if (t[0] < 1 || t[0] > 9999 || !QDate::isValid(t[0], t[1], t[2]))
        RaiseAutoError(222);
    TSystemClock *clock = SettableClock();
    if (!clock || !clock->SetDate(t[0], t[1], t[2]))
        ClockRefused(clock);
}

TAutoValue TSCPI_SYSTemImpl::get_TIME()
{
    const QTime t = Now().time();
    return TAutoValue::Reals({double(t.hour()), double(t.minute()), double(t.second())});
}

void TSCPI_SYSTemImpl::put_TIME(const TAutoValue &value)
{
    int t[3];
    ReadTriple(value, t);
    if (!QTime::isValid(t[0], t[1], t[2]))
        RaiseAutoError(222);
    TSystemClock *clock = SettableClock();
    if (!clock || !clock->SetTime(t[0], t[1], t[2]))
        ClockRefused(clock);
}

bool TSCPI_SYSTemImpl::get_STANdby()
{
    return AutomationScannerRef().IsStandby();
}

void TSCPI_SYSTemImpl::put_STANdby(bool value)
{
    AutomationScannerRef().SetStandby(value);
}

void TSCPI_SYSTemImpl::HIDE()
{
    if (Host())
        Host()->HideMainWindow();
}

void TSCPI_SYSTemImpl::SHOW()
{
    if (Host())
        Host()->ShowMainWindow();
}

// The close is queued: the client gets its answer before the program
// starts to shut down, instead of a call that never returns.
void TSCPI_SYSTemImpl::TERMinate()
{
    // Meant for the program that was asked, not for a host plugged in later.
    TScpiHost *asked = Host();
    const auto close = [asked] {
        if (asked && Host() == asked)
            asked->CloseProgram();
    };
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), close);
    else
        close();
}

bool TSCPI_SYSTemImpl::get_Ready()
{
    return Host() && Host()->IsReady();
}

bool TSCPI_SYSTem_ARIPpleImpl::get_STATe()
{
    return !AutomationScannerRef().BypassRipple;
}

void TSCPI_SYSTem_ARIPpleImpl::put_STATe(bool value)
{
    AutomationScannerRef().SetBypassRipple(!value);
}

bool TSCPI_SYSTem_CORRectionImpl::get_STATe()
{
    return !CalibratorRef().FactoryCorrectionDisabled;
}

void TSCPI_SYSTem_CORRectionImpl::put_STATe(bool value)
{
    CalibratorRef().SetFactoryCorrectionDisabled(!value);
}

// Whichever sensor is asked for: the instrument reports one temperature.
double TSCPI_SYSTem_TEMPeratureImpl::get_SENSor(std::int32_t)
{
    return AutomationScannerRef().GetTemperature();
}
