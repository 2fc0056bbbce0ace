// The stimulus commands of a channel: frequencies, points, sweep type,
// per-point delay, averaging, IF bandwidth, the segment table, output power
// and power sweep, the source-power correction switch, the reference
// oscillator and the frequency-offset vocabulary. The channel model keeps
// MHz and ms, clients speak Hz and s.

#include "ScpiHandlers.h"

#include "CalibratorDM.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "Range.h"
#include "ScannerUnit.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// The row's suffixes; false with the selector's code reported.
bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    // Must succeed before SelectedRange is used, because the range is the one these suffixes
    // picked.
    return c.SelectSuffixes(row, command.Suffixes);
}

// Shape S with a number: the parameter, then the suffixes, then the setter
// with the converted value.
template <class F>
void SetNumber(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command, double scale,
               F setter)
{
    double v = 0;
    // The order decides which error the client gets: a bad number stops here and the suffixes are
    // not looked at. In both failures the channel stays untouched.
    if (!ReadNumber(c, command.Params[0], v) || !Select(c, row, command))
        return;
    // The scale turns client units into model units: 2500000 Hz with 1e-6 reaches the setter as
    // 2.5 MHz.
    setter(SelectedRange(c), v * scale);
}

// Shape Q with a real.
template <class F>
void QueryReal(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command, F getter)
{
    if (!Select(c, row, command))
        return;
    // There is no scale argument here, so each getter converts back by itself and must undo the
    // factor its setter command used.
    c.AppendReal(getter(SelectedRange(c)));
}

// MINimum and MAXimum pick the smallest and the largest bandwidth the
// channel allows; other values are cut to whole Hz within the int range.
std::int32_t BandwidthOf(const ScpiParam &p, double hz)
{
    // The keyword arrives as a choice, 0 for the minimum and another index for the maximum, and hz
    // is then ignored. The cast drops a fraction of the device limit.
    if (p.Kind == KindChoice)
        return static_cast<std::int32_t>(p.Choice == 0 ? DeviceMinIFBandwidth()
                                                       : DeviceMaxIFBandwidth());
    return ClampToInt32(hz);
}

} // namespace

