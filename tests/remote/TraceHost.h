// A host whose channels carry traces with known data, for the trace,
// marker, limit and time-domain commands: one channel window per channel
// (its trace list, its cable velocity factor) over a connected model.

#pragma once

#include "MarkersUnit.h"
#include "ScpiFixture.h"
#include "TraceFixture.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

class TTraceHost : public TScpiHost
{
public:
    explicit TTraceHost(int points = 201, double startMHz = 100, double stopMHz = 300,
                        int channels = 2, int model = 12)
        : Model(model)
    {
        for (int k = 0; k < channels; ++k) {
            auto w = std::make_unique<TFakeWindow>();
            w->Range = TFObject::Create<TRange>(Model.Scanner);
            w->Range->SetPointCount(points);
            w->Range->SetStartFrequency(startMHz);
            w->Range->SetStopFrequency(stopMHz);
            TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, w.get());
            list->AddMeasurement(MeasS11, 0);
            Windows.push_back(std::move(w));
            Lists.push_back(list);
        }
    }
    ~TTraceHost() override
    {
        for (TMeasureList *list : Lists)
            TFObject::Destroy(list);
    }
    TTraceHost(const TTraceHost &) = delete;
    TTraceHost &operator=(const TTraceHost &) = delete;

    int ChannelCount() const override { return static_cast<int>(Lists.size()); }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int channel) const override
    {
        return Windows.at(static_cast<std::size_t>(channel))->Range;
    }
    int TraceCount(int channel) const override
    {
        return Lists.at(static_cast<std::size_t>(channel))->Count();
    }
    TMeasureList *GetMeasureList(int channel) const override
    {
        return Lists.at(static_cast<std::size_t>(channel));
    }

    TMeasurement &Trace(int t = 0, int channel = 0) const
    {
        return *GetMeasureList(channel)->GetItem(t);
    }
    TMeasurement &Active(int channel = 0) const { return *GetMeasureList(channel)->GetActive(); }
    // Every point's S11 of a channel from its index, the traces recomputed.
    void SetS11(const std::function<TComplex(int)> &valueOfPoint, int channel = 0)
    {
        TRange &r = *GetRange(channel);
        for (int i = 0; i < r.PointCount(); ++i)
            r.Point(i)->Corrected[0][0] = valueOfPoint(i);
        for (int t = 0; t < GetMeasureList(channel)->Count(); ++t)
            Trace(t, channel).Recalculate();
    }

    TFakeChannelServices Services;
    TConnectedModel Model;
    std::vector<std::unique_ptr<TFakeWindow>> Windows;
    std::vector<TMeasureList *> Lists;
};

// The reals of an ASCII real list or data answer (line feed dropped).
inline std::vector<double> Reals(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const char *first = text.data() + at + (text[at] == '+');
        double v = std::nan("");
        std::from_chars(first, text.data() + end, v);
        out.push_back(v);
        at = end + 1;
    }
    return out;
}

// The doubles of a REAL block sent in SWAPped byte order (this machine's).
inline std::vector<double> SwappedBlock(const std::string &reply)
{
    std::vector<double> out;
    if (reply.size() < 11 || reply[0] != '#' || reply[1] != '8')
        return out;
    const std::size_t bytes = std::stoul(reply.substr(2, 8));
    if (reply.size() != 10 + bytes + 1)
        return out;
    out.resize(bytes / 8);
    std::memcpy(out.data(), reply.data() + 10, bytes);
    return out;
}

// Numbers as a client writes a list: 17 digits each, comma-separated.
inline std::string Join(const std::vector<double> &values)
{
    std::string text;
    char item[40];
    for (double v : values) {
        std::snprintf(item, sizeof item, "%.17g", v);
        // Piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal added in front of a temporary string.
        if (!text.empty())
            text += ',';
        text += item;
    }
    return text;
}
