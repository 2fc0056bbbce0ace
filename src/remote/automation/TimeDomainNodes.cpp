// The time domain of a channel's active trace in the automation tree: the
// gate (FILTer:GATE:TIME), the transform with its window, time or distance
// range, unit, stimulus and low-pass grid (TRANsform, its TIME and DISTance
// nodes), the impulse width or step rise time and the reflection type.
//
// Every member finds the active trace at the call. Time positions cross in
// the trace's distance unit: seconds, metres or feet; the trace keeps them
// in display units (ns, m, ft), so each read goes through DisplayToTime and
// each write through TimeToDisplay. Keyword writes hand the client's text to
// the trace's keyword setters, which accept any text beginning with a
// keyword, in any case, and raise their own codes for the rest.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Measurement.h"
#include "T20LibClasses.h"

namespace
{

using TUnitsGetter = double (TMeasurement::*)() const;
using TUnitsSetter = void (TMeasurement::*)(double);

// The units of the TIME and the DISTance node alike.
constexpr const char *MetricKeywords = "SEConds|METers|FEET";

TMeasurement &Trace(const TAutoObject &node)
{
    return ActiveTraceOf(node.Channel());
}

double ReadTime(const TAutoObject &node, TUnitsGetter getter)
{
    const TMeasurement &t = Trace(node);
    return t.DisplayToTime((t.*getter)());
}

void WriteTime(const TAutoObject &node, TUnitsSetter setter, double value)
{
    TMeasurement &t = Trace(node);
    (t.*setter)(t.TimeToDisplay(value));
}

} // namespace

// ---- FILTer:GATE:TIME ----

double TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_CENTer()
{
    return ReadTime(*this, &TMeasurement::GetGatingCenterInUnits);
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_CENTer(double value)
{
    WriteTime(*this, &TMeasurement::SetGatingCenterInUnits, value);
}

QString TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_SHAPe()
{
    return Trace(*this).GetGatingShapeKeyword();
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_SHAPe(const QString &value)
{
    RequireKeyword(value, "MAXimum|WIDE|NORMal|MINimum");
    Trace(*this).SetGatingShapeKeyword(value);
}

double TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_SPAN()
{
    return ReadTime(*this, &TMeasurement::GetGatingSpanInUnits);
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_SPAN(double value)
{
    WriteTime(*this, &TMeasurement::SetGatingSpanInUnits, value);
}

double TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_STARt()
{
    return ReadTime(*this, &TMeasurement::GetGatingStartInUnits);
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_STARt(double value)
{
    WriteTime(*this, &TMeasurement::SetGatingStartInUnits, value);
}

bool TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_STATe()
{
    return Trace(*this).EnableGating;
}

// The trace keeps gating off where its sweep cannot be gated.
void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_STATe(bool value)
{
    Trace(*this).SetGatingEnabled(value);
}

double TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_STOP()
{
    return ReadTime(*this, &TMeasurement::GetGatingStopInUnits);
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_STOP(double value)
{
    WriteTime(*this, &TMeasurement::SetGatingStopInUnits, value);
}

QString TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::get_TYPE()
{
    return Trace(*this).GetGatingTypeKeyword();
}

void TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "BPASs|NOTCh");
    Trace(*this).SetGatingTypeKeyword(value);
}

// ---- TRANsform ----

QString TSCPI_CALCulate_SELected_TRANsformImpl::get_KWINdow()
{
    return Trace(*this).GetTransformWindowKeyword();
}

void TSCPI_CALCulate_SELected_TRANsformImpl::put_KWINdow(const QString &value)
{
    RequireKeyword(value, "MINimum|NORMal|MAXimum");
    Trace(*this).SetTransformWindowKeyword(value);
}

// ---- TRANsform:TIME ----

double TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_CENTer()
{
    return ReadTime(*this, &TMeasurement::GetTransformCenterInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_CENTer(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformCenterInUnits, value);
}

double TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_KBESsel()
{
    return Trace(*this).Beta;
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_KBESsel(double value)
{
    Trace(*this).SetBeta(value);
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::LPFRequency()
{
    Trace(*this).SetLowPassFrequencies();
}

double TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_SPAN()
{
    return ReadTime(*this, &TMeasurement::GetTransformSpanInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_SPAN(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformSpanInUnits, value);
}

double TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_STARt()
{
    return ReadTime(*this, &TMeasurement::GetTransformStartInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_STARt(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformStartInUnits, value);
}

bool TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_STATe()
{
    return Trace(*this).EnableTransform;
}

// The trace keeps the transform off where its sweep cannot be transformed.
void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_STATe(bool value)
{
    Trace(*this).SetTransformEnabled(value);
}

QString TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_STIMulus()
{
    return Trace(*this).GetStimulusTypeKeyword();
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_STIMulus(const QString &value)
{
    RequireKeyword(value, "IMPulse|STEP");
    Trace(*this).SetStimulusTypeByKeyword(value);
}

double TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_STOP()
{
    return ReadTime(*this, &TMeasurement::GetTransformStopInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_STOP(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformStopInUnits, value);
}

QString TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_TYPE()
{
    return Trace(*this).GetTransformTypeKeyword();
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "BPASs|LPASs");
    Trace(*this).SetTransformTypeByKeyword(value);
}

QString TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::get_UNIT()
{
    return Trace(*this).GetMetricSystemKeyword();
}

void TSCPI_CALCulate_SELected_TRANsform_TIMEImpl::put_UNIT(const QString &value)
{
    RequireKeyword(value, MetricKeywords);
    Trace(*this).SetMetricSystemByKeyword(value);
}

// ---- TRANsform:DISTance: the TIME node's range and unit ----

double TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::get_MINimum()
{
    return ReadTime(*this, &TMeasurement::GetTransformStartInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::put_MINimum(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformStartInUnits, value);
}

double TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::get_CENTer()
{
    return ReadTime(*this, &TMeasurement::GetTransformCenterInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::put_CENTer(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformCenterInUnits, value);
}

double TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::get_SPAN()
{
    return ReadTime(*this, &TMeasurement::GetTransformSpanInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::put_SPAN(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformSpanInUnits, value);
}

double TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::get_MAXimum()
{
    return ReadTime(*this, &TMeasurement::GetTransformStopInUnits);
}

void TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::put_MAXimum(double value)
{
    WriteTime(*this, &TMeasurement::SetTransformStopInUnits, value);
}

QString TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::get_UNIT()
{
    return Trace(*this).GetMetricSystemKeyword();
}

void TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl::put_UNIT(const QString &value)
{
    RequireKeyword(value, MetricKeywords);
    Trace(*this).SetMetricSystemByKeyword(value);
}

// ---- IMPulse:WIDTh and STEP:RTIMe: one width, in seconds ----

double TSCPI_CALCulate_SELected_TRANsform_TIME_IMPulseImpl::get_WIDTh()
{
    return Trace(*this).GetImpulseWidth();
}

void TSCPI_CALCulate_SELected_TRANsform_TIME_IMPulseImpl::put_WIDTh(double value)
{
    Trace(*this).SetImpulseWidth(value);
}

double TSCPI_CALCulate_SELected_TRANsform_TIME_STEPImpl::get_RTIMe()
{
    return Trace(*this).GetImpulseWidth();
}

void TSCPI_CALCulate_SELected_TRANsform_TIME_STEPImpl::put_RTIMe(double value)
{
    Trace(*this).SetImpulseWidth(value);
}

// ---- REFLection ----

QString TSCPI_CALCulate_SELected_TRANsform_TIME_REFLectionImpl::get_TYPE()
{
    return Trace(*this).GetReflectionTypeKeyword();
}

void TSCPI_CALCulate_SELected_TRANsform_TIME_REFLectionImpl::put_TYPE(const QString &value)
{
    // The type reads back as "RTRip", which is taken as it reads.
    RequireKeyword(value, "RTRip|OWAY");
    Trace(*this).SetReflectionTypeByKeyword(value);
}
