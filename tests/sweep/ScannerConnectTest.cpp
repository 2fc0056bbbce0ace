// The connection sequence: over a recording link for the instrument's
// answers model by model (power state, serial, warm-up and the calibrations
// after it), and over the demo emulation end to end.

#include "DemoUSBIO.h"
#include "LinkFakes.h"
#include "ScannerDM.h"
#include "SettleAtOnce.h"
#include "SynthezLX55.h"

namespace
{

// A scanner whose link has just come up, with a log of its events and of
// the waits it makes. The settling wait resumes at once, or, while
// HoldSettling is set, when the test calls Resume.
class TConnecting : public TSweepModel
{
public:
    explicit TConnecting(int model, bool demo = false)
        : TSweepModel(model), FPause(DevicePause), FSettleWait(DeviceSettleWait)
    {
        Dev().DemoMode = demo;
        Dev().AnalyzerSerial = 4321;
        DevicePause = [this](int ms) { Waits.push_back(ms); };
        DeviceSettleWait = [this](int ms, std::function<void()> resume) {
            Waits.push_back(ms);
            if (HoldSettling)
                Resume = std::move(resume);
            else
                resume();
        };
        User = AddChannel({100.0, 200.0});
        auto log = [this](const char *name) {
            return [this, name](void *) { Events += std::string(name) + " "; };
        };
        Scanner->OnConnected = log("Connected");
        Scanner->OnDisconnected = log("Disconnected");
        Scanner->OnPowerBlocked = log("PowerBlocked");
        Scanner->OnBeforeStart = log("BeforeStart");
    }

    ~TConnecting()
    {
        DevicePause = FPause;
        DeviceSettleWait = FSettleWait;
    }

    // The link comes up with the settling wait held, OnSettled logged.
    void ConnectHeld()
    {
        Scanner->OnSettled = [this](void *) { Events += "Settled "; };
        HoldSettling = true;
        Scanner->OnLinkConnected(nullptr);
    }

    bool Requested(int request, int value) const
    {
        return std::any_of(Link.Requests.begin(), Link.Requests.end(),
                           [&](const auto &r) { return r.Request == request && r.Value == value; });
    }
    bool SentStartup() const
    {
        return std::any_of(Link.Sent.begin(), Link.Sent.end(),
                           [](const TCmdRequest &p) { return p.Type() == 0xFFFE; });
    }
    static std::vector<std::uint8_t> SerialBlock(std::uint32_t serial)
    {
        return {0x55,
                0,
                0,
                0,
                0,
                std::uint8_t(serial),
                std::uint8_t(serial >> 8),
                std::uint8_t(serial >> 16),
                std::uint8_t(serial >> 24)};
    }

    std::function<void(int)> FPause;
    std::function<void(int, std::function<void()>)> FSettleWait;
    TRange *User;
    std::string Events;
    std::vector<int> Waits;
    bool HoldSettling = false;
    std::function<void()> Resume;
};

} // namespace

TEST(ScannerConnect, DemoConnectsAtOnceWithTheConfiguredSerial)
{
    // Board version by model: 0 gets 2, 1 and 3 get 3, the others keep 1.
    const std::pair<int, int> versions[] = {{0, 2}, {1, 3}, {2, 1}, {3, 3}, {4, 1}, {11, 1}};
    for (auto [model, version] : versions) {
        SCOPED_TRACE(model);
        TConnecting m(model, true);
        TScanner &s = *m.Scanner;
        s.OnLinkConnected(nullptr);
        EXPECT_TRUE(s.Connected);
        EXPECT_FALSE(s.Standby);
        EXPECT_EQ(s.SerialNumber, 4321u);
        EXPECT_EQ(s.BoardVersion, version);
        EXPECT_EQ(m.Events, "Connected ");
        EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration ");
        // No warm-up, no connect notice, no start-up packet.
        EXPECT_EQ(m.Services.WarmupMs, -1);
        EXPECT_FALSE(m.SentStartup());
        EXPECT_FALSE(m.Requested(15, 1));
        EXPECT_FALSE(m.Requested(18, 0));
        EXPECT_EQ(m.Link.Resyncs, 1);
        EXPECT_EQ(s.ScanList.size(), 1u);
    }
}

