/*
 * Runs TNativeUSBIO and the hot-plug functions against a fake USB layer, so that opening, sharing,
 * transfers, unplugging and firmware loading can be checked without hardware. The fixture installs
 * the fake for the length of a test. A test adds devices to it, drives them through the public
 * calls, then reads back what the fake recorded: open counts, control requests, bulk data and
 * cleared halts. Handles are the common thread: each one is valid by itself, several can share one
 * open device, and a closed or outdated one must fail without disturbing the others. Two tests
 * block a read on a second thread, to check aborting and closing under a running transfer.
 */
#include "NativeUsbIO.h"
#include "FakeUsbDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <numeric>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// The layer is reached through a global pointer, so it is set before the test body opens anything
// and cleared in TearDown, while Layer still exists. Without the reset the pointer would be left
// dangling once the fixture is destroyed.
class NativeUsbIOTest : public ::testing::Test
{
protected:
    void SetUp() override { SetNativeUsbLayerForTests(&Layer); }
    void TearDown() override { SetNativeUsbLayerForTests(nullptr); }

    int OpenCount(const TFakeDevice &d)
    {
        return Layer.Inspect([&] { return d->OpenCount; });
    }
    // Returns a copy of the log, so a list fetched earlier keeps its length while later requests
    // add to the device's own. The firmware test compares the two sizes.
    std::vector<TFakeControlRecord> Controls(const TFakeDevice &d)
    {
        return Layer.Inspect([&] { return d->Controls; });
    }
    // The checks here do not stop the test: after a failed open the caller goes on with whatever
    // handle came back, and the device name in the message tells which open it was.
    TUsbHandle OpenOk(TNativeUSBIO &io, const char *name)
    {
        TUsbHandle handle;
        EXPECT_TRUE(io.Open(handle, name, true)) << name;
        EXPECT_NE(handle.Handle, -1) << name;
        return handle;
    }

    // Declared before Io so that it is destroyed after it.
    TFakeUsbDeviceLayer Layer;
    TNativeUSBIO Io;
};

TEST_F(NativeUsbIOTest, OpenCountsOnlySupportedDevices)
{
    // The name is an index that counts supported devices alone. Of these four, the second gets "0"
    // and the fourth gets "1"; the unknown vendor and the unknown product take no number.
    Layer.AddDevice(0x1234, 0x0001, 0x0100, 1, 1); // not one of ours
    const TFakeDevice first = Layer.AddDevice(0x2226, 0x0010, 0x0100, 1, 2);
    Layer.AddDevice(0x0547, 0x1003, 0x0100, 1, 3); // a vendor of ours, a product not
    const TFakeDevice second = Layer.AddDevice(0x0547, 0x1002, 0x0100, 1, 4);

    TUsbHandle handle = OpenOk(Io, "1");
    EXPECT_EQ(OpenCount(second), 1);
    EXPECT_EQ(OpenCount(first), 0);
    Io.Close(handle);
    EXPECT_EQ(OpenCount(second), 0);

    handle = OpenOk(Io, "0");
    EXPECT_EQ(OpenCount(first), 1);
    Io.Close(handle);

    // The whole name must be a plain index in range. "2" is one past the last of two devices,
    // while "1x" and " 1" would slip through a parser that stops at the first bad character or
    // skips blanks. The handle starts at 5 to show that a failed Open overwrites it with -1.
    for (const char *name : {"2", "17", "-1", "", "x", "1x", " 1"}) {
        TUsbHandle none;
        none.Handle = 5;
        EXPECT_FALSE(Io.Open(none, name, true)) << '"' << name << '"';
        EXPECT_EQ(none.Handle, -1) << '"' << name << '"';
    }
    EXPECT_FALSE(Io.Open(handle, nullptr, true));
}

