// What the SCPI connection needs of the rest of the program to resolve a
// command's numeric suffixes: the channels in use, each channel's stimulus
// object and the number of its traces. The main window plugs in its adapter;
// tests plug in a fake.

#pragma once

#include "NotifyEvent.h"

#include <functional>
#include <string>

class TCalibr;
class TMeasureList;
class TRange;
class TSAChannel;
class TScanner;
class TSystemClock;

class TScpiHost
{
public:
    virtual ~TScpiHost() = default;

    // Channel windows shown, 1..4.
    virtual int ChannelCount() const = 0;
    // The active channel window's index (0-based).
    virtual int ActiveChannel() const = 0;
    // The stimulus object of a channel (0-based, below ChannelCount()).
    virtual TRange *GetRange(int channel) const = 0;
    // Traces of a channel (0-based, below ChannelCount()), 1..4.
    virtual int TraceCount(int channel) const = 0;
    // The trace list of a channel window (0-based, 0..3, shown or not);
    // null while the window has none.
    virtual TMeasureList *GetMeasureList(int /*channel*/) const { return nullptr; }
    // Makes a channel window the active one (clamped to the windows shown).
    virtual void SetActiveView(int /*channel*/) {}

    // Whether trace t (0-based) of channel c (0-based) has its limit test,
    // or its ripple-limit test, switched on and failed by the last sweep.
    // Never, until traces carry limit lines.
    virtual bool LimitFailed(int /*channel*/, int /*trace*/) const { return false; }
    virtual bool RippleFailed(int /*channel*/, int /*trace*/) const { return false; }
    // "*RST": the instrument's preset, then the trigger mode Hold.
    virtual void Preset() {}
    // The identification text of the device registry ("*IDN?").
    virtual std::string Identification() const { return {}; }
    // The scanner's trigger source (0 internal, 1 external, 2 bus) and its
    // trigger ("*TRG").
    virtual int TriggerSource() const { return 0; }
    virtual void Trigger() {}

    // The sweep engine; null where there is none (remote commands that need
    // it then fail with an execution error).
    virtual TScanner *Scanner() const { return nullptr; }
    // The raw-capture channel of the connected model; null when it has none.
    virtual TSAChannel *GetSAChannel() const { return nullptr; }
    // The active trace (0-based) of a channel (0-based).
    virtual int ActiveTrace(int /*channel*/) const { return 0; }
    // The step-sweep flag a channel window keeps, and its setter, which
    // passes the flag on to the channel while it takes part in sweeping.
    virtual bool StepSweepState(int /*channel*/) const { return false; }
    virtual void SetStepSweepState(int /*channel*/, bool /*on*/) {}

    // The main window: "SYSTem:PRESet" (the preset without the trigger
    // mode), remote state 0 local, 1 remote, 2 remote with lock, hide, show,
    // close the program, whether the analyzer is ready, and the caption
    // after the analyzer serial changed.
    virtual void SystemPreset() {}
    virtual void SetRemoteState(int /*state*/) {}
    virtual void HideMainWindow() {}
    virtual void ShowMainWindow() {}
    virtual void CloseProgram() {}
    virtual bool IsReady() const { return true; }
    virtual void UpdateCaption() {}
    // Starts a new instance of the program (the UI framework's restart,
    // which closes this one); false when none was started.
    virtual bool RestartProgram() { return false; }
    // The same restart; once the new instance is started, store runs before
    // this one closes (the close saves what it stored).
    virtual bool RestartProgramStoring(const std::function<void()> & /*store*/) { return false; }
    // The computer's clock; null: read the real clock, refuse to set it.
    virtual TSystemClock *SystemClock() const { return nullptr; }
    // Whether remote clients may set that clock. Off unless the user
    // switched it on: a client that reaches the port must not move the
    // clock of a machine where the program has that right.
    virtual bool ClockSettingEnabled() const { return false; }

    // The user calibration of a channel window (0-based, 0..3); null where
    // the host has none (the correction commands then fail with an
    // execution error).
    virtual TCalibr *GetCalibration(int /*channel*/) const { return nullptr; }
    // Removes a channel window's user calibration and power-adjust table.
    virtual void ClearCorrection(int /*channel*/) {}

