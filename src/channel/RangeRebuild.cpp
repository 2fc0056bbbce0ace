// The point-list rebuild: the scheduled frequency of every point for LIN, LOG,
// CAL, power and segment sweeps, with the hardware set-up of each point, and
// the per-point queries the command builders use besides the point fields.

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "DeviceLimits.h"
#include "Range.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

namespace
{

// One row of a calibration grid: from index First on, the frequency is
// Base + Step x (i - Origin) MHz (Step 0 for a single listed frequency).
// The last row of a grid also serves every index beyond the grid size.
struct TGridRow {
    int First;
    double Base;
    double Step;
    int Origin;
};

constexpr TGridRow Run(int first, double base, double step)
{
    return {first, base, step, first};
}
constexpr TGridRow At(int first, double value)
{
    return {first, value, 0, first};
}

// clang-format off
// Each grid is runs of equally spaced points with, between them, groups of
// points just below, at and just above the synthesizer's band edges.
constexpr TGridRow GridLX[] = {
    Run(0, 85, 1),
    At(84, 168.56772),    At(85, 168.56773),   At(86, 168.75),    At(87, 168.75001),
    Run(88, 169, 2),
    At(173, 337.31772),   At(174, 337.31773),  At(175, 337.5),    At(176, 337.50001),
    Run(177, 339, 2.5),
    At(312, 674.81772),   At(313, 674.81773),  At(314, 675.0),    At(315, 675.00001),
    Run(316, 676.5, 2.5),
    At(366, 799.81772),   At(367, 799.81773),  At(368, 800.0),    At(369, 800.00001),
    Run(370, 804, 5),
    At(480, 1349.81772),  At(481, 1349.81773), At(482, 1350.0),   At(483, 1350.00001),
    Run(484, 1355, 10),
    At(619, 2699.81772),  At(620, 2699.81773), At(621, 2700.0),   At(622, 2700.00001),
    Run(623, 2710, 10),
};

// Not sorted: the first run ends above the edge group that follows it.
constexpr TGridRow GridLX50[] = {
    Run(0, 85, 2),
    At(43, 168.50923),    At(44, 168.50925),   At(45, 168.75),     At(46, 168.75002),
    Run(47, 172, 5),
    At(81, 337.25923),    At(82, 337.25925),   At(83, 337.5),      At(84, 337.50002),
    Run(85, 342, 8),
    At(127, 674.75923),   At(128, 674.75925),  At(129, 675.0),     At(130, 675.00002),
    Run(131, 682, 8),
    At(146, 799.75923),   At(147, 799.75925),  At(148, 800.0),     At(149, 800.00002),
    Run(150, 808, 12),
    At(196, 1349.75923),  At(197, 1349.75925), At(198, 1350.0),    At(199, 1350.00002),
    Run(200, 1360, 20),
    At(267, 2699.75922),  At(268, 2699.75924), At(269, 2700.0),    At(270, 2700.00002),
    Run(271, 2720, 20),
    At(375, 4799.75923),  At(376, 4799.75925), At(377, 4800.0),    At(378, 4800.00002),
    Run(379, 4820, 20),
    At(408, 5399.75887),  At(409, 5399.75889), At(410, 5400.0),    At(411, 5400.00002),
    Run(412, 5420, 20),
    At(545, 8099.75887),  At(546, 8099.75889), At(547, 8100.0),    At(548, 8100.00002),
    Run(549, 8120, 20),
    At(623, 9599.75887),  At(624, 9599.75889), At(625, 9599.99999), At(626, 9600.00002),
    Run(627, 9620, 20),
    Run(847, 14040, 40),
};

constexpr TGridRow GridTD10[] = {
    Run(0, 1, 0.1),
    {41, 5, 1, 40},
};

// The base grid 46.875 + 23.4375 n with one point inserted just above 1500,
// 3000, 6000 and 9000 MHz each.
constexpr TGridRow GridTD70[] = {
    {0, 46.875, 23.4375, 0},   At(63, 1500.00001832),
    {64, 46.875, 23.4375, 1},  At(128, 3000.00001832),
    {129, 46.875, 23.4375, 2}, At(257, 6000.00001832),
    {258, 46.875, 23.4375, 3}, At(386, 9000.00005494),
    {387, 46.875, 23.4375, 4}, At(771, 18000.0),
};

constexpr TGridRow GridTD25[] = {
    Run(0, 1, 0.25),
    Run(16, 5, 1),
    At(58, 46.87498),     At(59, 46.875),
    Run(60, 50, 10),
    At(436, 3805.0),
    Run(437, 3820, 10),
    At(543, 4885.0),
    Run(544, 4890, 10),
    At(656, 6000.0),
};

constexpr TGridRow GridTDK70[] = {
    Run(0, 1, 0.25),
    Run(16, 5, 1),
    At(58, 46.87498),     At(59, 46.875),
    Run(60, 50, 10),
    At(355, 2999.99998),
    Run(356, 3000, 10),
    At(437, 3805.0),
    Run(438, 3820, 10),
    At(456, 3999.99998),
    Run(457, 4000, 10),
    At(546, 4885.0),
    Run(547, 4890, 10),
    At(558, 4999.99998),
    Run(559, 5000, 10),
    At(660, 6000.000058),
    Run(661, 6023.4375, 23.4375),
    At(789, 9000.000058),
    Run(790, 9023.4375, 23.4375),
    At(1174, 18000.0),
};

// Not sorted either: the first run ends at 105 MHz, above the pair at
// 104.167 MHz.
constexpr TGridRow GridLX55[] = {
    Run(0, 85, 2),
    At(11, 104.167),     At(12, 104.167006),
    Run(13, 107, 2),
    At(18, 117.1875),    At(19, 117.187506),
    Run(20, 120, 5),
    At(27, 156.25),      At(28, 156.250006),  At(29, 160.0),  At(30, 165.5625), At(31, 165.562506),
    Run(32, 170, 5),
    At(45, 234.375),     At(46, 235.375006),
    Run(47, 240, 10),
    At(54, 312.5),       At(55, 312.500006),  At(56, 320.0),  At(57, 334.3125), At(58, 334.312506),
    Run(59, 340, 10),
    At(72, 468.75),      At(73, 468.750006),
    Run(74, 480, 10),
    At(88, 625.0),       At(89, 625.000006),
    Run(90, 640, 10),
    At(93, 671.8125),    At(94, 671.812506),
    Run(95, 680, 10),
    At(107, 796.8125),   At(108, 796.812506),
    Run(109, 800, 10),
    At(121, 937.5),      At(122, 937.500006),
    Run(123, 950, 10),
    At(153, 1250.0),     At(154, 1250.000006),
    Run(155, 1260, 10),
    At(164, 1346.8125),  At(165, 1346.812506),
    Run(166, 1360, 10),
    At(190, 1596.8125),  At(191, 1596.812506),
    Run(192, 1600, 10),
    At(218, 1875.0),     At(219, 1875.000006),
    Run(220, 1890, 10),
    At(301, 2696.8125),  At(302, 2696.812506),
    Run(303, 2700, 10),
    At(408, 3750.0),     At(409, 3750.000006),
    Run(410, 3760, 10),
    At(514, 4800.0),     At(515, 4800.00002),
    Run(516, 4810, 10),
    At(534, 5000.0),     At(535, 5000.00002),
    Run(536, 5020, 20),
    At(660, 7500.0),     At(661, 7500.00002),
    Run(662, 7520, 20),
    At(691, 8096.8125),  At(692, 8096.81252),
    Run(693, 8120, 20),
    At(928, 12813.0),
    Run(929, 12820, 20.1851852),
};

constexpr TGridRow GridT80[] = {
    Run(0, 0.25, 0.1),
    Run(7, 1, 0.5),
    Run(25, 10, 2),
    Run(71, 105, 5),
    Run(111, 310, 10),
    At(174, 937.5),        At(175, 937.5000001),
    Run(176, 950, 10),
    At(267, 1860.3407821), At(268, 1860.3407822), At(269, 1875.0),       At(270, 1875.0000001),
    Run(271, 1880, 20),
    At(364, 3735.3407821), At(365, 3735.3407822), At(366, 3750.0),       At(367, 3750.0000001),
    Run(368, 3770, 20),
    At(480, 6000.0),       At(481, 6000.0000001),
    Run(482, 6010, 20),
    At(556, 7485.3407821), At(557, 7485.3407822), At(558, 7499.9999998), At(559, 7500.0),
    Run(560, 7520, 20),
    At(714, 10600.0),      At(715, 10600.0000001),
    Run(716, 10620, 20),
    At(835, 13000.0),      At(836, 13000.0000001),
    Run(837, 13020, 20),
    At(888, 14050.0),      At(889, 14050.0000001),
    Run(890, 14080, 20),
    At(936, 15000.0),      At(937, 15000.0000002),
    Run(938, 15025, 25),
    At(1257, 23000.0),     At(1258, 23000.0000002),
    Run(1259, 23025, 25),
    At(1298, 24000.0),     At(1299, 24000.0000002),
    Run(1300, 24025, 25),
};
// clang-format on

std::span<const TGridRow> CalibrationGrid(int model)
{
    switch (model) {
    case 0:
        return GridLX;
    case 1:
    case 3:
        return GridLX50;
    case 2:
    case 10:
        return GridTD10;
    case 4:
        return GridTD70;
    case 5:
    case 6:
    case 7:
        return GridTD25;
    case 8:
    case 9:
        return GridTDK70;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return GridLX55;
    case 16:
    case 17:
        return GridT80;
    default:
        return {};
    }
}

// Entry i of a grid; the formulas run in extended precision.
double GridFrequency(std::span<const TGridRow> grid, int i)
{
    auto next = std::upper_bound(grid.begin(), grid.end(), i,
                                 [](int index, const TGridRow &row) { return index < row.First; });
    const TGridRow &row = *std::prev(next);
    const long double f =
        static_cast<long double>(row.Base) + static_cast<long double>(row.Step) * (i - row.Origin);
    return static_cast<double>(f);
}

// Restores the cursor and the rebuilding flag however the rebuild ends.
class TRebuildScope
{
public:
    explicit TRebuildScope(bool &rebuilding) : FRebuilding(rebuilding)
    {
        BeginBusyCursor();
        FRebuilding = true;
    }
    ~TRebuildScope()
    {
        FRebuilding = false;
        EndBusyCursor();
    }
    TRebuildScope(const TRebuildScope &) = delete;
    TRebuildScope &operator=(const TRebuildScope &) = delete;

private:
    bool &FRebuilding;
};

} // namespace