TEST_F(NativeUsbIOTest, ADeviceThatCannotBeOpenedIsNotReplacedByTheNext)
{
    const TFakeDevice busy = Layer.AddDevice(0x2226, 0x0010, 0x0100, 1, 1);
    const TFakeDevice next = Layer.AddDevice(0x2226, 0x0011, 0x0100, 1, 2);
    // The busy device keeps index 0 although it cannot be opened. If it were skipped, "0" would
    // silently lead to the next device and commands would go to the wrong instrument.
    Layer.SetOpenFails(busy, true);
    TUsbHandle handle;
    EXPECT_FALSE(Io.Open(handle, "0", true));
    EXPECT_EQ(handle.Handle, -1);
    EXPECT_EQ(OpenCount(next), 0);
}

TEST_F(NativeUsbIOTest, ObjectsOpeningOneIndexShareTheDevice)
{
    const TFakeDevice device = Layer.AddDevice(0x36BF, 0x0001);
    Layer.SetInReply(device, 0x21, {0x11});
    TNativeUSBIO other;
    // Two objects get different handles, but the device below is opened once and counted by
    // reference, so TimesOpened stays at 1.
    TUsbHandle a = OpenOk(Io, "0");
    TUsbHandle b = OpenOk(other, "0");
    EXPECT_NE(a.Handle, b.Handle);
    EXPECT_EQ(OpenCount(device), 1);
    EXPECT_EQ(Layer.Inspect([&] { return device->TimesOpened; }), 1);

    const std::int32_t stale = a.Handle;
    Io.Close(a);
    EXPECT_EQ(a.Handle, stale) << "Close leaves the caller's variable as it was";
    EXPECT_EQ(OpenCount(device), 1) << "the other handle still holds it";
    std::uint8_t byte = 0;
    // Validity belongs to the handle, not to the device: b still works while a, closed a moment
    // ago, is refused although the device is open.
    EXPECT_TRUE(other.VendorRequest(b.Handle, 0x21, 0, 0, true, &byte, 1));
    EXPECT_FALSE(Io.VendorRequest(a.Handle, 0x21, 0, 0, true, &byte, 1));
    EXPECT_FALSE(Io.CheckDevice(a.Handle));
    EXPECT_TRUE(other.CheckDevice(b.Handle));

    // A second Close of the stale value must not take another object's reference.
    Io.Close(a);
    // Had the second Close of a lowered the count again, it would be 0 here and b would have lost
    // its device.
    EXPECT_EQ(OpenCount(device), 1);
    other.Close(b);
    EXPECT_EQ(OpenCount(device), 0);
}

