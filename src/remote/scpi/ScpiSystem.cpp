// SYSTem, FORMat and OUTPut: remote and local state, the main window, the
// computer's clock, standby and power saving, demo mode, the analyzer
// serial, the self-test and calibration dates, the device's IF and
// bandwidth capabilities, the RF output and the connection's data format.

#include "ScpiHandlers.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "ScannerUnit.h"
#include "ScpiClock.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstdio>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// Marked noreturn because the accessors below dereference their pointer right after calling it on
// null.
[[noreturn]] void Fail()
{
    throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
}

TDevice &Registry()
{
    // Checked on each call, so a handler cannot work on a missing device; the exception ends the
    // command.
    if (!Device)
        Fail();
    return *Device;
}

TCalibrator &Calibration()
{
    // As with Registry, callers get a reference and need no test of their own.
    if (!Calibrator)
        Fail();
    return *Calibrator;
}

// Exactly three numbers, cut toward zero; 220 for another count, 222 for
// numbers no date or time can hold.
bool ReadTriple(TDeviceFunctions &c, const ScpiParam &p, int out[3])
{
    // On failure out may already be partly filled, so callers must not use it after false.
    std::vector<double> list;
    GetNumberListParameter(p, list);
    if (list.size() != 3) {
        c.ReportError(ScpiCode::ParameterError);
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        // The limit also protects the cast below: converting an infinity, a NaN or a number beyond
        // the int range is undefined. A value of 2000000 is refused with 222.
        if (!std::isfinite(list[k]) || std::fabs(list[k]) > 1e6) {
            c.ReportError(ScpiCode::DataOutOfRange);
            return false;
        }
        // 2024.9 becomes 2024 and -0.5 becomes 0.
        out[k] = static_cast<int>(std::trunc(list[k]));
    }
    return true;
}

QDateTime ClockNow(const TDeviceFunctions &c)
{
    // The host may have no clock object; the date and time queries then still answer from the
    // computer's local time.
    const TSystemClock *clock = c.Host().SystemClock();
    return clock ? clock->Now() : QDateTime::currentDateTime();
}

// Demo mode changes by a restart into the other mode.
void RestartInDemoMode(TDeviceFunctions &c, bool demo)
{
    // The analyzer is released before the new instance is started. The mode is stored only once
    // that start succeeded, so after a failed one the old mode remains and this program keeps
    // running.
    if (TScanner *s = c.Host().Scanner())
        s->Disconnect();
    if (!c.Host().RestartProgram()) {
        c.ReportError(ScpiCode::Execution);
        return;
    }
    Registry().SetDemoMode(demo);
    c.Host().CloseProgram();
}

QString SelfTestText(const TDeviceFunctions &c)
{
    TCalibrator &cal = Calibration();
    const int m = ConnectedModelIndex();
    QString text;
    // These models have a second factory calibration, index 1, tested as well. Model 12 needs
    // both, model 2 only index 0.
    const bool both = m == 0 || m == 1 || m == 3 || m == 4 || m == 5 || (m >= 11 && m <= 15);
    if (cal.IsFactoryCalibrationEmpty(0) || (both && cal.IsFactoryCalibrationEmpty(1)))
        text = QStringLiteral("System Cal Failure;");
    // Models 0 to 3 and 10 are left out of the power calibration test. Each failure text ends in a
    // semicolon, so several run together, as in "System Cal Failure;Power Cal Failure;".
    if (((m >= 4 && m <= 9) || (m >= 11 && m <= 17)) && cal.IsPowerCalibrationMissing())
        text += QStringLiteral("Power Cal Failure;");
    // Without a scanner the lock test is skipped and does not count as a failure.
    if (const TScanner *s = c.Host().Scanner(); s && !s->LockDetected)
        text += QStringLiteral("Lock Detect;");
    return text.isEmpty() ? QStringLiteral("No failures") : text;
}

} // namespace

