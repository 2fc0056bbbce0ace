// What the main window needs of remote control, which is built above it:
// the SCPI server's settings (loaded once the main window is wired, saved at
// shutdown), its listening socket (closed before a restart), the change
// event of its settings, the second-analyzer client and whether the
// automation server is registered. The program's start-up plugs in an
// object over the real server; until then, and in tests without one, the
// defaults below do nothing (the listening socket through the landed hooks).

#pragma once

#include "ListeningSocketHooks.h"
#include "NotifyEvent.h"

#include <cstdint>

class TRemoteControlServices
{
public:
    virtual ~TRemoteControlServices() = default;

    virtual void LoadSettings() {}
    virtual void SaveSettings() {}
    virtual void CloseListeningSocket()
    {
        if (CloseListeningSocketHook)
            CloseListeningSocketHook();
    }
    // The settings-change event of the status model; an empty event
    // detaches it.
    virtual void SetSettingsChangeEvent(TNotifyEvent /*event*/) {}
    // Stops the second-analyzer client and detaches its event.
    virtual void StopIntegrator() {}
    virtual bool IsAutomationRegistered() const { return false; }
    // The SCPI socket server: running or not, and its port. Without a
    // server it never runs, and switching it on leaves it off.
    virtual bool GetSocketEnabled() const { return false; }
    virtual void SetSocketEnabled(bool /*on*/) {}
    virtual std::uint16_t GetSocketPort() const { return 5025; }
    virtual void SetSocketPort(std::uint16_t /*port*/) {}
};

// The plugged-in object; null while there is none.
extern TRemoteControlServices *RemoteControlServices;

// The plugged-in object, or one that answers the defaults.
TRemoteControlServices &RemoteControl();