TEST(ScannerConnect, SerialFromTheDeviceMemory)
{
    struct TCase {
        int Model;
        std::vector<std::uint8_t> Block;
        std::uint32_t Address, Serial;
    } cases[] = {
        {2, TConnecting::SerialBlock(12345678), 0x1000, 12345678},
        {4, TConnecting::SerialBlock(777), 0, 777},
        {2, {0x54, 0, 0, 0, 0, 1, 0, 0, 0}, 0x1000, 0}, // no marker
        {2, {0x55, 0, 0, 0, 0, 1, 0, 0}, 0x1000, 0},    // short
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Model);
        TConnecting m(c.Model);
        m.Link.Answers = {{0}, c.Block}; // awake; then the serial block
        m.Scanner->OnLinkConnected(nullptr);
        EXPECT_EQ(m.Scanner->SerialNumber, c.Serial);
        ASSERT_GE(m.Link.Requests.size(), 2u);
        const auto &read = m.Link.Requests[1];
        EXPECT_EQ(read.Request, 3);
        EXPECT_EQ(read.Value | read.Index << 16, static_cast<int>(c.Address));
        EXPECT_EQ(read.Length, 9);
        // Not a warm-up model: the start-up packet and its wait end it.
        EXPECT_TRUE(m.SentStartup());
        EXPECT_EQ(m.Waits, (std::vector<int>{300, 1500}));
        EXPECT_EQ(m.Events, "Connected ");
    }
}

TEST(ScannerConnect, PowerSourceAndBlock)
{
    {
        // Model 9 on battery power (status bit 1): switched to source 2
        // before anything else.
        TConnecting m(9);
        m.Link.Answers = {{0, 2, 1}, {0, 3, 2}};
        m.Scanner->OnLinkConnected(nullptr);
        ASSERT_GE(m.Link.Requests.size(), 2u);
        EXPECT_EQ(m.Link.Requests[0].Value, 0);
        EXPECT_EQ(m.Link.Requests[1].Request, 18);
        EXPECT_EQ(m.Link.Requests[1].Value, 4);
        EXPECT_EQ(m.Scanner->PowerSource, 2);
    }
    {
        // No usable power: only the block is reported.
        TConnecting m(9);
        m.Link.Answers = {{0, 0, 0}, {0, 0, 0}};
        m.Scanner->OnLinkConnected(nullptr);
        EXPECT_EQ(m.Events, "PowerBlocked ");
        EXPECT_EQ(m.Link.Resyncs, 0);
        EXPECT_TRUE(m.Scanner->ScanList.empty());
        EXPECT_EQ(m.Services.Calls, "");
    }
}

TEST(ScannerConnect, LinkLostDuringTheSettlingWait)
{
    TConnecting m(2);
    m.Link.Answers = {{0}};
    DeviceSettleWait = [&](int, std::function<void()> resume) {
        m.Scanner->OnLinkDown(nullptr);
        resume();
    };
    m.Scanner->OnLinkConnected(nullptr);
    EXPECT_FALSE(m.Scanner->Connected);
    EXPECT_EQ(m.Events, "BeforeStart Disconnected ");
    EXPECT_EQ(m.Link.Requests.size(), 1u); // no serial read
    EXPECT_EQ(m.Services.Calls, "");
}

// The settling wait does not hold up the link's connected event: the
// connection goes on when the wait resumes it, and only once.
TEST(ScannerConnect, SettlingGoesOnWhenTheWaitResumes)
{
    TConnecting m(2, true);
    TScanner &s = *m.Scanner;
    m.ConnectHeld();
    EXPECT_TRUE(s.Connected);
    EXPECT_TRUE(s.Settling);
    EXPECT_EQ(m.Waits, (std::vector<int>{300}));
    EXPECT_EQ(m.Events, "");
    EXPECT_EQ(s.SerialNumber, 0u);
    EXPECT_TRUE(s.ScanList.empty());
    EXPECT_EQ(m.Services.Calls, "");
    ASSERT_TRUE(m.Resume);
    const std::function<void()> resume = m.Resume;
    resume();
    EXPECT_FALSE(s.Settling);
    EXPECT_EQ(m.Events, "Connected Settled ");
    EXPECT_EQ(s.SerialNumber, 4321u);
    EXPECT_EQ(s.ScanList.size(), 1u);
    resume();
    EXPECT_EQ(m.Events, "Connected Settled ");
    EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration ");
}

