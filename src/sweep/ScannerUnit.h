// The sweep engine: the scanner holds the channels that are swept (its
// children, swept in child order), turns every active channel into a scan
// item of 32-byte command packets, queues an item's packets on the link to
// the instrument, and keeps the sweep state, the trigger, reference and
// power-saving settings and the events through which the rest of the
// program learns about sweeps and state.
//
// Command packets (little endian, 32 bytes, word 0 tells the kind):
//   below 0xFF00  a point: word 0 = index mod 16128, word 15 = index div 16128;
//                 bytes 2-29 the synthesizer and source settings of the point,
//                 laid out per synthesizer family (ScannerBuilders.cpp)
//   0xFFFF        end of a scan item, with the set-up of the point it follows
//   0xFFFD        board initialisation, 0xFFFA auxiliary (per family)
//   0xFFFC        settings: delay code, IF bandwidth code, option word,
//                 low-power word
//   0xFFF8        raw-capture configuration (family T80)
//   0xFFF7, 0xFFF5, 0xFFF3  trigger, reference, external-trigger configuration
//
// Everything here runs on the main thread.

#pragma once

#include "ComplexMath.h"
#include "FStorage.h"
#include "NotifyEvent.h"
#include "Packets.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TCustomIniFile;
class TRange;
class TScannerLink;
class TScannerThreads;
struct TPointSetup;

// Sweep states.
enum : std::int32_t { ScanHold = 0, ScanWait = 1, ScanMeas = 2 };
// Trigger modes and sources.
enum : std::int32_t { TriggerHold = 0, TriggerSingle = 1, TriggerContinuous = 2 };
enum : std::int32_t { TriggerInt = 0, TriggerExt = 1, TriggerBus = 2 };

constexpr std::uint16_t PacketBoardInit = 0xFFFD;
constexpr std::uint16_t PacketAuxiliary = 0xFFFA;
constexpr std::uint16_t PacketRawCapture = 0xFFF8;
constexpr std::uint16_t PacketTriggerConfig = 0xFFF7;
constexpr std::uint16_t PacketReferenceConfig = 0xFFF5;
constexpr std::uint16_t PacketExternalTrigger = 0xFFF3;
// Point indexes travel as (index mod 16128, index div 16128).
constexpr int PointIndexModulus = 16128;

// The device identity block in the instrument's memory: signature, USB
// vendor and product id, serial digits, DID revision, CRC-32 of bytes 0-59.
constexpr std::uint32_t DeviceIdBlockAddress = 0x000F7FC0;
constexpr int DeviceIdBlockSize = 64;
constexpr std::uint32_t DeviceIdBlockSignature = 0xAA551209;

// How the scanner waits for the instrument after a power request: blocking,
// without running the event loop. Tests replace it.
extern std::function<void(int ms)> DeviceRequestSleep;

// How the scanner pauses for the instrument after a link's startup packet
// and its power requests: as a timer on the main thread (an instrument wait,
// see ScannerLink.h), so that the window and the remote clients go on;
// elsewhere a plain sleep. Tests replace it.
extern std::function<void(int ms)> DevicePause;

// How a connection waits for the instrument to settle after the link's
// resynchronisation: without blocking, resume is called from the event loop
// once ms have passed. Tests replace it to resume at once or when they
// choose.
extern std::function<void(int ms, std::function<void()> resume)> DeviceSettleWait;

// The sweep stopwatch's clock, nanoseconds of a steady clock. Tests replace
// it to give sweeps the lengths they need.
extern std::function<std::int64_t()> SweepClock;

// The USB vendor choice (0..3) of a device's vendor and product id; a vendor
// id the program does not know leaves choice as it was.
std::uint32_t UsbVendorChoiceOf(std::uint16_t vendorId, std::uint16_t productId,
                                std::uint32_t choice);

// One channel of the scan list with every packet that measures it, in the
// order they are sent. The channel is not owned.
struct TScanItem {
    TRange *Range = nullptr;
    std::vector<TCmdRequest> Commands;
};

class TScanner : public TFContainer
{
public:
    explicit TScanner(TFObject *owner);

