// A scripted instrument behind fake transports, for driving the link and its
// threads deterministically: it lists devices by index, records every write
// and vendor request, hands the reader scripted chunks, echoes sync packets
// the way the instrument does, fails where a test says so, and lets a write
// or read block until its pipe is aborted.

#pragma once

#include "AbstractUsbIO.h"
#include "Packets.h"
#include "ScannerThreads.h"
#include "SweepFixture.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct TFakeUsbDevice {
    std::uint16_t VendorId = 0x2226, ProductId = 0, Revision = 0;
    std::uint32_t Serial = 0;
};

struct TVendorCall {
    int Request, Value, Index, Length;
    bool In;
    std::int32_t Handle;
};

class TFakeInstrument
{
public:
    // Waits (bounded) until pred holds under the instrument's lock.
    template <class P> bool WaitFor(P pred, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(M);
        return Changed.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }
    void Push(const std::vector<std::uint8_t> &chunk)
    {
        {
            std::lock_guard<std::mutex> lock(M);
            Reads.push_back(chunk);
        }
        Changed.notify_all();
    }
    template <class F> void Change(F f)
    {
        {
            std::lock_guard<std::mutex> lock(M);
            f();
        }
        Changed.notify_all();
    }

    std::mutex M;
    std::condition_variable Changed;
    // The devices by index; an index beyond them opens as "not there".
    std::vector<TFakeUsbDevice> Devices;
    int OpenFailsAt = -1;
    // Each entry is what one BulkRead returns.
    std::deque<std::vector<std::uint8_t>> Reads;
    // Echo every sync packet written (marker and number at the model's
    // offset), and every other packet too when EchoAll.
    bool EchoSync = true;
    bool EchoAll = false;
    int Model = 4;
    // Each BulkWrite call, recorded as it starts.
    std::vector<std::vector<std::uint8_t>> Writes;
    bool BlockNextWrite = false;
    int BlockedWrites = 0;
    bool FailWrite = false, FailRead = false;
    bool FailReadStream = false, FailWriteStream = false;
    // The connections under the transports have ended (seen only by a look).
    bool ConnectionsEnded = false;
    // Pipe aborts do nothing (the control connection is gone).
    bool AbortsLost = false;
    bool InAbort = false, OutAbort = false;
    int InAborts = 0, OutAborts = 0;
    std::set<int> FailRequests;
    std::vector<TVendorCall> Vendor;
    std::vector<std::int32_t> Opened, Closed;
    int ReadersWaiting = 0;
};

class TFakeTransport : public TAbstractUSBIO
{
public:
    explicit TFakeTransport(TFakeInstrument &d) : D(d) {}

    bool Open(TUsbHandle &handle, const char *deviceName, bool) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        const int index = QByteArray(deviceName).toInt();
        if (index == D.OpenFailsAt)
            return false;
        handle.Handle = index < int(D.Devices.size()) ? index : -1;
        if (handle.Handle != -1)
            D.Opened.push_back(index);
        return true;
    }
    void Close(TUsbHandle &handle) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        D.Closed.push_back(handle.Handle);
    }
    bool CheckDevice(std::int32_t) override { return true; }
    bool BulkWrite(std::int32_t, const void *data, std::uint32_t count) override
    {
        std::unique_lock<std::mutex> lock(D.M);
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        D.Writes.emplace_back(bytes, bytes + count);
        D.Changed.notify_all();
        if (D.FailWrite)
            return false;
        if (D.BlockNextWrite) {
            D.BlockNextWrite = false;
            ++D.BlockedWrites;
            D.Changed.notify_all();
            D.Changed.wait(lock, [this] { return D.OutAbort; });
            D.OutAbort = false;
            return false;
        }
        const int at = ReplyValueOffset(D.Model);
        for (std::uint32_t k = 0; k + 32 <= count; k += 32) {
            const std::uint8_t *p = bytes + k;
            const std::uint16_t type = static_cast<std::uint16_t>(p[0] | p[1] << 8);
            std::vector<std::uint8_t> reply(32, 0);
            if (type == PacketSync && D.EchoSync) {
                reply[0] = p[0];
                reply[1] = p[1];
                reply[at] = p[2];
                reply[at + 1] = p[3];
                D.Reads.push_back(reply);
            } else if (type != PacketSync && D.EchoAll) {
                D.Reads.emplace_back(p, p + 32);
            }
        }
        D.Changed.notify_all();
        return true;
    }
    bool BulkRead(std::int32_t, void *buffer, std::uint32_t size, std::uint32_t &received) override
    {
        std::unique_lock<std::mutex> lock(D.M);
        ++D.ReadersWaiting;
        D.Changed.notify_all();
        D.Changed.wait(lock, [this] { return !D.Reads.empty() || D.InAbort || D.FailRead; });
        --D.ReadersWaiting;
        if (D.InAbort) {
            D.InAbort = false;
            return false;
        }
        if (D.FailRead)
            return false;
        const std::vector<std::uint8_t> chunk = D.Reads.front();
        D.Reads.pop_front();
        received = static_cast<std::uint32_t>(std::min<std::size_t>(chunk.size(), size));
        std::copy_n(chunk.begin(), received, static_cast<std::uint8_t *>(buffer));
        return true;
    }
    bool VendorRequest(std::int32_t handle, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, bool deviceToHost, void *buffer, std::uint16_t length,
                       std::uint32_t *received = nullptr) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        D.Vendor.push_back({request, value, index, length, deviceToHost, handle});
        if (D.FailRequests.count(request))
            return false;
        if (request == 3 && deviceToHost && handle >= 0 && handle < int(D.Devices.size()) &&
            length >= 9) {
            // The serial block: 0x55, four bytes, the serial little endian.
            auto *b = static_cast<std::uint8_t *>(buffer);
            const std::uint32_t s = D.Devices[handle].Serial;
            const std::uint8_t block[9] = {0x55,
                                           0,
                                           0,
                                           0,
                                           0,
                                           std::uint8_t(s),
                                           std::uint8_t(s >> 8),
                                           std::uint8_t(s >> 16),
                                           std::uint8_t(s >> 24)};
            std::copy_n(block, 9, b);
            if (received)
                *received = 9;
        } else if (received) {
            *received = 0;
        }
        return true;
    }
    bool AbortPipe(std::int32_t, int pipe) override
    {
        {
            std::lock_guard<std::mutex> lock(D.M);
            if (pipe == InPipeIndex())
                ++D.InAborts;
            else
                ++D.OutAborts;
            if (!D.AbortsLost)
                (pipe == InPipeIndex() ? D.InAbort : D.OutAbort) = true;
        }
        D.Changed.notify_all();
        return true;
    }
    bool ResetPipe(std::int32_t, int) override { return true; }
    bool FlushPipe(std::int32_t, int) override { return true; }
    bool GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId, std::uint16_t &productId,
                      std::uint16_t &release) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        if (handle < 0 || handle >= int(D.Devices.size()))
            return false;
        vendorId = D.Devices[handle].VendorId;
        productId = D.Devices[handle].ProductId;
        release = D.Devices[handle].Revision;
        return true;
    }
    bool StartWriteStream(std::int32_t, std::int32_t) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        return !D.FailWriteStream;
    }
    bool StartReadStream(std::int32_t, std::int32_t) override
    {
        std::lock_guard<std::mutex> lock(D.M);
        return !D.FailReadStream;
    }
    void SetHandles(std::int32_t, std::int32_t) override {}
    bool DownloadFirmware(std::int32_t, const void *, std::uint32_t, std::uint16_t) override
    {
        return true;
    }
    bool ConnectionEnded() override
    {
        std::lock_guard<std::mutex> lock(D.M);
        return D.ConnectionsEnded;
    }

