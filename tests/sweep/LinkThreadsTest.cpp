// The link's reader and writer threads and the resynchronisation, driven
// through a scripted instrument.

#include "LinkFakes.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

// Builds the instrument's answer to a sync packet: the marker 0xFB 0xFF in bytes 0 and 1, then the
// number low byte first at the given offset. SyncReply(9) puts 9 in byte 4 and 0 in byte 5, which
// is where model 4 has it.
std::vector<std::uint8_t> SyncReply(std::uint16_t number, int at = 4)
{
    std::vector<std::uint8_t> p(32, 0);
    p[0] = 0xFB;
    p[1] = 0xFF;
    p[at] = static_cast<std::uint8_t>(number);
    p[at + 1] = static_cast<std::uint8_t>(number >> 8);
    return p;
}

// A connected link over the scripted instrument, with its events recorded.
struct TConnectedLink {
    explicit TConnectedLink(int model = 4) : M(model)
    {
        // The device list and the handlers must be in place before Connect, which opens by index
        // and reports its first events while it runs. The single device has index 0, so the link
        // names it "0".
        M.Instrument.Devices = {TLinkModel::Running(model)};
        Link.OnBeforeStart = [this](void *) { Events += "before "; };
        Link.OnConnected = [this](void *) { Events += "connected "; };
        Link.OnDisconnected = [this](void *) { Events += "disconnected "; };
        Link.OnLinkClosed = [this](void *) { Events += "closed "; };
        Link.OnModelChanged = [this](void *) { Events += "model "; };
        Connected = Link.Connect();
        // Both threads are at work once the reader waits for data.
        M.Instrument.WaitFor([this] { return M.Instrument.ReadersWaiting == 1; });
    }
    std::vector<std::vector<std::uint8_t>> Writes()
    {
        std::lock_guard<std::mutex> lock(M.Instrument.M);
        return M.Instrument.Writes;
    }

    // Members are destroyed in reverse order, so the link goes first, while the instrument its
    // transports refer to and the fake platform still exist. Moving M below Link would leave the
    // threads with a dead instrument.
    TLinkModel M;
    std::string Events; // outlives the link, which reports its end
    TScannerThreads Link;
    bool Connected = false;
};

} // namespace

