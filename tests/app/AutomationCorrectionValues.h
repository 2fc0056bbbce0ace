// Values the correction and calibration tests pass to and read from the
// automation tree.

#pragma once

#include "AutomationProgram.h"

#include <QString>
#include <complex>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A one-dimensional array of variants: a port pair and any more elements.
inline TAutoValue VariantPair(TAutoValue a, TAutoValue b, std::vector<TAutoValue> more = {})
{
    auto array = std::make_shared<TAutoArray>();
    array->Element = TAutoType::Variant;
    array->Items = {std::move(a), std::move(b)};
    for (TAutoValue &v : more)
        array->Items.push_back(std::move(v));
    array->Count[0] = static_cast<std::uint32_t>(array->Items.size());
    return TAutoValue::Array(std::move(array));
}

// The doubles of a successful get (empty when it failed or gave no array).
inline std::vector<double> RealsOf(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    return r.Value.Type() == TAutoType::Array ? r.Value.AsArray().Reals : std::vector<double>{};
}

// CORRection:TYPE of trace 1 as "TYPE,receiver,source"; empty on failure.
inline std::string CorrectionTypeOfTrace1(const TAutoRef &correction)
{
    const TAutoCallResult r = Invoke(*correction.Get(), QStringLiteral("TYPE"), TAutoKind::Get, {});
    if (r.Hr != AutoResult::Ok || r.Value.Type() != TAutoType::Array ||
        r.Value.AsArray().Items.size() != 3)
        return {};
    const auto &items = r.Value.AsArray().Items;
    return (items[0].AsText() + ',' + QString::number(items[1].AsI4()) + ',' +
            QString::number(items[2].AsI4()))
        .toStdString();
}

// The corrected reflection of every point against the inverse one-port
// model of the raw one; termsAt(i) gives the point's Ed, Er and Es.
template <class TTermsAt>
void ExpectInverseOnePort(const std::vector<double> &raw, const std::vector<double> &cor,
                          int points, TTermsAt termsAt)
{
    ASSERT_EQ(raw.size(), 2u * static_cast<std::size_t>(points));
    ASSERT_EQ(cor.size(), raw.size());
    for (int i = 0; i < points; ++i) {
        const auto e = termsAt(i);
        const std::complex<double> m{raw[2 * i], raw[2 * i + 1]};
        const std::complex<double> g = (m - e.Ed) / (e.Er + e.Es * (m - e.Ed));
        EXPECT_NEAR(cor[2 * i], g.real(), 1e-9 * (1 + std::abs(g))) << i;
        EXPECT_NEAR(cor[2 * i + 1], g.imag(), 1e-9 * (1 + std::abs(g))) << i;
    }
}
