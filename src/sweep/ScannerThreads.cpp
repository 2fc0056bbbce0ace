#include "ScannerThreads.h"

#include "DeviceDM.h"
#include "DspFirmware.h"
#include "Exceptions.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"
#include "SweepServices.h"
#include "TcpUsbIO.h"
#include "ThreadPriority.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace
{

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How the bridge is named where the link's state is said.
QString BridgeName()
{
    return QStringLiteral("USB bridge %1:%2")
        .arg(QString::fromLatin1(Device->RemoteUSBServerAddress))
        .arg(Device->RemoteUSBServerPort);
}

} // namespace

// ---------------------------------------------------------------- window

void TLinkWindow::Post(int message, std::uintptr_t wParam)
{
    // The wake-up is posted under the mailbox lock, which the drain takes
    // before the event is freed: so even the event Qt allocates here is
    // handed over through a lock the race checker sees. Qt delivers events
    // without holding its own queue lock, so the order of locks is safe.
    std::lock_guard<std::mutex> lock(FMailLock);
    FMail.push_back({++FPosted, message, wParam});
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void TLinkWindow::Drain()
{
    // One message at a time: a handler that runs the event loop meets the
    // next messages in a nested drain, in their order. A handler may also
    // delete the link, and this window with it.
    //
    // Only the messages already posted when the drain begins: each later one
    // has a wake-up of its own queued behind this one, and the event loop
    // takes its turn (timers, input, painting, sockets) before it comes.
    // Were the drain to run until the mailbox is empty, an instrument that
    // answers faster than its replies are handled would keep the main
    // thread here for good.
    const QPointer<TLinkWindow> self(this);
    std::uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(FMailLock);
        last = FPosted;
    }
    while (self) {
        TMail next{};
        {
            std::lock_guard<std::mutex> lock(FMailLock);
            if (FMail.empty() || FMail.front().Number > last)
                return;
            next = FMail.front();
            FMail.pop_front();
        }
        Deliver(next.Message, next.WParam);
    }
}

void TLinkWindow::Deliver(int message, std::uintptr_t wParam) noexcept
{
    // Qt carries no exception through its event loop: whatever a handler
    // raises ends here.
    try {
        FLink.ThreadsWndProc(message, wParam);
    } catch (const EAbort &e) {
        if (e.Code() != 0)
            qWarning("Instrument link: %s", e.what());
    } catch (const std::exception &e) {
        qWarning("Instrument link: %s", e.what());
    } catch (...) {
        qWarning("Instrument link: unknown error");
    }
}

// ---------------------------------------------------------------- threads

TCustomThread::TCustomThread(const QByteArray &deviceName, TAbstractUSBIO *shared,
                             TLinkWindow *window)
    : FDeviceName(deviceName), FWindow(window), FShared(shared), FDemo(Device && Device->DemoMode),
      FRemote(!Device || Device->RemoteUSBEnable),
      FHost(Device ? Device->RemoteUSBServerAddress : QByteArray("127.0.0.1")),
      FPort(Device ? Device->RemoteUSBServerPort : 3315)
{
}

TCustomThread::~TCustomThread()
{
    WaitFor();
}

void TCustomThread::Launch()
{
    FThread = std::thread([this] { Run(); });
}

void TCustomThread::Run()
{
    Execute();
    FFinished = true;
}

void TCustomThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TCustomThread::SetTimeCritical()
{
    SetTimeCriticalPriority(FThread);
}

void TCustomThread::CloseOwnConnection()
{
    std::lock_guard<std::mutex> lock(FOwnLock);
    if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FOwn))
        bridge->CloseSocket();
}

TAbstractUSBIO *TCustomThread::ChooseTransport()
{
    TAbstractUSBIO *io = nullptr;
    const auto &create = LinkPlatform().CreateTransport;
    if (FDemo)
        io = create(TLinkTransportKind::Demo, FHost, FPort);
    else if (FRemote)
        io = create(TLinkTransportKind::Bridge, FHost, FPort);
    else if (FShared)
        return FShared;
    else
        io = create(TLinkTransportKind::Native, FHost, FPort);
    std::lock_guard<std::mutex> lock(FOwnLock);
    FOwn = io;
    // Terminated before the connection existed: nobody could shut it down,
    // so do it now (a bridge connection then fails at once).
    if (FTerminated)
        if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FOwn))
            bridge->CloseSocket();
    return io;
}

void TCustomThread::CloseTransport(TAbstractUSBIO *io, bool opened)
{
    if (!io || io == FShared)
        return;
    if (opened)
        io->Close(FHandle);
    {
        std::lock_guard<std::mutex> lock(FOwnLock);
        FOwn = nullptr;
    }
    if (auto *bridge = dynamic_cast<TTCPUSBIO *>(io))
        bridge->CloseSocket();
    delete io;
}

void TCustomThread::Post(int message, std::uintptr_t wParam)
{
    if (FWindow)
        FWindow->Post(message, wParam);
}

TInThread::TInThread(const QByteArray &deviceName, TAbstractUSBIO *shared, TLinkWindow *window,
                     int modelIndex)
    : TCustomThread(deviceName, shared, window), FModelIndex(modelIndex)
{
    Launch();
}

TInThread::~TInThread()
{
    WaitFor();
}

std::uint16_t TInThread::NewSyncNumber()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FSyncNumber = FSyncNumber >= MaxSyncNumber ? 1 : static_cast<std::uint16_t>(FSyncNumber + 1);
    FDiscard = true;
    FReplies.clear();
    return FSyncNumber;
}

std::uint16_t TInThread::SyncNumber()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FSyncNumber;
}

bool TInThread::Discarding()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FDiscard;
}

