/*
 * Emulates an instrument in memory. BulkWrite puts 32-byte packets one at a time into a single
 * slot shared by the whole process, and BulkRead answers the packet in the slot through DemoReply.
 * Two events make the sides take turns: a write waits until the slot is free, a read until a
 * packet is ready. A point's reply comes from turning the packet's synthesizer settings back into
 * a frequency and interpolating the emulation table there, so Open loads that table before the
 * first exchange.
 */
#include "DemoUSBIO.h"

#include "AutoResetEvent.h"
#include "DeviceDM.h"
#include "Numbers.h"
#include "PointPackets.h"
#include "ProgramGlobals.h"
#include "ResourceFile.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

// An assignable function, so that the pacing of BulkWrite can be replaced by one that does not
// wait.
std::function<void(int ms)> DemoSleep = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
};

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TShared
{
    std::mutex OpenLock;
    bool Opened = false;
    QByteArray DeviceName;
    TDemoState State;
    // The slot and the state the packets set. The events hand the slot from
    // writer to reader, but an aborted pipe frees it early, so both sides
    // also hold this lock while they touch either.
    std::mutex SlotLock;
    TCmdRequest Slot;
    // The slot starts free, so the first write passes at once while a read blocks until a packet
    // is there.
    TAutoResetEvent SlotFree{true};
    TAutoResetEvent PacketReady{false};
    std::mutex NoiseLock;
    std::mt19937 Random{1};
};

// Never destroyed: the link's threads may still wait on its events when the
// process ends by exit() from a library, and destroying a condition variable
// that a thread waits on blocks for good.
TShared &Shared()
{
    static TShared &shared = *new TShared;
    return shared;
}

int ModelIndex() { return Device ? Device->ModelIndex : 0; }

// The top of the model's frequency range. LoadEmulationText stretches the table by its ratio to
// 1300, so the default leaves the rows as they are.
double TopFrequency(int modelIndex)
{
    switch (modelIndex) {
    case 0: return 5400;
    case 1: return 14000;
    case 2: return 500;
    case 3: return 16000;
    case 4: case 8: case 9: return 18000;
    case 5: case 6: case 7: return 6000;
    case 10: return 1000;
    case 11: case 12: case 13: case 14: case 15: return 15000;
    case 16: case 17: return 27000;
    default: return 1300;
    }
}

// A larger divisor means less noise, so narrow bandwidths are quieter. A bandwidth outside the
// list, -1 included, gets the value of 3000.
int NoiseDivisor(int ifBandwidth)
{
    switch (ifBandwidth) {
    case 10: return 18546;
    case 30: return 5564;
    case 100: return 1236;
    case 300: return 432;
    case 1000: return 186;
    case 3000: return 124;
    case 10000: return 80;
    case 30000: return 24;
    case 100000: return 8;
    default: return 124;
    }
}

// The bandwidth of a set-up packet's code m x 10^e; -1 when it does not fit
// an int (no real code does).
int IfBandwidthOfCode(std::uint16_t code)
{
    // The low byte is the mantissa and the high byte the power of ten: 0x0301 is 1 x 10^3 = 1000.
    // The loop stops once the value passes the int range, before the cast.
    const int mantissa = code & 0xFF;
    const int exponent = code >> 8;
    double value = mantissa;
    for (int i = 0; i < exponent && value <= 2147483647.0; ++i)
        value *= 10;
    return value <= 2147483647.0 ? static_cast<int>(value) : -1;
}

double WrapPi(double a)
{
    while (a > Pi)
        a -= 2 * Pi;
    while (a < -Pi)
        a += 2 * Pi;
    return a;
}

double ChannelDivider(int code, bool extended)
{
    static const double dividers[] = {2,  4,  6,   8,   12,  16,  24,  32, 48,
                                      64, 72, 96, 128, 192, 256, 384, 512, 768};
    // Codes 16 and 17 count only in the extended table: 17 divides by 768 there and by 1
    // otherwise, as does a code out of range.
    const int last = extended ? 17 : 15;
    return code >= 0 && code <= last ? dividers[code] : 1;
}

} // namespace

TDemoState &DemoState() { return Shared().State; }

void DemoSeed(unsigned seed)
{
    std::lock_guard<std::mutex> lock(Shared().NoiseLock);
    Shared().Random.seed(seed);
}

