/*
 * Supplies the table of functions through which transports are created, USB hardware ids listed
 * and hot-plug watching started and stopped, and keeps one such table for the whole program.
 */
#include "DemoUSBIO.h"
#include "NativeUsbIO.h"
#include "ScannerThreads.h"
#include "TcpUsbIO.h"

TLinkPlatform DefaultLinkPlatform()
{
    TLinkPlatform p;
    p.CreateTransport = [](TLinkTransportKind kind, const QByteArray &host,
                           std::uint16_t port) -> TAbstractUSBIO * {
        switch (kind) {
        case TLinkTransportKind::Demo:
            return new TDemoUSBIO;
        case TLinkTransportKind::Bridge:
            return new TTCPUSBIO(host, port);
        case TLinkTransportKind::Native:
            break;
        }
        return new TNativeUSBIO;
    };
    p.HardwareIds = [] { return NativeUsbHardwareIds(); };
    p.StartHotPlug = [](std::function<void(bool)> callback) {
        return StartNativeUsbHotPlug(std::move(callback));
    };
    p.StopHotPlug = [] { StopNativeUsbHotPlug(); };
    return p;
}

TLinkPlatform &LinkPlatform()
{
    // Built on the first call; callers get a reference, so an entry they replace stays replaced
    // for later calls.
    static TLinkPlatform platform = DefaultLinkPlatform();
    return platform;
}