    // The cable settings of a channel window: false where the host has none.
    // The setters clamp as the window does; the loss frequency is in MHz.
    struct TCable {
        std::string Type;
        double VelocityFactor = 1.0;
        double Loss = 0.0;
        double LossFrequency = 1000.0;
        bool LossEnabled = false;
    };
    virtual bool GetCable(int /*channel*/, TCable & /*cable*/) const { return false; }
    virtual void SetCableType(int /*channel*/, const std::string & /*name*/) {}
    virtual void SetVelocityFactor(int /*channel*/, double /*value*/) {}
    virtual void SetCableLoss(int /*channel*/, double /*value*/) {}
    virtual void SetCableLossFrequency(int /*channel*/, double /*mhz*/) {}
    virtual void SetEnableCableLoss(int /*channel*/, bool /*on*/) {}

    // The main window's ready-change hook (one receiver, fired after the
    // ready flag changed); null where there is none.
    virtual TNotifyEvent *ReadyChangeHook() { return nullptr; }
    // The print options: image "NORM" or "INV", colour "COL", "GRAY" or
    // "BW" (the setters ignore a text they do not know), the date/time
    // stamp; and the Touchstone options the sweep recording uses: format
    // 0 RI, 1 MA, 2 DB and frequency unit 0 HZ .. 3 GHZ.
    virtual std::string GetPrintImage() const { return {}; }
    virtual void SetPrintImage(const std::string & /*text*/) {}
    virtual std::string GetPrintColor() const { return {}; }
    virtual void SetPrintColor(const std::string & /*text*/) {}
    virtual bool GetPrintTime() const { return false; }
    virtual void SetPrintTime(bool /*on*/) {}
    virtual int GetTouchstoneFormat() const { return 0; }
    virtual void SetTouchstoneFormat(int /*format*/) {}
    virtual int GetTouchstoneUnit() const { return 0; }
    virtual void SetTouchstoneUnit(int /*unit*/) {}
    // Captures the main window and prints it on the default printer; false
    // when nothing was printed.
    virtual bool PrintScreen() { return false; }
    // The active channel window's sweep recording: the switch and the file
    // type (0 CSV, 1 S1P, 2 S2P; -1 without a window), stored without a
    // repaint.
    virtual bool GetRecordState() const { return false; }
    virtual void SetRecordState(bool /*on*/) {}
    virtual int GetRecordFileType() const { return -1; }
    virtual void SetRecordFileType(int /*type*/) {}

    // ---- the main window's display: channel layout (0..5, clamped by the
    // window), the maximised channel window, the frequency labels, the
    // window's bounds and state ("NORM", "MIN", "MAX"; another text raises
    // "Invalid Window State specifier", 200), the plot area and the client
    // area (pixels) ----
    struct TBounds {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
    };
    virtual int GetChannelLayout() const { return 0; }
    virtual void SetChannelLayout(int /*layout*/) {}
    virtual bool IsViewMaximized() const { return false; }
    virtual void SetViewMaximized(bool /*flag*/) {}
    virtual bool DisableFrequencyLabel() const { return false; }
    virtual void SetFrequencyLabelHidden(bool /*flag*/) {}
    virtual void SetDefaultBounds() {}
    virtual TBounds GetBounds() const { return {}; }
    virtual void SetBounds(const TBounds & /*bounds*/) {}
    virtual std::string GetWindowStateText() const { return "NORM"; }
    virtual void SetWindowStateText(const std::string & /*text*/) {}
    // False where the host has no main window.
    virtual bool GetPlotAreaSize(int & /*width*/, int & /*height*/) const { return false; }
    virtual bool GetClientSize(int & /*width*/, int & /*height*/) const { return false; }
    virtual void SetClientSize(int /*width*/, int /*height*/) {}