void TRange::Rebuild()
{
    if (UpdateLock > 0)
        return; // EndUpdate rebuilds once the lock is released
    {
        TRebuildScope scope(Rebuilding);
        // Out-of-range settings are pulled in here rather than refused; the
        // setters keep start <= stop.
        const double minF = DeviceMinFrequency(), maxF = DeviceMaxFrequency();
        const double minP = DeviceMinPower(), maxP = DeviceMaxPower();
        MinFrequency = std::min(std::max(MinFrequency, minF), maxF);
        MaxFrequency = std::min(std::max(MaxFrequency, minF), maxF);
        MinPower = std::min(std::max(MinPower, minP), maxP);
        MaxPower = std::min(std::max(MaxPower, minP), maxP);

        Clear();
        for (int p = 0; p < 2; ++p)
            DropDeembeddingGrid(p);
        for (int p = 0; p < 2; ++p)
            DropEmbeddingGrid(p);
        UpdateFixtureFlags();
        BuildPointList();
        FinishPointList();
    }
    ResetAccumulation();
}

void TRange::BuildPointList()
{
    if (SweepMode == SweepSegm) {
        FPoints.reserve(static_cast<std::size_t>(std::max(TotalSegmentPoints(), 0)));
        std::int32_t ifbw = CommonIFBW;
        double power = OutputPower; // no slope in segment sweeps
        for (const TSegment &segment : Segments) {
            for (std::int32_t k = 0; k < segment.Points; ++k) {
                const double f =
                    segment.Points == 1
                        ? segment.Start
                        : segment.Start + (segment.Stop - segment.Start) * k / (segment.Points - 1);
                if (SegmentListIFBW)
                    ifbw = segment.IFBW;
                if (SegmentListPower)
                    power = segment.Power;
                AppendComputedPoint(f, power, ifbw, k);
            }
        }
        return;
    }

    FPoints.reserve(static_cast<std::size_t>(std::max(NPoints, 0)));
    for (std::int32_t i = 0; i < NPoints; ++i) {
        const double f = PointFrequency(i);
        double power;
        if (SweepMode == SweepPow) {
            // A power sweep steps its power from start to stop at the CW
            // frequency.
            power = NPoints > 1 ? MinPower + (MaxPower - MinPower) * i / (NPoints - 1) : MinPower;
        } else {
            power = OutputPower + (f - MinFrequency) * PowerSlope / 1000;
        }
        // A point whose set-up fails is left out; the others keep their
        // frequencies.
        AppendComputedPoint(f, power, CommonIFBW, i);
    }

    const int model = ConnectedModelIndex();
    if (SweepMode == SweepCal && model >= 11 && model <= 15 && SynthLX55 &&
        SynthLX55->LoVcoWindowsLoaded)
        AppendVcoBoundaryPoints();
}