    // Connection. Connect makes the link on first use and asks it to find
    // and open an instrument; the rest follows from the link's events.
    void Connect();
    void Disconnect();
    void OnLinkConnected(void *link);
    // The connection after the instrument has settled: serial number,
    // identity block, factory calibration, then the warm-up or the finish.
    void AfterSettling();
    void FinishConnect();
    void OnLinkDown(void *link);
    // Takes the replies the reader has collected into the reply batch and
    // decodes them; replies a test puts into the batch first are decoded
    // before the reader's.
    void OnRepliesReady(void *link);
    // One reply: -1 the current item has ended, 1 a point was consumed, 0
    // anything else (housekeeping, ignored or refused).
    std::int32_t DecodeReply(const TReply &reply);
    // The point index a measurement reply carries, for a model.
    static int ReplyPointIndex(const TReply &reply, int modelIndex);
    // Sends the startup packet and pauses for it; false when the link it
    // went to ended meanwhile (the pause runs the event loop).
    bool SendStartupPacket();
    void OnWarmupTimer();
    // The owned link, null until the first Connect.
    TScannerThreads *Threads() const { return FThreads.get(); }

    bool IsConnected() const { return Connected; }
    // In bridge mode: the bridge could not be reached, or went away, and has
    // not answered again since.
    bool BridgeLost() const;
    double GetTemperature() const;
    void SetBoardVersion(std::int32_t version);

    // The channels.
    void ReinitRanges();
    void RestartAveraging();
    void SuspendRanges();
    void ResumeRanges();
    void RemoteCalibrationHook(std::int32_t) {}
    void RemoteCalibrationNotify() {}

    // Sweeps.
    void Start(std::int32_t index);
    // One pass now, as Start gives it; with the internal source the pass
    // runs in Hold too, where Start leaves the engine waiting for the user.
    void StartPass();
    void Trigger();
    void OnSweepDone();
    // A measurement reply came; the first one of an armed sweep starts its
    // stopwatch.
    void MeasurementArrived();
    // The current item got its last reply: the next item, or the end of the
    // pass.
    void ItemFinished();
    void ReprogramCurrentItem();
    void SetExclusiveMode(bool on);
    void SetStandby(bool on);
    void SetPowerSaving(bool on);
    // Applied to every temperature report while power saving is on.
    void GuardTemperature();

    // Settings; each follows stop, store, rebuild, notify, restart.
    void SetTriggerMode(std::int32_t mode);
    void SetTriggerSource(std::int32_t source);
    void SetTriggerEvent(std::int32_t event);
    void SetTriggerInPolarity(std::int32_t polarity);
    void SetTriggerInPosition(std::int32_t position);
    void SetTriggerDelay(double seconds);
    void SetTriggerOutEnable(bool on);
    void SetTriggerOutPolarity(std::int32_t polarity);
    void SetTriggerOutPosition(std::int32_t position);
    void SetReferenceSource(std::int32_t source);
    void SetReferenceOutEnable(bool on);
    void SetLowPower(bool on);
    void SetRFOff(bool on);
    void SetBypassRipple(bool on);
    void SetLinkAddress(const QString &address);
    void SetLinkPort(std::int32_t port);
    void SetLinkIsServer(bool on);

    // Shared front-panel connectors: true, with the connector already in
    // use, when the change would need it.
    bool CheckTriggerSourceConflict(QString &connector, std::int32_t requested) const;
    bool CheckTriggerOutConflict(QString &connector) const;
    bool CheckReferenceSourceConflict(QString &connector) const;
    bool CheckReferenceOutConflict(QString &connector) const;

