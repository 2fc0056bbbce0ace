/*
 * Runs the bridge server on a fake USB layer and talks to it through test clients, checking both
 * the replies and what reached the fake devices. Two devices are added before the server starts; a
 * test opens one by index, uses the returned handle in further requests and looks at the fake's
 * records through Inspect or WaitUntil. References to a device belong to the connection that
 * opened it. A stream takes over its connection, so it is cancelled from a second one. Long runs
 * of notices are read by TNoticeDrain on its own thread, which ends with its client's connection.
 */
#include "BridgeTestSupport.h"

#include <atomic>
#include <netinet/tcp.h>
#include <numeric>

namespace
{

// Reads notices on a thread of its own until the connection ends, and looks
// that they alternate as B goes and comes back: removal, arrival, removal, ...
class TNoticeDrain
{
public:
    explicit TNoticeDrain(TTestClient &client)
        : _thread([this, &client] {
              while (auto notice = client.Reply()) {
                  // The count so far tells which kind is due: notice 0 is a removal, notice 1 an
                  // arrival. A single lost notice therefore breaks the order too.
                  const std::uint16_t expected =
                      _received % 2 == 0 ? Bridge::NoticeRemoved : Bridge::NoticeArrived;
                  if (notice->command != Bridge::CmdConnectionChanged || notice->wValue != expected)
                      _inOrder = false;
                  // Counted after the check, so once Received reaches a number, that many notices
                  // have been judged and InOrder covers them.
                  ++_received;
              }
          })
    {
    }
    // Waits for the thread, which runs until the client has no more replies; shut the client down
    // first. The client has to outlive this object.
    ~TNoticeDrain() { Join(); }
    TNoticeDrain(const TNoticeDrain &) = delete;
    TNoticeDrain &operator=(const TNoticeDrain &) = delete;

    void Join()
    {
        // A joined thread is no longer joinable, so the destructor may call this again after a
        // test has done so.
        if (_thread.joinable())
            _thread.join();
    }
    int Received() const { return _received; }
    bool InOrder() const { return _inOrder; }

private:
    std::atomic<int> _received{0};
    std::atomic<bool> _inOrder{true};
    // Members are initialised in the order of declaration, so the thread comes last: it uses the
    // two values above as soon as it starts.
    std::thread _thread;
};

class BridgeServer : public BridgeServerFixture
{
protected:
    void SetUp() override
    {
        // The order of adding gives the index for CmdOpen: A is 0 and B is 1.
        A = Layer.AddDevice(0x36BF, 0x0011, 0x0203, 1, 1);
        B = Layer.AddDevice(0x2226, 0x0022, 0x0100, 1, 2);
        StartServer();
    }
    TFakeDevice A, B;
};

TEST_F(BridgeServer, OpenIdentifyAndClose)
{
    TTestClient client(Port());
    ASSERT_TRUE(client.Connected());
    auto open = client.Request(Msg(Bridge::CmdOpen, 1, 0, 1));
    ASSERT_TRUE(open);
    // A reply carries the command of its request plus one: open 1 gives 2, close 3 gives 4,
    // identity 8 gives 9.
    EXPECT_EQ(open->command, 2);
    // An open reports its outcome in the handle, not in param: param is 0 here and also for the
    // missing device below, where the handle is -1.
    EXPECT_EQ(open->param, 0);
    EXPECT_EQ(open->wValue, 0);
    const int handle = open->handle;
    EXPECT_GE(handle, 0);
    EXPECT_EQ(OpenCount(B), 1);

    std::vector<std::uint8_t> ids;
    auto identity = client.Request(Msg(Bridge::CmdDeviceId, 0, handle, 0, 0, 6), {}, &ids);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->command, 9);
    EXPECT_EQ(identity->param, 1);
    EXPECT_EQ(identity->handle, 0);
    // Vendor, product and release of B, each low byte first: 0x2226, 0x0022, 0x0100.
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0x26, 0x22, 0x22, 0x00, 0x00, 0x01}));

    auto close = client.Request(Msg(Bridge::CmdClose, 0, handle));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->command, 4);
    EXPECT_EQ(close->handle, 0);
    EXPECT_EQ(OpenCount(B), 0);

    // A handle that has been closed gets a reply with param 0 and no data; the connection stays
    // usable, as the next request shows.
    auto gone = client.Request(Msg(Bridge::CmdDeviceId, 0, handle, 0, 0, 6));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->param, 0);
    EXPECT_EQ(gone->dataLength, 0);

    // With two devices, index 2 is the first one past the end.
    auto missing = client.Request(Msg(Bridge::CmdOpen, 2));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->handle, -1);
    EXPECT_EQ(missing->param, 0);
}

