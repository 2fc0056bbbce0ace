#include "EcalSync.h"
#include "EcalSweep.h"
#include "Ecalunit.h"
#include "MessageWaits.h"
#include "OnExit.h"
#include "ProgramGlobals.h"
#include "Range.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr int PreamblePeriods = 60;
constexpr int MeanFromPeriod = 4;
constexpr int ManyPeriods = 11;
constexpr int WordBits = 64;
constexpr double MaxJitter = 0.15;
constexpr double MinThreshold = 0.0005;
constexpr std::size_t LargestSteps = 7;

double Sample(const TSyncSamples &s, bool useReal, int k)
{
    return SyncComponent(useReal, s.Values[k]);
}

bool ChecksumMatches(std::uint64_t word)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(word >> (8 * i));
    return RemoteChecksum(bytes, 7) == bytes[7];
}

void InsertLargest(std::array<double, LargestSteps> &list, double d)
{
    if (!(d > list.back()))
        return;
    auto at = std::find_if(list.begin(), list.end(), [d](double v) { return d > v; });
    std::move_backward(at, list.end() - 1, list.end());
    *at = d;
}

} // namespace

TSyncWord SplitSyncWord(std::uint64_t word)
{
    TSyncWord w;
    w.Serial = std::uint32_t(word);
    w.StateMs = std::uint16_t(word >> 32);
    w.Temperature = std::int8_t(std::uint8_t(word >> 48));
    return w;
}

double SyncComponent(bool useReal, const TComplex &value)
{
    return useReal ? value.Re : value.Im;
}

int FindSyncStep(int a, const TSyncSamples &s, bool useReal, double t)
{
    if (a < 0 || s.Count - 1 - a < 2 || s.Last - a < 2)
        return -1;
    double prev = Sample(s, useReal, a);
    if (prev == 0)
        return -1;
    const int end = std::min(s.Last, s.Count);
    for (int k = a + 1; k < end; ++k) {
        const double v = Sample(s, useReal, k);
        if (v == 0)
            return -1;
        if ((t > 0 && v - prev > t) || (t <= 0 && v - prev < t))
            return k;
        prev = v;
    }
    return -1;
}

int FindLevelCrossing(int a, const TSyncSamples &s, bool useReal, bool above, double level)
{
    for (int k = std::max(a, 0); k < s.Count && k <= s.Last; ++k) {
        const double v = Sample(s, useReal, k);
        if (v == 0)
            return -1;
        if (above ? v > level : v < level)
            return k;
    }
    return -1;
}

namespace
{

// What a search pass looks up again and again, computed once over the
// measured samples: the steps beyond the threshold of either sign and the
// unmeasured samples (sorted lists, searched by bisection), the running
// sums for the preamble mean, and the level crossings found so far. A
// decoder restart then costs a few lookups per period instead of a scan.
class TSyncIndex
{
public:
    // Steps of cond(t) (list 0) and cond(-t) (list 1), as FindSyncStep
    // tests them.
    TSyncIndex(const TSyncSamples &s, bool useReal, double t) : S(s), UseReal(useReal)
    {
        Scratch &w = Work();
        if (++w.Generation == 0) {
            std::fill(w.Stamp[0].begin(), w.Stamp[0].end(), 0u);
            std::fill(w.Stamp[1].begin(), w.Stamp[1].end(), 0u);
            w.Generation = 1;
        }
        Generation = w.Generation;
        End = std::max(0, std::min(s.Last, s.Count));
        CrossEnd = int(
            std::max<std::int64_t>(0, std::min<std::int64_t>(s.Count, std::int64_t(s.Last) + 1)));
        const auto n = std::size_t(CrossEnd) + 1;
        if (w.Prefix.size() < n)
            w.Prefix.resize(n);
        for (int d = 0; d < 2; ++d)
            if (w.Stamp[d].size() < n) {
                w.Stamp[d].resize(n, 0u);
                w.Found[d].resize(n);
                w.Extreme[d].resize(n);
            }
        for (auto *list : {&w.Steps[0], &w.Steps[1], &w.Zeros})
            list->clear();
        Prefix = w.Prefix.data();

        // A step of cond(x) lies above x when x > 0, else below it; the
        // other bound is never met (nor is either by NaN).
        constexpr double inf = std::numeric_limits<double>::infinity();
        Above[0] = t > 0 ? t : inf;
        Below[0] = t > 0 ? -inf : t;
        Above[1] = -t > 0 ? -t : inf;
        Below[1] = -t > 0 ? -inf : -t;
        Prefix[0] = 0;
    }

