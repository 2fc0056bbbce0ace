// Calibrations filled by hand for the stream and image tests, and the
// comparison of their terms.

#pragma once

#include "Calibr.h"

#include <gtest/gtest.h>

inline bool Same(TComplex a, TComplex b)
{
    return a.Re == b.Re && a.Im == b.Im;
}

// A calibration of n points from 100 MHz in steps of 10 MHz whose terms
// differ at every point, entry and term.
inline void Fill(TCalibr &cal, int n, int sweepMode)
{
    std::vector<double> f;
    for (int i = 0; i < n; ++i)
        f.push_back(100.0 + 10.0 * i);
    cal.CorrType[0] = 2;
    cal.CorrType[1] = 4;
    cal.CalRange = TCalRange::CreateFromFrequencies(2, f, 4);
    for (int i = 0; i < n; ++i) {
        TCalPoint &p = *cal.CalRange->Point(i);
        for (int e = 0; e < 2; ++e) {
            const double base = i + 0.125 * e;
            p.SetTerm0(e, {base + 0.01, -base});
            p.SetTerm1(e, {base + 0.02, 1e-9 * base});
            p.SetTerm2(e, {base + 0.03, 2.5});
            p.SetTerm3(e, {-base, base + 0.04});
        }
    }
    cal.Header.StartFreq = 100.0;
    cal.Header.StopFreq = 100.0 + 10.0 * (n - 1);
    cal.Header.IFBW = 1000;
    cal.Header.Points = n;
    cal.Header.SweepMode = sweepMode;
    cal.DateText = QStringLiteral("04/03/2026 05:06");
    cal.KitLabel = QStringLiteral("Kit label");
}

// Equal error terms and frequencies, point for point.
inline void ExpectSameTerms(const TCalibr &a, const TCalibr &b)
{
    ASSERT_TRUE(a.CalRange && b.CalRange);
    ASSERT_EQ(a.CalRange->Count(), b.CalRange->Count());
    for (int i = 0; i < a.CalRange->Count(); ++i) {
        const TCalPoint &p = *a.CalRange->Point(i);
        const TCalPoint &q = *b.CalRange->Point(i);
        EXPECT_EQ(p.Frequency, q.Frequency);
        for (std::size_t e = 0; e < 2; ++e) {
            EXPECT_TRUE(Same(p.ER[e], q.ER[e]) && Same(p.ED[e], q.ED[e]) &&
                        Same(p.ES[e], q.ES[e]) && Same(p.ET[e], q.ET[e]))
                << "point " << i << " entry " << e;
            EXPECT_TRUE(Same(q.Spare[e], {0, 0}));
        }
    }
    EXPECT_EQ(a.CalRange->Kind[0], b.CalRange->Kind[0]);
    EXPECT_EQ(a.CalRange->Kind[1], b.CalRange->Kind[1]);
}
