// The device layer over libusb-1.0, used by the programs.

#pragma once

#include "HotPlugEventsThread.h"
#include "UsbDeviceLayer.h"

// Named but not defined here, so including this header does not pull in libusb's own.
struct libusb_context;

class TLibUsbDeviceLayer : public TUsbDeviceLayer
{
public:
    ~TLibUsbDeviceLayer() override;
    bool Init() override;
    void Exit() override;
    std::optional<std::vector<TUsbDeviceEntry>> Enumerate() override;
    std::unique_ptr<TUsbDevice> Open(const TUsbDeviceEntry &entry) override;
    bool StartHotPlug(std::function<void(int)> callback) override;
    void StopHotPlug() override;

private:
    libusb_context *_ctx = nullptr;
    // Declared after _ctx, so it is destroyed first, once the destructor's body has run.
    THotPlugEventsThread _hotPlug;
};
