/*
 * Gives VISA-style sessions over three backends: raw TCP sockets, the kernel's usbtmc devices, and
 * a VISA library when one is available. Open chooses the backend and files a TSession under a new
 * handle in FSessions; the other calls look the handle up and either forward to the library or
 * work on the descriptor. For the descriptor backends, Receive appends to the session's Pending
 * buffer, from which ReadLine and Read cut replies, so bytes beyond one reply wait for the next
 * call. Closing a resource manager also releases the sessions and find lists opened under it.
 */
#include "VisaLayer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#if __has_include(<linux/usb/tmc.h>)
#include <linux/usb/tmc.h>
#endif

namespace
{

// A formatted reply longer than this is not a power meter's answer.
constexpr std::size_t MaxReplyLine = 65536;

std::string Upper(std::string text)
{
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // have.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Cuts at "::" and keeps empty fields, so positions stay meaningful: "TCPIP0::meter::5025::SOCKET"
// gives four parts, and a text without a separator gives one.
std::vector<std::string> SplitResource(const std::string &name)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = name.find("::", at);
        parts.push_back(name.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos)
            return parts;
        at = next + 2;
    }
}

// The interface word with an optional board number: "TCPIP", "TCPIP0".
bool IsInterface(const std::string &word, const std::string &kind)
{
    const std::string upper = Upper(word);
    if (upper.compare(0, kind.size(), kind) != 0)
        return false;
    return std::all_of(upper.begin() + std::ptrdiff_t(kind.size()), upper.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// VISA takes USB ids in hexadecimal with 0x, or in decimal.
bool ParseId(const std::string &text, unsigned &value)
{
    // The length test leaves a bare "0x" to the decimal branch, where parsing stops at the x and
    // the text is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *first = text.data() + (hex ? 2 : 0);
    const char *last = text.data() + text.size();
    const auto r = std::from_chars(first, last, value, hex ? 16 : 10);
    // The whole text has to be used up: "0x1F" gives 31, while "12ab" fails after 12. Since value
    // may have been written even then, callers must not use it after false.
    return r.ec == std::errc() && r.ptr == last && first != last && value <= 0xFFFF;
}

// A missing or unreadable file gives an empty result, which ParseId later refuses once "0x" is put
// before it. Trimming removes the line end sysfs adds.
QByteArray ReadSysfsText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

// Matches the rest of the pattern against the rest of the name, ignoring case. "?" stands for one
// character, and "*" or "+" after an atom repeats it from zero or from one time; all else is
// literal. Plain atoms advance in the loop and just the repeats recurse, so depth counts repeats,
// not characters.
bool MatchFrom(const std::string &p, std::size_t pi, const std::string &n, std::size_t ni,
               int depth)
{
    // The patterns come from the program, but keep a bad one from recursing
    // without end.
    if (depth > 64)
        return false;
    while (pi < p.size()) {
        const char atom = p[pi];
        const bool anyChar = atom == '?';
        const char repeat = pi + 1 < p.size() ? p[pi + 1] : '\0';
        const auto matches = [&](std::size_t k) {
            return k < n.size() && (anyChar || std::toupper(static_cast<unsigned char>(n[k])) ==
                                                   std::toupper(static_cast<unsigned char>(atom)));
        };
        if (repeat == '*' || repeat == '+') {
            std::size_t k = ni;
            if (repeat == '+') {
                if (!matches(k))
                    return false;
                ++k;
            }
            // Tries the remaining pattern after the fewest repetitions first, then takes one more
            // character at a time. For "?*INSTR" on "USB0::INSTR" it succeeds at k = 6, after
            // "USB0::" has been taken by "?*".
            for (;; ++k) {
                if (MatchFrom(p, pi + 2, n, k, depth + 1))
                    return true;
                if (!matches(k))
                    return false;
            }
        }
        if (!matches(ni))
            return false;
        ++pi;
        ++ni;
    }
    // The pattern has to cover the name to its end; a matching beginning is not enough.
    return ni == n.size();
}

} // namespace

bool VisaPatternMatch(const std::string &pattern, const std::string &name)
{
    return MatchFrom(pattern, 0, name, 0, 0);
}

TVisaLayer::~TVisaLayer()
{
    for (auto &entry : FSessions)
        Release(entry.second);
}

void TVisaLayer::AddAlias(const std::string &name, const std::string &socketResource)
{
    // Keys are stored in upper case because Open looks them up that way. Adding a name again
    // replaces its resource, and FindRsrc reports aliases in this upper-case form.
    Aliases[Upper(name)] = socketResource;
}

TVisa *TVisaLayer::Library() const
{
    // Null means that the library is switched off, absent or could not be bound; Open and FindRsrc
    // then fall back to usbtmc.
    return UseLibrary && Visa && Visa->Bind() ? Visa : nullptr;
}

// The kind check keeps a handle of one sort from being used as another. The pointer refers into
// FSessions, so it must not be used once the entry is erased.
TVisaLayer::TSession *TVisaLayer::Find(ViObject vi, TKind kind)
{
    const auto it = FSessions.find(vi);
    return it != FSessions.end() && it->second.Kind == kind ? &it->second : nullptr;
}

// Accepts the sessions that can carry data, whichever backend they use, and refuses resource
// managers and find lists.
TVisaLayer::TSession *TVisaLayer::FindIo(ViSession vi)
{
    const auto it = FSessions.find(vi);
    if (it == FSessions.end() || it->second.Kind == TKind::Rm || it->second.Kind == TKind::FindList)
        return nullptr;
    return &it->second;
}

// Takes over the session with its descriptor or inner handle; from here Close or the destructor
// has to release it.
ViSession TVisaLayer::Add(TSession session)
{
    const ViSession handle = FNextHandle++;
    FSessions.emplace(handle, std::move(session));
    return handle;
}

// Frees what the session holds but leaves the map entry to the caller. Resetting Fd and Inner
// makes a second call do nothing.
void TVisaLayer::Release(TSession &session)
{
    if (session.Fd >= 0) {
        ::close(session.Fd);
        session.Fd = -1;
    }
    if (session.Inner && (session.Kind == TKind::Library || session.Kind == TKind::Rm)) {
        if (TVisa *library = Library())
            library->viClose(session.Inner);
        session.Inner = 0;
    }
}

int TVisaLayer::ScaledTimeout(const TSession &session) const
{
    // The limit of 3600000 ms is one hour, so even VISA's infinite time-out becomes finite. The
    // result is not negative either, which poll would take as waiting without end.
    return int(std::clamp(session.Timeout * TimeoutScale, 0.0, 3600000.0));
}

ViStatus TVisaLayer::OpenDefaultRM(ViSession *rm)
{
    if (!rm)
        return VI_ERROR_INV_OBJECT;
    TSession session;
    session.Kind = TKind::Rm;
    // Works without the library too: Inner then stays 0, and Open and FindRsrc take that as the
    // sign to use usbtmc for USB instruments.
    if (TVisa *library = Library()) {
        ViSession inner = 0;
        if (library->viOpenDefaultRM(&inner) == VI_SUCCESS)
            session.Inner = inner;
    }
    *rm = Add(std::move(session));
    return VI_SUCCESS;
}

ViStatus TVisaLayer::Close(ViObject vi)
{
    const auto it = FSessions.find(vi);
    if (it == FSessions.end())
        return VI_ERROR_INV_OBJECT;
    // Children go first, while the manager they belong to is still open. The manager's own entry
    // is skipped so that it can be released after the loop.
    if (it->second.Kind == TKind::Rm) {
        for (auto child = FSessions.begin(); child != FSessions.end();) {
            if (child->first != vi && child->second.Rm == vi) {
                Release(child->second);
                // Erasing invalidates the iterator, so the loop continues from the one that erase
                // returns.
                child = FSessions.erase(child);
            } else {
                ++child;
            }
        }
    }
    const auto self = FSessions.find(vi);
    Release(self->second);
    FSessions.erase(self);
    return VI_SUCCESS;
}

// Tries the backends in a fixed order: a TCP socket resource is handled here even when a library
// is present, other names go to the library if the manager has an inner session, and the rest must
// name a usbtmc device. Mode and openTimeout have an effect with the library alone. Until Add is
// reached no handle exists, and vi is left unchanged on failure.
ViStatus TVisaLayer::Open(ViSession rm, const std::string &name, ViAccessMode mode,
                          ViUInt32 openTimeout, ViSession *vi)
{
    TSession *manager = Find(rm, TKind::Rm);
    if (!manager || !vi)
        return VI_ERROR_INV_OBJECT;
    TSession session;
    session.Rm = rm;
    const auto alias = Aliases.find(Upper(name));
    const std::string resource = alias != Aliases.end() ? alias->second : name;
    const std::vector<std::string> parts = SplitResource(resource);

    if (parts.size() == 4 && IsInterface(parts[0], "TCPIP") && Upper(parts[3]) == "SOCKET") {
        session.Kind = TKind::Socket;
        const ViStatus status = OpenSocket(resource, session);
        if (status != VI_SUCCESS)
            return status;
    } else if (TVisa *library = Library(); library && manager->Inner) {
        ViSession inner = 0;
        const ViStatus status = library->viOpen(manager->Inner, const_cast<char *>(name.c_str()),
                                                mode, openTimeout, &inner);
        if (status != VI_SUCCESS)
            return status;
        session.Kind = TKind::Library;
        session.Inner = inner;
    } else {
        const QString path = UsbtmcDevicePath(resource);
        if (path.isEmpty())
            return VI_ERROR_RSRC_NFOUND;
        session.Fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        // Whatever stops the open, lack of permission included, is reported as resource not found.
        if (session.Fd < 0)
            return VI_ERROR_RSRC_NFOUND;
        session.Kind = TKind::Usbtmc;
    }
    *vi = Add(std::move(session));
    return VI_SUCCESS;
}

ViStatus TVisaLayer::OpenSocket(const std::string &resource, TSession &session)
{
    const std::vector<std::string> parts = SplitResource(resource);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    unsigned port = 0;
    // ParseId serves as the range check, 1 to 65535. Hexadecimal is refused separately, because
    // the same text goes to getaddrinfo, which under AI_NUMERICSERV expects a decimal port.
    if (!ParseId(parts[2], port) || port == 0 || parts[2].find_first_of("xX") != std::string::npos)
        return VI_ERROR_RSRC_NFOUND;
    if (::getaddrinfo(parts[1].c_str(), parts[2].c_str(), &hints, &found) != 0 || !found)
        return VI_ERROR_RSRC_NFOUND;
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // Goes through the resolved addresses until one connects. The time-out applies per address, so
    // a host with two silent addresses can take twice as long.
    for (addrinfo *a = found; a && status != VI_SUCCESS; a = a->ai_next) {
        // The socket stays non-blocking after the connection is made: SendAll relies on EAGAIN to
        // keep its deadline, and Receive polls before it reads.
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int connected = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (connected != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A failed attempt also makes the socket writable, so SO_ERROR decides whether it is
            // connected.
            if (::poll(&p, 1, ScaledTimeout(session)) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                connected = 0;
        }
        if (connected != 0) {
            ::close(fd);
            continue;
        }
        // Meters answer one short line per query: send each at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // From here the session owns the descriptor, and the status set next ends the loop.
        session.Fd = fd;
        status = VI_SUCCESS;
    }
    ::freeaddrinfo(found);
    return status;
}

ViStatus TVisaLayer::FindRsrc(ViSession rm, const std::string &expr, ViFindList *list,
                              ViUInt32 *count, std::string &first)
{
    TSession *manager = Find(rm, TKind::Rm);
    if (!manager || !list || !count)
        return VI_ERROR_INV_OBJECT;
    TSession found;
    found.Kind = TKind::FindList;
    found.Rm = rm;
    // Aliases come first in the list, ahead of what the library or usbtmc finds, so a matching
    // alias is what the caller gets as first.
    for (const auto &alias : Aliases)
        if (VisaPatternMatch(expr, alias.first))
            found.Found.push_back(alias.first);
    TVisa *library = Library();
    if (library && manager->Inner) {
        ViFindList inner = 0;
        ViUInt32 n = 0;
        char desc[256] = {};
        // The library's list is copied completely and closed at once, so FindNext later works from
        // the copy without calling the library.
        if (library->viFindRsrc(manager->Inner, const_cast<char *>(expr.c_str()), &inner, &n,
                                desc) == VI_SUCCESS) {
            desc[sizeof desc - 1] = '\0';
            found.Found.emplace_back(desc);
            // Starts at 1 because viFindRsrc has already delivered the first name. If a later name
            // cannot be fetched, the names so far are kept, and count reflects them.
            for (ViUInt32 k = 1; k < n; ++k) {
                if (library->viFindNext(inner, desc) != VI_SUCCESS)
                    break;
                desc[sizeof desc - 1] = '\0';
                found.Found.emplace_back(desc);
            }
            library->viClose(inner);
        }
    } else {
        for (const std::string &name : UsbtmcResources())
            if (VisaPatternMatch(expr, name))
                found.Found.push_back(name);
    }
    *count = ViUInt32(found.Found.size());
    // With nothing found no list handle is made, so there is none to close; count has been set to
    // 0.
    if (found.Found.empty())
        return VI_ERROR_RSRC_NFOUND;
    first = found.Found[0];
    // The first name has been handed out already, so FindNext continues with the second.
    found.Next = 1;
    *list = Add(std::move(found));
    return VI_SUCCESS;
}

ViStatus TVisaLayer::FindNext(ViFindList list, std::string &next)
{
    TSession *found = Find(list, TKind::FindList);
    if (!found)
        return VI_ERROR_INV_OBJECT;
    // The end of the list is reported as resource not found. The list itself stays open until
    // Close is called on it or on its manager.
    if (found->Next >= found->Found.size())
        return VI_ERROR_RSRC_NFOUND;
    next = found->Found[found->Next++];
    return VI_SUCCESS;
}

// Sends all bytes or reports an error, resuming after partial writes. One deadline covers the
// whole text, so a peer that takes a little at a time cannot stretch the wait with each step.
ViStatus TVisaLayer::SendAll(TSession &session, const std::string &bytes)
{
    std::size_t done = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledTimeout(session));
    while (done < bytes.size()) {
        // Sockets need send for MSG_NOSIGNAL: with plain write, a peer that has gone would raise
        // SIGPIPE, which by default ends the program.
        const ssize_t n =
            session.Kind == TKind::Socket
                ? ::send(session.Fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                : ::write(session.Fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The send buffer is full: wait until there is room again, but no longer than what is left
        // of the deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{session.Fd, POLLOUT, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return VI_ERROR_TMO;
            continue;
        }
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

// Makes one read and appends what came, up to 4096 bytes, to Pending. It does not look for the end
// of a reply; ReadLine and Read call it again until they have enough.
ViStatus TVisaLayer::Receive(TSession &session)
{
    char buffer[4096];
    if (session.Kind == TKind::Socket) {
        pollfd p{session.Fd, POLLIN, 0};
        int ready;
        // The poll is needed because the socket is non-blocking: reading at once would fail
        // whenever the answer is not there yet.
        do
            ready = ::poll(&p, 1, ScaledTimeout(session));
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return VI_ERROR_TMO;
        if (ready < 0)
            return VI_ERROR_IO;
    }
    // The usbtmc driver applies its own time-out to a blocking read.
    ssize_t n;
    do
        n = ::read(session.Fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    // A read of zero bytes is how the closing of the connection by the peer shows.
    if (n == 0)
        return VI_ERROR_CONN_LOST;
    if (n < 0)
        return errno == ETIMEDOUT ? VI_ERROR_TMO : VI_ERROR_IO;
    session.Pending.append(buffer, std::size_t(n));
    return VI_SUCCESS;
}

// Looks in Pending before it receives, so a line that came along with an earlier one is returned
// without waiting. From "1.5\n2.0\n" it returns "1.5" and leaves "2.0\n". The line feed is
// dropped, but a carriage return before it stays in the line.
ViStatus TVisaLayer::ReadLine(TSession &session, std::string &line)
{
    for (;;) {
        const std::size_t end = session.Pending.find('\n');
        if (end != std::string::npos) {
            line = session.Pending.substr(0, end);
            session.Pending.erase(0, end + 1);
            return VI_SUCCESS;
        }
        // Stops a sender that sends no line feed from growing Pending without bound.
        if (session.Pending.size() > MaxReplyLine)
            return VI_ERROR_IO;
        const ViStatus status = Receive(session);
        if (status != VI_SUCCESS)
            return status;
    }
}

ViStatus TVisaLayer::Write(ViSession vi, const std::string &bytes)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library) {
        ViUInt32 written = 0;
        const ViStatus status = Library()->viWrite(
            session->Inner, reinterpret_cast<ViBuf>(const_cast<char *>(bytes.data())),
            ViUInt32(bytes.size()), &written);
        // A library call that reports success but wrote fewer bytes counts as an I/O error; any
        // other status is passed on as it is.
        return status != VI_SUCCESS || written == bytes.size() ? status : VI_ERROR_IO;
    }
    return SendAll(*session, bytes);
}

ViStatus TVisaLayer::Read(ViSession vi, ViUInt32 max, std::string &out)
{
    out.clear();
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library) {
        std::string buffer(max, '\0');
        ViUInt32 got = 0;
        const ViStatus status =
            Library()->viRead(session->Inner, reinterpret_cast<ViBuf>(buffer.data()), max, &got);
        // Cuts the buffer to what was delivered; the minimum protects against a count above max.
        // Data is handed out even when the status is an error.
        out = buffer.substr(0, std::min(got, max));
        return status;
    }
    // Returns at a line feed or once max bytes are there, and unlike ReadLine keeps the line feed.
    // With max 4 and "12345\n" pending, the line is 6 bytes long, so "1234" is returned and "5\n"
    // remains. After a time-out, bytes that did arrive stay in Pending for the next call.
    for (;;) {
        const std::size_t end = session->Pending.find('\n');
        if (end != std::string::npos || session->Pending.size() >= max) {
            // A reply longer than the buffer is cut there; the rest stays
            // for the next read, as a VISA read leaves it.
            const std::size_t n = std::min<std::size_t>(
                end == std::string::npos ? session->Pending.size() : end + 1, max);
            out = session->Pending.substr(0, n);
            session->Pending.erase(0, n);
            return VI_SUCCESS;
        }
        const ViStatus status = Receive(*session);
        if (status != VI_SUCCESS)
            return status;
    }
}

ViStatus TVisaLayer::SetAttribute(ViObject vi, ViAttr attribute, ViAttrState value)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library)
        return Library()->viSetAttribute(session->Inner, attribute, value);
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_OPER;
    // Stored unscaled; ScaledTimeout applies the factor at each use, so a socket needs nothing
    // more. The limit keeps a wider attribute value from wrapping to a small one.
    session->Timeout = ViUInt32(std::min<ViAttrState>(value, 0xFFFFFFFFu));
#ifdef USBTMC_IOCTL_SET_TIMEOUT
    // Receive does not poll a usbtmc device, so a new time-out takes effect there only if the
    // driver is told.
    if (session->Kind == TKind::Usbtmc) {
        // The driver refuses time-outs below 100 ms.
        std::uint32_t ms = std::max<std::uint32_t>(100, std::uint32_t(ScaledTimeout(*session)));
        ::ioctl(session->Fd, USBTMC_IOCTL_SET_TIMEOUT, &ms);
    }
#endif
    return VI_SUCCESS;
}

