// Demo sweeps end to end: the scanner module connects to the built-in
// emulation, the link's threads carry the command packets and the replies,
// and the decoded points reach the channels. A fake main window restarts the
// sweep after each pass in Continuous mode and falls back to Hold otherwise,
// as the real one does. Every point must arrive once per pass, in order, with
// the value the emulation table holds at the frequency its packet sets.

#include "DemoPace.h"
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "EventPump.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"
#include "TestNumbers.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int Model = 4;

double WrapPi(double a)
{
    while (a > Pi)
        a -= 2 * Pi;
    while (a < -Pi)
        a += 2 * Pi;
    return a;
}

// Receiver 1 of the emulation at f (MHz), before its noise: the table's
// magnitude (dB) and phase interpolated linearly, the phase step taken the
// short way round.
std::complex<double> TableValue(double f)
{
    const TDemoState &st = DemoState();
    const std::size_t n = st.Frequency.size();
    double magnitude, phase;
    if (!(f >= st.Frequency.front())) {
        magnitude = st.Magnitude1.front();
        phase = st.Phase1.front();
    } else if (f > st.Frequency.back()) {
        magnitude = st.Magnitude1.back();
        phase = st.Phase1.back();
    } else {
        std::size_t i = 1;
        while (i < n - 1 && st.Frequency[i] < f)
            ++i;
        const double t = (f - st.Frequency[i - 1]) / (st.Frequency[i] - st.Frequency[i - 1]);
        magnitude = st.Magnitude1[i - 1] + (st.Magnitude1[i] - st.Magnitude1[i - 1]) * t;
        phase = WrapPi(st.Phase1[i - 1] + t * WrapPi(st.Phase1[i] - st.Phase1[i - 1]));
    }
    return std::polar(std::pow(10.0, magnitude / 20), phase);
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// What one channel received: the order of its points within the running
// pass, the completed passes, and the first fault seen.
struct TChannelLog {
    TRange *Range = nullptr;
    int Size = 0;
    std::vector<std::complex<double>> Expected;
    int Next = 0;    // the point the running pass must deliver next
    int Arrived = 0; // points delivered since the log was cleared
    int CompletePasses = 0;
    int Faults = 0;
    std::string FirstFault;

    void Fault(const std::string &what)
    {
        if (Faults++ == 0)
            FirstFault = what;
    }
};

// The emulation's noise: +-0.0025 / 80 per component at 10 kHz, and the
// float32 transport.
constexpr double Tolerance = 1e-4;

class TDemoSweeps
{
public:
    // sleep stands in for the emulation's pacing wait (none: no more than
    // the main thread's turn).
    TDemoSweeps(const std::vector<int> &sizes, std::int32_t triggerMode, std::int32_t ifbw = 10000,
                std::function<void(int)> sleep = {})
        : FSleep(DemoSleep), FRequestSleep(DeviceRequestSleep)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = Model;
        FDevice.MaxPoints = 100001;
        FDevice.DemoMode = true;
        FDevice.RemoteUSBEnable = true;
        FDevice.AnalyzerSerial = 1357;
        Device = &FDevice;
        CreateSynthBoards();
        DemoResetForTests();
        DemoSeed(20240601);
        DemoSleep = sleep ? std::move(sleep) : [](int) { WaitForTheMainThreadsTurn(); };
        DeviceRequestSleep = [](int) {};

        Module = std::make_unique<TScannerModule>();
        S = Module->Scanner;
        S->TriggerMode = triggerMode;
        Logs.resize(sizes.size());
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            TChannelLog &log = Logs[k];
            TRange *r = TFObject::Create<TRange>(S);
            // Different spans, so that a point landing in the wrong channel
            // shows in its value.
            r->MinFrequency = 100 + 1000.0 * k;
            r->MaxFrequency = 6000 + 3000.0 * k;
            r->CommonIFBW = ifbw;
            r->SetPointCount(sizes[k]);
            r->Rebuild();
            r->Active = true;
            log.Range = r;
            log.Size = sizes[k];
            r->OnPointUpdated = [this, &log](void *) { PointUpdated(log); };
            r->OnSweepComplete = [&log](void *) {
                if (log.Next != log.Size)
                    log.Fault("pass ended after " + std::to_string(log.Next) + " points");
                else
                    ++log.CompletePasses;
                log.Next = 0;
            };
        }
        // The main window's part.
        S->OnConnected = [this](void *) {
            TakeExpectedValues();
            S->Start(0);
        };
        S->OnAfterSweep = [this](void *) {
            ++Sweeps;
            if (S->TriggerMode == TriggerContinuous) {
                if (Restart)
                    S->Start(0);
            } else {
                S->SetTriggerMode(TriggerHold);
            }
        };
        Module->Connect();
    }

    ~TDemoSweeps()
    {
        Module.reset();
        DestroySynthBoards();
        Device = nullptr;
        DemoSleep = FSleep;
        DeviceRequestSleep = FRequestSleep;
    }

    // The value each point must show: the table at the frequency its packet
    // really sets, as the emulation reads it.
    void TakeExpectedValues()
    {
        for (const TScanItem &item : S->ScanList)
            for (TChannelLog &log : Logs) {
                if (log.Range != item.Range)
                    continue;
                log.Expected.assign(static_cast<std::size_t>(log.Size), {});
                int points = 0;
                for (const TCmdRequest &p : item.Commands) {
                    if (p.Type() >= PacketPointLimit)
                        continue;
                    const int i = p.Type() + p.U16(30) * PointIndexModulus;
                    ++points;
                    if (i < log.Size)
                        log.Expected[static_cast<std::size_t>(i)] =
                            TableValue(DemoPointFrequency(p, Model));
                }
                if (points != log.Size)
                    log.Fault("item has " + std::to_string(points) + " point packets");
            }
    }

    void PointUpdated(TChannelLog &log)
    {
        const int i = log.Range->LastPoint;
        ++log.Arrived;
        if (i != log.Next) {
            log.Fault("point " + std::to_string(i) + " where " + std::to_string(log.Next) +
                      " was due");
            log.Next = i;
        }
        ++log.Next;
        if (i < 0 || static_cast<std::size_t>(i) >= log.Expected.size())
            return;
        const TComplex m = log.Range->Point(i)->Measured[0][0];
        const std::complex<double> want = log.Expected[static_cast<std::size_t>(i)];
        if (std::abs(std::complex<double>(m.Re, m.Im) - want) > Tolerance)
            log.Fault("point " + std::to_string(i) + ": (" + std::to_string(m.Re) + ", " +
                      std::to_string(m.Im) + ") for (" + std::to_string(want.real()) + ", " +
                      std::to_string(want.imag()) + ")");
    }

    int TotalArrived() const
    {
        int n = 0;
        for (const TChannelLog &log : Logs)
            n += log.Arrived;
        return n;
    }

    void ExpectNoFaults() const
    {
        for (const TChannelLog &log : Logs)
            EXPECT_EQ(log.Faults, 0) << log.Size << " points: " << log.FirstFault;
    }

    std::unique_ptr<TScannerModule> Module;
    TScanner *S = nullptr;
    std::vector<TChannelLog> Logs;
    int Sweeps = 0;
    bool Restart = true;