void DemoResetForTests()
{
    TShared &s = Shared();
    std::lock_guard<std::mutex> lock(s.OpenLock);
    // With Opened false and the table emptied, the next Open accepts whatever device name it is
    // given and loads the table again. The random generator keeps its state; DemoSeed sets that.
    s.Opened = false;
    s.DeviceName.clear();
    s.State = TDemoState();
    s.SlotFree.Set();
    s.PacketReady.Reset();
}

void LoadEmulationText(const QByteArray &text, int modelIndex)
{
    TDemoState &st = Shared().State;
    st.Frequency.clear();
    st.Magnitude1.clear();
    st.Magnitude2.clear();
    st.Phase1.clear();
    st.Phase2.clear();
    // For model 3 the factor is 16000 / 1300, so a row at 650 lands at 8000.
    const double factor = TopFrequency(modelIndex) / 1300;
    TResourceFile reader(reinterpret_cast<const unsigned char *>(text.constData()), text.size());
    QByteArray line;
    std::vector<double> numbers;
    while (reader.ReadLineA(line) > 0) {
        ParseNumberList(QString::fromLatin1(line), numbers);
        if (numbers.size() != 5)
            continue;
        // Rows must climb in frequency, or the look-up could not work.
        const double f = numbers[0] * factor;
        // A repeated frequency is dropped too, since DemoReply divides by the difference between
        // neighbouring rows.
        if (!st.Frequency.empty() && !(f > st.Frequency.back()))
            continue;
        st.Frequency.push_back(f);
        st.Magnitude1.push_back(numbers[1]);
        st.Magnitude2.push_back(numbers[2]);
        st.Phase1.push_back(numbers[3]);
        st.Phase2.push_back(numbers[4]);
    }
}

void LoadEmulationData(int modelIndex)
{
    // A table already present stays, even for another model, so one given through
    // LoadEmulationText beforehand survives Open.
    if (!Shared().State.Frequency.empty())
        return;
    TResourceFile resource("Emulation");
    QByteArray text, line;
    while (resource.ReadLineA(line) > 0)
        text += line + "\r\n";
    LoadEmulationText(text, modelIndex);
}

double DemoNoise(int ifBandwidth)
{
    int r;
    {
        std::lock_guard<std::mutex> lock(Shared().NoiseLock);
        r = std::uniform_int_distribution<int>(0, 32767)(Shared().Random);
    }
    // Evenly spread within 0.0025 / divisor either side of zero: about 0.0000134 at bandwidth
    // 1000.
    return (0.5 - r / 32767.0) * 0.005 / NoiseDivisor(ifBandwidth);
}

double DemoPointFrequency(const TCmdRequest &p, int modelIndex)
{
    switch (PointFamilyOf(modelIndex)) {
    case TPointFamily::Rffc507x: {
        const TRffcPointBits b = GetRffcPoint(p, modelIndex);
        if (b.R == 0)
            return 750;
        const double reference = (modelIndex == 2 || modelIndex == 10) ? 38.4 : 32.0;
        // Fraction counts in 2^-24 steps. With N 100, no fraction, reference 32, R 1, prescaler
        // code 1 and divider exponent 2 this is 100 * 32 * 2 / 4 = 1600.
        double f = (b.N + b.Fraction / 16777216.0) * (reference / b.R) *
                   std::ldexp(1.0, b.PrescalerCode) / std::ldexp(1.0, b.DividerExp);
        if (b.Path == 0x32)
            f *= 2;
        else if (b.Path == 0x1C)
            f *= 3;
        // These two models measure at a fixed offset below the synthesizer: 3000 becomes 289.85
        // for model 2. A result below the table takes its first row in DemoReply.
        if (modelIndex == 2)
            f -= 2710.15;
        else if (modelIndex == 10)
            f -= 3366.4;
        return f;
    }
    case TPointFamily::Lmx2594LX55:
    case TPointFamily::Lmx2594T80: {
        const bool t80 = PointFamilyOf(modelIndex) == TPointFamily::Lmx2594T80;
        const TLmxPointBits b = GetLmxPoint(p, modelIndex);
        // These three are divisors below; a packet with a zero in one of them gets a fixed
        // frequency.
        if (b.PreR == 0 || b.R == 0 || b.Den == 0)
            return 64;
        // N 100 with no fraction, PreR 7 and R 1 gives 100 * 64 / 7 * 7 = 6400.
        double vco = (b.N + double(b.Num) / double(b.Den)) * 64.0 / b.PreR * 7.0 / b.R;
        if (b.Doubler)
            vco *= 2;
        // SelectA 3 hands the choice to SelectB. Choice 1 passes the undivided frequency; the
        // others go through the channel divider, where code 1 makes 6400 into 1600.
        const int select = b.SelectA == 3 ? b.SelectB : b.SelectA;
        return select == 1 ? vco : vco / ChannelDivider(b.ChDiv, t80);
    }
    case TPointFamily::Stw81200: {
        const TStwPointBits b = GetStwPoint(p, modelIndex);
        if (b.Modulus == 0)
            return 750;
        const double reference = modelIndex == 4 ? 38.4 : 40.0;
        // N 150, fraction 1 of modulus 4, reference 40 and divider exponent 1 give 150.25 * 40 / 2
        // = 3005. X3 is tested first, so X64 has no effect beside it.
        double f = (b.N + double(b.Fraction) / b.Modulus) * reference /
                   std::ldexp(1.0, int(b.DividerExp));
        if (b.X3)
            f *= 3;
        else if (b.X64)
            f /= 64;
        return f;
    }
    case TPointFamily::None:
        break;
    }
    return 750;
}

