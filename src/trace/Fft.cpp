#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace
{

// cos and sin of pi / 2^k, worked out in extended precision so that the
// rounding to double is the only error left.
TComplex RootOfUnity(int k)
{
    if (k == 0)
        return {-1.0, 0.0};
    if (k == 1)
        return {0.0, -1.0};
    const long double angle = std::numbers::pi_v<long double> / std::ldexp(1.0L, k);
    return {static_cast<double>(std::cos(angle)), static_cast<double>(-std::sin(angle))};
}

struct TRootTable {
    TComplex W[32];
    TRootTable()
    {
        for (int k = 0; k < 32; ++k)
            W[k] = RootOfUnity(k);
    }
};

const TRootTable &Roots()
{
    static const TRootTable table;
    return table;
}

struct TByteReverse {
    std::uint8_t R[256];
    constexpr TByteReverse() : R()
    {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (b & (1 << bit))
                    r |= 0x80 >> bit;
            R[b] = static_cast<std::uint8_t>(r);
        }
    }
};
constexpr TByteReverse ByteReverse;

std::uint32_t Reverse32(std::uint32_t i)
{
    return (static_cast<std::uint32_t>(ByteReverse.R[i & 0xFF]) << 24) |
           (static_cast<std::uint32_t>(ByteReverse.R[(i >> 8) & 0xFF]) << 16) |
           (static_cast<std::uint32_t>(ByteReverse.R[(i >> 16) & 0xFF]) << 8) |
           static_cast<std::uint32_t>(ByteReverse.R[i >> 24]);
}

// Puts value i at the index of i's m bits reversed, by swaps. Swapped in
// index order, the partners of neighbouring values lie far apart all over
// the array, a cache and TLB miss each at large sizes. So the index is split
// into a high part a, a middle part b and a low part c of Bits bits each
// around b: value (a, b, c) belongs at (rev c, rev b, rev a), so the values
// of one b (Rows rows of Rows neighbours) trade places only with those of
// rev b, and the two tiles of values stay in the first-level cache while
// they do. The swaps are the same pairs as in index order.
void BitReverse(TComplex *data, int m)
{
    constexpr int Bits = 4;
    constexpr std::size_t Rows = std::size_t{1} << Bits;
    if (m <= 2 * Bits) {
        const std::size_t n = std::size_t{1} << m;
        const int shift = 32 - m;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const std::size_t r = Reverse32(static_cast<std::uint32_t>(i)) >> shift;
            if (i < r)
                std::swap(data[i], data[r]);
        }
        return;
    }
    const int middle = m - 2 * Bits;
    const std::size_t row = std::size_t{1} << (m - Bits); // the step of a
    std::size_t reversed[Rows];
    for (std::size_t k = 0; k < Rows; ++k)
        reversed[k] = Reverse32(static_cast<std::uint32_t>(k)) >> (32 - Bits);
    for (std::size_t b = 0; b < (std::size_t{1} << middle); ++b) {
        const std::size_t rb = Reverse32(static_cast<std::uint32_t>(b)) >> (32 - middle);
        if (rb < b)
            continue; // swapped with tile rb already
        for (std::size_t a = 0; a < Rows; ++a) {
            TComplex *from = data + a * row + (b << Bits);
            TComplex *to = data + (rb << Bits) + reversed[a];
            for (std::size_t c = 0; c < Rows; ++c) {
                TComplex &x = from[c];
                TComplex &y = to[reversed[c] * row];
                // Within one tile (b == rb) each pair is met twice.
                if (b < rb || &x < &y)
                    std::swap(x, y);
            }
        }
    }
}

// The twiddles of every stage laid out one stage after the other: the stage
// of span len (half h = len / 2) reads h entries from offset h - 1, the
// values FftTwiddles[j * n / len] that it would otherwise gather with a
// stride of n / len, which at the middle stages touches a new cache line
// for every butterfly. Copies of the same values, so the results stay the
// same to the last bit.
std::vector<TComplex> StageTwiddles;

void PrepareStageTwiddles(std::size_t n)
{
    StageTwiddles.resize(n - 1);
    for (std::size_t h = 1; h < n; h *= 2) {
        const std::size_t stride = n / (2 * h);
        TComplex *stage = StageTwiddles.data() + (h - 1);
        for (std::size_t j = 0; j < h; ++j)
            stage[j] = FftTwiddles[j * stride];
    }
}

const TComplex *TwiddlesOfSpan(std::size_t len)
{
    return StageTwiddles.data() + (len / 2 - 1);
}

// The complex product, written out: std::complex's operator* checks for
// infinities and NaN on every call.
template <bool Inverse> TComplex Twiddle(TComplex w, TComplex b)
{
    const double wi = Inverse ? -w.Im : w.Im;
    return {w.Re * b.Re - wi * b.Im, w.Re * b.Im + wi * b.Re};
}

void Butterfly(TComplex &lo, TComplex &hi, TComplex t)
{
    hi = {lo.Re - t.Re, lo.Im - t.Im};
    lo = {lo.Re + t.Re, lo.Im + t.Im};
}

