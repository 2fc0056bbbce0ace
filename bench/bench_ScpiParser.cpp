// Parse and dispatch of typical test-program commands through a connection,
// against a plain line split of the same bytes as the floor.

#include "DeviceFunctions.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace
{

// Measures how fast TDeviceFunctions reads, parses and dispatches command text, with memory in
// place of a socket. The client feeds prepared text to Receive() and swallows the replies, the
// host supplies channel and trace counts but no range, and Accept stands in as the row handler.
// That handler is set through a static call and not per connection, so each benchmark that uses it
// installs it before its first Receive() and removes it at the end.
class TBenchHost : public TScpiHost
{
public:
    int ChannelCount() const override { return 4; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return nullptr; }
    int TraceCount(int) const override { return 4; }
};

class TBenchClient : public TScpiClient
{
public:
    const std::string *Input = nullptr;
    std::size_t At = 0;
    std::size_t Sent = 0;
    long Read(char *buffer, long max) override
    {
        // Hands out at most max bytes per call and continues from At on the next one; once the
        // input is used up, n is 0.
        const std::size_t n = std::min(Input->size() - At, static_cast<std::size_t>(max));
        std::memcpy(buffer, Input->data() + At, n);
        At += n;
        return static_cast<long>(n);
    }
    long Write(const char *, long length) override
    {
        // Reports the full length as taken, so the connection never sees a partial write.
        Sent += static_cast<std::size_t>(length);
        return length;
    }
};

// Answers every command as a set-up command would (selects, reads, no reply).
void Accept(TDeviceFunctions &d, const TScpiRow &row, const TScpiCommand &command)
{
    if (!d.SelectSuffixes(row, command.Suffixes))
        return;
    double x;
    if (command.Params[0].Kind == KindNumber)
        d.ReadReal(command.Params[0], x);
}

const char *const Commands[] = {
    "SENS1:FREQ:STAR 1 GHz", "SENS1:FREQ:STOP 2.5e9",        ":CALC1:PAR1:DEF S11",
    "CALC1:SEL:FORM MLOG",   "CALC1:SEL:MARK1:X 1.5 GHz",    "SOUR1:POW -5",
    "SENS2:SWE:POIN 201",    "DISP:WIND1:TRAC1:Y:SCAL:AUTO", "TRIG:SOUR BUS",
    "SERV:SWE:FREQ:MAX?",    "CALC1:SEL:DATA:FDAT?",         "SYST:ERR?",
};

std::string Stream(int messages)
{
    std::string s;
    for (int i = 0; i < messages; ++i) {
        // Cycles through the 12 commands, so 1200 messages hold each of them 100 times.
        s += Commands[i % (sizeof Commands / sizeof *Commands)];
        s += '\n';
    }
    return s;
}

void BM_LineSplitFloor(benchmark::State &state)
{
    const std::string input = Stream(1200);
    for (auto _ : state) {
        std::size_t lines = 0;
        const char *p = input.data();
        const char *end = p + input.size();
        // The input ends in a line feed, so after the last line p equals end and memchr, given
        // length 0, returns null.
        while (const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p))) {
            benchmark::DoNotOptimize(lf);
            ++lines;
            p = lf + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_LineSplitFloor);

void BM_ParseAndDispatch(benchmark::State &state)
{
    TDeviceFunctions::SetRowHandler(nullptr, Accept);
    const std::string input = Stream(1200);
    TBenchHost host;
    TBenchClient client;
    client.Input = &input;
    TDeviceFunctions connection(client, host);
    for (auto _ : state) {
        // Rewinds the same text for the next pass; the connection itself is kept across
        // iterations.
        client.At = 0;
        while (client.At < input.size())
            connection.Receive();
        // Keeps errors queued in one pass from carrying over into the next.
        connection.ClearErrorQueue();
    }
    state.SetItemsProcessed(state.iterations() * 1200);
    TDeviceFunctions::SetRowHandler(nullptr, nullptr);
}
BENCHMARK(BM_ParseAndDispatch);

// A long message of many commands: the cost per command must stay flat.
void BM_OneLongMessage(benchmark::State &state)
{
    TDeviceFunctions::SetRowHandler(nullptr, Accept);
    std::string input;
    // STOP has no leading colon and so continues under SENS1:FREQ, while the colon before SENS1
    // returns to the root.
    for (int i = 0; i < state.range(0); ++i)
        input += ":SENS1:FREQ:STAR 1 GHz;STOP 2 GHz;";
    input += "\n";
    TBenchHost host;
    TBenchClient client;
    client.Input = &input;
    TDeviceFunctions connection(client, host);
    for (auto _ : state) {
        client.At = 0;
        while (client.At < input.size())
            connection.Receive();
    }
    // Two commands per repetition: argument 10000 counts 20000 items per iteration, which makes
    // the rates of both arguments comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    TDeviceFunctions::SetRowHandler(nullptr, nullptr);
}
BENCHMARK(BM_OneLongMessage)->Arg(100)->Arg(10000);

} // namespace