TReply DemoReply(const TCmdRequest &packet, int modelIndex)
{
    TReply reply;
    const std::uint16_t type = packet.Type();
    // Where the values start at byte 4, bytes 2 and 3 carry a second header word, copied from the
    // packet's last two bytes.
    const int at = ReplyValueOffset(modelIndex);
    reply.SetU16(0, type);
    if (at == 4)
        reply.SetU16(2, packet.U16(30));
    if (type == PacketSync) {
        reply.SetU16(at, packet.U16(2));
    } else if (type == PacketTemperature) {
        reply.Bytes[at] = 45;
    } else if (type < PacketPointLimit) {
        const TDemoState &st = Shared().State;
        const std::size_t n = st.Frequency.size();
        // Without a table the reply to a point carries just its header.
        if (n == 0)
            return reply;
        const double f = DemoPointFrequency(packet, modelIndex);
        double magnitude, phase;
        // Outside the table the nearest end row holds. The negated test also sends a NaN frequency
        // to the first row, keeping it out of the search.
        if (!(f >= st.Frequency.front())) {
            magnitude = st.Magnitude1.front();
            phase = st.Phase1.front();
        } else if (f > st.Frequency.back()) {
            magnitude = st.Magnitude1.back();
            phase = st.Phase1.back();
        } else {
            // The first row from 1 on whose frequency is not below f.
            const auto it = std::lower_bound(st.Frequency.begin() + 1, st.Frequency.end(), f);
            const std::size_t i = std::min<std::size_t>(it - st.Frequency.begin(), n - 1);
            const double t = (f - st.Frequency[i - 1]) / (st.Frequency[i] - st.Frequency[i - 1]);
            magnitude = st.Magnitude1[i - 1] + (st.Magnitude1[i] - st.Magnitude1[i - 1]) * t;
            // The phase goes the short way round: from 3.0 to -3.0 the step is 0.283, not -6, so
            // halfway lies near Pi instead of 0.
            const double d = WrapPi(st.Phase1[i] - st.Phase1[i - 1]);
            phase = WrapPi(st.Phase1[i - 1] + t * d);
        }
        // Decibels to amplitude: -20 becomes 0.1. The two parts then get separate noise.
        const double a = std::pow(10.0, magnitude / 20);
        reply.SetF32(at, static_cast<float>(a * std::cos(phase) + DemoNoise(st.IfBandwidth)));
        reply.SetF32(at + 4, static_cast<float>(a * std::sin(phase) + DemoNoise(st.IfBandwidth)));
        // The second complex value is a constant 1 + 0i, so dividing the first by it leaves the
        // first unchanged.
        reply.SetF32(at + 8, 1.0f);
        reply.SetF32(at + 12, 0.0f);
    }
    return reply;
}

