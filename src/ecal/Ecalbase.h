// The USB link to one electronic calibration module: finds the module on
// this computer's USB (native transport, devices by index among the
// supported devices) or on the bridge that carries the analyzer, opens it
// under its instance lock, notices when it goes away, and offers the
// module's vendor requests. No operation shows a message; false is the
// report, and a failed request leaves the link open until the next poll.

#pragma once

#include "AbstractUsbIO.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QObject;
class TProcessLock;

// True when a hardware id text names a calibration module ("VID_2226",
// "PID_000C" or "PID_800C", and a "REV_" field, four hex digits each;
// case does not matter); revision receives the REV_ field.
bool MatchModuleHardwareId(const QString &hardwareId, std::uint16_t &revision);
bool IsModuleIdentity(std::uint16_t vendorId, std::uint16_t productId);

// Where the link finds its module: the analyzer's bridge or this computer.
struct TModuleLinkSettings {
    bool Remote = false;
    QByteArray Host = "127.0.0.1";
    std::uint16_t Port = 3315;
};

class TECalBase
{
public:
    TECalBase();
    ~TECalBase();
    TECalBase(const TECalBase &) = delete;
    TECalBase &operator=(const TECalBase &) = delete;

    // Called after every connect and every loss; null means none.
    std::function<void()> OnLinkChange;

    // The only way a module gets connected or a lost module noticed. On the
    // bridge the search for a module runs on a thread of its own, since a
    // bridge that does not answer would hold the caller for as long as it
    // waits: the module is connected (OnLinkChange) when the search ends,
    // on the calling thread's event loop.
    void Poll();
    // Closes the handle and frees the instance lock; the connected flag is
    // left to the callers.
    void Close();
    // Closes a connected link (calling OnLinkChange) and drops the transport.
    void Shutdown();

    bool IsConnected() const { return FConnected; }
    std::uint16_t Revision() const { return FRevision; }

    // The address advances past the bytes moved; no request crosses a
    // 4096-byte page.
    bool ReadMemory(std::uint32_t &address, void *buffer, std::uint32_t length);
    bool WriteMemory(std::uint32_t &address, const void *buffer, std::uint32_t length);
    // length bytes and their CRC-32; the address ends after the CRC.
    bool ReadBlock(std::uint32_t &address, void *buffer, std::uint32_t length);
    bool ReadTemperature(double &celsius);
    // State code clamped to 0..25.
    bool SetSwitch(int state);
    bool SendRequest7();

    // Seams for tests: where the module is looked for (default: the device
    // settings), the supported devices present (default: the native
    // transport's list), the transport (default: native or bridge client by
    // the settings), and the clock and sleep of the busy wait.
    std::function<TModuleLinkSettings()> Settings;
    std::function<QStringList()> HardwareIds;
    std::function<std::unique_ptr<TAbstractUSBIO>(const TModuleLinkSettings &)> MakeTransport;
    std::function<void(int ms)> Sleep;
    std::function<double()> Seconds;

private:
    // The module found, open, on the transport.
    struct TFound {
        bool Found = false;
        TUsbHandle Handle;
        std::unique_ptr<TProcessLock> Lock;
        std::uint16_t Revision = 0;
    };
    static TFound OpenOn(TAbstractUSBIO &io, bool remote, const std::atomic<bool> *cancel);
    static bool IsPresentOn(TAbstractUSBIO &io, std::int32_t handle, std::uint16_t &revision);
    void StartRemoteSearch();
    void RemoteSearchEnded();
    void EndRemoteSearch();
    bool FindModule(bool &found);
    bool Open();
    bool IsPresent(std::uint16_t &revision);
    bool Request(std::uint8_t request, std::uint16_t value, std::uint16_t index, bool in,
                 void *buffer, std::uint16_t length, std::uint32_t *received);
    void LinkChanged();

    bool FConnected = false;
    TUsbHandle FHandle;
    std::unique_ptr<TProcessLock> FLock;
    std::uint16_t FRevision = 0;
    bool FRemote = false;
    std::unique_ptr<TAbstractUSBIO> FTransport;
    std::thread FSearch;
    std::atomic<bool> FSearchCancel{false};
    TFound FSearchFound; // the search thread's until it has ended
    bool FSearchAgain = false;
    // Receives the search's end on the thread that polls; queued ends die
    // with it.
    std::unique_ptr<QObject> FSearchEnd;
};