private:
    TFakeInstrument &D;
};

// Runs the event loop until pred holds or ms pass; the link's messages from
// its threads arrive this way.
template <class P> bool PumpUntil(P pred, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!pred())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Every transport of the link made over one scripted instrument, hardware ids
// and hot-plug events under the test's control; restores the real platform
// when it goes.
class TFakePlatform
{
public:
    explicit TFakePlatform(TFakeInstrument &d)
    {
        TLinkPlatform &p = LinkPlatform();
        p.CreateTransport = [&d](TLinkTransportKind, const QByteArray &, std::uint16_t) {
            return new TFakeTransport(d);
        };
        // Unless a test lists them, the ids are those of the devices.
        p.HardwareIds = [this, &d] {
            if (!HardwareIds.isEmpty())
                return HardwareIds;
            QStringList ids;
            std::lock_guard<std::mutex> lock(d.M);
            for (const TFakeUsbDevice &u : d.Devices)
                ids << QString::asprintf("VID_%04X&PID_%04X&REV_%04X", u.VendorId, u.ProductId,
                                         u.Revision);
            return ids;
        };
        p.StartHotPlug = [this](std::function<void(bool)> callback) {
            HotPlug = std::move(callback);
            return true;
        };
        p.StopHotPlug = [this] { HotPlug = nullptr; };
    }
    ~TFakePlatform() { LinkPlatform() = DefaultLinkPlatform(); }

    QStringList HardwareIds;
    std::function<void(bool)> HotPlug;
};

// A model whose device settings ask for native USB (so every transport is
// the fake one), with lock files in a folder of the test's own.
class TLinkModel : public TSweepModel
{
public:
    explicit TLinkModel(int modelIndex) : TSweepModel(modelIndex), Platform(Instrument)
    {
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toUtf8());
        Dev().DemoMode = false;
        Dev().RemoteUSBEnable = false;
        Dev().AutoDetect = false;
        Dev().AnalyzerSerial = 0;
        Instrument.Model = modelIndex;
    }

    // A device running the loaded firmware of a model.
    static TFakeUsbDevice Running(int model, std::uint32_t serial = 0)
    {
        return {TDevice::GetBootVendorId(model), TDevice::GetBootProductId(model),
                TDevice::GetLoadedRevision(model), serial};
    }
    static TFakeUsbDevice Booting(int model)
    {
        return {TDevice::GetBootVendorId(model), TDevice::GetBootProductId(model),
                TDevice::GetBootRevision(model), 0};
    }

    TFakeInstrument Instrument;
    TFakePlatform Platform;

private:
    QTemporaryDir FRuntime;
};

// A 32-byte packet from its first bytes.
// n point requests numbered from first.
inline std::vector<TCmdRequest> PointPackets(int n, int first = 0)
{
    std::vector<TCmdRequest> packets(n);
    for (int k = 0; k < n; ++k)
        packets[k].SetU16(0, static_cast<std::uint16_t>(first + k));
    return packets;
}

inline std::vector<std::uint8_t> Bytes32(std::initializer_list<int> head)
{
    std::vector<std::uint8_t> p(32, 0);
    int k = 0;
    for (int b : head)
        p[k++] = static_cast<std::uint8_t>(b);
    return p;
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