bool TDemoUSBIO::Open(TUsbHandle &handle, const char *deviceName, bool fresh)
{
    TShared &s = Shared();
    std::lock_guard<std::mutex> lock(s.OpenLock);
    if (!s.Opened) {
        s.Opened = true;
        s.DeviceName = deviceName;
        LoadEmulationData(ModelIndex());
        handle.Handle = 0;
    } else {
        // The first name opened is the one device that exists. Another name still returns true,
        // with handle -1 for a device that is not there.
        handle.Handle = s.DeviceName == deviceName ? 0 : -1;
    }
    // A new connection starts with an empty slot: nothing left over from a
    // connection that stopped mid-packet reaches its reader.
    if (fresh && handle.Handle == 0) {
        s.SlotFree.Set();
        s.PacketReady.Reset();
    }
    return true;
}

bool TDemoUSBIO::BulkWrite(std::int32_t, const void *data, std::uint32_t count)
{
    TShared &s = Shared();
    TDemoState &st = s.State;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    // Bytes after the last whole packet are ignored.
    for (std::uint32_t offset = 0; offset + 32 <= count; offset += 32) {
        s.SlotFree.Wait();
        // AbortPipe may have ended the wait, so closing is checked before the slot is touched.
        if (ProgramClosing)
            return true;
        int sleepMs = -1;
        {
            std::lock_guard<std::mutex> lock(s.SlotLock);
            std::memcpy(s.Slot.Bytes, bytes + offset, 32);
            const std::uint16_t type = s.Slot.Type();
            if (type == PacketItemSetup) {
                st.SettlingDelay = s.Slot.U16(2);
                const int bandwidth = IfBandwidthOfCode(s.Slot.U16(4));
                if (bandwidth != st.IfBandwidth) {
                    st.IfBandwidth = bandwidth;
                    // Time owed at the former bandwidth is dropped.
                    st.OwedTime = 0;
                }
            }
            // Each packet owes one bandwidth period plus the settling delay in steps of 0.005 ms.
            // Bandwidth 1000 and delay 100 make 1.5 ms, so the 14th packet reaches 21 ms and
            // sleeps for them all; an end packet pays whatever is left.
            st.OwedTime += (st.IfBandwidth > 0 ? 1000.0 / st.IfBandwidth : 0) + st.SettlingDelay * 0.005;
            if (st.OwedTime > 20 || type == PacketItemEnd) {
                sleepMs = static_cast<int>(std::floor(st.OwedTime + 0.5));
                st.OwedTime = 0;
            }
        }
        // Sleeping comes after the lock is released and before the packet is announced, so the
        // reader sees the delay without the lock being held.
        if (sleepMs >= 0)
            DemoSleep(sleepMs);
        s.PacketReady.Set();
    }
    return true;
}

bool TDemoUSBIO::BulkRead(std::int32_t, void *buffer, std::uint32_t size, std::uint32_t &received)
{
    // Refused before the wait, so a bad buffer does not use up a packet.
    if (!buffer || size < 32)
        return false;
    TShared &s = Shared();
    s.PacketReady.Wait();
    if (ProgramClosing)
        return false;
    TReply reply;
    {
        std::lock_guard<std::mutex> lock(s.SlotLock);
        // The reply is worked out now, not at the write; the lock keeps the slot and bandwidth
        // steady meanwhile.
        reply = DemoReply(s.Slot, ModelIndex());
    }
    std::memcpy(buffer, reply.Bytes, 32);
    received = 32;
    // Freed last, because the next write overwrites the packet this reply was made from.
    s.SlotFree.Set();
    return true;
}

bool TDemoUSBIO::AbortPipe(std::int32_t, int pipe)
{
    // Setting the event a side waits on wakes it: SlotFree for BulkWrite, PacketReady for
    // BulkRead. Other pipe numbers do nothing and still succeed.
    if (pipe == OutPipeIndex())
        Shared().SlotFree.Set();
    else if (pipe == InPipeIndex())
        Shared().PacketReady.Set();
    return true;
}

bool TDemoUSBIO::GetDeviceIDs(std::int32_t, std::uint16_t &vendorId, std::uint16_t &productId,
                              std::uint16_t &release)
{
    const int model = ModelIndex();
    vendorId = TDevice::GetLoadedVendorId(model);
    productId = TDevice::GetLoadedProductId(model);
    release = TDevice::GetLoadedRevision(model);
    return true;
}
