// Finding and choosing an instrument: the matching of USB ids against the
// model table, the walk over the device indexes, the choice among running
// and boot devices, and the device-change messages.

#include "LinkFakes.h"
#include "ProcessLocks.h"

#include <algorithm>
#include <string>

namespace
{

// A transport whose vendor requests answer with given bytes, for the serial
// block.
class TSerialTransport : public TFakeTransport
{
public:
    TSerialTransport(TFakeInstrument &d, std::vector<std::uint8_t> answer)
        : TFakeTransport(d), FAnswer(std::move(answer))
    {
    }
    // Records the request, then hands out the stored bytes whatever was asked. The tests can so
    // check both what was sent and how the answer is read.
    bool VendorRequest(std::int32_t, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                       bool deviceToHost, void *buffer, std::uint16_t length,
                       std::uint32_t *received) override
    {
        Asked = {request, value, index, length, deviceToHost, 0};
        // Copies no more than the caller's buffer takes or the answer holds. An 8-byte answer to a
        // 9-byte request fills 8 bytes, reports 8 and leaves the last byte as it was.
        const std::size_t n = std::min<std::size_t>(FAnswer.size(), length);
        std::copy_n(FAnswer.begin(), n, static_cast<std::uint8_t *>(buffer));
        if (received)
            *received = static_cast<std::uint32_t>(n);
        // With Succeeds false the bytes and the count are still delivered, so the return value is
        // the sole sign of failure.
        return Succeeds;
    }
    TVendorCall Asked{};
    bool Succeeds = true;

private:
    std::vector<std::uint8_t> FAnswer;
};

} // namespace

TEST(LinkDiscovery, MatchHardwareId)
{
    struct Case {
        const char *id;
        bool match;
        std::uint16_t vendor, product, revision;
        bool oldBootloader;
    };
    // The rows cover upper and lower case, running and booting devices, and ids that parse but do
    // not match. Vendor, product and revision are expected in each row, also where match is false.
    const Case cases[] = {
        {"USB\\VID_2226&PID_0005&REV_0002", false, 0x2226, 0x0005, 0x0002, false},
        {"usb\\vid_2226&pid_0034&rev_0302", true, 0x2226, 0x0034, 0x0302, false}, // model 7 runs
        {"USB\\VID_2226&PID_8018&REV_0200", true, 0x2226, 0x8018, 0x0200, false}, // model 11 boots
        {"USB\\VID_1234&PID_0033&REV_0101", false, 0x1234, 0x0033, 0x0101, false},
        // Model 7's old firmware revision: no match, but the flag is set.
        {"USB\\VID_2226&PID_0034&REV_0301", false, 0x2226, 0x0034, 0x0301, true},
    };
    for (const Case &c : cases) {
        TSweepModel m(0);
        // Starts as true so that the rows expecting false prove that the call clears the flag and
        // does not merely leave it alone.
        m.Dev().OldBootloader = true;
        std::uint16_t vendor = 0, revision = 0, product = 0;
        // The output order is vendor, revision, product, unlike the order in Case. All three have
        // the same type, so the compiler would not notice a swap.
        EXPECT_EQ(TScannerThreads::MatchHardwareId(c.id, vendor, revision, product), c.match)
            << c.id;
        EXPECT_EQ(vendor, c.vendor) << c.id;
        EXPECT_EQ(product, c.product) << c.id;
        EXPECT_EQ(revision, c.revision) << c.id;
        EXPECT_EQ(m.Dev().OldBootloader, c.oldBootloader) << c.id;
    }
    TSweepModel m(0);
    std::uint16_t vendor = 0, revision = 0, product = 0;
    EXPECT_FALSE(
        TScannerThreads::MatchHardwareId("USB\\VID_2226&PID_0034", vendor, revision, product))
        << "an id without a revision is rejected";
}

