// The link to a second analyzer of the same family running this program,
// driven through its SCPI server over a VISA resource. The program keeps it
// dormant: nothing connects it, so every command to the peer does nothing
// and every caller that asks whether it is connected takes its local path.
// What it keeps are its settings (section "Integrator" of "Setup.dat"), its
// command log and its last error.
//
// The link object lives on the main thread. What an I/O side would hand it
// (peer state, status record, channel data, VISA failures) sits in
// TIntegratorShared under one lock; the I/O side tells the main thread by
// posting a message number to the link's window, which runs it as a queued
// call.

#pragma once

#include "PortPowerTable.h"
#include "VisaLayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One channel's run of data from the peer.
struct TIntegratorSlot {
    std::vector<double> FrequenciesHz;
    bool NewFrequencies = false;
    int FirstPoint = 0;
    int PointCount = 0;
    bool SweepComplete = false;
    bool NewData = false;
    int TraceCount = 0;
    // Per trace, the complex values of the run.
    std::vector<std::vector<std::complex<double>>> Traces;
    // The receiver mode's two readings and two ratios per point of the run.
    std::vector<std::complex<double>> ReadingA, ReadingB, RatioA, RatioB;
};

struct TIntegratorShared {
    static constexpr int MaxChannels = 4;
    static constexpr int StatusRecordSize = 240;

    std::mutex Lock;
    ViStatus Status = VI_SUCCESS;
    QString StatusText;
    bool Stopping = false;
    bool Paused = false;
    int WakeCount = 0;
    int ReplyTimeout = 0;
    std::uint8_t PeerState = 0;
    std::uint8_t PeerStatusByte = 0;
    std::array<std::uint8_t, StatusRecordSize> StatusRecord{};
    int PeerInt = -1;
    double PeerDouble = 0;
    double Values[2] = {0, 0};
    int ChannelCount = 0;
    std::array<TIntegratorSlot, MaxChannels> Slots;
};

// The link's hidden window: message numbers posted from any thread run on
// the main thread, in order.
class TIntegratorWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int LinkError = 1035;
    static constexpr int PeerStateChanged = 1036;
    static constexpr int PartialData = 1037;

    explicit TIntegratorWindow(std::function<void(int)> wndProc) : FWndProc(std::move(wndProc)) {}
    void Post(int message);

private:
    std::function<void(int)> FWndProc;
};

// What the link does to the local channels with the peer's data; the
// program's main form fills it.
class TIntegratorChannels
{
public:
    virtual ~TIntegratorChannels() = default;
    virtual int Count() const = 0;
    // The channel window index the user looks at while it is shown
    // maximized, else -1.
    virtual int MaximizedChannel() const { return -1; }
    virtual void SetPointFrequencies(int channel, const std::vector<double> &mhz) = 0;
    virtual void StoreReadings(int channel, const TIntegratorSlot &slot) = 0;
    virtual void StoreTraces(int channel, const TIntegratorSlot &slot) = 0;
    virtual void PointsUpdated(int channel, int first, int count, bool sweepComplete) = 0;
    virtual void RefreshTraces(int channel) = 0;
};

// What the output-power calibration through the peer does on this
// analyzer: its channel, sweeps, power meter and corrections.
class TPortPowerSteps
{
public:
    virtual ~TPortPowerSteps() = default;
    virtual bool CalibrationRunning() = 0;
    virtual bool ConnectPowerMeter() = 0;
    // One channel window; source-power and receiver correction off; the
    // active channel set for the calibration sweep with its 656 points.
    virtual void Prepare() = 0;
    virtual int PointCount() = 0;
    virtual double PointMHz(int i) = 0;
    // The step position of the active channel.
    virtual int StepPosition() = 0;
    virtual void SetReceiverB(int i, std::complex<double> value) = 0;
    virtual void PointsUpdated(int first, int count, bool sweepEnd) = 0;
    // The local power meter's step; power is the point's measured value.
    // True when the sweep is done.
    virtual bool MeasurePowerMeterPoint(int i, double &power) = 0;
    virtual void Progress(const QString &caption, int position, int count) = 0;
    virtual void HideProgress() = 0;
    virtual void SetIfBandwidth(double hz) = 0;
    // Waits pumping the message loop.
    virtual void Wait(int ms) = 0;
    // A calibration sweep; true when it completed.
    virtual bool RunSweep(const QString &caption) = 0;
    virtual std::complex<double> ReadingR(int i) = 0;
    // Undoes Prepare (corrections back on, the sweep-done event back).
    virtual void Restore() = 0;
    // The table as the calibration left it (empty when it failed).
    virtual void StorePowerTable(const std::vector<TPortPowerRecord> &) {}
};

// What measuring a calibration standard through the peer does on this
// analyzer. system: a standard of the factory calibration in force, swept
// over the device's range; otherwise of the active channel window's own
// calibration, with the channel's stimulus, under the sweep dialog.
class TCalStandardSteps
{
public:
    virtual ~TCalStandardSteps() = default;
    // Stops a calibration sweep that runs; true when one ran.
    virtual bool CancelRunningCalibration() = 0;
    // The scanner's remote-calibration notification and end hook.
    virtual void Notify() = 0;
    virtual void CalibrationEnded() = 0;
    // One channel window and the corrections the standard must not see
    // (system: factory, receiver and user; otherwise user) off, and on.
    virtual void CorrectionsOff(bool system) = 0;
    virtual void CorrectionsOn(bool system) = 0;
    // Remembers the active channel's trace format and sweep-done event;
    // trigger Hold, for system the calibration sweep, trigger Continuous.
    virtual void PrepareChannel(bool system) = 0;
    // Runs the sweep and stores the standard: in receiver mode each
    // point's raw S11, otherwise the active trace's values in the complex
    // format. False when the sweep did not complete.
    virtual bool MeasureStandard(bool system, int standard, bool receiverMode) = 0;
    // Puts back what PrepareChannel changed.
    virtual void RestoreChannel(bool system) = 0;
};

