// The link to one instrument: it chooses the transport (demo emulation, the
// USB-over-TCP bridge, or native USB), finds a supported instrument, gives a
// device still in its boot state its DSP firmware, opens it and runs two
// worker threads on it, each with a device connection of its own:
//
//   main thread --Enqueue--> packet queue --TOutThread--> BulkWrite (OUT pipe)
//   main thread <--0x403---- reply queue  <--TInThread--- BulkRead  (IN pipe)
//
// The writer gathers everything queued since its last cycle and writes it in
// transfers of up to 32 KiB; the reader frames what it reads into 32-byte
// replies and wakes the main thread once per batch (the queue went from empty
// to non-empty). A resynchronisation throws away everything in flight: the
// writer's queue and staging buffer are dropped, a sync packet with a new
// number goes out, and the reader drops replies until that packet comes back.
//
// The threads never call into the model. They talk to the main thread only
// through the two locked queues and through messages queued to the link's
// window, a main-thread object standing in for a hidden window; with the
// bridge a third thread waits for the bridge's hot-plug notices, and with
// native USB libusb's hot-plug events reach the same window.

#pragma once

#include "AbstractUsbIO.h"
#include "AutoResetEvent.h"
#include "NotifyEvent.h"
#include "Packets.h"
#include "ScannerLink.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class TDevice;
class QEventLoop;
class QTimer;
class TProcessLock;
class TScannerThreads;
class TTCPUSBIO;

// Messages to the link's window.
constexpr int LinkMsgTransferFailed = 0x401; // wParam 0 reader, 3 writer
constexpr int LinkMsgRepliesReady = 0x403;
constexpr int LinkMsgBridgeHotPlug = 0x405;  // wParam: the bridge's notice
constexpr int LinkMsgBridgeState = 0x406;    // wParam: a TBridgeState
constexpr int LinkMsgRelink = 0x407;         // time for the next try to link again
constexpr int LinkMsgLook = 0x408;           // time to look at the request connection
constexpr int LinkMsgRelinkProbe = 0x409;    // wParam 1: the bridge answered the probe
constexpr int LinkMsgBridgeListed = 0x40A;   // the bridge's device list is taken
constexpr int LinkMsgRequestFailed = 0x40B;  // wParam: the link's generation it was asked in
constexpr int LinkMsgResynced = 0x40C;       // wParam: the number of the resynchronisation
constexpr int LinkMsgRequestDone = 0x40D;    // wParam: the number of the request waited for
constexpr int LinkMsgPowerBroadcast = 0x218; // nothing to do: suspend is granted
constexpr int LinkMsgDeviceChange = 0x219;   // wParam: arrival or removal
constexpr std::uintptr_t DeviceArrival = 0x8000;
constexpr std::uintptr_t DeviceRemoveComplete = 0x8004;

// What the bridge's hot-plug watcher found on its latest try.
enum TBridgeState : std::uintptr_t { BridgeReached = 0, BridgeUnreachable = 1, BridgeGone = 2 };

// How soon the watcher tries an unreachable or vanished bridge again: the
// first wait, doubled after each failed try up to the last, which then
// repeats until the bridge answers.
constexpr int BridgeRetryFirstMs = 500;
constexpr int BridgeRetryLastMs = 5000;

// How often an idle writer looks whether its connection has ended.
constexpr int WriterIdleLookMs = 200;
// How often the link looks whether its own request connection to the
// bridge has ended while connected.
constexpr int LinkLookMs = 1000;
// A try to link again first asks the bridge one thing from a thread of its
// own, and gives up waiting for the answer after this: the try proper runs
// on the main thread, and only after an answer.
constexpr int RelinkProbeTimeoutMs = 5000;
// Once the program ends, the requests to the bridge are given this long in
// all before their connection is shut: a live bridge answers long before,
// and one that hangs does not hold the end (the bridge frees the devices
// with the connection anyway).
constexpr int EndRequestMs = 1000;

constexpr int LinkPacketSize = 32;
constexpr std::uint32_t ReaderRequestSize = 1024; // 32 packets per read
constexpr std::int32_t WriterMaxTransfer = 32768; // bytes per transport write
constexpr std::int16_t SyncMarker = -5;           // 0xFFFB
constexpr std::uint16_t MaxSyncNumber = 4095;
constexpr int MaxDeviceIndex = 16; // index-addressed devices 0..16

// What the link needs of the machine, replaceable by tests: the transports,
// the hardware ids of the native USB devices present, and native hot-plug
// events. The defaults are the real transports and libusb.
enum class TLinkTransportKind { Demo, Bridge, Native };

