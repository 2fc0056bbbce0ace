// The one interface through which every exchange with an instrument (and
// with a calibration module) goes. The bridge client, the demo emulation
// and the native USB transport implement it; the sweep engine's link and
// the calibration-module link use only this interface.
//
// A transport object serves one thread and keeps no device state besides
// its connection: the handle Open returns is passed back into every later
// operation. No operation raises or shows a message: false is the report.

#pragma once

#include <cstdint>

// The device handle: the handle proper (-1 when no device is open) and a
// second word only a transport that shares handles uses.
struct TUsbHandle
{
    std::int32_t Handle = -1;
    std::int32_t Extra = -1;
};

inline int InPipeIndex() { return 0; }  // bulk IN: replies from the instrument
inline int OutPipeIndex() { return 1; } // bulk OUT: commands to the instrument

class TAbstractUSBIO
{
public:
    virtual ~TAbstractUSBIO() = default;

    // The device number 0..16 in decimal (or a device path). True when the
    // device could be addressed; a true result with handle -1 means the
    // device is not there. fresh is false for a thread that shares the
    // handle given by SetHandles.
    virtual bool Open(TUsbHandle &handle, const char *deviceName, bool fresh) = 0;
    virtual void Close(TUsbHandle &handle) = 0;
    virtual bool CheckDevice(std::int32_t handle) = 0;
    virtual bool BulkWrite(std::int32_t handle, const void *data, std::uint32_t count) = 0;
    virtual bool BulkRead(std::int32_t handle, void *buffer, std::uint32_t size,
                          std::uint32_t &received) = 0;
    // A vendor control transfer; deviceToHost reads length bytes into
    // buffer (and their number into *received when asked for).
    virtual bool VendorRequest(std::int32_t handle, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, bool deviceToHost, void *buffer,
                               std::uint16_t length, std::uint32_t *received = nullptr) = 0;
    // Cancels the pending transfer of a pipe so that a thread blocked in
    // BulkRead or BulkWrite returns.
    virtual bool AbortPipe(std::int32_t handle, int pipe) = 0;
    virtual bool ResetPipe(std::int32_t handle, int pipe) = 0;
    virtual bool FlushPipe(std::int32_t handle, int pipe) = 0;
    virtual bool GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId,
                              std::uint16_t &productId, std::uint16_t &release) = 0;
    virtual bool StartWriteStream(std::int32_t handle, std::int32_t packetSize) = 0;
    // After this each BulkRead returns a whole number of packets.
    virtual bool StartReadStream(std::int32_t handle, std::int32_t packetSize) = 0;
    virtual void SetHandles(std::int32_t first, std::int32_t second) = 0;
    virtual bool DownloadFirmware(std::int32_t handle, const void *data, std::uint32_t count,
                                  std::uint16_t address) = 0;
    // Whether the connection under the transport has ended by itself, looked
    // at without waiting: a connection that carries nothing for a while (a
    // write stream between two writes, the link's own requests) is found
    // ended only so. A transport without such a connection never ends so.
    virtual bool ConnectionEnded() { return false; }
};