void TInThread::QueueReceived(const std::uint8_t *data, std::uint32_t count, int modelIndex,
                              bool &discard, std::uint16_t syncNumber, std::deque<TReply> &queue)
{
    // Models 2 and 10 send no high point index: their values start at byte 2
    // of what they send, and the record moves them to byte 4 like the others.
    const bool shifted = modelIndex == 2 || modelIndex == 10;
    const int syncAt = shifted ? 2 : 4;
    for (std::uint32_t at = 0; at + LinkPacketSize <= count; at += LinkPacketSize) {
        const std::uint8_t *p = data + at;
        if (discard) {
            const auto marker = static_cast<std::int16_t>(p[0] | p[1] << 8);
            const auto number = static_cast<std::uint16_t>(p[syncAt] | p[syncAt + 1] << 8);
            if (marker == SyncMarker && number == syncNumber)
                discard = false;
            continue;
        }
        TReply reply;
        if (shifted) {
            reply.Bytes[0] = p[0];
            reply.Bytes[1] = p[1];
            std::memcpy(reply.Bytes + 4, p + 2, 28);
        } else {
            std::memcpy(reply.Bytes, p, 32);
        }
        queue.push_back(reply);
    }
}

void TInThread::Execute()
{
    TAbstractUSBIO *io = ChooseTransport();
    if (!io)
        return;
    if (!io->Open(FHandle, FDeviceName.constData(), false) || FHandle.Handle == -1) {
        CloseTransport(io, false);
        return;
    }
    if (io->StartReadStream(FHandle.Handle, LinkPacketSize)) {
        std::uint8_t buffer[ReaderRequestSize];
        while (!Terminated()) {
            std::uint32_t count = 0;
            const bool ok = io->BulkRead(FHandle.Handle, buffer, sizeof buffer, count);
            if (Terminated())
                break;
            if (!ok) {
                Post(LinkMsgTransferFailed, 0);
                Terminate();
                break;
            }
            // A transport never delivers more than it was asked for; should
            // one claim to, the excess is not looked at.
            count = std::min<std::uint32_t>(count, sizeof buffer);
            FReceived += count;
            bool turnedNonEmpty = false;
            if (count > 0) {
                std::lock_guard<std::recursive_mutex> lock(FLock);
                const bool wasEmpty = FReplies.empty();
                QueueReceived(buffer, count, FModelIndex, FDiscard, FSyncNumber, FReplies);
                turnedNonEmpty = wasEmpty && !FReplies.empty();
            }
            if (!Terminated() && turnedNonEmpty)
                Post(LinkMsgRepliesReady, 0);
        }
    }
    CloseTransport(io, true);
}

TOutThread::TOutThread(const QByteArray &deviceName, TAbstractUSBIO *shared, TLinkWindow *window)
    : TCustomThread(deviceName, shared, window)
{
    Launch();
}

TOutThread::~TOutThread()
{
    WaitFor();
}

void TOutThread::Execute()
{
    TAbstractUSBIO *io = ChooseTransport();
    if (!io)
        return;
    if (!io->Open(FHandle, FDeviceName.constData(), false) || FHandle.Handle == -1) {
        CloseTransport(io, false);
        return;
    }
    if (io->StartWriteStream(FHandle.Handle, LinkPacketSize)) {
        std::vector<std::uint8_t> staging;
        bool failed = false;
        while (!Terminated() && !failed) {
            {
                std::lock_guard<std::recursive_mutex> lock(FLock);
                staging.clear();
                FPending = 0;
                while (!Terminated() && !FHeld && !FPackets.empty()) {
                    const TCmdRequest &p = FPackets.front();
                    staging.insert(staging.end(), p.Bytes, p.Bytes + LinkPacketSize);
                    FPackets.pop_front();
                }
                FPending = static_cast<std::int32_t>(staging.size());
            }
            if (Terminated())
                break;
            if (FPending <= 0) {
                // Between two writes nothing else would notice a write
                // stream whose connection ended: the sweep it was to carry
                // would wait for replies that never come.
                if (!FWake.WaitFor(std::chrono::milliseconds(WriterIdleLookMs)) && !Terminated() &&
                    io->ConnectionEnded()) {
                    Post(LinkMsgTransferFailed, 3);
                    Terminate();
                    failed = true;
                }
                continue;
            }
            std::size_t offset = 0;
            for (std::int32_t pending = FPending; pending > 0; pending = FPending) {
                const std::int32_t n = std::min(pending, WriterMaxTransfer);
                const bool ok = io->BulkWrite(FHandle.Handle, staging.data() + offset,
                                              static_cast<std::uint32_t>(n));
                // A resynchronisation or a stop that cut the write short is
                // no link error.
                if (Terminated() || FPending == 0)
                    break;
                if (!ok) {
                    Post(LinkMsgTransferFailed, 3);
                    Terminate();
                    failed = true;
                    break;
                }
                offset += static_cast<std::size_t>(n);
                // Only lower what a resynchronisation has not dropped meanwhile.
                std::int32_t expected = pending;
                if (!FPending.compare_exchange_strong(expected, pending - n))
                    break;
            }
        }
    }
    CloseTransport(io, true);
}

TNotificationThread::TNotificationThread(TLinkWindow *window, const QByteArray &host,
                                         std::uint16_t port)
    : FWindow(window), FBridge(std::make_unique<TTCPUSBIO>(host, port))
{
    // The bridge answers a subscription at once, with no transfer of the
    // instrument's behind it: one that is not answered within the bound of
    // a connection attempt comes from no bridge.
    FBridge->ReplyTimeoutMs = FBridge->ConnectTimeoutMs;
    FThread = std::thread([this] { Execute(); });
}

