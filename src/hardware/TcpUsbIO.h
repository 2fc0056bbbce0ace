// The client of the USB-over-TCP bridge: every control operation is one
// request message and one reply; after StartWriteStream or StartReadStream
// the connection carries the raw command or reply packets of one thread.
//
// A control exchange gives up when the bridge does not answer within
// ReplyTimeoutMs (longer than the bridge's own 10 s transfer time-out); the
// stream and hot-plug connections wait without a time-out, by design, and
// only TCP keepalive ends them when the bridge's machine falls silent. A
// connection that waits for nothing (a write stream between two writes) is
// looked at with ConnectionEnded, so its end is seen before the next use. Any
// failed exchange closes the connection, so the bridge drops the device
// references held for it; the next Open connects anew.

#pragma once

#include "AbstractUsbIO.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>

struct MsgHeader;

class TTCPUSBIO : public TAbstractUSBIO
{
public:
    TTCPUSBIO(const QByteArray &host, std::uint16_t port);
    ~TTCPUSBIO() override;

    bool Open(TUsbHandle &handle, const char *deviceName, bool fresh) override;
    void Close(TUsbHandle &handle) override;
    bool CheckDevice(std::int32_t) override { return true; }
    bool BulkWrite(std::int32_t handle, const void *data, std::uint32_t count) override;
    bool BulkRead(std::int32_t handle, void *buffer, std::uint32_t size,
                  std::uint32_t &received) override;
    bool VendorRequest(std::int32_t handle, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, bool deviceToHost, void *buffer, std::uint16_t length,
                       std::uint32_t *received = nullptr) override;
    bool AbortPipe(std::int32_t handle, int pipe) override;
    bool ResetPipe(std::int32_t, int) override { return true; }
    bool FlushPipe(std::int32_t, int) override { return true; }
    bool GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId, std::uint16_t &productId,
                      std::uint16_t &release) override;
    bool StartWriteStream(std::int32_t handle, std::int32_t packetSize) override;
    bool StartReadStream(std::int32_t handle, std::int32_t packetSize) override;
    void SetHandles(std::int32_t, std::int32_t) override {}
    bool DownloadFirmware(std::int32_t handle, const void *data, std::uint32_t count,
                          std::uint16_t address) override;

    // A connection the bridge has ended or reset, or one closed here; never
    // one that merely waits.
    bool ConnectionEnded() override;

    bool Connect();
    // Closes the connection. Safe from another thread: a receive blocked on
    // it wakes and fails; the descriptor itself is freed by the owner.
    void CloseSocket();
    // Receives one bridge message (header and data) into buffer.
    bool ReadReply(unsigned char *buffer, std::uint32_t size);
    bool SubscribeHotPlug();
    // The next hot-plug notice (0x8000 arrived, 0x8004 removed).
    bool WaitHotPlugEvent(std::uint16_t &value);

    bool IsConnected() const { return FSocket >= 0; }

    int ReplyTimeoutMs = 15000;
    // A connection attempt that gets no answer at all ends after this.
    int ConnectTimeoutMs = 5000;
    // A connection that hears nothing from the bridge for the idle time is
    // probed, and ends when count probes in a row go unanswered: about 20 s
    // after the bridge's machine went silent, as the bridge lets go of us.
    static constexpr int KeepAliveIdleS = 10;
    static constexpr int KeepAliveIntervalS = 2;
    static constexpr int KeepAliveCount = 5;

private:
    // Sends header and data in one call and reads a reply of the expected
    // command (and status 1 when required) into reply (replySize bytes).
    bool Exchange(const MsgHeader &request, const void *data, std::uint16_t dataLength,
                  std::uint8_t expected, bool needStatus, unsigned char *reply,
                  std::uint32_t replySize);
    bool SendAll(const void *data, std::size_t count);
    void SetReceiveTimeout(int ms);
    void FreeDeadSocket();

    std::atomic<int> FSocket{-1};
    std::atomic<int> FDeadSocket{-1}; // shut down, waiting for its owner to free it
    QByteArray FHost;
    std::uint16_t FPort;
    std::uint32_t FReadPacketSize = 32;
    std::atomic<bool> FStream{false};
};
