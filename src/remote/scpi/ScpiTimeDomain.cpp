// The time domain of a channel's active trace (transform, window, time
// range, distance unit, reflection type), its time gate, and the channel's
// fixture simulator (port impedance conversion, de-embedding and embedding
// from two-port Touchstone files).
//
// Time positions cross the interface in seconds while the trace's distance
// unit is seconds, and in metres or feet while it is one of those: the
// trace's TimeToDisplay and DisplayToTime do that, its setters in display
// units do the rest.

#include "ScpiHandlers.h"

#include "Measurement.h"
#include "Range.h"
#include "ScpiFileNames.h"
#include "ScpiFileOps.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

constexpr const char *TypeKeywords[] = {"BPAS", "LPAS"};
constexpr const char *StimulusKeywords[] = {"IMP", "STEP"};
constexpr const char *UnitKeywords[] = {"SECond", "METers", "FEET"};
constexpr const char *ReflectionKeywords[] = {"RTR", "OWAY"};
constexpr const char *GateTypeKeywords[] = {"BPAS", "NOTC"};
constexpr const char *GateShapeKeywords[] = {"MAX", "WIDE", "NORM", "MIN"};

template <std::size_t N> QString Keyword(const char *const (&keywords)[N], int index)
{
    return ChoiceKeyword(keywords, static_cast<int>(N), index);
}

// The time-range setters and getters of the transform and the gate.
using TUnitsSetter = void (TMeasurement::*)(double);
using TUnitsGetter = double (TMeasurement::*)() const;

struct TRangeAccess {
    TH Set;
    TH Query;
    TUnitsSetter Setter;
    TUnitsGetter Getter;
};

constexpr TRangeAccess RangeAccess[] = {
    {TH::TrStart, TH::TrStartQ, &TMeasurement::SetTransformStartInUnits,
     &TMeasurement::GetTransformStartInUnits},
    {TH::TrStop, TH::TrStopQ, &TMeasurement::SetTransformStopInUnits,
     &TMeasurement::GetTransformStopInUnits},
    {TH::TrCenter, TH::TrCenterQ, &TMeasurement::SetTransformCenterInUnits,
     &TMeasurement::GetTransformCenterInUnits},
    {TH::TrSpan, TH::TrSpanQ, &TMeasurement::SetTransformSpanInUnits,
     &TMeasurement::GetTransformSpanInUnits},
    {TH::GateStart, TH::GateStartQ, &TMeasurement::SetGatingStartInUnits,
     &TMeasurement::GetGatingStartInUnits},
    {TH::GateStop, TH::GateStopQ, &TMeasurement::SetGatingStopInUnits,
     &TMeasurement::GetGatingStopInUnits},
    {TH::GateCenter, TH::GateCenterQ, &TMeasurement::SetGatingCenterInUnits,
     &TMeasurement::GetGatingCenterInUnits},
    {TH::GateSpan, TH::GateSpanQ, &TMeasurement::SetGatingSpanInUnits,
     &TMeasurement::GetGatingSpanInUnits},
};

// "…:USER:FILename": the port's network from a two-port Touchstone file of
// the fixture folder (or a path inside the home folder).
void LoadFixtureFile(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
                     bool deembedding)
{
    // Channel and port come before the name.
    if (!c.SelectSuffixes(row, command.Suffixes))
        return;
    TRange &range = SelectedRange(c);
    std::string name;
    // A parameter that is not a text changes nothing (the reader reports
    // it): loading an empty name would silently drop the port's network.
    if (!c.ReadString(command.Params[0], name))
        return;
    // A name that is not UTF-8, or holds a control character, is refused
    // as every file command refuses it, before it becomes text.
    if (!IsClientName(name)) {
        QString refused;
        ReportFileResult(c, ResolveFileOfKind(name, FileKinds::Fixture, refused));
        return;
    }
    // A bare name keeps its own spelling, with the extension the loader
    // adds to it.
    ReportFileResult(c, LoadFixtureNetwork(range, c.PortOf2(), deembedding,
                                           QString::fromStdString(FixtureFileName(name))));
}

} // namespace

