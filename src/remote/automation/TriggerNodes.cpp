// The TRIGger and OUTPut branches: the sweep engine's trigger system and the
// RF switch. The settings are thin adapters over the engine's keyword
// setters; the software trigger that waits for the sweep and the wait for
// a sweep state suspend their calls.
//
// Each waiting call keeps its own record of the state it waits for, so
// calls from several clients wait side by side and end in any order: a
// wait arriving while another one is pending neither ends nor replaces it.
// The records are checked at every sweep-state change (the status model's
// notification, which also drives the SCPI clients' waits) and by a short
// poll, which notices a lost link, a closing program and, where there is
// no status model, the state itself. A wait has no time limit of its own:
// clients set the time-out of their call.

#include "AutoCalls.h"
#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Exceptions.h"
#include "Gpib.h"
#include "ProgramGlobals.h"
#include "ScannerUnit.h"
#include "T20LibClasses.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

struct TStateWait {
    std::int32_t Target = ScanHold;
    bool Reached = false;
    // Null until the call is suspended (the state may come at once).
    std::shared_ptr<TAutoPendingCall> Call;
};

std::vector<std::shared_ptr<TStateWait>> Waits;

constexpr int PollMs = 50;

void CheckWaits();

QTimer &PollTimer()
{
    static QTimer *timer = [] {
        auto *t = new QTimer();
        t->setInterval(PollMs);
        QObject::connect(t, &QTimer::timeout, [] { CheckWaits(); });
        return t;
    }();
    return *timer;
}

void OnScannerState(int state)
{
    for (const auto &w : Waits)
        if (w->Target == state)
            w->Reached = true;
    CheckWaits();
}

// Listens while any call waits, and lets go after the last.
void Listen(bool on)
{
    if (AutomationGpib) {
        if (on)
            AutomationGpib->OnScannerState = OnScannerState;
        else
            AutomationGpib->OnScannerState = nullptr;
    }
    if (QCoreApplication::instance()) {
        if (on && !PollTimer().isActive())
            PollTimer().start();
        else if (!on)
            PollTimer().stop();
    }
}

void Remove(const std::shared_ptr<TStateWait> &wait)
{
    Waits.erase(std::remove(Waits.begin(), Waits.end(), wait), Waits.end());
    if (Waits.empty())
        Listen(false);
}

// Ends the records whose state came, whose link went, or whose caller left.
void CheckWaits()
{
    const TScanner *scanner = AutomationScanner;
    // Finishing a call tells its client, which may start another wait.
    for (const std::shared_ptr<TStateWait> &w : std::vector<std::shared_ptr<TStateWait>>(Waits)) {
        if (!w->Call)
            continue; // still inside its own member
        if (w->Call->Done() || w->Call->Dropped()) {
            Remove(w);
            continue;
        }
        if (scanner && scanner->State == w->Target)
            w->Reached = true;
        if (w->Reached) {
            Remove(w);
            w->Call->Finish();
        } else if (ProgramClosing.load()) {
            Remove(w);
            w->Call->Fail(std::make_exception_ptr(EAbort(QStringLiteral("Finalized"), 0)));
        } else if (!scanner || !scanner->IsConnected()) {
            // The state never came: the client must not take it for reached.
            Remove(w);
            w->Call->Fail(std::make_exception_ptr(EAbort(AutoCodeMessage(200), 200)));
        }
    }
}

std::shared_ptr<TStateWait> AddWait(std::int32_t target)
{
    auto wait = std::make_shared<TStateWait>();
    wait->Target = target;
    Waits.push_back(wait);
    Listen(true);
    return wait;
}

// Returns at once when the state has come (or the wait cannot be
// suspended), else suspends the running call until it does.
void Await(const std::shared_ptr<TStateWait> &wait, const TScanner &scanner)
{
    if (wait->Reached || scanner.State == wait->Target) {
        Remove(wait);
        return;
    }
    try {
        wait->Call = AutoCalls::Suspend();
    } catch (...) {
        Remove(wait);
        throw;
    }
}

// The two refusals of a software trigger; without an instrument the state
// that waited for it is past.
void CheckTrigger(const TScanner &scanner)
{
    RefuseTriggerWithoutInstrument();
    if (scanner.State != ScanWait)
        throw EAbort(QStringLiteral("Trigger system is not in the trigger wait state"), 211);
    if (scanner.TriggerSource == TriggerExt)
        throw EAbort(QStringLiteral("Invalid trigger source"), 211);
}

} // namespace

// ---- TRIGger:SEQuence ----

QString TSCPI_TRIGger_SEQuenceImpl::get_SOURce()
{
    return AutomationScannerRef().GetTriggerSourceText();
}