// Calls QueueReceived directly, with no thread or transport, so that each buffer, model and
// discard state can be given exactly.
TEST(LinkThreads, FramingOfReceivedPackets)
{
    // 1000 bytes: 31 whole packets, the last 8 bytes are ignored.
    {
        std::vector<std::uint8_t> data(1000, 0);
        // Byte 0 numbers each packet. Packet 30 fills bytes 960 to 991, so the tail that must not
        // become a 32nd record is bytes 992 to 999.
        for (int k = 0; k < 31; ++k)
            data[k * 32] = static_cast<std::uint8_t>(k);
        std::deque<TReply> q;
        bool discard = false;
        TInThread::QueueReceived(data.data(), 1000, 4, discard, 1, q);
        ASSERT_EQ(q.size(), 31u);
        EXPECT_EQ(q[30].Bytes[0], 30);
    }
    // Models 2 and 10 move bytes 2..29 to 4..31 and drop the last two.
    {
        std::vector<std::uint8_t> p(32);
        // Every byte gets a value that tells its position, so a shift shows. Byte 4 of the record
        // must hold 0xA2, which came from byte 2, and byte 31 must hold 0xBD from byte 29; 0xBE
        // and 0xBF are lost.
        for (int k = 0; k < 32; ++k)
            p[k] = static_cast<std::uint8_t>(0xA0 + k);
        p[0] = 0x00;
        p[1] = 0x01;
        std::deque<TReply> q;
        bool discard = false;
        TInThread::QueueReceived(p.data(), 32, 2, discard, 1, q);
        ASSERT_EQ(q.size(), 1u);
        // The first two bytes stay in place, and the gap the move opens at bytes 2 and 3 is
        // cleared rather than left with the old 0xA2 and 0xA3.
        EXPECT_EQ(BytesOf(q[0], 0, 3), (std::vector<int>{0x00, 0x01, 0, 0}));
        for (int k = 4; k < 32; ++k)
            EXPECT_EQ(q[0].Bytes[k], 0xA0 + k - 2) << k;
    }

    // Discard mode: which packets of one read reach the queue.
    struct Case {
        const char *what;
        int model;
        bool discard;
        // The number the reader is waiting for; a sync reply with another number does not end
        // discarding.
        std::uint16_t sync;
        std::vector<std::vector<std::uint8_t>> packets;
        std::vector<int> queuedFirstBytes; // byte 0 of each queued record
        bool discardAfter;
    };
    const auto point = [](int b) { return Bytes32({b, 0, 0, 0, 0x11}); };
    // In the first case point(1) is dropped while discarding is on, SyncReply(9) matches and turns
    // it off, and point(3) is queued, which leaves {3}. The model 10 case and the one after it use
    // the same bytes: model 10 finds 7 at offset 2, while model 4 reads 0 at offset 4 and goes on
    // discarding.
    const Case cases[] = {
        {"the sync reply ends discarding and is dropped itself",
         4,
         true,
         9,
         {point(1), SyncReply(9), point(3)},
         {3},
         false},
        {"an older sync number keeps discarding", 4, true, 9, {SyncReply(8), point(2)}, {}, true},
        {"a sync reply outside discard mode is a reply",
         4,
         false,
         9,
         {SyncReply(9)},
         {0xFB},
         false},
        {"model 10 compares the word at 2", 10, true, 7, {Bytes32({0xFB, 0xFF, 7, 0})}, {}, false},
        {"model 4 does not compare the word at 2",
         4,
         true,
         7,
         {Bytes32({0xFB, 0xFF, 7, 0})},
         {},
         true},
        {"model 4 compares the word at 4",
         4,
         true,
         7,
         {Bytes32({0xFB, 0xFF, 0, 0, 7, 0})},
         {},
         false},
    };
    for (const Case &c : cases) {
        // The packets are joined into one buffer, so a change of the discard state has to take
        // effect between packets of the same read.
        std::vector<std::uint8_t> data;
        for (const auto &p : c.packets)
            data.insert(data.end(), p.begin(), p.end());
        std::deque<TReply> q;
        // QueueReceived takes the flag by reference and updates it, so each case works on a copy
        // and checks both the queue and the flag left behind.
        bool discard = c.discard;
        TInThread::QueueReceived(data.data(), static_cast<std::uint32_t>(data.size()), c.model,
                                 discard, c.sync, q);
        std::vector<int> first;
        for (const TReply &r : q)
            first.push_back(r.Bytes[0]);
        EXPECT_EQ(first, c.queuedFirstBytes) << c.what;
        EXPECT_EQ(discard, c.discardAfter) << c.what;
    }
}

// Drives a reader on its own, without a link, to follow its numbering through a whole cycle.
// Numbers run from 1 to 4095 and 0 is never given out; the first one after construction is 2.
TEST(LinkThreads, SyncNumbersStartAt2AndWrapAfter4095)
{
    TLinkModel m(4);
    m.Instrument.Devices = {TLinkModel::Running(4)};
    TInThread reader("0", nullptr, nullptr, 4);
    // One reply is queued beforehand so that the emptying of the queue by NewSyncNumber can be
    // seen; an empty queue would prove nothing.
    m.Instrument.Push(Bytes32({0x05}));
    // The reply is queued before the reader waits again.
    ASSERT_TRUE(m.Instrument.WaitFor(
        [&] { return m.Instrument.Reads.empty() && m.Instrument.ReadersWaiting == 1; }));
    {
        // The queue is shared with the reader thread, so it is looked at only under the reader's
        // own lock, which is separate from the instrument's mutex.
        std::lock_guard<std::recursive_mutex> lock(reader.Lock());
        EXPECT_EQ(reader.Replies().size(), 1u);
    }
    EXPECT_EQ(reader.NewSyncNumber(), 2);
    EXPECT_TRUE(reader.Discarding());
    {
        std::lock_guard<std::recursive_mutex> lock(reader.Lock());
        EXPECT_TRUE(reader.Replies().empty()) << "a resynchronisation empties the queue";
    }
    // Starts at 3 because 2 was taken above, and stops at the first mismatch instead of reporting
    // thousands of them. After 4095 the next number is 1, then 2 again.
    for (int n = 3; n <= 4095; ++n)
        ASSERT_EQ(reader.NewSyncNumber(), n);
    EXPECT_EQ(reader.NewSyncNumber(), 1);
    EXPECT_EQ(reader.NewSyncNumber(), 2);

    // The reader is blocked in BulkRead, which returns only for data, a failure or an abort.
    // Termination is asked for first, so that when the abort makes the read fail the reader
    // already knows it is to end.
    reader.Terminate();
    m.Instrument.Change([&] { m.Instrument.InAbort = true; });
    reader.WaitFor();
    EXPECT_TRUE(reader.Finished());
}

