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
#include <cstdint>
#include <functional>
#include <memory>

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

    // The only way a module gets connected or a lost module noticed.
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
};
