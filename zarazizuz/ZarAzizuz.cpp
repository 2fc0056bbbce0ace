/*
 * Runs the server side of the bridge: one thread accepts TCP clients, and every accepted client
 * gets a thread that turns its request messages into USB calls. Listen has to succeed before Run,
 * which polls the listener together with a wake pipe, so a stop request breaks the wait. A
 * connection alternates requests and replies until a stream or notice command takes it over for
 * good, and leaving that mode closes it. The accepting thread alone changes the connection list;
 * the mutex covers only the Done flags, which tell it which threads can be joined. Shutdown closes
 * the listener, cancels transfers until the threads are out, and releases the USB layer last.
 */
#include "ZarAzizuz.h"

#include "PeerWatch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

const char *const UsageText = "usage: zarazizuz [-ip ADDRESS[:PORT]]";

namespace
{

using TClock = std::chrono::steady_clock;

bool ParseAddress(const std::string &text, TListenAddress &where, std::string &error)
{
    // Split at the first colon. With none, find gives npos and substr takes the whole text.
    const std::size_t colon = text.find(':');
    const std::string address = text.substr(0, colon);
    in_addr parsed{};
    if (address.empty() || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        error = "\"" + address + "\" is not a dotted IPv4 address";
        return false;
    }
    std::uint16_t port = where.Port;
    if (colon != std::string::npos) {
        const std::string portText = text.substr(colon + 1);
        unsigned long value = 0;
        const char *first = portText.data();
        const char *last = first + portText.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        // from_chars stops at the first character it cannot use, so end != last is what refuses
        // "80x" or "80:81". Signs and leading spaces fail as well, because it skips neither.
        if (portText.empty() || ec != std::errc() || end != last || value < 1 || value > 65535) {
            error = "\"" + portText + "\" is not a port number from 1 to 65535";
            return false;
        }
        port = std::uint16_t(value);
    }
    where.Address = address;
    where.Port = port;
    return true;
}

// Receives exactly count bytes. With a deadline, gives up when it passes.
bool ReceiveAll(int socket, std::uint8_t *data, std::size_t count,
                const TClock::time_point *deadline)
{
    std::size_t got = 0;
    while (got < count) {
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - TClock::now())
                    .count();
            // The cast drops fractions, so less than a millisecond left already counts as expired.
            // The deadline is an absolute time, so neither a trickle of bytes nor an interrupted
            // poll extends it.
            if (left <= 0)
                return false;
            pollfd p{socket, POLLIN, 0};
            // The cap keeps the wait within int. Should it run out before the deadline, the
            // receive is given up then.
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 1 << 30)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        const ssize_t n = ::recv(socket, data + got, count - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its end; with part of the bytes missing that is a failure
        // like any error.
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

// send may take only part of the data, so it repeats from the first unsent byte. MSG_NOSIGNAL
// turns a write to a closed connection into an error here; otherwise SIGPIPE could end the whole
// daemon.
bool SendAll(int socket, const std::uint8_t *data, std::size_t count)
{
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::send(socket, data + sent, count - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

bool SendHeader(int socket, const TMsgHeader &header)
{
    std::uint8_t bytes[Bridge::HeaderSize];
    WriteHeader(header, bytes);
    return SendAll(socket, bytes, sizeof bytes);
}

// Errors of accept() after which the next accept may well succeed.
bool IsTransientAcceptError(int error)
{
    // The four listed errors mean the listener or the call itself is unusable. Others, such as
    // ECONNABORTED, concern a single client and must not stop the server.
    return error != EBADF && error != EINVAL && error != ENOTSOCK && error != EFAULT;
}

bool IsResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

bool ParseCommandLine(int argc, const char *const *argv, TListenAddress &where, std::string &error)
{
    TListenAddress result = where;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-ip") != 0)
            continue;
        if (i + 1 >= argc) {
            error = "-ip needs an address";
            return false;
        }
        if (!ParseAddress(argv[++i], result, error))
            return false;
    }
    where = result;
    return true;
}

TZarAzizuz::TZarAzizuz(TUsbDeviceLayer &layer, TServerOptions options)
    : _options(options), _usb(layer)
{
    // Non-blocking, so that a write from a signal handler cannot hang on a full pipe. Listen
    // refuses to start when the pipe is missing.
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        _wake[0] = _wake[1] = -1;
}

// After Run this finds no listener and no connections left. Only threads in _connections are
// waited for: whoever calls ClientThread directly must see it return before destroying the object.
TZarAzizuz::~TZarAzizuz()
{
    Shutdown();
    for (int &fd : _wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int TZarAzizuz::Listen(const std::string &address, std::uint16_t port, std::string &error)
{
    const std::string where = address + ":" + std::to_string(port);
    if (_wake[0] < 0) {
        error = "cannot create the stop pipe: " + std::string(std::strerror(errno));
        return 1;
    }
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) {
        error = "\"" + address + "\" is not a dotted IPv4 address";
        return 1;
    }
    // Non-blocking because a client reported by poll may be gone before accept4; a blocking accept
    // would then hold up Run and its stop check.
    gListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (gListener < 0) {
        error = "cannot create a socket: " + std::string(std::strerror(errno));
        return 1;
    }
    // A restarted daemon may take its port back at once.
    const int on = 1;
    (void)::setsockopt(gListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(gListener, reinterpret_cast<sockaddr *>(&socketAddress), sizeof socketAddress) !=
            0 ||
        ::listen(gListener, 64) != 0) {
        // The message is built before CloseListener, whose system calls may change errno.
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        CloseListener();
        return 1;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // With port 0 the kernel picks the port, and only the bound socket knows which.
    if (::getsockname(gListener, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0)
        _port = ntohs(bound.sin_port);
    // USB comes last, so a port that is already taken is reported before the devices are touched.
    if (!StartUsb()) {
        error = "cannot initialise libusb";
        CloseListener();
        return -1;
    }
    return 0;
}

bool TZarAzizuz::StartUsb()
{
    return _usb.init([this](int) { _notices.onUsbConnectionChanged(_usb); });
}

// The byte is not read back, so the pipe stays readable and the stop is permanent: every later
// poll on it returns at once. A write that fails because the pipe is full loses nothing, for it is
// readable already.
void TZarAzizuz::RequestStop()
{
    const char byte = 1;
    if (_wake[1] >= 0)
        (void)!::write(_wake[1], &byte, 1);
}

// Serves as a sleep that a stop request cuts short. An interrupting signal also ends it early,
// with false.
bool TZarAzizuz::WaitForStop(int timeoutMs)
{
    pollfd p{_wake[0], POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

int TZarAzizuz::Run(std::string &error)
{
    int status = 0;
    // Due at once, so the first pass makes a silence check.
    TClock::time_point nextSilenceCheck = TClock::now();
    for (;;) {
        ReapConnections();
        const TClock::time_point now = TClock::now();
        if (now >= nextSilenceCheck) {
            _notices.EndSilentConnections(_options.PeerSilenceLimitMs);
            nextSilenceCheck = now + std::chrono::milliseconds(PeerSilenceCheckMs);
        }
        // Rounded up: with 0.4 ms left, truncation would give poll a zero timeout and the loop
        // would spin until the check is due.
        const auto untilCheck =
            std::chrono::ceil<std::chrono::milliseconds>(nextSilenceCheck - now).count();
        pollfd fds[2] = {{gListener, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(untilCheck));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            error = "waiting for clients failed: " + std::string(std::strerror(errno));
            status = 1;
            break;
        }
        // Looked at before the listener, so a client that arrives together with the stop is not
        // accepted.
        if (fds[1].revents)
            break;
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            error = "the listening socket failed";
            status = 1;
            break;
        }
        // A timeout ends up here too, and the next pass reaps finished threads and checks for
        // silent peers.
        if (!(fds[0].revents & POLLIN))
            continue;
        // The accepted socket does not inherit the listener's non-blocking mode on Linux.
        // ReceiveAll and SendAll rely on that: they treat EAGAIN as failure.
        const int client = ::accept4(gListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            const int failure = errno;
            if (failure == EAGAIN || failure == EWOULDBLOCK)
                continue;
            if (!IsTransientAcceptError(failure)) {
                error = "accepting clients failed: " + std::string(std::strerror(failure));
                status = 1;
                break;
            }
            // Out of descriptors or memory: the waiting client stays queued,
            // so pause instead of spinning on it.
            if (IsResourceShortage(failure) && WaitForStop(100))
                break;
            continue;
        }
        StartConnection(client);
    }
    Shutdown();
    return status;
}

// The thread keeps a reference to its list entry, which std::list leaves valid while other entries
// come and go. Setting Done is its last work, after ClientThread has closed the socket, so joining
// a finished entry takes hardly any time.
void TZarAzizuz::StartConnection(int socket)
{
    TConnection &connection = _connections.emplace_back();
    try {
        connection.Thread = std::thread([this, socket, &connection] {
            ClientThread(socket);
            std::lock_guard lock(_connectionsMutex);
            connection.Done = true;
            _connectionEnded.notify_all();
        });
    } catch (const std::system_error &) {
        // No thread to serve it: turn this client away, keep serving others.
        _connections.pop_back();
        ::close(socket);
        (void)WaitForStop(100);
    }
}

// The join has to precede the erase, since destroying a joinable std::thread terminates the
// program. Run calls this on each pass, so ended threads do not pile up while no clients arrive.
void TZarAzizuz::ReapConnections()
{
    for (auto it = _connections.begin(); it != _connections.end();) {
        bool done = false;
        {
            std::lock_guard lock(_connectionsMutex);
            done = it->Done;
        }
        if (done) {
            it->Thread.join();
            it = _connections.erase(it);
        } else {
            ++it;
        }
    }
}

void TZarAzizuz::StopConnections()
{
    // Set before the cancels, so a thread they release finds the flag at the top of its loop. It
    // is not cleared again: connections served afterwards end without handling a request. This
    // function does not wait for the threads.
    _stopping = true;
    _notices.Stop();
    _usb.CancelAll();
}

void TZarAzizuz::Shutdown()
{
    CloseListener();
    StopConnections();
    // A bulk-IN stream waits in a USB transfer that never times out; one it
    // submitted just after a cancel needs another, so cancel until all are out.
    for (;;) {
        std::unique_lock lock(_connectionsMutex);
        // The predicate is checked first, so an empty list passes without waiting. Otherwise each
        // 50 ms without completion leads to another round of cancels.
        const bool allDone = _connectionEnded.wait_for(lock, std::chrono::milliseconds(50), [&] {
            return std::all_of(_connections.begin(), _connections.end(),
                               [](const TConnection &c) { return c.Done; });
        });
        if (allDone)
            break;
        // Released before cancelling, because ending threads need the mutex to set Done.
        lock.unlock();
        _usb.CancelAll();
    }
    for (TConnection &connection : _connections)
        connection.Thread.join();
    _connections.clear();
    // Only after the joins, since connection threads close their handles through _usb on the way
    // out.
    _usb.Shutdown();
}

void TZarAzizuz::CloseListener()
{
    if (gListener >= 0) {
        ::shutdown(gListener, SHUT_RDWR);
        ::close(gListener);
        // Makes a repeated call harmless, as when the destructor follows Run.
        gListener = -1;
    }
}

// Takes ownership of the socket and closes it even when registration is refused. Unregistering
// comes before the close, because the kernel may give a closed descriptor's number to a new
// connection while the old one is still listed.
void TZarAzizuz::ClientThread(int socket)
{
    SocketContext context;
    context.socket = socket;
    if (_notices.registerSocket(context)) {
        const int on = 1;
        (void)::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Closing resets the connection, so no half-closed sockets linger.
        const linger noLinger{1, 0};
        (void)::setsockopt(socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        SetPeerProbes(socket);
        std::vector<std::uint8_t> buffer(Bridge::BufferSize);
        Serve(context, buffer.data());
        // Every reference this connection still holds goes back, and none else.
        for (const auto &[handle, count] : context.Handles) {
            // One close for each counted open: a handle opened twice and not closed is given back
            // twice.
            for (int i = 0; i < count; ++i)
                _usb.close(handle);
        }
        context.Handles.clear();
        _notices.unregisterSocket(context);
    }
    ::close(socket);
}

bool TZarAzizuz::ReceiveRequest(int socket, std::uint8_t *buffer, TMsgHeader &header)
{
    // Idle between requests for as long as the client likes; once a request
    // has begun, the rest of it must come in time, so a client that stops
    // half-way does not keep its thread for ever.
    if (!ReceiveAll(socket, buffer, 1, nullptr))
        return false;
    // One deadline covers the rest of the header and the data. With the default 10 s, a header
    // that takes 4 s leaves 6 s for the data.
    const TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(_options.RequestTimeoutMs);
    if (!ReceiveAll(socket, buffer + 1, Bridge::HeaderSize - 1, &deadline))
        return false;
    header = ReadHeader(buffer);
    // The frame is checked before its dataLength is used to receive into the buffer.
    if (!IsValidRequestFrame(header))
        return false;
    return header.dataLength == 0 ||
           ReceiveAll(socket, buffer + Bridge::HeaderSize, header.dataLength, &deadline);
}

bool TZarAzizuz::Holds(const SocketContext &context, int handle) const
{
    const auto it = context.Handles.find(handle);
    return it != context.Handles.end() && it->second > 0;
}

// One buffer carries both directions: request data arrives behind the header, and reply data is
// written to the same place. The header is therefore copied into request first. Returning ends the
// connection, and ClientThread then releases its handles.
void TZarAzizuz::Serve(SocketContext &context, std::uint8_t *buffer)
{
    const int socket = context.socket;
    std::uint8_t *data = buffer + Bridge::HeaderSize;
    for (;;) {
        if (_stopping)
            return;
        TMsgHeader request;
        if (!ReceiveRequest(socket, buffer, request))
            return;
        const TRequestCheck check = CheckRequest(request);
        if (check == TRequestCheck::Disconnect)
            return;
        // The reply starts as an echo of the request, so fields a case does not set go back with
        // the client's values. Its command is the request's plus one.
        TMsgHeader reply = request;
        reply.command = std::uint8_t(request.command + 1);
        std::size_t replyData = 0;

        switch (request.command) {
        case Bridge::CmdOpen: {
            const int handle = _usb.open(request.param);
            // A failed open sends its negative handle to the client but is not counted, so cleanup
            // will not close it.
            if (handle >= 0)
                ++context.Handles[handle];
            reply.param = 0;
            reply.handle = handle;
            reply.wValue = 0;
            break;
        }
        case Bridge::CmdClose: {
            // Only a reference this connection took can be given back here.
            auto it = context.Handles.find(request.handle);
            if (it != context.Handles.end()) {
                _usb.close(request.handle);
                // After two opens of the same handle, the first close leaves a count of 1 and the
                // connection still holds the device. An unknown handle is answered the same way,
                // without a USB call.
                if (--it->second == 0)
                    context.Handles.erase(it);
            }
            reply.handle = 0;
            break;
        }
        case Bridge::CmdControl: {
            bool ok = false;
            int actual = 0;
            // inLength picks the direction. Nonzero makes it a vendor read (0xC0) that overwrites
            // the request data in place; zero makes it a vendor write (0x40) of dataLength bytes.
            const bool in = request.inLength != 0;
            if (auto device = _usb.deviceInfo(request.handle)) {
                ok = in ? _usb.controlXfer(*device, 0xC0, request.param, request.wValue,
                                           request.wIndex, request.inLength, data,
                                           Bridge::TransferTimeoutMs, actual)
                        : _usb.controlXfer(*device, 0x40, request.param, request.wValue,
                                           request.wIndex, request.dataLength, data,
                                           Bridge::TransferTimeoutMs, actual);
            }
            reply = TMsgHeader{};
            reply.command = Bridge::CmdControl + 1;
            reply.param = ok ? 1 : 0;
            if (in && ok) {
                // The bytes the device really sent, and no more.
                replyData = std::size_t(std::clamp(actual, 0, int(request.inLength)));
                reply.dataLength = std::uint16_t(replyData);
            }
            break;
        }
        case Bridge::CmdDeviceId: {
            bool ok = false;
            std::uint16_t ids[3] = {};
            if (auto device = _usb.deviceInfo(request.handle)) {
                // The order matters: deviceId fills the ids that isConnected then looks up.
                ok = _usb.deviceId(*device, ids[0], ids[1], ids[2]) &&
                     _usb.isConnected(ids[0], ids[1], ids[2]) && _usb.IsPresent(*device);
            }
            reply.param = ok ? 1 : 0;
            reply.handle = 0;
            reply.inLength = 0;
            if (ok) {
                for (int i = 0; i < 3; ++i) {
                    // Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
                    data[2 * i] = std::uint8_t(ids[i]);
                    data[2 * i + 1] = std::uint8_t(ids[i] >> 8);
                }
                replyData = 6;
                reply.dataLength = 6;
            }
            break;
        }
        case Bridge::CmdFirmware: {
            bool ok = false;
            // A request that fails this check is answered with param 0 and the connection stays. A
            // transfer that moves fewer bytes than dataLength is reported as failed too.
            if (check == TRequestCheck::Serve) {
                if (auto device = _usb.deviceInfo(request.handle)) {
                    int actual = 0;
                    ok =
                        _usb.controlXfer(*device, 0x40, 0xA0, request.wValue, 0, request.dataLength,
                                         data, Bridge::TransferTimeoutMs, actual) &&
                        actual == request.dataLength;
                }
            }
            reply = TMsgHeader{};
            reply.command = Bridge::CmdFirmware + 1;
            reply.param = ok ? 1 : 0;
            break;
        }
        // Has to come over another connection than the stream's, since a streaming connection no
        // longer reads messages. The reply says 1 whether or not anything was there to cancel.
        case Bridge::CmdCancel: {
            if (auto device = _usb.deviceInfo(request.handle))
                (void)_usb.cancelXfer(*device,
                                      request.wValue == 0 ? device->BulkIn : device->BulkOut);
            reply.param = 1;
            reply.handle = 0;
            break;
        }
        case Bridge::CmdOutStream:
        case Bridge::CmdInStream:
            reply.param = 1;
            RunStream(context, buffer, request, reply);
            return; // there is no way back to message mode
        case Bridge::CmdNotify:
            reply.param = 1;
            // Subscribed as the reply leaves: a client that has the reply
            // misses no event that follows it, and gets none before it.
            if (_notices.Subscribe(context, reply))
                _notices.notifyForever(context, _options.PeerCheckMs);
            return;
        }
        // Goes over the old request header, directly in front of the reply data, so both leave in
        // one send.
        WriteHeader(reply, buffer);
        if (!SendAll(socket, buffer, Bridge::HeaderSize + replyData))
            return;
    }
}

void TZarAzizuz::RunStream(SocketContext &context, std::uint8_t *buffer, const TMsgHeader &request,
                           const TMsgHeader &reply)
{
    const int socket = context.socket;
    const bool in = request.command == Bridge::CmdInStream;
    // A stream runs on a reference this connection holds; that reference is
    // what keeps the device open while the stream lasts.
    const auto device = Holds(context, request.handle) ? _usb.deviceInfo(request.handle) : nullptr;
    // The stream is in place before its reply leaves: a cancel sent once the
    // client has the reply is never lost.
    std::optional<TBulkStream> stream;
    if (device && in)
        stream.emplace(_usb, device, device->BulkIn);
    else if (device) // a cancel ends it also while it waits for the client's bytes
        stream.emplace(_usb, device, device->BulkOut, [socket] { ::shutdown(socket, SHUT_RDWR); });
    // A newer stream on the endpoint takes the device over. An older one
    // still running belongs to a link its client has replaced (a client that
    // hung, say): it would relay the packets that link left in its socket
    // after the newer link's first ones, or take the newer link's replies.
    // It ends before this reply leaves.
    if (stream && stream->Ready())
        stream->Supersede();
    // The reply goes out even without a usable stream; the client then learns of the failure from
    // the connection closing.
    if (!SendHeader(socket, reply) || !stream || !stream->Ready())
        return;
    if (in)
        StreamIn(socket, buffer, *stream,
                 std::min<unsigned>(request.wValue * 64u, Bridge::BufferSize));
    else
        StreamOut(socket, buffer, *stream);
}

// Nothing more is read from the client until the device has taken all of the last chunk, so a slow
// device slows the client down through TCP.
void TZarAzizuz::StreamOut(int socket, std::uint8_t *buffer, TBulkStream &stream)
{
    for (;;) {
        if (_stopping)
            return;
        const ssize_t got = ::recv(socket, buffer, Bridge::BufferSize, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (std::size_t done = 0; done < std::size_t(got);) {
            const int piece = int(std::min(Bridge::StreamPiece, std::size_t(got) - done));
            int written = 0;
            // Transferring nothing ends the stream, or this loop would repeat for ever. A partial
            // write continues behind the bytes taken: after 100 of 300, the next piece starts at
            // 100.
            if (!stream.Transfer(buffer + done, piece, written, Bridge::TransferTimeoutMs) ||
                written <= 0)
                return;
            done += std::size_t(written);
        }
    }
}

void TZarAzizuz::StreamIn(int socket, std::uint8_t *buffer, TBulkStream &stream, unsigned unit)
{
    // The stream waits on the device for as long as it stays quiet; a client
    // that goes meanwhile must end it at once, or the device's next data
    // would go to a connection nobody reads.
    TPeerWatch watch(socket, [&stream] { stream.Stop(); });
    // Without the watcher, a vanished client could leave the endless transfer below waiting, so no
    // stream is run. The watcher's destructor joins its thread before this function returns, so
    // its callback cannot outlive the stream, which belongs to RunStream.
    if (!watch.Running())
        return;
    for (;;) {
        if (_stopping)
            return;
        int got = 0;
        if (!stream.Transfer(buffer, int(unit), got, Bridge::EndlessTimeoutMs))
            return;
        // An empty transfer does not end the stream. The length is held to unit, the size that was
        // asked for.
        if (got > 0 && !SendAll(socket, buffer, std::size_t(std::min<int>(got, int(unit)))))
            return;
    }
}
