// Replies per second through the whole instrument link over the demo
// emulation (pacing off): the main thread queues a batch of point packets,
// the writer streams them, the reader frames the replies and wakes the main
// thread, which takes them in batches.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "ScannerThreads.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_LinkRepliesDemo(benchmark::State &state)
{
    const int batch = static_cast<int>(state.range(0));
    DemoResetForTests();
    DemoSleep = [](int) {};
    TScannerThreads link;
    std::deque<TReply> replies;
    link.OnRepliesReady = [&](void *) { link.TakeReplies(replies); };
    if (!link.Connect()) {
        state.SkipWithError("the demo link did not connect");
        return;
    }
    link.Resync();
    std::vector<TCmdRequest> packets(batch);
    for (int k = 0; k < batch; ++k)
        packets[k].SetU16(0, static_cast<std::uint16_t>(k));
    for (auto _ : state) {
        replies.clear();
        link.Enqueue(packets);
        while (replies.size() < packets.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    link.Disconnect();
}
BENCHMARK(BM_LinkRepliesDemo)->Arg(100)->Arg(1000)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.DemoMode = true;
    Device = &device;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Device = nullptr;
    return 0;
}
