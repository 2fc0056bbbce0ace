// The scanner's vendor requests: device memory, the identity block, the
// connect and shutdown notices, and the power state (standby, power source,
// power-save pause). All of them go through the link's own connection, on
// the main thread, beside the packet stream.

#include "ChannelRules.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "ProgramGlobals.h"
#include "ScannerLink.h"
#include "ScannerUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

// Blocks the calling thread outright and runs no events, unlike DevicePause. Being a variable, it
// can be replaced by another wait.
std::function<void(int ms)> DeviceRequestSleep = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
};

void (*OnInstrumentWait)(bool starts) = nullptr;

namespace
{
int InstrumentWaitCount = 0;
} // namespace

int InstrumentWaits()
{
    return InstrumentWaitCount;
}

// The count changes before the hook is called, both here and in the destructor, so a hook that
// asks InstrumentWaits() sees 1 when a first wait starts and 0 when the last one ends. Waits can
// nest, because the event loop in DevicePause may run a handler that pauses again; the hook is
// then called once for each level.
TInstrumentWaitScope::TInstrumentWaitScope()
{
    ++InstrumentWaitCount;
    if (OnInstrumentWait)
        OnInstrumentWait(true);
}

TInstrumentWaitScope::~TInstrumentWaitScope()
{
    --InstrumentWaitCount;
    if (OnInstrumentWait)
        OnInstrumentWait(false);
}

// On the application's thread this waits inside an event loop, so timers and other handlers run
// before it returns. Callers must expect the connection to have changed by then, as
// SendStartupPacket does when it checks the link afterwards. Without an application, on another
// thread or when the program is already ending, it is a plain sleep.
std::function<void(int ms)> DevicePause = [](int ms) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || ProgramClosing || ProgramEndAsked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // An end of the program asked meanwhile cuts the pause: nothing is
    // sent after it but the program's own end.
    TInstrumentWaitScope wait;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Polling every 20 ms means that even a pause of 1000 ms ends shortly after the program is
    // asked to close.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (ProgramEndAsked || ProgramClosing)
            loop.quit();
    });
    timer.start(ms);
    check.start(20);
    loop.exec();
};

// Returns at once and calls resume later from the event loop. The caller has to make sure itself
// that what resume uses still exists, and no instrument wait is counted meanwhile.
std::function<void(int ms, std::function<void()> resume)> DeviceSettleWait =
    [](int ms, std::function<void()> resume) { QTimer::singleShot(ms, std::move(resume)); };