// One butterfly stage of span len over the values [begin, end).
template <bool Inverse> void Stage(TComplex *begin, TComplex *end, std::size_t len)
{
    const std::size_t half = len / 2;
    const TComplex *w = TwiddlesOfSpan(len);
    for (TComplex *lo = begin; lo < end; lo += len) {
        TComplex *hi = lo + half;
        for (std::size_t j = 0; j < half; ++j) {
            TComplex a = lo[j];
            TComplex b = hi[j];
            Butterfly(a, b, Twiddle<Inverse>(w[j], b));
            lo[j] = a;
            hi[j] = b;
        }
    }
}

// Two stages in one pass (spans len and 2 len) over the values [begin,
// end): the four values j, j + len/2, j + len and j + 3 len/2 of a block of
// 2 len meet only each other in both stages, so they stay in registers in
// between. Each value goes through exactly the products and sums of the
// stage-by-stage loops, in the same order, so the result is the same to the
// last bit with half the passes over memory.
template <bool Inverse> void TwoStages(TComplex *begin, TComplex *end, std::size_t len)
{
    const std::size_t half = len / 2;
    const TComplex *w1 = TwiddlesOfSpan(len);
    const TComplex *w2 = TwiddlesOfSpan(2 * len);
    for (TComplex *p = begin; p < end; p += 2 * len) {
        for (std::size_t j = 0; j < half; ++j) {
            TComplex a0 = p[j];
            TComplex a1 = p[j + half];
            TComplex a2 = p[j + len];
            TComplex a3 = p[j + len + half];
            Butterfly(a0, a1, Twiddle<Inverse>(w1[j], a1));
            Butterfly(a2, a3, Twiddle<Inverse>(w1[j], a3));
            Butterfly(a0, a2, Twiddle<Inverse>(w2[j], a2));
            Butterfly(a1, a3, Twiddle<Inverse>(w2[j + half], a3));
            p[j] = a0;
            p[j + half] = a1;
            p[j + len] = a2;
            p[j + len + half] = a3;
        }
    }
}

// The stages run in pairs of spans (2, 4), (8, 16), ... and a single last
// stage when their count is odd. The pairs whose blocks fit in BlockSize
// values (256 KiB, well inside a core's own cache) run block by block, all
// of them on one block before the next: the array then comes from main
// memory once for all of them instead of once per pair. The wider pairs run
// over the whole array. Every butterfly is the same in either order.
constexpr std::size_t BlockSize = std::size_t{1} << 14;

template <bool Inverse> void Butterflies(TComplex *data, std::size_t n)
{
    const std::size_t block = std::min(n, BlockSize);
    std::size_t len = 2;
    for (TComplex *b = data; b < data + n; b += block)
        for (len = 2; len * 2 <= block; len *= 4)
            TwoStages<Inverse>(b, b + block, len);
    for (; len * 2 <= n; len *= 4)
        TwoStages<Inverse>(data, data + n, len);
    if (len <= n)
        Stage<Inverse>(data, data + n, len);
}

} // namespace

const TComplex FftRootTable[32] = {
    Roots().W[0],  Roots().W[1],  Roots().W[2],  Roots().W[3],  Roots().W[4],  Roots().W[5],
    Roots().W[6],  Roots().W[7],  Roots().W[8],  Roots().W[9],  Roots().W[10], Roots().W[11],
    Roots().W[12], Roots().W[13], Roots().W[14], Roots().W[15], Roots().W[16], Roots().W[17],
    Roots().W[18], Roots().W[19], Roots().W[20], Roots().W[21], Roots().W[22], Roots().W[23],
    Roots().W[24], Roots().W[25], Roots().W[26], Roots().W[27], Roots().W[28], Roots().W[29],
    Roots().W[30], Roots().W[31]};

std::vector<TComplex> FftTwiddles;

void FftPrepareTwiddles(int n)
{
    if (n < 1) {
        FftTwiddles.clear();
        return;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    FftTwiddles.resize(size);
    FftTwiddles[0] = {1.0, 0.0};
    std::size_t step = size;
    int k = 1;
    while (step > 1 && k < 32) {
        const TComplex w = FftRootTable[k];
        for (std::size_t b = 0; b < size; b += step)
            FftTwiddles[b + step / 2] = FftTwiddles[b] * w;
        ++k;
        step /= 2;
    }
}

void Fft(TComplex *data, int m, bool inverse)
{
    if (m < 1 || m > FftMaxOrder || !data)
        return;
    const std::size_t n = std::size_t{1} << m;
    if (FftTwiddles.size() != n / 2 || StageTwiddles.size() != n - 1) {
        FftPrepareTwiddles(static_cast<int>(n / 2));
        PrepareStageTwiddles(n);
    }
    BitReverse(data, m);
    if (inverse)
        Butterflies<true>(data, n);
    else
        Butterflies<false>(data, n);
}