struct TLinkPlatform {
    // A new transport of the kind; host and port matter to the bridge only.
    std::function<TAbstractUSBIO *(TLinkTransportKind kind, const QByteArray &host,
                                   std::uint16_t port)>
        CreateTransport;
    std::function<QStringList()> HardwareIds;
    // Reports arrival (true) and removal (false) from a thread of its own
    // until stopped; false when hot-plug events are not available.
    std::function<bool(std::function<void(bool arrived)>)> StartHotPlug;
    std::function<void()> StopHotPlug;
};
TLinkPlatform &LinkPlatform();
// The real transports and libusb.
TLinkPlatform DefaultLinkPlatform();

// The link's window: it lives on the main thread, and a message posted to it
// from any thread runs the link's window procedure there later, in the order
// posted. Messages still queued when it is destroyed are dropped with it.
class TLinkWindow : public QObject
{
    Q_OBJECT

public:
    explicit TLinkWindow(TScannerThreads &link) : FLink(link) {}
    // Safe from any thread.
    void Post(int message, std::uintptr_t wParam);

private:
    // The messages travel in a mailbox of our own under a standard mutex;
    // only a bare wake-up goes through Qt's event queue (Qt is not built for
    // the race checker, so it cannot see hand-overs made inside Qt).
    Q_INVOKABLE void Drain();
    void Deliver(int message, std::uintptr_t wParam) noexcept;

    struct TMail {
        std::uint64_t Number; // counts up from 1 in the order posted
        int Message;
        std::uintptr_t WParam;
    };

    TScannerThreads &FLink;
    std::mutex FMailLock;
    std::deque<TMail> FMail;
    std::uint64_t FPosted = 0;
};

// A worker of the link: started at construction, it runs until terminated or
// until it ends by itself; its finished flag is set as its very last step.
class TCustomThread
{
public:
    virtual ~TCustomThread();
    TCustomThread(const TCustomThread &) = delete;
    TCustomThread &operator=(const TCustomThread &) = delete;

    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    void WaitFor();
    void SetTimeCritical();
    // Shuts down the thread's own bridge connection, if it has one, so that
    // a transfer blocked on it returns even when the pipe cannot be aborted
    // through the link's control connection (which may be dead already).
    void CloseOwnConnection();

    // The guard of the thread's queue.
    std::recursive_mutex &Lock() { return FLock; }

protected:
    TCustomThread(const QByteArray &deviceName, TAbstractUSBIO *shared, TLinkWindow *window);
    // Called last by the constructor of the concrete thread.
    void Launch();
    virtual void Execute() = 0;
    // The transport of this thread: the demo emulation, a bridge connection
    // of its own, the shared transport, or a native transport of its own.
    TAbstractUSBIO *ChooseTransport();
    // Closes and deletes a transport of the thread's own; a shared one is
    // left alone.
    void CloseTransport(TAbstractUSBIO *io, bool opened);
    void Post(int message, std::uintptr_t wParam);

    std::recursive_mutex FLock;
    const QByteArray FDeviceName;
    TUsbHandle FHandle;

private:
    void Run();

    TLinkWindow *const FWindow;
    TAbstractUSBIO *const FShared;
    // The device settings, taken on the main thread when the thread is made.
    const bool FDemo;
    const bool FRemote;
    const QByteArray FHost;
    const std::uint16_t FPort;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::mutex FOwnLock; // guards FOwn against CloseOwnConnection
    TAbstractUSBIO *FOwn = nullptr;
    std::thread FThread;
};

// The reader: frames what the instrument sends into 32-byte replies.
class TInThread final : public TCustomThread
{
public:
    // modelIndex chooses the reply layout for the whole life of the thread.
    TInThread(const QByteArray &deviceName, TAbstractUSBIO *shared, TLinkWindow *window,
              int modelIndex);
    ~TInThread() override;

    // Starts a resynchronisation: the next sync number (1..4095, wrapping),
    // discard mode on, the reply queue emptied.
    std::uint16_t NewSyncNumber();
    // Valid only while Lock() is held.
    std::deque<TReply> &Replies() { return FReplies; }
    std::uint16_t SyncNumber();
    bool Discarding();
    // Bytes read from the instrument since the thread started.
    std::uint64_t Received() const { return FReceived; }

    // Appends the whole packets among count received bytes to queue (a
    // remainder below 32 bytes is ignored), by the layout of the model;
    // while discard is set it drops them instead, until the sync reply
    // carrying syncNumber, which clears discard and is dropped itself.
    static void QueueReceived(const std::uint8_t *data, std::uint32_t count, int modelIndex,
                              bool &discard, std::uint16_t syncNumber, std::deque<TReply> &queue);

private:
    void Execute() override;