ViStatus TVisaLayer::Flush(ViSession vi, ViUInt16 mask)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library)
        return Library()->viFlush(session->Inner, mask);
    // The other flush bits have nothing to act on, as writes go out directly and are not buffered
    // here.
    if (mask & VI_READ_BUF_DISCARD) {
        session->Pending.clear();
        // What already arrived belongs to an earlier exchange.
        char buffer[4096];
        // Reads and drops without waiting until nothing is left. For usbtmc just Pending is
        // cleared, since a read there could block.
        while (session->Kind == TKind::Socket &&
               ::recv(session->Fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    return VI_SUCCESS;
}

ViStatus TVisaLayer::Clear(ViSession vi)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library)
        return Library()->viClear(session->Inner);
    // For sockets and usbtmc this forgets bytes already read and sends nothing to the instrument.
    session->Pending.clear();
    return VI_SUCCESS;
}

ViStatus TVisaLayer::GpibControlREN(ViSession vi, ViUInt16 mode)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library)
        return Library()->viGpibControlREN(session->Inner, mode);
    // A gateway socket has no remote-enable line: the instrument behind it
    // returns to local on its own.
    return VI_SUCCESS;
}

ViStatus TVisaLayer::Printf(ViSession vi, const std::string &format,
                            const std::vector<double> &values)
{
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library) {
        char *f = const_cast<char *>(format.c_str());
        // At most the first value reaches the library, so a format used with it may hold one
        // "%le". The other backends take as many as the format asks for.
        return values.empty() ? Library()->viPrintf(session->Inner, f)
                              : Library()->viPrintf(session->Inner, f, values[0]);
    }
    std::string text;
    // The text is completed before anything is sent, so a bad format or a missing value leaves the
    // instrument untouched.
    if (!VisaFormatText(format, values, text))
        return VI_ERROR_INV_FMT;
    return SendAll(*session, text);
}