// 1250 packets of 32 bytes are 40000 bytes, which go out as one transfer of 32768 and one of the
// remaining 7232.
TEST(LinkThreads, WriterSendsAGatheredBatchInTransfersOf32KiB)
{
    TLinkModel m(4);
    m.Instrument.Devices = {TLinkModel::Running(4)};
    TOutThread writer("0", nullptr, nullptr);
    {
        // One hold of the lock: the writer gathers all 1250 packets at once.
        std::lock_guard<std::recursive_mutex> lock(writer.Lock());
        for (const TCmdRequest &p : PointPackets(1250))
            writer.Packets().push_back(p);
    }
    writer.Wake();
    // BulkWrite records its bytes as it starts, so two entries mean that the second transfer has
    // begun and its data can be checked.
    ASSERT_TRUE(m.Instrument.WaitFor([&] { return m.Instrument.Writes.size() == 2; }));
    {
        std::lock_guard<std::mutex> lock(m.Instrument.M);
        EXPECT_EQ(m.Instrument.Writes[0].size(), 32768u);
        EXPECT_EQ(m.Instrument.Writes[1].size(), 7232u);
        // The second transfer goes on where the first stopped: packet 1024.
        EXPECT_EQ(m.Instrument.Writes[1][0], 0x00);
        EXPECT_EQ(m.Instrument.Writes[1][1], 0x04);
    }
    writer.Terminate();
    // An idle writer has to be woken to notice the termination. No pipe abort is needed, since
    // both writes have already been let through.
    writer.Wake();
    writer.WaitFor();
    EXPECT_TRUE(writer.Finished());
}

TEST(LinkThreads, ConnectStartsBothThreadsAndDisconnectStopsThem)
{
    TConnectedLink t;
    ASSERT_TRUE(t.Connected);
    EXPECT_TRUE(t.Link.IsConnected());
    EXPECT_EQ(t.Events, "before connected ");
    EXPECT_EQ(t.Link.DeviceName(), "0");

    t.Link.Disconnect();
    EXPECT_FALSE(t.Link.IsConnected());
    EXPECT_EQ(t.Link.Reader(), nullptr);
    EXPECT_EQ(t.Link.Writer(), nullptr);
    EXPECT_EQ(t.Events, "before connected disconnected ") << "no link-closed on a plain disconnect";
    EXPECT_EQ(t.Link.DeviceHandle(), -1);
    // Taken only after Disconnect has returned: the aborts and the closing lock this same mutex,
    // so holding it earlier would deadlock. Each pipe is aborted exactly once.
    std::lock_guard<std::mutex> lock(t.M.Instrument.M);
    EXPECT_EQ(t.M.Instrument.InAborts, 1);
    EXPECT_EQ(t.M.Instrument.OutAborts, 1);
}

