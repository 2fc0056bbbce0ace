// The markers of a channel's active trace: switching them and the
// reference marker, the count, activation, moving and reading a marker,
// its search settings and search, the marker-to functions, coupling across
// traces and the bandwidth search. Marker suffixes 1..15 name the ordinary
// markers 0..14, suffix 16 the reference marker.

#include "ScpiHandlers.h"

#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "TraceTestTables.h"

using namespace ScpiHandlers;
using namespace TraceTestTables;

namespace
{

using TH = TScpiHandler;

// Runs the marker commands of a channel's active trace. RunMarker picks a case by handler code and
// gives TTraceCommand a callback that receives the selected trace and the value read. Small
// wrappers add the marker lookup on top, either the marker named by the suffix or the list's
// active one, and report an error when it is missing. Choice parameters arrive as an index into
// the keyword tables here and are passed on as text, so the order of a table's entries matters.
// Settings of the whole marker list bypass the marker lookup.
constexpr const char *PolarityKeywords[] = {"POS", "NEG", "BOTH"};
constexpr const char *BandwidthTypeKeywords[] = {"BPAS", "NOTC"};
constexpr const char *BandwidthRefKeywords[] = {"MAX", "MARK", "MIN"};
// The position of an entry is its choice index: 0 stands for STAR, 2 for CENT, 4 for DEL.
// Reordering the table would change what a client's keyword does.
constexpr const char *SetKeywords[] = {"STAR", "STOP", "CENT", "RLEV", "DEL"};
constexpr const char *SearchKeywords[] = {"MAX", "MIN",  "PEAK", "LPE",
                                          "RPE", "TARG", "LTAR", "RTAR"};

// N is deduced from the array, so the bound passed on fits the table: 2 for BandwidthTypeKeywords,
// 8 for SearchKeywords. An entry added to a table needs no change here.
template <std::size_t N> QString Keyword(const char *const (&keywords)[N], int index)
{
    return ChoiceKeyword(keywords, static_cast<int>(N), index);
}

// The marker the suffix names, or null with 204 reported.
TMarker *NamedMarker(TDeviceFunctions &c, const TMeasurement &t)
{
    // c.Marker() is asked here, at the time of the call. The callers run inside TTraceCommand
    // callbacks, when the suffixes have already been resolved.
    TMarker *m = t.Markers->FindMarker(c.Marker());
    if (!m)
        c.ReportError(ScpiCode::MarkerNotActive);
    return m;
}

// The list's active marker, or null with 204 reported.
TMarker *ActiveMarker(TDeviceFunctions &c, const TMeasurement &t)
{
    TMarker *m = t.Markers->GetActiveMarker();
    if (!m)
        c.ReportError(ScpiCode::MarkerNotActive);
    return m;
}

} // namespace

