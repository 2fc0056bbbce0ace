// Helpers of the LMX2594 and LMX board tests: the packet field widths of the
// two boards, the frequency of the VCO behind a record, and a dense sweep of
// a frequency range with its edges.

#pragma once

#include "Lmx2594unit.h"
#include "Rffc507x.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

inline std::ostream &operator<<(std::ostream &os, const Lmx2594Fields &f)
{
    return os << "{N " << f.PLL_N << ", NUM " << f.PLL_NUM << ", R " << int(f.PLL_R) << ", CHDIV "
              << int(f.CHDIV) << ", MUX " << int(f.OUTA_MUX) << '/' << int(f.OUTB_MUX) << ", core "
              << int(f.VCO_SEL) << ", DAC " << f.VCO_DACISET << ", CAP " << int(f.VCO_CAPCTRL)
              << ", SYSREF " << f.SYSREF_DIV << '/' << int(f.SYSREF_EN) << ", x "
              << int(f.MultiplierFlag) << '}';
}

namespace LmxTest
{

// The VCO frequency a record sets, before dividers and multipliers.
inline double VcoOf(const Lmx2594Fields &f)
{
    const double pfd = 64.0 / f.PLL_R_PRE * f.MULT / f.PLL_R;
    return (f.PLL_N + double(f.PLL_NUM) / double(f.PLL_DEN)) * pfd;
}

// The chip's own limits, common to both boards: a VCO core 1..7 running from
// 7500 MHz to a little above 15000 (the heterodynes follow the top receiver
// frequency by up to one IF, and the LX55 signal follows its heterodyne),
// the 8-bit capacitor code up to 191, the 9-bit DAC code, the 11-bit SYSREF
// divider and the fixed values.
inline testing::AssertionResult FitsChip(const Lmx2594Fields &f)
{
    const double vco = VcoOf(f);
    if (f.VCO_SEL >= 1 && f.VCO_SEL <= 7 && f.VCO_CAPCTRL <= 191 && f.VCO_DACISET <= 511 &&
        f.SYSREF_DIV <= 2047 && f.PLL_DEN == 0xFFFFFFFFu && f.PLL_NUM < f.PLL_DEN &&
        f.PLL_R_PRE == 2 && f.MULT == 7 && f.CPG == 3 && vco >= 7500 - 1e-6 && vco <= 15000 + 15 &&
        f.CHDIV_DIV2 == (f.CHDIV >= 1 || f.SYSREF_EN ? 1 : 0))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << f << " (VCO " << vco << ") is outside the chip";
}

// LX55 point packets: PLL_R_PRE 4 bits, PLL_R 7 bits, PLL_N 16 bits, CHDIV
// 0..15, the output selections 2 bits.
inline testing::AssertionResult FitsLx55Packet(const Lmx2594Fields &f)
{
    if (!FitsChip(f))
        return FitsChip(f);
    if (f.PLL_R_PRE <= 15 && f.PLL_R <= 127 && f.CHDIV <= 15 && f.OUTA_MUX <= 3 &&
        f.OUTB_MUX <= 3 && f.MultiplierFlag == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << f << " does not fit the LX55 packet";
}

// T80 point packets: PLL_R 3 bits, PLL_N 8 bits, CHDIV 0..17, the output
// selections 2 bits, the multiplier 1 bit.
inline testing::AssertionResult FitsT80Packet(const Lmx2594Fields &f)
{
    if (!FitsChip(f))
        return FitsChip(f);
    if (f.PLL_R <= 7 && f.PLL_N <= 255 && f.CHDIV <= 17 && f.OUTA_MUX <= 3 && f.OUTB_MUX <= 3 &&
        f.MultiplierFlag <= 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << f << " does not fit the T80 packet";
}

// The RFFC5071 heterodyne's widths: R 3 bits, N 9, divider exponent 3,
// fraction 16 + 8, prescaler 2 or 4, path 0 or 1.
inline testing::AssertionResult FitsRffcPacket(const Rffc507xFields &f)
{
    if (f.R >= 0 && f.R <= 7 && f.N >= 0 && f.N <= 511 && f.DividerExp >= 0 && f.DividerExp <= 7 &&
        (f.Prescaler == 2 || f.Prescaler == 4) && f.FracHigh >= 0 && f.FracHigh <= 65535 &&
        f.FracLow >= 0 && f.FracLow <= 255 && (f.PathCode == 0 || f.PathCode == 1))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "{R " << f.R << ", N " << f.N << ", n " << f.DividerExp << ", P " << f.Prescaler
           << ", path " << f.PathCode << "} does not fit the packet";
}

// The output-divider edges of the chip: 7500 / D and the upper ends of the
// divider ranges, as output frequencies.
inline std::vector<double> DividerEdges()
{
    const double dividers[] = {2,  4,  6,  8,   12,  16,  24,  32,  48,
                               64, 72, 96, 128, 192, 256, 384, 512, 768};
    std::vector<double> edges = {7500.0, 1250.0, 2500.0};
    for (const double d : dividers) {
        edges.push_back(7500.0 / d);
        edges.push_back(11500.0 / d);
        edges.push_back(15000.0 / d);
    }
    // The rounded bounds of the divider table, and the core limits.
    for (const double e : {958.333, 479.167, 239.583, 104.167, 159.722, 119.792, 58.594,  89.844,
                           59.896,  29.297,  44.922,  19.531,  29.948,  14.648,  22.461,  9.766,
                           14.974,  8500.0,  9800.0,  10800.0, 11900.0, 12850.0, 13900.0, 15000.0})
        edges.push_back(e);
    return edges;
}

// 20000 frequencies spread over [low, high], the ends, the given inner edges
// and their neighbours (one double step and a few Hz on both sides).
inline std::vector<double> Sweep(double low, double high, const std::vector<double> &edges)
{
    std::vector<double> result;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i)
        result.push_back(low + (high - low) * i / (Count - 1));
    std::vector<double> all = edges;
    all.push_back(low);
    all.push_back(high);
    for (const double e : all)
        for (const double f :
             {e - 1e-5, std::nextafter(e, 0.0), e, std::nextafter(e, 1e9), e + 1e-5})
            if (f >= low && f <= high)
                result.push_back(f);
    return result;
}

} // namespace LmxTest
