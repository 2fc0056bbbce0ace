// Helpers of the STW81200 calculator and board tests: the packet field
// widths, a dense sweep of a frequency range with its edges, and a scope that
// makes the registry carry a given model index while a board is created.

#pragma once

#include "DeviceDM.h"
#include "Stw81200.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

inline std::ostream &operator<<(std::ostream &os, const Stw81200Fields &f)
{
    return os << "{R " << f.R << ", N " << f.N << ", Fraction " << f.Fraction << ", Modulus "
              << f.Modulus << ", DividerExp " << f.DividerExp << ", HalfStep " << int(f.HalfStep)
              << ", ModeA " << int(f.ModeA) << ", ModeB " << int(f.ModeB) << '}';
}

namespace StwTest
{

// The widths a record is packed into (N 17 bits, fraction and modulus 21
// bits, divider exponent 3 bits) and the values every computed record has.
inline testing::AssertionResult FitsPacket(const Stw81200Fields &f, std::int32_t modulus)
{
    constexpr std::int32_t Bits21 = (1 << 21) - 1;
    if (f.R == 1 && f.N > 0 && f.N <= (1 << 17) - 1 && f.Fraction >= 0 && f.Fraction <= Bits21 &&
        f.Modulus == modulus && f.Modulus <= Bits21 && f.DividerExp >= 0 && f.DividerExp <= 6 &&
        f.HalfStep == 0 && f.ModeA <= 1 && f.ModeB <= 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << f << " does not fit the packet";
}

// 20000 frequencies spread over [low, high], the ends and the given inner
// edges, each with its neighbours one step of the double format away.
inline std::vector<double> SweepFrequencies(double low, double high, std::vector<double> edges)
{
    std::vector<double> result;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i)
        result.push_back(low + (high - low) * i / (Count - 1));
    edges.push_back(low);
    edges.push_back(high);
    for (double edge : edges)
        for (double f : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e9)})
            if (f >= low && f <= high)
                result.push_back(f);
    return result;
}

// Makes the registry (the global Device) report a model index for as long as
// the scope lives; the registry reads its settings from an empty folder.
class TConnectedModel
{
public:
    explicit TConnectedModel(int modelIndex) : FSavedDevice(Device)
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice = std::make_unique<TDevice>();
        FDevice->ModelIndex = modelIndex;
        Device = FDevice.get();
    }
    ~TConnectedModel()
    {
        Device = FSavedDevice;
        qputenv("XDG_DATA_HOME", FSavedXdg);
    }
    TConnectedModel(const TConnectedModel &) = delete;
    TConnectedModel &operator=(const TConnectedModel &) = delete;

private:
    QTemporaryDir FData;
    QByteArray FSavedXdg;
    TDevice *FSavedDevice;
    std::unique_ptr<TDevice> FDevice;
};

} // namespace StwTest