void RunMarker(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
               const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    // The parameter first, then channel and marker suffixes, then the trace.
    const TTraceCommand traceCommand(c, row, command);
    // The same with marker k, which must exist.
    auto markerBool = [&](auto apply) {
        // The lookup sits inside the callback because markers belong to a trace, which is known
        // only once TTraceCommand has selected it. Without the marker, apply is not called and
        // nothing changes.
        traceCommand.Bool([&](TMeasurement &t, bool on) {
            if (TMarker *m = NamedMarker(c, t))
                apply(t, *m, on);
        });
    };
    auto markerNumber = [&](auto apply) {
        traceCommand.Number([&](TMeasurement &t, double v) {
            if (TMarker *m = NamedMarker(c, t))
                apply(t, *m, v);
        });
    };
    auto markerChoice = [&](auto apply) {
        // The choice callbacks get only the marker and the index, not the trace, since a keyword
        // needs no unit conversion.
        traceCommand.Choice([&](TMeasurement &t, int i) {
            if (TMarker *m = NamedMarker(c, t))
                apply(*m, i);
        });
    };
    auto markerQuery = [&](auto answer) {
        // This also serves commands that take no parameter and give no answer, such as
        // MarkExecute; the callback then simply appends nothing.
        traceCommand.Query([&](TMeasurement &t) {
            if (TMarker *m = NamedMarker(c, t))
                answer(t, *m);
        });
    };
    // The active marker for the search-range commands.
    auto activeNumber = [&](auto apply) {
        // The suffix plays no part here: the marker is whichever one the list holds as active, so
        // a client activates a marker before setting its search range.
        traceCommand.Number([&](TMeasurement &t, double v) {
            if (TMarker *m = ActiveMarker(c, t))
                apply(t, *m, v);
        });
    };
    auto activeQuery = [&](auto answer) {
        traceCommand.Query([&](TMeasurement &t) {
            if (TMarker *m = ActiveMarker(c, t))
                answer(t, *m);
        });
    };

    switch (h) {
    // ---- the list ----
    case TH::MarkCount: {
        std::int32_t n = 0;
        // The number is read before the trace is selected, so an unreadable parameter ends the
        // command with no marker touched.
        if (!c.ReadInteger(p0, n))
            return;
        if (TMeasurement *t = SelectTrace(c, row, command))
            SetMarkerCount(*t->Markers, n);
        break;
    }
    case TH::MarkCountQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendInt(t.Markers->GetMarkerCount()); });
        break;
    case TH::RefState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.Markers->SetEnableReference(on); });
        break;
    case TH::RefStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.Markers->EnableReference); });
        break;
    case TH::MarkCouple:
        // Coupling belongs to the trace list and not to one trace, so the callback ignores its
        // trace and changes the list that SelectedList returns. Going through traceCommand keeps
        // the same order of checks as for the other commands.
        traceCommand.Bool([&](TMeasurement &, bool on) { SelectedList(c).SetMarkerCouple(on); });
        break;
    case TH::MarkCoupleQ:
        traceCommand.Query([&](TMeasurement &) { c.AppendBool(SelectedList(c).MarkerCouple); });
        break;
    case TH::DomainState:
        // The only switch that acts on the active marker, so it makes the lookup itself instead of
        // through a wrapper.
        traceCommand.Bool([&](TMeasurement &t, bool on) {
            if (TMarker *m = ActiveMarker(c, t))
                m->SetSearchRangeOn(on);
        });
        break;
    case TH::DomainStateQ:
        activeQuery([&](TMeasurement &, TMarker &m) { c.AppendBool(m.SearchRangeOn); });
        break;
    case TH::DomainStart:
        // Search limits are kept in display units. The client's value is converted on the way in
        // and converted back by the query, and the stop limit below does the same.
        activeNumber([](TMeasurement &t, TMarker &m, double v) {
            m.SetSearchStart(t.StimulusToDisplay(v));
        });
        break;
    case TH::DomainStartQ:
        activeQuery(
            [&](TMeasurement &t, TMarker &m) { c.AppendReal(t.DisplayToStimulus(m.SearchStart)); });
        break;
    case TH::DomainStop:
        activeNumber(
            [](TMeasurement &t, TMarker &m, double v) { m.SetSearchStop(t.StimulusToDisplay(v)); });
        break;
    case TH::DomainStopQ:
        activeQuery(
            [&](TMeasurement &t, TMarker &m) { c.AppendReal(t.DisplayToStimulus(m.SearchStop)); });
        break;
    case TH::BwState:
        // The bandwidth search settings are held by the marker list, so these commands work on a
        // trace without asking for any marker.
        traceCommand.Bool([](TMeasurement &t, bool on) { t.Markers->SetBandwidthSearch(on); });
        break;
    case TH::BwStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.Markers->BandwidthSearch); });
        break;
    case TH::BwType:
        // The index becomes the keyword text the list expects: 0 gives BPAS, 1 gives NOTC.
        traceCommand.Choice([](TMeasurement &t, int i) {
            t.Markers->SetBandwidthTypeKeyword(Keyword(BandwidthTypeKeywords, i));
        });
        break;
    case TH::BwTypeQ:
        traceCommand.Query(
            [&](TMeasurement &t) { AnswerText(c, t.Markers->GetBandwidthTypeKeyword()); });
        break;
    case TH::BwRef:
        traceCommand.Choice([](TMeasurement &t, int i) {
            t.Markers->SetBandwidthRefKeyword(Keyword(BandwidthRefKeywords, i));
        });
        break;
    case TH::BwRefQ:
        traceCommand.Query(
            [&](TMeasurement &t) { AnswerText(c, t.Markers->GetBandwidthRefKeyword()); });
        break;

    // ---- one marker ----
    case TH::MarkState:
        // Does not use markerBool: that wrapper reports an error for a marker that does not exist,
        // while switching on must work for exactly such a marker.
        traceCommand.Bool(
            [&](TMeasurement &t, bool on) { SwitchMarker(*t.Markers, c.Marker(), on); });
        break;
    case TH::MarkStateQ:
        traceCommand.Query([&](TMeasurement &t) {
            // An ordinary marker is on when it exists; the reference marker has a flag of its own.
            // Suffix 3 therefore asks whether marker 2 exists, and suffix 16 answers
            // EnableReference.
            c.AppendBool(c.Marker() == TMarker::ReferenceNumber
                             ? t.Markers->EnableReference
                             : t.Markers->MarkerExists(c.Marker()));
        });
        break;
    case TH::MarkActivate:
        // The command takes no parameter, so it runs through Query and appends no answer. The
        // marker is switched on first, since it may not exist yet, and is made active only if it
        // exists afterwards.
        traceCommand.Query([&](TMeasurement &t) {
            TMarkerList &list = *t.Markers;
            SwitchMarker(list, c.Marker(), true);
            if (list.MarkerExists(c.Marker()))
                list.SetActiveMarker(c.Marker());
        });
        break;
    case TH::MarkX:
        // No trace conversion here, unlike the search limits: the marker's own method takes the SI
        // value, and the query reads it back through the matching getter.
        markerNumber([](TMeasurement &, TMarker &m, double v) { m.SetArgumentSI(v); });
        break;
    case TH::MarkXQ:
        markerQuery([&](TMeasurement &, TMarker &m) { c.AppendReal(m.GetArgumentSI()); });
        break;
    case TH::MarkYQ:
        // The answer has two numbers in either branch, so a client can read it the same way for
        // each format. Polar and Smith formats give the formatted complex pair; otherwise the
        // second number is a filler, so a response of -20 in client units answers -20 and 0.
        markerQuery([&](TMeasurement &t, TMarker &m) {
            if (t.IsPolarOrSmithFormat()) {
                const auto [a, b] = t.FormatComplexValue(m.GetRelativeComplexValue());
                c.AppendRealList({a, b});
            } else {
                c.AppendRealList({t.DisplayToResponse(m.GetRelativeValue()), 0.0});
            }
        });
        break;
    case TH::MarkSet:
        // Moves a trace setting to the marker: index 1 passes STOP to the marker, which carries
        // out the function itself.
        markerChoice([](TMarker &m, int i) { m.ApplyMarkerToKeyword(Keyword(SetKeywords, i)); });
        break;
    case TH::MarkFuncType:
        markerChoice(
            [](TMarker &m, int i) { m.SetMarkerSearchKeyword(Keyword(SearchKeywords, i)); });
        break;
    case TH::MarkFuncTypeQ:
        markerQuery([&](TMeasurement &, TMarker &m) { AnswerText(c, m.GetMarkerSearchKeyword()); });
        break;
    case TH::MarkExecute:
        // Runs the search at once with the settings the marker already holds, so type, target and
        // excursion have to be set beforehand. Nothing is appended as an answer.
        markerQuery([](TMeasurement &, TMarker &m) { m.Search(); });
        break;
    case TH::MarkTracking:
        markerBool([](TMeasurement &, TMarker &m, bool on) { m.SetTracking(on); });
        break;
    case TH::MarkTrackingQ:
        markerQuery([&](TMeasurement &, TMarker &m) { c.AppendBool(m.Tracking); });
        break;
    case TH::MarkExcursion:
        // Excursion and target are response quantities, so both go through the response
        // conversion, with the reverse one in their queries.
        markerNumber([](TMeasurement &t, TMarker &m, double v) {
            m.SetPeakExcursion(t.ResponseToDisplay(v));
        });
        break;
    case TH::MarkExcursionQ:
        markerQuery([&](TMeasurement &t, TMarker &m) {
            c.AppendReal(t.DisplayToResponse(m.PeakExcursion));
        });
        break;
    case TH::MarkPolarity:
        markerChoice(
            [](TMarker &m, int i) { m.SetPeakPolarityKeyword(Keyword(PolarityKeywords, i)); });
        break;
    case TH::MarkPolarityQ:
        markerQuery([&](TMeasurement &, TMarker &m) { AnswerText(c, m.GetPeakPolarityKeyword()); });
        break;
    case TH::MarkTarget:
        markerNumber([](TMeasurement &t, TMarker &m, double v) {
            m.SetTargetValue(t.ResponseToDisplay(v));
        });
        break;
    case TH::MarkTargetQ:
        markerQuery(
            [&](TMeasurement &t, TMarker &m) { c.AppendReal(t.DisplayToResponse(m.TargetValue)); });
        break;
    case TH::MarkTransition:
        // Transition shares the polarity table, so a change to its entries affects both commands;
        // index 2 is BOTH in each.
        markerChoice(
            [](TMarker &m, int i) { m.SetTargetTransKeyword(Keyword(PolarityKeywords, i)); });
        break;
    case TH::MarkTransitionQ:
        markerQuery([&](TMeasurement &, TMarker &m) { AnswerText(c, m.GetTargetTransKeyword()); });
        break;
    case TH::BwThreshold:
        // The threshold belongs to the marker list, so the marker suffix does not choose between
        // values and no marker has to exist.
        traceCommand.Number([](TMeasurement &t, double v) {
            t.Markers->SetBandwidthValue(t.ResponseToDisplay(v));
        });
        break;
    case TH::BwThresholdQ:
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendReal(t.DisplayToResponse(t.Markers->BandwidthValue)); });
        break;
    case TH::BwDataQ:
        // BandwidthData reports by its result whether it could fill the values for the named
        // marker. On false no number is appended, only the marker error, so a client does not get
        // a partial list.
        traceCommand.Query([&](TMeasurement &t) {
            std::vector<double> values;
            if (BandwidthData(t, c.Marker(), values))
                c.AppendRealList(values);
            else
                c.ReportError(ScpiCode::MarkerNotActive);
        });
        break;
    default:
        // Reached by a handler code that has no case above; the client gets an execution error
        // instead of silence.
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