void TRange::AppendComputedPoint(double f, double power, std::int32_t ifbw, int variant)
{
    // The set-up is computed straight into the new point: a copy of the
    // record per point would cost as much again as writing it.
    TFPoint &p = FPoints.emplace_back(f, power, ifbw);
    ApplySAPointVariant(variant);
    const bool ok = ComputePointSetup(f, p.ActualFrequency, p.Setup, ifbw);
    ClearSAPointVariant();
    if (!ok)
        FPoints.pop_back();
}

void TRange::AppendVcoBoundaryPoints()
{
    // Each measured VCO window edge and the point one synthesizer step
    // below it, whatever the set-up says, so the calibration sees both
    // sides of every switch-over. NPoints keeps the grid size, so that the
    // next rebuild makes the same list instead of a longer one.
    TPointSetup setup;
    double actual = 0;
    for (int w = TT55LoVcoSetup::WindowCount - 1; w >= 0; --w) {
        double f = SynthLX55->LoVcoWindows.Windows[w].Lower;
        for (int k = 0; k < 2; ++k) {
            actual = f;
            (void)ComputePointSetup(f, actual, setup, CommonIFBW);
            AppendPoint(f, OutputPower, CommonIFBW, setup, actual);
            f -= SynthLX55->GetFrequencyTolerance(f);
        }
    }
    SortPointsByFrequency();
}

