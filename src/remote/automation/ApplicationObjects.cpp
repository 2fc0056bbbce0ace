// The two application objects, "VORM.Application" and "T20.Application":
// the same members in two member orders. Both hold nothing but their count;
// everything they report or change belongs to the program's singletons.
//
// Switching demo mode takes a restart: the new instance starts with the
// same command line and waits until this one has saved its settings, which
// by then hold the new mode. The client's objects end with this process.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "DeviceDM.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

namespace
{

TDevice &DeviceRef()
{
    if (!Device)
        RaiseAutoError(200);
    return *Device;
}

QString Identification()
{
    return Device ? Device->GetIdentification() : QString();
}

QString SerialText()
{
    return Device ? Device->GetSerialText() : QString();
}

bool Ready()
{
    return AutomationHost && AutomationHost->IsReady();
}

bool DemoOn()
{
    return Device && Device->DemoMode;
}

// Restarts the program into the given mode. The restart closes the link to
// the instrument first; when no new instance can be started the program
// goes on in its old mode with link and listening socket open again, and
// the client learns it from "Execution error".
void RestartInMode(bool demo)
{
    TDevice &device = DeviceRef();
    const bool started = AutomationHost && AutomationHost->RestartProgramStoring(
                                               [&device, demo] { device.SetDemoMode(demo); });
    if (!started)
        RaiseAutoError(200);
}

void PutDemo(bool value)
{
    TDevice &device = DeviceRef();
    // While demo mode is locked every write asks for the instrument.
    const bool wanted = value && !device.DemoLocked;
    if (wanted == device.DemoMode)
        return;
    RestartInMode(wanted);
}

void LockDemo()
{
    TDevice &device = DeviceRef();
    if (device.DemoLocked)
        return;
    device.SetDemoLocked(true);
    if (!device.DemoMode)
        return;
    RestartInMode(false);
}

void UnlockDemo()
{
    TDevice &device = DeviceRef();
    if (device.DemoLocked)
        device.SetDemoLocked(false);
}

} // namespace

TAutoRef TVORMImpl::get_Application()
{
    return TAutoRef(this);
}

QString TVORMImpl::get_NAME()
{
    return Identification();
}

bool TVORMImpl::get_Ready()
{
    return Ready();
}

QString TVORMImpl::get_SERial()
{
    return SerialText();
}

void TVORMImpl::DemoLock()
{
    LockDemo();
}

void TVORMImpl::DemoUnlock()
{
    UnlockDemo();
}

bool TVORMImpl::get_Demo()
{
    return DemoOn();
}

void TVORMImpl::put_Demo(bool value)
{
    PutDemo(value);
}

TAutoRef TT20Impl::get_Application()
{
    return TAutoRef(this);
}

QString TT20Impl::get_NAME()
{
    return Identification();
}

bool TT20Impl::get_Ready()
{
    return Ready();
}

QString TT20Impl::get_SERial()
{
    return SerialText();
}

void TT20Impl::DemoLock()
{
    LockDemo();
}

void TT20Impl::DemoUnlock()
{
    UnlockDemo();
}

bool TT20Impl::get_Demo()
{
    return DemoOn();
}

void TT20Impl::put_Demo(bool value)
{
    PutDemo(value);
}
