/*
 * Keeps the link to one calibration module over a local or a remote USB transport. Each Poll makes
 * the transport if there is none, checks that an open module still answers, or searches for one. A
 * local search runs inside Poll; a remote one runs on a worker thread, and its result is taken
 * over by a call queued to the thread of FSearchEnd. Memory, temperature and switch access all go
 * through Request, which fails while no module is connected. Shutdown ends the search before it
 * drops the transport, because the worker uses it.
 */
#include "Ecalbase.h"

#include "Crc32.h"
#include "DeviceDM.h"
#include "EcalModels.h"
#include "NativeUsbIO.h"
#include "ProcessLocks.h"
#include "TcpUsbIO.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace
{

constexpr std::uint16_t ModuleVendorId = 0x2226;
constexpr std::uint32_t PageSize = 4096;
constexpr int MaxDeviceNumber = 16;
constexpr double BusyLimitSeconds = 10.0;

enum : std::uint8_t {
    RequestTemperature = 1,
    RequestReadMemory = 2,
    RequestWriteMemory = 3,
    RequestSwitch = 5,
    RequestBusy = 6,
    RequestAfterConnect = 7
};

// Reads exactly four hex digits after the tag, so "PID_800C" with the tag "PID_" gives 0x800C. A
// missing tag, a short field or a bad digit returns false and leaves value as it was.
bool HexField(const QString &text, const QString &tag, std::uint16_t &value)
{
    const int at = text.indexOf(tag);
    if (at < 0)
        return false;
    const QString digits = text.mid(at + tag.size(), 4);
    if (digits.size() != 4)
        return false;
    bool ok = false;
    const uint parsed = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    value = std::uint16_t(parsed);
    return true;
}

TModuleLinkSettings DeviceSettings()
{
    TModuleLinkSettings settings;
    if (Device) {
        settings.Remote = Device->RemoteUSBEnable;
        settings.Host = Device->RemoteUSBServerAddress;
        settings.Port = Device->RemoteUSBServerPort;
    }
    return settings;
}

} // namespace

bool IsModuleIdentity(std::uint16_t vendorId, std::uint16_t productId)
{
    return vendorId == ModuleVendorId && (productId == 0x000C || productId == 0x800C);
}

// The upper-casing lets the tags match in either case. The revision is written only once all three
// fields are read and the identity fits.
bool MatchModuleHardwareId(const QString &hardwareId, std::uint16_t &revision)
{
    const QString id = hardwareId.toUpper();
    std::uint16_t vendor = 0, product = 0, rev = 0;
    if (!HexField(id, QStringLiteral("VID_"), vendor) ||
        !HexField(id, QStringLiteral("PID_"), product) ||
        !HexField(id, QStringLiteral("REV_"), rev))
        return false;
    if (!IsModuleIdentity(vendor, product))
        return false;
    revision = rev;
    return true;
}

