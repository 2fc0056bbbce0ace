// The analysis functions of a trace: their settings, kept in display units
// and set and read in API units, and the run of one function over the whole
// trace or the analysis range, on a remote client's request.

#include "Measurement.h"

#include "ChannelRules.h"
#include "MeasureList.h"

#include <algorithm>
#include <cmath>

namespace
{

enum : int {
    FunctionPtp,
    FunctionStdDev,
    FunctionMean,
    FunctionMax,
    FunctionMin,
    FunctionPeak,
    FunctionAllPeaks,
    FunctionAllTargets
};

// Each search moves on by this fraction of the stimulus axis past what it
// found last.
constexpr double SearchStep = 1e-6;

} // namespace

void TMeasurement::SetAnalysisStart(double x)
{
    const double v = StimulusToDisplay(x);
    if (std::isnan(v) || SameValue(v, AnalysisStart))
        return;
    AnalysisStart = v;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisStop(double x)
{
    const double v = StimulusToDisplay(x);
    if (std::isnan(v) || SameValue(v, AnalysisStop))
        return;
    AnalysisStop = v;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisRangeOn(bool on)
{
    if (on == AnalysisRangeOn)
        return;
    AnalysisRangeOn = on;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisPeakExcursion(double value)
{
    const double v = ResponseToDisplay(value);
    if (std::isnan(v) || SameValue(v, AnalysisPeakExcursion))
        return;
    AnalysisPeakExcursion = v;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisPeakPolarity(int polarity)
{
    if (polarity == AnalysisPeakPolarity)
        return;
    AnalysisPeakPolarity = polarity;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisTarget(double value)
{
    const double v = ResponseToDisplay(value);
    if (std::isnan(v) || SameValue(v, AnalysisTarget))
        return;
    AnalysisTarget = v;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisTransition(int transition)
{
    if (transition == AnalysisTransition)
        return;
    AnalysisTransition = transition;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::SetAnalysisFunction(const QString &keyword)
{
    if (keyword == AnalysisFunction)
        return;
    AnalysisFunction = keyword;
    FList->PropagateAnalysisSettings();
}

void TMeasurement::CopyAnalysisRange(const TMeasurement &source)
{
    AnalysisStart = source.AnalysisStart;
    AnalysisStop = source.AnalysisStop;
    AnalysisRangeOn = source.AnalysisRangeOn;
}

std::pair<double, double> TMeasurement::AnalysisRange() const
{
    if (AnalysisRangeOn)
        return {AnalysisStart, AnalysisStop};
    const int n = static_cast<int>(GetPointCount());
    return {GetStimulus(0), GetStimulus(n - 1)};
}

void TMeasurement::RunAnalysis()
{
    // The text selects the keyword it begins with, letters in any case;
    // none of the keywords begins another, so at most one matches.
    static const char *const keywords[] = {"PTP", "STDEV", "MEAN", "MAX",
                                           "MIN", "PEAK",  "APE",  "ATAR"};
    for (int k = 0; k < 8; ++k) {
        if (!AnalysisFunction.startsWith(QLatin1String(keywords[k]), Qt::CaseInsensitive))
            continue;
        switch (k) {
        case FunctionPeak:
            AnalysisLargestPeak();
            break;
        case FunctionAllPeaks:
            AnalysisAllPeaks();
            break;
        case FunctionAllTargets:
            AnalysisAllTargets();
            break;
        default:
            AnalysisStatistics(k);
            break;
        }
        return;
    }
}

void TMeasurement::AnalysisStatistics(int function)
{
    const bool wantStdDev = function == FunctionStdDev;
    TTraceStatistics r;
    if (AnalysisRangeOn)
        r = GetRangeStatistics(std::min(AnalysisStart, AnalysisStop),
                               std::max(AnalysisStart, AnalysisStop), wantStdDev);
    else
        r = GetTraceStatistics(wantStdDev);
    TComplex entry{0, 0};
    switch (function) {
    case FunctionPtp:
        entry.Re = DisplayToResponse(r.Max - r.Min);
        break;
    case FunctionStdDev:
        entry.Re = DisplayToResponse(r.StdDev);
        break;
    case FunctionMean:
        entry.Re = DisplayToResponse(r.Mean);
        break;
    case FunctionMax:
        entry = {DisplayToResponse(r.Max), DisplayToStimulus(r.MaxStimulus)};
        break;
    default:
        entry = {DisplayToResponse(r.Min), DisplayToStimulus(r.MinStimulus)};
        break;
    }
    AnalysisResults.assign(1, entry);
}

void TMeasurement::AppendPeakEntry(int n)
{
    AnalysisResults.push_back(
        {DisplayToResponse(GetComplex(n).Re), DisplayToStimulus(GetStimulus(n))});
}

void TMeasurement::AnalysisAllPeaks()
{
    AnalysisResults.clear();
    const auto [start, stop] = AnalysisRange();
    const double excursion = AnalysisPeakExcursion;
    // Each search starts a little past the last peak found. Where that step
    // does not get past it (a trace whose stimuli are all equal, a step
    // below the resolution of a double) the same peak would come back for
    // ever: the run ends as soon as a search does not move past the
    // position taken last, and after one entry per point at most.
    const std::size_t most = GetPointCount();
    double taken = -1;
    auto indexAt = [this](double f) { return FindPointIndex(FractionToStimulus(f)); };
    if (AnalysisPeakPolarity == 0 || AnalysisPeakPolarity == 1) {
        const bool positive = AnalysisPeakPolarity == 0;
        double f = 0;
        while (AnalysisResults.size() < most) {
            if (!FindPeakRight(positive, f, excursion, start, stop) || !(f > taken))
                break;
            taken = f;
            const int n = indexAt(f);
            f += SearchStep;
            AppendPeakEntry(n);
        }
    } else if (AnalysisPeakPolarity == 2) {
        // The positive and the negative peaks, merged in stimulus order.
        double fp = 0;
        double fn = 0;
        while (AnalysisResults.size() < most) {
            const bool hasPositive = FindPeakRight(true, fp, excursion, start, stop);
            const bool hasNegative = FindPeakRight(false, fn, excursion, start, stop);
            if (!hasPositive && !hasNegative)
                break;
            const bool takePositive = hasPositive && (!hasNegative || fp < fn);
            const double f = takePositive ? fp : fn;
            if (!(f > taken))
                break;
            taken = f;
            const int n = indexAt(f);
            fp = fn = f + SearchStep;
            AppendPeakEntry(n);
        }
    }
}

void TMeasurement::AnalysisLargestPeak()
{
    AnalysisAllPeaks();
    if (AnalysisResults.empty())
        return;
    const double sign = AnalysisPeakPolarity == 1 ? -1 : 1;
    TComplex best = AnalysisResults.front();
    for (const TComplex &entry : AnalysisResults) {
        if (sign * entry.Re > sign * best.Re)
            best = entry;
    }
    AnalysisResults.assign(1, best);
}

void TMeasurement::AnalysisAllTargets()
{
    AnalysisResults.clear();
    const int n = static_cast<int>(GetPointCount());
    const auto [start, stop] = AnalysisRange();
    const double step = (GetStimulus(n - 1) - GetStimulus(0)) * SearchStep;
    const double value = DisplayToResponse(AnalysisTarget);
    // As for the peaks: a step that does not get past the crossing found
    // last (all stimuli equal gives a step of 0) ends the run.
    const std::size_t most = GetPointCount();
    double x = start;
    bool found = false;
    double taken = 0;
    while (AnalysisResults.size() < most) {
        if (!FindTargetRight(AnalysisTransition, x, AnalysisTarget, start, stop))
            break;
        if (found && !(x > taken))
            break;
        found = true;
        taken = x;
        AnalysisResults.push_back({value, DisplayToStimulus(x)});
        x += step;
    }
}
