// The limit-line and ripple-limit tests of a channel's active trace: the
// switches, the segment tables as number lists, the limit line's offsets,
// pass or fail and the reports. The tables keep display units; the lists
// carry client units.

#include "ScpiHandlers.h"

#include "LimitLine.h"
#include "Measurement.h"

#include <cmath>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// Type codes on the interface (0 off, 1 upper, 2 lower) and in the table
// (0 off, 1 lower, 2 upper) swap upper and lower.
int LimitTypeOfCode(int code)
{
    return code == 1 ? LimitMax : code == 2 ? LimitMin : LimitOff;
}
int CodeOfLimitType(int type)
{
    return type == LimitMax ? 1 : type == LimitMin ? 2 : 0;
}

// The segment count of a table list of width reals per segment, when the
// list is well formed and every type code (the segment's first real) is at
// most maxCode; -1 otherwise. Checked whole before the table changes.
long long SegmentsOfList(const std::vector<double> &list, std::size_t width, int maxCode)
{
    if (list.empty())
        return -1;
    const double n = std::trunc(list[0]);
    if (!(n >= 0) || n * static_cast<double>(width) + 1 != static_cast<double>(list.size()))
        return -1;
    // More segments than a table file may hold are refused as well: every
    // segment setter evaluates the line again.
    if (n > MaxLimitSegments)
        return -1;
    const auto count = static_cast<long long>(n);
    for (long long i = 0; i < count; ++i) {
        const double code = std::trunc(list[1 + static_cast<std::size_t>(i) * width]);
        if (!(code >= 0 && code <= maxCode))
            return -1;
    }
    return count;
}

void SetLimitTable(TMeasurement &t, const std::vector<double> &list, long long count)
{
    TLimitLine &line = *t.LimitLine;
    line.Clear();
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(k);
        const double *s = list.data() + 1 + static_cast<std::size_t>(k) * 5;
        line.InsertSegment(std::max(0, line.SegmentCount() - 1));
        line.SetLimitType(i, LimitTypeOfCode(static_cast<int>(std::trunc(s[0]))));
        line.SetBegArgument(i, t.StimulusToDisplay(s[1]));
        line.SetEndArgument(i, t.StimulusToDisplay(s[2]));
        line.SetBegValue(i, t.ResponseToDisplay(s[3]));
        line.SetEndValue(i, t.ResponseToDisplay(s[4]));
    }
}

void SetRippleTable(TMeasurement &t, const std::vector<double> &list, long long count)
{
    TRippleLine &line = *t.RippleLine;
    line.Clear();
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(k);
        const double *s = list.data() + 1 + static_cast<std::size_t>(k) * 4;
        line.InsertSegment(std::max(0, line.SegmentCount() - 1));
        line.SetRippleType(i, static_cast<int>(std::trunc(s[0])));
        line.SetBegArgument(i, t.StimulusToDisplay(s[1]));
        line.SetEndArgument(i, t.StimulusToDisplay(s[2]));
        line.SetRippleLimit(i, t.ResponseToDisplay(s[3]));
    }
}

// "LIMit:REPort:ALL?": per point its stimulus, the result (-1 untested,
// 1 within, 0 beyond the limit) and the upper and lower limit there.
void LimitReportAll(const TMeasurement &t, std::vector<double> &out)
{
    const int n = static_cast<int>(t.GetPointCount());
    out.assign(4 * static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        out[4 * static_cast<std::size_t>(i)] = t.DisplayToStimulus(t.GetStimulus(i));
        out[4 * static_cast<std::size_t>(i) + 1] = -1;
    }
    const TLimitLine &line = *t.LimitLine;
    for (int s = 0; s < line.SegmentCount(); ++s) {
        const int type = line.GetLimitType(s);
        if (type == LimitOff)
            continue;
        const double x0 = line.GetOffsetBegArgument(s), x1 = line.GetOffsetEndArgument(s);
        const double y0 = line.GetOffsetBegValue(s), y1 = line.GetOffsetEndValue(s);
        const int b = t.FindPointIndex(x0), e = t.FindPointIndex(x1);
        for (int i = std::max(b, 0); i < e && i < n; ++i) {
            const double limit = y0 + (t.GetStimulus(i) - x0) / (x1 - x0) * (y1 - y0);
            const double value = t.GetValue(i);
            double *record = out.data() + 4 * static_cast<std::size_t>(i);
            if (type == LimitMax) {
                record[2] = t.DisplayToResponse(limit);
                record[1] = value <= limit ? 1 : 0;
            } else {
                record[3] = t.DisplayToResponse(limit);
                record[1] = value >= limit ? 1 : 0;
            }
        }
    }
}

} // namespace

