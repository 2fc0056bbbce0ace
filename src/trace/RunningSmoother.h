// Smoothing with Hann weights at a cost per output that does not grow with
// the window: running sums that move with the window, for the trace's chain
// (a whole pass and point by point during a sweep), its memory traces and
// the export. The values are those of SmoothedValue up to rounding.

#pragma once

#include "ComplexMath.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

// Smoothing: the half width m of the window for n points at an aperture in
// percent of the point count (an exact half goes up).
int SmoothingHalfWidth(std::size_t n, double aperture);
// The m + 1 Hann weights (cos(j pi / (m + 1)) + 1) / 2 for j = 0 ... m.
void MakeHannWeights(int m, std::vector<double> &weights);
// The smoothed value of output o of in (n values) over o - m ... o + m with
// the weights of MakeHannWeights: points outside the array or zero are left
// out; when every point is left out the value is in[o].
TComplex SmoothedValue(const TComplex *in, std::size_t n, std::size_t o, int m,
                       const double *weights);
// The smoothing step of measured point i on an array of one's own: writes the
// outputs due at i (none while i < m, m + 1 at the last point) into out.
// Callers pass 0 <= i < in.size() and out with in.size() entries.
void SmoothArrayPoint(int i, std::vector<TComplex> &out, const std::vector<TComplex> &in,
                      double aperture);
// The smoothed values of SmoothedValue for every output of in (n values)
// into out (another array), in O(n) whatever m: running sums of the window
// at every width, equal to the direct sums up to rounding.
void SmoothWithRunningSums(const TComplex *in, TComplex *out, std::size_t n, int m);
// Every point of v smoothed as SmoothArrayPoint smooths it, in place: the
// direct sums for narrow windows, the running sums for wide ones.
void SmoothWholeArray(std::vector<TComplex> &v, double aperture);

// A sum with Neumaier's compensation: Carry keeps what each addition rounded
// away, so a term added and later subtracted (the same bits, negated) leaves
// the sum as if it had never been there, up to a rounding of the carry.
struct TCompensatedSum {
    double Sum = 0;
    double Carry = 0;
    void Add(double x)
    {
        const double t = Sum + x;
        Carry += std::fabs(Sum) >= std::fabs(x) ? (Sum - t) + x : (x - t) + Sum;
        Sum = t;
    }
    double Value() const { return Sum + Carry; }
};

// What smoothing with half width M reads: the M + 1 Hann weights and cos and
// sin of k pi / (M + 1) over their period of 2 (M + 1) points.
struct TSmoothingTables {
    int M = -1;
    std::vector<double> Weights, Cos, Sin;
};

// The outputs due when measured point i of n arrives, during a sweep with
// half width m: none while i < m, one (i - m) in between, and i - m ... n - 1
// at the last point.
template <typename Write> void ForEachDueOutput(int i, std::size_t n, int m, Write write)
{
    if (i < m)
        return;
    const std::size_t first = static_cast<std::size_t>(i - m);
    const std::size_t last = static_cast<std::size_t>(i) + 1 == n ? n - 1 : first;
    for (std::size_t o = first; o <= last; ++o)
        write(o);
}

class TSmoother
{
public:
    // Below this half width the direct weighted sum (2m + 1 multiply-adds
    // per output) is faster than the running sums' constant cost per output.
    static constexpr int RunningSumsFrom = 16;

    // runningSumsFrom: the half width from which the running sums take over
    // from the direct sums.
    explicit TSmoother(int runningSumsFrom = RunningSumsFrom) : FRunningSumsFrom(runningSumsFrom) {}

    // The value of output o of in (n values) smoothed with half width m, as
    // SmoothedValue gives it up to rounding. Outputs asked for in ascending
    // order one after the other cost the same whatever m (the window moves
    // by one point); any other output sums its window afresh. Between two
    // such calls in a row only values past the last output's window may
    // change, as they do while a sweep's values arrive.
    TComplex Value(const TComplex *in, std::size_t n, std::size_t o, int m);
    // Outputs 0 ... count - 1 of in (n values, count <= n) into out, which
    // is another array.
    void Smooth(const TComplex *in, std::size_t n, TComplex *out, std::size_t count, int m);
    // The next value sums its window afresh: for values changed anywhere.
    void Forget() { FLast = None; }
    // The m + 1 Hann weights of MakeHannWeights, kept while m stays.
    const double *Weights(int m);

private:
    static constexpr std::size_t None = ~std::size_t{0};

    // The sums of one window. With theta = pi / (m + 1) the weight of point
    // k for output o is (1 + cos((k - o) theta)) / 2, and cos((k - o) theta)
    // = cos(k theta) cos(o theta) + sin(k theta) sin(o theta), so a window's
    // weighted sum is a plain sum plus two sums of the values times
    // cos(k theta) and sin(k theta), phases fixed to the point and not to
    // the window: moving the window only adds the point coming in and takes
    // out the point going out, with the very products it was added with.
    struct TSums {
        TCompensatedSum Re, Im, ReCos, ReSin, ImCos, ImSin, Cos, Sin;
        // Points included; exact, so an empty window is seen exactly.
        std::size_t Count = 0;
        // Points whose value is not finite: never in the sums, where one
        // would stay (inf - inf is NaN) long after it left the window.
        std::size_t NonFinite = 0;
    };

    void Use(int m);
    // Adds (sign 1) or takes out (sign -1) point k of phase index phase.
    void Change(const TComplex *in, std::size_t k, std::size_t phase, double sign);

    int FRunningSumsFrom;
    std::shared_ptr<const TSmoothingTables> FTables;
    TSums FSums;
    const TComplex *FIn = nullptr;
    std::size_t FN = 0;
    std::size_t FLast = None;    // the output FSums hold the window of
    std::size_t FPhase = 0;      // FLast modulo the period
    std::size_t FSinceFresh = 0; // window moves since it was summed afresh
};
