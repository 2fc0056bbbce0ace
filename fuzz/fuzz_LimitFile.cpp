// Limit and ripple table files come from the user's disk and from remote
// clients: whatever they hold, reading them must give tables of at most
// 10000 segments of finite numbers, which evaluate on a trace without
// faults, and which write and read back unchanged.

#include "FastIni.h"
#include "Formats.h"
#include "FuzzTraceChannel.h"
#include "LimitLine.h"
#include "MeasureList.h"
#include "Measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

const QString LimitSection = QStringLiteral("LimitLineData");
const QString RippleSection = QStringLiteral("RippleLineData");

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The store writes 15 significant digits: a number read with more comes
// back rounded, one beyond the double range near its ends may not come
// back at all.
bool Close(double a, double b)
{
    const double m = std::max(std::fabs(a), std::fabs(b));
    return a == b || std::fabs(a - b) <= 1e-13 * m || m > 1e300 || m < 1e-290;
}

bool SameLimit(const TLimitLine &a, const TLimitLine &b)
{
    if (!Close(a.StimulusOffset, b.StimulusOffset) || !Close(a.ResponseOffset, b.ResponseOffset) ||
        a.SegmentCount() != b.SegmentCount())
        return false;
    for (int i = 0; i < a.SegmentCount(); ++i) {
        if (!Close(a.GetBegArgument(i), b.GetBegArgument(i)) ||
            !Close(a.GetEndArgument(i), b.GetEndArgument(i)) ||
            !Close(a.GetBegValue(i), b.GetBegValue(i)) ||
            !Close(a.GetEndValue(i), b.GetEndValue(i)) || a.GetLimitType(i) != b.GetLimitType(i))
            return false;
    }
    return true;
}

bool SameRipple(const TRippleLine &a, const TRippleLine &b)
{
    if (a.SegmentCount() != b.SegmentCount())
        return false;
    for (int i = 0; i < a.SegmentCount(); ++i) {
        if (!Close(a.GetBegArgument(i), b.GetBegArgument(i)) ||
            !Close(a.GetEndArgument(i), b.GetEndArgument(i)) ||
            !Close(a.GetRippleLimit(i), b.GetRippleLimit(i)) ||
            a.GetRippleType(i) != b.GetRippleType(i))
            return false;
    }
    return true;
}

} // namespace

// Two traces for every input: one reads the file, the other reads what the
// first writes back.
struct TFuzzTraces : TFuzzChannel {
    TFuzzTraces()
    {
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(MeasS11, FormatMlog);
        List->AddMeasurement(MeasS21, FormatMlog);
        std::vector<TComplex> data(21);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = {i % 3 ? -10.0 * double(i) : 5.0, 0};
        List->GetItem(0)->SetFormattedData(data);
    }

    TMeasureList *List = nullptr;
};

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzTraces channel;
    TMeasurement &trace = *channel.List->GetItem(0);
    TMeasurement &copy = *channel.List->GetItem(1);

    TFastIni ini{QString()};
    ini.Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TLimitLine &limit = *trace.LimitLine;
    TRippleLine &ripple = *trace.RippleLine;
    limit.Load(ini, LimitSection);
    ripple.Load(ini, RippleSection);

    Check(limit.SegmentCount() <= MaxLimitSegments && ripple.SegmentCount() <= MaxLimitSegments);
    Check(std::isfinite(limit.StimulusOffset) && std::isfinite(limit.ResponseOffset));
    for (const TLimitSegment &s : limit.Segments)
        Check(std::isfinite(s.BegArgument) && std::isfinite(s.EndArgument) &&
              std::isfinite(s.BegValue) && std::isfinite(s.EndValue));
    for (const TRippleSegment &s : ripple.Segments)
        Check(std::isfinite(s.BegArgument) && std::isfinite(s.EndArgument) &&
              std::isfinite(s.RippleLimit));

    limit.Evaluate();
    ripple.Evaluate();
    for (int k = 0; k < limit.GetFailCount(); ++k)
        Check(limit.GetFailPoint(k) >= 0 && limit.GetFailPoint(k) < 21 &&
              (k == 0 || limit.GetFailPoint(k) > limit.GetFailPoint(k - 1)));
    for (int k = 0; k < ripple.GetFailCount(); ++k)
        Check(ripple.GetFailPoint(k) >= 0 && ripple.GetFailPoint(k) < 21);

    TFastIni out{QString()};
    limit.Save(out, LimitSection);
    ripple.Save(out, RippleSection);
    copy.LimitLine->Load(out, LimitSection);
    copy.RippleLine->Load(out, RippleSection);
    Check(SameLimit(limit, *copy.LimitLine) && SameRipple(ripple, *copy.RippleLine));
    return 0;
}