TNotificationThread::~TNotificationThread()
{
    WaitFor();
    if (FBridge)
        FBridge->CloseSocket();
}

void TNotificationThread::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(FPauseLock);
        FTerminated = true;
    }
    FPauseEnd.notify_all();
    FBridge->CloseSocket();
}

void TNotificationThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

bool TNotificationThread::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(FPauseLock);
    return !FPauseEnd.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return FTerminated.load(); });
}

void TNotificationThread::Post(std::uintptr_t state)
{
    if (FWindow)
        FWindow->Post(LinkMsgBridgeState, state);
}

void TNotificationThread::Execute()
{
    // A bridge that cannot be reached is said once, not at every try, and
    // so is one that goes away; the first answer after either is said too.
    bool reached = false;
    bool lost = false;
    int retryMs = BridgeRetryFirstMs;
    while (!FTerminated) {
        // Each step looks at the flag after it: a Cancel that came before
        // the socket existed could not shut it down.
        if (FBridge->Connect() && !FTerminated && FBridge->SubscribeHotPlug() && !FTerminated) {
            Post(BridgeReached);
            reached = true;
            lost = false;
            retryMs = BridgeRetryFirstMs;
            std::uint16_t notice = 0;
            while (!FTerminated && FBridge->WaitHotPlugEvent(notice)) {
                if (FTerminated)
                    break;
                if (FWindow)
                    FWindow->Post(LinkMsgBridgeHotPlug, notice);
            }
        }
        FBridge->CloseSocket();
        if (FTerminated)
            break;
        if (!lost) {
            Post(reached ? BridgeGone : BridgeUnreachable);
            lost = true;
        }
        if (!Pause(retryMs))
            break;
        retryMs = std::min(retryMs * 2, BridgeRetryLastMs);
    }
    FBridge->CloseSocket();
}

TRequestThread::TRequestThread()
{
    FThread = std::thread([this] { Execute(); });
}

TRequestThread::~TRequestThread()
{
    Flush();
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChange.notify_all();
    FThread.join();
}

void TRequestThread::Add(std::function<void(bool run)> job)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FJobs.push_back(std::move(job));
    }
    FChange.notify_all();
}

void TRequestThread::Flush()
{
    std::deque<std::function<void(bool)>> dropped;
    {
        std::unique_lock<std::mutex> lock(FLock);
        dropped.swap(FJobs);
        FChange.wait(lock, [this] { return !FRunning; });
    }
    for (auto &job : dropped)
        job(false);
}

bool TRequestThread::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FChange.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return !FRunning && FJobs.empty(); });
}

void TRequestThread::Execute()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FChange.wait(lock, [this] { return FStop || !FJobs.empty(); });
        if (FJobs.empty())
            return;
        std::function<void(bool)> job = std::move(FJobs.front());
        FJobs.pop_front();
        FRunning = true;
        lock.unlock();
        {
            std::lock_guard<std::mutex> use(FUse);
            job(true);
        }
        lock.lock();
        FRunning = false;
        FChange.notify_all();
    }
}

// ---------------------------------------------------------------- link

TScannerThreads::TScannerThreads()
{
    if (!QCoreApplication::instance())
        throw EAbort(QStringLiteral("Error -- AllocateHWnd(ThreadsWndProc);"));
    FWindow = std::make_unique<TLinkWindow>(*this);
    const TDevice &device = *Device;
    auto &create = LinkPlatform().CreateTransport;
    const QByteArray host = device.RemoteUSBServerAddress;
    const std::uint16_t port = device.RemoteUSBServerPort;
    if (device.DemoMode) {
        FDemoIO.reset(create(TLinkTransportKind::Demo, host, port));
        FCurrent = FDemoIO.get();
    } else if (device.RemoteUSBEnable) {
        FBridgeIO.reset(create(TLinkTransportKind::Bridge, host, port));
        FCurrent = FBridgeIO.get();
        FRequests = std::make_unique<TRequestThread>();
        FNotification = std::make_unique<TNotificationThread>(FWindow.get(), host, port);
        TLinkWindow *window = FWindow.get();
        FRelinkTimer = new QTimer(window);
        FRelinkTimer->setSingleShot(true);
        QObject::connect(FRelinkTimer, &QTimer::timeout, window,
                         [window] { window->Post(LinkMsgRelink, 0); });
        // The streams' connections are watched by their threads; the link's
        // own requests may rest for long, and their connection is looked at
        // here, so that its end too is found when it ends.
        FLookTimer = new QTimer(window);
        QObject::connect(FLookTimer, &QTimer::timeout, window,
                         [window] { window->Post(LinkMsgLook, 0); });
        FLookTimer->start(LinkLookMs);
    } else {
        FNativeIO.reset(create(TLinkTransportKind::Native, host, port));
    }
    if (!device.RemoteUSBEnable && LinkPlatform().StartHotPlug) {
        TLinkWindow *window = FWindow.get();
        FHotPlugRegistered = LinkPlatform().StartHotPlug([window](bool arrived) {
            window->Post(LinkMsgDeviceChange, arrived ? DeviceArrival : DeviceRemoveComplete);
        });
    }
}

TScannerThreads::~TScannerThreads()
{
    *FAlive = false;
    CancelBridgeSearch();
    if (FSearch.joinable())
        FSearch.join();
    CloseOtherDevices(FFound.Running);
    CloseOtherDevices(FFound.Boot);
    EndRelinkProbe();
    if (FHotPlugRegistered && LinkPlatform().StopHotPlug)
        LinkPlatform().StopHotPlug();
    if (FNotification) {
        FNotification->Cancel();
        FNotification->WaitFor();
        FNotification.reset();
    }
    OnRepliesReady = nullptr;
    // A request waited for further up the stack returns when its job has
    // ended; it sees the link gone and touches nothing of it.
    for (const auto &wait : FWaits)
        wait.second->quit();
    Disconnect();
    CloseDevice();
    EndRequests();
    FRequests.reset();
    if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
        bridge->CloseSocket();
    FCurrent = nullptr;
    FDemoIO.reset();
    FBridgeIO.reset();
    FNativeIO.reset();
    FWindow.reset();
}