    // ---- a channel window's display settings (channel 0-based, 0..3):
    // false where the host has no window; the setters clamp as the window
    // does ----
    struct TViewDisplay {
        int TraceLayout = 0;
        bool SubViewMaximized = false;
        int Divisions = 10;
        std::string Caption;
        bool ShowCaption = false;
        std::string MarkerAlign = "NONE"; // "NONE", "VERT" or "HOR"
        bool OneMeasurementMarkers = false;
    };
    virtual bool GetViewDisplay(int /*channel*/, TViewDisplay & /*view*/) const { return false; }
    virtual void SetTraceLayout(int /*channel*/, int /*layout*/) {}
    virtual void SetSubViewMaximized(int /*channel*/, bool /*on*/) {}
    virtual void SetDivisions(int /*channel*/, int /*n*/) {}
    virtual void SetMeasCaption(int /*channel*/, const std::string & /*text*/) {}
    virtual void SetShowCaption(int /*channel*/, bool /*on*/) {}
    virtual void SetMarkerAlignKeyword(int /*channel*/, const std::string & /*text*/) {}
    virtual void SetOneMeasurementMarkers(int /*channel*/, bool /*on*/) {}
    virtual void InvalidatePlot(int /*channel*/) {}
    // The main window's frame geometry in screen pixels, edge 0 left, 1 top,
    // 2 width, 3 height (the bounds above are of the client area).
    virtual int GetWindowBound(int /*edge*/) const { return 0; }
    virtual void SetWindowBound(int /*edge*/, int /*value*/) {}
    // One setting of a channel window's display each, read through
    // GetViewDisplay; the defaults where the window does not exist.
    TViewDisplay ViewDisplay(int channel) const
    {
        TViewDisplay view;
        GetViewDisplay(channel, view);
        return view;
    }
    int GetTraceLayout(int channel) const { return ViewDisplay(channel).TraceLayout; }
    bool GetSubViewMaximized(int channel) const { return ViewDisplay(channel).SubViewMaximized; }
    int GetDivisions(int channel) const { return ViewDisplay(channel).Divisions; }
    std::string GetMeasCaption(int channel) const { return ViewDisplay(channel).Caption; }
    bool GetShowCaption(int channel) const { return ViewDisplay(channel).ShowCaption; }
    std::string GetMarkerAlignKeyword(int channel) const
    {
        return ViewDisplay(channel).MarkerAlign;
    }
    bool GetOneMeasurementMarkers(int channel) const
    {
        return ViewDisplay(channel).OneMeasurementMarkers;
    }

    // ---- files the main window and its channel windows own, by a path
    // the caller resolved and completed: 0, or the code of the failure
    // (256 a missing file, 200 one that cannot be read or written); a
    // failure may be raised instead (EAbort with its code, a file failure
    // naming the file and reason), which the file operations report. The
    // save type is "STAT", "CST", "DST" or "CDST" (another text raises
    // "Invalid save type specifier", 205); the Touchstone type 0 one-port,
    // 1 two-port; channel slots 0..3 (A..D) act on the active window ----
    virtual int SaveState(const std::string & /*path*/) { return 200; }
    virtual int RecallState(const std::string & /*path*/) { return 200; } // empty: defaults
    virtual std::string GetSaveTypeText() const { return "STAT"; }
    virtual void SetSaveTypeText(const std::string & /*text*/) {}
    virtual int SaveScreenImage(const std::string & /*path*/) { return 200; }
    virtual int SaveTouchstoneFile(const std::string & /*path*/) { return 200; }
    virtual int GetTouchstoneType() const { return 0; }
    virtual void SetTouchstoneType(int /*type*/) {}
    virtual bool GetTouchstoneAdoptGrid() const { return false; }
    virtual void SetTouchstoneAdoptGrid(bool /*on*/) {}
    virtual int SaveChannelSlot(int /*slot*/) { return 200; }
    virtual int RecallChannelSlot(int /*slot*/) { return 200; }
    virtual void ClearChannelSlots() {}
    virtual int SaveCalibration(int /*channel*/, const std::string & /*path*/) { return 200; }
    virtual int LoadCalibration(int /*channel*/, const std::string & /*path*/) { return 200; }
};

// The client side of one connection: the socket the server accepted.
class TScpiClient
{
public:
    virtual ~TScpiClient() = default;

    // Up to max bytes received, 0 when none are waiting (or on failure).
    virtual long Read(char *buffer, long max) = 0;
    // Bytes taken for sending, below 1 when the socket takes none now.
    virtual long Write(const char *data, long length) = 0;

    // Turns, for a client that shares its thread with other clients and the
    // event loop. The connection begins a turn whenever it starts working
    // through its queued input and asks after each command whether the turn
    // is over. True means the client has arranged for the connection's
    // Resume to be called later, after the others had their turn: the
    // connection stops where it is. A client of its own never ends a turn.
    virtual void BeginTurn() {}
    virtual bool TurnOver() { return false; }

    // The connection has run every complete message it holds and handed
    // every reply to Write in full: a client whose peer has ended its
    // sending side may close now. Called from inside the connection's code,
    // so the connection must not be deleted before that returns.
    virtual void WorkDone() {}
};