TEST_F(BridgeServer, ControlTransfers)
{
    TTestClient client(Port());
    const int handle = client.Open(0);
    ASSERT_GE(handle, 0);
    // The nine-byte answer is longer than the four-byte one, and it is fetched first, so leftovers
    // in a buffer would show in the second reply.
    Layer.SetInReply(A, 7, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    Layer.SetInReply(A, 3, {0xA1, 0xA2, 0xA3, 0xA4});

    std::vector<std::uint8_t> data;
    auto full = client.Request(Msg(Bridge::CmdControl, 7, handle, 0x10, 0x20, 9), {}, &data);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->command, 6);
    EXPECT_EQ(full->param, 1);
    EXPECT_EQ(data.size(), 9u);

    // A device that sends less than asked for: the reply carries what it
    // sent, not the rest of the previous transfer.
    auto shortReply = client.Request(Msg(Bridge::CmdControl, 3, handle, 0, 0, 9), {}, &data);
    ASSERT_TRUE(shortReply);
    EXPECT_EQ(shortReply->param, 1);
    EXPECT_EQ(shortReply->dataLength, 4);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));

    auto out = client.Request(Msg(Bridge::CmdControl, 5, handle, 0x1234, 0x5678, 0, 3), {1, 2, 3});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->param, 1);
    EXPECT_EQ(out->dataLength, 0);
    // The reply has zeros here and does not echo the 0x1234 and 0x5678 of the request.
    EXPECT_EQ(out->wValue, 0);
    EXPECT_EQ(out->wIndex, 0);

    auto noData = client.Request(Msg(Bridge::CmdControl, 15, handle, 1));
    ASSERT_TRUE(noData);
    EXPECT_EQ(noData->param, 1);

    // No answer was set for request 99. The failed transfer is reported as param 0 without data,
    // and the connection goes on.
    auto stalled = client.Request(Msg(Bridge::CmdControl, 99, handle, 0, 0, 4));
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->param, 0);
    EXPECT_EQ(stalled->dataLength, 0);

    auto notOpen = client.Request(Msg(Bridge::CmdControl, 3, handle + 50, 0, 0, 4));
    ASSERT_TRUE(notOpen);
    EXPECT_EQ(notOpen->param, 0);

    // Six requests leave five records: the stalled one reached the device, the one with the
    // unknown handle did not.
    const auto records = Layer.Inspect([&] { return A->Controls; });
    ASSERT_EQ(records.size(), 5u);
    // In USB terms 0xC0 is a vendor request to the device with data coming in, and 0x40 the same
    // with data going out.
    EXPECT_EQ(records[0].RequestType, 0xC0);
    EXPECT_EQ(records[0].Value, 0x10);
    EXPECT_EQ(records[0].Index, 0x20);
    EXPECT_EQ(records[2].RequestType, 0x40);
    EXPECT_EQ(records[2].Request, 5);
    EXPECT_EQ(records[2].Data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(records[3].RequestType, 0x40) << "IN without a data stage travels as OUT";
    EXPECT_TRUE(records[3].Data.empty());
}