private:
    std::function<void(int)> FSleep, FRequestSleep;
    TSettleAtOnce FSettle;
    QTemporaryDir FData;
    TDevice FDevice;
};

} // namespace

TEST(DemoSweep, ContinuousPassesDeliverEveryPointOnceInOrder)
{
    // Three passes of small channels, restarted by the main window.
    {
        TDemoSweeps t({11, 201, 1601}, TriggerContinuous);
        ASSERT_TRUE(t.Module->IsConnected());
        t.S->OnSweepEnd = [&](void *) { t.Restart = t.Sweeps < 2; };
        ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 3; }, 30000));
        PumpFor(100);
        EXPECT_EQ(t.Sweeps, 3);
        EXPECT_EQ(t.S->State, ScanHold);
        for (const TChannelLog &log : t.Logs) {
            EXPECT_EQ(log.CompletePasses, 3) << log.Size;
            EXPECT_EQ(log.Arrived, 3 * log.Size);
        }
        t.ExpectNoFaults();
    }
    // One pass with a channel of the largest size among channels of others.
    TDemoSweeps t({11, 100001, 201, 1601}, TriggerContinuous);
    ASSERT_EQ(t.S->ScanList.size(), 4u);
    t.S->OnSweepEnd = [&](void *) { t.Restart = false; };
    ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 1; }, 90000));
    PumpFor(100);
    EXPECT_EQ(t.Sweeps, 1);
    for (const TChannelLog &log : t.Logs) {
        EXPECT_EQ(log.CompletePasses, 1) << log.Size;
        EXPECT_EQ(log.Arrived, log.Size);
    }
    t.ExpectNoFaults();
}

TEST(DemoSweep, SingleMakesOnePassAndHoldNone)
{
    TDemoSweeps t({11, 201}, TriggerSingle);
    ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 1; }, 30000));
    PumpFor(200);
    EXPECT_EQ(t.Sweeps, 1);
    EXPECT_EQ(t.S->TriggerMode, TriggerHold);
    EXPECT_EQ(t.S->State, ScanHold);
    EXPECT_EQ(t.Logs[0].Arrived, 11);
    EXPECT_EQ(t.Logs[1].Arrived, 201);
    // In Hold a start does nothing.
    t.S->Start(0);
    PumpFor(200);
    EXPECT_EQ(t.TotalArrived(), 212);
    // Single again: one more pass.
    t.S->SetTriggerMode(TriggerSingle);
    ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 2; }, 30000));
    PumpFor(100);
    EXPECT_EQ(t.TotalArrived(), 424);
    t.ExpectNoFaults();
}

