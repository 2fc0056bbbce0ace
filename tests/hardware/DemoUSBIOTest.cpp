/*
 * Exercises the emulated instrument, from decoding a request to the paced hand-over of packets
 * between threads. A 32-byte request goes in through BulkWrite and its reply comes out of
 * BulkRead, while DemoReply, DemoNoise and DemoPointFrequency are also called directly to check
 * the values alone. The emulation state is shared by the TDemoUSBIO objects, so the fixture resets
 * it around each test and seeds the noise. Sleeping is replaced by a recorder, which lets the
 * pacing be checked as exact numbers without waiting.
 */
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "ProgramGlobals.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TCmdRequest Packet(std::uint16_t type, std::uint16_t at2 = 0, std::uint16_t at4 = 0,
                   std::uint16_t at30 = 0)
{
    TCmdRequest p;
    p.SetU16(0, type);
    p.SetU16(2, at2);
    p.SetU16(4, at4);
    p.SetU16(30, at30);
    return p;
}

// A measurement point of model 0 (RFFC507x, 32 MHz) at exactly f MHz: with
// R 1, prescaler code 2 (x4) and no divider, the ratio is f / 128.
TCmdRequest PointModel0(double f, std::uint16_t index = 1)
{
    TCmdRequest p;
    p.SetU16(0, index);
    p.Bytes[5] = 1 << 4;
    // For f = 1000 the ratio is 7.8125: n is 7, so field 6 holds 7 * 128 + 8 = 904, and 0.8125 *
    // 2^24 gives 0xD00000, split into 0xD000 at offset 8 and 0 in byte 11.
    const double ratio = f / 128.0;
    const int n = static_cast<int>(ratio);
    const auto fraction = static_cast<std::uint32_t>(std::lround((ratio - n) * 16777216.0));
    p.SetU16(6, static_cast<std::uint16_t>(n << 7 | 2 << 2));
    p.SetU16(8, static_cast<std::uint16_t>(fraction >> 8));
    p.Bytes[11] = static_cast<std::uint8_t>(fraction & 0xFF);
    return p;
}

class DemoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        Device = &Dev;
        DemoResetForTests();
        DemoSeed(7);
        DemoSleep = [this](int ms) { Slept.push_back(ms); };
    }
    void TearDown() override
    {
        Device = nullptr;
        DemoResetForTests();
        ProgramClosing = false;
        // The recorder captured this fixture, so it must not outlive it; the real sleep goes back
        // in before Slept is destroyed.
        DemoSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    }

    QTemporaryDir Data;
    TDevice Dev;
    std::vector<int> Slept;
};

} // namespace

TEST_F(DemoTest, TheEmulationTableIsCompiledInAndScaledToTheModel)
{
    LoadEmulationData(0);
    const TDemoState &st = DemoState();
    ASSERT_EQ(st.Frequency.size(), 1500u);
    EXPECT_NEAR(st.Frequency.front(), 0.3 * 5400 / 1300, 1e-9);
    EXPECT_NEAR(st.Frequency.back(), 1500.0 * 5400 / 1300, 1e-9);
    EXPECT_DOUBLE_EQ(st.Magnitude1[467], -38.2137);
    EXPECT_DOUBLE_EQ(st.Phase2.back(), -46.0797);
}

TEST_F(DemoTest, PointValuesComeFromTheTableWithNoise)
{
    // Frequencies are scaled to model 0 at load (5400/1300); a line without
    // five numbers is skipped.
    LoadEmulationText("   1,0000   -20,0000  0  0,0000  0\r\n"
                      "   2,0000     0,0000  0  1,0000  0\r\n"
                      "  garbage line\r\n"
                      "   3,0000     0,0000  0  3,0000  0\r\n",
                      0);
    ASSERT_EQ(DemoState().Frequency.size(), 3u);
    const double scale = 5400.0 / 1300;
    struct Case
    {
        double f;
        double magnitude;
        double phase;
    };
    // Interpolation runs on the decibel column before conversion: halfway between -20 and 0 dB is
    // -10 dB, a magnitude of 0.316, where averaging the magnitudes would give 0.55. The phase is
    // interpolated in radians.
    const Case cases[] = {
        {0.5 * scale, std::pow(10, -1.0), 0.0},  // below the table: row 0
        {1.5 * scale, std::pow(10, -0.5), 0.5},  // between rows 0 and 1
        {9.0 * scale, 1.0, 3.0},                 // above: the last row
    };
    DemoState().IfBandwidth = 10; // the least noise
    for (const Case &c : cases) {
        const TReply r = DemoReply(PointModel0(c.f, 5), 0);
        EXPECT_EQ(r.U16(0), 5);
        const double re = r.F32(4), im = r.F32(8);
        // At 10 Hz the noise stays below 0.0025 / 18546, about 1.3e-7, far inside these
        // tolerances.
        EXPECT_NEAR(std::hypot(re, im), c.magnitude, 1e-5) << c.f;
        EXPECT_NEAR(std::atan2(im, re), c.phase, 1e-4) << c.f;
        EXPECT_EQ(r.F32(12), 1.0f);
        EXPECT_EQ(r.F32(16), 0.0f);
    }
}

