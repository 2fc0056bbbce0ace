/*
 * Passes remote commands on to the main window, and the main window's own requests about remote
 * control back to the SCPI data module. A command that names a channel goes through ViewOf, which
 * finds the channel window anew at each call or gives null; the methods built on it then answer a
 * neutral value or do nothing. Three objects owned at file level tie the two directions together:
 * the host over the main window, the data module that calls the host, and the services that call
 * the data module. CreateRemoteControl builds them in that order, and DestroyRemoteControl frees
 * them in reverse.
 */
#include "RemoteControl.h"

#include "AutomationServer.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "Gpib.h"
#include "IntegratorUnit.h"
#include "LimitLine.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ProgramRestart.h"
#include "RangeViewFrame.h"
#include "RemoteBusy.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ScpiClock.h"

#include <algorithm>
#include <memory>

namespace
{
// The data module keeps a plain pointer to this host, so the host has to outlive it.
std::unique_ptr<TMainScpiHost> Host;
std::unique_ptr<TGPIB> Gpib;
// Holds a reference to the data module, while RemoteControlServices points at this object without
// owning it.
std::unique_ptr<TProgramRemoteControl> Services;
} // namespace

// ---- host adapter ----

TMeasureList *TMainScpiHost::GetMeasureList(int channel) const
{
    // The windows exist once the main window's delayed creation has run;
    // commands can arrive only after it (the server starts there), but the
    // status model asks at its creation.
    const TRangeView *view = ViewOf(channel);
    return view ? view->MeasureList : nullptr;
}

// The index is checked against the list's present count: with 4 traces, 0 to 3 find one, while -1
// and 4 give null, as does a channel without a window.
TMeasurement *TMainScpiHost::TraceOf(int channel, int trace) const
{
    const TMeasureList *list = GetMeasureList(channel);
    return list && trace >= 0 && trace < list->Count() ? list->GetItem(trace) : nullptr;
}

// Zero until the windows are created, so a loop over the channels does nothing during the start.
int TMainScpiHost::ChannelCount() const
{
    return F.IsCreated() ? F.GetChannelCount() : 0;
}

int TMainScpiHost::ActiveChannel() const
{
    return F.ActiveViewIndex();
}

TRange *TMainScpiHost::GetRange(int channel) const
{
    const TRangeView *view = ViewOf(channel);
    return view ? view->GetRange() : nullptr;
}

int TMainScpiHost::TraceCount(int channel) const
{
    const TMeasureList *list = GetMeasureList(channel);
    return list ? list->Count() : 0;
}

void TMainScpiHost::SetActiveView(int channel)
{
    F.SetActiveView(channel);
}

// True only when the trace exists, its limit test is on, it has a limit line and that line is not
// passed. False therefore also covers a test that is off, and does not prove a pass.
bool TMainScpiHost::LimitFailed(int channel, int trace) const
{
    const TMeasurement *m = TraceOf(channel, trace);
    return m && m->LimitTest && m->LimitLine && !m->LimitLine->IsPassed();
}

bool TMainScpiHost::RippleFailed(int channel, int trace) const
{
    const TMeasurement *m = TraceOf(channel, trace);
    return m && m->RippleTest && m->RippleLine && !m->RippleLine->IsPassed();
}

void TMainScpiHost::Preset()
{
    F.Preset();
    // Hold is set after the main window's preset, so it stands whatever trigger mode that preset
    // leaves. SystemPreset runs the same preset without this step.
    if (TScanner *s = Scanner())
        s->SetTriggerMode(TriggerHold);
}

std::string TMainScpiHost::Identification() const
{
    return Device ? Device->GetIdentification().toStdString() : std::string();
}

int TMainScpiHost::TriggerSource() const
{
    const TScanner *s = Scanner();
    return s ? s->TriggerSource : 0;
}

void TMainScpiHost::Trigger()
{
    if (TScanner *s = Scanner())
        s->Trigger();
}

// Null while the scanner module does not exist, so the callers here test the result before using
// it.
TScanner *TMainScpiHost::Scanner() const
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

TSAChannel *TMainScpiHost::GetSAChannel() const
{
    return F.SAChannel();
}

// Zero also stands for a missing window, although it is a valid trace index; TraceCount tells the
// two apart.
int TMainScpiHost::ActiveTrace(int channel) const
{
    const TMeasureList *list = GetMeasureList(channel);
    return list ? list->ActiveMeasurement : 0;
}

bool TMainScpiHost::StepSweepState(int channel) const
{
    // A list that is not null proves that ViewOf accepted the channel and found its window, so
    // GetView can be used here without another check. SetStepSweepState relies on the same test.
    return GetMeasureList(channel) && F.GetView(channel)->StepSweep;
}

void TMainScpiHost::SetStepSweepState(int channel, bool on)
{
    if (GetMeasureList(channel))
        F.GetView(channel)->SetStepSweepState(on);
}

void TMainScpiHost::SystemPreset()
{
    F.Preset();
}

void TMainScpiHost::SetRemoteState(int state)
{
    F.SetRemoteState(static_cast<unsigned>(state));
}