namespace
{

constexpr std::uint8_t RequestMemoryRead = 3;
constexpr std::uint8_t RequestMemoryWrite = 5;
constexpr std::uint8_t RequestNotice = 15;
// One request covers the whole power state, and its value picks the action: 0 asks, 1 enters
// standby, 2 leaves it, 3 and 4 choose the power source. Models 11 to 15 are sent the same 1 and 2
// for the power-save pause.
constexpr std::uint8_t RequestPower = 18;

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

bool DemoMode()
{
    return Device && Device->DemoMode;
}

// Models whose firmware takes the connect and shutdown notices.
bool TakesNotices(int model)
{
    return model == 7 || model == 9 || IsModelIn(model, 11, 17);
}

bool HasPowerSource(int model)
{
    return model == 8 || model == 9;
}

// Low byte first, put together byte by byte so that neither alignment nor the host's byte order
// matters: 0x34, 0x12 gives 0x1234.
std::uint16_t U16At(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32At(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

// An unknown vendor keeps the choice passed in. For 0x2226 the top bit of the product decides:
// 0x8001 gives 1, 0x0001 gives 0.
std::uint32_t UsbVendorChoiceOf(std::uint16_t vendorId, std::uint16_t productId,
                                std::uint32_t choice)
{
    switch (vendorId) {
    case 0x397B:
        return 3;
    case 0x36BF:
        return 2;
    case 0x2226:
        return productId & 0x8000 ? 1 : 0;
    default:
        return choice;
    }
}

// Returns the bytes received, or 0 when the call is refused or fails, so callers compare the
// result with the size they wanted. The address travels in two halves, low one first: 0x00011000
// goes out as 0x1000 and 0x0001.
std::int32_t TScanner::ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer)
{
    // A control transfer carries at most 65535 bytes; a larger count would
    // silently read a truncated block.
    if (!Connected || !Link || count < 0 || count > 0xFFFF || (count > 0 && !buffer))
        return 0;
    std::uint32_t received = 0;
    if (!Link->VendorRead(RequestMemoryRead, static_cast<std::uint16_t>(address),
                          static_cast<std::uint16_t>(address >> 16), buffer,
                          static_cast<std::uint16_t>(count), received))
        return 0;
    // Caps the result at the requested count, so a caller never takes more bytes as valid than it
    // asked for.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(received, std::uint32_t(count)));
}

void TScanner::WriteDeviceMemory(std::uint32_t address, std::int32_t count, const void *data)
{
    if (!Connected || !Link || count < 0 || count > 0xFFFF || (count > 0 && !data))
        return;
    Link->VendorWrite(RequestMemoryWrite, static_cast<std::uint16_t>(address),
                      static_cast<std::uint16_t>(address >> 16), data,
                      static_cast<std::uint16_t>(count));
}

// Works in two passes. The USB ids and the boot revision give values that stand if the block can't
// be read or fails its CRC; a good block then overrides them. The order matters, since an unknown
// vendor in the block falls back on the choice made by the first pass.
void TScanner::ReadDeviceIdBlock()
{
    if (!Connected || !Link || !Device)
        return;
    std::uint16_t vendorId = 0, productId = 0;
    Link->GetDeviceIds(vendorId, productId);
    Device->SetUsbVendorChoice(UsbVendorChoiceOf(vendorId, productId, Device->UsbVendorChoice));
    Device->SetDidRevision(TDevice::GetBootRevision(Device->ModelIndex));

    std::uint8_t block[DeviceIdBlockSize] = {};
    if (ReadDeviceMemory(DeviceIdBlockAddress, DeviceIdBlockSize, block) < DeviceIdBlockSize)
        return;
    // An erased block (all 0xFF) fails here too. The signature is not
    // looked at: the CRC alone decides.
    if (Crc32(0, block, 60) != U32At(block + 60))
        return;
    Device->SetUsbVendorChoice(
        UsbVendorChoiceOf(U16At(block + 4), U16At(block + 6), Device->UsbVendorChoice));
    Device->SetDidRevision(U16At(block + 16));
}

// The value 1 announces the connection and the 0 in NotifyDeviceClosing its end; neither carries
// data.
void TScanner::NotifyDeviceConnected()
{
    if (!Connected || !Link || DemoMode() || (Device && Device->OldBootloader) ||
        !TakesNotices(ConnectedModelIndex()))
        return;
    Link->VendorWrite(RequestNotice, 1, 0, nullptr, 0);
}

void TScanner::NotifyDeviceClosing()
{
    if (!Connected || !Link || DemoMode() || (Device && Device->OldBootloader) ||
        !TakesNotices(ConnectedModelIndex()))
        return;
    Link->VendorWrite(RequestNotice, 0, 0, nullptr, 0);
}

// Models with a selectable source answer with three bytes (standby, status bits, source), the
// others with the standby byte alone. After a failed or short answer the fields keep their former
// values.
void TScanner::QueryPowerState()
{
    if (!Connected)
        return;
    if (DemoMode()) {
        Standby = false;
        PowerStatus = 3;
        PowerSource = 1;
        return;
    }
    if (!Link)
        return;
    std::uint8_t answer[3] = {};
    std::uint32_t received = 0;
    if (HasPowerSource(ConnectedModelIndex())) {
        if (Link->VendorRead(RequestPower, 0, 0, answer, 3, received) && received == 3) {
            Standby = answer[0] == 1;
            PowerStatus = answer[1];
            // A source above 2 is ignored and the last known one stays.
            if (answer[2] <= 2)
                PowerSource = answer[2];
        }
        return;
    }
    if (Link->VendorRead(RequestPower, 0, 0, answer, 1, received) && received >= 1)
        Standby = answer[0] == 1;
}

std::uint8_t TScanner::GetPowerStatusBits()
{
    QueryPowerState();
    return PowerStatus;
}

// The source stored at the end is the one the instrument reports, which may differ from the one
// asked for. The pause and the event follow even when the request failed.
void TScanner::SetPowerSource(std::int32_t source)
{
    if (!Connected)
        return;
    if (DemoMode()) {
        PowerSource = source;
        FireEvent(OnSettingsChanged, this);
        return;
    }
    if (source == PowerSource || !HasPowerSource(ConnectedModelIndex()) || !Link)
        return;
    std::uint8_t answer[3] = {};
    std::uint32_t received = 0;
    const bool ok = Link->VendorRead(RequestPower, source == 2 ? 4 : 3, 0, answer, 3, received);
    DevicePause(1000);
    if (ok && received == 3) {
        Standby = answer[0] == 1;
        PowerStatus = answer[1];
        if (answer[2] <= 2)
            PowerSource = answer[2];
    }
    FireEvent(OnSettingsChanged, this);
}

// Source 0 blocks, source 1 blocks unless bit 0 of the status is set, and source 2 does not block.
// With source 1, a status of 2 is blocked and a status of 3 is not.
bool TScanner::IsPowerBlocked() const
{
    if (!Connected || DemoMode() || !HasPowerSource(ConnectedModelIndex()))
        return false;
    return PowerSource == 0 || (PowerSource == 1 && !(PowerStatus & 1));
}

void TScanner::SetDeviceStandby(bool on)
{
    if (!Connected)
        return;
    if (DemoMode()) {
        Standby = on;
        FireEvent(OnSettingsChanged, this);
        return;
    }
    // Compares with the last known state, which is why OnLinkConnected calls QueryPowerState
    // first: a stale Standby would suppress the request.
    if (on == Standby || !Link)
        return;
    const int model = ConnectedModelIndex();
    std::uint8_t answer[3] = {};
    std::uint32_t received = 0;
    const std::uint16_t value = on ? 1 : 2;
    if (HasPowerSource(model)) {
        if (Link->VendorRead(RequestPower, value, 0, answer, 3, received) && received == 3) {
            Standby = answer[0] == 1;
            PowerStatus = answer[1];
            if (answer[2] <= 2)
                PowerSource = answer[2];
        }
        // Leaves State alone and fires no event here; OnLinkConnected makes the same test
        // afterwards and reports the block through OnPowerBlocked.
        if (IsPowerBlocked()) {
            DevicePause(250);
            return;
        }
    } else if (Link->VendorRead(RequestPower, value, 0, answer, 1, received) && received >= 1) {
        Standby = answer[0] == 1;
    }
    if (!on)
        DevicePause(IsModelIn(model, 11, 15) ? 250 : 1000);
    // Straight to HOLD: a device coming out of (or going into) standby has no
    // sweep to report a state change for.
    State = ScanHold;
    FireEvent(OnSettingsChanged, this);
}

// Sends the same request as standby but records the answer in PowerSavePaused, so Standby stays
// false and the two states remain distinct.
void TScanner::EnterPowerSavePause()
{
    if (!Connected || Standby)
        return;
    if (DemoMode()) {
        PowerSavePaused = true;
        FireEvent(OnSettingsChanged, this);
        return;
    }
    if (PowerSavePaused || !IsModelIn(ConnectedModelIndex(), 11, 15) || !Link)
        return;
    std::uint8_t answer = 0;
    std::uint32_t received = 0;
    if (Link->VendorRead(RequestPower, 1, 0, &answer, 1, received) && received >= 1)
        PowerSavePaused = answer == 1;
    DevicePause(10);
    FireEvent(OnSettingsChanged, this);
}

// The result tells whether the instrument is connected and out of standby, not whether a pause was
// ended: models without this pause return true as well, and so does a failed request.
bool TScanner::LeavePowerSavePause()
{
    if (!Connected || Standby)
        return false;
    if (DemoMode()) {
        PowerSavePaused = false;
        FireEvent(OnSettingsChanged, this);
        return true;
    }
    if (!IsModelIn(ConnectedModelIndex(), 11, 15) || !Link)
        return true;
    std::uint8_t answer = 0;
    std::uint32_t received = 0;
    const bool ok = Link->VendorRead(RequestPower, 2, 0, &answer, 1, received);
    DevicePause(250);
    if (ok && received >= 1)
        PowerSavePaused = answer == 1;
    FireEvent(OnSettingsChanged, this);
    return true;
}

void TScanner::SetDutyCycle(double percent)
{
    // Not a number is no duty cycle; it would poison every pause after it.
    if (std::isnan(percent) || SameValue(percent, DutyCycle))
        return;
    // The lower bound of 1 keeps the division in PowerSavePauseMs away from zero.
    DutyCycle = std::clamp(percent, 1.0, 100.0);
    FireEvent(OnSettingsChanged, this);
}

// Gives the idle time that makes the sweep take up DutyCycle percent of the whole cycle. A sweep
// of 0.5 s at 25 percent gives 500 * 75 / 25 = 1500 ms, so it fills 500 of 2000 ms.
std::int32_t TScanner::PowerSavePauseMs(double sweepTime) const
{
    if (DutyCycle > 99)
        return 0;
    const double ms = std::floor(sweepTime * 1000 * (100 - DutyCycle) / DutyCycle);
    if (std::isnan(ms))
        return 0;
    // Converting a double outside the range of the integer is undefined, so the value is clamped
    // first; NaN would pass through the clamp and is caught above.
    return static_cast<std::int32_t>(std::clamp(ms,
                                                double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// NaN is refused because every ordering comparison with it is false. Other values are stored as
// given, with no range applied.
void TScanner::SetTemperatureLimit(double degrees)
{
    if (std::isnan(degrees) || SameValue(degrees, TemperatureLimit))
        return;
    TemperatureLimit = degrees;
    FireEvent(OnSettingsChanged, this);
}
