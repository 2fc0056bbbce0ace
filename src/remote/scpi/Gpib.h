// The status model shared by every SCPI client and the settings of the SCPI
// socket server.
//
// The model is a tree of registers: the operation register follows the
// scanner's state, the limit and ripple-limit registers of channels 1..14
// follow the traces' tests after each sweep, and each summary feeds a
// condition bit of its parent; the operation and questionable summaries end
// in every client's status byte (bits 0x80 and 0x08).
//
// Everything runs on the main thread.

#pragma once

#include "NotifyEvent.h"
#include "ProgramGlobals.h"
#include "ScpiRegisters.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomIniFile;
class TDeviceFramework;
class TDeviceFunctions;
class TScanner;
class TScpiHost;

class TGPIB
{
public:
    static constexpr std::uint16_t DefaultPort = DefaultSocketPort;
    static constexpr int RegisterChannels = 14;

    TGPIB();
    ~TGPIB();
    TGPIB(const TGPIB &) = delete;
    TGPIB &operator=(const TGPIB &) = delete;

    // The host whose traces' tests feed the limit registers.
    void SetHost(TScpiHost *host) { FHost = host; }
    TScpiHost *Host() const { return FHost; }

    // Registers; null while the status model does not exist. The channel
    // registers take a 0-based index 0..13; another index raises EAbort
    // "Channel index out of range" (201).
    TSCPIRegisters *OperationRegister() const;
    TSCPIRegisters *QuestionableRegister() const;
    TSCPIRegisters *QuestionableLimitRegister() const;
    TSCPIRegisters *QuestionableRippleRegister() const;
    TSCPIRegisters *LimitChannelRegister(int index) const;
    TSCPIRegisters *RippleChannelRegister(int index) const;

    // Creates the model (once) and evaluates the feeds; with a scanner also
    // installs its state, sweep-end, restart and settled events.
    void CreateStatusRegisters(TScanner *scanner = nullptr);
    void DestroyStatusRegisters();
    bool StatusModelPresent() const { return FPresent; }
    void PresetStatus();
    void ClearStatusEvents();

    // Feeds.
    void UpdateOperationCondition(int scannerState);
    void UpdateLimitConditions();
    void InterruptPendingTriggers();

    // The connections of the clients, to which the model's summaries and the
    // sweep events are fanned out. The socket server adds and removes them.
    void AddConnection(TDeviceFunctions *connection);
    void RemoveConnection(TDeviceFunctions *connection);
    const std::vector<TDeviceFunctions *> &Connections() const { return FConnections; }
    void SetSummaryBit(std::uint8_t bit, bool set);
    // One more listener of the scanner's state, told after the connections
    // (the automation server's waits).
    std::function<void(int state)> OnScannerState;

    // Settings of the server: "GPIBSetup" of the settings file, overridden by
    // the command line ("EnableSocket:N", "DisableSocket") for this run only:
    // a save writes back the stored state and port as they were read, unless
    // a user set them (SetEnabled, SetSocketPort) since.
    void LoadSettings();
    void SaveSettings();
    void ReadSettings(const TCustomIniFile &ini, const QString &section);
    void WriteSettings(TCustomIniFile &ini, const QString &section);
    // The settings file used by LoadSettings and SaveSettings; the program's
    // own by default.
    QString SettingsFileName;

    // The server switch, as a user sets it: the state reached is the one
    // saved.
    void SetEnabled(bool on);
    bool GetEnabled() const { return FEnabled; }
    // Ignored while the server is on and for 0; takes effect at the next
    // switch-on and is the port saved.
    void SetSocketPort(std::uint16_t port);
    std::uint16_t SocketPort() const { return FPort; }
    // The most clients served at once (saved as "SocketMaxClients"); below
    // 1 counts as 1. A running server takes it for its next clients.
    void SetMaxClients(int count);
    int MaxClients() const { return FMaxClients; }
    // Whether remote clients may set the computer's clock; off unless the
    // user switched it on in the settings file.
    bool ClockSettingEnabled() const { return FClockSetting; }
    // Before the program restarts itself: the successor takes the port. The
    // reopen is for a restart that failed. The object fills the program's
    // restart hooks with these when it is made.
    void CloseListeningSocket();
    void ReopenListeningSocket();
    // The running server, null while switched off.
    TDeviceFramework *Server() const { return FServer.get(); }
    // Fired after the enabled state or the port changed.
    TNotifyEvent OnSettingsChange;

private:
    void SwitchServer(bool on);
    void UsePort(std::uint16_t port);
    bool StartServer();
    void StopServer();
    void ApplyCommandLine();

    std::uint16_t FPort = DefaultPort;
    // What the settings file gets: the stored values, or a user's later
    // choice; never what a command-line switch put in force.
    std::uint16_t FStoredPort = DefaultPort;
    bool FStoredEnabled = false;
    int FMaxClients;
    bool FEnabled = false;
    bool FClockSetting = false;
    bool FPresent = false;
    TScpiHost *FHost = nullptr;
    TScanner *FScanner = nullptr;
    // operation, questionable, questionable limit, questionable ripple limit,
    // then the limit and the ripple-limit registers of channels 1..14.
    std::unique_ptr<std::array<TSCPIRegisters, 4 + 2 * RegisterChannels>> FRegisters;
    std::vector<TDeviceFunctions *> FConnections;
    std::unique_ptr<TDeviceFramework> FServer;
};