void RunTimeDomain(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                   const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    const TTraceCommand traceCommand(c, row, command);
    // The fixture commands act on the channel.
    auto rangeBool = [&](auto apply) {
        bool on = false;
        if (ReadBool(c, p0, on) && c.SelectSuffixes(row, command.Suffixes))
            apply(SelectedRange(c), c.PortOf2(), on);
    };
    auto rangeQuery = [&](auto answer) {
        if (c.SelectSuffixes(row, command.Suffixes))
            answer(SelectedRange(c), static_cast<std::size_t>(c.PortOf2()));
    };

    for (const TRangeAccess &a : RangeAccess) {
        if (h == a.Set) {
            traceCommand.Number(
                [&](TMeasurement &t, double v) { (t.*a.Setter)(t.TimeToDisplay(v)); });
            return;
        }
        if (h == a.Query) {
            traceCommand.Query(
                [&](TMeasurement &t) { c.AppendReal(t.DisplayToTime((t.*a.Getter)())); });
            return;
        }
    }

    switch (h) {
    // ---- transform ----
    case TH::TrState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetTransformEnabled(on); });
        break;
    case TH::TrStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.EnableTransform); });
        break;
    case TH::TrType:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetTransformTypeByKeyword(Keyword(TypeKeywords, i)); });
        break;
    case TH::TrTypeQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetTransformTypeKeyword()); });
        break;
    case TH::TrStim:
        traceCommand.Choice([](TMeasurement &t, int i) {
            t.SetStimulusTypeByKeyword(Keyword(StimulusKeywords, i));
        });
        break;
    case TH::TrStimQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetStimulusTypeKeyword()); });
        break;
    case TH::TrBeta:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetBeta(v); });
        break;
    case TH::TrBetaQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.Beta); });
        break;
    case TH::TrWidth:
        traceCommand.Number([](TMeasurement &t, double v) { t.SetImpulseWidth(v); });
        break;
    case TH::TrWidthQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendReal(t.GetImpulseWidth()); });
        break;
    case TH::TrLowPass:
        traceCommand.Query([](TMeasurement &t) { t.SetLowPassFrequencies(); });
        break;
    case TH::TrUnit:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetMetricSystemByKeyword(Keyword(UnitKeywords, i)); });
        break;
    case TH::TrUnitQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetMetricSystemKeyword()); });
        break;
    case TH::TrRefl:
        traceCommand.Choice([](TMeasurement &t, int i) {
            t.SetReflectionTypeByKeyword(Keyword(ReflectionKeywords, i));
        });
        break;
    case TH::TrReflQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetReflectionTypeKeyword()); });
        break;

    // ---- gate ----
    case TH::GateState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetGatingEnabled(on); });
        break;
    case TH::GateStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.EnableGating); });
        break;
    case TH::GateType:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetGatingTypeKeyword(Keyword(GateTypeKeywords, i)); });
        break;
    case TH::GateTypeQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetGatingTypeKeyword()); });
        break;
    case TH::GateShape:
        traceCommand.Choice(
            [](TMeasurement &t, int i) { t.SetGatingShapeKeyword(Keyword(GateShapeKeywords, i)); });
        break;
    case TH::GateShapeQ:
        traceCommand.Query([&](TMeasurement &t) { AnswerText(c, t.GetGatingShapeKeyword()); });
        break;

    // ---- fixture simulator ----
    case TH::ZconvState:
        rangeBool([](TRange &r, int, bool on) { r.SetZConversionEnabled(on); });
        break;
    case TH::ZconvStateQ:
        rangeQuery([&](TRange &r, std::size_t) { c.AppendBool(r.ZConvEnabled); });
        break;
    case TH::ZconvValue: {
        double v = 0;
        if (ReadNumber(c, p0, v) && c.SelectSuffixes(row, command.Suffixes))
            SelectedRange(c).SetZConversionValue(c.PortOf2(), v);
        break;
    }
    case TH::ZconvValueQ:
        rangeQuery([&](TRange &r, std::size_t k) {
            c.AppendReal(r.ZConversionValue(static_cast<int>(k)));
        });
        break;
    case TH::DeembFile:
    case TH::EmbFile:
        LoadFixtureFile(c, row, command, h == TH::DeembFile);
        break;
    case TH::DeembFileQ:
    case TH::EmbFileQ:
        rangeQuery([&](TRange &r, std::size_t k) {
            const QString &name = h == TH::DeembFileQ ? r.DeembFile[k] : r.EmbFile[k];
            AnswerText(c, name.isEmpty() ? QStringLiteral("No Data") : name);
        });
        break;
    case TH::DeembState:
        rangeBool([&](TRange &r, int port, bool on) {
            ReportFileResult(c, SwitchFixtureNetwork(r, port, true, on));
        });
        break;
    case TH::DeembStateQ:
        rangeQuery([&](TRange &r, std::size_t k) { c.AppendBool(r.DeembEnabled[k]); });
        break;
    case TH::EmbState:
        rangeBool([&](TRange &r, int port, bool on) {
            ReportFileResult(c, SwitchFixtureNetwork(r, port, false, on));
        });
        break;
    case TH::EmbStateQ:
        rangeQuery([&](TRange &r, std::size_t k) { c.AppendBool(r.EmbEnabled[k]); });
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
