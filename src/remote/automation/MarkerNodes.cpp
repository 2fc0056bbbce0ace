// The markers of a channel's active trace in the automation tree: switching
// and counting them, reading and moving one, the reference marker,
// coupling, the marker-to functions, the search with its settings and
// range, and the bandwidth search. Every member finds the active trace and
// its marker list at the call; a member that addresses a marker that is not
// on fails with "Marker not active" and changes nothing, as SCPI does.
// Marker numbers are 0-based: 0..14 the ordinary markers, 15 the reference.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "T20LibClasses.h"
#include "TraceTestTables.h"

namespace
{

TMarkerList &MarkersOf(const TAutoObject &node)
{
    return *ActiveTraceOf(node.Channel()).Markers;
}

// The node's marker (its second index) on the active trace.
TMarker &NodeMarker(const TAutoObject &node)
{
    TMarker *m = MarkersOf(node).FindMarker(node.Index(1));
    if (!m)
        RaiseAutoError(204);
    return *m;
}

// The active marker of the active trace.
TMarker &ActiveMarker(const TAutoObject &node)
{
    TMarker *m = MarkersOf(node).GetActiveMarker();
    if (!m)
        RaiseAutoError(204);
    return *m;
}

} // namespace

// ---- MARKer ----

void TSCPI_CALCulate_SELected_MARKerImpl::ACTivate()
{
    TMarkerList &list = MarkersOf(*this);
    TraceTestTables::SwitchMarker(list, Index(1), true);
    if (list.MarkerExists(Index(1)))
        list.SetActiveMarker(Index(1));
}

bool TSCPI_CALCulate_SELected_MARKerImpl::get_COUPle()
{
    return ChannelTraces(Channel()).MarkerCouple;
}

void TSCPI_CALCulate_SELected_MARKerImpl::put_COUPle(bool value)
{
    ChannelTraces(Channel()).SetMarkerCouple(value);
}

bool TSCPI_CALCulate_SELected_MARKerImpl::get_STATe()
{
    const TMarkerList &list = MarkersOf(*this);
    return Index(1) == TMarker::ReferenceNumber ? list.EnableReference
                                                : list.MarkerExists(Index(1));
}

void TSCPI_CALCulate_SELected_MARKerImpl::put_STATe(bool value)
{
    TraceTestTables::SwitchMarker(MarkersOf(*this), Index(1), value);
}

double TSCPI_CALCulate_SELected_MARKerImpl::get_X()
{
    return NodeMarker(*this).GetArgumentSI();
}

void TSCPI_CALCulate_SELected_MARKerImpl::put_X(double value)
{
    NodeMarker(*this).SetArgumentSI(value);
}

// The response of a Smith or polar format as the format's pair, of any
// other format as the value and 0.
TAutoValue TSCPI_CALCulate_SELected_MARKerImpl::get_Y()
{
    const TMeasurement &t = ActiveTraceOf(Channel());
    const TMarker &m = NodeMarker(*this);
    if (t.IsPolarOrSmithFormat()) {
        const auto [a, b] = t.FormatComplexValue(m.GetRelativeComplexValue());
        return TAutoValue::Reals({a, b});
    }
    return TAutoValue::Reals({t.DisplayToResponse(m.GetRelativeValue()), 0.0});
}

// The client's text goes unchanged once it is a keyword of the list.
void TSCPI_CALCulate_SELected_MARKerImpl::put_SET_(const QString &value)
{
    RequireKeyword(value, "STARt|STOP|CENTer|RLEVel|DELay");
    NodeMarker(*this).ApplyMarkerToKeyword(value);
}

std::int32_t TSCPI_CALCulate_SELected_MARKerImpl::get_COUNt()
{
    return MarkersOf(*this).GetMarkerCount();
}

void TSCPI_CALCulate_SELected_MARKerImpl::put_COUNt(std::int32_t value)
{
    TraceTestTables::SetMarkerCount(MarkersOf(*this), value);
}

// ---- MARKer:BWIDth ----

TAutoValue TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::get_DATA()
{
    std::vector<double> values;
    if (!TraceTestTables::BandwidthData(ActiveTraceOf(Channel()), Index(1), values))
        RaiseAutoError(204);
    return TAutoValue::Reals(std::move(values));
}

bool TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::get_STATe()
{
    return MarkersOf(*this).BandwidthSearch;
}

void TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::put_STATe(bool value)
{
    MarkersOf(*this).SetBandwidthSearch(value);
}

double TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::get_THReshold()
{
    const TMeasurement &t = ActiveTraceOf(Channel());
    return t.DisplayToResponse(t.Markers->BandwidthValue);
}

void TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::put_THReshold(double value)
{
    const TMeasurement &t = ActiveTraceOf(Channel());
    t.Markers->SetBandwidthValue(t.ResponseToDisplay(value));
}

QString TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::get_TYPE()
{
    return MarkersOf(*this).GetBandwidthTypeKeyword();
}

void TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "BPASs|NOTCh");
    MarkersOf(*this).SetBandwidthTypeKeyword(value);
}

QString TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::get_REFerence()
{
    return MarkersOf(*this).GetBandwidthRefKeyword();
}

void TSCPI_CALCulate_SELected_MARKer_BWIDthImpl::put_REFerence(const QString &value)
{
    RequireKeyword(value, "MAXimum|MARKer|MINimum");
    MarkersOf(*this).SetBandwidthRefKeyword(value);
}

// ---- MARKer:REFerence ----

bool TSCPI_CALCulate_SELected_MARKer_REFerenceImpl::get_STATe()
{
    return MarkersOf(*this).EnableReference;
}

void TSCPI_CALCulate_SELected_MARKer_REFerenceImpl::put_STATe(bool value)
{
    MarkersOf(*this).SetEnableReference(value);
}

// ---- MARKer:FUNCtion: the search of the node's marker ----

// Whether a point was found is not reported.
void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::EXECute()
{
    NodeMarker(*this).Search();
}

double TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_PEXCursion()
{
    const TMarker &m = NodeMarker(*this);
    return ActiveTraceOf(Channel()).DisplayToResponse(m.PeakExcursion);
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_PEXCursion(double value)
{
    TMarker &m = NodeMarker(*this);
    m.SetPeakExcursion(ActiveTraceOf(Channel()).ResponseToDisplay(value));
}

QString TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_PPOLarity()
{
    return NodeMarker(*this).GetPeakPolarityKeyword();
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_PPOLarity(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|BOTH");
    NodeMarker(*this).SetPeakPolarityKeyword(value);
}

double TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_TARGet()
{
    const TMarker &m = NodeMarker(*this);
    return ActiveTraceOf(Channel()).DisplayToResponse(m.TargetValue);
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_TARGet(double value)
{
    TMarker &m = NodeMarker(*this);
    m.SetTargetValue(ActiveTraceOf(Channel()).ResponseToDisplay(value));
}

bool TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_TRACking()
{
    return NodeMarker(*this).Tracking;
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_TRACking(bool value)
{
    NodeMarker(*this).SetTracking(value);
}

QString TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_TTRansition()
{
    return NodeMarker(*this).GetTargetTransKeyword();
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_TTRansition(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|BOTH");
    NodeMarker(*this).SetTargetTransKeyword(value);
}

QString TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::get_TYPE()
{
    return NodeMarker(*this).GetMarkerSearchKeyword();
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtionImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "MAXimum|MINimum|PEAK|LPEak|RPEak|TARGet|LTARget|RTARget");
    NodeMarker(*this).SetMarkerSearchKeyword(value);
}

// ---- MARKer:FUNCtion:DOMain: the search range of the active marker,
// whichever marker the FUNCtion node addressed ----

double TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::get_STARt()
{
    const TMarker &m = ActiveMarker(*this);
    return ActiveTraceOf(Channel()).DisplayToStimulus(m.SearchStart);
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::put_STARt(double value)
{
    TMarker &m = ActiveMarker(*this);
    m.SetSearchStart(ActiveTraceOf(Channel()).StimulusToDisplay(value));
}

bool TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::get_STATe()
{
    return ActiveMarker(*this).SearchRangeOn;
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::put_STATe(bool value)
{
    ActiveMarker(*this).SetSearchRangeOn(value);
}

double TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::get_STOP()
{
    const TMarker &m = ActiveMarker(*this);
    return ActiveTraceOf(Channel()).DisplayToStimulus(m.SearchStop);
}

void TSCPI_CALCulate_SELected_MARKer_FUNCtion_DOMainImpl::put_STOP(double value)
{
    TMarker &m = ActiveMarker(*this);
    m.SetSearchStop(ActiveTraceOf(Channel()).StimulusToDisplay(value));
}