void RunLimit(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    const TTraceCommand traceCommand(c, row, command);

    switch (h) {
    case TH::LimState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetLimitTest(on); });
        break;
    case TH::LimStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.LimitTest); });
        break;
    case TH::LimDisplay:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetShowLimit(on); });
        break;
    case TH::LimDisplayQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.ShowLimit); });
        break;
    case TH::LimData:
    case TH::RlimData: {
        TMeasurement *t = SelectTrace(c, row, command);
        if (!t || !c.ReadRealList(p0, c.Work1))
            return;
        const bool limit = h == TH::LimData;
        // The whole list is checked before the table is cleared: a refused
        // list leaves table and offsets as they were.
        const long long count = SegmentsOfList(c.Work1, limit ? 5 : 4, limit ? 2 : 1);
        if (count < 0) {
            c.ReportError(ScpiCode::InvalidLimitData);
            return;
        }
        if (limit)
            SetLimitTable(*t, c.Work1, count);
        else
            SetRippleTable(*t, c.Work1, count);
        break;
    }
    case TH::LimDataQ:
        traceCommand.Query([&](TMeasurement &t) {
            const TLimitLine &line = *t.LimitLine;
            std::vector<double> &out = c.Work1;
            out.assign(1, line.SegmentCount());
            for (int i = 0; i < line.SegmentCount(); ++i)
                out.insert(out.end(), {double(CodeOfLimitType(line.GetLimitType(i))),
                                       t.DisplayToStimulus(line.GetBegArgument(i)),
                                       t.DisplayToStimulus(line.GetEndArgument(i)),
                                       t.DisplayToResponse(line.GetBegValue(i)),
                                       t.DisplayToResponse(line.GetEndValue(i))});
            c.AppendDataBlock(out);
        });
        break;
    case TH::LimOffsetStim:
        traceCommand.Number([](TMeasurement &t, double v) {
            t.LimitLine->SetStimulusOffset(t.StimulusToDisplay(v));
        });
        break;
    case TH::LimOffsetStimQ:
        traceCommand.Query([&](TMeasurement &t) {
            c.AppendReal(t.DisplayToStimulus(t.LimitLine->StimulusOffset));
        });
        break;
    case TH::LimOffsetAmpl:
        traceCommand.Number([](TMeasurement &t, double v) {
            t.LimitLine->SetResponseOffset(t.ResponseToDisplay(v));
        });
        break;
    case TH::LimOffsetAmplQ:
        traceCommand.Query([&](TMeasurement &t) {
            c.AppendReal(t.DisplayToResponse(t.LimitLine->ResponseOffset));
        });
        break;
    case TH::LimFailQ:
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendBool(t.LimitTest && !t.LimitLine->IsPassed()); });
        break;
    case TH::LimReportQ:
        traceCommand.Query([&](TMeasurement &t) {
            const TLimitLine &line = *t.LimitLine;
            c.Work1.resize(static_cast<std::size_t>(line.GetFailCount()));
            for (int k = 0; k < line.GetFailCount(); ++k)
                c.Work1[static_cast<std::size_t>(k)] =
                    t.DisplayToStimulus(t.GetStimulus(line.GetFailPoint(k)));
            c.AppendRealList(c.Work1);
        });
        break;
    case TH::LimPointsQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendInt(t.LimitLine->GetFailCount()); });
        break;
    case TH::LimAllQ:
        traceCommand.Query([&](TMeasurement &t) {
            LimitReportAll(t, c.Work1);
            c.AppendRealList(c.Work1);
        });
        break;
    case TH::RlimState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetRippleTest(on); });
        break;
    case TH::RlimStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.RippleTest); });
        break;
    case TH::RlimLine:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetShowRippleLimit(on); });
        break;
    case TH::RlimLineQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.ShowRippleLimit); });
        break;
    case TH::RlimValue: {
        int index = 0;
        if (ReadChoice(c, p0, index))
            SelectTrace(c, row, command);
        break;
    }
    case TH::RlimValueQ:
        traceCommand.Query([&](TMeasurement &) { c.AppendText("OFF"); });
        break;
    case TH::RlimDataQ:
        traceCommand.Query([&](TMeasurement &t) {
            const TRippleLine &line = *t.RippleLine;
            std::vector<double> &out = c.Work1;
            out.assign(1, line.SegmentCount());
            for (int i = 0; i < line.SegmentCount(); ++i)
                out.insert(out.end(), {line.GetRippleType(i) != 0 ? 1.0 : 0.0,
                                       t.DisplayToStimulus(line.GetBegArgument(i)),
                                       t.DisplayToStimulus(line.GetEndArgument(i)),
                                       t.DisplayToResponse(line.GetRippleLimit(i))});
            c.AppendDataBlock(out);
        });
        break;
    case TH::RlimFailQ:
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendBool(t.RippleTest && !t.RippleLine->IsPassed()); });
        break;
    case TH::RlimReportQ:
        traceCommand.Query([&](TMeasurement &t) {
            const TRippleLine &line = *t.RippleLine;
            std::vector<double> &out = c.Work1;
            out.assign(1, 0.0);
            for (int i = 0; i < line.SegmentCount(); ++i) {
                if (line.GetRippleType(i) != RippleOn)
                    continue;
                const double ripple = line.GetMaxValue(i) - line.GetMinValue(i);
                out.insert(out.end(), {double(i + 1), t.DisplayToResponse(ripple),
                                       line.GetRippleLimit(i) < ripple ? 1.0 : 0.0});
                out[0] += 1;
            }
            c.AppendDataBlock(out);
        });
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
