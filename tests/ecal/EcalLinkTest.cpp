/*
 * Exercises the link to the calibration module against a faked device layer: search and
 * identification, memory access, temperature, and loss of the module. A test builds an image,
 * which Connect attaches and searches for, then calls Cal or Cal->Link() and inspects or changes
 * the fake's state inside Look. StartSearch is also the poll that notices an unplugged module. A
 * named lock per module instance keeps two programs off the same module, and some tests take it
 * themselves to see whether it is free.
 */
#include "FakeModule.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"
#include "SweepServices.h"

#include <gtest/gtest.h>

namespace
{

class EcalLinkTest : public ModuleFixture
{
protected:
    std::shared_ptr<TModuleState> ConnectModel(int model)
    {
        TModuleImage image(model);
        image.Header("QM123456");
        return Connect(image);
    }
};

TEST_F(EcalLinkTest, FindsTheModuleAfterTheAnalyzerAndReadsItsIdentity)
{
    auto m = ConnectModel(12);
    ASSERT_TRUE(Cal->IsConnected());
    EXPECT_EQ(Cal->Link().Revision(), 0x0105);
    EXPECT_EQ(Cal->GetSerialNumber(), "QM123456");
    EXPECT_EQ(Cal->ModelCode(), 12);
    EXPECT_EQ(Cal->GetModelName(), "QK315.2");
    EXPECT_EQ(Changes, 1);
    // Connecting resends the believed state and sends request 7 once.
    Look([&] {
        EXPECT_EQ(m->Switches, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{9, 9}}));
        EXPECT_EQ(m->Request7, 1);
        return 0;
    });
    // The analyzer was opened for the id check and closed again.
    EXPECT_EQ(Look([&] { return Analyzer->OpenCount; }), 0);
}

TEST_F(EcalLinkTest, ModuleHeldByAnotherProgramIsSkipped)
{
    // The test holds the module's lock in place of another program, so the search has to pass the
    // module over. Once it is released, a new StartSearch finds the module.
    auto lock = CreateDeviceInstanceMutex("1");
    ASSERT_TRUE(lock);
    ConnectModel(12);
    EXPECT_FALSE(Cal->IsConnected());
    lock.reset();
    Cal->StartSearch();
    EXPECT_TRUE(Cal->IsConnected());
}

TEST_F(EcalLinkTest, ReadsAreSplitAtPageBoundaries)
{
    auto m = ConnectModel(12);
    Look([&] { return m->ReadChunks.clear(), 0; });
    // Chunks end at multiples of 4096. From 4090, six bytes fit before the boundary and four
    // follow it; from 100, the first chunk takes 4096 - 100 = 3996 bytes. ReadMemory moves the
    // caller's address past what it has read.
    struct Case {
        std::uint32_t Address, Length;
        std::vector<std::uint16_t> Chunks;
    } cases[] = {{4090, 10, {6, 4}}, {0, 8192, {4096, 4096}}, {100, 4096, {3996, 100}}};
    for (const Case &c : cases) {
        Look([&] { return m->ReadChunks.clear(), 0; });
        std::vector<std::uint8_t> buffer(c.Length);
        std::uint32_t address = c.Address;
        ASSERT_TRUE(Cal->Link().ReadMemory(address, buffer.data(), c.Length));
        EXPECT_EQ(address, c.Address + c.Length);
        Look([&] {
            EXPECT_EQ(m->ReadChunks, c.Chunks) << c.Address;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), m->Memory.begin() + c.Address));
            return 0;
        });
    }
}

TEST_F(EcalLinkTest, BlockReadChecksTheCrc)
{
    auto m = ConnectModel(12);
    std::uint8_t header[124];
    std::uint32_t address = 0;
    EXPECT_TRUE(Cal->Link().ReadBlock(address, header, 124));
    // The address has passed the 124 data bytes and the 4-byte CRC behind them.
    EXPECT_EQ(address, 128u);
    Look([&] { return m->Memory[70] ^= 1, 0; });
    address = 0;
    EXPECT_FALSE(Cal->Link().ReadBlock(address, header, 124));
}

TEST_F(EcalLinkTest, TemperatureBytes)
{
    auto m = ConnectModel(12);
    // The second byte holds whole degrees as a signed number, and the first adds 1/256 degree
    // steps upward: 0xFE with 0x40 is -2 + 64/256 = -1.75. Such values are exact in binary, hence
    // the plain comparison.
    struct Case {
        std::uint8_t Fraction, Whole;
        double Celsius;
    } cases[] = {{0x80, 0x19, 25.5}, {0x00, 0xFF, -1.0}, {0x40, 0xFE, -1.75}};
    for (const Case &c : cases) {
        Look([&] {
            m->TemperatureBytes[0] = c.Fraction;
            m->TemperatureBytes[1] = c.Whole;
            return 0;
        });
        double t = 0;
        ASSERT_TRUE(Cal->GetTemperature(t));
        EXPECT_EQ(t, c.Celsius);
    }
    Look([&] { return m->TemperatureFails = true, 0; });
    double t = 0;
    EXPECT_FALSE(Cal->GetTemperature(t));
}

