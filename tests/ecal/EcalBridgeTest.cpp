/*
 * Runs a bridge server on its own thread and lets the calibrator find and use a fake module
 * through it over loopback. BridgeLayer holds the devices the server sees, while the base
 * fixture's Layer holds the local ones, so open counts show which route was taken. Both threads
 * touch BridgeLayer and State, which is why the tests look at them through Inspect and WaitUntil.
 */
#include "EventPump.h"
#include "FakeModule.h"
#include "ZarAzizuz.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

// The module behind the bridge daemon on loopback, next to the analyzer.
class EcalBridgeTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        BridgeAnalyzer = BridgeLayer.AddDevice(0x2226, 0x0001, 0x0100, 1, 1);
        BridgeModule = BridgeLayer.AddDevice(0x2226, 0x800C, 0x0200, 1, 2);
        TModuleImage image(17);
        image.Header("BR1DGE01");
        State = AttachModule(BridgeLayer, BridgeModule, image.Bytes);
        Server = std::make_unique<TZarAzizuz>(BridgeLayer, TServerOptions{2000, 20});
        // Port 0 lets the system pick a free port, which Port() reports below.
        std::string error;
        ASSERT_EQ(Server->Listen("127.0.0.1", 0, error), 0) << error;
        Runner = std::thread([this] {
            std::string error;
            Server->Run(error);
        });
        const std::uint16_t port = Server->Port();
        Cal->Link().Settings = [port] { return TModuleLinkSettings{true, "127.0.0.1", port}; };
    }
    void TearDown() override
    {
        Cal.reset(); // closes the bridge connection first
        // Not joinable when SetUp stopped at a failed Listen, before the thread began.
        if (Runner.joinable()) {
            Server->RequestStop();
            // Run uses Server on that thread, so the join has to precede the reset.
            Runner.join();
        }
        Server.reset();
        ModuleFixture::TearDown();
    }

    TFakeUsbDeviceLayer BridgeLayer;
    TFakeDevice BridgeAnalyzer, BridgeModule;
    std::shared_ptr<TModuleState> State;
    std::unique_ptr<TZarAzizuz> Server;
    std::thread Runner;
};

TEST_F(EcalBridgeTest, WalksTheBridgeDevicesAndKeepsTheModule)
{
    // The bridge is searched off the main thread; the module comes with the
    // search's end.
    Cal->StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return Cal->IsConnected(); }, 20000));
    EXPECT_EQ(Cal->GetSerialNumber(), "BR1DGE01");
    EXPECT_EQ(Cal->ModelCode(), 17);
    EXPECT_EQ(Cal->Link().Revision(), 0x0200);
    // The server releases the analyzer on its own thread, perhaps after the search has ended here,
    // hence the wait.
    EXPECT_TRUE(BridgeLayer.WaitUntil([&] { return BridgeAnalyzer->OpenCount == 0; }));
    // No local device was looked at.
    EXPECT_EQ(Layer.Inspect([&] { return Analyzer->TimesOpened; }), 0);

    std::vector<std::uint8_t> bytes(10);
    std::uint32_t address = 4090;
    ASSERT_TRUE(Cal->Link().ReadMemory(address, bytes.data(), 10));
    // The chunks 124 and 4 come from connecting. The 10 bytes from 4090 are split at 4096 into 6
    // and 4.
    EXPECT_EQ(BridgeLayer.Inspect([&] { return State->ReadChunks; }),
              (std::vector<std::uint16_t>{124, 4, 6, 4}));
    EXPECT_TRUE(Cal->SwitchState(18, 0));
    EXPECT_EQ(BridgeLayer.Inspect([&] { return State->Switches.back(); }),
              (std::pair<std::uint16_t, std::uint16_t>{0x001B, 0}));

    BridgeLayer.Unplug(BridgeModule);
    Cal->StartSearch();
    // Checked without pumping events, so the connection must already be gone when StartSearch
    // returns.
    EXPECT_FALSE(Cal->IsConnected());
}

TEST_F(EcalBridgeTest, AnUnreachableBridgeFindsNothing)
{
    // Replaces the settings from SetUp, so the running server isn't the one addressed.
    Cal->Link().Settings = [] { return TModuleLinkSettings{true, "127.0.0.1", 1}; };
    Cal->StartSearch();
    EXPECT_FALSE(Cal->IsConnected());
    EXPECT_EQ(Changes, 0);
}

} // namespace