TEST_F(BridgeServer, FirmwareWrite)
{
    TTestClient client(Port());
    const int handle = client.Open(0);
    auto ok = client.Request(Msg(Bridge::CmdFirmware, 0, handle, 0xE600, 0, 0, 4), {1, 2, 3, 4});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->command, 11);
    EXPECT_EQ(ok->param, 1);
    EXPECT_EQ(ok->wValue, 0);
    EXPECT_EQ(ok->dataLength, 0);
    // A param of 1 gets the request refused but not the connection ended: there is a reply, and
    // the device's record count below stays at one.
    auto stray = client.Request(Msg(Bridge::CmdFirmware, 1, handle, 0, 0, 0, 2), {5, 6});
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->param, 0);
    const auto records = Layer.Inspect([&] { return A->Controls; });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].RequestType, 0x40);
    // The firmware command reaches the device as an outgoing vendor request 0xA0, with wValue and
    // the data carried over unchanged.
    EXPECT_EQ(records[0].Request, 0xA0);
    EXPECT_EQ(records[0].Value, 0xE600);
    EXPECT_EQ(records[0].Index, 0);
    EXPECT_EQ(records[0].Data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(BridgeServer, BadRequestsEndTheConnectionWithoutReply)
{
    struct {
        const char *Name;
        TMsgHeader Header;
        // Bytes really sent after the header. Some rows announce data and send none, so the server
        // has to decide from the header alone.
        std::size_t DataBytes;
    } const cases[] = {
        {"wrong magic",
         [] {
             // Msg fills in the right magic, so a small lambda spoils that one field within the
             // table.
             auto h = Msg(1);
             h.magic = 0x5454;
             return h;
         }(),
         0},
        {"command 21", Msg(21), 0},
        {"reply command", Msg(2), 0},
        {"both lengths", Msg(5, 3, 0, 0, 0, 4, 4), 0},
        {"data above 0x3FF0", Msg(5, 5, 0, 0, 0, 0, 0x3FF1), 0},
        {"identity for 5 bytes", Msg(8, 0, 0, 0, 0, 5), 0},
        {"control IN above 4096", Msg(5, 3, 0, 0, 0, 4097), 0},
        {"control OUT above 4096", Msg(5, 5, 0, 0, 0, 0, 4097), 4097},
        {"firmware above 4096", Msg(10, 0, 0, 0, 0, 0, 8000), 8000},
    };
    for (const auto &c : cases) {
        TTestClient client(Port());
        const int handle = client.Open(0);
        ASSERT_GE(handle, 0);
        TMsgHeader header = c.Header;
        // Commands that work on a device get the open handle, so that the named rule is left as
        // the reason for the connection to end.
        if (header.command == 5 || header.command == 8 || header.command == 10)
            header.handle = handle;
        client.Send(header, std::vector<std::uint8_t>(c.DataBytes, 0x77));
        EXPECT_TRUE(client.EndsWithoutReply()) << c.Name;
    }
    EXPECT_TRUE(WaitClosed(A)) << "every ended connection gave its reference back";
    EXPECT_EQ(Layer.Inspect([&] { return A->Controls.size(); }), 0u);
}

TEST_F(BridgeServer, AConnectionReleasesOnlyWhatItHolds)
{
    TTestClient owner(Port());
    TTestClient other(Port());
    const int handle = owner.Open(0);
    ASSERT_GE(handle, 0);

    // Closing a handle that this connection did not open still gets a reply; the open count is
    // what shows that nothing was released.
    ASSERT_TRUE(other.Request(Msg(Bridge::CmdClose, 0, handle)));
    ASSERT_TRUE(other.Request(Msg(Bridge::CmdClose, 0, handle)));
    EXPECT_EQ(OpenCount(A), 1) << "a stranger cannot close the device";
    other.Close();

    Layer.SetInReply(A, 3, {1});
    auto still = owner.Request(Msg(Bridge::CmdControl, 3, handle, 0, 0, 1));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->param, 1);

    // Two opens on one connection, no close: both references go at its end.
    EXPECT_EQ(owner.Open(0), handle);
    owner.Close();
    EXPECT_TRUE(WaitClosed(A));
}

TEST_F(BridgeServer, BulkOutStreamRelaysInOrder)
{
    TTestClient writer(Port());
    const int handle = writer.Open(0);
    auto reply = writer.Request(Msg(Bridge::CmdOutStream, 0, handle, 32));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 15);
    EXPECT_EQ(reply->param, 1);
    // A stream reply echoes the handle and wValue, where a control reply has zero in wValue.
    EXPECT_EQ(reply->handle, handle);
    EXPECT_EQ(reply->wValue, 32);

    // From here on the connection carries bare bytes without headers. At no more than 4096 bytes a
    // piece, 20000 bytes take at least five transfers.
    std::vector<std::uint8_t> bytes(20000);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    ASSERT_TRUE(writer.SendRaw(bytes.data(), bytes.size()));
    // Relaying goes on after SendRaw has returned, so the full length is awaited before the
    // contents are compared.
    ASSERT_TRUE(Layer.WaitUntil([&] { return A->BulkOutData.size() == bytes.size(); }));
    Layer.Inspect([&] {
        EXPECT_EQ(A->BulkOutData, bytes);
        for (int piece : A->BulkOutPieces)
            EXPECT_LE(piece, 4096);
        // Inspect hands back what its callable returns; the value here is a dummy.
        return 0;
    });
    writer.Close();
    EXPECT_TRUE(WaitClosed(A));
}