// A link that goes down while the instrument settles ends the wait (its
// waiters are told): the old wait never resumes the connection, also not
// after the link came up again, whose own wait finishes it.
TEST(ScannerConnect, LinkDownEndsTheSettlingWait)
{
    TConnecting m(2, true);
    TScanner &s = *m.Scanner;
    m.ConnectHeld();
    const std::function<void()> first = m.Resume;
    s.OnLinkDown(nullptr);
    EXPECT_FALSE(s.Settling);
    EXPECT_EQ(m.Events, "BeforeStart Settled Disconnected ");
    m.Events.clear();
    s.OnLinkConnected(nullptr);
    EXPECT_TRUE(s.Settling);
    first();
    EXPECT_TRUE(s.Settling);
    EXPECT_EQ(m.Events, "");
    EXPECT_EQ(m.Services.Calls, "");
    m.Resume();
    EXPECT_EQ(m.Events, "Connected Settled ");
    EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration ");
}

// A wait may outlive its scanner: it then does nothing.
TEST(ScannerConnect, SettlingWaitOutlivesItsScanner)
{
    TConnecting m(2, true);
    m.ConnectHeld();
    TFObject::Destroy(m.Scanner);
    m.Scanner = TFObject::Create<TScanner>(nullptr);
    m.Resume();
    EXPECT_EQ(m.Services.Calls, "");
}

TEST(ScannerConnect, WarmupThatEndsCalibratesAndFinishes)
{
    TConnecting m(11);
    TScanner &s = *m.Scanner;
    m.Link.Answers = {{0}, TConnecting::SerialBlock(55)};
    s.OnLinkConnected(nullptr);
    // The warm-up sweep runs alone, exclusively.
    EXPECT_TRUE(m.Requested(15, 1));
    EXPECT_EQ(m.Services.WarmupMs, 300);
    EXPECT_TRUE(s.ExclusiveMode);
    ASSERT_NE(s.WarmupRange, nullptr);
    EXPECT_FALSE(m.User->Active);
    ASSERT_EQ(s.ScanList.size(), 1u);
    EXPECT_EQ(s.ScanList[0].Range, s.WarmupRange);
    EXPECT_EQ(s.WarmupRange->PointCount(), 5);
    EXPECT_EQ(s.State, ScanMeas);
    EXPECT_EQ(m.Events, "BeforeStart ");

    s.ItemFinished(); // the warm-up pass ends
    EXPECT_TRUE(s.WarmupDone);
    m.Services.FireWarmupTimer();
    EXPECT_EQ(s.WarmupRange, nullptr);
    EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration CalibrateVco(1) CalibrateLo "
                                "CalibrateIf(0) ");
    EXPECT_TRUE(m.SentStartup());
    EXPECT_FALSE(s.ExclusiveMode);
    EXPECT_TRUE(m.User->Active);
    ASSERT_EQ(s.ScanList.size(), 1u);
    EXPECT_EQ(s.ScanList[0].Range, m.User);
    EXPECT_EQ(m.Events, "BeforeStart Connected ");
}

TEST(ScannerConnect, WarmupThatDoesNotEndLeavesTheConnectionUnfinished)
{
    TConnecting m(11);
    TScanner &s = *m.Scanner;
    m.Link.Answers = {{0}, TConnecting::SerialBlock(55)};
    s.OnLinkConnected(nullptr);
    const int resyncs = m.Link.Resyncs;
    m.Services.FireWarmupTimer();
    // The sweep on the warm-up channel is ended before the channel goes.
    EXPECT_EQ(m.Link.Resyncs, resyncs + 1);
    EXPECT_EQ(s.State, ScanHold);
    EXPECT_TRUE(s.ScanList.empty());
    EXPECT_EQ(s.WarmupRange, nullptr);
    EXPECT_TRUE(m.User->Active);
    EXPECT_TRUE(s.ExclusiveMode);
    EXPECT_EQ(m.Events.find("Connected"), std::string::npos);
    EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration ");
}

