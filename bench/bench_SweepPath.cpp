// The main thread's share of a sweep: decoding a batch of measurement
// replies into a 100001-point channel (every point through the channel's
// measured-data path, no trace attached), and a whole demo pass over the
// link's threads with the emulation's pacing switched off.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{

constexpr int Points = 100001;
// Replies the reader typically hands over at once.
constexpr int BatchSize = 256;

struct TModel {
    explicit TModel(bool demo)
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Dev.ModelIndex = 4;
        Dev.MaxPoints = Points;
        Dev.DemoMode = demo;
        Dev.RemoteUSBEnable = true;
        Device = &Dev;
        CreateSynthBoards();
    }
    ~TModel()
    {
        DestroySynthBoards();
        Device = nullptr;
    }
    QTemporaryDir Home;
    TDevice Dev;
};

void BM_DecodeReplies(benchmark::State &state)
{
    TModel model(false);
    TScanner *scanner = TFObject::Create<TScanner>(nullptr);
    TRange *range = TFObject::Create<TRange>(scanner);
    range->MinFrequency = 100;
    range->MaxFrequency = 6000;
    range->SetPointCount(Points);
    range->Rebuild();
    range->Active = true;
    scanner->Connected = true;
    scanner->Standby = false;
    scanner->RebuildScanList();

    std::vector<TReply> replies(Points);
    for (int i = 0; i < Points; ++i) {
        TReply &r = replies[static_cast<std::size_t>(i)];
        r.SetU16(0, static_cast<std::uint16_t>(i % PointIndexModulus));
        r.SetU16(2, static_cast<std::uint16_t>(i / PointIndexModulus));
        r.SetF32(4, 0.5f + 1e-6f * static_cast<float>(i % 1000));
        r.SetF32(8, -0.25f);
        r.SetF32(12, 1.0f);
        r.SetF32(16, 0.0f);
    }
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < BatchSize; ++k) {
            scanner->ReplyBatch.push_back(replies[static_cast<std::size_t>(next)]);
            next = next + 1 == Points ? 0 : next + 1;
        }
        scanner->OnRepliesReady(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * BatchSize);
    TFObject::Destroy(scanner);
}
BENCHMARK(BM_DecodeReplies)->Unit(benchmark::kMicrosecond);

void BM_DemoPass(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    TModel model(true);
    DemoResetForTests();
    DemoSeed(1);
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const int n = static_cast<int>(state.range(0));
    {
        TScannerModule module;
        TScanner *s = module.Scanner;
        s->TriggerMode = TriggerHold;
        TRange *range = TFObject::Create<TRange>(s);
        range->MinFrequency = 100;
        range->MaxFrequency = 6000;
        range->SetPointCount(n);
        range->Rebuild();
        range->Active = true;
        int passes = 0;
        s->OnAfterSweep = [&](void *) { ++passes; };
        // A start before the connection has settled finds no scan list and
        // does nothing: the timed passes begin once the scanner says it is
        // connected, as the main window's do.
        bool connected = false;
        s->OnConnected = [&](void *) { connected = true; };
        module.Connect();
        const auto connectBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!connected && std::chrono::steady_clock::now() < connectBy)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!connected) {
            state.SkipWithError("the demo instrument did not connect");
            return;
        }
        for (auto _ : state) {
            const int before = passes;
            s->TriggerMode = TriggerSingle;
            s->Start(0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (passes == before && std::chrono::steady_clock::now() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
}
BENCHMARK(BM_DemoPass)->Arg(10001)->Arg(Points)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