    // FindSyncStep(a) with the threshold of list.
    int Step(int a, int list)
    {
        if (a < 0 || S.Count - 1 - a < 2 || S.Last - a < 2 || a >= End)
            return -1;
        const Scratch &w = Work();
        // The lists are built on demand, until they answer.
        int zero = 0, k = 0;
        for (;;) {
            zero = FirstFrom(w.Zeros, a, Built);
            k = FirstFrom(w.Steps[list], a + 1, Built);
            if (zero < Built || k < Built || Built == CrossEnd)
                break;
            Extend(Built + 1);
        }
        if (zero == Built)
            zero = CrossEnd;
        if (zero == a)
            return -1;
        return k < End && k < zero ? k : -1;
    }

    // The mean of the samples in [a, b).
    double Mean(int a, int b)
    {
        if (b > Built)
            Extend(b);
        return (Prefix[b] - Prefix[a]) / (b - a);
    }

    // FindLevelCrossing(a, above, level). A crossing found before is taken
    // again when no sample between its start and it crosses the new level
    // and it still does.
    int Crossing(int a, bool above, double level)
    {
        a = std::max(a, 0);
        if (a >= CrossEnd)
            return -1;
        Scratch &w = Work();
        const int d = above ? 1 : 0;
        const auto i = std::size_t(a);
        // Looking downward is looking upward at the negated samples
        // (negation is exact; NaN crosses nothing either way).
        const double sign = above ? 1 : -1, bar = sign * level;
        if (w.Stamp[d][i] == Generation) {
            const int u = w.Found[d][i];
            if (!(w.Extreme[d][i] > bar) && sign * Value(u) > bar)
                return u;
        }
        // The largest (negated) sample passed over.
        double e = -std::numeric_limits<double>::infinity();
        const TComplex *values = S.Values;
        const double TComplex::*part = UseReal ? &TComplex::Re : &TComplex::Im;
        for (int k = a; k < CrossEnd; ++k) {
            const double v = values[k].*part;
            if (v == 0)
                return -1;
            const double x = sign * v;
            if (x > bar) {
                w.Stamp[d][i] = Generation;
                w.Found[d][i] = k;
                w.Extreme[d][i] = e;
                return k;
            }
            e = x > e ? x : e;
        }
        return -1;
    }

    double At(int k) const { return Value(k); }

private:
    double Value(int k) const { return UseReal ? S.Values[k].Re : S.Values[k].Im; }

    // Indexes the samples up to at least limit, a block at a time.
    void Extend(int limit)
    {
        constexpr int Block = 1024;
        Scratch &w = Work();
        const int to = std::min(CrossEnd, std::max(limit, Built + Block));
        const double above0 = Above[0], below0 = Below[0], above1 = Above[1], below1 = Below[1];
        double sum = Sum, prev = Built > 0 ? Value(Built - 1) : 0;
        for (int k = Built; k < to; ++k) {
            const double v = Value(k);
            Prefix[k] = sum;
            sum += v;
            if (v == 0)
                w.Zeros.push_back(k);
            const double d = v - prev;
            prev = v;
            if (k < 1 || k >= End)
                continue;
            if (d > above0 || d < below0)
                w.Steps[0].push_back(k);
            if (d > above1 || d < below1)
                w.Steps[1].push_back(k);
        }
        Prefix[to] = sum;
        Sum = sum;
        Built = to;
    }

