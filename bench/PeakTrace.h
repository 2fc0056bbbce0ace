// A log-magnitude trace of 100001 points with 1000 resonances of 10 dB over
// a slow slope, on a channel of its own with a temporary home folder: the
// trace the marker and limit benchmarks run on.

#pragma once

#include "DeviceDM.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <vector>

class TBenchWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

struct TPeakTrace {
    static constexpr int Points = 100001;
    static constexpr int Peaks = 1000;

    TPeakTrace()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Dev.ModelIndex = 12;
        Dev.MaxPoints = Points;
        Device = &Dev;
        CreateSynthBoards();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(Points);
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(MeasS11, FormatMlog);
        Trace = List->GetItem(0);
        // The maximum is one of the resonances, and every peak stands out
        // by more than the default excursion.
        std::vector<TComplex> data(Points);
        for (int i = 0; i < Points; ++i) {
            const double phase = 2 * std::numbers::pi * Peaks * i / (Points - 1);
            data[static_cast<std::size_t>(i)] = {-30 + 5 * std::sin(phase) + 1e-5 * i, 0};
        }
        Trace->SetFormattedData(data);
    }

    QTemporaryDir Home;
    TDevice Dev;
    TRange *Range = nullptr;
    TBenchWindow Window;
    TMeasureList *List = nullptr;
    TMeasurement *Trace = nullptr;
};