TEST_F(BridgeServer, BulkInStreamReadsUnitsUntilCancelled)
{
    // The size of one read is wValue times 64, up to a ceiling of 16384: 32 gives 2048, while 300
    // would give 19200 and is cut to the ceiling.
    struct {
        std::uint16_t Blocks;
        int Unit;
    } const cases[] = {{32, 2048}, {300, 16384}};
    for (const auto &c : cases) {
        // Both connections open A and get the same handle, but each holds a reference of its own.
        TTestClient control(Port());
        TTestClient reader(Port());
        const int handle = control.Open(0);
        ASSERT_EQ(reader.Open(0), handle);
        auto reply = reader.Request(Msg(Bridge::CmdInStream, 0, handle, c.Blocks));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->command, 17);
        EXPECT_EQ(reply->param, 1);

        Layer.QueueBulkIn(A, {1, 2, 3, 4, 5});
        // An empty transfer adds no bytes and must not end the stream, so the seven bytes around
        // it arrive as one run.
        Layer.QueueBulkIn(A, {});
        Layer.QueueBulkIn(A, {6, 7});
        const auto got = reader.Read(7);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
        // Three requests take the queued answers; the fourth shows that the server has gone on to
        // ask for more, and its size is the one checked.
        ASSERT_TRUE(Layer.WaitUntil([&] { return A->BulkInRequests.size() >= 4; }));
        EXPECT_EQ(Layer.Inspect([&] { return A->BulkInRequests.back(); }), c.Unit);

        // The link stops its reader by cancelling from the control connection.
        auto cancel = control.Request(Msg(Bridge::CmdCancel, 0, handle, 0));
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->command, 13);
        EXPECT_EQ(cancel->param, 1);
        EXPECT_EQ(cancel->handle, 0);
        EXPECT_TRUE(reader.EndsWithoutReply());
        control.Close();
        EXPECT_TRUE(WaitClosed(A));
        // The device outlives this round, so its list is emptied; otherwise the next round's count
        // of four would include old requests.
        Layer.Inspect([&] {
            A->BulkInRequests.clear();
            return 0;
        });
    }
}

TEST_F(BridgeServer, CancelOfAHandleThatIsNotOpenStillSucceeds)
{
    TTestClient client(Port());
    auto reply = client.Request(Msg(Bridge::CmdCancel, 0, 77, 1));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->param, 1);
}

TEST_F(BridgeServer, AStreamNeedsAReferenceOfItsOwn)
{
    TTestClient owner(Port());
    const int handle = owner.Open(0);
    for (std::uint8_t command : {Bridge::CmdOutStream, Bridge::CmdInStream}) {
        TTestClient intruder(Port());
        auto reply = intruder.Request(Msg(command, 0, handle, 32));
        ASSERT_TRUE(reply);
        // The reply says 1 even so. That the stream is not granted shows in the connection ending
        // right after it.
        EXPECT_EQ(reply->param, 1);
        EXPECT_TRUE(intruder.EndsWithoutReply());
    }
    EXPECT_EQ(OpenCount(A), 1);
    owner.Close();
    EXPECT_TRUE(WaitClosed(A)) << "the owner's one reference was still there to give back";
}

