// Reading and writing a 100001-point two-port file against the plain
// from_chars / to_chars loops over the same text, the floor any reader or
// writer of it pays.

#include "Touchstone.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace
{

// Four timings share one deterministic data set. Values computes four complex numbers per point,
// and FileText renders them once as Touchstone text. The read pair parses that same text, one with
// the project's reader and one with a bare number loop, and both report bytes per second. The
// write pair turns the same values back into text on every pass and reports time alone, so each
// figure is meaningful next to its partner from the same run.
constexpr int Points = 100001;

std::vector<std::array<TComplex, 4>> Values()
{
    std::vector<std::array<TComplex, 4>> v(Points);
    // The index k shifts the phase, so the four values of a point differ. Real parts stay within 1
    // and imaginary parts within 0.5 in magnitude, both signs occurring, which bounds the length
    // of the printed numbers.
    for (int i = 0; i < Points; ++i)
        for (int k = 0; k < 4; ++k)
            v[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = {
                std::cos(i * 1e-3 + k), -std::sin(i * 2e-3 + k) * 0.5};
    return v;
}

QByteArray FileText()
{
    // Built on the first call only; later calls return a QByteArray sharing the same data, so both
    // read benchmarks parse identical bytes and neither times the building.
    static const QByteArray text = [] {
        const auto values = Values();
        QByteArray out =
            TouchstoneHeader(QStringLiteral("bench"), QStringLiteral("now"), {}, 0, 0, 50);
        for (int i = 0; i < Points; ++i)
            AppendTouchstoneDataLine(out, 1 + i * 0.06, values[static_cast<std::size_t>(i)].data(),
                                     4, 0, 0);
        return out;
    }();
    return text;
}

void BM_ReadTouchstone(benchmark::State &state)
{
    const QByteArray text = FileText();
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    for (auto _ : state) {
        // Fresh objects on every pass keep results from piling up; their construction and
        // destruction count in the timing.
        TTouchstoneData data;
        QString error;
        benchmark::DoNotOptimize(ReadTouchstoneText(view, true, data, error));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Every blank-separated token of the data lines through from_chars, nothing else.
void BM_FromCharsLoop(benchmark::State &state)
{
    const QByteArray text = FileText();
    const char *begin = text.constData() + text.indexOf("\n#");
    // The first search stops at the line end before '#', so this one starts a character later to
    // find the end of the '#' line itself, and the final + 1 lands on the first data character.
    // With "!a\n#b\n1" the positions are 2, then 5, then 6.
    begin = text.constData() + text.indexOf('\n', begin - text.constData() + 1) + 1;
    const char *end = text.constData() + text.size();
    for (auto _ : state) {
        double sum = 0;
        const char *p = begin;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            if (p == end)
                break;
            double v = 0;
            const auto res = std::from_chars(p, end, v);
            sum += v;
            // Where no number can be read, from_chars returns its start pointer; stepping one
            // character on keeps the loop from standing still, and v stays 0 in the sum.
            p = res.ptr == p ? p + 1 : res.ptr;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_WriteTouchstone(benchmark::State &state)
{
    const auto values = Values();
    for (auto _ : state) {
        QByteArray out =
            TouchstoneHeader(QStringLiteral("bench"), QStringLiteral("now"), {}, 0, 0, 50);
        out.reserve(Points * 180);
        for (int i = 0; i < Points; ++i)
            AppendTouchstoneDataLine(out, 1 + i * 0.06, values[static_cast<std::size_t>(i)].data(),
                                     4, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
}

// Nine numbers a line through to_chars with tabs and line ends, nothing else.
void BM_ToCharsLoop(benchmark::State &state)
{
    const auto values = Values();
    // The separators are written without a bounds check, so the buffer must cover the longest
    // line: 14 characters for the stimulus, eight values of up to 15 with a tab each, and two for
    // the line end make 144, below 180.
    std::vector<char> out(static_cast<std::size_t>(Points) * 180);
    for (auto _ : state) {
        char *p = out.data();
        char *const end = out.data() + out.size();
        for (int i = 0; i < Points; ++i) {
            p = std::to_chars(p, end, (1 + i * 0.06) * 1e6, std::chars_format::scientific, 8).ptr;
            for (const TComplex &z : values[static_cast<std::size_t>(i)]) {
                *p++ = '\t';
                p = std::to_chars(p, end, z.Re, std::chars_format::scientific, 8).ptr;
                *p++ = '\t';
                p = std::to_chars(p, end, z.Im, std::chars_format::scientific, 8).ptr;
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_ReadTouchstone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTouchstone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsLoop)->Unit(benchmark::kMillisecond);
