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
#include <deque>
#include <mutex>
#include <thread>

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

// The floor of the link: the same number of 32-byte replies handed from a
// thread of its own to the main thread through a locked queue, with a queued
// wake-up whenever the queue goes from empty to non-empty, and nothing else:
// no transport, no framing, no writer.
namespace
{
class TFloorWindow : public QObject
{
public:
    std::mutex Lock;
    std::deque<TReply> Queue;
    std::deque<TReply> Taken;
    void Post(const TReply &reply)
    {
        std::lock_guard<std::mutex> lock(Lock);
        const bool wake = Queue.empty();
        Queue.push_back(reply);
        if (wake)
            QMetaObject::invokeMethod(
                this, [this] { Take(); }, Qt::QueuedConnection);
    }
    void Take()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Taken.insert(Taken.end(), Queue.begin(), Queue.end());
        Queue.clear();
    }
};
} // namespace

static void BM_LinkFloor(benchmark::State &state)
{
    const int batch = static_cast<int>(state.range(0));
    TFloorWindow window;
    for (auto _ : state) {
        window.Taken.clear();
        std::thread reader([&] {
            TReply reply{};
            for (int k = 0; k < batch; ++k)
                window.Post(reply);
        });
        while (window.Taken.size() < static_cast<std::size_t>(batch))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LinkFloor)->Arg(100)->Arg(1000)->UseRealTime();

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