void TSCPI_TRIGger_SEQuenceImpl::put_SOURce(const QString &value)
{
    RequireKeyword(value, "INTernal|EXTernal|MANual|BUS");
    AutomationScannerRef().SetTriggerSourceText(value);
}

void TSCPI_TRIGger_SEQuenceImpl::IMMediate()
{
    TScanner &scanner = AutomationScannerRef();
    CheckTrigger(scanner);
    scanner.Trigger();
}

// The record exists before the trigger, so no state change of the started
// sweep is missed. Any sweep's end counts: the state passes HOLD at the end
// of every pass, in Continuous mode too.
void TSCPI_TRIGger_SEQuenceImpl::SINGle()
{
    TScanner &scanner = AutomationScannerRef();
    CheckTrigger(scanner);
    const std::shared_ptr<TStateWait> wait = AddWait(ScanHold);
    scanner.Trigger();
    Await(wait, scanner);
}

QString TSCPI_TRIGger_SEQuenceImpl::get_STATe()
{
    return AutomationScannerRef().GetStateText();
}

bool TSCPI_TRIGger_SEQuenceImpl::get_POINt()
{
    return AutomationScannerRef().TriggerEvent != 0;
}

void TSCPI_TRIGger_SEQuenceImpl::put_POINt(bool value)
{
    AutomationScannerRef().SetTriggerEvent(value ? 1 : 0);
}

void TSCPI_TRIGger_SEQuenceImpl::WAIT(const QString &Value)
{
    RequireKeyword(Value, "HOLD|MEASure|WAIT");
    static const struct {
        const char *Word;
        std::int32_t State;
    } states[] = {{"HOLD", ScanHold}, {"WAIT", ScanWait}, {"MEAS", ScanMeas}};
    const auto match = std::find_if(std::begin(states), std::end(states), [&Value](const auto &s) {
        return Value.startsWith(QLatin1String(s.Word), Qt::CaseInsensitive);
    });
    if (match == std::end(states))
        RaiseAutoError(220);
    TScanner &scanner = AutomationScannerRef();
    if (scanner.State == match->State)
        return;
    // Without a link the state cannot change.
    if (!scanner.IsConnected())
        RaiseAutoError(200);
    Await(AddWait(match->State), scanner);
}

// ---- TRIGger:SEQuence:EXTernal ----

QString TSCPI_TRIGger_SEQuence_EXTernalImpl::get_SLOPe()
{
    return AutomationScannerRef().GetTriggerInPolarityText();
}

void TSCPI_TRIGger_SEQuence_EXTernalImpl::put_SLOPe(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|LOW");
    AutomationScannerRef().SetTriggerInPolarityText(value);
}

QString TSCPI_TRIGger_SEQuence_EXTernalImpl::get_POSition()
{
    return AutomationScannerRef().GetTriggerInPositionText();
}

void TSCPI_TRIGger_SEQuence_EXTernalImpl::put_POSition(const QString &value)
{
    RequireKeyword(value, "BSAM|BSET");
    AutomationScannerRef().SetTriggerInPositionText(value);
}

double TSCPI_TRIGger_SEQuence_EXTernalImpl::get_Delay()
{
    return AutomationScannerRef().TriggerDelay;
}

void TSCPI_TRIGger_SEQuence_EXTernalImpl::put_Delay(double value)
{
    AutomationScannerRef().SetTriggerDelay(value);
}

// ---- TRIGger:OUTPut ----

QString TSCPI_TRIGger_OUTPutImpl::get_FUNCtion()
{
    return AutomationScannerRef().GetTriggerOutPositionText();
}

void TSCPI_TRIGger_OUTPutImpl::put_FUNCtion(const QString &value)
{
    RequireKeyword(value, "ASAM|BSAM|BSET|RTRG|ESWP|MEAS");
    AutomationScannerRef().SetTriggerOutPositionText(value);
}

QString TSCPI_TRIGger_OUTPutImpl::get_POLarity()
{
    return AutomationScannerRef().GetTriggerOutPolarityText();
}

void TSCPI_TRIGger_OUTPutImpl::put_POLarity(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|LOW");
    AutomationScannerRef().SetTriggerOutPolarityText(value);
}

bool TSCPI_TRIGger_OUTPutImpl::get_STATe()
{
    return AutomationScannerRef().TriggerOutEnable;
}

void TSCPI_TRIGger_OUTPutImpl::put_STATe(bool value)
{
    AutomationScannerRef().SetTriggerOutEnable(value);
}

// ---- OUTPut: the RF switch ----

bool TSCPI_OUTPutImpl::get_STATe()
{
    return !AutomationScannerRef().RFOff;
}

void TSCPI_OUTPutImpl::put_STATe(bool value)
{
    AutomationScannerRef().SetRFOff(!value);
}