ViStatus TVisaLayer::Queryf(ViSession vi, const std::string &query, const std::string &format,
                            std::vector<TVisaValue> &values)
{
    values.clear();
    TSession *session = FindIo(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (session->Kind == TKind::Library) {
        // The library scans into pointers; all pointers pass alike, so one
        // call serves every format the meters use (at most three targets).
        long longs[3] = {};
        double doubles[3] = {};
        char texts[3][256] = {};
        void *targets[3] = {nullptr, nullptr, nullptr};
        char kind[3] = {};
        int n = 0;
        // Gives each converting directive the next slot, with the type its letter calls for. "%*T"
        // matches none of the branches, which is right, as a suppressed conversion takes no
        // pointer. The order of the slots must follow the format, because the library fills the
        // pointers in that order.
        for (std::size_t i = 0; i + 1 < format.size() && n < 3; ++i) {
            if (format[i] != '%')
                continue;
            if (format.compare(i, 3, "%ld") == 0) {
                kind[n] = 'l';
                targets[n] = &longs[n];
                ++n;
            } else if (format.compare(i, 3, "%le") == 0) {
                kind[n] = 'e';
                targets[n] = &doubles[n];
                ++n;
            } else if (std::isdigit(static_cast<unsigned char>(format[i + 1]))) {
                // "%N[^c]", N below the buffer size
                kind[n] = 's';
                targets[n] = texts[n];
                ++n;
            }
        }
        const ViStatus status = Library()->viQueryf(
            session->Inner, const_cast<char *>(query.c_str()), const_cast<char *>(format.c_str()),
            targets[0], targets[1], targets[2]);
        // The values are added even if the query failed; the arrays start as zeros, so they may
        // then hold 0 or empty text. The status has to be checked first.
        for (int k = 0; k < n; ++k) {
            if (kind[k] == 'l') {
                // VISA's "%ld" is 32 bits wide on some libraries: take the
                // low half when the high half stayed clear.
                const long v = longs[k];
                // If a library stores a 32-bit -1 into the zeroed long, v is 0xFFFFFFFF with a
                // clear high half, and the cast restores -1. A 64-bit -1 has its high half set and
                // is kept as it is.
                values.emplace_back((v >> 32) == 0 ? long(std::int32_t(v)) : v);
            } else if (kind[k] == 'e') {
                values.emplace_back(doubles[k]);
            } else {
                texts[k][255] = '\0';
                values.emplace_back(std::string(texts[k]));
            }
        }
        return status;
    }
    // Sends the query, waits for one line and scans it. A line left in Pending from an earlier
    // query would be taken as this answer, so earlier replies must be read or flushed before.
    ViStatus status = SendAll(*session, query);
    if (status != VI_SUCCESS)
        return status;
    std::string line;
    status = ReadLine(*session, line);
    if (status != VI_SUCCESS)
        return status;
    return VisaScanText(line, format, values) ? VI_SUCCESS : VI_ERROR_INV_FMT;
}

QString TVisaLayer::UsbtmcDevicePath(const std::string &resource) const
{
    const std::vector<std::string> parts = SplitResource(resource);
    // Five fields are interface, vendor, product, serial and INSTR; a sixth may stand before INSTR
    // and is accepted without being compared.
    if (parts.size() < 5 || parts.size() > 6 || !IsInterface(parts[0], "USB") ||
        Upper(parts.back()) != "INSTR")
        return {};
    unsigned vendor = 0;
    unsigned product = 0;
    if (!ParseId(parts[1], vendor) || !ParseId(parts[2], product))
        return {};
    const QDir folder(UsbtmcClassFolder);
    for (const QString &entry :
         folder.entryList({QStringLiteral("usbtmc*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "device" is the USB interface; its parent is the USB device.
        const QString base = folder.filePath(entry) + QStringLiteral("/device/../");
        unsigned v = 0;
        unsigned p = 0;
        // Sysfs gives the ids as bare hexadecimal digits, so "0x" is put in front to make ParseId
        // read them that way.
        if (!ParseId("0x" + ReadSysfsText(base + QStringLiteral("idVendor")).toStdString(), v) ||
            !ParseId("0x" + ReadSysfsText(base + QStringLiteral("idProduct")).toStdString(), p))
            continue;
        const QByteArray serial = ReadSysfsText(base + QStringLiteral("serial"));
        // The serial has to match exactly, case included. The device node is expected to carry the
        // same name as its class entry.
        if (v == vendor && p == product && serial.toStdString() == parts[3])
            return QDir(UsbtmcDeviceFolder).filePath(entry);
    }
    return {};
}

// Builds names in the form UsbtmcDevicePath takes apart again, so what FindRsrc lists can be given
// to Open.
std::vector<std::string> TVisaLayer::UsbtmcResources() const
{
    std::vector<std::string> names;
    const QDir folder(UsbtmcClassFolder);
    for (const QString &entry :
         folder.entryList({QStringLiteral("usbtmc*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = folder.filePath(entry) + QStringLiteral("/device/../");
        unsigned v = 0;
        unsigned p = 0;
        const QByteArray serial = ReadSysfsText(base + QStringLiteral("serial"));
        // A serial containing "::" would split into extra fields and the name could not be traced
        // back to its device, so such a device is not listed, nor is one without a serial.
        if (!ParseId("0x" + ReadSysfsText(base + QStringLiteral("idVendor")).toStdString(), v) ||
            !ParseId("0x" + ReadSysfsText(base + QStringLiteral("idProduct")).toStdString(), p) ||
            serial.isEmpty() || serial.contains("::"))
            continue;
        char text[32];
        // Ids are padded to four digits: 0x1234 and 5 give "USB0::0x1234::0x0005::". That is 22
        // characters, as ParseId has limited both to 16 bits, so the buffer is large enough.
        std::snprintf(text, sizeof text, "USB0::0x%04X::0x%04X::", v, p);
        names.push_back(text + serial.toStdString() + "::INSTR");
    }
    return names;
}
