// The traces of a channel: how many there are and what each measures, the
// display format, formatted and complex trace and memory data both ways, the
// stimulus axis, partial reads for streaming clients, delay, phase offset,
// conversion, data math and smoothing, the correction state, the analysis
// functions and the marker statistics. Values cross the interface in client
// units (Hz, s, m, ft; group delay in s) and are converted with the trace's
// own conversions.

#include "ScpiHandlers.h"

#include "Exceptions.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "TraceArrays.h"

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// The position in each of these keyword tables is the index a choice parameter delivers, here 2
// for GDEL. The order therefore has to match the alternatives in the command's row; swapping two
// entries would set another format without any error.
constexpr const char *FormatKeywords[] = {"MLOG", "PHAS", "GDEL", "SLIN", "SLOG", "SCOM", "SMIT",
                                          "SADM", "PLIN", "PLOG", "POL",  "MLIN", "SWR",  "REAL",
                                          "IMAG", "UPH",  "RLOS", "CLOS", "DSWR", "DRLO"};
constexpr const char *MeasKeywords[] = {"S11", "A", "R", "POW"};
constexpr const char *ConversionKeywords[] = {"IMP", "ADM", "INV", "CONJ"};
constexpr const char *MathKeywords[] = {"NORM", "SUBT", "DIV", "ADD", "MULT"};
// The setter passes the keyword itself to the trace, and the query answers the trace's
// AnalysisFunction text without a lookup back through this table.
constexpr const char *FunctionKeywords[] = {"PTP", "STDEV", "MEAN", "MAX",
                                            "MIN", "PEAK",  "APE",  "ATAR"};

// N is deduced from the array, so the bound handed on follows a table when entries are added or
// removed.
template <std::size_t N> QString Keyword(const char *const (&keywords)[N], int index)
{
    return ChoiceKeyword(keywords, static_cast<int>(N), index);
}

// Serves both the peak polarity and the target transition. Their setters hand on the bare choice
// index, so the answers fit only while the rows list positive, negative and both in that order; a
// number other than 1 or 2 reads as POS.
const char *PolarityText(int polarity)
{
    return polarity == 1 ? "NEG" : polarity == 2 ? "BOTH" : "POS";
}

// The two displayed reals of a value in a Smith or polar format, or the
// displayed value and 0 in a scalar format.
inline void PutPair(double *&o, double a, double b)
{
    *o++ = a;
    *o++ = b;
}

// "CALCulate#:PARameter:COUNt": only 1..4 are meaningful; the list refuses
// to delete its last trace and to add a fifth, so each loop also stops as
// soon as the list does not move.
void SetTraceCount(TMeasureList &list, int n)
{
    // It is the active trace that goes on each pass, not the one with the highest number. Going
    // from 3 traces to 1 takes two passes.
    while (list.Count() > n) {
        const int before = list.Count();
        list.DeleteActive();
        if (list.Count() == before)
            break;
    }
    // Does nothing after a successful shrink, since the count then equals n. Growing from 1 to 3
    // adds two traces, each starting out as an S11 measurement.
    while (list.Count() < n) {
        const int before = list.Count();
        list.AddMeasurement(MeasS11, 0);
        if (list.Count() == before)
            break;
    }
}

} // namespace