bool TScannerThreads::ThreadsWndProc(int message, std::uintptr_t wParam)
{
    switch (message) {
    case LinkMsgTransferFailed:
        LinkFailure();
        return true;
    case LinkMsgRepliesReady:
        HandleRepliesReady();
        return true;
    case LinkMsgDeviceChange:
    case LinkMsgBridgeHotPlug:
        HandleDeviceChange(wParam);
        return true;
    case LinkMsgBridgeState:
        HandleBridgeState(wParam);
        return true;
    case LinkMsgBridgeListed:
        HandleBridgeListed();
        return true;
    case LinkMsgRelink:
        Relink();
        return true;
    case LinkMsgLook:
        LookAtRequestConnection();
        return true;
    case LinkMsgRelinkProbe:
        RelinkProbed(wParam == 1);
        return true;
    case LinkMsgRequestFailed:
        // Only a failure of this link's own requests ends it.
        if (FConnected && wParam == FGeneration)
            LinkFailure();
        return true;
    case LinkMsgResynced:
        Resynced(wParam);
        return true;
    case LinkMsgRequestDone:
        RequestDone(wParam);
        return true;
    case LinkMsgPowerBroadcast:
        return true;
    default:
        return false;
    }
}

void TScannerThreads::HandleRepliesReady()
{
    if (FInRepliesReady) {
        FRepliesAgain = true;
        return;
    }
    const std::shared_ptr<bool> alive = FAlive;
    struct TReentryGuard {
        TScannerThreads *Link;
        std::shared_ptr<bool> Alive;
        ~TReentryGuard()
        {
            if (*Alive)
                Link->FInRepliesReady = false;
        }
    } guard{this, alive};
    FInRepliesReady = true;
    do {
        FRepliesAgain = false;
        if (OnRepliesReady)
            OnRepliesReady(this);
        else if (LockReplies())
            ReleaseReplies();
        if (!*alive)
            return;
    } while (FRepliesAgain);
}

void TScannerThreads::HandleDeviceChange(std::uintptr_t wParam)
{
    if (wParam == DeviceArrival) {
        // What arrived may be a calibration module rather than an analyzer.
        if (!Connect())
            Sweep().StartCalibrationModuleSearch();
    } else if (wParam == DeviceRemoveComplete) {
        Sweep().StartCalibrationModuleSearch();
    }
}

void TScannerThreads::HandleBridgeState(std::uintptr_t state)
{
    const QString bridge = BridgeName();
    if (state != BridgeReached) {
        FBridgeAnswered = false;
        // A search under way waits on a bridge that is gone.
        CancelBridgeSearch();
        if (FBridgeLost)
            return;
        FBridgeLost = true;
        qWarning("%s %s; trying again", qPrintable(bridge),
                 state == BridgeGone ? "went away" : "cannot be reached");
        FireEvent(OnBridgeChange, this);
        return;
    }
    const bool back = FBridgeLost;
    FBridgeLost = false;
    FBridgeAnswered = true;
    if (back) {
        qWarning("%s answers again", qPrintable(bridge));
        const std::shared_ptr<bool> alive = FAlive;
        FireEvent(OnBridgeChange, this);
        if (!*alive)
            return;
    }
    // The bridge may serve the instrument again, as a device plugged in
    // does; and the first answer of a bridge that was not there when the
    // program looked may bring one too.
    if (FConnected)
        return;
    const std::shared_ptr<bool> alive = FAlive;
    if (!Connect() && back)
        Sweep().StartCalibrationModuleSearch();
    // A link lost before the bridge went is tried again until it is up; a
    // search under way schedules the next try when it ends.
    if (*alive && FRelinking && !FConnected && !FSearch.joinable())
        ScheduleRelink();
}

void TScannerThreads::ScheduleRelink()
{
    if (!FRelinkTimer)
        return;
    FRelinkTimer->start(FRelinkMs);
    FRelinkMs = std::min(FRelinkMs * 2, BridgeRetryLastMs);
}

void TScannerThreads::Relink()
{
    if (!FRelinking)
        return;
    if (FConnected) {
        FRelinking = false;
        return;
    }
    // A bridge that is missed is watched by its own thread, and its return
    // links the instrument; a try meanwhile could only wait on it.
    // Nor is it asked while its device list is being taken: that search's
    // end links it or schedules the next try.
    if (FBridgeLost || ProgramClosing || FProbing || FSearch.joinable())
        return;
    // A bridge that still holds its connections may yet answer nothing (its
    // process stopped): asked from the main thread, each request would hold
    // the program for the whole reply time-out. So the bridge is asked one
    // thing from a thread first, and the try follows its answer.
    EndRelinkProbe();
    FProbeCancel = false;
    FProbeIO =
        std::make_unique<TTCPUSBIO>(Device->RemoteUSBServerAddress, Device->RemoteUSBServerPort);
    FProbeIO->ConnectTimeoutMs = RelinkProbeTimeoutMs;
    FProbeIO->ReplyTimeoutMs = RelinkProbeTimeoutMs;
    FProbing = true;
    TTCPUSBIO *io = FProbeIO.get();
    TLinkWindow *window = FWindow.get();
    try {
        FProbe = std::thread([this, io, window] {
            const bool answered = io->Connect() && !FProbeCancel && io->SubscribeHotPlug();
            io->CloseSocket();
            window->Post(LinkMsgRelinkProbe, answered ? 1 : 0);
        });
    } catch (const std::system_error &) {
        // No thread now: the next turn tries again.
        FProbing = false;
        FProbeIO.reset();
        ScheduleRelink();
    }
}

