// The IEEE 488.2 common commands, the trigger-mode switches and the print
// and recording options of the automation tree. Each member does what its
// SCPI command does, through the same host, except where noted: no member
// here touches an SCPI connection's own error queue or event register.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Gpib.h"
#include "ScannerUnit.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <array>

namespace
{

// The keyword of a number the host keeps, or "" for a number no keyword
// names (and without a host).
template <std::size_t N>
QString ReadKeyword(const std::array<const char *, N> &words, int (TScpiHost::*get)() const)
{
    const int value = AutomationHost ? (AutomationHost->*get)() : -1;
    return value >= 0 && value < static_cast<int>(N) ? QString::fromLatin1(words[value])
                                                     : QString();
}

// Stores the number of a whole keyword (any case); a text that names none
// is refused (104) and changes nothing.
template <std::size_t N>
void WriteKeyword(const std::array<const char *, N> &words, const QString &text,
                  void (TScpiHost::*set)(int))
{
    for (std::size_t i = 0; i < N; ++i)
        if (text.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0) {
            if (AutomationHost)
                (AutomationHost->*set)(static_cast<int>(i));
            return;
        }
    RaiseAutoError(104);
}

const std::array<const char *, 3> RecordTypes = {"CSV", "S1P", "S2P"};
const std::array<const char *, 3> TouchFormats = {"RI", "MA", "DB"};
const std::array<const char *, 4> TouchUnits = {"HZ", "KHZ", "MHZ", "GHZ"};

TScpiHost *Host()
{
    return AutomationHost;
}

} // namespace

// ---- IEEE4882 ----

QString TSCPI_IEEE4882Impl::get_IDN()
{
    return Host() ? QString::fromStdString(Host()->Identification()) : QString();
}

// The instrument's preset, then Hold (the program's host does both, as for
// "*RST"; the mode is made sure of here for any other).
void TSCPI_IEEE4882Impl::RST()
{
    if (Host())
        Host()->Preset();
    if (AutomationScanner && AutomationScanner->TriggerMode != TriggerHold)
        AutomationScanner->SetTriggerMode(TriggerHold);
}

void TSCPI_IEEE4882Impl::TRG()
{
    RefuseTriggerWithoutInstrument();
    if (Host() && Host()->TriggerSource() == TriggerBus)
        Host()->Trigger();
}

// The event part of every register of the shared status model; the
// connections' own error queues and event registers are theirs.
void TSCPI_IEEE4882Impl::CLS()
{
    if (AutomationGpib)
        AutomationGpib->ClearStatusEvents();
}

// ---- INITiate ----

bool TSCPI_INITiateImpl::get_CONTinuous()
{
    return AutomationScannerRef().TriggerMode == TriggerContinuous;
}

void TSCPI_INITiateImpl::put_CONTinuous(bool value)
{
    AutomationScannerRef().SetTriggerMode(value ? TriggerContinuous : TriggerHold);
}

// One sweep from Hold; a sweep already under way or repeating is not
// restarted, and the caller learns so (the SCPI command stays silent).
void TSCPI_INITiateImpl::IMMediate()
{
    TScanner &scanner = AutomationScannerRef();
    RefuseTriggerWithoutInstrument();
    if (scanner.TriggerMode != TriggerHold)
        RaiseAutoError(213);
    scanner.SetTriggerMode(TriggerSingle);
}

// ---- HCOPy ----

QString TSCPI_HCOPyImpl::get_IMAGe()
{
    return Host() ? QString::fromStdString(Host()->GetPrintImage()) : QString();
}

void TSCPI_HCOPyImpl::put_IMAGe(const QString &value)
{
    RequireKeyword(value, "NORMal|INVert");
    if (Host())
        Host()->SetPrintImage(value.toStdString());
}

// A print that produced no page fails: the client must not take it for
// printed.
void TSCPI_HCOPyImpl::IMMediate()
{
    if (!Host() || !Host()->PrintScreen())
        RaiseAutoError(200);
}

QString TSCPI_HCOPyImpl::get_PAINt()
{
    return Host() ? QString::fromStdString(Host()->GetPrintColor()) : QString();
}

void TSCPI_HCOPyImpl::put_PAINt(const QString &value)
{
    RequireKeyword(value, "COLor|GRAY|BW");
    if (Host())
        Host()->SetPrintColor(value.toStdString());
}

bool TSCPI_HCOPy_DATEImpl::get_STAMp()
{
    return Host() && Host()->GetPrintTime();
}

void TSCPI_HCOPy_DATEImpl::put_STAMp(bool value)
{
    if (Host())
        Host()->SetPrintTime(value);
}

// ---- HCOPy:RECorder: the active channel window's recording ----

bool TSCPI_HCOPy_RECorderImpl::get_STATe()
{
    return Host() && Host()->GetRecordState();
}

void TSCPI_HCOPy_RECorderImpl::put_STATe(bool value)
{
    if (Host())
        Host()->SetRecordState(value);
}

QString TSCPI_HCOPy_RECorderImpl::get_TYPE()
{
    return ReadKeyword(RecordTypes, &TScpiHost::GetRecordFileType);
}

void TSCPI_HCOPy_RECorderImpl::put_TYPE(const QString &value)
{
    WriteKeyword(RecordTypes, value, &TScpiHost::SetRecordFileType);
}

QString TSCPI_HCOPy_RECorderImpl::get_FORMat()
{
    return ReadKeyword(TouchFormats, &TScpiHost::GetTouchstoneFormat);
}

void TSCPI_HCOPy_RECorderImpl::put_FORMat(const QString &value)
{
    WriteKeyword(TouchFormats, value, &TScpiHost::SetTouchstoneFormat);
}

QString TSCPI_HCOPy_RECorderImpl::get_UNIT()
{
    return ReadKeyword(TouchUnits, &TScpiHost::GetTouchstoneUnit);
}

void TSCPI_HCOPy_RECorderImpl::put_UNIT(const QString &value)
{
    WriteKeyword(TouchUnits, value, &TScpiHost::SetTouchstoneUnit);
}
