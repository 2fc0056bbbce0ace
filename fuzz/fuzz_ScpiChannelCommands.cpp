// The wired command families against real channels: whatever a client sends
// to the stimulus, segment, point-data, system, service, trace, marker,
// limit, time-domain and fixture commands must leave the channels and their
// traces valid and the connection answering. Segment, data and limit lists,
// huge and negative numbers, MINimum/MAXimum and file names all arrive from
// outside.

#include "DeviceDM.h"
#include "DeviceFunctions.h"
#include "FStorage.h"
#include "FuzzTraceChannel.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

class TChannels : public TFContainer
{
public:
    TChannels() : TFContainer(nullptr) {}
};

class TFuzzHost : public TScpiHost
{
public:
    TFuzzHost()
    {
        FOwner = TFObject::Create<TChannels>();
        for (int k = 0; k < 2; ++k) {
            FRanges.push_back(TFObject::Create<TRange>(FOwner));
            FWindows[k].Range = FRanges.back();
            FLists.push_back(TFObject::Create<TMeasureList>(nullptr, &FWindows[k]));
            FLists.back()->AddMeasurement(MeasS11, 0);
        }
    }
    ~TFuzzHost() override
    {
        for (TMeasureList *list : FLists)
            TFObject::Destroy(list);
        TFObject::Destroy(FOwner);
    }
    int ChannelCount() const override { return 2; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int channel) const override
    {
        return FRanges.at(static_cast<std::size_t>(channel));
    }
    int TraceCount(int channel) const override
    {
        return FLists.at(static_cast<std::size_t>(channel))->Count();
    }
    TMeasureList *GetMeasureList(int channel) const override
    {
        return FLists.at(static_cast<std::size_t>(channel));
    }

private:
    TChannels *FOwner = nullptr;
    std::vector<TRange *> FRanges;
    TFuzzWindow FWindows[2];
    std::vector<TMeasureList *> FLists;
};

class TFuzzClient : public TScpiClient
{
public:
    const unsigned char *Data = nullptr;
    std::size_t Size = 0;
    std::size_t Piece = 1;
    long Read(char *buffer, long max) override
    {
        const std::size_t n = std::min<std::size_t>({Size, Piece, static_cast<std::size_t>(max)});
        std::memcpy(buffer, Data, n);
        Data += n;
        Size -= n;
        return static_cast<long>(n);
    }
    long Write(const char *, long length) override { return length; }
};

// A connected model 4 in a home folder of its own (file names from the
// input land there).
struct TSetup {
    TSetup()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Registry.ModelIndex = 4;
        Registry.MaxPoints = 100001;
        Device = &Registry;
        CreateSynthBoards();
    }
    QTemporaryDir Home;
    TDevice Registry;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TSetup setup;
    if (size < 2)
        return 0;
    TFuzzHost host;
    TFuzzClient client;
    client.Piece = 1 + data[0] % 64;
    client.Data = data + 1;
    client.Size = size - 1;
    TDeviceFunctions connection(client, host, 256 + 64 * data[0]);
    connection.DataFormat = data[0] % 3;
    while (client.Size > 0) {
        connection.Receive();
        connection.SendPending();
    }
    // Whatever happened, a refused or cut segment list never leaves a
    // channel without its table.
    // The trace lists keep 1..4 traces, the marker lists at most 15 markers,
    // and a limit table never grows past what a table may hold.
    for (int c = 0; c < 2; ++c) {
        if (host.GetRange(c)->SegmentCount() < 1)
            std::abort();
        const TMeasureList &list = *host.GetMeasureList(c);
        if (list.Count() < 1 || list.Count() > TMeasureList::MaxMeasurements)
            std::abort();
        for (int t = 0; t < list.Count(); ++t) {
            const TMeasurement &trace = *list.GetItem(t);
            if (trace.Markers->GetMarkerCount() > TMarkerList::MaxMarkers ||
                trace.LimitLine->SegmentCount() > MaxLimitSegments ||
                trace.RippleLine->SegmentCount() > MaxLimitSegments)
                std::abort();
        }
    }
    return 0;
}
