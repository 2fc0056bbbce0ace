// The scanner's connection: making the link, the work done when it comes up
// (power state, serial number, identity block, factory calibration, the
// warm-up measurement), finishing the connection and the reaction to a lost
// link; and the channel operations around it.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Lmx2594unit.h"
#include "Range.h"
#include "ScannerThreads.h"
#include "ScannerUnit.h"
#include "SweepServices.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace
{

constexpr std::uint16_t PacketStartup = 0xFFFE;
constexpr std::uint32_t SerialBlockSize = 9;

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

bool DemoMode()
{
    return Device && Device->DemoMode;
}

// The models that measure once before they are used: their synthesizers
// need a sweep behind them before the VCO and IF calibrations mean anything.
bool NeedsWarmup(int model)
{
    return model == 7 || model == 9 || IsModelIn(model, 11, 17);
}

bool TableIncomplete(const std::unique_ptr<TVCO_CAL> &table)
{
    return !table || !table->IsComplete();
}

// A timer's handler is an entry from the event loop: nothing may escape it.
template <class F> void FromEventLoop(const char *what, F &&handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        qWarning("%s: %s", what, e.what());
    } catch (...) {
        qWarning("%s: unknown error", what);
    }
}

} // namespace

TScanner::~TScanner()
{
    // The link would report its own end to a scanner that is going.
    if (FThreads) {
        FThreads->OnConnected = nullptr;
        FThreads->OnDisconnected = nullptr;
        FThreads->OnRepliesReady = nullptr;
        FThreads->OnBeforeStart = nullptr;
        FThreads->OnModelChanged = nullptr;
        FThreads->OnLinkClosed = nullptr;
        FThreads->OnBridgeChange = nullptr;
        if (Link == FThreads.get())
            Link = nullptr;
        FThreads.reset();
    }
    *FAlive = false;
}

void TScanner::Connect()
{
    if (!FThreads) {
        FThreads = std::make_unique<TScannerThreads>();
        FThreads->OnLinkClosed = nullptr;
        FThreads->OnConnected = [this](void *link) { OnLinkConnected(link); };
        FThreads->OnBeforeStart = [this](void *) { FireEvent(OnLinkOpening, this); };
        FThreads->OnModelChanged = [this](void *) { FireEvent(OnNewHardware, this); };
        FThreads->OnBridgeChange = [this](void *) { FireEvent(OnBridgeChange, this); };
    }
    Link = FThreads.get();
    FThreads->Connect();
}

bool TScanner::BridgeLost() const
{
    return FThreads && FThreads->BridgeLost();
}

void TScanner::Disconnect()
{
    if (!FThreads)
        return;
    // The link's destructor closes the device and so ends here in OnLinkDown.
    if (Link == FThreads.get())
        Link = nullptr;
    FThreads.reset();
    Connected = false;
    DisarmSweepWatch();
    EndSettling();
}

void TScanner::OnLinkConnected(void *)
{
    if (FThreads) {
        FThreads->OnDisconnected = [this](void *link) { OnLinkDown(link); };
        FThreads->OnRepliesReady = [this](void *link) { OnRepliesReady(link); };
    }
    Connected = true;
    TemperatureCount = 0;
    TemperatureKnown = false;
    PowerSaving = false;
    PowerSavePaused = false;
    Overheated = false;
    SweepEndPending = false;

    const int model = ConnectedModelIndex();
    // Through a bridge the requests below keep the event loop running while
    // they wait: the commands that need the instrument wait for OnSettled
    // from here on, so that none meets a connection half made.
    Settling = true;
    const std::uint64_t wait = ++FSettleWaits;
    const std::shared_ptr<bool> alive = FAlive;
    QueryPowerState();
    SetPowerSource(model == 9 && (PowerStatus & 2) ? 2 : 1);
    SetDeviceStandby(false);
    if (!*alive || wait != FSettleWaits)
        return; // the link went down meanwhile, and its end has told OnSettled
    if (IsPowerBlocked()) {
        EndSettling();
        FireEvent(OnPowerBlocked, this);
        return;
    }

    if (Link)
        Link->Resync();
    // The instrument needs a moment after the resynchronisation. The wait
    // holds up neither the window nor the remote clients (those commands
    // that need the instrument wait for OnSettled); the connection goes on
    // when it is over.
    DeviceSettleWait(300, [this, alive, wait] {
        if (!*alive || wait != FSettleWaits)
            return; // the scanner is gone, or the link went down meanwhile
        FromEventLoop("Connection", [this] { AfterSettling(); });
        // Its requests and pauses ran the event loop: a link that ended
        // meanwhile has ended the settling, and a newer one settles alone.
        if (*alive && wait == FSettleWaits)
            EndSettling();
    });
}

void TScanner::EndSettling()
{
    if (!Settling)
        return;
    Settling = false;
    ++FSettleWaits;
    FireEvent(OnSettled, this);
}

void TScanner::AfterSettling()
{
    // The resynchronisation found the link dead.
    if (!Connected)
        return;

    const int model = ConnectedModelIndex();
    ReadSerialNumber();
    ReadDeviceIdBlock();
    if (model == 0)
        BoardVersion = 2;
    else if (model == 1 || model == 3)
        BoardVersion = 3;

    Sweep().LoadFactoryCalibration();
    NotifyDeviceConnected();

    if (!DemoMode() && NeedsWarmup(model)) {
        StartWarmup();
        return;
    }
    if (SendStartupPacket())
        FinishConnect();
}