void RunStimulus(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                 const TScpiCommand &command)
{
    // Bound for queries too, so command.Params must hold at least one element even when the client
    // sent no parameter.
    const ScpiParam &p0 = command.Params[0];
    switch (h) {
    // ---- frequencies ----
    case TH::FreqStart:
        SetNumber(c, row, command, 1e-6, [](TRange &r, double f) { r.SetStartFrequency(f); });
        break;
    case TH::FreqStartQ:
        // MinFrequency is the start of the sweep in MHz; 1e6 reverses the 1e-6 of FreqStart, so
        // 2.5 is answered as 2500000.
        QueryReal(c, row, command, [](TRange &r) { return r.MinFrequency * 1e6; });
        break;
    case TH::FreqStop:
        SetNumber(c, row, command, 1e-6, [](TRange &r, double f) { r.SetStopFrequency(f); });
        break;
    case TH::FreqStopQ:
        QueryReal(c, row, command, [](TRange &r) { return r.MaxFrequency * 1e6; });
        break;
    case TH::FreqCenter:
        SetNumber(c, row, command, 1e-6, [](TRange &r, double f) { r.SetCenterFrequency(f); });
        break;
    case TH::FreqCenterQ:
        // Center and span come from methods, while start and stop are read from fields.
        QueryReal(c, row, command, [](TRange &r) { return r.CenterFrequency() * 1e6; });
        break;
    case TH::FreqSpan:
        SetNumber(c, row, command, 1e-6, [](TRange &r, double f) { r.SetSpan(f); });
        break;
    case TH::FreqSpanQ:
        QueryReal(c, row, command, [](TRange &r) { return r.Span() * 1e6; });
        break;
    case TH::FreqFixed:
        SetNumber(c, row, command, 1e-6, [](TRange &r, double f) { r.SetFixedFrequency(f); });
        break;
    case TH::FreqFixedQ:
        // Reads the fixed frequency by itself; the sweep limits play no part in this answer.
        QueryReal(c, row, command, [](TRange &r) { return r.FixedFreq * 1e6; });
        break;
    case TH::FreqDataQ: {
        if (!Select(c, row, command))
            return;
        const TRange &r = SelectedRange(c);
        // Work1 is a buffer on the connection that the segment commands use as well, so old
        // contents must go before the points are appended. A range without points gives an empty
        // block.
        c.Work1.clear();
        for (int i = 0; i < r.PointCount(); ++i)
            c.Work1.push_back(r.Point(i)->Frequency * 1e6);
        c.AppendDataBlock(c.Work1);
        break;
    }
    // ---- sweep ----
    case TH::Points: {
        std::uint32_t n = 0;
        // The count is checked in each sweep type, so a malformed number is refused even when the
        // value would not be used.
        if (!ReadUnsigned(c, p0, n) || !Select(c, row, command))
            return;
        // During a segment sweep the command ends without an error and the count stays as it was.
        // Otherwise a count above 2147483647 is cut to the int range before it is set.
        TRange &r = SelectedRange(c);
        // A segment sweep takes its points from the table.
        if (r.SweepMode != SweepSegm)
            r.SetPointCount(ClampToInt32(static_cast<double>(n)));
        break;
    }
    case TH::PointsQ:
        if (Select(c, row, command))
            c.AppendInt(SelectedRange(c).PointCount());
        break;
    case TH::SweepType: {
        // The choice index selects the name handed to the range, so index 2 asks for SEGM. The
        // order has to match the choices the parser numbers.
        static const char *const words[] = {"LIN", "LOG", "SEGM", "POW", "CAL"};
        int k = 0;
        if (!ReadChoice(c, p0, k) || !Select(c, row, command))
            return;
        // An index outside the table is ignored rather than read past its end.
        if (k >= 0 && k < 5)
            SelectedRange(c).SetSweepTypeByName(QLatin1String(words[k]));
        break;
    }
    case TH::SweepTypeQ:
        if (Select(c, row, command))
            AnswerText(c, SelectedRange(c).SweepTypeName());
        break;
    case TH::PointTime:
        // Clients send seconds and the model keeps milliseconds: 0.005 becomes 5.
        SetNumber(c, row, command, 1e3, [](TRange &r, double ms) { r.SetSweepDelay(ms); });
        break;
    case TH::PointTimeQ:
        // Back from milliseconds to seconds, so 5 is answered as 0.005.
        QueryReal(c, row, command, [](TRange &r) { return r.CommonDelay / 1e3; });
        break;
    // ---- averaging and IF bandwidth ----
    case TH::AverageClear:
        // RestartAveraging is given no channel, so the suffixes only have to be valid; they do not
        // narrow what is restarted.
        if (Select(c, row, command))
            ScannerOf(c).RestartAveraging();
        break;
    case TH::AverageCount: {
        std::uint32_t n = 0;
        if (!ReadUnsigned(c, p0, n) || !Select(c, row, command))
            return;
        // The conversion goes through double, which holds each 32-bit value exactly, so nothing is
        // lost before the cut to the int range.
        SelectedRange(c).SetAverageFactor(ClampToInt32(static_cast<double>(n)));
        break;
    }
    case TH::AverageCountQ:
        if (Select(c, row, command))
            c.AppendUnsigned(static_cast<std::uint32_t>(SelectedRange(c).AverageFactor));
        break;
    case TH::Averaging: {
        bool on = false;
        if (!ReadBool(c, p0, on) || !Select(c, row, command))
            return;
        // The switch and the factor are set separately; turning averaging on or off here passes no
        // new factor.
        SelectedRange(c).SetAveraging(on);
        break;
    }
    case TH::AveragingQ:
        if (Select(c, row, command))
            c.AppendBool(SelectedRange(c).AverageEnabled);
        break;
    case TH::Bandwidth: {
        double hz = 0;
        if (!ReadNumber(c, p0, hz) || !Select(c, row, command))
            return;
        // The parameter goes along with the number because only its kind tells a MINimum or
        // MAXimum keyword from a plain value.
        SelectedRange(c).SetIFBandwidth(BandwidthOf(p0, hz));
        break;
    }
    case TH::BandwidthQ:
        // The bandwidth is widened to double because the answer goes out as a real, although the
        // setter takes whole Hz.
        QueryReal(c, row, command, [](TRange &r) { return double(r.CommonIFBW); });
        break;
    // ---- segment table ----
    case TH::SegmentData: {
        // The suffix comes first here, then the list.
        if (!Select(c, row, command))
            return;
        std::vector<double> &list = c.Work1;
        GetNumberListParameter(p0, list);
        // A nonzero result is the error code to report. The pair {1e-3, false} must stay the same
        // as in SegmentDataQ, or a table that was read could not be written back unchanged.
        if (const int code = SetSegmentList(SelectedRange(c), list, {1e-3, false}))
            c.ReportError(code);
        break;
    }
    case TH::SegmentDataQ:
        if (!Select(c, row, command))
            return;
        // The buffer that SegmentData parses into is reused here for the answer, so its contents
        // do not outlast the next command that needs it.
        GetSegmentList(SelectedRange(c), c.Work1, {1e-3, false});
        c.AppendDataBlock(c.Work1);
        break;
    // ---- power ----
    case TH::Power:
        // Power values pass with scale 1, so client and model use the same unit and the queries
        // below need no factor.
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetOutputPower(v); });
        break;
    case TH::PowerQ:
        QueryReal(c, row, command, [](TRange &r) { return r.OutputPower; });
        break;
    case TH::Slope:
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetPowerSlope(v); });
        break;
    case TH::SlopeQ:
        QueryReal(c, row, command, [](TRange &r) { return r.PowerSlope; });
        break;
    case TH::PowerStart:
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetPowerSweepStart(v); });
        break;
    case TH::PowerStartQ:
        // The power sweep limits are kept apart from OutputPower: start is answered from MinPower
        // and stop from MaxPower.
        QueryReal(c, row, command, [](TRange &r) { return r.MinPower; });
        break;
    case TH::PowerStop:
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetPowerSweepStop(v); });
        break;
    case TH::PowerStopQ:
        QueryReal(c, row, command, [](TRange &r) { return r.MaxPower; });
        break;
    case TH::PowerCenter:
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetPowerSweepCenter(v); });
        break;
    case TH::PowerCenterQ:
        // Center and span are asked from the range instead of being worked out here from MinPower
        // and MaxPower.
        QueryReal(c, row, command, [](TRange &r) { return r.PowerSweepCenter(); });
        break;
    case TH::PowerSpan:
        SetNumber(c, row, command, 1, [](TRange &r, double v) { r.SetPowerSweepSpan(v); });
        break;
    case TH::PowerSpanQ:
        QueryReal(c, row, command, [](TRange &r) { return r.PowerSweepSpan(); });
        break;
    case TH::PowerLevel: {
        static const char *const words[] = {"HIGH", "LOW", "ROFF"};
        int k = 0;
        if (!ReadChoice(c, p0, k) || !Select(c, row, command))
            return;
        // The level is set on the scanner as a whole. The suffixes were checked above but are not
        // passed on.
        if (k >= 0 && k < 3)
            ScannerOf(c).SetPowerLevelText(QLatin1String(words[k]));
        break;
    }
    case TH::PowerLevelQ:
        AnswerText(c, ScannerOf(c).GetPowerLevelText());
        break;
    case TH::PowerCorrection: {
        bool on = false;
        if (!ReadBool(c, p0, on) || !Select(c, row, command))
            return;
        // Tested after the parameter and the suffixes, so a malformed command gets its own error
        // even when there is no calibrator. The exception leaves this function, and the caller has
        // to turn it into an error.
        if (!Calibrator)
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        // The model stores the opposite of what the client sends: ON clears the disabled flag.
        Calibrator->SetPowerCorrectionDisabled(!on);
        break;
    }
    case TH::PowerCorrectionQ:
        if (!Select(c, row, command))
            return;
        if (!Calibrator)
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        // Inverted again, so the client reads back the state it set.
        c.AppendBool(!Calibrator->PowerCorrectionDisabled);
        break;
    // ---- reference oscillator: the sweep engine's, the suffix unused ----
    case TH::RefSource: {
        static const char *const words[] = {"INT", "EXT"};
        int k = 0;
        if (!ReadChoice(c, p0, k))
            return;
        // One source for the whole scanner, so no range is selected; an index other than 0 or 1
        // changes nothing.
        if (k >= 0 && k < 2)
            ScannerOf(c).SetReferenceSourceText(QLatin1String(words[k]));
        break;
    }
    case TH::RefSourceQ:
        AnswerText(c, ScannerOf(c).GetReferenceSourceText());
        break;
    // ---- frequency offset: checked, then inert ----
    case TH::OffsetStartQ:
        // PortOf2 is called inside the getter, which QueryReal runs after the suffixes were
        // selected, so the port belongs to this command. The start answer offsets MinFrequency,
        // and the stop answer below offsets MaxFrequency.
        QueryReal(c, row, command,
                  [&c](TRange &r) { return r.OffsetFrequency(c.PortOf2(), r.MinFrequency) * 1e6; });
        break;
    case TH::OffsetStopQ:
        QueryReal(c, row, command,
                  [&c](TRange &r) { return r.OffsetFrequency(c.PortOf2(), r.MaxFrequency) * 1e6; });
        break;
    case TH::InertBool: {
        bool on = false;
        // The value is parsed only so that a bad one is refused, then dropped. The suffixes are
        // checked only when the parameter passes, as in the working commands.
        if (ReadBool(c, p0, on))
            Select(c, row, command);
        break;
    }
    case TH::InertReal: {
        double v = 0;
        // Same check for a real number; v is not stored, so a later query does not return it.
        if (ReadPlainReal(c, p0, v))
            Select(c, row, command);
        break;
    }
    case TH::InertInteger: {
        std::int32_t v = 0;
        // Same check for a signed integer, which unlike ReadUnsigned leaves room for negative
        // values.
        if (c.ReadInteger(p0, v))
            Select(c, row, command);
        break;
    }
    case TH::InertEvent:
        Select(c, row, command);
        break;
    case TH::InertBoolQ:
    case TH::InertTrueQ:
        // The answer depends on the handler alone: InertTrueQ gives true and InertBoolQ false,
        // whatever an InertBool command sent before.
        if (Select(c, row, command))
            c.AppendBool(h == TH::InertTrueQ);
        break;
    case TH::InertOneQ:
    case TH::InertZeroQ:
        // Answered through AppendReal, while the integer pair below uses AppendInt, so the client
        // gets the number type that belongs to the query.
        if (Select(c, row, command))
            c.AppendReal(h == TH::InertOneQ ? 1.0 : 0.0);
        break;
    case TH::InertOneIntQ:
    case TH::InertZeroIntQ:
        if (Select(c, row, command))
            c.AppendInt(h == TH::InertOneIntQ ? 1 : 0);
        break;
    case TH::InertNoAnswerQ:
        // Checked, and nothing to answer: the query reports so.
        Select(c, row, command);
        break;
    default:
        // Reached when a handler is routed here without a case of its own; the client gets an
        // error instead of silence.
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
