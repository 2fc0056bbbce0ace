// The wired command families against real channels: whatever a client sends
// to the stimulus, segment, point-data, system, service, trace, marker,
// limit, time-domain, fixture and correction commands must leave the
// channels, their traces and calibrations valid and the connection
// answering. Segment, data, limit and byte lists, huge and negative numbers,
// MINimum/MAXimum and file names all arrive from outside.

#include "CablesDM.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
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
#include <array>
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
    TCalibr *GetCalibration(int channel) const override
    {
        return &FCalibrations.at(static_cast<std::size_t>(channel));
    }
    void ClearCorrection(int channel) override { GetCalibration(channel)->Clear(); }
    bool GetCable(int channel, TCable &cable) const override
    {
        cable = FCables.at(static_cast<std::size_t>(channel));
        return true;
    }
    void SetCableType(int channel, const std::string &name) override { Cable(channel).Type = name; }
    void SetVelocityFactor(int channel, double v) override { Cable(channel).VelocityFactor = v; }
    void SetCableLoss(int channel, double v) override { Cable(channel).Loss = v; }
    void SetCableLossFrequency(int channel, double v) override { Cable(channel).LossFrequency = v; }
    void SetEnableCableLoss(int channel, bool on) override { Cable(channel).LossEnabled = on; }

private:
    TCable &Cable(int channel) { return FCables.at(static_cast<std::size_t>(channel)); }

    mutable std::array<TCalibr, 2> FCalibrations;
    std::array<TCable, 2> FCables;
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
        // The program objects read their files from the home folder set
        // above.
        Kits = std::make_unique<TCalKitsModule>();
        Kits->DataModuleCreate();
        CalKitsModule = Kits.get();
        TheCalibrator = std::make_unique<TCalibrator>();
        Calibrator = TheCalibrator.get();
        CableList = std::make_unique<TCables>();
        Cables = CableList.get();
    }
    QTemporaryDir Home;
    TDevice Registry;
    std::unique_ptr<TCalKitsModule> Kits;
    std::unique_ptr<TCalibrator> TheCalibrator;
    std::unique_ptr<TCables> CableList;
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
    // A calibration installed from outside writes a stream that reads back.
    for (int c = 0; c < 2; ++c) {
        TCalibr &cal = *host.GetCalibration(c);
        QByteArray stream;
        if (cal.WriteToStream(stream)) {
            TCalibr copy;
            if (!copy.ReadFromStream(stream))
                std::abort();
        }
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
