// A power meter that answers SCPI (and the NRVS's short commands) on a
// loopback TCP socket, one line per command. It logs every line it gets and
// answers from its settings; tests change the settings between exchanges.
// Each instance listens on a port of its own and serves one connection at a
// time, a new one after the last has closed.

#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFakeScpiMeter
{
public:
    TFakeScpiMeter();
    ~TFakeScpiMeter();
    TFakeScpiMeter(const TFakeScpiMeter &) = delete;
    TFakeScpiMeter &operator=(const TFakeScpiMeter &) = delete;

    int Port() const { return FPort; }
    // "TCPIP0::127.0.0.1::port::SOCKET"
    std::string Resource() const;

    // What "*IDN?" answers.
    void SetIdn(const std::string &idn);
    // What "FETC?" answers (dBm or watts, as the meter type has it).
    void SetFetchReply(const std::string &reply);
    // "FETC?" answers at0 + perMHz * f instead, f (MHz) the frequency of
    // the last frequency command.
    void SetFetchLine(double at0, double perMHz);
    // "*ESR?" answers 0 this many times after each "*OPC", then 1.
    void SetEsrPolls(int polls);
    // What the zeroing queries ("CAL?", ":CALibration:ZERO:AUTO?") answer.
    void SetZeroReply(const std::string &reply);
    // What the NRVS's "X1" answers.
    void SetNrvsReply(const std::string &reply);
    // No answer to any query.
    void SetSilent(bool silent);
    // Every answer replaced by this text (when not empty).
    void SetGarbage(const std::string &garbage);
    // The answer to exactly this line, before every other rule (a peer
    // analyzer's scripted replies).
    void SetReply(const std::string &line, const std::string &reply);
    // The connection is closed when a line starting with this arrives.
    void SetDropOn(const std::string &prefix);

    // Every line received, without its line feed, in order.
    std::vector<std::string> Lines() const;
    // Lines() once it holds count lines, or after ms: commands without an
    // answer may still be on their way when the sender returns.
    std::vector<std::string> WaitForLines(std::size_t count, int ms = 5000) const;
    void ClearLines();
    // How many connections were accepted.
    int Connections() const { return FConnections; }

private:
    void Run();
    // The answer to one line; false when there is none.
    bool Answer(const std::string &line, std::string &reply);

    mutable std::mutex FLock;
    std::string FIdn = "Keysight Technologies,U8481A,MY00000001,A1.00";
    std::string FFetch = "-10.0";
    bool FFetchLine = false;
    double FFetchAt0 = 0;
    double FFetchPerMHz = 0;
    double FFrequencyHz = 0;
    std::string FZero = "0";
    std::string FNrvs = "-10.00";
    std::string FGarbage;
    std::string FDropOn;
    bool FSilent = false;
    int FEsrPolls = 0;
    int FEsrLeft = 0;
    bool FOperationPending = false;
    std::vector<std::string> FLines;
    std::map<std::string, std::string> FReplies;

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::thread FThread;
};