void TMainScpiHost::HideMainWindow()
{
    F.HideMainWindow();
}

void TMainScpiHost::ShowMainWindow()
{
    F.ShowMainWindow();
}

void TMainScpiHost::CloseProgram()
{
    F.CloseProgram();
}

bool TMainScpiHost::IsReady() const
{
    return F.IsReady();
}

void TMainScpiHost::UpdateCaption()
{
    F.UpdateCaption();
}

bool TMainScpiHost::RestartProgram()
{
    return RestartProgramAndClose();
}

bool TMainScpiHost::RestartProgramStoring(const std::function<void()> &store)
{
    return RestartProgramAndClose(store);
}

TSystemClock *TMainScpiHost::SystemClock() const
{
    return &MachineClock();
}

bool TMainScpiHost::ClockSettingEnabled() const
{
    // ProgramGpib is null before the module is stored and again while it is being destroyed, and
    // the answer is then false.
    return ProgramGpib() && ProgramGpib()->ClockSettingEnabled();
}

TRangeView *TMainScpiHost::ViewOf(int channel) const
{
    // The index is checked before GetView sees it, against the fixed number of channel windows and
    // not against ChannelCount.
    if (channel < 0 || channel >= TMainFrm::ViewCount || !F.IsCreated())
        return nullptr;
    return F.GetView(channel);
}

TCalibr *TMainScpiHost::GetCalibration(int channel) const
{
    const TRangeView *view = ViewOf(channel);
    return view ? view->GetCalibration() : nullptr;
}

void TMainScpiHost::ClearCorrection(int channel)
{
    F.ClearCorrection(channel);
}

// On false the caller's structure is left untouched, so its fields mean something only after true.
bool TMainScpiHost::GetCable(int channel, TCable &cable) const
{
    const TRangeView *view = ViewOf(channel);
    if (!view)
        return false;
    cable.Type = view->CableType.toStdString();
    cable.VelocityFactor = view->VelocityFactor();
    cable.Loss = view->CableLoss();
    cable.LossFrequency = view->CableLossFrequency();
    cable.LossEnabled = view->CableLossEnabled();
    return true;
}

void TMainScpiHost::SetCableType(int channel, const std::string &name)
{
    if (TRangeView *view = ViewOf(channel))
        view->SetCableType(QString::fromStdString(name));
}

void TMainScpiHost::SetVelocityFactor(int channel, double value)
{
    if (TRangeView *view = ViewOf(channel))
        view->SetVelocityFactor(value);
}

void TMainScpiHost::SetCableLoss(int channel, double value)
{
    if (TRangeView *view = ViewOf(channel))
        view->SetCableLoss(value);
}

void TMainScpiHost::SetCableLossFrequency(int channel, double mhz)
{
    if (TRangeView *view = ViewOf(channel))
        view->SetCableLossFrequency(mhz);
}

void TMainScpiHost::SetEnableCableLoss(int channel, bool on)
{
    if (TRangeView *view = ViewOf(channel))
        view->SetEnableCableLoss(on);
}

// Hands out the address of the main window's own event, so a handler assigned through it replaces
// the one before. The pointer is good only as long as the main window lives.
TNotifyEvent *TMainScpiHost::ReadyChangeHook()
{
    return &F.OnReadyChange;
}

std::string TMainScpiHost::GetPrintImage() const
{
    return F.GetPrintImage().toStdString();
}

void TMainScpiHost::SetPrintImage(const std::string &text)
{
    F.SetPrintImage(QString::fromStdString(text));
}

std::string TMainScpiHost::GetPrintColor() const
{
    return F.GetPrintColor().toStdString();
}

void TMainScpiHost::SetPrintColor(const std::string &text)
{
    F.SetPrintColor(QString::fromStdString(text));
}

bool TMainScpiHost::GetPrintTime() const
{
    return F.PrintTime;
}

void TMainScpiHost::SetPrintTime(bool on)
{
    F.SetPrintTime(on);
}

int TMainScpiHost::GetTouchstoneFormat() const
{
    return F.TouchFormat;
}

void TMainScpiHost::SetTouchstoneFormat(int format)
{
    F.SetTouchstoneFormat(format);
}

int TMainScpiHost::GetTouchstoneUnit() const
{
    return F.TouchUnit;
}

void TMainScpiHost::SetTouchstoneUnit(int unit)
{
    F.SetTouchstoneUnit(unit);
}