TEST_F(DemoTest, NoiseShrinksWithTheBandwidth)
{
    for (int bandwidth : {10, 100000, 12345}) {
        const double divisor = bandwidth == 10 ? 18546 : bandwidth == 100000 ? 8 : 124;
        double largest = 0;
        for (int i = 0; i < 2000; ++i) {
            const double n = DemoNoise(bandwidth);
            largest = std::max(largest, std::fabs(n));
            ASSERT_LE(std::fabs(n), 0.0025 / divisor + 1e-15);
        }
        // The lower bound keeps a generator stuck at zero from passing: over 2000 draws the peak
        // has to exceed 80 % of the limit, for 100000 Hz 0.00025 out of 0.0003125.
        EXPECT_GT(largest, 0.002 / divisor);
    }
}

TEST_F(DemoTest, SyncAndTemperatureRepliesPerModel)
{
    struct Case
    {
        int model;
        // Offset of the value in the reply: models 5 and 16 carry a point index at 2 and the value
        // at 4, models 2 and 10 have the value at 2.
        int valueAt;
    };
    for (const Case c : {Case{5, 4}, Case{2, 2}, Case{10, 2}, Case{16, 4}}) {
        TReply r = DemoReply(Packet(PacketSync, 1234, 0, 0x77), c.model);
        EXPECT_EQ(r.U16(0), PacketSync);
        EXPECT_EQ(r.U16(c.valueAt), 1234) << c.model;
        if (c.valueAt == 4) {
            EXPECT_EQ(r.U16(2), 0x77) << "the high point index";
        }
        r = DemoReply(Packet(PacketTemperature), c.model);
        EXPECT_EQ(r.Bytes[c.valueAt], 45);
        EXPECT_EQ(r.Bytes[c.valueAt + 1], 0);
        r = DemoReply(Packet(PacketItemEnd, 9, 9), c.model);
        EXPECT_EQ(r.U16(0), PacketItemEnd);
        EXPECT_EQ(r.U16(c.valueAt), 0) << "other types carry only their type";
    }
}

TEST_F(DemoTest, DecoderFallbacksForEmptyDivisors)
{
    // Zero divisors give a fixed frequency instead of a division by zero; the last check shows the
    // regular path.
    TCmdRequest p; // every field 0
    p.SetU16(0, 1);
    EXPECT_EQ(DemoPointFrequency(p, 0), 750);  // R 0
    EXPECT_EQ(DemoPointFrequency(p, 11), 64);  // PLL_R_PRE 0
    EXPECT_EQ(DemoPointFrequency(p, 16), 64);  // R 0
    EXPECT_EQ(DemoPointFrequency(p, 5), 750);  // modulus 0
    EXPECT_EQ(DemoPointFrequency(p, 42), 750); // no such model
    EXPECT_NEAR(DemoPointFrequency(PointModel0(1000), 0), 1000, 1e-6);
}

TEST_F(DemoTest, PacingOwesTimeAndSleepsItOff)
{
    TDemoUSBIO io;
    TUsbHandle h;
    ASSERT_TRUE(io.Open(h, "0", true));
    // A reader that takes every reply, so the writer never blocks.
    std::thread reader([&] {
        unsigned char buffer[32];
        std::uint32_t got;
        while (io.BulkRead(0, buffer, 32, got) && buffer[0] != 0xEE) {
        }
    });
    auto write = [&](const TCmdRequest &p) { io.BulkWrite(0, p.Bytes, 32); };

    // The bandwidth code is a factor in the low byte and a decimal exponent in the high one:
    // 0x0301 means 1 * 10^3 Hz. The setup packet itself already owes 1 ms.
    write(Packet(PacketItemSetup, 0, 0x0301)); // 1000 Hz, no delay: 1 ms a packet
    EXPECT_EQ(DemoState().IfBandwidth, 1000);
    for (int i = 0; i < 19; ++i)
        write(Packet(1));
    // One setup and 19 points make 20 ms; the next point brings 21, which passes the threshold and
    // is slept off in one go.
    EXPECT_TRUE(Slept.empty()) << "20 ms owed are not yet more than 20";
    write(Packet(1));
    EXPECT_EQ(Slept, std::vector<int>{21});
    write(Packet(1));
    // An item end settles the remainder however small: 1 ms from the point plus 1 ms of its own.
    write(Packet(PacketItemEnd));
    EXPECT_EQ(Slept, (std::vector<int>{21, 2}));

    write(Packet(PacketItemSetup, 200, 0x0303)); // 3000 Hz and 1 ms settling: new bandwidth
    EXPECT_EQ(DemoState().IfBandwidth, 3000);
    // A delay field of 200 counts as 1 ms, so this setup owes 1/3 + 1 = 1.333 ms, and the repeated
    // one brings the sum to 2.667 ms.
    EXPECT_NEAR(DemoState().OwedTime, 1000.0 / 3000 + 1.0, 1e-12);
    write(Packet(PacketItemSetup, 200, 0x0303)); // same code: the owed time stays
    EXPECT_NEAR(DemoState().OwedTime, 2 * (1000.0 / 3000 + 1.0), 1e-12);
    write(Packet(PacketItemSetup, 0, 0xFF09)); // exponent 255: no bandwidth at all
    EXPECT_EQ(DemoState().IfBandwidth, -1);

    write(Packet(0xEE)); // tells the reader to stop
    reader.join();
}