TEST(ScannerConnect, NoCheckSkipsTheWarmupSweep)
{
    TConnecting m(11);
    TScanner &s = *m.Scanner;
    m.Services.NoCheckSwitch = true;
    m.Link.Answers = {{0}, TConnecting::SerialBlock(55)};
    SynthLX55->LoVcoWindowsLoaded = false;
    s.OnLinkConnected(nullptr);
    EXPECT_EQ(m.Services.WarmupMs, 10);
    EXPECT_EQ(s.WarmupRange, nullptr);
    EXPECT_EQ(s.State, ScanHold);
    m.Services.FireWarmupTimer();
    EXPECT_EQ(m.Services.Calls, "LoadFactoryCalibration CalibrateVco(1) ");
    EXPECT_NE(m.Events.find("Connected"), std::string::npos);
}

TEST(ScannerConnect, T80CalibratesBothVcoTables)
{
    TConnecting m(16);
    m.Services.NoCheckSwitch = true;
    m.Link.Answers = {{0}, TConnecting::SerialBlock(55)};
    m.Scanner->OnLinkConnected(nullptr);
    m.Services.FireWarmupTimer();
    EXPECT_EQ(m.Services.Calls,
              "LoadFactoryCalibration CalibrateRfLoVco(1,1) CalibrateRfLoVco(1,0) ");
}

TEST(ScannerConnect, LinkDownResetsTheIdentity)
{
    TConnecting m(0, true);
    TScanner &s = *m.Scanner;
    s.OnLinkConnected(nullptr);
    m.Events.clear();
    s.OnLinkDown(nullptr);
    EXPECT_FALSE(s.Connected);
    EXPECT_EQ(s.SerialNumber, 0u);
    EXPECT_EQ(s.BoardVersion, 1);
    EXPECT_EQ(m.Events, "BeforeStart Disconnected ");
}

TEST(ScannerConnect, OverTheDemoEmulation)
{
    TSweepModel m(4);
    m.Dev().DemoMode = true;
    m.Dev().RemoteUSBEnable = true;
    m.Dev().AnalyzerSerial = 2468;
    DemoResetForTests();
    DemoSleep = [](int) {};
    const auto sleep = DevicePause;
    DevicePause = [](int) {};
    const TSettleAtOnce settle;
    std::string events;
    {
        TScannerModule module;
        TScanner &s = *module.Scanner;
        TRange *r = TFObject::Create<TRange>(&s);
        r->Clear();
        for (double f : {100.0, 200.0, 300.0})
            r->AppendPoint(f, 0.0, 10000, TPointSetup{}, f);
        r->Active = true;
        s.OnLinkOpening = [&](void *) { events += "LinkOpening "; };
        s.OnConnected = [&](void *) {
            events += "Connected ";
            s.Start(0); // what the main window does in Continuous mode
        };
        s.OnDisconnected = [&](void *) { events += "Disconnected "; };
        ASSERT_EQ(ScannerServices, &module);
        module.Connect();
        EXPECT_EQ(events, "LinkOpening Connected ");
        EXPECT_TRUE(module.IsConnected());
        EXPECT_EQ(module.DeviceSerial(), 2468u);
        EXPECT_EQ(module.GetDeviceSerialText(), "00002468");
        EXPECT_FALSE(s.Standby);
        EXPECT_EQ(s.GetTemperature(), 20.0);
        EXPECT_EQ(s.State, ScanMeas);
        // The demo answers the item; the replies reach the scanner.
        EXPECT_TRUE(PumpUntil([&] { return s.Threads()->Reader() != nullptr; }));
        module.Abort();
        EXPECT_EQ(s.State, ScanMeas);
        events.clear();
    } // the module disconnects before the scanner goes
    EXPECT_EQ(events, "Disconnected ");
    DevicePause = sleep;
    DemoSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    EXPECT_EQ(ScannerServices, nullptr);
}