    // The first entry of a sorted list from a on; none: end.
    static int FirstFrom(const std::vector<int> &list, int a, int end)
    {
        const auto at = std::lower_bound(list.begin(), list.end(), a);
        return at == list.end() ? end : *at;
    }

    struct Scratch {
        std::vector<int> Steps[2], Zeros;
        std::vector<double> Prefix;
        std::vector<std::uint32_t> Stamp[2];
        std::vector<int> Found[2];
        std::vector<double> Extreme[2];
        std::uint32_t Generation = 0;
    };
    // Kept between passes so that a pass allocates nothing.
    static Scratch &Work()
    {
        thread_local Scratch scratch;
        return scratch;
    }

    const TSyncSamples &S;
    bool UseReal;
    int End = 0, CrossEnd = 0;
    double *Prefix = nullptr;
    double Above[2]{}, Below[2]{};
    // Samples indexed so far, and their sum.
    int Built = 0;
    double Sum = 0;
    std::uint32_t Generation = 0;
};

// DecodeSyncWord over an index: rise is the list of steps of t's sign.
std::uint64_t Decode(TSyncIndex &x, const TSyncSamples &s, int rise, bool up, int &orientation,
                     bool &many)
{
    const int fall = 1 - rise;
    // The preamble's period ends from the start edge: chain[i] is the edge
    // after period i. A restart usually begins at an edge of the previous
    // chain, whose later ends are then the same and are kept.
    std::array<int, PreamblePeriods + 1> chain{};
    int chained = 0; // entries of chain that hold a walk (0: none)
    int start = 0;
    for (;;) {
        start = x.Step(start, rise);
        if (start < 0)
            return 0;
        const auto from = std::lower_bound(chain.begin(), chain.begin() + chained, start);
        if (from != chain.begin() + chained && *from == start) {
            chained = int(chain.begin() + chained - from);
            std::copy(from, from + chained, chain.begin());
        } else {
            chain[0] = start;
            chained = 1;
        }
        for (int i = chained; i <= PreamblePeriods; ++i) {
            int e = x.Step(chain[std::size_t(i - 1)], fall);
            if (e >= 0)
                e = x.Step(e, rise);
            if (e < 0) {
                // The walk reached period 11 before it broke off.
                if (i - 1 >= ManyPeriods)
                    many = true;
                return 0;
            }
            chain[std::size_t(i)] = e;
            chained = i + 1;
        }
        many = true;
        const int p4 = chain[MeanFromPeriod], p60 = chain[PreamblePeriods];
        if (p60 <= p4)
            return 0;
        const double m = x.Mean(p4, p60);

        int prev = start, q = 0, period = 0, shortest = 0, longest = 0;
        std::uint64_t word = 0;
        bool steady = true;
        for (int n = 0; n < WordBits; ++n) {
            const int u = x.Crossing(prev + 1, !up, m);
            q = u < 0 ? -1 : x.Crossing(u + 1, up, m);
            if (q < 0)
                return 0;
            period = q - prev;
            shortest = shortest == 0 ? period : std::min(shortest, period);
            longest = longest == 0 ? period : std::max(longest, period);
            const std::uint64_t bit = u - prev < q - u ? 1 : 0;
            word = (word >> 1) | (bit << 63);
            if (double(longest - shortest) / (shortest + longest) > MaxJitter) {
                steady = false;
                break;
            }
            prev = q;
        }
        if (!steady || word == 0 || word == ~std::uint64_t(0) || !ChecksumMatches(word))
            continue;
        const int g = period * 3 / 2;
        if (std::int64_t(q) + g >= s.Last || std::int64_t(q) + g >= s.Count)
            return 0;
        const double px = x.At(q), py = x.At(q + g);
        if (py == 0)
            return 0;
        orientation = (px < m) == (py < m) ? 1 : 0;
        return word;
    }
}

} // namespace

std::uint64_t DecodeSyncWord(const TSyncSamples &s, bool useReal, double t, int &orientation,
                             bool &many)
{
    TSyncIndex index(s, useReal, t);
    return Decode(index, s, 0, t > 0, orientation, many);
}