    const int FModelIndex;
    std::atomic<std::uint64_t> FReceived{0};
    std::deque<TReply> FReplies;
    std::uint16_t FSyncNumber = 1;
    bool FDiscard = false;
};

// The writer: streams the queued command packets to the instrument.
class TOutThread final : public TCustomThread
{
public:
    TOutThread(const QByteArray &deviceName, TAbstractUSBIO *shared, TLinkWindow *window);
    ~TOutThread() override;

    // Drops what the writer has gathered but not yet written; it stops
    // writing at its next check.
    void DropPending() { FPending = 0; }
    void Wake() { FWake.Set(); }
    // While held, the writer gathers nothing: a resynchronisation's sync
    // packet and what follows it wait until the bridge has taken the
    // resynchronisation's request.
    void Hold() { FHeld = true; }
    void Release() { FHeld = false; }
    bool Held() const { return FHeld; }
    // Valid only while Lock() is held.
    std::deque<TCmdRequest> &Packets() { return FPackets; }

private:
    void Execute() override;

    std::deque<TCmdRequest> FPackets;
    TAutoResetEvent FWake;
    std::atomic<std::int32_t> FPending{0};
    std::atomic<bool> FHeld{false};
};

// Runs the link's requests to the bridge one after another on a thread of
// its own: a bridge whose process hangs while its machine still answers
// holds a request for the whole reply time-out, and the main thread must
// not wait on it. A job is called with true when it runs, and with false on
// the main thread when it is dropped unrun.
class TRequestThread
{
public:
    TRequestThread();
    ~TRequestThread();
    TRequestThread(const TRequestThread &) = delete;
    TRequestThread &operator=(const TRequestThread &) = delete;

    void Add(std::function<void(bool run)> job);
    // Drops the jobs not yet begun and waits for the running one to end:
    // the caller has shut the connection it may wait on.
    void Flush();
    // Until every job added has ended, or the time has passed; false then.
    bool WaitIdle(int ms);
    // Held by each job while it runs; any other user of the link's request
    // connection holds it too, so that no two exchanges mix on it.
    std::mutex &UseLock() { return FUse; }

private:
    void Execute();

    std::mutex FLock;
    std::condition_variable FChange;
    std::deque<std::function<void(bool)>> FJobs;
    bool FRunning = false;
    bool FStop = false;
    std::mutex FUse;
    std::thread FThread;
};

// Waits on a bridge connection of its own for the bridge's hot-plug notices
// and posts each to the link's window. It tells the window whether the bridge
// answers (once per change), and while it does not, it tries again and again
// with a growing wait: in bridge mode it is the link's only way to learn that
// the bridge, and so its instrument, is back.
class TNotificationThread
{
public:
    TNotificationThread(TLinkWindow *window, const QByteArray &host, std::uint16_t port);
    ~TNotificationThread();
    TNotificationThread(const TNotificationThread &) = delete;
    TNotificationThread &operator=(const TNotificationThread &) = delete;

    // Ends the thread: its blocked connect or receive returns once the
    // socket is shut, and a wait between two tries ends at once.
    void Cancel();
    void WaitFor();

private:
    void Execute();
    // Until the time has passed or the thread is cancelled; false when
    // cancelled.
    bool Pause(int ms);
    void Post(std::uintptr_t state);

    TLinkWindow *const FWindow;
    std::unique_ptr<TTCPUSBIO> FBridge;
    std::atomic<bool> FTerminated{false};
    std::mutex FPauseLock;
    std::condition_variable FPauseEnd;
    std::thread FThread;
};

// One device found by the discovery; it stays open and keeps its instance
// lock until chosen or closed.
struct TDevInfo {
    QByteArray DeviceName;
    TUsbHandle Handle;
    std::unique_ptr<TProcessLock> Mutex;
    int ModelIndex = 0;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
};

// What a device search needs of the device settings, taken on the main
// thread, so that a search may run off it.
struct TDeviceSearch {
    bool Demo = false;
    bool Remote = false;
    std::uint32_t AnalyzerSerial = 0;
    std::vector<bool> Compatible; // by model index
    static TDeviceSearch FromDevice(const TDevice &device);
};

// The supported devices a search found, each open, and whether one of them
// reports a model's old firmware revision.
struct TDeviceList {
    std::vector<TDevInfo> Running;
    std::vector<TDevInfo> Boot;
    bool OldBootloader = false;
};