TEST(LinkDiscovery, NativeDiscoveryNeedsASupportedDevicePresent)
{
    TLinkModel m(4);
    TScannerThreads link;
    // Starts as true so that the first check shows the call writing false. The return value is
    // true in both cases; the answer is in found.
    bool found = true;
    m.Platform.HardwareIds = {"USB\\VID_1D6B&PID_0002&REV_0606"};
    EXPECT_TRUE(link.FindDriverKinds(found));
    EXPECT_FALSE(found);
    // Appended to the unsupported id, not put in its place: one supported device among others is
    // enough.
    m.Platform.HardwareIds << "USB\\VID_2226&PID_0033&REV_0101";
    EXPECT_TRUE(link.FindDriverKinds(found));
    EXPECT_TRUE(found);
    // With nothing supported present, no device is even opened.
    m.Platform.HardwareIds = {"USB\\VID_1D6B&PID_0002&REV_0606"};
    // The fake has a model 4 ready to be opened although the hardware ids do not list it. An empty
    // Opened therefore shows that the id list alone stopped the attempt.
    m.Instrument.Devices = {TLinkModel::Running(4)};
    EXPECT_FALSE(link.Connect());
    EXPECT_TRUE(m.Instrument.Opened.empty());
}

TEST(LinkDiscovery, ReadDeviceSerial)
{
    struct Case {
        int model;
        std::vector<std::uint8_t> answer;
        std::uint32_t serial;
        int address;
    };
    // Byte 0 is the marker, and bytes 5 to 8 hold the serial with the lowest byte first: 78 56 34
    // 12 reads as 0x12345678.
    const std::vector<std::uint8_t> block = {0x55, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    std::vector<std::uint8_t> notMarked = block;
    // One wrong marker byte must make the whole block count as having no serial, even though the
    // serial bytes are intact.
    notMarked[0] = 0x54;
    // Models 2 and 13 are read at 0x1000 and model 5 at 0. The last row cuts the block to 8 bytes,
    // and a short answer must give serial 0.
    const Case cases[] = {
        {2, block, 0x12345678, 0x1000},
        {5, block, 0x12345678, 0},
        {5, notMarked, 0, 0},
        {13, std::vector<std::uint8_t>(block.begin(), block.end() - 1), 0, 0x1000},
    };
    for (const Case &c : cases) {
        TFakeInstrument d;
        TSerialTransport io(d, c.answer);
        EXPECT_EQ(TScannerThreads::ReadDeviceSerial(io, 3, c.model), c.serial) << c.model;
        // Checks the request itself: nine bytes towards the host at index 0, with the model's
        // address as the value.
        EXPECT_EQ(std::vector<int>({io.Asked.Request, io.Asked.Value, io.Asked.Index,
                                    io.Asked.Length, io.Asked.In}),
                  std::vector<int>({3, c.address, 0, 9, 1}))
            << c.model;
    }
    TFakeInstrument d;
    TSerialTransport io(d, block);
    // The block is valid and complete here, so the 0 can come only from the failed request.
    io.Succeeds = false;
    EXPECT_EQ(TScannerThreads::ReadDeviceSerial(io, 3, 2), 0u);
}

// Runs each row through a fresh model and link, and compares the outcome, the callbacks in order,
// the model afterwards and the handles left open.
TEST(LinkDiscovery, ConnectChoosesTheDevice)
{
    using U = TLinkModel;
    struct Case {
        const char *what;
        int model;
        bool autoDetect;
        std::uint32_t serial;
        std::vector<TFakeUsbDevice> devices;
        // Device index at which opening fails; -1 lets every open succeed.
        int openFailsAt;
        // The two differ on purpose: result is also true when a boot device was found or the model
        // was switched, while the link is not yet connected.
        bool result, connected;
        int chosen; // device index the link keeps; -1 none
        int modelAfter;
        // The callbacks in the order they came, each name followed by a space; empty when none may
        // fire.
        const char *events;
    };
    // In the first row indexes 0 and 1 are both candidates for model 7. The exact match at 1 is
    // chosen although 0 comes earlier, and the handle of 0 must be closed again.
    const Case cases[] = {
        {"the device of the current model wins over one of its family",
         7,
         false,
         0,
         {U::Running(5), U::Running(7)},
         -1,
         true,
         true,
         1,
         7,
         "before connected "},
        {"a running device with another serial is not listed",
         4,
         false,
         1234,
         {U::Running(4, 99), U::Running(4, 1234)},
         -1,
         true,
         true,
         1,
         4,
         "before connected "},
        {"a boot device is listed without a serial check and gets its firmware",
         4,
         false,
         1234,
         {U::Booting(4)},
         -1,
         true,
         false,
         -1,
         4,
         ""},
        {"a boot device of the own family beats a running one of a foreign family",
         11,
         true,
         0,
         {U::Running(4), U::Booting(12)},
         -1,
         true,
         false,
         -1,
         11,
         ""},
        {"a running device of another model of the group 11..15 connects at once",
         11,
         false,
         0,
         {U::Running(13)},
         -1,
         true,
         true,
         0,
         13,
         "before connected "},
        {"a running device of another model switches the model and stays disconnected",
         11,
         true,
         0,
         {U::Running(4)},
         -1,
         true,
         false,
         -1,
         4,
         "model "},
        {"a model that may not serve the current one is not listed",
         4,
         false,
         0,
         {U::Running(5)},
         -1,
         false,
         false,
         -1,
         4,
         ""},
        {"a failing open ends the walk",
         4,
         false,
         0,
         {U::Running(4), U::Running(4)},
         1,
         true,
         true,
         0,
         4,
         "before connected "},
        {"nothing found", 4, false, 0, {U::Running(4)}, 0, false, false, -1, 4, ""},
    };
    for (const Case &c : cases) {
        TLinkModel m(c.model);
        m.Dev().AutoDetect = c.autoDetect;
        m.Dev().AnalyzerSerial = c.serial;
        m.Instrument.Devices = c.devices;
        m.Instrument.OpenFailsAt = c.openFailsAt;
        std::string events;
        // Declared after the model and the event string, so it is destroyed before them and its
        // callbacks never refer to a string that is gone.
        TScannerThreads link;
        link.OnBeforeStart = [&](void *) { events += "before "; };
        link.OnConnected = [&](void *) { events += "connected "; };
        link.OnModelChanged = [&](void *) { events += "model "; };
        EXPECT_EQ(link.Connect(), c.result) << c.what;
        EXPECT_EQ(link.IsConnected(), c.connected) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(m.Dev().ModelIndex, c.modelAfter) << c.what;
        // The fake's handles are the device indexes, so the handle can be compared with chosen
        // directly.
        EXPECT_EQ(link.DeviceHandle(), c.chosen) << c.what;
        // Every device opened during the walk is closed again, but the chosen.
        std::lock_guard<std::mutex> lock(m.Instrument.M);
        std::vector<std::int32_t> open = m.Instrument.Opened, closed = m.Instrument.Closed;
        // Sorted because the order of closing is not part of what is checked.
        std::sort(closed.begin(), closed.end());
        // Takes at most one open per listed device, which leaves later opens out of the
        // comparison. The minimum keeps the range valid when the walk ended early and fewer were
        // opened.
        std::vector<std::int32_t> enumerated(
            open.begin(), open.begin() + std::min<std::size_t>(open.size(), c.devices.size()));
        std::vector<std::int32_t> expectClosed;
        // With chosen at -1 no handle is excluded, so everything the walk opened must have been
        // closed. With 0 and 1 opened and 1 chosen, just 0 is expected.
        for (std::int32_t h : enumerated)
            if (h != c.chosen)
                expectClosed.push_back(h);
        std::sort(expectClosed.begin(), expectClosed.end());
        EXPECT_EQ(closed, expectClosed) << c.what;
    }
}

TEST(LinkDiscovery, ADeviceHeldByAnotherProcessIsSkipped)
{
    TLinkModel m(4);
    m.Instrument.Devices = {TLinkModel::Running(4), TLinkModel::Running(4)};
    // Takes the lock named after device index 0 and keeps it for the whole test, standing in for
    // the other process. It has to exist before Connect walks the devices.
    const auto held = CreateDeviceInstanceMutex(QStringLiteral("0"));
    ASSERT_TRUE(held);
    TScannerThreads link;
    ASSERT_TRUE(link.Connect());
    EXPECT_EQ(link.DeviceName(), "1");
    std::lock_guard<std::mutex> lock(m.Instrument.M);
    // The lock is tried before the device is opened: index 0 must not show up even as opened and
    // closed again.
    EXPECT_EQ(std::count(m.Instrument.Opened.begin(), m.Instrument.Opened.end(), 0), 0);
    // The chosen device's own lock is held while it is open.
    EXPECT_FALSE(CreateDeviceInstanceMutex(QStringLiteral("1")));
}

TEST(LinkDiscovery, DeviceChangesConnectOrStartTheModuleSearch)
{
    TLinkModel m(4);
    TScannerThreads link;
    ASSERT_TRUE(m.Platform.HotPlug) << "native links listen for hot-plug events";
    // An arrival with nothing supported present: maybe a calibration module.
    m.Platform.HotPlug(true);
    // The notice is handled through the event loop, so the test pumps until the count changes
    // instead of checking it at once.
    ASSERT_TRUE(PumpUntil([&] { return m.Services.ModuleSearches == 1; }));
    // An analyzer arrives and connects.
    m.Instrument.Change([&] { m.Instrument.Devices = {TLinkModel::Running(4)}; });
    m.Platform.HotPlug(true);
    // This arrival connects and starts no module search; otherwise the exact counts that follow
    // would be one too high.
    ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }));
    // A further arrival while connected.
    m.Platform.HotPlug(true);
    ASSERT_TRUE(PumpUntil([&] { return m.Services.ModuleSearches == 2; }));
    // Called directly and not through the platform, so the search count can be checked without
    // pumping. A removal starts a search even while the link stays connected.
    EXPECT_TRUE(link.ThreadsWndProc(LinkMsgBridgeHotPlug, DeviceRemoveComplete));
    EXPECT_EQ(m.Services.ModuleSearches, 3);
    EXPECT_TRUE(link.ThreadsWndProc(LinkMsgDeviceChange, 0x0007)) << "other notices: nothing";
    // The return value tells whether the message kind is one the link handles, not whether
    // anything was done: this one returns true without effect, and the unknown 0x400 below returns
    // false.
    EXPECT_TRUE(link.ThreadsWndProc(LinkMsgPowerBroadcast, 4));
    EXPECT_FALSE(link.ThreadsWndProc(0x400, 0));
    // Still 3, so neither the other notices nor the unknown message started a search.
    EXPECT_EQ(m.Services.ModuleSearches, 3);
    EXPECT_TRUE(link.IsConnected());
}