std::uint64_t SearchSyncWord(const TSyncSamples &s, int &orientation, bool &many)
{
    many = false;
    std::array<double, LargestSteps> re{}, im{};
    const int end = std::min(s.Count - 1, s.Last);
    // The smallest of each list in a register: most steps are not larger.
    double reLeast = 0, imLeast = 0;
    for (int j = 1; j <= end; ++j) {
        const double dr = std::fabs(s.Values[j].Re - s.Values[j - 1].Re);
        const double di = std::fabs(s.Values[j].Im - s.Values[j - 1].Im);
        if (dr > reLeast) {
            InsertLargest(re, dr);
            reLeast = re.back();
        }
        if (di > imLeast) {
            InsertLargest(im, di);
            imLeast = im.back();
        }
    }
    const bool useReal = re.back() > im.back();
    const double threshold = std::max(re.back(), im.back()) / 2;
    if (threshold < MinThreshold)
        return 0;
    // One index serves both signs: the second decoding swaps the lists.
    TSyncIndex index(s, useReal, threshold);
    const std::uint64_t word = Decode(index, s, 0, true, orientation, many);
    return word ? word : Decode(index, s, 1, false, orientation, many);
}

bool TECal::IsSyncSweepRunning() const
{
    const TECalSweep &sweep = *SweepEngine();
    return sweep.State() == 2 && !AbortRequested && sweep.IsConnected();
}

bool TECal::IsSyncSweepIdle() const
{
    const TECalSweep &sweep = *SweepEngine();
    return sweep.State() == 0 && !AbortRequested && sweep.IsConnected();
}

bool TECal::IsRemoteAborted() const
{
    return AbortRequested || !SweepEngine()->IsConnected();
}

int TECal::DetectRemoteModule(TRange &channel, std::uint32_t &serial, std::int64_t &stamp,
                              int &temperature, int &stateMs)
{
    AbortRequested = false;
    ShowProgress("Detecting Remote QKM...");
    TECalSweep &sweep = *SweepEngine();
    TNotifyEvent afterSweep = sweep.TakeAfterSweep();
    sweep.Stop();
    sweep.SuspendRanges();
    std::uint64_t word = 0;
    int orientation = -1;
    std::int64_t found = 0;
    {
        // The engine is handed back on every way out, an abort included.
        auto handBack = [&] {
            sweep.SetExclusiveMode(false);
            sweep.PutAfterSweep(std::move(afterSweep));
            sweep.ResumeRanges();
            sweep.RebuildScanList();
            if (!ProgramClosing)
                sweep.Start(0);
        };
        TOnExit<decltype(handBack)> guard(handBack);
        sweep.SetExclusiveMode(true);
        channel.SetActive(true);
        sweep.RebuildScanList();
        std::vector<TComplex> values;
        const auto port = std::size_t(std::clamp(RemotePort, 0, 1));
        for (;;) {
            sweep.Start(0);
            bool many = false;
            while (IsSyncSweepRunning()) {
                const std::int64_t now = StopwatchStamp();
                const int count = channel.PointCount();
                const int last = std::min(channel.LastPoint, count - 1);
                values.resize(std::size_t(std::max(count, 0)));
                for (int k = 0; k <= last; ++k)
                    values[std::size_t(k)] = channel.Point(k)->Corrected[port][port];
                std::fill(values.begin() + std::max(last + 1, 0), values.end(), TComplex{0, 0});
                word = SearchSyncWord({values.data(), count, last}, orientation, many);
                if (word) {
                    found = now;
                    break;
                }
                WaitForInput(std::numeric_limits<int>::max());
            }
            if (word || !IsSyncSweepIdle())
                break;
            if (many)
                SweepPause(100);
        }
    }
    if (!word) {
        ShowError("Error: Remote QKM Not Detected");
        return -1;
    }
    if (ECalHost)
        ECalHost->HideECalState();
    const TSyncWord fields = SplitSyncWord(word);
    serial = fields.Serial;
    stateMs = fields.StateMs;
    temperature = fields.Temperature;
    stamp = found;
    return orientation;
}
