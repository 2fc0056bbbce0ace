// Helpers of the RFFC507x calculator and board tests: the packet field
// widths, a dense sweep of a frequency range with its edges, and a scope that
// makes the registry carry a given model index. They live in their own
// namespace, apart from the look-alike helpers of the other chips' tests.

#pragma once

#include "DeviceDM.h"
#include "Rffc507x.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

inline std::ostream &operator<<(std::ostream &os, const Rffc507xFields &f)
{
    return os << '{' << f.R << ", " << f.N << ", " << f.DividerExp << ", " << f.Prescaler << ", "
              << f.FracHigh << ", " << f.FracLow << ", 0x" << std::hex << f.PathCode << std::dec
              << '}';
}

namespace RffcTest
{

// The widths the sweep engine packs a record into.
inline testing::AssertionResult FitsPacket(const Rffc507xFields &f)
{
    if (f.R >= 0 && f.R <= 7 && f.N >= 0 && f.N <= 511 && f.DividerExp >= 0 && f.DividerExp <= 7 &&
        (f.Prescaler == 2 || f.Prescaler == 4) && f.FracHigh >= 0 && f.FracHigh <= 65535 &&
        f.FracLow >= 0 && f.FracLow <= 255)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << f << " does not fit the packet";
}

// 20000 frequencies spread over [low, high], the ends, the given inner edges,
// and the neighbours one step of the double format on both sides of each.
inline std::vector<double> SweepFrequencies(double low, double high, std::vector<double> edges = {})
{
    std::vector<double> result;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i)
        result.push_back(low + (high - low) * i / (Count - 1));
    edges.push_back(low);
    edges.push_back(high);
    for (const double e : edges) {
        for (const double f : {std::nextafter(e, -1.0), e, std::nextafter(e, 1e9)})
            if (f >= low && f <= high)
                result.push_back(f);
    }
    return result;
}

// The divider boundaries of the chip (5400 MHz over powers of two), scaled.
inline std::vector<double> DividerEdges(double scale)
{
    std::vector<double> edges;
    for (int n = 0; n <= 7; ++n)
        edges.push_back(std::ldexp(5400.0, -n) * scale);
    return edges;
}

// Counts failures of a long property loop and stops reporting after a few.
class TFailureBudget
{
public:
    bool Spent() const { return Failures >= 10; }
    void Check(bool ok, const std::function<void(std::ostream &)> &describe)
    {
        if (ok || Spent())
            return;
        ++Failures;
        std::ostringstream text;
        describe(text);
        ADD_FAILURE() << text.str();
    }

private:
    int Failures = 0;
};

// The registry, with the given model index, while the scope lives; its
// settings come from an empty temporary home.
class TModelIndexScope
{
public:
    explicit TModelIndexScope(int index)
    {
        HadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        SavedHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Registry = std::make_unique<TDevice>();
        Registry->ModelIndex = index;
        Previous = Device;
        Device = Registry.get();
    }
    ~TModelIndexScope()
    {
        Device = Previous;
        if (HadHome)
            qputenv("XDG_DATA_HOME", SavedHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TModelIndexScope(const TModelIndexScope &) = delete;
    TModelIndexScope &operator=(const TModelIndexScope &) = delete;

private:
    QTemporaryDir Home;
    bool HadHome = false;
    QByteArray SavedHome;
    std::unique_ptr<TDevice> Registry;
    TDevice *Previous = nullptr;
};

} // namespace RffcTest