// The matching rules of a device's USB ids against a model.
bool MatchesModelVendorId(std::uint16_t vendorId, int modelIndex);
bool MatchesModelProductId(std::uint16_t productId, int modelIndex);
// Records in the device settings whether a device of the model reports the
// model's old firmware revision; models without one leave the flag alone.
void CheckOldBootloader(int modelIndex, std::uint16_t revision);

class TScannerThreads final : public TScannerLink
{
public:
    // Raises EAbort when there is no event loop to deliver the threads'
    // messages.
    TScannerThreads();
    ~TScannerThreads() override;
    TScannerThreads(const TScannerThreads &) = delete;
    TScannerThreads &operator=(const TScannerThreads &) = delete;

    // Finds, prepares and opens an instrument. False when connected already,
    // while the program closes, or when no supported device was found; true
    // otherwise, also when the device only received its firmware or its
    // threads did not start. In bridge mode the device list is taken off the
    // main thread, and only once the bridge has answered: true then says
    // that the search runs, and its end connects.
    bool Connect();
    void Disconnect();
    // Takes the link as lost: the threads end, what waits on them ends
    // with an error (OnDisconnected), and OnLinkClosed fires. In bridge mode
    // a link that was up is said lost once on standard error, and the link
    // is made again by itself, with growing waits as the bridge's watcher
    // does, until it is up again or the bridge itself is missed (whose
    // return then links it). It never waits on the bridge.
    void LinkFailure();
    void CloseDevice();
    bool StartThreads();
    void StopThreads();

    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     const void *data, std::uint16_t length) override;
    bool VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index, void *buffer,
                    std::uint16_t length, std::uint32_t &received) override;
    void SendRequest14();
    void GetDeviceIds(std::uint16_t &vendorId, std::uint16_t &productId) override;
    std::uint64_t BytesReceived() const override;
    // Ends the link as a failed one (LinkFailure).
    void TakeAsLost() override;
    // A resynchronisation waits for the bridge to take its request.
    bool RequestPending() const override { return FWriter && FWriter->Held(); }
    std::uint32_t GetDeviceSerial(std::int32_t handle, int modelIndex);
    static std::uint32_t ReadDeviceSerial(TAbstractUSBIO &io, std::int32_t handle, int modelIndex);

    void Enqueue(const std::vector<TCmdRequest> &packets) override;
    // LockReplies true: the reader's queue is held until ReleaseReplies,
    // which empties it.
    bool LockReplies();
    std::deque<TReply> &Replies();
    void ReleaseReplies();
    // The waiting replies appended to batch and removed from the reader, in
    // one short hold of its lock; false when none waited. A handler that
    // decodes its own copy never holds the reader up, and a resynchronisation
    // started while decoding cannot pull replies from under it.
    bool TakeReplies(std::deque<TReply> &batch);
    bool TakeReplies(std::vector<TReply> &batch);
    void Resync() override;

    // Discovery.
    bool FindDriverKinds(bool &indexAddressed);
    // Parses "VID_vvvv&PID_pppp&REV_rrrr" (anywhere in the text, any case):
    // true when the device is a boot or running device of some model. Clears
    // the old-bootloader flag first and sets it as the matching rule says.
    static bool MatchHardwareId(const QString &hardwareId, std::uint16_t &vendorId,
                                std::uint16_t &revision, std::uint16_t &productId);
    void EnumerateByIndex(std::vector<TDevInfo> &running, std::vector<TDevInfo> &boot);
    // Walks the device indexes of a transport; ends early once cancel is set.
    static TDeviceList ListDevices(TAbstractUSBIO &io, const TDeviceSearch &search,
                                   const std::atomic<bool> *cancel = nullptr);

    // The window procedure; true for a message it handles.
    bool ThreadsWndProc(int message, std::uintptr_t wParam);

    bool IsConnected() const { return FConnected; }
    // In bridge mode: the bridge could not be reached, or went away, and has
    // not answered again since.
    bool BridgeLost() const { return FBridgeLost; }
    std::int32_t DeviceHandle() const { return FHandle.Handle; }
    const QByteArray &DeviceName() const { return FDeviceName; }
    TLinkWindow *Window() const { return FWindow.get(); }
    TInThread *Reader() const { return FReader.get(); }
    TOutThread *Writer() const { return FWriter.get(); }

    TNotifyEvent OnRepliesReady;
    TNotifyEvent OnLinkClosed;
    TNotifyEvent OnConnected;
    TNotifyEvent OnBeforeStart;
    TNotifyEvent OnDisconnected;
    TNotifyEvent OnModelChanged;
    // The bridge was lost or answers again (BridgeLost tells which).
    TNotifyEvent OnBridgeChange;