    // The state file and the remote keywords. SaveSettings writes only the
    // keys that differ from their defaults (the caller empties the store);
    // LoadSettings stores the values directly, without setters or restarts.
    // The text setters raise EAbort with the remote error code when the text
    // begins with none of their keywords; the getters give the keyword of
    // the current value, or an empty text for a value outside the map.
    void SaveSettings(TCustomIniFile &ini) const;
    void LoadSettings(const TCustomIniFile &ini);
    // The numbers LoadSettings reads that are there but cannot be read,
    // noted as "[<section>] <key>=<text>" before a state changes anything.
    static void NoteUnreadSettings(const TCustomIniFile &ini, QStringList &unread);
    QString GetTriggerSourceText() const;
    void SetTriggerSourceText(const QString &text);
    QString GetTriggerOutPositionText() const;
    void SetTriggerOutPositionText(const QString &text);
    QString GetTriggerOutPolarityText() const;
    void SetTriggerOutPolarityText(const QString &text);
    QString GetTriggerInPolarityText() const;
    void SetTriggerInPolarityText(const QString &text);
    QString GetTriggerInPositionText() const;
    void SetTriggerInPositionText(const QString &text);
    QString GetReferenceSourceText() const;
    void SetReferenceSourceText(const QString &text);
    QString GetPowerLevelText() const;
    void SetPowerLevelText(const QString &text);
    QString GetStateText() const;

    void Add(TFObject *child) override;
    void Remove(TFObject *child) override;

    // Scan list.
    void RebuildScanList();
    void RebuildScanListForPowerCalibration();
    void BuildItemCommands(TScanItem &item);
    void BuildItemPowerCalCommands(TScanItem &item);
    void StartItem(unsigned index);
    void StartFrom(std::int32_t index, bool evenInHold);
    void ArmExternalTrigger();
    void AddSettingsPacket(TScanItem &item, bool force, std::uint16_t ifBandwidthCode,
                           std::uint16_t delayCode, std::uint16_t optionWord,
                           std::uint16_t lowPowerWord);
    static std::uint16_t IfBandwidthCode(std::int32_t hz);

    // Configuration packets.
    void SendReferenceConfig();
    std::uint8_t GetTriggerOutMode() const;
    void SendTriggerConfig();

    void Stop();
    void Abort();
    void SetState(std::int32_t state);
    void Enqueue(const std::vector<TCmdRequest> &packets);