// Unlike the main window's own print command, a failed print is reported:
// the remote caller must not take a missing page for a printed one.
bool TMainScpiHost::PrintScreen()
{
    if (!F.IsCreated())
        return false;
    try {
        // The capture runs inside the try as well, so a failed capture is reported in the same way
        // as a failed print.
        F.PrintBitmap(F.CaptureScreen());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TMainScpiHost::GetRecordState() const
{
    // Recording belongs to a channel window, and the active one is looked up at each call: after a
    // change of the active channel, the answer is that of another window.
    const TRangeView *view = ViewOf(F.ActiveViewIndex());
    return view && view->RecordState;
}

void TMainScpiHost::SetRecordState(bool on)
{
    if (TRangeView *view = ViewOf(F.ActiveViewIndex()))
        view->RecordState = on;
}

int TMainScpiHost::GetRecordFileType() const
{
    const TRangeView *view = ViewOf(F.ActiveViewIndex());
    // With no window the answer is -1 rather than 0, so that it is not taken for file type 0.
    return view ? view->RecordFileType : -1;
}

void TMainScpiHost::SetRecordFileType(int type)
{
    if (TRangeView *view = ViewOf(F.ActiveViewIndex()))
        view->RecordFileType = type;
}

// ---- the main window's frame in screen pixels ----

int TMainScpiHost::GetWindowBound(int edge) const
{
    const QRect frame = F.frameGeometry();
    switch (edge) {
    case 0:
        return frame.left();
    case 1:
        return frame.top();
    case 2:
        return frame.width();
    case 3:
        return frame.height();
    default:
        return 0;
    }
}

// Positions are those of the frame; sizes are of the frame too, so the
// window manager's border is taken off before the client area is sized.
// Sizes are held to what a window can have, so that no value a client
// sends can overflow the arithmetic.
void TMainScpiHost::SetWindowBound(int edge, int value)
{
    const QRect frame = F.frameGeometry();
    // The subtraction is done in 64 bits and clamped before it is narrowed, since a value near the
    // lowest int less the border would overflow an int.
    const auto size = [](qint64 v) {
        return static_cast<int>(std::clamp<qint64>(v, 0, QWIDGETSIZE_MAX));
    };
    switch (edge) {
    case 0:
        // QWidget::move places the frame's corner, so the other coordinate is taken from the frame
        // too; the client area's would shift the window by its border at each call.
        F.move(value, frame.top());
        break;
    case 1:
        F.move(frame.left(), value);
        break;
    case 2:
        // With a frame 816 wide around a client area of 800 the border is 16, so a requested 1000
        // resizes the client area to 984; a requested 10 gives -6, which is held to 0.
        F.resize(size(qint64(value) - (frame.width() - F.width())), F.height());
        break;
    case 3:
        F.resize(F.width(), size(qint64(value) - (frame.height() - F.height())));
        break;
    default:
        break;
    }
}

// ---- main window's services ----

void TProgramRemoteControl::LoadSettings()
{
    G.LoadSettings();
}

void TProgramRemoteControl::SaveSettings()
{
    G.SaveSettings();
}

void TProgramRemoteControl::StopIntegrator()
{
    if (!Integrator)
        return;
    // Stopped first, so that the settings are written from a client no longer running.
    Integrator->Stop();
    Integrator->WriteSettings();
}

void TProgramRemoteControl::CloseListeningSocket()
{
    G.CloseListeningSocket();
}

bool TProgramRemoteControl::GetSocketEnabled() const
{
    return G.GetEnabled();
}

void TProgramRemoteControl::SetSocketEnabled(bool on)
{
    G.SetEnabled(on);
}

std::uint16_t TProgramRemoteControl::GetSocketPort() const
{
    return G.SocketPort();
}

void TProgramRemoteControl::SetSocketPort(std::uint16_t port)
{
    G.SetSocketPort(port);
}

bool TProgramRemoteControl::IsAutomationRegistered() const
{
    return AutomationServerRegistered();
}

void TProgramRemoteControl::SetSettingsChangeEvent(TNotifyEvent event)
{
    G.OnSettingsChange = std::move(event);
}

// ---- start-up and exit ----

void CreateRemoteControl()
{
    // The data module marks remote control as made: a second call changes nothing, and a call
    // without a main window leaves everything empty.
    if (Gpib || !MainFrm)
        return;
    Host = std::make_unique<TMainScpiHost>(*MainFrm);
    Gpib = std::make_unique<TGPIB>();
    // The host is set before the status registers are made, because the status model asks it
    // during its creation. The scanner passed along may be null.
    Gpib->SetHost(Host.get());
    Gpib->CreateStatusRegisters(Host->Scanner());
    Services = std::make_unique<TProgramRemoteControl>(*Gpib);
    RemoteControlServices = Services.get();
    // Every remote front end (the SCPI clients, the automation calls) counts
    // the commands it carries out here.
    SetRemoteCommandProbe([] { return RemoteBusy::Depth() > 0; });
}

void DestroyRemoteControl()
{
    // Removed first, so that dialogs no longer ask about remote commands while the objects go.
    SetRemoteCommandProbe({});
    // Cleared only if it still points at this object, so that services plugged in by other code
    // stay in place.
    if (RemoteControlServices == Services.get())
        RemoteControlServices = nullptr;
    Services.reset();
    // The server and its clients go before the host they call.
    Gpib.reset();
    Host.reset();
}

// Ownership stays here: callers must not delete the module or keep the pointer beyond
// DestroyRemoteControl.
TGPIB *ProgramGpib()
{
    return Gpib.get();
}

TScpiHost *ProgramScpiHost()
{
    return Host.get();
}
