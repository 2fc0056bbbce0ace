// A power reading of the U8481A type on the fake SCPI meter (loopback, the
// operation complete at the first status poll) against the floor of the
// same link: one bare "*IDN?" round trip through the VISA layer. A reading
// is a frequency write and two queries, so about 2x the floor is what the
// link allows; the target is at most 3x.

#include "FakeScpiMeter.h"
#include "PowerMeterDM.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

constexpr const char *Sensor = "USB0::0x2A8D::0x0101::MY1::INSTR";

void NoHome(QTemporaryDir &home)
{
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
}

void BM_IdnRoundTrip(benchmark::State &state)
{
    TFakeScpiMeter meter;
    TVisaLayer layer;
    layer.UseLibrary = false;
    ViSession rm = 0;
    ViSession vi = 0;
    layer.OpenDefaultRM(&rm);
    if (layer.Open(rm, meter.Resource(), 0, 0, &vi) != VI_SUCCESS) {
        state.SkipWithError("no meter");
        return;
    }
    std::vector<TVisaValue> values;
    for (auto _ : state)
        if (layer.Queryf(vi, "*IDN?\n", "%100[^,],%100[^,],%100[^,]%*T", values) != VI_SUCCESS)
            state.SkipWithError("no answer");
    layer.Close(rm);
}

void BM_U8481AReading(benchmark::State &state)
{
    QTemporaryDir home;
    NoHome(home);
    TFakeScpiMeter meter;
    TPowerMeter pm;
    pm.Visa.UseLibrary = false;
    pm.Visa.UsbtmcClassFolder = home.filePath(QStringLiteral("none"));
    pm.Visa.AddAlias(Sensor, meter.Resource());
    pm.SetType(2);
    if (!pm.Connect()) {
        state.SkipWithError("no meter");
        return;
    }
    double watts = 0;
    for (auto _ : state)
        if (!pm.MeasureWatts(1000.0, watts))
            state.SkipWithError("no reading");
    pm.Disconnect();
}

} // namespace

BENCHMARK(BM_IdnRoundTrip);
BENCHMARK(BM_U8481AReading);