TECalBase::TECalBase()
    : Settings(DeviceSettings), HardwareIds(NativeUsbHardwareIds),
      MakeTransport([](const TModuleLinkSettings &s) -> std::unique_ptr<TAbstractUSBIO> {
          if (s.Remote)
              return std::make_unique<TTCPUSBIO>(s.Host, s.Port);
          return std::make_unique<TNativeUSBIO>();
      }),
      Sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      Seconds([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
}

TECalBase::~TECalBase()
{
    Shutdown();
}

void TECalBase::Shutdown()
{
    EndRemoteSearch();
    if (FConnected) {
        Close();
        FConnected = false;
        LinkChanged();
    }
    if (auto *tcp = dynamic_cast<TTCPUSBIO *>(FTransport.get()))
        tcp->CloseSocket();
    FTransport.reset();
}

void TECalBase::LinkChanged()
{
    if (OnLinkChange)
        OnLinkChange();
}

// The handle is closed before the lock is released, so whoever gets the lock next doesn't meet a
// device that is still open here.
void TECalBase::Close()
{
    if (FTransport && FHandle.Handle != -1)
        FTransport->Close(FHandle);
    FHandle = TUsbHandle{};
    FLock.reset();
}

void TECalBase::Poll()
{
    if (!FTransport) {
        // The settings are read only when a transport is made; a change takes effect after
        // Shutdown has dropped the current one.
        const TModuleLinkSettings settings = Settings();
        FRemote = settings.Remote;
        FTransport = MakeTransport(settings);
        if (!FTransport)
            return;
    }
    if (FConnected) {
        std::uint16_t revision = 0;
        if (IsPresent(revision)) {
            FRevision = revision;
            return;
        }
        // A module that no longer answers is only closed and reported here; the search for it
        // starts with the next Poll.
        Close();
        FConnected = false;
        LinkChanged();
        return;
    }
    if (FRemote) {
        StartRemoteSearch();
        return;
    }
    if (Open()) {
        FConnected = true;
        LinkChanged();
    }
}

void TECalBase::StartRemoteSearch()
{
    // The thread stays joinable until its result is collected, so this also covers a search that
    // has finished but whose queued end has not run. The request is only noted, and
    // RemoteSearchEnded acts on it.
    if (FSearch.joinable()) {
        FSearchAgain = true;
        return;
    }
    if (!FSearchEnd)
        FSearchEnd = std::make_unique<QObject>();
    FSearchAgain = false;
    FSearchCancel = false;
    FSearchFound = {};
    TAbstractUSBIO *io = FTransport.get();
    QObject *end = FSearchEnd.get();
    FSearch = std::thread([this, io, end] {
        // The result is written without a lock: the other thread touches FSearchFound only before
        // the start and after the join.
        FSearchFound = OpenOn(*io, true, &FSearchCancel);
        QMetaObject::invokeMethod(
            end, [this] { RemoteSearchEnded(); }, Qt::QueuedConnection);
    });
}

void TECalBase::RemoteSearchEnded()
{
    if (!FSearch.joinable())
        return;
    FSearch.join();
    TFound found = std::move(FSearchFound);
    FSearchFound = {};
    const bool again = std::exchange(FSearchAgain, false);
    // A module found too late, after a cancel or with a link already up, is not adopted. Its
    // handle must be closed here, since nothing else refers to it.
    if (!found.Found || FConnected || FSearchCancel) {
        if (found.Handle.Handle != -1 && FTransport)
            FTransport->Close(found.Handle);
        if (again && !FSearchCancel)
            Poll();
        return;
    }
    FHandle = found.Handle;
    FLock = std::move(found.Lock);
    FRevision = found.Revision;
    FConnected = true;
    LinkChanged();
}

// Ends a search under way at once: its connection is shut and no new one is
// made, and a queued end is dropped.
void TECalBase::EndRemoteSearch()
{
    if (FSearch.joinable()) {
        // The flag is set before the connection is cut, so that a worker whose call breaks off
        // sees it before trying the next number. The join must come before the result is read.
        FSearchCancel = true;
        if (auto *tcp = dynamic_cast<TTCPUSBIO *>(FTransport.get()))
            tcp->Cancel();
        FSearch.join();
        if (FSearchFound.Handle.Handle != -1 && FTransport)
            FTransport->Close(FSearchFound.Handle);
        FSearchFound = {};
        if (auto *tcp = dynamic_cast<TTCPUSBIO *>(FTransport.get()))
            tcp->Resume();
    }
    FSearchEnd.reset();
}

// The return value tells whether there was a device list to look at, found whether a module is in
// it; Open needs both.
bool TECalBase::FindModule(bool &found)
{
    found = false;
    // The bridge stands in for the local driver: it is asked device by device.
    if (FRemote) {
        found = true;
        return true;
    }
    const QStringList ids = HardwareIds();
    for (const QString &id : ids) {
        std::uint16_t revision = 0;
        if (MatchModuleHardwareId(id, revision)) {
            found = true;
            break;
        }
    }
    // An unreadable device list and an empty one look alike: nothing to open.
    return !ids.isEmpty();
}

bool TECalBase::IsPresent(std::uint16_t &revision)
{
    return IsPresentOn(*FTransport, FHandle.Handle, revision);
}

// The checks run in order and stop at the first failure. The revision may already be overwritten
// when the identity turns out wrong, so it counts only if this returns true.
bool TECalBase::IsPresentOn(TAbstractUSBIO &io, std::int32_t handle, std::uint16_t &revision)
{
    std::uint16_t vendor = 0, product = 0;
    return io.CheckDevice(handle) && io.GetDeviceIDs(handle, vendor, product, revision) &&
           IsModuleIdentity(vendor, product);
}

bool TECalBase::Open()
{
    bool found = false;
    if (!FindModule(found) || !found)
        return false;
    TFound module = OpenOn(*FTransport, FRemote, nullptr);
    if (!module.Found)
        return false;
    FHandle = module.Handle;
    FLock = std::move(module.Lock);
    FRevision = module.Revision;
    return true;
}

// Tries the numbers 0 to 16 and returns the first module with its handle and, for a local one, its
// lock. It works only on its arguments and a local result, not on the link's members, which lets
// the worker thread run it.
TECalBase::TFound TECalBase::OpenOn(TAbstractUSBIO &io, bool remote,
                                    const std::atomic<bool> *cancel)
{
    TFound module;
    for (int n = 0; n <= MaxDeviceNumber; ++n) {
        if (cancel && *cancel)
            break;
        const QByteArray name = QByteArray::number(n);
        if (!remote) {
            // The lock is taken before the device is opened, so a device in use elsewhere is
            // skipped untouched.
            module.Lock = CreateDeviceInstanceMutex(QString::fromLatin1(name));
            if (!module.Lock)
                continue; // held by another program, or by our analyzer link
        }
        TUsbHandle handle;
        // A failing Open ends the whole search, while one that succeeds without a handle only
        // moves on to the next number.
        if (!io.Open(handle, name.constData(), true))
            break;
        if (handle.Handle != -1) {
            std::uint16_t revision = 0;
            if (IsPresentOn(io, handle.Handle, revision)) {
                module.Found = true;
                module.Handle = handle;
                module.Revision = revision;
                return module;
            }
            io.Close(handle);
        }
        module.Lock.reset();
    }
    module.Lock.reset();
    return module;
}

bool TECalBase::Request(std::uint8_t request, std::uint16_t value, std::uint16_t index, bool in,
                        void *buffer, std::uint16_t length, std::uint32_t *received)
{
    if (!FConnected || !FTransport)
        return false;
    return FTransport->VendorRequest(FHandle.Handle, request, value, index, in, buffer, length,
                                     received);
}

// The address advances with each chunk read, so successive calls continue where the last one
// stopped; after a failure it stands at the chunk that failed.
bool TECalBase::ReadMemory(std::uint32_t &address, void *buffer, std::uint32_t length)
{
    if (!FConnected)
        return false;
    auto *out = static_cast<std::uint8_t *>(buffer);
    while (length > 0) {
        // No chunk crosses a page boundary: 32 bytes from address 4080 are read as 16 up to 4096
        // and 16 from there. A chunk is thus at most 4096 bytes and fits the 16-bit length.
        const std::uint32_t chunk = std::min(length, PageSize - address % PageSize);
        std::uint32_t received = 0;
        // The address travels in two halves: 0x00012345 is sent as value 0x0001 and index 0x2345.
        // A short answer counts as a failure.
        if (!Request(RequestReadMemory, std::uint16_t(address >> 16), std::uint16_t(address), true,
                     out, std::uint16_t(chunk), &received) ||
            received != chunk)
            return false;
        address += chunk;
        out += chunk;
        length -= chunk;
    }
    return true;
}

bool TECalBase::WriteMemory(std::uint32_t &address, const void *buffer, std::uint32_t length)
{
    if (!FConnected)
        return false;
    const auto *in = static_cast<const std::uint8_t *>(buffer);
    while (length > 0) {
        const std::uint32_t chunk = std::min(length, PageSize - address % PageSize);
        if (!Request(RequestWriteMemory, std::uint16_t(address >> 16), std::uint16_t(address),
                     false, const_cast<std::uint8_t *>(in), std::uint16_t(chunk), nullptr))
            return false;
        // The time limit starts anew for each chunk, not once for the whole write.
        const double sent = Seconds();
        std::uint8_t busy[2] = {1, 0};
        do {
            Sleep(10);
            std::uint32_t received = 0;
            // Preset to busy before each query, so that only an answer of two zero bytes can end
            // the wait.
            busy[0] = 1;
            busy[1] = 0;
            if (!Request(RequestBusy, 0, 0, true, busy, 2, &received) || received != 2)
                return false;
            if (Seconds() - sent > BusyLimitSeconds)
                return false;
        } while (busy[0] != 0 || busy[1] != 0);
        address += chunk;
        in += chunk;
        length -= chunk;
    }
    return true;
}

// The data is followed by its CRC-32, lowest byte first: 78 56 34 12 stands for 0x12345678. On
// success the address has moved by length + 4, past the checksum. The buffer is filled even when
// the checksum differs, so its contents count only if this returns true.
bool TECalBase::ReadBlock(std::uint32_t &address, void *buffer, std::uint32_t length)
{
    std::uint8_t crc[4];
    return ReadMemory(address, buffer, length) && ReadMemory(address, crc, 4) &&
           (std::uint32_t(crc[0]) | (std::uint32_t(crc[1]) << 8) | (std::uint32_t(crc[2]) << 16) |
            (std::uint32_t(crc[3]) << 24)) == Crc32(0, buffer, length);
}

bool TECalBase::ReadTemperature(double &celsius)
{
    std::uint8_t bytes[2] = {0, 0};
    std::uint32_t received = 0;
    if (!Request(RequestTemperature, 0, 0, true, bytes, 2, &received) || received != 2)
        return false;
    // The high byte holds signed whole degrees and the low byte adds 256ths: 25 and 128 give 25.5,
    // while 0xFF and 128 give -1 + 0.5 = -0.5.
    celsius = double(std::int8_t(bytes[1])) + bytes[0] / 256.0;
    return true;
}

bool TECalBase::SetSwitch(int state)
{
    // The clamp keeps the table index in range; a state outside 0 to 25 selects the nearest end
    // instead of failing.
    state = std::clamp(state, 0, 25);
    return Request(RequestSwitch, SwitchWordValue[std::size_t(state)],
                   SwitchWordIndex[std::size_t(state)], false, nullptr, 0, nullptr);
}

bool TECalBase::SendRequest7()
{
    return Request(RequestAfterConnect, 0, 0, false, nullptr, 0, nullptr);
}
