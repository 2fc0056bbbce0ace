// The program's own demo emulation served as an instrument by the USB bridge:
// a bridge daemon in this process, over a scripted USB device with the ids of
// a running analyzer of the configured model, whose bulk stream a pump
// thread carries through the emulation. Every command packet that reaches
// the device goes to the emulation, and its reply comes back as what the
// device sends; control requests are answered as the emulation answers them
// (accepted, reads filled with zeros but for the standby state the power
// request gives). The bridge can be stopped and started
// again on the same port while the device and the emulation stay.

#pragma once

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "FakeUsbDevices.h"
#include "ProgramGlobals.h"
#include "ZarAzizuz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TBridgedDemo
{
public:
    // The emulation plays the model the program's settings name.
    explicit TBridgedDemo(int modelIndex = 0)
    {
        FDevice = FLayer.AddDevice(TDevice::GetLoadedVendorId(modelIndex),
                                   TDevice::GetLoadedProductId(modelIndex),
                                   TDevice::GetLoadedRevision(modelIndex));
        FDevice->ControlHandler = [this](const TFakeControlRecord &request, std::uint8_t *data,
                                         std::uint16_t length, int &actualLength) {
            if (FDevice->TimesOpened > FHangOpened && FHangNth > 0 && ++FHangSeen == FHangNth) {
                FHangNth = 0;
                ::raise(SIGSTOP); // answered once the process goes on
            }
            if (request.RequestType & 0x80)
                std::memset(data, 0, length);
            // The power request answers the standby state it leaves the
            // instrument in: 1 enters standby, 2 leaves it.
            if (request.Request == PowerRequest && (request.RequestType & 0x80) && length >= 1) {
                if (request.Value == 1 || request.Value == 2)
                    FStandby = request.Value == 1;
                data[0] = FStandby ? 1 : 0;
            }
            actualLength = length;
            return true;
        };
        // The emulation is the process's: nothing of an earlier test's run
        // (an in-process program that ended) may hold it back.
        ProgramClosing = false;
        DemoResetForTests();
        // Paced as the instrument would be, whatever pacing a test before
        // left behind.
        FSavedSleep = DemoSleep;
        DemoSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        TUsbHandle handle;
        FDemo.Open(handle, "0", true);
        FPump = std::thread([this] { Pump(); });
    }
    ~TBridgedDemo()
    {
        Stop();
        FStopPump = true;
        FPump.join();
        DemoSleep = FSavedSleep;
    }
    TBridgedDemo(const TBridgedDemo &) = delete;
    TBridgedDemo &operator=(const TBridgedDemo &) = delete;

    // Serves on the port (0: a free one, kept for the next start).
    void Start(std::uint16_t port = 0)
    {
        FServer = std::make_unique<TZarAzizuz>(FLayer, TServerOptions{10000, 200});
        std::string error;
        ASSERT_EQ(FServer->Listen("127.0.0.1", port ? port : FPort, error), 0) << error;
        FPort = FServer->Port();
        FRunner = std::thread([this] {
            std::string error;
            FServer->Run(error);
        });
    }
    // Ends every connection and stops listening, as a killed bridge; what
    // was in flight is gone with it.
    void Stop()
    {
        if (!FRunner.joinable())
            return;
        FServer->RequestStop();
        FRunner.join();
        FServer.reset();
        std::lock_guard<std::mutex> lock(FPumpLock);
        FCarry.clear();
        FLayer.Inspect([this] {
            FDevice->BulkOutData.clear();
            FDevice->BulkOutPieces.clear();
            FDevice->BulkOutBreak = -1;
            FDevice->BulkInChunks.clear();
            return 0;
        });
    }
    // The instrument's next transfer of the stream fails once, as a passing
    // USB error would; the bridge then ends that stream's connection.
    void FailNextTransfer(bool in) { FLayer.FailNextBulk(FDevice, in); }
    // The process stops itself (SIGSTOP) at the nth control request (from
    // 1) once a client has opened the instrument anew, whatever it asks,
    // before answering it: a bridge that hangs at that step of the next
    // link. Only for a bridge in a process of its own (TBridgeProcess).
    void HangAtNthRequestOfNextOpen(int nth)
    {
        FHangOpened = TimesOpened();
        FHangSeen = 0;
        FHangNth = nth;
    }
    // The instrument holds at most this many bytes of packets it has not
    // yet taken; a write waits for room (0: no bound).
    void SetDeviceBuffer(std::size_t bytes)
    {
        FLayer.Inspect([&] {
            FDevice->BulkOutRoom = bytes;
            return 0;
        });
    }
    std::uint16_t Port() const { return FPort; }
    // How many times the bridge opened the instrument for a client.
    int TimesOpened()
    {
        return FLayer.Inspect([this] { return FDevice->TimesOpened; });
    }

private:
    void Pump()
    {
        while (!FStopPump) {
            FLayer.WaitUntil([this] { return FStopPump || !FDevice->BulkOutData.empty(); }, 200);
            std::lock_guard<std::mutex> lock(FPumpLock);
            std::vector<std::uint8_t> bytes;
            std::ptrdiff_t broken = -1;
            FLayer.Inspect([&] {
                bytes.swap(FDevice->BulkOutData);
                FDevice->BulkOutPieces.clear();
                std::swap(broken, FDevice->BulkOutBreak);
                return 0;
            });
            // The stream that broke is gone with its link: its unfinished
            // packet must not run into the next link's first one.
            if (broken >= 0) {
                FCarry.clear();
                bytes.erase(bytes.begin(),
                            bytes.begin() + std::min<std::ptrdiff_t>(
                                                broken, static_cast<std::ptrdiff_t>(bytes.size())));
            }
            FCarry.insert(FCarry.end(), bytes.begin(), bytes.end());
            std::size_t at = 0;
            for (; at + LinkPacket <= FCarry.size(); at += LinkPacket) {
                std::uint8_t reply[LinkPacket] = {};
                std::uint32_t received = 0;
                if (!FDemo.BulkWrite(0, FCarry.data() + at, LinkPacket) ||
                    !FDemo.BulkRead(0, reply, LinkPacket, received) || received != LinkPacket)
                    continue;
                FLayer.QueueBulkIn(FDevice, std::vector<std::uint8_t>(reply, reply + LinkPacket));
            }
            FCarry.erase(FCarry.begin(), FCarry.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    static constexpr std::uint32_t LinkPacket = 32;
    static constexpr std::uint8_t PowerRequest = 18;
    std::atomic<bool> FStandby{false};
    TFakeUsbDeviceLayer FLayer;
    TFakeDevice FDevice;
    TDemoUSBIO FDemo;
    std::function<void(int)> FSavedSleep;
    std::unique_ptr<TZarAzizuz> FServer;
    std::thread FRunner;
    std::uint16_t FPort = 0;
    std::mutex FPumpLock; // held while the pump carries a batch
    std::vector<std::uint8_t> FCarry;
    std::atomic<bool> FStopPump{false};
    std::thread FPump;
    std::atomic<int> FHangOpened{0};
    std::atomic<int> FHangNth{0};
    std::atomic<int> FHangSeen{0};
};