TEST_F(BridgeServer, UnplugEndsTheStreamAndTheDeviceComesBackFresh)
{
    TTestClient control(Port());
    TTestClient reader(Port());
    const int handle = control.Open(0);
    ASSERT_EQ(reader.Open(0), handle);
    ASSERT_TRUE(reader.Request(Msg(Bridge::CmdInStream, 0, handle, 32)));
    // Waits until a read has been issued, so that the unplugging hits a stream at work.
    ASSERT_TRUE(Layer.WaitUntil([&] { return !A->BulkInRequests.empty(); }));

    Layer.Unplug(A);
    EXPECT_TRUE(reader.EndsWithoutReply());
    // The connection survives the loss of its device; the old handle just gets param 0 from now
    // on.
    auto identity = control.Request(Msg(Bridge::CmdDeviceId, 0, handle, 0, 0, 6));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->param, 0);

    Layer.Plug(A);
    const int fresh = control.Open(1); // A is listed after B now
    EXPECT_GE(fresh, 0);
    EXPECT_NE(fresh, handle) << "the dead entry is not handed out again";
    identity = control.Request(Msg(Bridge::CmdDeviceId, 0, fresh, 0, 0, 6));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->param, 1);
}

TEST_F(BridgeServer, NoticesReachEverySubscriber)
{
    TTestClient first(Port());
    TTestClient second(Port());
    for (TTestClient *c : {&first, &second}) {
        auto reply = c->Request(Msg(Bridge::CmdNotify));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->command, 19);
        EXPECT_EQ(reply->param, 1);
    }

    // The notices must be taken in the order they were sent, one call for each.
    auto expectNotice = [](TTestClient &c, std::uint16_t value) {
        auto notice = c.Reply();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->command, 20);
        EXPECT_EQ(notice->wValue, value);
        EXPECT_EQ(notice->handle, 0);
    };
    const TFakeDevice foreign = Layer.AddDevice(0x0547, 0x1003, 0x0100, 3, 1);
    Layer.Plug(foreign); // not one of ours: no notice
    const TFakeDevice fresh = Layer.AddDevice(0x2226, 0x0033, 0x0100, 3, 2);
    Layer.Plug(fresh);
    Layer.Unplug(B);
    // A comes back with another product id, which counts as a removal and an arrival. Together
    // with the new device and the loss of B that makes four notices; one for the foreign device
    // would have put a second arrival at the front.
    Layer.Reenumerate(A, 0x0012);
    for (TTestClient *c : {&first, &second}) {
        expectNotice(*c, Bridge::NoticeArrived);
        expectNotice(*c, Bridge::NoticeRemoved);
        expectNotice(*c, Bridge::NoticeRemoved); // removals come before arrivals
        expectNotice(*c, Bridge::NoticeArrived);
    }

    TTestClient late(Port());
    ASSERT_TRUE(late.Request(Msg(Bridge::CmdNotify)));
    EXPECT_TRUE(late.StaysQuiet(100)) << "earlier events are not replayed";
}

TEST_F(BridgeServer, StalledRequestsTimeOutButIdleConnectionsStay)
{
    TTestClient idle(Port());
    TTestClient partialHeader(Port());
    TTestClient partialData(Port());
    // Five of the sixteen header bytes, so the server is left waiting for the rest.
    const std::uint8_t fiveBytes[5] = {0x55, 0x54, 1, 0, 0};
    partialHeader.SendRaw(fiveBytes, sizeof fiveBytes);
    // A whole header and three of the ten data bytes it announces. What the three contain does not
    // matter, as the request stays incomplete.
    std::uint8_t header[19];
    WriteHeader(Msg(Bridge::CmdControl, 5, 0, 0, 0, 0, 10), header);
    partialData.SendRaw(header, sizeof header);

    EXPECT_TRUE(partialHeader.EndsWithoutReply(5000));
    EXPECT_TRUE(partialData.EndsWithoutReply(5000));
    // A connection that has not begun a request is under no such time limit, and it is still
    // served afterwards.
    EXPECT_TRUE(idle.StaysQuiet(300));
    EXPECT_GE(idle.Open(0), 0);
}

TEST_F(BridgeServer, ASubscriberThatLeavesEndsItsThread)
{
    {
        TTestClient client(Port());
        ASSERT_TRUE(client.Request(Msg(Bridge::CmdNotify)));
        // The count has to reach 1 first; without that, the 0 awaited below could be seen before
        // the connection was counted at all.
        ASSERT_TRUE(Eventually([&] { return Server->ConnectionCount() == 1; }));
    }
    EXPECT_TRUE(Eventually([&] { return Server->ConnectionCount() == 0; }));
}