// Follows a resynchronisation that cuts into a large write: the blocked transfer is aborted, the
// rest of the batch is forgotten, the sync packet goes out next, and replies are held back until
// its number returns.
TEST(LinkThreads, ResyncWhileTheWriterIsBlockedSendsTheSyncPacketNext)
{
    TConnectedLink t;
    ASSERT_TRUE(t.Connected);
    TFakeInstrument &d = t.M.Instrument;
    d.Change([&] {
        // The echo is off so that the test can choose when the sync reply arrives and what
        // surrounds it. The block applies to one write only, so the sync packet itself passes.
        d.EchoSync = false;
        d.BlockNextWrite = true;
    });
    std::deque<TReply> delivered;
    int deliveries = 0;
    t.Link.OnRepliesReady = [&](void *) {
        ++deliveries;
        t.Link.TakeReplies(delivered);
    };
    // The first transfer of 32768 bytes is the one that blocks; the 7232 bytes still to come are
    // what the resynchronisation must drop.
    t.Link.Enqueue(PointPackets(1250));
    ASSERT_TRUE(d.WaitFor([&] { return d.BlockedWrites == 1; }));

    t.Link.Resync();
    ASSERT_TRUE(d.WaitFor([&] { return d.Writes.size() == 2; }));
    // Had the cut write counted as a failure, the writer would have posted
    // its link error before ending, and never written the sync packet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.Link.IsConnected()) << "a write cut short by a resync is no link error";
    EXPECT_EQ(t.Events, "before connected ");
    {
        std::lock_guard<std::mutex> lock(d.M);
        EXPECT_EQ(d.OutAborts, 1) << "native transports abort the write in flight";
        // The record also holds whatever was requested while connecting, so only the last call is
        // compared: request 6, value 2, no data, from host to device.
        ASSERT_FALSE(d.Vendor.empty());
        const TVendorCall &v = d.Vendor.back();
        EXPECT_EQ(std::vector<int>({v.Request, v.Value, v.Index, v.Length, v.In}),
                  std::vector<int>({6, 2, 0, 0, 0}));
        // The rest of the batch is dropped: the next write is the sync packet.
        EXPECT_EQ(d.Writes[1], Bytes32({0xFB, 0xFF, 2, 0}));
    }

    // Replies of before the resync, an older sync number, the sync reply,
    // and the first new reply arrive in one read: only the last is kept.
    d.Push(Concat(
        {Bytes32({0x10, 0, 0, 0, 1}), SyncReply(1), SyncReply(2), Bytes32({0x07, 0, 0, 0, 2})}));
    ASSERT_TRUE(PumpUntil([&] { return !delivered.empty(); }));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].Bytes[0], 0x07);
    // The packets dropped from that read cause no handler call of their own.
    EXPECT_EQ(deliveries, 1);

    // The next resynchronisation takes the next number.
    t.Link.Resync();
    ASSERT_TRUE(d.WaitFor([&] { return d.Writes.size() == 3; }));
    // Locals are destroyed in reverse order, so this lock is released before the link closes down
    // and its transports need the mutex.
    std::lock_guard<std::mutex> lock(d.M);
    EXPECT_EQ(d.Writes[2], Bytes32({0xFB, 0xFF, 3, 0}));
}

// Whichever way a transfer or connection fails, the link must end the same way: both threads gone,
// and a closed event after the disconnected one, which a plain Disconnect does not give.
TEST(LinkThreads, FailedTransfersCloseTheLink)
{
    enum TWhat { ReadFails, WriteFails, IdleWriterConnectionEnds };
    for (const TWhat what : {ReadFails, WriteFails, IdleWriterConnectionEnds}) {
        TConnectedLink t;
        ASSERT_TRUE(t.Connected);
        TFakeInstrument &d = t.M.Instrument;
        if (what == ReadFails) {
            d.Change([&] { d.FailRead = true; });
        } else if (what == WriteFails) {
            d.Change([&] { d.FailWrite = true; });
            t.Link.Enqueue(PointPackets(1));
        } else {
            // Nothing is written: the writer finds the end while it idles.
            d.Change([&] { d.ConnectionsEnded = true; });
        }
        // The threads report failures as messages to this thread, so the event loop has to run
        // before the link can react.
        ASSERT_TRUE(PumpUntil([&] { return !t.Link.IsConnected(); })) << what;
        EXPECT_EQ(t.Events, "before connected disconnected closed ") << what;
        EXPECT_EQ(t.Link.Reader(), nullptr);
        EXPECT_EQ(t.Link.Writer(), nullptr);
        std::lock_guard<std::mutex> lock(d.M);
        // The fake records a write before failing it, so the failed write leaves an entry; the
        // other two cases must end without anything being written.
        EXPECT_EQ(d.Writes.empty(), what != WriteFails) << what;
    }
}

