// Auto port extension: an open and/or a short at the end of a fixture on
// port 1 is measured with a copy of the active channel (its user
// calibration applied, its port extension off); the slope of the unwrapped
// reflection phase over a span gives the round-trip delay, the reflection
// level the loss. Apply writes half of them (one way) into the active
// channel's port extension settings.

#include "CalibratorDM.h"

#include "Calibr.h"
#include "CalibratorHost.h"
#include "CalibratorScanner.h"
#include "ChannelRules.h"
#include "Exceptions.h"
#include "FStorage.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "Range.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr int MethodCurrentSpan = 0;
constexpr int MethodUserSpan = 1;
constexpr int MethodActiveMarker = 2;
constexpr int InvalidExtensionMethod = 223;
constexpr int ResultDigits = 6;

bool IsZeroReading(TComplex z)
{
    return std::fabs(z.Re) <= 1e-12 && std::fabs(z.Im) <= 1e-12;
}

TComplex Reflection(const TRange &m, int i)
{
    return m.Point(i)->Measured[0][0];
}

double ReturnLossDb(const TRange &m, int i)
{
    return -20.0 * std::log10(ComplexAbs(Reflection(m, i)));
}

// The least-squares line of the procedure: intercept first, the slope from
// it, both 0 where their denominator vanishes.
double FitSlope(const std::vector<double> &x, const std::vector<double> &y)
{
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n)
        return 0.0;
    double sx = 0, sxx = 0, sxy = 0, sy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sx += x[k];
        sxx += x[k] * x[k];
        sxy += x[k] * y[k];
        sy += y[k];
    }
    const double d = static_cast<double>(n) * sxx - sx * sx;
    const double a = IsZeroValue(d) ? 0.0 : (sxx * sy - sx * sxy) / d;
    return IsZeroValue(sxx) ? 0.0 : (sxy - sx * a) / sxx;
}

// What one standard gives: the round-trip delay (s), the two loss
// frequencies (MHz) with their return losses (dB), and the return loss of
// the lowest point.
struct TExtensionResult {
    double Delay = 0;
    double FreqA = 0;
    double LossA = 0;
    double FreqB = 0;
    double LossB = 0;
    double LossDc = 0;
};

} // namespace

void TCalibrator::SetAutoExtensionMethod(int method)
{
    if (method == AutoExtMethod)
        return;
    AutoExtMethod = method;
    ClearAutoExtension();
}

void TCalibrator::SetAutoExtensionStart(double mhz)
{
    if (SameValue(mhz, AutoExtUserStart))
        return;
    AutoExtUserStart = mhz;
    FireEvent(OnChange, this);
}

void TCalibrator::SetAutoExtensionStop(double mhz)
{
    if (SameValue(mhz, AutoExtUserStop))
        return;
    AutoExtUserStop = mhz;
    FireEvent(OnChange, this);
}

void TCalibrator::SetAutoExtensionIncludeLoss(bool value)
{
    if (value == AutoExtIncludeLoss)
        return;
    AutoExtIncludeLoss = value;
    FireEvent(OnChange, this);
}

void TCalibrator::SetAutoExtensionAdjustMismatch(bool value)
{
    if (value == AutoExtAdjMismatch)
        return;
    AutoExtAdjMismatch = value;
    FireEvent(OnChange, this);
}

QString TCalibrator::AutoExtensionMethodKeyword() const
{
    switch (AutoExtMethod) {
    case MethodCurrentSpan:
        return QStringLiteral("CSPN");
    case MethodUserSpan:
        return QStringLiteral("USPN");
    case MethodActiveMarker:
        return QStringLiteral("AMKR");
    default:
        return {};
    }
}

void TCalibrator::SetAutoExtensionMethodByKeyword(const QString &text)
{
    const std::pair<const char *, int> keywords[] = {
        {"CSPN", MethodCurrentSpan}, {"AMKR", MethodActiveMarker}, {"USPN", MethodUserSpan}};
    for (const auto &[keyword, method] : keywords)
        if (text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive)) {
            SetAutoExtensionMethod(method);
            return;
        }
    throw EAbort(QStringLiteral("Invalid extension method specifier"), InvalidExtensionMethod);
}

