// The scanner's vendor requests and the power logic built on them, against a
// link that records each request and answers from a script.

#include "SweepFixture.h"

#include <cstring>
#include <zlib.h>

namespace
{

// A connected scanner whose waits are recorded instead of slept.
struct TRequestModel : TSweepModel {
    // Saves the global DevicePause before the body replaces it, so the destructor can put it back.
    explicit TRequestModel(int model) : TSweepModel(model), FPause(DevicePause)
    {
        Scanner->Connected = true;
        Scanner->Standby = false;
        // Counts the notifications, which is how the tests tell a real change from a call that
        // altered nothing.
        Scanner->OnSettingsChanged = [this](void *) { ++Changes; };
        // The hook is global and captures this model, so it must not outlive it. Two models alive
        // at once would have to end in reverse order for the right hook to return.
        DevicePause = [this](int ms) { Sleeps.push_back(ms); };
    }
    ~TRequestModel() { DevicePause = FPause; }
    // Request, wValue, wIndex, length, direction IN of request k.
    std::vector<int> Request(std::size_t k) const
    {
        const auto &r = Link.Requests.at(k);
        return {r.Request, r.Value, r.Index, r.Length, r.In};
    }

    int Changes = 0;
    std::vector<int> Sleeps;

private:
    std::function<void(int)> FPause;
};

// Low byte first, as the block stores its numbers. The caller makes sure that at + 1 lies inside
// the buffer.
void Put16(std::vector<std::uint8_t> &b, int at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t> &b, int at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// An identity block laid out by hand, its CRC from zlib.
std::vector<std::uint8_t> IdBlock(std::uint16_t vendor, std::uint16_t product, std::uint16_t did)
{
    // Bytes not written below stay zero but still count in the CRC.
    std::vector<std::uint8_t> b(64, 0);
    Put32(b, 0, 0xAA551209);
    Put16(b, 4, vendor);
    Put16(b, 6, product);
    // Eight characters without the closing zero, filling bytes 8 to 15 up to the next field.
    std::memcpy(b.data() + 8, "00012345", 8);
    Put16(b, 16, did);
    // Has to come last: the CRC covers bytes 0 to 59 and is stored behind them, so a field written
    // later would make the block invalid.
    Put32(b, 60, static_cast<std::uint32_t>(crc32(0L, b.data(), 60)));
    return b;
}

} // namespace

TEST(DeviceRequests, MemoryReadsAndWritesSplitTheAddress)
{
    TRequestModel m(4);
    TScanner &s = *m.Scanner;
    // Five bytes for a request of eight, so the result must be the number received and not the
    // number asked for.
    m.Link.Answers = {{1, 2, 3, 4, 5}};
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(s.ReadDeviceMemory(0x000F7FC0, 8, buffer), 5);
    // The low 16 bits of the address travel in wValue and the high 16 in wIndex: 0x000F7FC0
    // becomes 0x7FC0 and 0x000F. Reading is request 3, writing request 5.
    EXPECT_EQ(m.Request(0), (std::vector<int>{3, 0x7FC0, 0x000F, 8, 1}));
    EXPECT_EQ(buffer[4], 5);

    const std::uint8_t data[3] = {9, 8, 7};
    s.WriteDeviceMemory(0x00123456, 3, data);
    EXPECT_EQ(m.Request(1), (std::vector<int>{5, 0x3456, 0x0012, 3, 0}));
    EXPECT_EQ(m.Link.Requests[1].Data, (std::vector<std::uint8_t>{9, 8, 7}));

    // A count a control transfer cannot carry is refused, not truncated.
    EXPECT_EQ(s.ReadDeviceMemory(0, 0x10000, buffer), 0);
    s.Connected = false;
    EXPECT_EQ(s.ReadDeviceMemory(0, 8, buffer), 0);
    s.WriteDeviceMemory(0, 3, data);
    // Still the two requests from above, so the oversized read and both calls without a connection
    // sent nothing.
    EXPECT_EQ(m.Link.Requests.size(), 2u);
}

TEST(DeviceRequests, IdentityBlock)
{
    // choice and did are the expected results. The USB ids give a first choice, which a valid
    // block with a known vendor overrides; the revision comes from any valid block.
    struct Case {
        const char *what;
        std::uint16_t usbVendor, usbProduct;
        std::vector<std::uint8_t> block;
        std::uint32_t choice;
        std::uint16_t did;
    };
    const std::uint16_t boot = TDevice::GetBootRevision(7); // 0x0300
    std::vector<std::uint8_t> badCrc = IdBlock(0x36BF, 0x0034, 0x0123);
    // Changed after the CRC was stored, so only the checksum can reveal it.
    badCrc[16] ^= 1;
    std::vector<std::uint8_t> shortBlock = IdBlock(0x2226, 0, 9);
    // 63 bytes, one less than requested.
    shortBlock.pop_back();
    const Case cases[] = {
        {"a valid block decides", 0x2226, 0x8034, IdBlock(0x36BF, 0x0034, 0x0123), 2, 0x0123},
        {"vendor 0x397B", 0x2226, 0x0034, IdBlock(0x397B, 0x0034, 0x0007), 3, 0x0007},
        {"the second product-id set", 0x2226, 0x0034, IdBlock(0x2226, 0x8001, 0x0010), 1, 0x0010},
        {"an unknown vendor keeps the choice of the USB ids", 0x2226, 0x8034,
         IdBlock(0x1234, 0x0034, 0x0321), 1, 0x0321},
        {"an erased block counts as absent", 0x2226, 0x8001, std::vector<std::uint8_t>(64, 0xFF), 1,
         boot},
        {"a block with a wrong CRC counts as absent", 0x2226, 0x0001, badCrc, 0, boot},
        {"a short block counts as absent", 0x36BF, 0x0034, shortBlock, 2, boot},
    };
    for (const Case &c : cases) {
        TRequestModel m(7);
        // Both fields start with values from an earlier device, so a result that was not written
        // shows as 3 or 0xBEEF.
        m.Dev().UsbVendorChoice = 3;
        m.Dev().DidRevision = 0xBEEF;
        m.Link.VendorId = c.usbVendor;
        m.Link.ProductId = c.usbProduct;
        m.Link.Answers = {c.block};
        m.Scanner->ReadDeviceIdBlock();
        ASSERT_EQ(m.Link.Requests.size(), 1u) << c.what;
        EXPECT_EQ(m.Request(0), (std::vector<int>{3, 0x7FC0, 0x000F, 64, 1})) << c.what;
        EXPECT_EQ(m.Dev().UsbVendorChoice, c.choice) << c.what;
        EXPECT_EQ(m.Dev().DidRevision, c.did) << c.what;
    }
    TRequestModel m(7);
    m.Scanner->Connected = false;
    m.Scanner->ReadDeviceIdBlock();
    EXPECT_TRUE(m.Link.Requests.empty());
}

// Only some models are told about connecting and closing, and neither a demo device nor an old
// bootloader is. The same request 15 serves both, with 1 for connected and 0 for closing.
TEST(DeviceRequests, ConnectAndShutdownNotices)
{
    struct Case {
        int model;
        bool demo, oldBootloader;
        bool sent;
    };
    const Case cases[] = {{7, false, false, true},  {9, false, false, true},
                          {12, false, false, true}, {17, false, false, true},
                          {8, false, false, false}, {4, false, false, false},
                          {12, true, false, false}, {12, false, true, false}};
    for (const Case &c : cases) {
        TRequestModel m(c.model);
        m.Dev().DemoMode = c.demo;
        m.Dev().OldBootloader = c.oldBootloader;
        m.Scanner->NotifyDeviceConnected();
        m.Scanner->NotifyDeviceClosing();
        ASSERT_EQ(m.Link.Requests.size(), c.sent ? 2u : 0u) << c.model;
        if (c.sent) {
            EXPECT_EQ(m.Request(0), (std::vector<int>{15, 1, 0, 0, 0}));
            EXPECT_EQ(m.Request(1), (std::vector<int>{15, 0, 0, 0, 0}));
        }
    }
}

TEST(DeviceRequests, PowerStateQuery)
{
    struct Case {
        int model;
        std::vector<std::uint8_t> answer;
        int length;
        bool standby;
        int status, source;
    };
    // Starting from standby off, status 0x40, source 1.
    const Case cases[] = {
        {9, {1, 0x02, 2}, 3, true, 0x02, 2}, {8, {0, 0x03, 0}, 3, false, 0x03, 0},
        {9, {1, 0x02, 7}, 3, true, 0x02, 1}, // no such source: kept
        {9, {1, 0x02}, 3, false, 0x40, 1},   // short answer: nothing changes
        {12, {1}, 1, true, 0x40, 1},         {12, {}, 1, false, 0x40, 1},
    };
    for (const Case &c : cases) {
        TRequestModel m(c.model);
        TScanner &s = *m.Scanner;
        s.PowerStatus = 0x40;
        s.PowerSource = 1;
        m.Link.Answers = {c.answer};
        EXPECT_EQ(s.GetPowerStatusBits(), c.status) << c.model;
        EXPECT_EQ(m.Request(0), (std::vector<int>{18, 0, 0, c.length, 1})) << c.model;
        EXPECT_EQ(s.Standby, c.standby) << c.model;
        EXPECT_EQ(s.PowerSource, c.source) << c.model;
    }
    // The demo device reports fixed values, standby off, status 3 and source 1, without any
    // transfer.
    TRequestModel m(9);
    m.Dev().DemoMode = true;
    m.Scanner->Standby = true;
    m.Scanner->QueryPowerState();
    EXPECT_FALSE(m.Scanner->Standby);
    EXPECT_EQ(m.Scanner->PowerStatus, 3);
    EXPECT_EQ(m.Scanner->PowerSource, 1);
    EXPECT_TRUE(m.Link.Requests.empty());
}

TEST(DeviceRequests, PowerSource)
{
    {
        TRequestModel m(9);
        TScanner &s = *m.Scanner;
        s.PowerSource = 1;
        s.SetPowerSource(1);
        EXPECT_TRUE(m.Link.Requests.empty()) << "unchanged";
        EXPECT_EQ(m.Changes, 0);
        // The answer has the form of the power state query, and its status and source are taken
        // over at once.
        m.Link.Answers = {{0, 0x01, 2}};
        s.SetPowerSource(2);
        // The code sent is not the source number: source 2 is asked for with 4 and source 0 with
        // 3.
        EXPECT_EQ(m.Request(0), (std::vector<int>{18, 4, 0, 3, 1}));
        EXPECT_EQ(m.Sleeps, (std::vector<int>{1000}));
        EXPECT_EQ(s.PowerSource, 2);
        EXPECT_EQ(s.PowerStatus, 1);
        EXPECT_EQ(m.Changes, 1);
        m.Link.Answers = {{0, 0x01, 0}};
        s.SetPowerSource(0);
        EXPECT_EQ(m.Request(1), (std::vector<int>{18, 3, 0, 3, 1}));
    }
    TRequestModel m(4);
    m.Scanner->SetPowerSource(2);
    EXPECT_TRUE(m.Link.Requests.empty()) << "only models 8 and 9 have a power source";
    EXPECT_EQ(m.Changes, 0);
}

// On models 8 and 9, source 0 blocks whatever the status says, and source 1 blocks when bit 0 of
// the status is clear, as 0x02 against 0x03 shows. Source 2 passes even with status 0. Other
// models and the demo device are not blocked.
TEST(DeviceRequests, PowerBlocked)
{
    struct Case {
        int model;
        bool demo;
        int source, status;
        bool blocked;
    };
    const Case cases[] = {{9, false, 1, 0x02, true},  {9, false, 1, 0x03, false},
                          {9, false, 2, 0x00, false}, {8, false, 0, 0x03, true},
                          {4, false, 0, 0x00, false}, {9, true, 0, 0x00, false}};
    for (const Case &c : cases) {
        TRequestModel m(c.model);
        m.Dev().DemoMode = c.demo;
        m.Scanner->PowerSource = c.source;
        m.Scanner->PowerStatus = static_cast<std::uint8_t>(c.status);
        EXPECT_EQ(m.Scanner->IsPowerBlocked(), c.blocked) << c.model << " " << c.source;
    }
}

TEST(DeviceRequests, DeviceStandby)
{
    struct Case {
        const char *what;
        int model;
        bool on;
        std::vector<std::uint8_t> answer;
        std::vector<int> request, sleeps;
        bool standby;
        // Expected together: the scanner goes to hold and one change is reported, or neither
        // happens.
        bool holdAndEvent;
    };
    const Case cases[] = {
        {"off, model 12", 12, false, {0}, {18, 2, 0, 1, 1}, {250}, false, true},
        {"off, model 4", 4, false, {0}, {18, 2, 0, 1, 1}, {1000}, false, true},
        {"on, model 4", 4, true, {1}, {18, 1, 0, 1, 1}, {}, true, true},
        {"off, model 9, source usable",
         9,
         false,
         {0, 0x03, 1},
         {18, 2, 0, 3, 1},
         {1000},
         false,
         true},
        {"off, model 9, power blocked",
         9,
         false,
         {0, 0x02, 1},
         {18, 2, 0, 3, 1},
         {250},
         false,
         false},
    };
    for (const Case &c : cases) {
        TRequestModel m(c.model);
        TScanner &s = *m.Scanner;
        // Starts from the opposite state, since a call that changes nothing returns without a
        // request.
        s.Standby = !c.on;
        // A running scan, so that the move to hold can be seen.
        s.State = ScanMeas;
        m.Link.Answers = {c.answer};
        s.SetDeviceStandby(c.on);
        ASSERT_EQ(m.Link.Requests.size(), 1u) << c.what;
        EXPECT_EQ(m.Request(0), c.request) << c.what;
        EXPECT_EQ(m.Sleeps, c.sleeps) << c.what;
        EXPECT_EQ(s.Standby, c.standby) << c.what;
        EXPECT_EQ(s.State, c.holdAndEvent ? ScanHold : ScanMeas) << c.what;
        EXPECT_EQ(m.Changes, c.holdAndEvent ? 1 : 0) << c.what;
    }
    TRequestModel m(4);
    m.Scanner->Standby = true;
    m.Scanner->SetDeviceStandby(true);
    EXPECT_TRUE(m.Link.Requests.empty()) << "unchanged";
    m.Dev().DemoMode = true;
    m.Scanner->SetDeviceStandby(false);
    EXPECT_FALSE(m.Scanner->Standby);
    EXPECT_EQ(m.Changes, 1);
    EXPECT_TRUE(m.Link.Requests.empty());
}

TEST(DeviceRequests, PowerSavePause)
{
    {
        TRequestModel m(12);
        TScanner &s = *m.Scanner;
        // One answer for entering standby and one for leaving it, which is what the pause is made
        // of.
        m.Link.Answers = {{1}, {0}};
        s.EnterPowerSavePause();
        EXPECT_TRUE(s.PowerSavePaused);
        s.EnterPowerSavePause(); // already paused: no second request
        EXPECT_TRUE(s.LeavePowerSavePause());
        EXPECT_FALSE(s.PowerSavePaused);
        ASSERT_EQ(m.Link.Requests.size(), 2u);
        EXPECT_EQ(m.Request(0), (std::vector<int>{18, 1, 0, 1, 1}));
        EXPECT_EQ(m.Request(1), (std::vector<int>{18, 2, 0, 1, 1}));
        // 10 ms after entering and 250 ms after leaving, the wait model 12 also has when standby
        // is switched off directly.
        EXPECT_EQ(m.Sleeps, (std::vector<int>{10, 250}));
        EXPECT_EQ(m.Changes, 2);
    }
    {
        TRequestModel m(4);
        m.Scanner->EnterPowerSavePause();
        EXPECT_FALSE(m.Scanner->PowerSavePaused) << "other models never pause";
        EXPECT_TRUE(m.Scanner->LeavePowerSavePause());
        EXPECT_TRUE(m.Link.Requests.empty());
        m.Scanner->Standby = true;
        // The result tells whether the device is awake. Without a pause to leave, a standby
        // switched on by other means stays on, and false is returned.
        EXPECT_FALSE(m.Scanner->LeavePowerSavePause());
    }
    TRequestModel m(4);
    m.Dev().DemoMode = true;
    m.Scanner->EnterPowerSavePause();
    EXPECT_TRUE(m.Scanner->PowerSavePaused) << "the demo device pauses on every model";
    EXPECT_TRUE(m.Link.Requests.empty());
}

TEST(DeviceRequests, DutyCyclePauseAndTemperatureLimit)
{
    TRequestModel m(4);
    TScanner &s = *m.Scanner;
    struct Pause {
        double duty, sweep;
        int ms;
    };
    // The pause fills the rest of the duty cycle: sweep x (100 / duty - 1), with the sweep in
    // seconds. 0.2 s at 25 % gives 0.2 x 3 = 600 ms. At 99.5 % about 1 ms would be left, and 0 is
    // returned. The last case exceeds an int and stops at its largest value.
    for (const Pause &p : {Pause{50, 0.2, 200}, Pause{25, 0.2, 600}, Pause{99.5, 0.2, 0},
                           Pause{1, 1e9, 2147483647}}) {
        s.DutyCycle = p.duty;
        EXPECT_EQ(s.PowerSavePauseMs(p.sweep), p.ms) << p.duty;
    }
    struct Duty {
        double set, stored;
        int changes;
    };
    s.DutyCycle = 50;
    // Values are limited to 1 to 100 before they are compared, so 150 is a change to 100 while the
    // 100 after it reports nothing. NaN leaves both the value and the count alone. The rows depend
    // on their order, as each starts from the value the last one stored.
    for (const Duty &d : {Duty{0.5, 1.0, 1}, Duty{150, 100.0, 2}, Duty{100, 100.0, 2},
                          Duty{std::nan(""), 100.0, 2}}) {
        s.SetDutyCycle(d.set);
        EXPECT_EQ(s.DutyCycle, d.stored) << d.set;
        EXPECT_EQ(m.Changes, d.changes) << d.set;
    }
    s.SetTemperatureLimit(60.0);
    // The count stays at 2, so 60 is the limit the scanner already had.
    EXPECT_EQ(m.Changes, 2);
    s.SetTemperatureLimit(-300.0);
    EXPECT_EQ(s.TemperatureLimit, -300.0) << "no limits";
    EXPECT_EQ(m.Changes, 3);
}
