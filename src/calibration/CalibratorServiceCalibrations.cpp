// The service calibrations the scanner runs at connection: the LO windows of
// the LX55 board and the IF corrections. Both sweep a private channel while
// the user's channels are suspended, and put the channels back however the
// sweep ended; neither restarts the sweep (the connect sequence does).

#include "CalibratorDM.h"

#include "CalibratorChannelRun.h"
#include "CalibratorHost.h"
#include "CalibratorScanner.h"
#include "CurveFit.h"
#include "DeviceDM.h"
#include "FStorage.h"
#include "Range.h"
#include "SynthezLX55.h"

#include <cmath>
#include <vector>

namespace
{

constexpr int LoSegmentPoints = 210;
constexpr int LoSlopeDivisor = 42;
// Half the width of a measured window, MHz.
constexpr double LoWindowHalfWidth = 40.0;
// A slope break counts when it stands out this far from the mean slope.
constexpr double LoBreakRatio = 2.0;

// The slope break of the points first .. first + count + width - 2: lines
// are fitted to each run of width points, and the run whose slope differs
// most from the mean of all runs gives the frequency of its middle point.
// False when no run stands out at all.
bool FindSlopeBreak(const TRange &channel, int first, int count, int width, double &frequency,
                    bool &valid)
{
    std::vector<double> slopes;
    std::vector<double> x(static_cast<std::size_t>(width)), y(x.size());
    double sum = 0;
    for (int i = first; i < first + count; ++i) {
        for (int k = 0; k < width; ++k) {
            const TFPoint *p = channel.Point(i + k);
            x[static_cast<std::size_t>(k)] = p->Frequency;
            y[static_cast<std::size_t>(k)] = p->ReceiverA.Re;
        }
        double intercept = 0, slope = 0;
        LinearFit(x, y, intercept, slope);
        slopes.push_back(slope);
        sum += slope;
    }
    const double mean = sum / count;
    double largest = 0;
    bool found = false;
    for (int k = 0; k < count; ++k) {
        const double difference = std::fabs(slopes[static_cast<std::size_t>(k)] - mean);
        if (difference > largest) {
            largest = difference;
            frequency = channel.Point(first + k + width / 2)->Frequency;
            found = true;
        }
    }
    valid = found && largest / std::fabs(mean) > LoBreakRatio;
    return found;
}

// The sums of the two halves of a sample list (an odd last sample left out)
// and their ratio, which stays zero when the second half sums to zero.
std::complex<double> HalvesRatio(const std::vector<std::complex<double>> &samples,
                                 std::complex<double> &first)
{
    const std::size_t h = samples.size() / 2;
    std::complex<double> second;
    first = {};
    for (std::size_t k = 0; k < h; ++k) {
        first += samples[k];
        second += samples[h + k];
    }
    if (std::fabs(second.real()) <= 1e-12 && std::fabs(second.imag()) <= 1e-12)
        return {};
    return first / second;
}

} // namespace

void TCalibrator::CalibrateLo()
{
    const int model = ModelIndex();
    if (model < 11 || model > 15 || !SynthLX55 || !FHost || !FScanner)
        return;
    if (Device && Device->DemoMode)
        return;

    TCalibratorChannelRun run(*FScanner, false, {[this] { FScanner->ReinitRanges(); }});
    SynthLX55->ResetVcoBoundaryWindows();
    const TT55LoVcoSetup::TWindow upper = SynthLX55->LoVcoWindows.Windows[6];
    const TT55LoVcoSetup::TWindow lower = SynthLX55->LoVcoWindows.Windows[5];
    TRange *channel = run.Channel;
    channel->BeginUpdate();
    channel->ResetSegments();
    while (channel->SegmentCount() < 2)
        if (!channel->InsertSegment(channel->SegmentCount() - 1))
            break;
    if (channel->SegmentCount() >= 2) {
        channel->SetSegmentStop(1, upper.Upper);
        channel->SetSegmentStart(1, upper.Lower);
        channel->SetSegmentPoints(1, LoSegmentPoints);
        channel->SetSegmentStop(0, lower.Upper);
        channel->SetSegmentStart(0, lower.Lower);
        channel->SetSegmentPoints(0, LoSegmentPoints);
    }
    channel->SetSweepType(SweepSegm);
    channel->SetIFBandwidth(300);
    channel->EndUpdate();
    channel->SetChannelCorrectionActive(false);
    channel->LoCalibrationMode = true;
    channel->SetActive(true);
    FScanner->RebuildScanList();
    if (!FHost->RunCalibrationSweep(QString(), false))
        return;

    const int n = channel->PointCount();
    const int width = n / LoSlopeDivisor;
    const int half = n / 2;
    // Too few points for runs of two or more in each half: nothing to
    // evaluate, the default windows stay.
    if (width < 2 || half - width < 1)
        return;
    double f0 = 0, f1 = 0;
    bool valid0 = false, valid1 = false;
    if (!FindSlopeBreak(*channel, 0, half - width, width, f0, valid0) ||
        !FindSlopeBreak(*channel, half, n - width - half, width, f1, valid1))
        return;

    TT55LoVcoSetup windows;
    const auto window = [](double f, double divisor) {
        return TT55LoVcoSetup::TWindow{
            TRange::SynthLX55ActualFrequency((f - LoWindowHalfWidth) / divisor),
            TRange::SynthLX55ActualFrequency((f + LoWindowHalfWidth) / divisor)};
    };
    windows.Windows[0] = window(f1, 6);
    windows.Windows[1] = window(f0, 3);
    windows.Windows[2] = window(f1, 3);
    windows.Windows[3] = window(f0, 2);
    windows.Windows[4] = window(f1, 2);
    windows.Windows[5] = window(f0, 1);
    windows.Windows[6] = window(f1, 1);
    windows.UpdateCrc();
    SynthLX55->LoVcoWindows = windows;
    SynthLX55->LoVcoWindowsLoaded = valid0 && valid1;
}

void TCalibrator::CalibrateIf()
{
    if (HasIfCalibration(false) || !FHost || !FScanner)
        return;
    if (Device && Device->DemoMode)
        return;

    TCalibratorChannelRun run(*FScanner, true, {[this] {
                                  RawSamples1.clear();
                                  RawSamples2.clear();
                                  CollectingRawSamples = false;
                                  FScanner->SetExclusiveMode(false);
                              }});
    FScanner->SetExclusiveMode(true);
    TRange *channel = run.Channel;
    channel->BuildReceiverServicePoints();
    channel->SetActive(true);
    FScanner->RebuildScanList();
    IfCalFactor1 = {};
    IfCalFactor2 = {};
    CollectingRawSamples = true;
    if (!FHost->RunCalibrationSweep(QString(), false))
        return;

    std::complex<double> s1, s1b;
    IfCalFactor1 = HalvesRatio(RawSamples1, s1);
    IfCalFactor2 = HalvesRatio(RawSamples2, s1b);
    // The second receiver must not read weaker than the first, or the
    // sweep did not see the signal it calibrates on.
    if (std::abs(s1b) / std::abs(s1) >= 1.0)
        SaveIfCalibration();
}