void TScannerThreads::RelinkProbed(bool answered)
{
    if (!FProbing)
        return;
    FProbing = false;
    EndRelinkProbe(); // it has posted its answer as its last step
    if (!FRelinking)
        return;
    if (FConnected) {
        FRelinking = false;
        return;
    }
    if (FBridgeLost || ProgramClosing)
        return;
    const std::shared_ptr<bool> alive = FAlive;
    if (answered)
        Connect();
    if (*alive && FRelinking && !FConnected && !FSearch.joinable())
        ScheduleRelink();
}

void TScannerThreads::EndRelinkProbe()
{
    // A probe still under way ends at once: its connect or its wait for the
    // answer fails when its socket is shut, and a connection it had not yet
    // made is refused rather than made after the shut.
    FProbeCancel = true;
    if (FProbeIO)
        FProbeIO->Cancel();
    if (FProbe.joinable())
        FProbe.join();
    FProbeIO.reset();
}

void TScannerThreads::LookAtRequestConnection()
{
    if (FConnected && FCurrent && FCurrent->ConnectionEnded())
        LinkFailure();
}

namespace
{

// The model found while connecting becomes the configured one. When it
// cannot be saved now, it still holds for this run; the shutdown saves the
// settings again and shows that save's failure, so the connection is not
// given up for it here, where nobody could be told.
void AdoptModelIndex(TDevice &device, int index)
{
    try {
        device.SetModelIndex(index);
    } catch (const Exception &) {
    }
}

} // namespace

bool TScannerThreads::Connect()
{
    if (FConnected || ProgramClosing)
        return false;
    TDevice &device = *Device;
    if (!device.DemoMode && !device.RemoteUSBEnable)
        FCurrent = FNativeIO.get();
    if (!FCurrent)
        return false;
    if (FCurrent == FBridgeIO.get()) {
        // Only a bridge that has answered is asked; its first answer
        // connects.
        if (!FBridgeAnswered)
            return false;
        StartBridgeSearch();
        return true;
    }

    std::vector<TDevInfo> running, boot;
    bool indexAddressed = false;
    if (FindDriverKinds(indexAddressed) && indexAddressed)
        EnumerateByIndex(running, boot);
    return ConnectFound(running, boot);
}

void TScannerThreads::StartBridgeSearch()
{
    if (FSearch.joinable()) {
        FSearchAgain = true;
        return;
    }
    FSearchAgain = false;
    FSearchCancel = false;
    FFound = {};
    TAbstractUSBIO *io = FCurrent;
    TLinkWindow *window = FWindow.get();
    std::mutex *use = FRequests ? &FRequests->UseLock() : nullptr;
    FSearch = std::thread([this, io, window, use, search = TDeviceSearch::FromDevice(*Device)] {
        {
            // Requests of the link before may still be under way on the
            // same connection.
            std::unique_lock<std::mutex> lock;
            if (use)
                lock = std::unique_lock<std::mutex>(*use);
            FFound = ListDevices(*io, search, &FSearchCancel);
        }
        window->Post(LinkMsgBridgeListed, 0);
    });
}

void TScannerThreads::CancelBridgeSearch()
{
    if (!FSearch.joinable())
        return;
    FSearchCancel = true;
    if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
        bridge->Cancel();
}

void TScannerThreads::HandleBridgeListed()
{
    if (!FSearch.joinable())
        return;
    FSearch.join();
    TDeviceList found = std::move(FFound);
    FFound = {};
    const bool cancelled = FSearchCancel;
    if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
        bridge->Resume();
    // A device that came while the search ran may lie behind the index it
    // had passed: asked for again, the search runs again.
    const bool again = std::exchange(FSearchAgain, false);
    const std::shared_ptr<bool> alive = FAlive;
    if (cancelled || FConnected || ProgramClosing || !FBridgeAnswered) {
        CloseOtherDevices(found.Running);
        CloseOtherDevices(found.Boot);
        if (again)
            Connect();
    } else {
        Device->OldBootloader = found.OldBootloader;
        if (!ConnectFound(found.Running, found.Boot) && *alive) {
            if (again)
                Connect();
            else
                Sweep().StartCalibrationModuleSearch(); // what came may be a module
        }
    }
    // A link being made again after a loss waits for the search's end: one
    // that found nothing to link is followed by the next try.
    if (*alive && FRelinking && !FConnected && !FSearch.joinable())
        ScheduleRelink();
}