void TScanner::ReadSerialNumber()
{
    if (DemoMode()) {
        SerialNumber = Device->AnalyzerSerial;
        return;
    }
    const int model = ConnectedModelIndex();
    const std::uint32_t address = IsModelIn(model, 4, 9) ? 0 : 0x1000;
    std::uint8_t block[SerialBlockSize] = {};
    if (ReadDeviceMemory(address, SerialBlockSize, block) != SerialBlockSize || block[0] != 0x55)
        return;
    SerialNumber = std::uint32_t(block[5]) | std::uint32_t(block[6]) << 8 |
                   std::uint32_t(block[7]) << 16 | std::uint32_t(block[8]) << 24;
}

void TScanner::StartWarmup()
{
    TFObject::Destroy(WarmupRange);
    WarmupRange = nullptr;
    SuspendRanges();
    SetExclusiveMode(true);
    WarmupDone = false;
    // The main window puts its own receiver back when the connection is
    // finished.
    OnAfterSweep = [this](void *) { WarmupDone = true; };

    const bool noCheck = Sweep().NoCheck();
    if (noCheck) {
        WarmupDone = true;
    } else {
        WarmupRange = TFObject::Create<TRange>(this);
        WarmupRange->BeginUpdate();
        WarmupRange->SetPointCount(5);
        WarmupRange->SetIFBandwidth(30000);
        WarmupRange->EndUpdate();
        WarmupRange->SetActive(true);
        RebuildScanList();
        Start(0);
    }

    const std::shared_ptr<bool> alive = FAlive;
    Sweep().StartWarmupTimer(noCheck ? 10 : 300, [this, alive] {
        if (*alive)
            FromEventLoop("Warm-up", [this] { OnWarmupTimer(); });
    });
}

void TScanner::OnWarmupTimer()
{
    // A warm-up sweep that has not ended still runs on the warm-up channel:
    // end it and drop its item before the channel goes.
    Stop();
    ScanList.clear();
    TFObject::Destroy(WarmupRange);
    WarmupRange = nullptr;
    ResumeRanges();

    if (!WarmupDone) {
        if (FThreads)
            FThreads->SendRequest14();
        return;
    }

    const int model = ConnectedModelIndex();
    const bool noCheck = Sweep().NoCheck();
    if (IsModelIn(model, 11, 15)) {
        if (model == 15)
            Sweep().ClearPowerTableFlag();
        Sweep().CalibrateVco(!SynthLX55 || TableIncomplete(SynthLX55->VcoCal));
        if (SynthLX55)
            SynthLX55->X3ConfirmedFlag = false;
        if ((!SynthLX55 || !SynthLX55->LoVcoWindowsLoaded) && !noCheck)
            Sweep().CalibrateLo();
    } else if (model == 16 || model == 17) {
        Sweep().CalibrateRfLoVco(!SynthT80 || TableIncomplete(SynthT80->RfVcoCal), 1);
        Sweep().CalibrateRfLoVco(!SynthT80 || TableIncomplete(SynthT80->LoVcoCal), 0);
    }
    const std::shared_ptr<bool> alive = FAlive;
    if (!SendStartupPacket()) {
        // The link ended during the pause; a newer one warms up on its own.
        if (*alive && !Connected)
            SetExclusiveMode(false);
        return;
    }
    if (!noCheck)
        Sweep().CalibrateIf(0);
    SetExclusiveMode(false);
    FinishConnect();
}

bool TScanner::SendStartupPacket()
{
    if (DemoMode())
        return true;
    std::vector<TCmdRequest> packet(1);
    packet[0].SetU16(0, PacketStartup);
    Enqueue(packet);
    // Every new link counts a settle wait, even one that never settles.
    const std::uint64_t link = FSettleWaits;
    const std::shared_ptr<bool> alive = FAlive;
    DevicePause(1500);
    return *alive && link == FSettleWaits && Connected;
}

void TScanner::FinishConnect()
{
    if (!Connected)
        return;
    SendReferenceConfig();
    SendTriggerConfig();
    ReinitRanges();
    RebuildScanList();
    FireEvent(OnConnected, this);
}

void TScanner::OnLinkDown(void *)
{
    if (FThreads) {
        FThreads->OnDisconnected = nullptr;
        FThreads->OnRepliesReady = nullptr;
    }
    DisarmSweepWatch();
    FireEvent(OnBeforeStart, this);
    Connected = false;
    SerialNumber = 0;
    BoardVersion = 1;
    SweepEndPending = false;
    // Commands that waited for the instrument now find it gone.
    EndSettling();
    FireEvent(OnDisconnected, this);
}

double TScanner::GetTemperature() const
{
    if (!Connected)
        return 0.0;
    if (DemoMode())
        return DemoState().Temperature.Value.load();
    return Temperature;
}

void TScanner::SetBoardVersion(std::int32_t version)
{
    version = std::clamp(version, 1, 9);
    if (version == BoardVersion)
        return;
    Stop();
    BoardVersion = version;
    FireEvent(OnSettingsChanged, this);
    RebuildScanList();
    Start(0);
}

void TScanner::ReinitRanges()
{
    for (int k = 0; k < Count(); ++k) {
        auto *range = dynamic_cast<TRange *>(Items(k));
        if (!range)
            continue;
        if (range->Active) {
            range->SetActive(false);
            range->Rebuild();
            range->SetActive(true);
        } else {
            range->Rebuild();
        }
    }
}

void TScanner::RestartAveraging()
{
    for (int k = 0; k < Count(); ++k)
        if (auto *range = dynamic_cast<TRange *>(Items(k)))
            range->SetAverageCount(0);
}

void TScanner::SuspendRanges()
{
    for (int k = 0; k < Count(); ++k) {
        auto *range = dynamic_cast<TRange *>(Items(k));
        if (!range)
            continue;
        if (range->Active)
            SuspendedRanges.push_back(range);
        range->SetActive(false);
    }
}

void TScanner::ResumeRanges()
{
    for (TRange *range : SuspendedRanges)
        range->SetActive(true);
    SuspendedRanges.clear();
}