TEST_F(EcalLinkTest, WritesWaitUntilTheModuleIsIdle)
{
    auto m = ConnectModel(12);
    Look([&] { return m->BusyPolls = 3, 0; });
    std::vector<std::uint8_t> data(5000, 0x5A);
    // 96 bytes are left up to the page end at offset 4096, then comes a full page, then 5000 - 96
    // - 4096 = 808 bytes.
    std::uint32_t address = 0x100000 + 4000;
    ASSERT_TRUE(Cal->Link().WriteMemory(address, data.data(), 5000));
    EXPECT_EQ(address, 0x100000u + 9000);
    Look([&] {
        EXPECT_EQ(m->Writes,
                  (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {0x100000 + 4000, 96}, {0x100000 + 4096, 4096}, {0x100000 + 8192, 808}}));
        EXPECT_EQ(m->BusyRequests, 12); // three busy replies and one idle per chunk
        EXPECT_EQ(m->Memory[0x100000 + 8999], 0x5A);
        return 0;
    });
}

TEST_F(EcalLinkTest, BusyForeverFailsAfterTenSecondsAndShortBusyReplyAtOnce)
{
    auto m = ConnectModel(12);
    Look([&] { return m->BusyForever = true, 0; });
    const double start = Clock;
    std::uint8_t byte = 1;
    std::uint32_t address = 0x100000;
    EXPECT_FALSE(Cal->Link().WriteMemory(address, &byte, 1));
    // The wait gives up at a poll just past ten seconds, so the polls have to be less than 0.1 s
    // apart.
    EXPECT_GT(Clock - start, 10.0);
    EXPECT_LT(Clock - start, 10.1);

    Look([&] {
        m->BusyForever = false;
        m->ShortBusyReply = true;
        m->BusyRequests = 0;
        return 0;
    });
    address = 0x100000;
    EXPECT_FALSE(Cal->Link().WriteMemory(address, &byte, 1));
    // A reply that is too short does not count as busy: one request and no retry.
    EXPECT_EQ(Look([&] { return m->BusyRequests; }), 1);
}

TEST_F(EcalLinkTest, StalledRequestsFailButKeepTheLinkUntilThePoll)
{
    auto m = ConnectModel(12);
    Look([&] { return m->Stall = true, 0; });
    std::uint8_t buffer[8];
    std::uint32_t address = 0;
    EXPECT_FALSE(Cal->Link().ReadMemory(address, buffer, 8));
    // A failed read leaves the caller's address where it was.
    EXPECT_EQ(address, 0u);
    EXPECT_FALSE(Cal->Link().SetSwitch(3));
    EXPECT_TRUE(Cal->IsConnected());
}

TEST_F(EcalLinkTest, UnplugIsNoticedByThePollAndEveryRequestThenFails)
{
    auto m = ConnectModel(12);
    Layer.Unplug(Module);
    Cal->StartSearch();
    EXPECT_FALSE(Cal->IsConnected());
    // One change for the connection, one for the loss.
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(Cal->GetSerialNumber(), "00000000");
    EXPECT_EQ(Cal->GetModelName(), "");
    // The number of control requests must not grow from here on: without a module the link refuses
    // a request instead of sending it.
    const std::size_t before = Look([&] { return Module->Controls.size(); });
    std::uint8_t buffer[4] = {};
    std::uint32_t address = 0;
    double t = 0;
    EXPECT_FALSE(Cal->Link().ReadMemory(address, buffer, 4));
    EXPECT_FALSE(Cal->Link().WriteMemory(address, buffer, 4));
    EXPECT_FALSE(Cal->Link().ReadTemperature(t));
    EXPECT_FALSE(Cal->Link().SetSwitch(0));
    EXPECT_FALSE(Cal->Link().SendRequest7());
    EXPECT_EQ(Look([&] { return Module->Controls.size(); }), before);
    // The lock of the lost module is free again.
    EXPECT_TRUE(CreateDeviceInstanceMutex("1"));
}

TEST_F(EcalLinkTest, NoModuleMeansNoConnection)
{
    Cal->StartSearch();
    EXPECT_FALSE(Cal->IsConnected());
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Look([&] { return Analyzer->TimesOpened; }), 0); // ids said no module
}

TEST_F(EcalLinkTest, TheSweepEngineReachesTheSearch)
{
    TModuleImage image(12);
    image.Header("QM123456");
    // The device is added by hand, because Connect would run the search itself and here it has to
    // come from the sweep engine.
    Module = Layer.AddDevice(0x2226, 0x800C, 0x0105, 1, 2);
    AttachModule(Layer, Module, image.Bytes);
    Sweep().StartCalibrationModuleSearch();
    EXPECT_TRUE(Cal->IsConnected());
    Cal.reset();
    // With Cal gone the engine must no longer hold a way to call it, or it would reach a destroyed
    // object.
    Sweep().StartCalibrationModuleSearch(); // nothing left to call
    EXPECT_EQ(Look([&] { return Module->OpenCount; }), 0);
}

TEST_F(EcalLinkTest, DestroyingTheObjectClosesTheModule)
{
    ConnectModel(12);
    ASSERT_EQ(Look([&] { return Module->OpenCount; }), 1);
    // Asking for a lock that is already held gives an empty result, even within one process.
    EXPECT_FALSE(CreateDeviceInstanceMutex("1"));
    Cal.reset();
    EXPECT_EQ(Look([&] { return Module->OpenCount; }), 0);
    EXPECT_TRUE(CreateDeviceInstanceMutex("1"));
}

TEST_F(EcalLinkTest, NoSearchOnceTheProgramCloses)
{
    TModuleImage image(12);
    image.Header("QM123456");
    ProgramClosing = true;
    Connect(image);
    // The flag is global and would stop the searches of later tests, so it is cleared before the
    // checks.
    ProgramClosing = false;
    EXPECT_FALSE(Cal->IsConnected());
    EXPECT_EQ(Look([&] { return Module->TimesOpened; }), 0);
}

} // namespace