private:
    // Chooses among the devices found, and opens or prepares the choice.
    bool ConnectFound(std::vector<TDevInfo> &running, std::vector<TDevInfo> &boot);
    // The bridge's requests may wait long for a bridge that does not answer:
    // its list is taken on a thread of its own, and the main thread goes on
    // with it when the thread has posted LinkMsgBridgeListed.
    void StartBridgeSearch();
    void CancelBridgeSearch();
    void HandleBridgeListed();
    void CloseOtherDevices(std::vector<TDevInfo> &devices);
    void HandleRepliesReady();
    void HandleDeviceChange(std::uintptr_t wParam);
    void HandleBridgeState(std::uintptr_t state);
    void ScheduleRelink();
    void Relink();
    void RelinkProbed(bool answered);
    void EndRelinkProbe();
    void LookAtRequestConnection();
    // In bridge mode the link's own requests run on FRequests. A request
    // waited for keeps the event loop running meanwhile; once the program
    // ends it is given EndRequestMs. False when it failed or was given up.
    bool RequestAndWait(std::function<bool(TAbstractUSBIO &)> request);
    // A request not waited for: when it fails and endsLink is set, the link
    // it was asked on ends (LinkMsgRequestFailed); when it succeeds and
    // doneMessage is set, that message is posted with doneParam.
    void RequestLater(std::function<bool(TAbstractUSBIO &)> request, bool endsLink,
                      int doneMessage = 0, std::uintptr_t doneParam = 0);
    void RequestDone(std::uintptr_t number);
    void Resynced(std::uintptr_t number);
    // Lets the requests still queued run for a bounded time, then shuts the
    // request connection and drops what is left.
    void EndRequests();
    // What is left of the time the end gives the requests, ms; the clock
    // starts at the first call.
    int EndRequestsLeftMs();
    bool BridgeMode() const { return FRequests != nullptr; }

    QByteArray FDeviceName;
    std::unique_ptr<TProcessLock> FMutex;
    TUsbHandle FHandle;
    std::unique_ptr<TLinkWindow> FWindow;
    bool FHotPlugRegistered = false;
    bool FConnected = false;
    bool FBridgeLost = false;
    // The bridge has answered the hot-plug thread since it was last lost;
    // before that the link asks it nothing.
    bool FBridgeAnswered = false;
    std::thread FSearch;
    std::atomic<bool> FSearchCancel{false};
    TDeviceList FFound; // the search thread's until it has ended
    bool FSearchAgain = false;
    // In bridge mode: the link was lost and is being made again.
    bool FRelinking = false;
    int FRelinkMs = BridgeRetryFirstMs;
    std::chrono::steady_clock::time_point FConnectedAt;
    QTimer *FRelinkTimer = nullptr; // children of the window
    QTimer *FLookTimer = nullptr;
    bool FProbing = false;
    std::atomic<bool> FProbeCancel{false};
    std::unique_ptr<TTCPUSBIO> FProbeIO;
    std::thread FProbe;
    std::unique_ptr<TInThread> FReader;
    std::unique_ptr<TOutThread> FWriter;
    // The link has sent the instrument something (its first
    // resynchronisation or packet). Replies come only in answer to packets:
    // whatever the reader gets before is what an earlier link left in the
    // instrument or the bridge, and is dropped.
    bool FSpoken = false;
    std::unique_ptr<TNotificationThread> FNotification;
    std::unique_ptr<TRequestThread> FRequests; // bridge mode only
    // Counts the link's ends: a failure reported for a request of an
    // earlier link is no failure of this one.
    std::uintptr_t FGeneration = 0;
    std::uintptr_t FResyncs = 0;
    std::uintptr_t FRequestNumber = 0;
    // The local loops waiting for requests, by request number.
    std::map<std::uintptr_t, QEventLoop *> FWaits;
    std::optional<std::chrono::steady_clock::time_point> FEndRequestsBy;
    TAbstractUSBIO *FCurrent = nullptr;
    std::unique_ptr<TAbstractUSBIO> FDemoIO;
    std::unique_ptr<TAbstractUSBIO> FBridgeIO;
    std::unique_ptr<TAbstractUSBIO> FNativeIO;
    std::uint16_t FVendorId = 0;
    std::uint16_t FProductId = 0;
    // A replies-ready handler may wait with the event loop running; a
    // message that comes meanwhile is served after it returns, not inside.
    bool FInRepliesReady = false;
    bool FRepliesAgain = false;
    // Cleared by the destructor: a handler may delete the link.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