void RunSystem(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    TScpiHost &host = c.Host();
    bool on = false;
    double v = 0;
    switch (h) {
    case TH::SystPreset:
        host.SystemPreset();
        break;
    case TH::SystLocal:
    case TH::SystRemote:
    case TH::SystRwLock:
        // The host takes one number for the three states: 0 local, 1 remote, 2 remote with lock.
        host.SetRemoteState(h == TH::SystLocal ? 0 : h == TH::SystRemote ? 1 : 2);
        break;
    case TH::SystHide:
        host.HideMainWindow();
        break;
    case TH::SystShow:
        host.ShowMainWindow();
        break;
    case TH::SystTerminate:
        host.CloseProgram();
        break;
    case TH::BeepState:
        // The value is checked and then dropped; BeepStateQ answers false regardless.
        c.ReadBoolean(p0, on);
        break;
    case TH::BeepStateQ:
        c.AppendBool(false);
        break;
    case TH::BeepNow:
        break;
    case TH::SystDate:
    case TH::SystTime: {
        int t[3];
        if (!ReadTriple(c, p0, t))
            return;
        const bool date = h == TH::SystDate;
        // The three numbers are tested against the calendar or the clock: 2023,2,29 and 24,0,0 are
        // both refused with 222.
        if (date ? !QDate::isValid(t[0], t[1], t[2]) : !QTime::isValid(t[0], t[1], t[2])) {
            c.ReportError(ScpiCode::DataOutOfRange);
            return;
        }
        // Comes after the value checks, so a wrong date is reported as out of range even while
        // clock setting is disabled.
        if (!host.ClockSettingEnabled()) {
            c.ReportError(ScpiCode::Execution, ClockSettingOffText);
            return;
        }
        TSystemClock *clock = host.SystemClock();
        // A missing clock and a refused change share this error, so ClockRefusalText receives null
        // in the first case.
        if (!clock || !(date ? clock->SetDate(t[0], t[1], t[2]) : clock->SetTime(t[0], t[1], t[2])))
            c.ReportError(ScpiCode::Execution, ClockRefusalText(clock));
        break;
    }
    case TH::SystDateQ:
    case TH::SystTimeQ: {
        // Taken once, so all parts belong to the same moment; separate readings could straddle
        // midnight or a full minute. The numbers are not padded: 7 March 2024 gives 2024,3,7.
        const QDateTime now = ClockNow(c);
        char text[48];
        if (h == TH::SystDateQ)
            std::snprintf(text, sizeof text, "%d,%d,%d", now.date().year(), now.date().month(),
                          now.date().day());
        else
            std::snprintf(text, sizeof text, "%d,%d,%d", now.time().hour(), now.time().minute(),
                          now.time().second());
        c.AppendText(text);
        break;
    }
    case TH::SystTemperatureQ:
        c.AppendReal(ScannerOf(c).GetTemperature());
        break;
    case TH::SystRipple:
        // The scanner stores the bypass, the opposite of the client's switch, so ON clears it and
        // the query inverts it back.
        if (c.ReadBoolean(p0, on))
            ScannerOf(c).SetBypassRipple(!on);
        break;
    case TH::SystRippleQ:
        c.AppendBool(!ScannerOf(c).BypassRipple);
        break;
    case TH::SystReadyQ:
        c.AppendBool(host.IsReady());
        break;
    case TH::DemoState:
        if (c.ReadBoolean(p0, on)) {
            TDevice &d = Registry();
            // While demo mode is locked, ON counts as off. With demo mode already off that makes
            // the two equal, and the command ends without a restart or an error.
            const bool wanted = on && !d.DemoLocked;
            if (wanted != d.DemoMode)
                RestartInDemoMode(c, wanted);
        }
        break;
    case TH::DemoStateQ:
        c.AppendBool(Registry().DemoMode);
        break;
    case TH::DemoLock: {
        TDevice &d = Registry();
        // A second lock command does nothing, so it cannot trigger another restart.
        if (d.DemoLocked)
            break;
        // Stored before the restart, which closes this program when it succeeds; if it fails, the
        // lock still holds.
        d.SetDemoLocked(true);
        if (d.DemoMode)
            RestartInDemoMode(c, false);
        break;
    }
    case TH::DemoUnlock:
        // Only the lock is lifted. Demo mode stays off until a client asks for it again.
        if (Registry().DemoLocked)
            Registry().SetDemoLocked(false);
        break;
    case TH::SerialSet: {
        std::uint32_t serial = 0;
        if (!ReadUnsigned(c, p0, serial))
            return;
        Registry().SetAnalyzerSerial(serial);
        host.UpdateCaption();
        break;
    }
    case TH::SerialQ: {
        const std::uint32_t serial = Registry().AnalyzerSerial;
        char text[24];
        // A serial is padded to eight digits, 12345 giving 00012345, but 0 is answered as a single
        // 0. Ten digits are the longest possible, so the buffer suffices.
        std::snprintf(text, sizeof text, serial ? "%08lu" : "0",
                      static_cast<unsigned long>(serial));
        c.AppendText(text);
        break;
    }
    case TH::Standby:
        if (c.ReadBoolean(p0, on))
            ScannerOf(c).SetStandby(on);
        break;
    case TH::StandbyQ:
        c.AppendBool(ScannerOf(c).IsStandby());
        break;
    case TH::PowerSave:
        if (c.ReadBoolean(p0, on))
            ScannerOf(c).SetPowerSaving(on);
        break;
    case TH::PowerSaveQ:
        c.AppendBool(ScannerOf(c).PowerSaving);
        break;
    case TH::DutyCycle:
        if (ReadPlainReal(c, p0, v))
            ScannerOf(c).SetDutyCycle(v);
        break;
    case TH::DutyCycleQ:
        c.AppendReal(ScannerOf(c).DutyCycle);
        break;
    case TH::TempLimit:
        if (ReadPlainReal(c, p0, v))
            ScannerOf(c).SetTemperatureLimit(v);
        break;
    case TH::TempLimitQ:
        c.AppendReal(ScannerOf(c).TemperatureLimit);
        break;
    case TH::Hysteresis:
        // Stored directly, as the settings reader does: never below 0.
        if (ReadPlainReal(c, p0, v))
            ScannerOf(c).Hysteresis = std::max(0.0, v);
        break;
    case TH::HysteresisQ:
        c.AppendReal(ScannerOf(c).Hysteresis);
        break;
    case TH::SelfTestQ:
        if (!host.IsReady())
            c.AppendText("Not ready");
        AnswerText(c, SelfTestText(c));
        break;
    case TH::FactoryDateQ: {
        int which = 0;
        std::uint32_t unused = 0;
        // Both parameters have to be valid, though the second is not used afterwards.
        if (!ReadChoice(c, p0, which) || !ReadUnsigned(c, command.Params[1], unused))
            return;
        TCalibrator &cal = Calibration();
        const QString stored = which == 0 ? cal.PowerCalDateText : cal.FactoryDateText;
        // Only a dd/mm/yyyy text has the parts the answer is made of.
        static const QRegularExpression form(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d$"));
        // Only the shape is tested, not the calendar. An empty text fails here too, so a missing
        // date is reported as an ignored query.
        if (!form.match(stored).hasMatch()) {
            c.ReportError(ScpiCode::QueryIgnored);
            return;
        }
        // Day, month and year are turned round: 07/03/2021 becomes "2021, 03, 07", with the
        // leading zeros kept.
        AnswerText(c, stored.mid(6, 4) + QStringLiteral(", ") + stored.mid(3, 2) +
                          QStringLiteral(", ") + stored.mid(0, 2));
        break;
    }
    case TH::IfValueQ:
        // The device value is in MHz and the answer in Hz.
        c.AppendReal(DeviceSynthFrequency(0) * 1e6);
        break;
    case TH::IfbwMaxQ:
        c.AppendReal(DeviceMaxIFBandwidth());
        break;
    case TH::IfbwMinQ:
        c.AppendReal(DeviceMinIFBandwidth());
        break;
    case TH::FormatData: {
        int k = 0;
        // The format belongs to this connection, and an index outside 0 to 2 leaves the current
        // one in force.
        if (ReadChoice(c, p0, k) && k >= 0 && k <= 2)
            c.DataFormat = k;
        break;
    }
    case TH::FormatDataQ: {
        static const char *const names[] = {"ASC", "REAL", "REAL32"};
        // DataFormat is a plain member that can be written elsewhere, so the index is checked
        // again, with ASC as the fallback.
        c.AppendText(names[c.DataFormat >= 0 && c.DataFormat <= 2 ? c.DataFormat : 0]);
        break;
    }
    case TH::ByteOrder: {
        int k = 0;
        if (ReadChoice(c, p0, k) && (k == 0 || k == 1))
            c.ByteOrder = k;
        break;
    }
    case TH::ByteOrderQ:
        // Any value other than 1 reads as NORM.
        c.AppendText(c.ByteOrder == 1 ? "SWAP" : "NORM");
        break;
    case TH::Output:
        // Inverted because the scanner keeps an RF-off flag: ON clears it, and OutputQ turns it
        // back for the answer.
        if (c.ReadBoolean(p0, on))
            ScannerOf(c).SetRFOff(!on);
        break;
    case TH::OutputQ:
        c.AppendBool(!ScannerOf(c).RFOff);
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