class TIntegrator
{
public:
    static constexpr int MessageWidth = 64;

    // Reads the settings.
    TIntegrator();
    // Writes the settings and stops the link.
    ~TIntegrator();
    TIntegrator(const TIntegrator &) = delete;
    TIntegrator &operator=(const TIntegrator &) = delete;

    void ReadSettings();
    // Replaces the section; only values other than the defaults are
    // written, the non-empty init-script lines numbered 0, 1, 2 ... so
    // that the reader finds every one. Raises, naming the file, when the
    // settings file cannot be read or written.
    void WriteSettings() const;

    bool IsConnected() const { return FConnected; }
    // Opens the resource with the settings, runs the init script and starts
    // data transfer. Nothing in the program calls it; false with the last
    // error set when the resource cannot be opened.
    bool Connect();
    void Stop();
    void SendCommand(const QString &text);
    QString Query(const QString &text);
    void SetTimeout(int ms);
    void Pause();
    void Resume();
    void ClearPartialData();

    // A VISA status of the I/O side: a failure is kept, pauses the polling
    // and posts the link-error message. Always true.
    bool CheckStatus(ViStatus status);
    void WndProc(int message);
    void OnLinkError();
    void OnPeerState();
    void OnPartialData();

    // The command log: a text longer than MessageWidth characters is cut
    // and " ..." appended; empty texts are not logged.
    void AddMessage(const QString &text);
    // "code,\"text\"".
    QString LastErrorText() const;
    // A peer error queued as (code, message), and its handling: the oldest
    // is taken back as code and the first word of the message.
    void PushPeerError(int code, const QString &message);
    void OnPeerError();
    // A calibration through the peer; standard 0..6, else the abort
    // "Invalid argument in method Calibrate". Does nothing while dormant.
    // Through CalSteps; false when nothing was measured.
    bool MeasureSystemCalStandard(int standard);
    bool MeasureUserCalStandard(int standard, bool flag);
    TCalStandardSteps *CalSteps = nullptr;
    // The peer's serial number ("*IDN?" field 3) as 8-bit text, asked once
    // per connection on first use; empty while not connected.
    QByteArray SerialText();
    // Builds PowerTable from the peer's output stepped through its DAC and
    // attenuator codes; false (table empty) when it could not.
    bool CalibratePortPower(TPortPowerSteps &steps);
    std::vector<TPortPowerRecord> PowerTable;

    QString ResourceName;
    int VisaTimeout = DefaultVisaTimeout;
    int VisaTermChar = DefaultTermChar;
    int ReplyTimeout = DefaultReplyTimeout;
    QStringList InitScript;
    QStringList Messages;
    int LastErrorCode = 0;
    QString LastError;
    bool Paused = false;
    std::function<void()> OnStateChange;
    std::function<void(int calibrationState)> OnError;
    // Fired with the reported channel when its sweep completed.
    std::function<void(int channel)> OnData;
    TIntegratorChannels *Channels = nullptr;
    bool DataTransfer = false;
    // True: the peer delivers raw receiver readings; false: trace data.
    bool ReceiverMode = true;
    int CalibrationState() const { return FCalibrationState; }
    const std::array<std::uint8_t, TIntegratorShared::StatusRecordSize> &StatusRecord() const
    {
        return FStatusRecord;
    }
    bool StatusRecordTaken() const { return FStatusRecordTaken; }
    std::uint8_t PeerState() const { return FPeerState; }
    double PeerValue(int i) const { return FPeerValues[i & 1]; }

    // The I/O side's state, and the VISA layer the link talks through
    // (the program's own unless a test gives another).
    TIntegratorShared Shared;
    TIntegratorWindow *Window() const { return FWindow.get(); }
    TVisaLayer *VisaLayer = nullptr;
    // Capacity of the reply buffer.
    std::size_t ReplyCapacity = 10000000;

    static constexpr int DefaultVisaTimeout = 10000;
    static constexpr int DefaultTermChar = 10;
    static constexpr int DefaultReplyTimeout = 20;
    static QString DefaultResourceName();

private:
    TVisaLayer &Layer();
    bool ErrorPending();
    bool MeasureStandard(bool system, int standard);
    bool PowerStepSweep(TPortPowerSteps &steps, std::vector<std::complex<double>> &readings,
                        std::vector<double> &power);

    bool FConnected = false;
    int FCalibrationState = 0;
    std::deque<std::pair<int, QString>> FPeerErrors;
    std::unique_ptr<TIntegratorWindow> FWindow;
    TVisaLayer FOwnLayer;
    ViSession FRm = 0;
    ViSession FSession = 0;
    std::uint8_t FPeerState = 0;
    std::uint8_t FPeerStatusByte = 0;
    int FPeerInt = -1;
    double FPeerDouble = 0;
    double FPeerValues[2] = {0, 0};
    std::array<std::uint8_t, TIntegratorShared::StatusRecordSize> FStatusRecord{};
    bool FStatusRecordTaken = false;
    bool FSerialAsked = false;
    QByteArray FSerial;
};

// Created at start-up right after the scanner; null before and after.
extern TIntegrator *Integrator;
