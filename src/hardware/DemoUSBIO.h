// The built-in emulation of an instrument for demo mode. It takes the
// command packets the link's writer sends and answers each with a reply like
// the instrument's: a measurement point gets a complex value from a recorded
// reflection (the "Emulation" resource) at the point's frequency, plus noise
// that shrinks with the IF bandwidth; sync and temperature requests get
// plausible answers; and the writer is held back to the time the points
// would take on the instrument.
//
// All emulation state is shared by every object of the process: the link's
// control object, its writer and its reader meet in one packet slot, so
// exactly one packet is in flight and every packet gets one reply, in order.

#pragma once

#include "AbstractUsbIO.h"
#include "Packets.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <vector>

class TDemoUSBIO : public TAbstractUSBIO
{
public:
    // The first open of the process loads the table; a fresh open (a new
    // connection's control object) also starts the packet slot empty, so no
    // reply of an earlier connection is ever delivered.
    bool Open(TUsbHandle &handle, const char *deviceName, bool fresh) override;
    void Close(TUsbHandle &) override {}
    bool CheckDevice(std::int32_t) override { return true; }
    bool BulkWrite(std::int32_t handle, const void *data, std::uint32_t count) override;
    // One reply of 32 bytes; a buffer of fewer bytes is refused.
    bool BulkRead(std::int32_t handle, void *buffer, std::uint32_t size,
                  std::uint32_t &received) override;
    bool VendorRequest(std::int32_t, std::uint8_t, std::uint16_t, std::uint16_t, bool, void *,
                       std::uint16_t, std::uint32_t * = nullptr) override
    {
        return true;
    }
    bool AbortPipe(std::int32_t handle, int pipe) override;
    bool ResetPipe(std::int32_t, int) override { return true; }
    bool FlushPipe(std::int32_t, int) override { return true; }
    bool GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId, std::uint16_t &productId,
                      std::uint16_t &release) override;
    bool StartWriteStream(std::int32_t, std::int32_t) override { return true; }
    bool StartReadStream(std::int32_t, std::int32_t) override { return true; }
    void SetHandles(std::int32_t, std::int32_t) override {}
    bool DownloadFirmware(std::int32_t, const void *, std::uint32_t, std::uint16_t) override
    {
        return true;
    }
};

// The frequency (MHz) a measurement-point packet sets, for a model.
double DemoPointFrequency(const TCmdRequest &packet, int modelIndex);

// One noise sample for an IF bandwidth (Hz): uniform within +-0.0025 divided
// by the bandwidth's divisor.
double DemoNoise(int ifBandwidth);

// The emulation's shared state, open to tests and benchmarks.
struct TDemoState
{
    std::vector<double> Frequency, Magnitude1, Magnitude2, Phase1, Phase2;
    int IfBandwidth = 10000;    // Hz; -1 for a code that names no bandwidth
    int SettlingDelay = 0;      // units of 5 us
    double OwedTime = 0;        // ms the writer is ahead of the emulated instrument
    // The instrument's temperature (deg C); read from any thread.
    struct TTemperature {
        std::atomic<double> Value{20.0};
        TTemperature() = default;
        TTemperature(const TTemperature &other) : Value(other.Value.load()) {}
        TTemperature &operator=(const TTemperature &other)
        {
            Value.store(other.Value.load());
            return *this;
        }
    } Temperature;
};
TDemoState &DemoState();

// Fills the table once from the "Emulation" resource, scaled to the model
// (does nothing when it holds rows already).
void LoadEmulationData(int modelIndex);
// Fills the table from resource text (for tests), replacing what it held.
void LoadEmulationText(const QByteArray &text, int modelIndex);
// The reply to a command packet, for a model.
TReply DemoReply(const TCmdRequest &packet, int modelIndex);

// Test seams: how the writer waits for the emulated instrument, and the seed
// of the noise.
extern std::function<void(int ms)> DemoSleep;
void DemoSeed(unsigned seed);
// Forgets everything, as at program start.
void DemoResetForTests();