    // Device control requests: vendor requests beside the packet stream, on
    // the link's own connection. Each does nothing while not connected; a
    // failed transfer closes the link.
    std::int32_t ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer);
    void WriteDeviceMemory(std::uint32_t address, std::int32_t count, const void *data);
    void ReadDeviceIdBlock();
    void NotifyDeviceConnected();
    void NotifyDeviceClosing();
    void QueryPowerState();
    std::uint8_t GetPowerStatusBits();
    void SetPowerSource(std::int32_t source);
    bool IsPowerBlocked() const;
    void SetDeviceStandby(bool on);
    bool IsStandby() const { return Standby; }
    // The device's power-save pause; only models 11 to 15 (and the demo
    // device) really pause.
    void EnterPowerSavePause();
    bool LeavePowerSavePause();
    void SetDutyCycle(double percent);
    // The pause after a sweep of sweepTime seconds in power-saving mode.
    std::int32_t PowerSavePauseMs(double sweepTime) const;
    void SetTemperatureLimit(double degrees);

    // Sweep time.
    void StartSweepTimer();
    double SweepElapsed() const;
    void MarkSweepTimeStale() { SweepTimeReset = true; }
    double GetSweepTime() const;
    void SetDisplaySweepTime(bool flag);
    void SetSweepTimeMethod(std::int32_t method);
    void OnStatePolled() {}

    // The overrun watch of the running sweep (SweepWatch.h). Check looks
    // once: true when it found the sweep overrun and took the link as lost.
    // A timer calls it while a sweep runs; tests call it with their clock.
    bool CheckSweepOverrun();
    bool SweepWatchArmed() const { return WatchArmed; }
    // The expected time of the current item's points not yet measured, ms,
    // at the pace this instrument showed before.
    double ExpectedSweepRemainingMs() const;

    QString GetDeviceSerialText() const;
    void SetSerialNumber(std::uint32_t serial);

    // The per-family builders: the packets of point i of the item's channel
    // (or its end packet) appended to the item.
    void BuildPointLX(TScanItem &item, int i, bool end);
    void BuildPointLX50(TScanItem &item, int i, bool end);
    void BuildPointTD10(TScanItem &item, int i, bool end);
    void BuildPointTD70(TScanItem &item, int i, bool end, bool powerCalibration);
    void BuildPointTDK70(TScanItem &item, int i, bool end, bool powerCalibration);
    void BuildPointTD25(TScanItem &item, int i, bool end, bool powerCalibration);
    void BuildPointLX55(TScanItem &item, int i, bool end);
    void BuildPointT80(TScanItem &item, int i, bool end);
    template <class TSynth, class TExtras>
    void BuildRffcPoint(TScanItem &item, int i, bool end, TSynth *synth,
                        void (TScanner::*pack)(const TPointSetup &, TCmdRequest &), TExtras extras);
    void AddRefSelectPacket(TScanItem &item, std::int32_t refSelect);

    static void InitPointPacket(TCmdRequest &packet, int i, bool end);
    std::uint16_t Td70PowerCode(const TRange &range, int i) const;
    std::uint16_t Tdk70PowerCode(const TRange &range, int i) const;
    std::uint16_t Td25PowerCode(const TRange &range, int i) const;
    static bool InFrequencyWindow(double low, double high, double f);

    bool Connected = false;
    // The connection waits for the instrument to settle; OnSettled fires
    // when the wait is over or the link went down during it.
    bool Settling = false;
    std::uint8_t DividerCodeCache = 0;
    // The last IF bandwidth code, delay code and option word sent.
    std::uint16_t SettingsIfBandwidthCache = 0;
    std::uint16_t SettingsDelayCache = 0;
    std::uint16_t SettingsOptionCache = 0;
    std::uint8_t SpurFlagCache = 0;
    bool RFOff = false;
    bool IsServer = false;
    // The link the scanner talks through: the owned link once it exists
    // (tests may point it at a fake); null while there is none.
    TScannerLink *Link = nullptr;
    std::vector<TReply> ReplyBatch;
    std::vector<TRange *> SuspendedRanges;
    TRange *WarmupRange = nullptr;
    bool WarmupDone = false;
    double LevelMax[2] = {-100.0, -100.0};
    double LevelMaxBefore[2] = {-100.0, -100.0};
    bool Overload = false;
    double Temperature = 0;
    bool TemperatureKnown = false;
    std::int32_t TemperatureCount = 0;
    std::int32_t TemperatureLimitCount = 24;
    std::vector<TScanItem> ScanList;
    std::int32_t CurrentItem = 0;
    bool PowerMeterSweep = false;
    std::uint32_t BandWordCache = 0;
    std::int32_t RefSelectCache = 0;
    // The proximity class of the last TD25 point; -1 before the first.
    std::int32_t Td25ClassCache = -1;
    std::int32_t State = ScanHold;
    std::int32_t StateWaitPhase = 0;
    std::int32_t AwaitedState = 0;
    bool Standby = true;
    std::uint8_t PowerStatus = 0;
    std::int32_t PowerSource = 0;
    std::uint32_t SerialNumber = 0;
    std::int32_t BoardVersion = 1;
    std::int32_t TriggerMode = TriggerContinuous;
    std::int32_t TriggerSource = TriggerInt;
    std::int32_t TriggerEvent = 0;
    std::int32_t TriggerInPolarity = 0;
    std::int32_t TriggerInPosition = 0;
    double TriggerDelay = 0; // s
    bool TriggerOutEnable = false;
    std::int32_t TriggerOutPolarity = 0;
    std::int32_t TriggerOutPosition = 0;
    std::int32_t ReferenceSource = 0;
    bool ReferenceOutEnable = false;
    bool LockDetected = true;
    bool LowPower = false;
    bool BypassRipple = false;
    QString Address = "127.0.0.1";
    std::int32_t Port = 1024;
    bool DysplaySweepTime = false;
    std::int32_t SweepTimeMethod = 0;
    std::int64_t SweepStopwatch = 0;
    double SweepTimeMean = 0;
    double SweepTimeMax = 0;
    bool SweepTimeReset = true;
    std::int32_t SweepTimeCount = 0;
    bool ExclusiveMode = false;
    bool PowerSaving = false;
    bool PowerSavePaused = false;
    double DutyCycle = 50.0;
    std::int32_t PauseLength = 0; // ms
    double TemperatureLimit = 60.0;
    double Hysteresis = 0.2;
    bool Overheated = false;
    // A pass of a power-saving sweep has ended and waits for OnSweepDone
    // (after the main window's pause).
    bool SweepEndPending = false;
    // The overrun watch: armed while the instrument sweeps an item; when it
    // was last heard from (SweepClock), the item's points measured since,
    // and the link's byte count at the last look.
    bool WatchArmed = false;
    std::int64_t WatchHeardAt = 0;
    std::int32_t WatchPointsDone = 0;
    std::uint64_t WatchBytesSeen = 0;
    // A watched sweep stopped while the link still waits for the stop's
    // request (a bridge that hangs): the silence is timed on against the
    // points the sweep had left, until the request is taken.
    bool WatchOnRequest = false;
    std::int64_t WatchRequestHeardAt = 0;
    double WatchRequestExpectedMs = 0;
    std::uint64_t WatchRequestBytes = 0;

    TNotifyEvent OnSettingsChanged;
    TNotifyEvent OnLinkOpening;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    // The bridge was lost, or answers again (BridgeLost tells which).
    TNotifyEvent OnBridgeChange;
    TNotifyEvent OnNewHardware;
    TNotifyEvent OnPowerBlocked;
    TNotifyEvent OnPowerSavePause;
    TNotifyEvent OnAfterSweep;
    TNotifyEvent OnSweepEnd;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnStateNotify;
    TNotifyEvent OnBeforeStart;
    TNotifyEvent OnSettled;
    // Sees each decoded point reading of a channel just before the channel
    // takes it (channel, point index, receiver A and R readings) and may
    // change it. Main thread; empty in the program.
    std::function<void(TRange *, int, TComplex &, TComplex &)> ReadingHook;

