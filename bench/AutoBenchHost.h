// The program as the automation benchmarks see it: one channel window with
// two traces, plugged in as the automation host.

#pragma once

#include "AutoHost.h"
#include "DeviceDM.h"
#include "MeasureList.h"
#include "Range.h"
#include "ScpiHost.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>

// Builds a small measurement setup and publishes it through the Device and AutomationHost globals,
// where automation code finds it. The host's constructor makes the boards, then the range, then
// the trace list, which reaches the range through the window object; the destructor takes them
// down in the opposite order. Since both globals are single pointers that the destructor clears,
// hosts must not overlap in time.
class TBenchWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

// One channel window with two traces.
class TBenchHost : public TScpiHost
{
public:
    TBenchHost()
    {
        // Set before anything is built, so data files looked up through this variable land in the
        // temporary folder.
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Dev.ModelIndex = 12;
        Dev.MaxPoints = 100001;
        Device = &Dev;
        CreateSynthBoards();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(11);
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(0, 0);
        List->AddMeasurement(0, 0);
        AutomationHost = this;
    }
    ~TBenchHost() override
    {
        AutomationHost = nullptr;
        TFObject::Destroy(List);
        TFObject::Destroy(Range);
        DestroySynthBoards();
        Device = nullptr;
    }
    int ChannelCount() const override { return 1; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return Range; }
    int TraceCount(int) const override { return List->Count(); }
    TMeasureList *GetMeasureList(int) const override { return List; }

    QTemporaryDir Home;
    TDevice Dev;
    TRange *Range = nullptr;
    TBenchWindow Window;
    TMeasureList *List = nullptr;
};
