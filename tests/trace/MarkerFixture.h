// A trace whose displayed values the marker tests write directly, with a
// marker at hand.

#pragma once

#include "TraceFixture.h"

#include "Formats.h"
#include "MarkersUnit.h"

#include <vector>

// A log-magnitude trace whose displayed values are written directly.
class TValueTrace
{
public:
    TValueTrace(int points, double start, double stop, int model = 12)
        : Channel(points, start, stop, model)
    {
    }

    int Count() const { return static_cast<int>(Trace->GetPointCount()); }

    template <class F> void Set(F valueAt)
    {
        std::vector<TComplex> data(static_cast<std::size_t>(Count()));
        for (int i = 0; i < Count(); ++i)
            data[static_cast<std::size_t>(i)] = {valueAt(Trace->GetStimulus(i)), 0};
        Trace->SetFormattedData(data);
    }
    void SetValues(const std::vector<double> &values)
    {
        std::vector<TComplex> data;
        for (double v : values)
            data.push_back({v, 0});
        Trace->SetFormattedData(data);
    }
    // The list's first marker, added on demand.
    TMarker &Marker()
    {
        if (Trace->Markers->GetMarkerCount() == 0)
            Trace->Markers->AddMarker();
        return *Trace->Markers->FindMarker(0);
    }
    double First() const { return Trace->GetStimulus(0); }
    double Last() const { return Trace->GetStimulus(static_cast<int>(Trace->GetPointCount()) - 1); }

    TFakeChannelServices Services;
    TTraceChannel Channel;
    TMeasurement *Trace = Channel.AddTrace(MeasS11, FormatMlog);
};

inline double Lorentz(double f, double centre, double width)
{
    const double u = (f - centre) / width;
    return 1 / (1 + u * u);
}
