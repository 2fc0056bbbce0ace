// Remote control of the running program: the SCPI server's data module made
// at start-up over the main window, and what the main window asks of remote
// control (settings, listening socket, settings-change event) answered by it.
//
// The host adapter is the one place where remote commands meet the main
// window: a channel is the main window's channel window at that index, its
// traces are that window's trace list, looked up anew at every call.

#pragma once

#include "RemoteControlServices.h"
#include "ScpiHost.h"

class TGPIB;
class TMainFrm;
class TMeasurement;
class TRangeView;

class TMainScpiHost : public TScpiHost
{
public:
    explicit TMainScpiHost(TMainFrm &form) : F(form) {}

    int ChannelCount() const override;
    int ActiveChannel() const override;
    TRange *GetRange(int channel) const override;
    int TraceCount(int channel) const override;
    TMeasureList *GetMeasureList(int channel) const override;
    void SetActiveView(int channel) override;
    bool LimitFailed(int channel, int trace) const override;
    bool RippleFailed(int channel, int trace) const override;
    void Preset() override;
    std::string Identification() const override;
    int TriggerSource() const override;
    void Trigger() override;
    TScanner *Scanner() const override;
    TSAChannel *GetSAChannel() const override;
    int ActiveTrace(int channel) const override;
    bool StepSweepState(int channel) const override;
    void SetStepSweepState(int channel, bool on) override;
    void SystemPreset() override;
    void SetRemoteState(int state) override;
    void HideMainWindow() override;
    void ShowMainWindow() override;
    void CloseProgram() override;
    bool IsReady() const override;
    void UpdateCaption() override;
    bool RestartProgram() override;
    bool RestartProgramStoring(const std::function<void()> &store) override;
    TSystemClock *SystemClock() const override;
    bool ClockSettingEnabled() const override;
    TCalibr *GetCalibration(int channel) const override;
    void ClearCorrection(int channel) override;
    bool GetCable(int channel, TCable &cable) const override;
    void SetCableType(int channel, const std::string &name) override;
    void SetVelocityFactor(int channel, double value) override;
    void SetCableLoss(int channel, double value) override;
    void SetCableLossFrequency(int channel, double mhz) override;
    void SetEnableCableLoss(int channel, bool on) override;
    TNotifyEvent *ReadyChangeHook() override;
    std::string GetPrintImage() const override;
    void SetPrintImage(const std::string &text) override;
    std::string GetPrintColor() const override;
    void SetPrintColor(const std::string &text) override;
    bool GetPrintTime() const override;
    void SetPrintTime(bool on) override;
    int GetTouchstoneFormat() const override;
    void SetTouchstoneFormat(int format) override;
    int GetTouchstoneUnit() const override;
    void SetTouchstoneUnit(int unit) override;
    bool PrintScreen() override;
    bool GetRecordState() const override;
    void SetRecordState(bool on) override;
    int GetRecordFileType() const override;
    void SetRecordFileType(int type) override;
    int GetWindowBound(int edge) const override;
    void SetWindowBound(int edge, int value) override;

    // The main window's display and its channel windows' display settings.
    int GetChannelLayout() const override;
    void SetChannelLayout(int layout) override;
    bool IsViewMaximized() const override;
    void SetViewMaximized(bool flag) override;
    bool DisableFrequencyLabel() const override;
    void SetFrequencyLabelHidden(bool flag) override;
    void SetDefaultBounds() override;
    TBounds GetBounds() const override;
    void SetBounds(const TBounds &bounds) override;
    std::string GetWindowStateText() const override;
    void SetWindowStateText(const std::string &text) override;
    bool GetPlotAreaSize(int &width, int &height) const override;
    bool GetClientSize(int &width, int &height) const override;
    void SetClientSize(int width, int height) override;
    bool GetViewDisplay(int channel, TViewDisplay &view) const override;
    void SetTraceLayout(int channel, int layout) override;
    void SetSubViewMaximized(int channel, bool on) override;
    void SetDivisions(int channel, int n) override;
    void SetMeasCaption(int channel, const std::string &text) override;
    void SetShowCaption(int channel, bool on) override;
    void SetMarkerAlignKeyword(int channel, const std::string &text) override;
    void SetOneMeasurementMarkers(int channel, bool on) override;
    void InvalidatePlot(int channel) override;

    // The files the main window and its channel windows own.
    int SaveState(const std::string &path) override;
    int RecallState(const std::string &path) override;
    std::string GetSaveTypeText() const override;
    void SetSaveTypeText(const std::string &text) override;
    int SaveScreenImage(const std::string &path) override;
    int SaveTouchstoneFile(const std::string &path) override;
    int GetTouchstoneType() const override;
    void SetTouchstoneType(int type) override;
    bool GetTouchstoneAdoptGrid() const override;
    void SetTouchstoneAdoptGrid(bool on) override;
    int SaveChannelSlot(int slot) override;
    int RecallChannelSlot(int slot) override;
    void ClearChannelSlots() override;
    int SaveCalibration(int channel, const std::string &path) override;
    int LoadCalibration(int channel, const std::string &path) override;

private:
    // The channel window at index while the windows exist; null otherwise.
    TRangeView *ViewOf(int channel) const;
    TMeasurement *TraceOf(int channel, int trace) const;

    TMainFrm &F;
};

// The main window's remote-control services over the program's SCPI data
// module.
class TProgramRemoteControl : public TRemoteControlServices
{
public:
    explicit TProgramRemoteControl(TGPIB &gpib) : G(gpib) {}

    void LoadSettings() override;
    void SaveSettings() override;
    void CloseListeningSocket() override;
    void SetSettingsChangeEvent(TNotifyEvent event) override;
    // Stops the second-analyzer client and saves its settings, so that the
    // end names a failure to save them like every other step's.
    void StopIntegrator() override;
    bool IsAutomationRegistered() const override;
    bool GetSocketEnabled() const override;
    void SetSocketEnabled(bool on) override;
    std::uint16_t GetSocketPort() const override;
    void SetSocketPort(std::uint16_t port) override;

private:
    TGPIB &G;
};

// Start-up and exit of remote control (the default RemoteControlHook): the
// data module with its status model over the sweep engine, served by the
// host adapter of the main window, plugged in as RemoteControlServices; and
// the answer to whether a remote command is being carried out, for the
// dialogs it may show.
void CreateRemoteControl();
void DestroyRemoteControl();

// The program's SCPI data module and the host adapter it serves; null
// outside CreateRemoteControl .. DestroyRemoteControl.
TGPIB *ProgramGpib();
TScpiHost *ProgramScpiHost();
