// The IF calibration's factors as a small block behind the factory image in
// the instrument's EEPROM, and the peak fit of the interpolator calibration.

#include "CalibratorDM.h"

#include "CalibratorScanner.h"
#include "FactoryImage.h"

#include <cmath>
#include <limits>

namespace
{

constexpr int PeakHalfWindow = 30;
constexpr int MinPeakWindow = 4;

} // namespace

bool TCalibrator::HasIfCalibration(bool force) const
{
    const int model = ModelIndex();
    if (model != 7 && model != 8 && model != 9 && model != 16 && model != 17)
        return true;
    if (force)
        return false;
    return !IsZeroIfFactor(IfCalFactor2) && !IsZeroIfFactor(IfCalFactor1);
}

bool TCalibrator::SaveIfCalibration()
{
    if (IsZeroIfFactor(IfCalFactor2) || IsZeroIfFactor(IfCalFactor1))
        return false;
    const int model = ModelIndex();
    // Models 7 (two streams), 8 and 9 (three) keep the block; their images
    // start at address 0.
    const TFactoryImageLayout *layout =
        model == 7 || model == 8 || model == 9 ? FactoryImageLayoutOf(model) : nullptr;
    if (!layout || !FScanner)
        return false;
    QByteArray header;
    QByteArray directory;
    TFactoryImageDirectory parsed;
    if (!ReadMemory(0, FactoryImageHeaderSize, header) ||
        !ReadMemory(FactoryImageHeaderSize, layout->DirectorySize, directory) ||
        !ParseFactoryImageDirectory(*layout, header + directory, parsed))
        return false;
    if (parsed.Magic != FactoryImageMagic ||
        parsed.Offset[0] != FactoryImageHeaderSize + layout->DirectorySize)
        return false;
    for (int k = 0; k < layout->StreamCount; ++k)
        if (parsed.Size[std::size_t(k)] < layout->MinStreamSize[std::size_t(k)])
            return false;
    const std::int64_t address = parsed.LastStreamEnd(*layout) + 4;
    // The block must end where the identity block begins at the latest.
    if (address + IfCalRecordSize > FactoryImageTopAddress)
        return false;

    const QByteArray block = EncodeIfCalRecord(IfCalFactor2, IfCalFactor1);
    FScanner->WriteDeviceMemory(std::uint32_t(address), std::int32_t(block.size()),
                                block.constData());
    FScanner->WaitAfterMemoryWrite(layout->PageWaitMs);
    // An EEPROM write is not known to have landed until it reads back.
    QByteArray back;
    return ReadMemory(address, block.size(), back) && back == block;
}

int TCalibrator::IndexOfMaximum(const std::vector<double> &values)
{
    int best = 0;
    for (int i = 1; i < int(values.size()); ++i)
        if (values[std::size_t(i)] > values[std::size_t(best)])
            best = i;
    return best;
}

double TCalibrator::RegressPeakPosition(const std::vector<double> &x, const std::vector<double> &y)
{
    if (x.empty() || x.size() != y.size())
        return std::numeric_limits<double>::quiet_NaN();
    const int n = int(y.size());
    const int m = IndexOfMaximum(y);
    const int lo = std::max(0, m - PeakHalfWindow);
    const int hi = std::min(m + PeakHalfWindow + 1, n);
    const double xm = x[std::size_t(m)];
    if (hi - lo < MinPeakWindow)
        return xm;
    const double N = hi - lo;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
    for (int i = lo; i < hi; ++i) {
        const double d = x[std::size_t(i)] - xm;
        const double v = y[std::size_t(i)];
        s1 += d;
        s2 += d * d;
        s3 += d * d * d;
        s4 += d * d * d * d;
        t0 += v;
        t1 += d * v;
        t2 += d * d * v;
    }
    const double D = N * (s2 * s4 - s3 * s3) + s1 * (s2 * s3 - s1 * s4) + s2 * (s1 * s3 - s2 * s2);
    if (D == 0)
        return xm; // no parabola through these points
    const double b =
        (t1 * (N * s4 - s2 * s2) + t2 * (s1 * s2 - N * s3) + t0 * (s2 * s3 - s1 * s4)) / D;
    const double c =
        (t2 * (N * s2 - s1 * s1) + t1 * (s1 * s2 - N * s3) + t0 * (s1 * s3 - s2 * s2)) / D;
    const double vertex = xm - b / (2 * c);
    // A straight line (c = 0) or a broken fit has no vertex.
    return c != 0 && std::isfinite(vertex) ? vertex : xm;
}