TEST_F(DemoTest, WriterAndReaderHandOverOnePacketAtATimeInOrder)
{
    TDemoUSBIO control, writer, reader;
    TUsbHandle h;
    ASSERT_TRUE(control.Open(h, "0", true));
    ASSERT_TRUE(writer.Open(h, "0", false));
    ASSERT_TRUE(reader.Open(h, "0", false));
    EXPECT_EQ(h.Handle, 0);
    TUsbHandle other;
    EXPECT_TRUE(control.Open(other, "1", true));
    EXPECT_EQ(other.Handle, -1) << "one emulated instrument only";

    std::vector<std::uint16_t> seen;
    std::thread readerThread([&] {
        unsigned char buffer[64];
        std::uint32_t got = 0;
        for (int i = 0; i < 32; ++i) {
            ASSERT_TRUE(reader.BulkRead(0, buffer, sizeof buffer, got));
            ASSERT_EQ(got, 32u);
            seen.push_back(static_cast<std::uint16_t>(buffer[0] | buffer[1] << 8));
        }
    });
    std::vector<unsigned char> block(1024 + 10); // 32 packets and a stray tail
    for (int i = 0; i < 32; ++i)
        block[32 * i] = static_cast<unsigned char>(i);
    EXPECT_TRUE(writer.BulkWrite(0, block.data(), static_cast<std::uint32_t>(block.size())));
    // The join has to come first, since seen is filled by the other thread without a lock.
    readerThread.join();
    ASSERT_EQ(seen.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(seen[i], i);

    unsigned char small[16];
    std::uint32_t got;
    // No packet is waiting, so the call must be refused for its buffer size before it blocks, or
    // the test would hang here.
    EXPECT_FALSE(reader.BulkRead(0, small, sizeof small, got)) << "room for a reply is needed";

    std::uint16_t vid, pid, rev;
    EXPECT_TRUE(control.GetDeviceIDs(0, vid, pid, rev));
    EXPECT_EQ(pid, TDevice::GetLoadedProductId(Dev.ModelIndex));
    EXPECT_EQ(rev, TDevice::GetLoadedRevision(Dev.ModelIndex));
}

TEST_F(DemoTest, AbortReleasesBlockedThreadsAndClosingStopsThem)
{
    TDemoUSBIO io;
    TUsbHandle h;
    ASSERT_TRUE(io.Open(h, "0", true));
    bool readResult = true;
    std::thread blocked([&] {
        unsigned char buffer[32];
        std::uint32_t got;
        readResult = io.BulkRead(0, buffer, 32, got);
    });
    // Set before the abort so that the woken reader finds the flag and returns false; the other
    // way round it could still see the program running.
    ProgramClosing = true;
    io.AbortPipe(0, InPipeIndex());
    blocked.join();
    EXPECT_FALSE(readResult);

    // A new connection starts with an empty slot: the packet the aborted
    // pipe left "ready" is gone.
    ProgramClosing = false;
    ASSERT_TRUE(io.Open(h, "0", true));
    TCmdRequest p = Packet(PacketSync, 42);
    std::thread writer([&] { io.BulkWrite(0, p.Bytes, 32); });
    unsigned char buffer[32];
    std::uint32_t got;
    ASSERT_TRUE(io.BulkRead(0, buffer, 32, got));
    writer.join();
    TReply r;
    std::memcpy(r.Bytes, buffer, 32);
    EXPECT_EQ(r.U16(0), PacketSync);
    EXPECT_EQ(r.U16(4), 42);
}