TEST(LinkThreads, ResyncRunsTheLinkFailureWhenItCannotWork)
{
    struct Case {
        const char *what;
        bool writeStreamFails, requestFails;
    };
    const Case cases[] = {{"the writer ended by itself", true, false},
                          {"vendor request 6 failed", false, true}};
    for (const Case &c : cases) {
        // The link is built by hand because the failures have to be scripted before Connect starts
        // the threads, and TConnectedLink connects in its constructor.
        TLinkModel m(4);
        m.Instrument.Devices = {TLinkModel::Running(4)};
        m.Instrument.FailWriteStream = c.writeStreamFails;
        if (c.requestFails)
            m.Instrument.FailRequests = {6};
        std::string events;
        TScannerThreads link;
        link.OnDisconnected = [&](void *) { events += "disconnected "; };
        link.OnLinkClosed = [&](void *) { events += "closed "; };
        ASSERT_TRUE(link.Connect()) << c.what;
        ASSERT_TRUE(link.IsConnected()) << "threads that end by themselves end silently";
        ASSERT_TRUE(m.Instrument.WaitFor([&] { return m.Instrument.ReadersWaiting == 1; }));
        if (c.writeStreamFails) {
            // Resync must meet a writer that has already ended, not one that is still starting, so
            // its end is awaited first. The link still counts as connected at this point.
            ASSERT_TRUE(PumpUntil([&] { return link.Writer()->Finished(); })) << c.what;
        }
        link.Resync();
        // Nothing pumps the event loop after Resync, so the failure has to run to its end inside
        // the call itself.
        EXPECT_FALSE(link.IsConnected()) << c.what;
        EXPECT_EQ(events, "disconnected closed ") << c.what;
        std::lock_guard<std::mutex> lock(m.Instrument.M);
        EXPECT_TRUE(m.Instrument.Writes.empty()) << c.what << ": no sync packet went out";
        // The fake records a request before failing it. A failed request 6 is therefore the last
        // entry, while with an ended writer the link gives up before asking. The empty check
        // guards back().
        const bool asked = !m.Instrument.Vendor.empty() && m.Instrument.Vendor.back().Request == 6;
        EXPECT_EQ(asked, c.requestFails) << c.what;
    }
}

TEST(LinkThreads, RepliesReadyWithoutAHandlerDropsTheBatch)
{
    TConnectedLink t;
    ASSERT_TRUE(t.Connected);
    TFakeInstrument &d = t.M.Instrument;
    d.Push(Concat({Bytes32({1}), Bytes32({2})}));
    // This wait does not run the event loop, so the reader's message stays pending and both
    // replies are still queued for the check that follows.
    ASSERT_TRUE(d.WaitFor([&] { return d.Reads.empty() && d.ReadersWaiting == 1; }));
    auto waiting = [&] {
        std::lock_guard<std::recursive_mutex> lock(t.Link.Reader()->Lock());
        return t.Link.Reader()->Replies().size();
    };
    EXPECT_EQ(waiting(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return waiting() == 0; }));
    EXPECT_FALSE(t.Link.LockReplies());
}

// The handler takes {1}, pushes {2} and runs the event loop itself. The second message must not
// start a nested call but has to be kept, so a second call takes {2} once the first has returned.
TEST(LinkThreads, ARepliesReadyHandlerIsNotReenteredByItsOwnWaits)
{
    TConnectedLink t;
    ASSERT_TRUE(t.Connected);
    TFakeInstrument &d = t.M.Instrument;
    // The replies below answer what the link sent.
    t.Link.Enqueue(PointPackets(1));
    int depth = 0, maxDepth = 0, calls = 0;
    std::deque<TReply> batch;
    t.Link.OnRepliesReady = [&](void *) {
        ++calls;
        // Depth rises on entry and falls on exit, so a nested call would leave a maximum of 2.
        maxDepth = std::max(maxDepth, ++depth);
        t.Link.TakeReplies(batch);
        if (calls == 1) {
            // A wait inside the handler: a second batch and its message come
            // in meanwhile.
            d.Push(Bytes32({2}));
            d.WaitFor([&] { return d.Reads.empty() && d.ReadersWaiting == 1; });
            QCoreApplication::processEvents();
        }
        --depth;
    };
    d.Push(Bytes32({1}));
    // TakeReplies appends to the given queue, so the replies of both calls collect here in order
    // of arrival.
    ASSERT_TRUE(PumpUntil([&] { return batch.size() == 2; }));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(calls, 2) << "the message that came during the wait is served after it";
    EXPECT_EQ(batch[0].Bytes[0], 1);
    EXPECT_EQ(batch[1].Bytes[0], 2);
}

