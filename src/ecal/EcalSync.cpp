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

std::uint64_t DecodeSyncWord(const TSyncSamples &s, bool useReal, double t, int &orientation,
                             bool &many)
{
    int start = 0;
    for (;;) {
        start = FindSyncStep(start, s, useReal, t);
        if (start < 0)
            return 0;
        int e = start, p4 = 0, p60 = 0;
        for (int i = 1; i <= PreamblePeriods; ++i) {
            e = FindSyncStep(e, s, useReal, -t);
            if (e >= 0)
                e = FindSyncStep(e, s, useReal, t);
            if (e < 0)
                return 0;
            if (i >= ManyPeriods)
                many = true;
            if (i == MeanFromPeriod)
                p4 = e;
            if (i == PreamblePeriods)
                p60 = e;
        }
        if (p60 <= p4)
            return 0;
        double sum = 0;
        for (int k = p4; k < p60; ++k)
            sum += Sample(s, useReal, k);
        const double m = sum / (p60 - p4);

        const bool up = t > 0;
        int prev = start, q = 0, period = 0, shortest = 0, longest = 0;
        std::uint64_t word = 0;
        bool steady = true;
        for (int n = 0; n < WordBits; ++n) {
            const int u = FindLevelCrossing(prev + 1, s, useReal, !up, m);
            q = u < 0 ? -1 : FindLevelCrossing(u + 1, s, useReal, up, m);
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
        const double x = Sample(s, useReal, q), y = Sample(s, useReal, q + g);
        if (y == 0)
            return 0;
        orientation = (x < m) == (y < m) ? 1 : 0;
        return word;
    }
}

std::uint64_t SearchSyncWord(const TSyncSamples &s, int &orientation, bool &many)
{
    many = false;
    std::array<double, LargestSteps> re{}, im{};
    const int end = std::min(s.Count - 1, s.Last);
    for (int j = 1; j <= end; ++j) {
        InsertLargest(re, std::fabs(s.Values[j].Re - s.Values[j - 1].Re));
        InsertLargest(im, std::fabs(s.Values[j].Im - s.Values[j - 1].Im));
    }
    const bool useReal = re.back() > im.back();
    const double threshold = std::max(re.back(), im.back()) / 2;
    if (threshold < MinThreshold)
        return 0;
    const std::uint64_t word = DecodeSyncWord(s, useReal, threshold, orientation, many);
    return word ? word : DecodeSyncWord(s, useReal, -threshold, orientation, many);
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