double TRange::PointFrequency(int i) const
{
    double f = MinFrequency;
    switch (SweepMode) {
    case SweepLin:
        if (NPoints > 1)
            f = MinFrequency + (MaxFrequency - MinFrequency) * i / (NPoints - 1);
        break;
    case SweepLog:
        if (NPoints > 1 && MinFrequency > 0) {
            const long double ratio = static_cast<long double>(MaxFrequency) / MinFrequency;
            f = static_cast<double>(MinFrequency * std::exp2(i * std::log2(ratio) / (NPoints - 1)));
        }
        break;
    case SweepCal: {
        const int model = ConnectedModelIndex();
        const std::span<const TGridRow> grid = CalibrationGrid(model);
        if (grid.empty())
            break;
        f = GridFrequency(grid, i);
        // The measured core edges of a calibrated RF VCO replace two of the
        // listed edge pairs.
        if (model == 16 && (i == 835 || i == 836 || i == 888 || i == 889) && SynthT80 &&
            SynthT80->RfVcoCal && SynthT80->RfVcoCal->IsComplete()) {
            const double edge = SynthT80->RfVcoCal->GetCoreMaxFrequency(i < 888 ? 4 : 5);
            f = (i == 835 || i == 888) ? edge : edge + 1e-7;
        }
        break;
    }
    case SweepPow:
        f = FixedFreq;
        break;
    default:
        break;
    }
    if (f > DeviceMaxFrequency())
        f = DeviceMaxFrequency();
    if (f < DeviceMinFrequency())
        f = DeviceMinFrequency();
    return f;
}

void TRange::SortPointsByFrequency()
{
    std::stable_sort(FPoints.begin(), FPoints.end(),
                     [](const TFPoint &a, const TFPoint &b) { return a.Frequency < b.Frequency; });
}

double TRange::PointDelay(int i) const
{
    if (SweepMode == SweepSegm && SegmentListDelay) {
        std::int64_t total = 0;
        for (const TSegment &segment : Segments) {
            total += segment.Points;
            if (total - 1 >= i)
                return segment.Delay;
        }
    }
    return CommonDelay;
}

namespace
{

void BuildPowerCalibrationPoints(TRange &r, const TRange &source, int repeat, bool keepPower)
{
    r.NPoints = repeat * source.NPoints;
    r.SweepMode = source.SweepMode;
    r.CommonIFBW = source.CommonIFBW;
    r.CommonDelay = source.CommonDelay;
    r.MinFrequency = source.MinFrequency;
    r.MaxFrequency = source.MaxFrequency;
    r.AverageEnabled = source.AverageEnabled;
    r.AverageFactor = source.AverageFactor;
    r.LastPoint = 0;
    r.AverageCount = 0;
    r.Clear();
    // Only the points the source really holds: a source that was never
    // rebuilt has none to repeat.
    const int points = std::min(source.NPoints, source.PointCount());
    for (int i = 0; i < points; ++i) {
        const TFPoint *p = source.Point(i);
        for (int k = 0; k < repeat; ++k)
            r.AppendPoint(p->Frequency, keepPower ? p->Power : 0.0, r.CommonIFBW, p->Setup,
                          p->ActualFrequency);
    }
    r.FinishPointList();
}

} // namespace

void TRange::BuildRepeatedPoints(const TRange &source)
{
    BuildPowerCalibrationPoints(*this, source, 44, false);
}

void TRange::BuildDwellPoints(const TRange &source)
{
    const int model = ConnectedModelIndex();
    BuildPowerCalibrationPoints(*this, source, model == 5 || model == 6 ? 6 : 1, true);
}