TEST(DemoSweep, HoldConnectsWithoutSweeping)
{
    TDemoSweeps t({11}, TriggerHold);
    ASSERT_TRUE(t.Module->IsConnected());
    PumpFor(200);
    EXPECT_EQ(t.TotalArrived(), 0);
    EXPECT_EQ(t.S->State, ScanHold);
}

TEST(DemoSweep, AbortsAndHoldMidSweep)
{
    TDemoSweeps t({11, 20001}, TriggerContinuous);
    TChannelLog &big = t.Logs[1];
    ASSERT_TRUE(PumpUntil([&] { return big.Arrived >= 2000; }, 30000));

    // Abort mid-pass and start afresh: the replies still on their way are
    // dropped, and the new pass delivers every point from the first.
    t.Module->Abort();
    const int smallPasses = t.Logs[0].CompletePasses; // its item ended before
    for (TChannelLog &log : t.Logs)
        log.Next = 0;
    // The counts are taken at the sweep's end: the next pass starts at once,
    // and on a busy machine its first channel may be done before the wait
    // below looks again.
    int smallAtEnd = -1, bigAtEnd = -1;
    t.S->OnSweepEnd = [&](void *) {
        if (smallAtEnd < 0) {
            smallAtEnd = t.Logs[0].CompletePasses;
            bigAtEnd = big.CompletePasses;
        }
    };
    t.S->Start(0);
    ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 1; }, 30000));
    EXPECT_EQ(smallAtEnd, smallPasses + 1);
    EXPECT_EQ(bigAtEnd, 1);
    t.ExpectNoFaults();

    // Hold mid-pass: the sweep stops and nothing more arrives.
    const int before = big.Arrived;
    ASSERT_TRUE(PumpUntil([&] { return big.Arrived >= before + 2000; }, 30000));
    t.S->SetTriggerMode(TriggerHold);
    EXPECT_EQ(t.S->State, ScanHold);
    // The stop resynchronises the link: what the reader had queued is
    // dropped with it, and what was still on its way is discarded until the
    // sync packet comes back. So not one more point may arrive, however long
    // the machine takes to deliver the rest.
    const int stopped = t.TotalArrived();
    PumpFor(300);
    EXPECT_EQ(t.TotalArrived(), stopped);
    EXPECT_EQ(t.Sweeps, 1);
    EXPECT_EQ(big.CompletePasses, 1);
}

TEST(DemoSweep, PacingFollowsTheTimePerPoint)
{
    // Bandwidth (Hz), points: the writer owes 1000 / bandwidth ms per packet.
    const std::pair<int, int> cases[] = {{1000, 1001}, {100, 201}, {10000, 4001}};
    for (auto [ifbw, points] : cases) {
        SCOPED_TRACE(ifbw);
        std::mutex lock;
        long long slept = 0;
        int sleeps = 0;
        TDemoSweeps t({points}, TriggerHold, ifbw, [&](int ms) {
            std::lock_guard<std::mutex> g(lock);
            slept += ms;
            ++sleeps;
        });
        {
            // What the connection itself sent is not part of the sweep.
            std::lock_guard<std::mutex> g(lock);
            slept = 0;
            sleeps = 0;
        }
        // Every packet owes the bandwidth's time plus the settling delay in
        // force (5 us units), both as the item's set-up packet gives them.
        double owed = 0;
        int bandwidth = DemoState().IfBandwidth, delay = DemoState().SettlingDelay;
        for (const TCmdRequest &p : t.S->ScanList.at(0).Commands) {
            if (p.Type() == PacketItemSetup) {
                delay = p.U16(2);
                bandwidth = (p.U16(4) & 0xFF) * static_cast<int>(std::pow(10, p.U16(4) >> 8));
            }
            owed += 1000.0 / bandwidth + delay * 0.005;
        }
        EXPECT_EQ(bandwidth, ifbw);
        t.S->SetTriggerMode(TriggerSingle);
        ASSERT_TRUE(PumpUntil([&] { return t.Sweeps >= 1; }, 30000));
        std::lock_guard<std::mutex> g(lock);
        // Each wait rounds its debt to whole milliseconds.
        EXPECT_NEAR(static_cast<double>(slept), owed, 0.5 * sleeps + 1);
        EXPECT_GT(sleeps, 0);
        t.ExpectNoFaults();
    }
}
