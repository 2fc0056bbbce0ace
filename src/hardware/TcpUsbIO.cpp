/*
 * Turns USB operations into messages to a bridge over a single TCP connection. Open connects on
 * demand; control calls build a header and pass it to Exchange, which sends it, waits for the
 * matching reply and drops the connection on failure. Once a start-stream call succeeds, BulkWrite
 * or BulkRead moves raw bytes on the same socket without headers. The descriptor lives in two
 * atomics: CloseSocket, callable from another thread, shuts it down and parks it in FDeadSocket,
 * and the owning thread frees it in Connect or in the destructor.
 */
#include "TcpUsbIO.h"

#include "BridgeProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Stores the address and opens nothing: the connection is made by Connect, which Open runs when
// there is no socket.
TTCPUSBIO::TTCPUSBIO(const QByteArray &host, std::uint16_t port) : FHost(host), FPort(port) {}

TTCPUSBIO::~TTCPUSBIO()
{
    // The order matters: CloseSocket parks the live descriptor in FDeadSocket and FreeDeadSocket
    // then closes it. The other way round the parked descriptor would leak. No other thread may
    // still be using the object here.
    CloseSocket();
    FreeDeadSocket();
}

void TTCPUSBIO::FreeDeadSocket()
{
    // The exchange hands the descriptor to exactly one caller, so two threads cannot both close
    // the same number.
    const int dead = FDeadSocket.exchange(-1);
    if (dead >= 0)
        ::close(dead);
}

void TTCPUSBIO::CloseSocket()
{
    // Taking the descriptor out atomically makes repeated or simultaneous calls harmless: the
    // first gets it, later ones see -1 and return.
    const int fd = FSocket.exchange(-1);
    if (fd < 0)
        return;
    // Shut down only: another thread may still be inside recv() on this
    // descriptor, and closing it there could hand the number to a new
    // socket under that thread's feet.
    ::shutdown(fd, SHUT_RDWR);
    // There is room for one parked descriptor. If an earlier one is still there, it is closed now,
    // as its place is taken.
    const int older = FDeadSocket.exchange(fd);
    if (older >= 0)
        ::close(older);
    FStream = false;
}