// Runs one command of the trace data family, chosen by h. Most cases pass a small action to
// traceCommand, which selects the trace from the row's suffixes and calls the action with it; its
// Query shape also serves commands that take no parameter and answer nothing, such as ParamSelect
// or FuncExecute. The data cases share c.Work1 as scratch space, so each one fills it anew before
// sending and nothing in it may be expected to outlast the command.
void RunTraceData(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                  const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    // Setter shapes: the parameter first, then the suffixes, then the trace.
    const TTraceCommand traceCommand(c, row, command);
    // For whole-number parameters. A parameter that cannot be read ends the command before the
    // suffixes are looked at, and without a selected trace apply is not called.
    auto setInteger = [&](auto apply) {
        std::int32_t v = 0;
        if (!c.ReadInteger(p0, v))
            return;
        if (TMeasurement *t = SelectTrace(c, row, command))
            apply(*t, v);
    };

    switch (h) {
    case TH::ParamCount: {
        std::int32_t n = 0;
        if (!c.ReadInteger(p0, n) || !c.SelectSuffixes(row, command.Suffixes))
            return;
        // Checked before the list is touched, so a refused count such as 0 leaves the traces as
        // they were instead of shrinking them to the last one.
        if (n < 1 || n > TMeasureList::MaxMeasurements) {
            c.ReportError(ScpiCode::DataOutOfRange);
            return;
        }
        SetTraceCount(SelectedList(c), n);
        break;
    }
    case TH::ParamCountQ:
        // The count belongs to the channel, so only the suffixes are resolved and no trace is
        // selected.
        if (c.SelectSuffixes(row, command.Suffixes))
            c.AppendInt(SelectedList(c).Count());
        break;
    case TH::ParamDefine:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetMeasModeByKeyword(Keyword(MeasKeywords, i)); });
        break;
    case TH::ParamDefineQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetMeasModeKeyword()); });
        break;
    case TH::ParamSelect:
        // Other commands reach a trace by its suffix for the one command; this one makes it the
        // active trace of the channel's list, which is also the one SetTraceCount deletes first.
        traceCommand.Query([&](TMeasurement &t) { SelectedList(c).SetActive(t.Index); });
        break;
    case TH::Format:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetFormatByKeyword(Keyword(FormatKeywords, i)); });
        break;
    case TH::FormatQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetFormatKeyword()); });
        break;

    // ---- trace data ----
    case TH::FdataQ:
        traceCommand.Query([&](TMeasurement &t) {
            FormattedTraceData(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::FmemQ:
        traceCommand.Query([&](TMeasurement &t) {
            // Without an active memory trace the client still gets a well-formed block, a single
            // pair of zeros, and no error. Writing to a missing memory trace is refused instead,
            // see Fmem and Smem below.
            if (const TMemoryTrace *m = ActiveMemoryOf(t))
                FormattedMemoryData(t, *m, c.Work1);
            else
                c.Work1.assign(2, 0.0);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::SdataQ:
        traceCommand.Query([&](TMeasurement &t) {
            ComplexTraceData(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::SmemQ:
        traceCommand.Query([&](TMeasurement &t) {
            if (const TMemoryTrace *m = ActiveMemoryOf(t))
                ComplexMemoryData(*m, c.Work1);
            else
                c.Work1.assign(2, 0.0);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::Fdata:
    case TH::Sdata:
    case TH::Fmem:
    case TH::Smem: {
        // The trace is selected before the list is read, the reverse of the setters above, so a
        // wrong suffix is reported ahead of a wrong list.
        TMeasurement *t = SelectTrace(c, row, command);
        if (!t || !c.ReadRealList(p0, c.Work1))
            return;
        const bool memory = h == TH::Fmem || h == TH::Smem;
        TMemoryTrace *m = memory ? ActiveMemoryOf(*t) : nullptr;
        // Writing does not create a memory trace; one has to be there already. From here on m is
        // non-null whenever memory is true, which the Fmem and Smem branches rely on.
        if (memory && !m) {
            c.ReportError(ScpiCode::ParameterError);
            return;
        }
        // The length is checked against the target of the write, because a memory trace carries a
        // point count of its own.
        const std::size_t n =
            memory ? static_cast<std::size_t>(m->GetPointCount()) : std::size_t{t->GetPointCount()};
        // Two numbers per point, exactly: 201 points take 402 values. This holds for formatted
        // data in a scalar format too, where the second number of each pair must still be sent. A
        // block of another length is refused before any point changes.
        if (c.Work1.size() != 2 * n) {
            c.ReportError(ScpiCode::ParameterError);
            return;
        }
        const std::vector<TComplex> v = ComplexPairs(c.Work1);
        if (h == TH::Fdata)
            t->SetFormattedData(v);
        else if (h == TH::Sdata)
            t->SetComplexData(v);
        else if (h == TH::Fmem)
            m->SetFormattedData(v);
        else
            m->SetComplexData(v);
        break;
    }
    case TH::XaxisQ:
        traceCommand.Query([&](TMeasurement &t) {
            StimulusAxisData(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::PartQ: {
        std::uint32_t first = 0, number = 0;
        // Both numbers are read before the trace is selected. The first is a zero-based point
        // index, the second a count of points.
        if (!ReadUnsigned(c, p0, first) || !ReadUnsigned(c, command.Params[1], number))
            return;
        TMeasurement *t = SelectTrace(c, row, command);
        if (!t)
            return;
        const std::uint64_t points = t->GetPointCount();
        // Widened to 64 bits so that the sum below cannot wrap: two parameters of 4294967295 add
        // up to 8589934590 and are recognised as beyond the trace. With 201 points, first 200 and
        // number 1 is still served, while first 200 and number 2 gives 202 and falls back to
        // points 0 and 1.
        std::uint64_t from = first, count = number;
        // A window beyond the trace answers its first two points instead,
        // as many as there are.
        if (from + count > points) {
            from = 0;
            count = std::min<std::uint64_t>(2, points);
        }
        // Reached by a requested number of 0 inside the trace, or by a trace without points, where
        // the fallback also comes to 0.
        if (count == 0) {
            c.ReportError(ScpiCode::QueryIgnored);
            return;
        }
        c.Work1.resize(2 * static_cast<std::size_t>(count));
        // PutPair takes this pointer by reference and moves it on by two, so the loop fills
        // exactly the 2 * count reals reserved above.
        double *o = c.Work1.data();
        for (std::uint64_t k = 0; k < count; ++k) {
            // The values are the trace's complex ones, not values in the display format.
            const TComplex v = t->GetComplex(static_cast<int>(from + k));
            PutPair(o, v.Re, v.Im);
        }
        c.AppendDataBlock(c.Work1);
        break;
    }
    case TH::TraceUpdateQ:
        traceCommand.Query([&](TMeasurement &t) {
            // Taken once into a local, so the three numbers of the answer describe the same
            // update.
            const TNewData d = t.TakeDataUpdate();
            // Three 32-bit numbers of up to 11 characters, two commas and the terminator need 36
            // bytes, so the text is not cut off.
            char text[48];
            std::snprintf(text, sizeof text, "%d,%d,%d", d.FirstNewPoint, d.NewPointCount,
                          d.SweepComplete);
            c.AppendText(text);
        });
        break;

    // ---- correction, conversion, data math, smoothing ----
    case TH::Edelay:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetElectricalDelay(v); });
        break;
    case TH::EdelayQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.ElectricalDelay); });
        break;
    case TH::PhaseOffset:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetPhaseOffset(v); });
        break;
    case TH::PhaseOffsetQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.PhaseOffset); });
        break;
    case TH::CorrStateQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetCorrectionStateKeyword()); });
        break;
    case TH::ConvFunc:
        traceCommand.Choice([](TMeasurement &t, int i) {
            t.SetConversionByKeyword(Keyword(ConversionKeywords, i));
        });
        break;
    case TH::ConvFuncQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetConversionKeyword()); });
        break;
    case TH::ConvState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetConversion(on); });
        break;
    case TH::ConvStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.ConversionOn); });
        break;
    case TH::MathFunc:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetDataMathByKeyword(Keyword(MathKeywords, i)); });
        break;
    case TH::MathFuncQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetDataMathKeyword()); });
        break;
    case TH::MathMemorize:
        traceCommand.Query([](TMeasurement &t) {
            // The order matters: clearing first leaves the new copy as the only memory trace,
            // while clearing afterwards would throw it away.
            t.Memories->Clear();
            t.Memories->DataToMemory();
        });
        break;
    case TH::MathDelete:
        traceCommand.Query([](TMeasurement &t) { t.Memories->Clear(); });
        break;
    case TH::SmoAperture:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetSmoothingAperture(v); });
        break;
    case TH::SmoApertureQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.SmoAperture); });
        break;
    case TH::Smoothing:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetSmoothing(on); });
        break;
    case TH::SmoothingQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.Smoothing); });
        break;

    // ---- analysis functions ----
    case TH::FuncType:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetAnalysisFunction(Keyword(FunctionKeywords, i)); });
        break;
    case TH::FuncTypeQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.AnalysisFunction); });
        break;
    case TH::FuncExecute:
        // Fills the results that FuncDataQ and FuncPointsQ read. Neither of those runs the
        // analysis itself, so a client has to execute it first and again after changing a setting.
        traceCommand.Query([](TMeasurement &t) { t.RunAnalysis(); });
        break;
    case TH::FuncDataQ:
        traceCommand.Query([&](TMeasurement &t) {
            // Two reals per result. Without results the size is 0, the loop does not run and the
            // block is empty.
            c.Work1.resize(2 * t.AnalysisResults.size());
            double *o = c.Work1.data();
            for (const TComplex &r : t.AnalysisResults)
                PutPair(o, r.Re, r.Im);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::FuncPointsQ:
        traceCommand.Query([&](TMeasurement &t) {
            // Counts results, not reals: when this answers 3, FuncDataQ sends 6 numbers.
            c.AppendInt(static_cast<std::int32_t>(t.AnalysisResults.size()));
        });
        break;
    case TH::FuncDomain:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetAnalysisRangeOn(on); });
        break;
    case TH::FuncDomainQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.AnalysisRangeOn); });
        break;
    case TH::FuncStart:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetAnalysisStart(v); });
        break;
    case TH::FuncStartQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.GetAnalysisStart()); });
        break;
    case TH::FuncStop:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetAnalysisStop(v); });
        break;
    case TH::FuncStopQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.GetAnalysisStop()); });
        break;
    case TH::FuncCouple:
        // The coupling is kept by the channel's trace list, not by a trace. The trace is still
        // selected, which checks the suffixes, but the action ignores it.
        traceCommand.Bool(
            [&](TMeasurement &, bool on) { SelectedList(c).SetFunctionDomainCouple(on); });
        break;
    case TH::FuncCoupleQ:
        traceCommand.Query(
            [&](TMeasurement &) { c.AppendBool(SelectedList(c).FunctionDomainCouple); });
        break;
    case TH::FuncExcursion:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetAnalysisPeakExcursion(v); });
        break;
    case TH::FuncExcursionQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.GetAnalysisPeakExcursion()); });
        break;
    case TH::FuncPolarity:
        traceCommand.Choice([](TMeasurement &t, int i) { t.SetAnalysisPeakPolarity(i); });
        break;
    case TH::FuncPolarityQ:
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendText(PolarityText(t.AnalysisPeakPolarity)); });
        break;
    case TH::FuncTarget:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetAnalysisTarget(v); });
        break;
    case TH::FuncTargetQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.GetAnalysisTarget()); });
        break;
    case TH::FuncTransition:
        traceCommand.Choice([](TMeasurement &t, int i) { t.SetAnalysisTransition(i); });
        break;
    case TH::FuncTransitionQ:
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendText(PolarityText(t.AnalysisTransition)); });
        break;

    // ---- marker statistics ----
    case TH::MstatState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.Markers->SetStatistics(on); });
        break;
    case TH::MstatStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.Markers->Statistics); });
        break;
    case TH::MstatDataQ:
        traceCommand.Query([&](TMeasurement &t) {
            TMarkerList &m = *t.Markers;
            // Must come before the values are read, or the answer could hold figures from older
            // data. They are sent as mean, standard deviation and peak-to-peak, each converted
            // from display to client units.
            m.UpdateStatistics();
            c.AppendRealList({t.DisplayToResponse(m.StatMean), t.DisplayToResponse(m.StatStdDev),
                              t.DisplayToResponse(m.StatPeakToPeak)});
        });
        break;
    case TH::MstatDomain:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.Markers->SetStatRange(on); });
        break;
    case TH::MstatDomainQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.Markers->StatRange); });
        break;
    case TH::MstatStart:
    case TH::MstatStop:
        setInteger([&](TMeasurement &t, std::int32_t v) {
            // Clients count from 1 and the marker list from 0, so 1 becomes 0. The subtraction is
            // done in 64 bits because -2147483648 minus 1 does not fit into 32; the result is
            // clamped back to -2147483648. No other range check is made here.
            const int number = static_cast<int>(std::max<std::int64_t>(
                std::int64_t{v} - 1, std::numeric_limits<std::int32_t>::min()));
            if (h == TH::MstatStart)
                t.Markers->SetStatStart(number);
            else
                t.Markers->SetStatStop(number);
        });
        break;
    case TH::MstatStartQ:
        // Adds back the 1 that the setter took off, so a stored 0 is answered as 1.
        traceCommand.Query([&](TMeasurement &t) { c.AppendInt(t.Markers->StatStart + 1); });
        break;
    case TH::MstatStopQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendInt(t.Markers->StatStop + 1); });
        break;
    // Handler ids are shared by several families, so an id without a case here ends in an
    // execution error instead of passing silently.
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