void TCalibrator::ClearAutoExtension()
{
    TFObject::Destroy(AutoExtOpen);
    AutoExtOpen = nullptr;
    TFObject::Destroy(AutoExtShort);
    AutoExtShort = nullptr;
    FireEvent(OnChange, this);
}

bool TCalibrator::MeasureAutoExtensionOpen()
{
    return MeasureAutoExtension(AutoExtOpen);
}

bool TCalibrator::MeasureAutoExtensionShort()
{
    return MeasureAutoExtension(AutoExtShort);
}

bool TCalibrator::MeasureAutoExtension(TRange *&slot)
{
    if (!FHost || !FScanner)
        return false;
    if (FHost->CancelRunningCalibration())
        return false;
    if (!FScanner->IsConnected())
        return false;
    const int view = FHost->GetActiveView();
    TRange *active = FHost->GetRange(view);
    if (!active)
        return false;
    if (AutoExtMethod == MethodActiveMarker && !FHost->HasActiveMarker())
        FHost->AddMarker();

    // The wait window leaves its own sweep-done callback behind when it is
    // cancelled; the user's comes back whatever happens.
    const TNotifyEvent sweepDone = FScanner->GetSweepDoneCallback();
    FScanner->SetSweepDoneCallback(nullptr);
    FScanner->Stop();
    FScanner->SuspendRanges();
    bool measured = false;
    const auto restore = [&] {
        CalSweepState = 0;
        FScanner->Stop();
        if (!measured) {
            TFObject::Destroy(slot);
            slot = nullptr;
        } else if (slot) {
            slot->SetActive(false);
        }
        FScanner->SetSweepDoneCallback(sweepDone);
        FScanner->ResumeRanges();
        FScanner->RebuildScanList();
        FScanner->Start(0);
    };
    try {
        if (!slot)
            slot = TFObject::Create<TRange>(FScanner->ChannelOwner(), *active);
        const TCalibr *calibration = FHost->GetCalibration(view);
        slot->InterpolateCalibration(calibration ? calibration->GetCalRange() : nullptr);
        slot->SetPortExtensionsEnabled(false);
        slot->SetActive(true);
        FScanner->RebuildScanList();
        // After the rebuild, which would cancel it.
        CalSweepState = 1;
        measured = FHost->WaitExecute(Translate(QStringLiteral("Auto Port Extension")), false);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    FireEvent(OnChange, this);
    return measured;
}

void TCalibrator::ApplyAutoExtension()
{
    if (!FHost || (!AutoExtOpen && !AutoExtShort))
        return;
    TRange *active = FHost->GetRange(FHost->GetActiveView());
    if (!active)
        return;
    const bool marker = AutoExtMethod == MethodActiveMarker;
    if (marker && !FHost->HasActiveMarker())
        return;

    const auto evaluate = [&](const TRange &m, bool isShort, TExtensionResult &r) {
        const int n = m.PointCount();
        // A span needs two points; with fewer nothing can be derived.
        if (n < 2)
            return false;
        double f1 = 0, f2 = 0, markerFrequency = 0;
        if (marker) {
            markerFrequency = FHost->ActiveMarkerFrequency();
            f1 = markerFrequency - 0.1 * m.Span();
            f2 = markerFrequency + 0.1 * m.Span();
        } else if (AutoExtMethod == MethodUserSpan) {
            f1 = AutoExtUserStart;
            f2 = AutoExtUserStop;
        } else {
            f1 = m.Point(0)->Frequency;
            f2 = m.Point(n - 1)->Frequency;
        }
        if (f1 > f2)
            std::swap(f1, f2);
        const int i1 = m.FindInterval(f1);
        int i2 = m.FindInterval(f2);
        if (i1 == i2)
            i2 = i2 < n - 1 ? i2 + 1 : i1 - 1;

        if (marker) {
            r.FreqA = r.FreqB = (f1 + f2) / 2;
            r.LossDc = 0;
        } else {
            r.FreqA = f1 + (f2 - f1) / 4;
            r.FreqB = f2 - (f2 - f1) / 4;
            r.LossDc = ReturnLossDb(m, 0);
        }
        r.LossA = ReturnLossDb(m, m.FindInterval(r.FreqA));
        r.LossB = ReturnLossDb(m, m.FindInterval(r.FreqB));

        // The unwrapped phase over the span, against frequency in Hz.
        std::vector<double> x, y;
        for (int k = 0; k < i2 - i1 + 1; ++k) {
            const int i = i1 + k;
            x.push_back(m.Point(i)->Frequency * 1e6);
            const TComplex z = Reflection(m, i);
            if (k == 0) {
                y.push_back(IsZeroReading(z) ? 0.0 : std::atan2(z.Im, z.Re));
                continue;
            }
            const TComplex prev = Reflection(m, i - 1);
            double d = std::atan2(prev.Im, prev.Re) - std::atan2(z.Im, z.Re);
            if (d > std::numbers::pi)
                d -= TwoPi;
            else if (d < -std::numbers::pi)
                d += TwoPi;
            if (IsZeroReading(prev) || IsZeroReading(z))
                d = 0;
            y.push_back(y.back() + d);
        }
        double tau = FitSlope(x, y) / TwoPi;
        if (marker && !x.empty()) {
            // The phase at the span's first point brought back to the
            // nearest whole turn: the delay that explains it exactly.
            const double theta = std::remainder(tau * TwoPi * x[0] + y[0], TwoPi);
            tau -= theta / (TwoPi * x[0]);
            // A short reflects with a half turn more than an open.
            if (isShort)
                tau -= std::numbers::pi / (TwoPi * markerFrequency * 1e6);
        }
        r.Delay = tau;
        return true;
    };

    TExtensionResult open, shrt;
    if (AutoExtOpen && !evaluate(*AutoExtOpen, false, open))
        return;
    if (AutoExtShort && !evaluate(*AutoExtShort, true, shrt))
        return;
    const bool both = AutoExtOpen && AutoExtShort;
    const TExtensionResult &j = AutoExtShort ? shrt : open;
    const auto combine = [&](double TExtensionResult::*field) {
        return RoundToDigits(ResultDigits, both ? (open.*field + shrt.*field) / 4 : j.*field / 2);
    };
    const auto round = [](double v) { return RoundToDigits(ResultDigits, v); };

    // A value that is no number is not written: it would poison every
    // corrected point of the channel.
    const double delay = combine(&TExtensionResult::Delay);
    if (std::isfinite(delay)) {
        active->SetPortExtension(0, delay);
        active->SetPortExtensionsEnabled(true);
    }
    if (AutoExtIncludeLoss) {
        const double lossA = combine(&TExtensionResult::LossA);
        if (std::isfinite(lossA) && std::isfinite(j.FreqA)) {
            active->SetExtFreq1(round(j.FreqA));
            active->SetExtLoss1(lossA);
            active->SetExtLoss1Enabled(true);
        }
        if (marker) {
            active->SetExtLoss2Enabled(false);
        } else {
            const double lossB = combine(&TExtensionResult::LossB);
            if (std::isfinite(lossB) && std::isfinite(j.FreqB)) {
                active->SetExtFreq2(round(j.FreqB));
                active->SetExtLoss2(lossB);
                active->SetExtLoss2Enabled(true);
            }
        }
    }
    if (AutoExtAdjMismatch) {
        const double lossDc = combine(&TExtensionResult::LossDc);
        if (std::isfinite(lossDc))
            active->SetExtLossAtDC(lossDc);
    }
    ClearAutoExtension();
}
