// Traces on demo sweeps: a 100001-point channel and a reverse-swept
// 1601-point channel, each with four traces that a stand-in channel window
// drives from the channel's events, point by point and at each sweep's end.
// After every pass each trace must show what a full recalculation of the same
// readings gives, and the max hold the pointwise maximum of the passes so far.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Two passes: the second is the first the hold compares against an earlier one.
constexpr int Passes = 2;

class TSweptWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

// Log magnitude smoothed over 5 % with max hold, unwrapped phase, group
// delay, and the Smith chart of the impedance. The settings are assigned,
// not set: a setter recalculates the whole trace, which on 100001 points not
// yet measured only costs time.
void AddTraces(TMeasureList *list)
{
    for (int format : {FormatMlog, FormatUPhase, FormatGDelay, FormatSmith})
        list->AddMeasurement(MeasS11, format);
    TMeasurement *smoothed = list->GetItem(0);
    smoothed->SmoAperture = 5;
    smoothed->Smoothing = true;
    smoothed->HoldType = HoldMax;
    TMeasurement *smith = list->GetItem(3);
    smith->ConversionType = ConvImpedance;
    smith->ConversionOn = true;
}

// One channel's window: the traces the sweep drives, the same traces on a
// list of its own that is recalculated whole after each pass, and what the
// checks found.
struct TChannelTraces {
    TRange *Range = nullptr;
    TSweptWindow Window;
    TMeasureList *Live = nullptr;
    TSweptWindow ReferenceWindow;
    TMeasureList *Reference = nullptr;
    std::vector<double> Maximum; // of the smoothed trace's passes
    int CompletePasses = 0;
    int Mismatches = 0;
    std::string FirstMismatch;
    int HeldEarlier = 0; // points whose hold is a value of an earlier pass

    void Mismatch(const std::string &what)
    {
        if (Mismatches++ == 0)
            FirstMismatch = what;
    }

    void PassEnded()
    {
        ++CompletePasses;
        for (int t = 0; t < Live->Count(); ++t)
            Live->GetItem(t)->EndOfSweep();
        for (int t = 0; t < Live->Count(); ++t) {
            const TMeasurement &live = *Live->GetItem(t);
            TMeasurement &fresh = *Reference->GetItem(t);
            fresh.Recalculate();
            if (live.Processed.size() != fresh.Processed.size()) {
                Mismatch("trace " + std::to_string(t) + ": size");
                continue;
            }
            for (std::size_t i = 0; i < live.Processed.size(); ++i) {
                const TComplex a = live.Processed[i];
                const TComplex b = fresh.Processed[i];
                const double scale = std::max({1.0, std::fabs(b.Re), std::fabs(b.Im)});
                if (!(std::fabs(a.Re - b.Re) <= 1e-9 * scale) ||
                    !(std::fabs(a.Im - b.Im) <= 1e-9 * scale))
                    Mismatch("pass " + std::to_string(CompletePasses) + ", trace " +
                             std::to_string(t) + ", point " + std::to_string(i) + ": " +
                             std::to_string(a.Re) + " for " + std::to_string(b.Re));
            }
        }
        const TMeasurement &smoothed = *Live->GetItem(0);
        const std::size_t n = smoothed.Processed.size();
        if (CompletePasses == 1)
            Maximum.assign(n, -INFINITY);
        if (smoothed.HoldBuffer.size() != n || Maximum.size() != n) {
            Mismatch("hold buffer size");
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double value = smoothed.Processed[i].Re;
            Maximum[i] = std::max(Maximum[i], value);
            if (smoothed.HoldBuffer[i].Re != Maximum[i])
                Mismatch("pass " + std::to_string(CompletePasses) + ", hold at point " +
                         std::to_string(i));
            if (Maximum[i] != value)
                ++HeldEarlier;
        }
    }
};

} // namespace

TEST(TraceSweep, EveryPassEqualsAFullRecalculationAndTheHoldItsMaximum)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.MaxPoints = 100001;
    device.DemoMode = true;
    Device = &device;
    CreateSynthBoards();
    DemoResetForTests();
    DemoSeed(20261214);
    const auto savedSleep = DemoSleep;
    const auto savedRequestSleep = DeviceRequestSleep;
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;

    {
        auto module = std::make_unique<TScannerModule>();
        TScanner *scanner = module->Scanner;
        scanner->TriggerMode = TriggerContinuous;
        struct TSetup {
            int Points;
            bool Reverse;
        };
        const TSetup setups[] = {{100001, false}, {1601, true}};
        std::vector<std::unique_ptr<TChannelTraces>> channels;
        for (const TSetup &setup : setups) {
            auto c = std::make_unique<TChannelTraces>();
            TRange *r = TFObject::Create<TRange>(scanner);
            r->MinFrequency = 100;
            r->MaxFrequency = 6000;
            r->SetPointCount(setup.Points);
            r->SetReverseSweep(setup.Reverse);
            r->Rebuild();
            r->Active = true;
            c->Range = r;
            c->Window.Range = r;
            c->ReferenceWindow.Range = r;
            c->Live = TFObject::Create<TMeasureList>(nullptr, &c->Window);
            c->Reference = TFObject::Create<TMeasureList>(nullptr, &c->ReferenceWindow);
            AddTraces(c->Live);
            AddTraces(c->Reference);
            TMeasureList *live = c->Live;
            r->OnPointUpdated = [live](void *) {
                for (int t = 0; t < live->Count(); ++t)
                    live->GetItem(t)->UpdatePoint();
            };
            TChannelTraces *traces = c.get();
            r->OnSweepComplete = [traces](void *) { traces->PassEnded(); };
            channels.push_back(std::move(c));
        }
        int sweeps = 0;
        scanner->OnConnected = [scanner](void *) { scanner->Start(0); };
        scanner->OnAfterSweep = [&](void *) {
            if (++sweeps < Passes)
                scanner->Start(0);
        };
        module->Connect();
        EXPECT_TRUE(module->IsConnected());
        if (module->IsConnected()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return sweeps >= Passes; }, 280000));
        }

        for (const auto &c : channels) {
            SCOPED_TRACE(c->Range->PointCount());
            EXPECT_EQ(c->CompletePasses, Passes);
            EXPECT_EQ(c->Mismatches, 0) << c->FirstMismatch;
            // The passes differ by the emulation's noise, so the hold must
            // have kept values of earlier passes somewhere.
            EXPECT_GT(c->HeldEarlier, 0);
        }
        for (const auto &c : channels) {
            c->Range->OnPointUpdated = nullptr;
            c->Range->OnSweepComplete = nullptr;
            TFObject::Destroy(c->Live);
            TFObject::Destroy(c->Reference);
        }
    }
    DestroySynthBoards();
    Device = nullptr;
    DemoSleep = savedSleep;
    DeviceRequestSleep = savedRequestSleep;
}
