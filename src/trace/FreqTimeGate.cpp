#include "FreqTimeGate.h"

#include "CurveFit.h"
#include "Fft.h"

#include <cmath>
#include <numbers>

void TFreqTimeGate::Apply(int n, int m, int l, double width, double center, double beta)
{
    if (l == KernelHalfLength && m == FftOrder && n == PointCount &&
        SameValueRelative(width, Width) && SameValueRelative(center, Center) &&
        SameValueRelative(beta, Beta))
        return;
    KernelHalfLength = l;
    FftOrder = m;
    PointCount = n;
    Width = width;
    Center = center;
    Beta = beta;
    Response.clear();
    Normalizer.clear();
    if (m < 1 || m > FftMaxOrder || l < 1 || n < 0)
        return;
    const std::size_t size = std::size_t{1} << m;
    const std::size_t taps = 2 * static_cast<std::size_t>(l) - 1;
    const std::size_t points = static_cast<std::size_t>(n);
    if (points + static_cast<std::size_t>(l) - 1 > size)
        return;
    Response.assign(size, TComplex{0.0, 0.0});
    Normalizer.resize(size);
    Window.Prepare(static_cast<int>(taps), beta);

    // The taps are symmetric about the middle one (index l - 1), and so are
    // the sinc, the window and the shift's phase up to its sign: each pair
    // is worked out once. Response takes the plain taps first.
    const std::size_t mid = static_cast<std::size_t>(l) - 1;
    const double twoPiCenter = 2.0 * std::numbers::pi * center;
    FTapSums.resize(size + 1);
    for (std::size_t d = 0; d <= mid; ++d) {
        const double x = static_cast<double>(d);
        const double h = Sinc(x * std::numbers::pi * width) * Window.Values[mid + d];
        const TComplex shift = ExpJ(-twoPiCenter * x);
        Response[mid + d] = h * shift;
        Response[mid - d] = h * Conjugate(shift);
        // The sums below need the plain taps; the shifted ones keep them in
        // their magnitude only, so they are noted here.
        FTapSums[mid + d + 1] = h;
        FTapSums[mid - d + 1] = h;
    }
    // Running sums: FTapSums[t] = h_0 + ... + h_(t-1), h zero from taps on.
    FTapSums[0] = 0.0L;
    for (std::size_t t = 1; t <= taps; ++t)
        FTapSums[t] += FTapSums[t - 1];
    for (std::size_t t = taps + 1; t <= size; ++t)
        FTapSums[t] = FTapSums[taps];

    // The kernel's circular response to n ones at index j sums the taps
    // j - n + 1 .. j (modulo the transform size). Written as running sums it
    // equals the product of the two spectra without three more FFTs, and an
    // exact zero stays zero.
    const double scale = static_cast<double>(size);
    for (std::size_t j = 0; j < size; ++j) {
        long double sum = 0.0L;
        if (points > 0) {
            if (j + 1 >= points)
                sum = FTapSums[j + 1] - FTapSums[j + 1 - points];
            else
                sum = FTapSums[j + 1] + FTapSums[size] - FTapSums[size + j + 1 - points];
        }
        Normalizer[j] = TComplex{1.0, 0.0} / TComplex{scale * static_cast<double>(sum), 0.0};
    }
    Fft(Response.data(), m, false);
}
