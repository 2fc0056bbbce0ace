// Finding the instruments: which discovery applies, the matching of a
// device's USB ids against the model table, the walk over the device
// indexes, and the serial number a running device reports.
//
// On this platform every transport addresses its devices by index: the
// demo emulation, the bridge, and native USB through libusb, whose present
// supported devices are numbered in enumeration order.

#include "DeviceDM.h"
#include "ProcessLocks.h"
#include "ScannerThreads.h"

namespace
{

// The hexadecimal number (up to four digits) starting at at; 0 when no
// digit is there.
std::uint16_t HexAfter(const QString &text, qsizetype at)
{
    std::uint16_t value = 0;
    for (qsizetype i = at; i < text.size() && i < at + 4; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only upper-case letters count as digits, so the caller has to upper-case the text first,
        // as MatchHardwareId does.
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Each digit moves the earlier ones up four bits: "0301" goes 0x0, 0x03, 0x030, 0x0301.
        value = static_cast<std::uint16_t>(value << 4 | digit);
    }
    return value;
}

} // namespace

// The default vendor id fits every model, so a vendor match alone does not tell models apart.
bool MatchesModelVendorId(std::uint16_t vendorId, int modelIndex)
{
    return vendorId == TDevice::GetBootVendorId(modelIndex) ||
           vendorId == TDevice::GetDefaultVendorId();
}

bool MatchesModelProductId(std::uint16_t productId, int modelIndex)
{
    const std::uint16_t boot = TDevice::GetBootProductId(modelIndex);
    // The product id may also come with its top bit set: a boot id of 0x0123 would match 0x0123
    // and 0x8123.
    return productId == boot || productId == (boot | 0x8000);
}