bool TScannerThreads::ConnectFound(std::vector<TDevInfo> &running, std::vector<TDevInfo> &boot)
{
    if (running.empty() && boot.empty())
        return false;
    TDevice &device = *Device;

    const int current = device.ModelIndex;
    const int family = TDevice::GetModelFamilyOf(current);
    auto pick = [&](std::vector<TDevInfo> &list) -> TDevInfo * {
        if (list.empty())
            return nullptr;
        for (TDevInfo &d : list)
            if (d.ModelIndex == current)
                return &d;
        for (TDevInfo &d : list)
            if (TDevice::GetModelFamilyOf(d.ModelIndex) == family)
                return &d;
        return &list.front();
    };
    TDevInfo *runningPick = pick(running);
    TDevInfo *bootPick = pick(boot);
    bool chosenRuns = runningPick != nullptr;
    if (!runningPick || (bootPick && TDevice::GetModelFamilyOf(bootPick->ModelIndex) == family &&
                         TDevice::GetModelFamilyOf(runningPick->ModelIndex) != family))
        chosenRuns = false;
    TDevInfo &chosen = chosenRuns ? *runningPick : *bootPick;

    FDeviceName = chosen.DeviceName;
    FHandle = chosen.Handle;
    FMutex = std::move(chosen.Mutex);
    FVendorId = chosen.VendorId;
    FProductId = chosen.ProductId;
    const int chosenModel = chosen.ModelIndex;
    chosen.Handle.Handle = -1; // now the link's
    CloseOtherDevices(running);
    CloseOtherDevices(boot);

    if (chosenRuns) {
        const bool bothInGroup =
            current >= 11 && current <= 15 && chosenModel >= 11 && chosenModel <= 15;
        if (bothInGroup) {
            AdoptModelIndex(device, chosenModel);
        } else if (chosenModel != current) {
            CloseDevice();
            AdoptModelIndex(device, chosenModel);
            FireEvent(OnModelChanged, this);
            return true;
        }
        FireEvent(OnBeforeStart, this);
        if (StartThreads()) {
            FConnected = true;
            FConnectedAt = std::chrono::steady_clock::now();
            if (FRelinking) {
                FRelinking = false;
                qWarning("%s: link to the instrument is back", qPrintable(BridgeName()));
            }
            FireEvent(OnConnected, this);
        } else {
            CloseDevice();
        }
        return true;
    }
    // The instrument restarts with its firmware and announces itself again;
    // that arrival connects it. A failed download is not reported.
    const QString firmware = ChooseFirmwareName(chosenModel, FVendorId, FProductId);
    if (BridgeMode()) {
        TUsbHandle handle = FHandle;
        FHandle.Handle = -1;
        FMutex.reset();
        RequestLater(
            [handle, firmware](TAbstractUSBIO &io) mutable {
                DownloadDspFirmware(io, handle.Handle, firmware);
                io.Close(handle);
                return true;
            },
            false);
        return true;
    }
    DownloadDspFirmware(*FCurrent, FHandle.Handle, firmware);
    CloseDevice();
    return true;
}

void TScannerThreads::CloseOtherDevices(std::vector<TDevInfo> &devices)
{
    for (TDevInfo &d : devices) {
        if (d.Handle.Handle != -1 && BridgeMode())
            RequestLater(
                [handle = d.Handle](TAbstractUSBIO &io) mutable {
                    io.Close(handle);
                    return true;
                },
                false);
        else if (d.Handle.Handle != -1)
            FCurrent->Close(d.Handle);
        d.Handle.Handle = -1;
        d.Mutex.reset();
    }
}

void TScannerThreads::Disconnect()
{
    if (!FConnected)
        return;
    FConnected = false;
    ++FGeneration;
    StopThreads();
    CloseDevice();
    FireEvent(OnDisconnected, this);
}

void TScannerThreads::LinkFailure()
{
    const std::shared_ptr<bool> alive = FAlive;
    const bool lost = FConnected && FBridgeIO;
    // A link that ends with the program is not made again, nor said lost.
    if (lost && (ProgramClosing || ProgramEndAsked)) {
        if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
            bridge->CloseSocket();
        Disconnect();
        if (*alive)
            FireEvent(OnLinkClosed, this);
        return;
    }
    if (lost) {
        // Whatever connection ended, the bridge's side of the link is in
        // doubt: the link's own requests start on a new connection too, and
        // the ending below waits on none of the old ones (the streams end
        // with their own connections, and the bridge frees the device with
        // them).
        if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
            bridge->CloseSocket();
        qWarning("%s: link to the instrument ended; connecting again", qPrintable(BridgeName()));
        // A link that held a while starts the waits afresh; one that keeps
        // ending at once is tried less and less often.
        if (std::chrono::steady_clock::now() - FConnectedAt >=
            std::chrono::milliseconds(BridgeRetryLastMs))
            FRelinkMs = BridgeRetryFirstMs;
        FRelinking = true;
    }
    Disconnect();
    if (!*alive)
        return;
    if (lost)
        ScheduleRelink();
    FireEvent(OnLinkClosed, this);
}

std::uint64_t TScannerThreads::BytesReceived() const
{
    return FReader ? FReader->Received() : 0;
}

void TScannerThreads::TakeAsLost()
{
    // The failure path asks nothing of a bridge that does not answer, and
    // links again by itself.
    if (FConnected)
        LinkFailure();
}

void TScannerThreads::CloseDevice()
{
    if (FHandle.Handle != -1 && BridgeMode()) {
        // The bridge frees the device with the connection too, should the
        // close not reach it.
        RequestLater(
            [handle = FHandle](TAbstractUSBIO &io) mutable {
                io.Close(handle);
                return true;
            },
            false);
        FHandle.Handle = -1;
    } else if (FHandle.Handle != -1 && FCurrent) {
        FCurrent->Close(FHandle);
        FHandle.Handle = -1;
    }
    FMutex.reset();
}

bool TScannerThreads::StartThreads()
{
    try {
        FReader =
            std::make_unique<TInThread>(FDeviceName, nullptr, FWindow.get(), Device->ModelIndex);
        FWriter = std::make_unique<TOutThread>(FDeviceName, nullptr, FWindow.get());
    } catch (const std::system_error &) {
        StopThreads();
        return false;
    }
    FReader->SetTimeCritical();
    FWriter->SetTimeCritical();
    FSpoken = false;
    return true;
}