TEST_F(BridgeServer, ASubscriberThatNeverReadsIsDroppedAndTheOthersGetEveryNotice)
{
    TTestClient idle(Port(), 4096);
    TTestClient reader(Port());
    ASSERT_TRUE(idle.Request(Msg(Bridge::CmdNotify)));
    ASSERT_TRUE(reader.Request(Msg(Bridge::CmdNotify)));
    TNoticeDrain drain(reader);
    // Far more events than the idle client's connection can buffer; the
    // reader is never left more than a few behind.
    int sent = 0;
    while (sent < 100000 && Server->ConnectionCount() == 2) {
        Layer.Unplug(B);
        Layer.Plug(B);
        // Each round makes two notices, a removal and an arrival, so the check below comes round
        // every 128 rounds.
        sent += 2;
        // Waits for the reader to be at most 256 notices behind, so that it cannot be dropped for
        // the same reason as the idle client. If it does not catch up, the loop gives up and the
        // checks below report it.
        if (sent % 256 == 0 && !Eventually([&] { return drain.Received() >= sent - 256; }))
            break;
    }
    EXPECT_EQ(Server->ConnectionCount(), 1u)
        << "still queueing for the idle client after " << sent << " notices";
    // Notices may still be on their way when the loop ends, so they are awaited before the
    // connection is shut down.
    EXPECT_TRUE(Eventually([&] { return drain.Received() == sent; }));
    // Shutting down ends the drain's loop; joining first would wait for a thread that still
    // expects notices.
    reader.ShutDown();
    drain.Join();
    EXPECT_TRUE(drain.InOrder());
}

TEST_F(BridgeServer, ABurstOfNoticesReachesEverySubscriberThatReads)
{
    TTestClient first(Port());
    TTestClient second(Port());
    ASSERT_TRUE(first.Request(Msg(Bridge::CmdNotify)));
    ASSERT_TRUE(second.Request(Msg(Bridge::CmdNotify)));
    TNoticeDrain firstDrain(first);
    TNoticeDrain secondDrain(second);
    // B goes and comes back 5,000 times without a pause: 10,000 notices,
    // many times what may wait for a subscriber beyond its socket; both
    // subscribers take every one off their sockets, late as they may be.
    constexpr int Notices = 10000;
    for (int i = 0; i < Notices / 2; ++i) {
        Layer.Unplug(B);
        Layer.Plug(B);
    }
    // Stops early when a subscriber has been dropped, as the totals can then no longer be reached;
    // the checks below tell which condition ended the wait.
    EXPECT_TRUE(Eventually(
        [&] {
            return Server->ConnectionCount() < 2 ||
                   (firstDrain.Received() == Notices && secondDrain.Received() == Notices);
        },
        30000));
    EXPECT_EQ(Server->ConnectionCount(), 2u) << "a subscriber that reads was dropped";
    EXPECT_EQ(firstDrain.Received(), Notices);
    EXPECT_EQ(secondDrain.Received(), Notices);
    first.ShutDown();
    second.ShutDown();
    firstDrain.Join();
    secondDrain.Join();
    EXPECT_TRUE(firstDrain.InOrder());
    EXPECT_TRUE(secondDrain.InOrder());
}

TEST_F(BridgeServer, ConnectionsNoticeAPeerThatVanishesWithoutClosing)
{
    // A connection handed in from outside, so that its socket can be looked at.
    std::uint16_t port = 0;
    const int listener = LoopbackListener(port);
    ASSERT_GE(listener, 0);
    // The system completes the connection while it waits in the listener's queue, so the client
    // can connect before accept4 is called.
    TTestClient client(port);
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(served, 0);
    // The server's own connection routine runs on a thread of the test, with a socket whose
    // descriptor the test knows.
    std::thread thread([&] { Server->ClientThread(served); });

    auto option = [&](int level, int name) {
        int value = 0;
        socklen_t size = sizeof value;
        // A failed query gives -1, which satisfies neither the keepalive check nor the one for a
        // positive idle time.
        return ::getsockopt(served, level, name, &value, &size) == 0 ? value : -1;
    };
    // Silence from the peer's idle machine ends the connection within 22 s;
    // while the daemon sends, it looks itself (the BridgeSilence tests).
    EXPECT_TRUE(Eventually([&] { return option(SOL_SOCKET, SO_KEEPALIVE) == 1; }));
    const int idleS = option(IPPROTO_TCP, TCP_KEEPIDLE);
    const int probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    const int intervalS = option(IPPROTO_TCP, TCP_KEEPINTVL);
    EXPECT_GT(idleS, 0);
    // A silent peer is given up after the idle time and all unanswered probes: 10 s idle and 3
    // probes 4 s apart would make 22 s.
    EXPECT_LE(idleS + probes * intervalS, 22);
    // The closed connection lets ClientThread return; without it the join would have nothing to
    // end it.
    client.Close();
    thread.join();
}