protected:
    ~TScanner() override;
    void BeforeDestruction() override;

private:
    void ReadSerialNumber();
    void StartWarmup();
    // Whether the current item is watched: not in demo mode, not a point at
    // a time, not the capture channel, not with a trigger for every point.
    bool SweepWatchApplies() const;
    void ArmSweepWatch();
    void DisarmSweepWatch();
    // Resynchronises the link; a watched sweep it stops stays watched
    // while the link's request for it is pending. watched: the sweep was
    // armed before the caller disarmed it.
    void ResyncUnderWatch(bool watched, std::int64_t heardAt, double expectedMs);
    bool CheckRequestOverrun();
    // A point of the watched item came.
    void SweepPointHeard();
    // Ends a settling wait (if one runs) and tells OnSettled.
    void EndSettling();
    // The common tail of the setters that restart the sweep.
    void Restart();

    std::unique_ptr<TScannerThreads> FThreads;
    std::unique_ptr<QTimer> FWatchTimer;
    // Cleared by the destructor: the warm-up timer may outlive the scanner.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    // Counts the settling waits begun and ended early: a wait whose link
    // went down (and maybe came up again) meanwhile no longer resumes.
    std::uint64_t FSettleWaits = 0;

    // The point-packet bodies of the families.
    void PackLxFields(const TPointSetup &setup, TCmdRequest &packet);
    void PackLx50Fields(const TPointSetup &setup, TCmdRequest &packet);
    void PackTd10Fields(const TPointSetup &setup, TCmdRequest &packet);
    void PackTd10OffsetFields(const TPointSetup &setup, TCmdRequest &packet);
    void PackTd70Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code);
    void PackTdk70Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code);
    void PackTd25Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code);
    void PackLx55Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code);
    void PackV90KFields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code,
                        std::uint16_t wordA, std::uint16_t wordB, double actualFrequency);
    void PackTM95Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code);
    void PackVcoCalFields(const TPointSetup &setup, const TRange &range, TCmdRequest &packet);
    std::uint8_t Lx55PowerCode(const TRange &range, int i) const;

    // One packet kept for the whole run, rewritten at every use.
    std::vector<TCmdRequest> ReferenceConfigPacket;
    std::vector<TCmdRequest> TriggerConfigPacket;
    std::vector<TCmdRequest> ExternalTriggerPacket;
};