void TScannerThreads::StopThreads()
{
    const std::int32_t handle = FHandle.Handle;
    if (FWriter) {
        if (!FWriter->Finished()) {
            FWriter->Terminate();
            // A bridge ends a stream with its connection, shut below; an
            // abort over the request connection could wait on a bridge
            // that hangs.
            if (FCurrent && !BridgeMode())
                FCurrent->AbortPipe(handle, OutPipeIndex());
            FWriter->CloseOwnConnection();
            if (!FWriter->Finished())
                FWriter->Wake();
            SleepMs(1);
        }
        FWriter->WaitFor();
        FWriter.reset();
    }
    if (FReader) {
        if (!FReader->Finished()) {
            FReader->Terminate();
            if (FCurrent && !BridgeMode())
                FCurrent->AbortPipe(handle, InPipeIndex());
            // The abort travels over the control connection; when that one
            // died with the bridge, only shutting the reader's own
            // connection wakes its blocked read.
            FReader->CloseOwnConnection();
        }
        FReader->WaitFor();
        FReader.reset();
    }
}

bool TScannerThreads::VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                  const void *data, std::uint16_t length)
{
    if (!FConnected)
        return false;
    if (BridgeMode()) {
        const std::int32_t handle = FHandle.Handle;
        const std::uintptr_t generation = FGeneration;
        const std::shared_ptr<bool> alive = FAlive;
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        std::vector<std::uint8_t> copy(bytes, bytes ? bytes + length : bytes);
        const bool ok = RequestAndWait([=, copy = std::move(copy)](TAbstractUSBIO &io) mutable {
            return io.VendorRequest(handle, request, value, index, false,
                                    copy.empty() ? nullptr : copy.data(), length);
        });
        if (!*alive)
            return false;
        if (!ok && FConnected && generation == FGeneration)
            LinkFailure();
        return ok;
    }
    // The transport takes a mutable buffer for both directions; an OUT
    // transfer only reads it.
    if (FCurrent->VendorRequest(FHandle.Handle, request, value, index, false,
                                const_cast<void *>(data), length))
        return true;
    LinkFailure();
    return false;
}

bool TScannerThreads::VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                 void *buffer, std::uint16_t length, std::uint32_t &received)
{
    received = 0;
    if (!FConnected)
        return false;
    if (BridgeMode()) {
        const std::int32_t handle = FHandle.Handle;
        const std::uintptr_t generation = FGeneration;
        const std::shared_ptr<bool> alive = FAlive;
        // The job fills buffers of its own: the caller's are touched only
        // here, once it has ended.
        auto answer = std::make_shared<std::vector<std::uint8_t>>(length);
        auto got = std::make_shared<std::uint32_t>(0);
        const bool ok = RequestAndWait([=](TAbstractUSBIO &io) {
            return io.VendorRequest(handle, request, value, index, true,
                                    answer->empty() ? nullptr : answer->data(), length, got.get());
        });
        if (!*alive)
            return false;
        if (ok) {
            received = std::min<std::uint32_t>(*got, length);
            if (received)
                std::memcpy(buffer, answer->data(), received);
            return true;
        }
        if (FConnected && generation == FGeneration)
            LinkFailure();
        return false;
    }
    if (FCurrent->VendorRequest(FHandle.Handle, request, value, index, true, buffer, length,
                                &received)) {
        received = std::min<std::uint32_t>(received, length);
        return true;
    }
    received = 0;
    LinkFailure();
    return false;
}

void TScannerThreads::SendRequest14()
{
    const int model = Device->ModelIndex;
    const bool fitting = model == 7 || model == 9 || (model >= 11 && model <= 17);
    if (Device->OldBootloader || !fitting || FHandle.Handle == -1 || !FCurrent)
        return;
    if (BridgeMode()) {
        RequestLater(
            [handle = FHandle.Handle](TAbstractUSBIO &io) {
                return io.VendorRequest(handle, 14, 0, 0, true, nullptr, 0);
            },
            false);
        return;
    }
    FCurrent->VendorRequest(FHandle.Handle, 14, 0, 0, true, nullptr, 0);
}

void TScannerThreads::GetDeviceIds(std::uint16_t &vendorId, std::uint16_t &productId)
{
    if (FConnected) {
        vendorId = FVendorId;
        productId = FProductId;
        return;
    }
    vendorId = TDevice::GetBootVendorId(Device->ModelIndex);
    productId = TDevice::GetBootProductId(Device->ModelIndex);
}

void TScannerThreads::Enqueue(const std::vector<TCmdRequest> &packets)
{
    if (!FConnected || !FWriter || !FReader)
        return;
    if (!FSpoken) {
        // What came before the link's first word is not an answer to it.
        std::lock_guard<std::recursive_mutex> lock(FReader->Lock());
        FReader->Replies().clear();
        FSpoken = true;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(FWriter->Lock());
        FWriter->Packets().insert(FWriter->Packets().end(), packets.begin(), packets.end());
    }
    FWriter->Wake();
}

bool TScannerThreads::LockReplies()
{
    if (!FConnected || !FReader)
        return false;
    FReader->Lock().lock();
    if (!FSpoken)
        FReader->Replies().clear();
    if (!FReader->Replies().empty())
        return true;
    FReader->Lock().unlock();
    return false;
}

std::deque<TReply> &TScannerThreads::Replies()
{
    return FReader->Replies();
}

void TScannerThreads::ReleaseReplies()
{
    if (!FConnected || !FReader)
        return;
    FReader->Replies().clear();
    FReader->Lock().unlock();
}

namespace
{

template <class TBatch> bool MoveReplies(TScannerThreads &threads, TBatch &batch)
{
    if (!threads.LockReplies())
        return false;
    std::deque<TReply> &replies = threads.Replies();
    batch.insert(batch.end(), replies.begin(), replies.end());
    threads.ReleaseReplies();
    return true;
}

} // namespace

bool TScannerThreads::TakeReplies(std::deque<TReply> &batch)
{
    return MoveReplies(*this, batch);
}