namespace
{

// The revision a device of the model reports with its old firmware; false
// for models without one.
bool OldBootloaderRevision(int modelIndex, std::uint16_t &old)
{
    switch (modelIndex) {
    case 7:
    case 9:
    case 12:
        old = 0x0301;
        break;
    case 11:
        old = 0x0201;
        break;
    case 13:
        old = 0x0401;
        break;
    case 14:
        old = 0x0501;
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

// Sets or clears the flag for a model that has an old revision; for other models, or without a
// Device, the flag keeps its value.
void CheckOldBootloader(int modelIndex, std::uint16_t revision)
{
    std::uint16_t old = 0;
    if (Device && OldBootloaderRevision(modelIndex, old))
        Device->OldBootloader = revision == old;
}

// False means only that the platform offers no list of hardware ids. With a list the result is
// true even when nothing matched, so the caller must look at indexAddressed as well.
bool TScannerThreads::FindDriverKinds(bool &indexAddressed)
{
    indexAddressed = false;
    if (Device->DemoMode || Device->RemoteUSBEnable) {
        indexAddressed = true;
        return true;
    }
    const auto &ids = LinkPlatform().HardwareIds;
    if (!ids)
        return false;
    // Stopping at the first match also keeps Device->OldBootloader as that id left it, since
    // MatchHardwareId clears the flag on each call.
    for (const QString &id : ids()) {
        std::uint16_t vendorId, revision, productId;
        if (MatchHardwareId(id, vendorId, revision, productId)) {
            indexAddressed = true;
            break;
        }
    }
    return true;
}

bool TScannerThreads::MatchHardwareId(const QString &hardwareId, std::uint16_t &vendorId,
                                      std::uint16_t &revision, std::uint16_t &productId)
{
    if (Device)
        Device->OldBootloader = false;
    const QString text = hardwareId.toUpper();
    const qsizetype vid = text.indexOf(QLatin1String("VID_"));
    const qsizetype pid = text.indexOf(QLatin1String("PID_"));
    const qsizetype rev = text.indexOf(QLatin1String("REV_"));
    // Without all three tags the output parameters stay unwritten; past this point they are filled
    // even when the result is false.
    if (vid < 0 || pid < 0 || rev < 0)
        return false;
    vendorId = HexAfter(text, vid + 4);
    productId = HexAfter(text, pid + 4);
    revision = HexAfter(text, rev + 4);
    // A model whose ids fit but whose revision does not is passed over, because a later model may
    // share the ids.
    for (int m = 0; m < TDevice::GetModelCount(); ++m) {
        if (!MatchesModelVendorId(vendorId, m) || !MatchesModelProductId(productId, m))
            continue;
        if (revision != TDevice::GetLoadedRevision(m))
            CheckOldBootloader(m, revision);
        if (revision == TDevice::GetBootRevision(m) || revision == TDevice::GetLoadedRevision(m))
            return true;
    }
    return false;
}

// Copies what the search needs out of the device, so that ListDevices takes its criteria from this
// snapshot and not from Device.
TDeviceSearch TDeviceSearch::FromDevice(const TDevice &device)
{
    TDeviceSearch search;
    search.Demo = device.DemoMode;
    search.Remote = device.RemoteUSBEnable;
    search.AnalyzerSerial = device.AnalyzerSerial;
    for (int m = 0; m < TDevice::GetModelCount(); ++m)
        search.Compatible.push_back(device.IsCompatibleModel(m));
    return search;
}

TDeviceList TScannerThreads::ListDevices(TAbstractUSBIO &io, const TDeviceSearch &search,
                                         const std::atomic<bool> *cancel)
{
    TDeviceList list;
    for (int i = 0; i <= MaxDeviceIndex; ++i) {
        // Checked once per index; a cancelled walk still returns the devices found so far, with
        // their handles open.
        if (cancel && *cancel)
            break;
        TDevInfo info;
        info.DeviceName = QByteArray::number(i);
        const QString name = QString::fromLatin1(info.DeviceName);
        // The instance mutex is taken before the device is opened, so an instrument held by
        // another process is left alone. Remote devices get none.
        if (!search.Remote) {
            info.Mutex =
                search.Demo ? CreateDemoInstanceMutex(name) : CreateDeviceInstanceMutex(name);
            if (!info.Mutex)
                continue; // another process has it
        }
        // A failed Open ends the whole walk, while a handle of -1 skips just this index.
        if (!io.Open(info.Handle, info.DeviceName.constData(), true))
            break;
        if (info.Handle.Handle == -1)
            continue;
        std::uint16_t vendorId = 0, productId = 0, revision = 0;
        bool listed = false;
        if (io.CheckDevice(info.Handle.Handle) &&
            io.GetDeviceIDs(info.Handle.Handle, vendorId, productId, revision)) {
            info.VendorId = vendorId;
            info.ProductId = productId;
            for (int m = 0; m < TDevice::GetModelCount() && !listed; ++m) {
                // A model beyond the end of Compatible counts as not compatible.
                if (!MatchesModelVendorId(vendorId, m) || !MatchesModelProductId(productId, m) ||
                    static_cast<std::size_t>(m) >= search.Compatible.size() ||
                    !search.Compatible[static_cast<std::size_t>(m)])
                    continue;
                std::uint16_t old = 0;
                if (revision != TDevice::GetLoadedRevision(m) && OldBootloaderRevision(m, old))
                    list.OldBootloader = revision == old;
                info.ModelIndex = m;
                // Called only for a device with the loaded revision and when a particular serial
                // is wanted, so no other device is sent the serial request. A failed read gives 0,
                // which never equals a wanted serial.
                const auto serial = [&] {
                    return search.Demo ? search.AnalyzerSerial
                                       : ReadDeviceSerial(io, info.Handle.Handle, m);
                };
                if (revision == TDevice::GetLoadedRevision(m) &&
                    (search.AnalyzerSerial == 0 || serial() == search.AnalyzerSerial)) {
                    // The open handle and the mutex move into the list with the entry; info must
                    // not be used afterwards, and listed ends the model loop and skips the close
                    // below.
                    list.Running.push_back(std::move(info));
                    listed = true;
                } else if (revision == TDevice::GetBootRevision(m)) {
                    // A device in its boot state is listed without a serial check.
                    list.Boot.push_back(std::move(info));
                    listed = true;
                }
            }
        }
        // The handle is closed before the mutex is released, so that another process obtaining the
        // mutex does not find the device still open here.
        if (!listed) {
            io.Close(info.Handle);
            info.Mutex.reset();
        }
    }
    return list;
}

// Replaces the contents of both vectors; Device and FCurrent must be set.
void TScannerThreads::EnumerateByIndex(std::vector<TDevInfo> &running, std::vector<TDevInfo> &boot)
{
    TDeviceList list = ListDevices(*FCurrent, TDeviceSearch::FromDevice(*Device));
    Device->OldBootloader = list.OldBootloader;
    running = std::move(list.Running);
    boot = std::move(list.Boot);
}

std::uint32_t TScannerThreads::GetDeviceSerial(std::int32_t handle, int modelIndex)
{
    if (Device->DemoMode)
        return Device->AnalyzerSerial;
    return ReadDeviceSerial(*FCurrent, handle, modelIndex);
}

std::uint32_t TScannerThreads::ReadDeviceSerial(TAbstractUSBIO &io, std::int32_t handle,
                                                int modelIndex)
{
    const std::uint32_t address = modelIndex >= 4 && modelIndex <= 9 ? 0 : 0x1000;
    std::uint8_t block[9] = {};
    std::uint32_t received = 0;
    // The address travels in two halves, the low 16 bits as the request's value and the high 16
    // bits as its index.
    if (!io.VendorRequest(handle, 3, static_cast<std::uint16_t>(address),
                          static_cast<std::uint16_t>(address >> 16), true, block, sizeof block,
                          &received))
        return 0;
    // A short answer or a wrong first byte counts as no serial, reported as 0.
    if (received != sizeof block || block[0] != 0x55)
        return 0;
    // The serial is stored least significant byte first: 78 56 34 12 (hex) gives 0x12345678.
    return std::uint32_t(block[5]) | std::uint32_t(block[6]) << 8 | std::uint32_t(block[7]) << 16 |
           std::uint32_t(block[8]) << 24;
}