void TTCPUSBIO::SetReceiveTimeout(int ms)
{
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero in
    // both fields tells the kernel to wait without limit, which the stream and hot-plug modes use.
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool TTCPUSBIO::Connect()
{
    // Retires the old connection and frees its descriptor before a new one is made. Because it
    // really closes the parked descriptor, Connect belongs to the thread that receives, not to one
    // that merely wants to interrupt it.
    CloseSocket();
    FreeDeadSocket();
    FStream = false;
    in_addr address{};
    // A dotted IPv4 address is used directly; anything else goes to the resolver, limited to IPv4,
    // and the first address found is taken. The resolver call is not covered by ConnectTimeoutMs.
    if (::inet_pton(AF_INET, FHost.constData(), &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(FHost.constData(), nullptr, &hints, &found) != 0 || !found)
            return false;
        address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    // Non-blocking during the attempt so that poll can bound it; blocking mode is restored after
    // success, since SendAll and ReadReply count on calls that wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Published before the attempt: a CloseSocket from another thread (a
    // program that ends) shuts it down, which ends the attempt at once.
    FSocket = fd;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(FPort);
    peer.sin_addr = address;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0;
    if (!connected && errno == EINPROGRESS) {
        // A host that does not answer at all is given up after the bound,
        // not after the system's minutes of retries.
        pollfd wait{fd, POLLOUT, 0};
        int rc;
        do
            rc = ::poll(&wait, 1, ConnectTimeoutMs);
        while (rc < 0 && errno == EINTR);
        // Poll also reports a refused connection as ready, so the real outcome has to be fetched
        // from SO_ERROR; zero there means connected.
        int error = 0;
        socklen_t length = sizeof error;
        connected =
            rc > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    // The second test catches a CloseSocket that ran during the attempt, even if the connection
    // itself came up.
    if (!connected || FSocket != fd) {
        // Shut down meanwhile, the socket is CloseSocket's to free.
        int mine = fd;
        // If FSocket still holds this descriptor, it is taken back and closed here. If not,
        // CloseSocket has already parked it in FDeadSocket, and closing it here too would free the
        // number twice.
        if (FSocket.compare_exchange_strong(mine, -1))
            ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A close resets the connection at once, so the bridge frees the device.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    // The stream and hot-plug connections wait without a time-out: a bridge
    // whose machine vanished (its network gone for longer than the bridge
    // keeps a silent peer, which it then lets go) must still end them, so
    // that the link fails and the program looks for the bridge again.
    const int idle = KeepAliveIdleS, interval = KeepAliveIntervalS, count = KeepAliveCount;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    // Bounds the wait for replies from the first exchange on; StartReadStream and SubscribeHotPlug
    // lift the bound later.
    SetReceiveTimeout(ReplyTimeoutMs);
    return true;
}

// Relies on the socket being in blocking mode, where send takes the whole block unless something
// interrupts it. A short count is reported as failure and not resumed, and the callers then drop
// the connection, because the bridge would be left with a partial message.
bool TTCPUSBIO::SendAll(const void *data, std::size_t count)
{
    const int fd = FSocket;
    if (fd < 0)
        return false;
    ssize_t sent;
    do
        sent = ::send(fd, data, count, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(count);
}

// Collects bytes until the header is complete, learns the total length from it, then goes on to
// exactly that length. The buffer size is the caller's limit: with a header-sized buffer, a reply
// that carries data is refused.
bool TTCPUSBIO::ReadReply(unsigned char *buffer, std::uint32_t size)
{
    const int fd = FSocket;
    if (fd < 0 || size < BridgeHeaderSize)
        return false;
    std::uint32_t have = 0;
    for (;;) {
        ssize_t got;
        do
            got = ::recv(fd, buffer + have, size - have, 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false; // closed, reset or timed out
        have += static_cast<std::uint32_t>(got);
        if (have < BridgeHeaderSize)
            continue;
        const MsgHeader h = MsgHeader::Decode(buffer);
        // The length check keeps the whole message within size. So while the message is
        // incomplete, size - have stays above zero and recv is not asked for zero bytes, whose
        // result would look like a closed connection.
        if (h.magic != BridgeMagic || h.command > BridgeMaxCommand ||
            (h.inLength != 0 && h.dataLength != 0) || h.dataLength > size - BridgeHeaderSize)
            return false;
        const std::uint32_t whole = BridgeHeaderSize + h.dataLength;
        if (have == whole)
            return true;
        // Requests and replies alternate, so bytes beyond the announced length mean the two sides
        // are out of step.
        if (have > whole)
            return false;
    }
}

bool TTCPUSBIO::Exchange(const MsgHeader &request, const void *data, std::uint16_t dataLength,
                         std::uint8_t expected, bool needStatus, unsigned char *reply,
                         std::uint32_t replySize)
{
    // Header and data are joined so they leave in one send; with TCP_NODELAY set, two sends could
    // go out as two small packets.
    std::vector<unsigned char> message(BridgeHeaderSize + dataLength);
    request.Encode(message.data());
    if (dataLength)
        std::memcpy(message.data() + BridgeHeaderSize, data, dataLength);
    if (!SendAll(message.data(), message.size()) || !ReadReply(reply, replySize)) {
        CloseSocket();
        return false;
    }
    const MsgHeader h = MsgHeader::Decode(reply);
    // A reply to another command, or one without status 1 where status is needed, ends the
    // connection as a transport failure does. After a false return the caller therefore has to
    // Open again.
    if (h.command != expected || (needStatus && h.param != 1)) {
        CloseSocket();
        return false;
    }
    return true;
}

bool TTCPUSBIO::Open(TUsbHandle &handle, const char *deviceName, bool fresh)
{
    if (FSocket < 0 && !Connect()) {
        CloseSocket();
        return false;
    }
    // A device name that is a decimal number selects that index; other text, or an empty name,
    // selects index 0.
    bool isNumber = false;
    const int index = QByteArray(deviceName).toInt(&isNumber);
    MsgHeader request;
    request.command = MsgOpen;
    request.param = static_cast<std::uint8_t>(isNumber ? index : 0);
    request.wValue = fresh ? 1 : 0;
    unsigned char reply[BridgeHeaderSize];
    // The status is not required here, so true means that an open reply came; the handle is passed
    // on just as the bridge sent it.
    if (!Exchange(request, nullptr, 0, MsgOpenReply, false, reply, sizeof reply))
        return false;
    handle.Handle = MsgHeader::Decode(reply).handle;
    return true;
}

void TTCPUSBIO::Close(TUsbHandle &handle)
{
    // A stream connection carries raw packets, so a close message would be taken for stream data.
    // Dropping the connection does the job instead.
    if (FStream) {
        CloseSocket(); // the bridge releases the device with the connection
        return;
    }
    if (FSocket < 0)
        return;
    MsgHeader request;
    request.command = MsgClose;
    request.handle = handle.Handle;
    unsigned char reply[BridgeHeaderSize];
    // The result is ignored: if the exchange fails, it has closed the connection itself.
    Exchange(request, nullptr, 0, MsgCloseReply, false, reply, sizeof reply);
}

bool TTCPUSBIO::VendorRequest(std::int32_t handle, std::uint8_t requestCode, std::uint16_t value,
                              std::uint16_t index, bool deviceToHost, void *buffer,
                              std::uint16_t length, std::uint32_t *received)
{
    if (FSocket < 0 || (length > 0 && !buffer))
        return false;
    MsgHeader request;
    request.command = MsgControl;
    request.param = requestCode;
    request.handle = handle;
    request.wValue = value;
    request.wIndex = index;
    // Towards the device, the data travels in the request and the reply is a bare header; received
    // is left untouched in this direction.
    if (!deviceToHost) {
        request.dataLength = length;
        unsigned char reply[BridgeHeaderSize];
        return Exchange(request, buffer, length, MsgControlReply, true, reply, sizeof reply);
    }
    // From the device, inLength announces how much is wanted, and the reply buffer has room for
    // exactly that much after the header. A longer answer fails in ReadReply.
    request.inLength = length;
    std::vector<unsigned char> reply(BridgeHeaderSize + length);
    if (!Exchange(request, nullptr, 0, MsgControlReply, true, reply.data(),
                  static_cast<std::uint32_t>(reply.size())))
        return false;
    // Only the bytes the device really delivered (never more than asked for,
    // which ReadReply has checked).
    const std::uint16_t got = MsgHeader::Decode(reply.data()).dataLength;
    if (got)
        std::memcpy(buffer, reply.data() + BridgeHeaderSize, got);
    if (received)
        *received = got;
    return true;
}

bool TTCPUSBIO::AbortPipe(std::int32_t handle, int pipe)
{
    if (FSocket < 0)
        return false;
    MsgHeader request;
    request.command = MsgCancel;
    request.handle = handle;
    request.wValue = static_cast<std::uint16_t>(pipe);
    unsigned char reply[BridgeHeaderSize];
    return Exchange(request, nullptr, 0, MsgCancelReply, true, reply, sizeof reply);
}

bool TTCPUSBIO::GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId, std::uint16_t &productId,
                             std::uint16_t &release)
{
    if (FSocket < 0)
        return false;
    MsgHeader request;
    request.command = MsgDeviceId;
    request.handle = handle;
    request.inLength = 6;
    unsigned char reply[BridgeHeaderSize + 6];
    if (!Exchange(request, nullptr, 0, MsgDeviceIdReply, true, reply, sizeof reply))
        return false;
    // ReadReply accepts fewer bytes than the buffer holds, so a short answer has to be caught here
    // before the three values are read.
    if (MsgHeader::Decode(reply).dataLength != 6) {
        CloseSocket();
        return false;
    }
    // The fixed offsets 16, 18 and 20 address the data behind the header and so depend on
    // BridgeHeaderSize being 16.
    vendorId = GetU16(reply + 16);
    productId = GetU16(reply + 18);
    release = GetU16(reply + 20);
    return true;
}

bool TTCPUSBIO::DownloadFirmware(std::int32_t handle, const void *data, std::uint32_t count,
                                 std::uint16_t address)
{
    // The upper limit also ensures that count fits the 16-bit length field, so the casts below
    // lose nothing. A count of zero may come with a null pointer.
    if (FSocket < 0 || count > 0x3FF0 || (count > 0 && !data))
        return false;
    MsgHeader request;
    request.command = MsgFirmware;
    request.handle = handle;
    request.wValue = address;
    request.dataLength = static_cast<std::uint16_t>(count);
    unsigned char reply[BridgeHeaderSize];
    return Exchange(request, data, static_cast<std::uint16_t>(count), MsgFirmwareReply, true, reply,
                    sizeof reply);
}

bool TTCPUSBIO::StartWriteStream(std::int32_t handle, std::int32_t packetSize)
{
    if (FSocket < 0)
        return false;
    MsgHeader request;
    request.command = MsgOutPipe;
    request.handle = handle;
    request.wValue = static_cast<std::uint16_t>(packetSize);
    unsigned char reply[BridgeHeaderSize];
    if (!Exchange(request, nullptr, 0, MsgOutPipeReply, true, reply, sizeof reply))
        return false;
    // Set after the reply has arrived, since from here on the connection carries raw packets. The
    // receive time-out stays, as BulkWrite receives nothing.
    FStream = true;
    return true;
}

bool TTCPUSBIO::StartReadStream(std::int32_t handle, std::int32_t packetSize)
{
    // The size must fit the 16-bit wValue and must not be zero, because BulkRead divides by it.
    if (FSocket < 0 || packetSize <= 0 || packetSize > 0xFFFF)
        return false;
    FReadPacketSize = static_cast<std::uint32_t>(packetSize);
    MsgHeader request;
    request.command = MsgInPipe;
    request.handle = handle;
    request.wValue = static_cast<std::uint16_t>(packetSize);
    unsigned char reply[BridgeHeaderSize];
    if (!Exchange(request, nullptr, 0, MsgInPipeReply, true, reply, sizeof reply))
        return false;
    FStream = true;
    SetReceiveTimeout(0); // replies come when the instrument measures
    return true;
}

bool TTCPUSBIO::BulkWrite(std::int32_t, const void *data, std::uint32_t count)
{
    if (FSocket < 0 || !FStream)
        return false;
    // True means that the system accepted the bytes for sending; no reply confirms that the device
    // got them.
    if (!SendAll(data, count)) {
        CloseSocket();
        return false;
    }
    return true;
}

bool TTCPUSBIO::BulkRead(std::int32_t, void *buffer, std::uint32_t size, std::uint32_t &received)
{
    const int fd = FSocket;
    // A buffer must hold whole packets, or a result could split one.
    if (fd < 0 || !FStream || size < FReadPacketSize || size % FReadPacketSize != 0)
        return false;
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::uint32_t have = 0;
    // TCP keeps no packet borders, so reading goes on until the total is a whole number of
    // packets. With 32-byte packets, a receive of 40 bytes leaves 8 over and the loop continues;
    // 24 more make 64, which is returned. As size is itself a multiple, a full buffer ends the
    // loop too.
    for (;;) {
        ssize_t got;
        do
            got = ::recv(fd, bytes + have, size - have, 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            CloseSocket();
            return false;
        }
        have += static_cast<std::uint32_t>(got);
        if (have % FReadPacketSize == 0) {
            received = have;
            return true;
        }
    }
}

bool TTCPUSBIO::ConnectionEnded()
{
    const int fd = FSocket;
    if (fd < 0)
        return true;
    // The bridge sends nothing on such a connection unasked: a hang-up, a
    // reset or the bridge's half of the connection closed is its end.
    pollfd look{fd, POLLRDHUP, 0};
    int rc;
    do
        rc = ::poll(&look, 1, 0);
    while (rc < 0 && errno == EINTR);
    // Poll reports POLLHUP and POLLERR without being asked. Unread data alone does not count as an
    // end, because POLLIN is not requested.
    return rc > 0 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool TTCPUSBIO::SubscribeHotPlug()
{
    if (FSocket < 0)
        return false;
    MsgHeader request;
    request.command = MsgNotify;
    unsigned char reply[BridgeHeaderSize];
    if (!Exchange(request, nullptr, 0, MsgNotifyReply, true, reply, sizeof reply))
        return false;
    // Lifted after the exchange, so that the answer to the subscription itself is still bounded by
    // ReplyTimeoutMs.
    SetReceiveTimeout(0); // notices come whenever devices come and go
    return true;
}

bool TTCPUSBIO::WaitHotPlugEvent(std::uint16_t &value)
{
    // With room for just a header, recv cannot swallow part of the next notice: several that
    // arrive together are returned by successive calls.
    unsigned char reply[BridgeHeaderSize];
    if (!ReadReply(reply, sizeof reply)) {
        CloseSocket();
        return false;
    }
    const MsgHeader h = MsgHeader::Decode(reply);
    if (h.command != MsgConnectionChanged) {
        CloseSocket();
        return false;
    }
    value = h.wValue;
    return true;
}