TEST_F(NativeUsbIOTest, VendorRequestsBothWaysReportTheBytesMoved)
{
    const TFakeDevice device = Layer.AddDevice(0x2226, 0x0010);
    Layer.SetInReply(device, 0x30, {1, 2, 3, 4, 5});
    const TUsbHandle handle = OpenOk(Io, "0");

    // The buffer is longer than the five-byte reply, and the sixth byte must keep its zero. The
    // count starts at 99 so that a call which leaves it unwritten shows up.
    std::uint8_t in[9] = {};
    std::uint32_t received = 99;
    EXPECT_TRUE(Io.VendorRequest(handle.Handle, 0x30, 0x1234, 0xABCD, true, in, 9, &received));
    EXPECT_EQ(received, 5u) << "a short reply reports what came";
    EXPECT_EQ(std::vector<std::uint8_t>(in, in + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}));

    std::uint8_t out[3] = {7, 8, 9};
    received = 99;
    EXPECT_TRUE(Io.VendorRequest(handle.Handle, 0x08, 0x0400, 3, false, out, 3, &received));
    EXPECT_EQ(received, 3u);

    received = 99;
    // No reply was set for request 0x31, and the fake answers that with a stall.
    EXPECT_FALSE(Io.VendorRequest(handle.Handle, 0x31, 0, 0, true, in, 9, &received)) << "stall";
    EXPECT_EQ(received, 0u) << "the count is written after a failure too";
    EXPECT_TRUE(Io.VendorRequest(handle.Handle, 0x30, 0, 0, true, in, 4)) << "count not asked for";

    const auto controls = Controls(device);
    // Four calls, four records: the stalled request is logged as well. In the request type, bit 7
    // gives the direction, so a vendor request to the device is 0xC0 for reading and 0x40 for
    // writing.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].RequestType, 0xC0);
    EXPECT_EQ(controls[0].Request, 0x30);
    EXPECT_EQ(controls[0].Value, 0x1234);
    EXPECT_EQ(controls[0].Index, 0xABCD);
    EXPECT_EQ(controls[1].RequestType, 0x40);
    EXPECT_EQ(controls[1].Request, 0x08);
    EXPECT_EQ(controls[1].Value, 0x0400);
    EXPECT_EQ(controls[1].Index, 3);
    EXPECT_EQ(controls[1].Data, (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_F(NativeUsbIOTest, PipesMapToTheBulkEndpoints)
{
    const TFakeDevice device = Layer.AddDevice(0x2226, 0x0010);
    const TUsbHandle handle = OpenOk(Io, "0");

    const std::uint8_t command[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_TRUE(Io.BulkWrite(handle.Handle, command, 4));
    // The reply is queued before the read, because a bulk read with nothing to deliver waits.
    Layer.QueueBulkIn(device, {1, 2, 3});
    std::uint8_t reply[32] = {};
    std::uint32_t received = 0;
    EXPECT_TRUE(Io.BulkRead(handle.Handle, reply, sizeof reply, received));
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(reply[2], 3);

    EXPECT_TRUE(Io.ResetPipe(handle.Handle, InPipeIndex()));
    EXPECT_TRUE(Io.ResetPipe(handle.Handle, OutPipeIndex()));
    // Only one handle has been given out, so the value after it is unknown and must be refused.
    EXPECT_FALSE(Io.ResetPipe(handle.Handle + 1, OutPipeIndex()));
    EXPECT_FALSE(Io.AbortPipe(handle.Handle + 1, InPipeIndex()));
    EXPECT_TRUE(Io.AbortPipe(handle.Handle, InPipeIndex())) << "nothing in flight is no failure";

    // The read asks for the full 32 bytes of the buffer, though 3 arrive. The halts are cleared in
    // call order, endpoint 0x85 for IN and then 0x06 for OUT; the refused calls and the abort add
    // nothing to the list.
    Layer.Inspect([&] {
        EXPECT_EQ(device->BulkOutData, (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
        EXPECT_EQ(device->BulkInRequests, (std::vector<int>{32}));
        EXPECT_EQ(device->ClearedHalts, (std::vector<std::uint8_t>{0x85, 0x06}));
    });
}

// The reader thread waits in a bulk read on a handle of its own; the link's
// control object ends the wait by aborting the IN pipe on its handle.
TEST_F(NativeUsbIOTest, AbortPipeFromAnotherThreadReleasesABlockedRead)
{
    const TFakeDevice device = Layer.AddDevice(0x2226, 0x0010);
    const TUsbHandle control = OpenOk(Io, "0");

    // The result is the pair (opened, read). A failed open returns (false, true), which fails both
    // checks below and cannot pass for an aborted read.
    auto reader = std::async(std::launch::async, [] {
        TNativeUSBIO io;
        TUsbHandle handle;
        if (!io.Open(handle, "0", false))
            return std::pair(false, true);
        std::uint8_t buffer[64];
        std::uint32_t received = 0;
        const bool read = io.BulkRead(handle.Handle, buffer, sizeof buffer, received);
        io.Close(handle);
        return std::pair(true, read);
    });
    // The abort must not come before the read is in flight: it would find nothing to cancel, still
    // report success, and the read would then wait on.
    ASSERT_TRUE(Layer.WaitUntil([&] { return device->InFlight[0x85] == 1; }));
    EXPECT_TRUE(Io.AbortPipe(control.Handle, InPipeIndex()));
    // The wait is bounded because the future of std::async blocks in its destructor until the
    // thread ends, so a read that is never released would hang the whole test run.
    const bool released = reader.wait_for(5s) == std::future_status::ready;
    if (!released)
        Layer.Unplug(device); // lets the reader go, so that a failure ends the test
    ASSERT_TRUE(released);
    const auto [opened, read] = reader.get();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(read);
    EXPECT_EQ(OpenCount(device), 1) << "the control handle still holds the device";
}

// Every handle is closed while a read still waits: the device must stay
// open under the transfer and close only when the read has returned.
TEST_F(NativeUsbIOTest, ADeviceClosedUnderARunningTransferClosesAfterIt)
{
    const TFakeDevice device = Layer.AddDevice(0x2226, 0x0010);
    TUsbHandle handle = OpenOk(Io, "0");
    // The handle's value is copied into the thread, which therefore does not touch the variable
    // that the main thread passes to Close.
    auto reader = std::async(std::launch::async, [this, h = handle.Handle] {
        std::uint8_t buffer[64];
        std::uint32_t received = 0;
        return Io.BulkRead(h, buffer, sizeof buffer, received);
    });
    ASSERT_TRUE(Layer.WaitUntil([&] { return device->InFlight[0x85] == 1; }));
    Io.Close(handle);
    // No handle is left, so what keeps the count at 1 is the running read itself.
    EXPECT_EQ(OpenCount(device), 1);
    Layer.Unplug(device);
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(reader.get());
    // Polled rather than read once, so that a close slightly after the read's return is accepted
    // too.
    EXPECT_TRUE(Layer.WaitUntil([&] { return device->OpenCount == 0; }));
}

TEST_F(NativeUsbIOTest, ADevicePulledOutWhileOpenFailsUntilOpenedAgain)
{
    const TFakeDevice device = Layer.AddDevice(0x2226, 0x0010);
    Layer.SetInReply(device, 0x21, {0x42});
    const TUsbHandle old = OpenOk(Io, "0");
    EXPECT_TRUE(Io.CheckDevice(old.Handle));

    Layer.Unplug(device);
    // Unplugging invalidates the handle without a Close: checks, control requests and bulk writes
    // all fail, and index 0 no longer names a device.
    EXPECT_FALSE(Io.CheckDevice(old.Handle));
    std::uint8_t byte = 0;
    EXPECT_FALSE(Io.VendorRequest(old.Handle, 0x21, 0, 0, true, &byte, 1));
    EXPECT_FALSE(Io.BulkWrite(old.Handle, &byte, 1));
    TUsbHandle none;
    EXPECT_FALSE(Io.Open(none, "0", true));

    // Plugged in again it is a new appearance: a new open, not the dead one.
    Layer.Plug(device);
    TUsbHandle fresh = OpenOk(Io, "0");
    EXPECT_EQ(Layer.Inspect([&] { return device->TimesOpened; }), 2);
    EXPECT_TRUE(Io.CheckDevice(fresh.Handle));
    // The old handle stays dead even though the same device is back and open, so a caller has to
    // open again to recover.
    EXPECT_FALSE(Io.CheckDevice(old.Handle));
    EXPECT_TRUE(Io.VendorRequest(fresh.Handle, 0x21, 0, 0, true, &byte, 1));
    EXPECT_EQ(byte, 0x42);
}

TEST_F(NativeUsbIOTest, FirmwareGoesOutAsAnchorLoadsFromTheAddress)
{
    const TFakeDevice device = Layer.AddDevice(0x0547, 0x1002);
    const TUsbHandle handle = OpenOk(Io, "0");
    // The bytes count up and wrap after 255, so lost or repeated bytes show in the comparison; the
    // last one is 4999 - 19 x 256 = 135.
    std::vector<std::uint8_t> image(5000);
    std::iota(image.begin(), image.end(), std::uint8_t(0));

    EXPECT_TRUE(Io.DownloadFirmware(handle.Handle, image.data(), 5000, 0x1000));
    auto controls = Controls(device);
    ASSERT_FALSE(controls.empty());
    std::vector<std::uint8_t> written;
    std::uint32_t expectedAddress = 0x1000;
    // The load address travels in Value and must advance by the size of each piece. Joined in
    // order, the pieces have to give back the image.
    for (const TFakeControlRecord &c : controls) {
        EXPECT_EQ(c.RequestType, 0x40);
        EXPECT_EQ(c.Request, 0xA0);
        EXPECT_EQ(c.Value, expectedAddress) << "each piece loads where the last one ended";
        EXPECT_EQ(c.Index, 0);
        EXPECT_LE(c.Data.size(), std::size_t(UsbMaxControlData));
        expectedAddress += std::uint32_t(c.Data.size());
        written.insert(written.end(), c.Data.begin(), c.Data.end());
    }
    EXPECT_EQ(written, image);

    // Past the end of the 64 KiB program space nothing is sent.
    EXPECT_FALSE(Io.DownloadFirmware(handle.Handle, image.data(), 0x101, 0xFF00));
    EXPECT_TRUE(Io.DownloadFirmware(handle.Handle, image.data(), 0x100, 0xFF00));
    EXPECT_EQ(Controls(device).size(), controls.size() + 1);
    EXPECT_FALSE(Io.DownloadFirmware(handle.Handle + 1, image.data(), 1, 0));
}

TEST_F(NativeUsbIOTest, IdsComeFromTheDeviceDescriptor)
{
    Layer.AddDevice(0x2226, 0x00AB, 0x0102, 1, 1);
    Layer.AddDevice(0x1234, 0x5678, 0x0001, 1, 2);
    Layer.AddDevice(0x0547, 0x1002, 0x0A00, 1, 3);

    // Each number is written as four upper-case hex digits with leading zeros, 0x00AB as 00AB. The
    // unsupported device is left out, which makes the third one index 1 below.
    EXPECT_EQ(NativeUsbHardwareIds(),
              QStringList({"VID_2226&PID_00AB&REV_0102", "VID_0547&PID_1002&REV_0A00"}));

    const TUsbHandle handle = OpenOk(Io, "1");
    std::uint16_t vendor = 0, product = 0, release = 0;
    EXPECT_TRUE(Io.GetDeviceIDs(handle.Handle, vendor, product, release));
    EXPECT_EQ(vendor, 0x0547);
    EXPECT_EQ(product, 0x1002);
    EXPECT_EQ(release, 0x0A00);
    EXPECT_FALSE(Io.GetDeviceIDs(handle.Handle + 1, vendor, product, release));
}

TEST_F(NativeUsbIOTest, HotPlugReportsSupportedDevicesOnly)
{
    const TFakeDevice present = Layer.AddDevice(0x2226, 0x0010, 0x0100, 1, 1);
    const TFakeDevice stranger = Layer.AddDevice(0x1234, 0x0001, 0x0100, 1, 2);
    const TFakeDevice other = Layer.AddDevice(0x0547, 0x3040, 0x0100, 2, 1);
    // Taken out before the watch starts, so that plugging it in later is a real arrival.
    Layer.Unplug(stranger);
    std::mutex mutex;
    std::vector<bool> events;
    // The callback locks because it may run on another thread than the checks. It refers to the
    // local mutex and list, so the watch has to be stopped before they go out of scope.
    ASSERT_TRUE(StartNativeUsbHotPlug([&](bool arrived) {
        std::lock_guard lock(mutex);
        events.push_back(arrived);
    }));
    // Takes the events and empties the list, so each check sees just what happened since the
    // previous one.
    auto seen = [&] {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    };

    Layer.Plug(stranger);
    // Empty for two reasons: the stranger is not supported, and devices already present at the
    // start are not reported as arrivals.
    EXPECT_EQ(seen(), std::vector<bool>{});
    Layer.Unplug(other);
    EXPECT_EQ(seen(), std::vector<bool>{false});
    Layer.Plug(other);
    EXPECT_EQ(seen(), std::vector<bool>{true});
    // A device coming back with its running ids after a firmware download.
    Layer.Reenumerate(present, 0x0011);
    // A change of ids is seen as two events in this order, the old device leaving and the new one
    // arriving.
    EXPECT_EQ(seen(), (std::vector<bool>{false, true}));

    StopNativeUsbHotPlug();
    EXPECT_FALSE(Layer.HotPlugRunning());
    Layer.Unplug(present);
    EXPECT_EQ(seen(), std::vector<bool>{});
}

} // namespace
