/*
 * Runs a LibUsbIO over a fake device layer and checks which devices it lists, how handles are
 * shared and retired, and what transfers report. A test changes the layer by unplugging a device
 * or making its open fail, calls LibUsbIO, then reads the fake's own state back through Inspect,
 * so a check can rest on what reached the device and not just on a return value. The fixture adds
 * its devices before init runs, and the numbers passed to open are positions in the resulting
 * list.
 */
#include "LibUsbIO.h"
#include "FakeUsbDevices.h"

#include <gtest/gtest.h>

namespace
{

class LibUsbIOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        A = Layer.AddDevice(0x36BF, 0x0001, 0x0100, 1, 1);
        B = Layer.AddDevice(0x2226, 0x0002, 0x0100, 1, 2);
        C = Layer.AddDevice(0x0547, 0x1002, 0x0100, 1, 3);
    }
    void Init()
    {
        // The callback lists the devices again, which lets a test's Unplug and Plug show up in
        // later calls. A failed assertion here leaves only this helper, not the test that called
        // it.
        ASSERT_TRUE(Usb.init([this](int) { Usb.renumerate(); }));
    }
    int Opened(const TFakeDevice &d)
    {
        return Layer.Inspect([&] { return d->OpenCount; });
    }

    // Must stay declared before Usb, which is built on it and has to be destroyed first.
    TFakeUsbDeviceLayer Layer;
    LibUsbIO Usb{Layer};
    TFakeDevice A, B, C;
};

TEST(LibUsbIOSupport, SupportedModels)
{
    struct {
        std::uint16_t Vendor, Product;
        bool Supported;
    } const cases[] = {{0x2226, 0x0000, true},  {0x2226, 0xFFFF, true}, {0x36BF, 0x0000, true},
                       {0x0547, 0x1002, true},  {0x0547, 0x1021, true}, {0x0547, 0x1030, true},
                       {0x0547, 0x1031, true},  {0x0547, 0x3040, true}, {0x0547, 0x1003, false},
                       {0x0547, 0x0000, false}, {0x1234, 0x1002, false}};
    for (const auto &c : cases)
        EXPECT_EQ(LibUsbIO::isSupported(c.Vendor, c.Product), c.Supported)
            << std::hex << c.Vendor << ":" << c.Product;
}

TEST_F(LibUsbIOTest, OnlySupportedDevicesAreListedInOrder)
{
    Layer.AddDevice(0x0547, 0x1003, 0x0100, 2, 1); // not one of ours
    Init();
    const auto list = Usb.connectedDevices();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].VendorId, 0x36BF);
    EXPECT_EQ(list[1].PortNumber, 2);
    EXPECT_EQ(list[2].ProductId, 0x1002);
}

TEST_F(LibUsbIOTest, OpenSharesADeviceByReferenceCount)
{
    Init();
    const int first = Usb.open(1);
    EXPECT_EQ(first, 0) << "the first device ever opened gets handle 0";
    EXPECT_EQ(Usb.open(1), first);
    EXPECT_EQ(Opened(B), 1);
    EXPECT_TRUE(Usb.close(first));
    EXPECT_EQ(Opened(B), 1) << "one reference is still held";
    EXPECT_TRUE(Usb.close(first));
    EXPECT_EQ(Opened(B), 0);
    EXPECT_FALSE(Usb.close(first));
    // Handle 0 is free again by now, yet the same device comes back as 1, so a stale 0 cannot
    // reach it.
    EXPECT_EQ(Usb.open(1), 1) << "handle numbers are never reused";
    // Three devices take positions 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(Usb.open(3), -1);
    EXPECT_EQ(Usb.open(-1), -1);
}

TEST_F(LibUsbIOTest, ADeviceThatCannotBeOpenedFallsThroughToTheNext)
{
    Layer.SetOpenFails(B, true);
    Init();
    // Position 1 is B, which refuses, so the handle belongs to C at position 2; asking for 2 then
    // shares it.
    const int handle = Usb.open(1);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(Opened(C), 1);
    EXPECT_EQ(Usb.open(2), handle);
    Layer.SetOpenFails(C, true);
    EXPECT_EQ(Usb.open(2), handle) << "an open device is shared without opening it again";
}

TEST_F(LibUsbIOTest, AnUnpluggedDeviceIsNeverHandedOutAgain)
{
    Init();
    const int old = Usb.open(0);
    auto device = Usb.deviceInfo(old);
    ASSERT_TRUE(device);
    Layer.Unplug(A);
    std::uint16_t v = 0, p = 0, r = 0;
    EXPECT_TRUE(Usb.deviceId(*device, v, p, r));
    EXPECT_FALSE(Usb.isConnected(v, p, r));
    EXPECT_FALSE(Usb.IsPresent(*device));
    std::uint8_t buffer[8] = {};
    int got = 0;
    EXPECT_FALSE(Usb.xfer(*device, device->BulkOut, buffer, 8, got, 1000));

    // Back at the same port with the same identity: a new appearance.
    Layer.Plug(A);
    const int fresh = Usb.open(0);
    EXPECT_GE(fresh, 0);
    EXPECT_NE(fresh, old);
    auto freshDevice = Usb.deviceInfo(fresh);
    ASSERT_TRUE(freshDevice);
    EXPECT_TRUE(Usb.xfer(*freshDevice, freshDevice->BulkOut, buffer, 8, got, 1000));
    // Gives up the test's own hold on the old device, so the count of 1 below belongs to the fresh
    // handle.
    device.reset();
    EXPECT_TRUE(Usb.close(old));
    EXPECT_EQ(Opened(A), 1);
}

TEST_F(LibUsbIOTest, ControlTransfersMoveOnlyRealBytes)
{
    Init();
    auto device = Usb.deviceInfo(Usb.open(0));
    ASSERT_TRUE(device);
    Layer.SetInReply(A, 3, {1, 2, 3});
    // Large enough for the 4097 bytes requested below, so a transfer let through by mistake stays
    // inside the buffer.
    std::uint8_t data[4097];
    std::fill(std::begin(data), std::end(data), 0xEE);
    int actual = -1;
    EXPECT_TRUE(Usb.controlXfer(*device, 0xC0, 3, 0, 0, 9, data, 1000, actual));
    EXPECT_EQ(actual, 3);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(data[3], 0xEE) << "nothing beyond what the device sent is written";

    EXPECT_FALSE(Usb.controlXfer(*device, 0x40, 5, 0, 0, 4097, data, 1000, actual));
    EXPECT_FALSE(Usb.controlXfer(*device, 0xC0, 3, 0, 0, 4097, data, 1000, actual));
    EXPECT_EQ(Layer.Inspect([&] { return A->Controls.size(); }), 1u)
        << "oversized transfers never reach the device";
}

TEST_F(LibUsbIOTest, ShutdownClosesEverythingAndStopsHotPlug)
{
    Init();
    EXPECT_TRUE(Layer.HotPlugRunning());
    Usb.open(0);
    Usb.open(1);
    Usb.Shutdown();
    EXPECT_EQ(Opened(A) + Opened(B), 0);
    EXPECT_FALSE(Layer.HotPlugRunning());
    EXPECT_FALSE(Layer.Initialised());
}

} // namespace