TEST(LinkDiscovery, DeviceIdsAndRequest14)
{
    TLinkModel m(12);
    // The revision is the loaded one of model 12, so Connect takes the device as running and
    // connects to it.
    m.Instrument.Devices = {{0x2226, 0x8018, TDevice::GetLoadedRevision(12), 0}};
    TScannerThreads link;
    std::uint16_t vendor = 0, product = 0;
    link.GetDeviceIds(vendor, product);
    EXPECT_EQ(std::vector<int>({vendor, product}), std::vector<int>({0x2226, 0x0018}))
        << "disconnected: the boot ids of the current model";
    // No device is connected yet, so this call must send nothing.
    link.SendRequest14();
    ASSERT_TRUE(link.Connect());
    // Once connected, the ids are those of the device itself, and the product changes from 0x0018
    // to 0x8018.
    link.GetDeviceIds(vendor, product);
    EXPECT_EQ(std::vector<int>({vendor, product}), std::vector<int>({0x2226, 0x8018}));

    // The one call of the three that goes out: a device is connected and the old-bootloader flag
    // is not set.
    link.SendRequest14();
    m.Dev().OldBootloader = true;
    link.SendRequest14();
    std::lock_guard<std::mutex> lock(m.Instrument.M);
    // An assertion that ends the test, because back() below needs at least one recorded call.
    ASSERT_EQ(std::count_if(m.Instrument.Vendor.begin(), m.Instrument.Vendor.end(),
                            [](const TVendorCall &v) { return v.Request == 14; }),
              1)
        << "sent once: not without a device, not with the old bootloader";
    // Taking the last call also shows that no other vendor request followed request 14.
    const TVendorCall &v = m.Instrument.Vendor.back();
    // The request carries no data and is marked as device to host; handle 0 is the index of the
    // connected device.
    EXPECT_EQ(std::vector<int>({v.Value, v.Index, v.Length, v.In, v.Handle}),
              std::vector<int>({0, 0, 0, 1, 0}));
}