TEST_F(BridgeServer, ConcurrentTransfersOnOneEndpointTakeTurns)
{
    Layer.SetInReply(A, 3, {1, 2, 3, 4});
    // Each caller gets its own connection and its own reference to A, then sends 100 transfers one
    // after another and gives up at the first that fails.
    auto hammer = [&] {
        TTestClient client(Port());
        const int handle = client.Open(0);
        for (int i = 0; i < 100; ++i) {
            auto reply = client.Request(Msg(Bridge::CmdControl, 3, handle, 0, 0, 4));
            if (!reply || reply->param != 1)
                return false;
        }
        return true;
    };
    // Each thread writes its own element, and they are read after the joins, so no lock is needed.
    bool ok[3] = {};
    std::thread threads[3];
    // The index is captured by value, because the loop changes it while the threads are starting.
    for (int i = 0; i < 3; ++i)
        threads[i] = std::thread([&, i] { ok[i] = hammer(); });
    for (auto &t : threads)
        t.join();
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
    // The highest number of transfers ever under way at once: 300 requests from three connections
    // still have to go one by one.
    EXPECT_EQ(Layer.Inspect([&] { return A->MaxInFlightPerEndpoint; }), 1);
}

TEST_F(BridgeServer, StopEndsEveryConnectionAndReleasesEverything)
{
    // One connection for each state the server may have to end: idle with an open device,
    // subscribed, reading a stream, writing a stream, and stuck in the middle of a header.
    TTestClient idle(Port());
    TTestClient subscriber(Port());
    TTestClient reader(Port());
    TTestClient writer(Port());
    TTestClient partial(Port());
    ASSERT_GE(idle.Open(1), 0);
    ASSERT_TRUE(subscriber.Request(Msg(Bridge::CmdNotify)));
    const int handle = reader.Open(0);
    ASSERT_TRUE(reader.Request(Msg(Bridge::CmdInStream, 0, handle, 32)));
    ASSERT_EQ(writer.Open(0), handle);
    ASSERT_TRUE(writer.Request(Msg(Bridge::CmdOutStream, 0, handle, 32)));
    const std::uint8_t byte = 0x55;
    partial.SendRaw(&byte, 1);
    // Makes sure that a bulk read has been issued, so that stopping has a transfer to deal with.
    ASSERT_TRUE(Layer.WaitUntil([&] { return !A->BulkInRequests.empty(); }));

    StopServer();
    EXPECT_EQ(RunStatus, 0);
    // No client has closed its handle, so the stopping server has to give back the references of
    // all three that opened a device.
    EXPECT_EQ(OpenCount(A) + OpenCount(B), 0);
    EXPECT_FALSE(Layer.HotPlugRunning());
    EXPECT_FALSE(Layer.Initialised());
    for (TTestClient *c : {&idle, &subscriber, &reader, &writer, &partial})
        EXPECT_TRUE(c->EndsWithoutReply(1000));
    // The port is free again once the server has stopped, so a new connection must fail.
    TTestClient refused(Port());
    EXPECT_FALSE(refused.Connected());
}

TEST(BridgeListen, ABusyPortIsReportedAndFails)
{
    std::uint16_t port = 0;
    // This listener stays open until the end of the test and keeps the port occupied while the
    // server tries to listen on it.
    const int taken = LoopbackListener(port);
    ASSERT_GE(taken, 0);

    TFakeUsbDeviceLayer layer;
    TZarAzizuz server(layer);
    std::string error;
    // Failure comes back as a return value of 1 with a message that names the address, so the
    // caller can decide what to do.
    EXPECT_EQ(server.Listen("127.0.0.1", port, error), 1);
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos) << error;
    EXPECT_FALSE(layer.Initialised()) << "nothing else is started";
    ::close(taken);
}

} // namespace