// The scanner's own batch keeps its memory from one call to the next.
bool TScannerThreads::TakeReplies(std::vector<TReply> &batch)
{
    return MoveReplies(*this, batch);
}

namespace
{

// The writer's queue becomes the sync packet of number n alone; the caller
// holds the writer's lock.
void QueueSyncPacketAlone(TOutThread &writer, std::uint16_t n)
{
    writer.Packets().clear();
    TCmdRequest sync;
    sync.SetU16(0, static_cast<std::uint16_t>(SyncMarker));
    sync.SetU16(2, n);
    writer.Packets().push_back(sync);
}

} // namespace

void TScannerThreads::Resync()
{
    if (!FConnected)
        return;
    if (!FReader || !FWriter || FReader->Finished() || FWriter->Finished()) {
        LinkFailure();
        return;
    }
    const std::uint16_t n = FReader->NewSyncNumber();
    FSpoken = true;
    if (BridgeMode()) {
        // The bridge may hang on the request: the writer holds the sync
        // packet and all after it until the request is taken, and a request
        // that fails ends the link.
        {
            std::lock_guard<std::recursive_mutex> lock(FWriter->Lock());
            FWriter->Hold();
            FWriter->DropPending();
            QueueSyncPacketAlone(*FWriter, n);
        }
        FWriter->Wake();
        RequestLater(
            [handle = FHandle.Handle, n](TAbstractUSBIO &io) {
                return io.VendorRequest(handle, 6, n, 0, false, nullptr, 0);
            },
            true, LinkMsgResynced, ++FResyncs);
        return;
    }
    if (!FCurrent->VendorRequest(FHandle.Handle, 6, n, 0, false, nullptr, 0)) {
        LinkFailure();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(FWriter->Lock());
        FWriter->DropPending();
        // Gives the writer time to see the dropped count before the pipe is
        // aborted and its queue rebuilt.
        SleepMs(1);
        if (!Device->RemoteUSBEnable) {
            FCurrent->AbortPipe(FHandle.Handle, OutPipeIndex());
            SleepMs(1);
        }
        QueueSyncPacketAlone(*FWriter, n);
    }
    FWriter->Wake();
}

void TScannerThreads::Resynced(std::uintptr_t number)
{
    // An earlier resynchronisation's request is followed by a later one,
    // whose sync packet the writer holds.
    if (number != FResyncs || !FConnected || !FWriter)
        return;
    FWriter->Release();
    FWriter->Wake();
}

void TScannerThreads::RequestLater(std::function<bool(TAbstractUSBIO &)> request, bool endsLink,
                                   int doneMessage, std::uintptr_t doneParam)
{
    TAbstractUSBIO *io = FCurrent;
    TLinkWindow *window = FWindow.get();
    const std::uintptr_t generation = FGeneration;
    FRequests->Add([=, request = std::move(request)](bool run) {
        if (!run)
            return; // dropped with the link
        if (request(*io)) {
            if (doneMessage)
                window->Post(doneMessage, doneParam);
        } else if (endsLink) {
            window->Post(LinkMsgRequestFailed, generation);
        }
    });
}

namespace
{

struct TRequestState {
    std::mutex Lock;
    std::condition_variable Change;
    bool Done = false;
    bool Ok = false;
};

bool WaitRequestState(TRequestState &state, int ms)
{
    std::unique_lock<std::mutex> lock(state.Lock);
    return state.Change.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.Done; });
}

} // namespace

bool TScannerThreads::RequestAndWait(std::function<bool(TAbstractUSBIO &)> request)
{
    auto state = std::make_shared<TRequestState>();
    TAbstractUSBIO *io = FCurrent;
    TLinkWindow *window = FWindow.get();
    const std::uintptr_t number = ++FRequestNumber;
    FRequests->Add([state, io, window, number, request = std::move(request)](bool run) {
        const bool ok = run && request(*io);
        {
            std::lock_guard<std::mutex> lock(state->Lock);
            state->Done = true;
            state->Ok = ok;
        }
        state->Change.notify_all();
        window->Post(LinkMsgRequestDone, number);
    });
    const std::shared_ptr<bool> alive = FAlive;
    if (!ProgramClosing && !ProgramEndAsked) {
        // The main thread goes on with its events until the job has posted
        // its end; an end of the program asked meanwhile ends this loop.
        QEventLoop loop;
        FWaits[number] = &loop;
        {
            const TInstrumentWaitScope wait;
            loop.exec();
        }
        if (!*alive)
            return false; // the link's end has ended the job too
        FWaits.erase(number);
    }
    if (!WaitRequestState(*state, EndRequestsLeftMs())) {
        // The program ends: a bridge that hangs is not waited for.
        if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
            bridge->CloseSocket();
        FRequests->Flush();
    }
    std::lock_guard<std::mutex> lock(state->Lock);
    return state->Done && state->Ok;
}

void TScannerThreads::RequestDone(std::uintptr_t number)
{
    const auto wait = FWaits.find(number);
    if (wait != FWaits.end())
        wait->second->quit();
}

void TScannerThreads::EndRequests()
{
    if (!FRequests)
        return;
    if (!FRequests->WaitIdle(EndRequestsLeftMs()))
        if (auto *bridge = dynamic_cast<TTCPUSBIO *>(FBridgeIO.get()))
            bridge->CloseSocket();
    FRequests->Flush();
}

int TScannerThreads::EndRequestsLeftMs()
{
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    if (!FEndRequestsBy)
        FEndRequestsBy = now + milliseconds(EndRequestMs);
    return static_cast<int>(
        std::max<std::int64_t>(0, duration_cast<milliseconds>(*FEndRequestsBy - now).count()));
}