TEST(LinkThreads, TimersFireWhileRepliesComeFasterThanTheyAreHandled)
{
    TConnectedLink t;
    ASSERT_TRUE(t.Connected);
    TFakeInstrument &d = t.M.Instrument;
    // Each batch takes longer to handle than the instrument takes to send the
    // next, so a message is always waiting when the handler returns.
    std::deque<TReply> batch;
    int handled = 0;
    t.Link.OnRepliesReady = [&](void *) {
        // TakeReplies appends, so without this the batch would grow for as long as the replies
        // keep coming.
        batch.clear();
        t.Link.TakeReplies(batch);
        ++handled;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::atomic<bool> stop{false}, feeding{true};
    std::thread instrument([&] {
        // The feeder stops by itself after 15 seconds, less than the 30 given to PumpUntil, so a
        // starved timer makes the test fail rather than hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!stop && std::chrono::steady_clock::now() < end) {
            d.Push(Bytes32({1}));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        feeding = false;
    });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks count only while replies are still arriving; once the feeder has stopped, the
        // timer would fire in any case and show nothing.
        if (feeding)
            ++ticks;
    });
    timer.start();
    // The result is not checked here, and no ASSERT stands between the start of the thread and its
    // join: leaving early would destroy a joinable std::thread, which terminates the program.
    PumpUntil([&] { return ticks >= 25 || !feeding; }, 30000);
    const int handledWhileTicking = handled;
    stop = true;
    instrument.join();
    EXPECT_GE(ticks, 25) << "the timer must fire while the replies keep coming";
    EXPECT_GT(handledWhileTicking, 5) << "and the replies are handled meanwhile";
}

// Replies come only in answer to packets: what the reader gets before the
// link has sent anything (an earlier link's replies, left in the instrument
// or the bridge) is dropped, whether its first word is a resynchronisation
// or a packet; what comes after it is taken.
TEST(LinkThreads, RepliesBeforeTheLinksFirstWordAreDropped)
{
    for (const bool resync : {true, false}) {
        SCOPED_TRACE(resync ? "a resynchronisation first" : "a packet first");
        TConnectedLink t;
        ASSERT_TRUE(t.Connected);
        TFakeInstrument &d = t.M.Instrument;
        std::deque<TReply> batch;
        t.Link.OnRepliesReady = [&](void *) { t.Link.TakeReplies(batch); };
        // An earlier link's points and its item's end.
        d.Push(Concat({Bytes32({7}), Bytes32({8}), Bytes32({0xFF, 0xFF})}));
        // The chunk is in Reads when Push returns, so an empty Reads with a waiting reader means
        // that it was taken and fully processed.
        ASSERT_TRUE(d.WaitFor([&] { return d.Reads.empty() && d.ReadersWaiting == 1; }));
        // Their message has been served once the reader's queue is empty.
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard<std::recursive_mutex> lock(t.Link.Reader()->Lock());
            return t.Link.Reader()->Replies().empty();
        }));
        EXPECT_TRUE(batch.empty());
        if (resync) {
            t.Link.Resync();
            // The echo is on here, so the fake answers the sync packet itself, and discarding ends
            // when the reader gets that answer.
            ASSERT_TRUE(PumpUntil([&] { return !t.Link.Reader()->Discarding(); }));
        } else {
            t.Link.Enqueue(PointPackets(1));
            // The writer sends from its own thread, so the reply is pushed only after the packet
            // has really gone out.
            ASSERT_TRUE(d.WaitFor([&] { return !d.Writes.empty(); }));
        }
        d.Push(Bytes32({1}));
        ASSERT_TRUE(PumpUntil([&] { return !batch.empty(); }));
        ASSERT_EQ(batch.size(), 1u);
        EXPECT_EQ(batch[0].Bytes[0], 1);
    }
}

// The link is never connected, so each call must return without effect or with false, and no
// request may reach a transport.
TEST(LinkThreads, NothingIsQueuedOrTakenWhileDisconnected)
{
    TLinkModel m(4);
    TScannerThreads link;
    link.Enqueue(PointPackets(3));
    link.Resync();
    std::deque<TReply> batch;
    EXPECT_FALSE(link.LockReplies());
    EXPECT_FALSE(link.TakeReplies(batch));
    // Starts at a value other than 0 to show that a refused VendorRead clears the count itself.
    std::uint32_t received = 7;
    std::uint8_t buffer[4];
    EXPECT_FALSE(link.VendorRead(3, 0, 0, buffer, 4, received));
    EXPECT_EQ(received, 0u);
    EXPECT_FALSE(link.VendorWrite(5, 0, 0, buffer, 4));
    std::lock_guard<std::mutex> lock(m.Instrument.M);
    EXPECT_TRUE(m.Instrument.Vendor.empty());
}
