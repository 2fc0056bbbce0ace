/*
 * Answers newline-terminated SCPI commands on a loopback TCP socket, in the place of a real meter.
 * The constructor opens the socket and starts one thread, which serves one client at a time: it
 * cuts the input into lines, records each and sends the reply that Answer finds for it. Tests
 * script the replies and read the recorded lines from their own thread, so FLock guards that
 * shared state. The destructor stops the thread before it closes the listening socket.
 */
#include "FakeScpiMeter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TFakeScpiMeter::TFakeScpiMeter()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back, so several meters can
    // run at once.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address) ||
        ::listen(FListen, 4) ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length))
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Run(); });
}

TFakeScpiMeter::~TFakeScpiMeter()
{
    // Both polls in Run time out after 20 ms, so the thread soon sees FStop. Closing FListen
    // before the join would leave it polling a closed or reused descriptor.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
}

std::string TFakeScpiMeter::Resource() const
{
    return "TCPIP0::127.0.0.1::" + std::to_string(FPort) + "::SOCKET";
}

// Each setter takes the lock that Run holds while it works out an answer, so a change falls
// between two lines and not within one.
#define FAKE_SETTER(name, field, type)                                                             \
    void TFakeScpiMeter::name(type value)                                                          \
    {                                                                                              \
        std::lock_guard<std::mutex> guard(FLock);                                                  \
        field = value;                                                                             \
    }
FAKE_SETTER(SetIdn, FIdn, const std::string &)
FAKE_SETTER(SetFetchReply, FFetch, const std::string &)
FAKE_SETTER(SetEsrPolls, FEsrPolls, int)
FAKE_SETTER(SetZeroReply, FZero, const std::string &)
FAKE_SETTER(SetNrvsReply, FNrvs, const std::string &)
FAKE_SETTER(SetSilent, FSilent, bool)
FAKE_SETTER(SetGarbage, FGarbage, const std::string &)

void TFakeScpiMeter::SetReply(const std::string &line, const std::string &reply)
{
    std::lock_guard<std::mutex> guard(FLock);
    FReplies[line] = reply;
}
FAKE_SETTER(SetDropOn, FDropOn, const std::string &)
#undef FAKE_SETTER

std::vector<std::string> TFakeScpiMeter::Lines() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FLines;
}

std::vector<std::string> TFakeScpiMeter::WaitForLines(std::size_t count, int ms) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Lines() locks and unlocks on each pass; holding FLock across this loop would deadlock.
        // At the timeout the caller gets the lines so far and has to check their number.
        std::vector<std::string> lines = Lines();
        if (lines.size() >= count || std::chrono::steady_clock::now() > end)
            return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TFakeScpiMeter::ClearLines()
{
    std::lock_guard<std::mutex> guard(FLock);
    FLines.clear();
}

void TFakeScpiMeter::SetFetchLine(double at0, double perMHz)
{
    std::lock_guard<std::mutex> guard(FLock);
    FFetchLine = true;
    FFetchAt0 = at0;
    FFetchPerMHz = perMHz;
}

// Called with FLock held. Returns false when nothing is to be sent; the line's changes of state
// have happened by then, even for a silent meter.
bool TFakeScpiMeter::Answer(const std::string &line, std::string &reply)
{
    if (const auto at = line.find("FREQ "); at != std::string::npos)
        FFrequencyHz = std::strtod(line.c_str() + at + 5, nullptr);
    if (line.find("*OPC") != std::string::npos && line.find("*OPC?") == std::string::npos) {
        // With FEsrPolls at 2, the next two *ESR? reads give 0 and the third gives 1; later ones
        // give 0 until another *OPC.
        FOperationPending = true;
        FEsrLeft = FEsrPolls;
    }
    // Literals are assigned as whole strings: GCC 12 at -O3 warns falsely
    // (-Wrestrict) inside libstdc++ on assigning a short literal here.
    if (const auto scripted = FReplies.find(line); scripted != FReplies.end())
        reply = scripted->second;
    else if (line == "*IDN?")
        reply = FIdn;
    else if (line == "*ESR?") {
        // The event register clears when read.
        if (FOperationPending && FEsrLeft-- <= 0) {
            FOperationPending = false;
            reply = std::string("1");
        } else {
            reply = std::string("0");
        }
    } else if (line == "FETC?") {
        if (FFetchLine) {
            char text[64];
            // With -10 at 0 and -0.001 per MHz, a frequency of 2e9 Hz gives "-12".
            std::snprintf(text, sizeof text, "%.9g", FFetchAt0 + FFetchPerMHz * FFrequencyHz / 1e6);
            reply = std::string(text);
        } else {
            reply = FFetch;
        }
    } else if (line == "CAL?" || line == ":CALibration:ZERO:AUTO?")
        reply = FZero;
    else if (line == "X1")
        reply = FNrvs;
    else if (line == "SP")
        reply = std::string("NRVS");
    else if (!line.empty() && line.back() == '?')
        reply = std::string("0");
    else
        return false;
    if (FSilent)
        return false;
    // Garbage replaces scripted replies too, but a line that gets no answer stays unanswered.
    if (!FGarbage.empty())
        reply = FGarbage;
    reply += '\n';
    return true;
}

void TFakeScpiMeter::Run()
{
    while (!FStop) {
        pollfd listening{FListen, POLLIN, 0};
        if (::poll(&listening, 1, 20) <= 0)
            continue;
        const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++FConnections;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // TCP may split a line over several reads or join several lines in one, so the unfinished
        // tail is kept here.
        std::string pending;
        bool open = true;
        while (open && !FStop) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, std::size_t(n));
            for (std::size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string reply;
                bool answer;
                {
                    std::lock_guard<std::mutex> guard(FLock);
                    FLines.push_back(line);
                    // Matches the start of the line, which is already recorded. The connection
                    // closes without a reply and the rest of pending is dropped.
                    if (!FDropOn.empty() && line.compare(0, FDropOn.size(), FDropOn) == 0) {
                        open = false;
                        break;
                    }
                    answer = Answer(line, reply);
                }
                // Sent after the lock is released, so a slow client does not hold up the setters.
                // MSG_NOSIGNAL keeps a client that has gone from ending the process with SIGPIPE.
                if (answer)
                    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        ::close(client);
    }
}
