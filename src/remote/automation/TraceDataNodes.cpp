// The trace data of a channel's active trace and of a numbered trace, its
// conversion, electrical delay and phase offset. Arrays cross as one array
// of doubles filled straight from the trace; a put is read and checked
// whole before the trace sees any of it, so a refused put changes nothing.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Matlabhelper.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "T20LibClasses.h"
#include "TraceArrays.h"

namespace
{

// The two memory kinds need a memory trace to exist; the other three work on the trace itself.
// Stimulus has getters on both nodes below but no put.
enum class TTraceArray { Formatted, FormattedMemory, Complex, ComplexMemory, Stimulus };

// Serves the getters of both DATA nodes. A helper chosen by kind fills the local vector, which is
// then handed over as one array of doubles.
TAutoValue ReadTraceArray(const TMeasurement &t, TTraceArray kind)
{
    std::vector<double> out;
    // Looked up for all kinds, but a null pointer matters only to the two memory cases, which test
    // it before use.
    const TMemoryTrace *m = ActiveMemoryOf(t);
    switch (kind) {
    case TTraceArray::Formatted:
        FormattedTraceData(t, out);
        break;
    case TTraceArray::Complex:
        ComplexTraceData(t, out);
        break;
    case TTraceArray::Stimulus:
        StimulusAxisData(t, out);
        break;
    case TTraceArray::FormattedMemory:
    case TTraceArray::ComplexMemory:
        // Without a memory trace a reader gets two zeros, never a failure.
        if (!m)
            out.assign(2, 0.0);
        else if (kind == TTraceArray::FormattedMemory)
            FormattedMemoryData(t, *m, out);
        else
            ComplexMemoryData(*m, out);
        break;
    }
    return TAutoValue::Reals(std::move(out));
}

// Converts the value, finds the target, checks the length and only then stores. Each refusal made
// here must stay above the second switch, since the setters in it are the first calls that change
// the trace or its memory.
void WriteTraceArray(TMeasurement &t, TTraceArray kind, const TAutoValue &value)
{
    std::vector<double> v;
    VariantToDoubleVector(value, v);
    const bool memory = kind == TTraceArray::FormattedMemory || kind == TTraceArray::ComplexMemory;
    TMemoryTrace *m = memory ? ActiveMemoryOf(t) : nullptr;
    // A read without a memory trace yields two zeros, but a write has nowhere to go and is refused
    // with code 220.
    if (memory && !m)
        RaiseAutoError(220);
    // The length is measured against the target: a memory trace is checked against its own point
    // count, not that of the trace it belongs to.
    const std::size_t n =
        memory ? static_cast<std::size_t>(m->GetPointCount()) : std::size_t{t.GetPointCount()};
    // Two doubles belong to each point, for formatted data as well as complex. A target of 201
    // points takes exactly 402 values; 201 or 404 are refused.
    if (v.size() != 2 * n)
        RaiseAutoError(220);
    // The length is even by now, so no value is left without a partner.
    const std::vector<TComplex> data = ComplexPairs(v);
    switch (kind) {
    case TTraceArray::Formatted:
        t.SetFormattedData(data);
        break;
    case TTraceArray::Complex:
        t.SetComplexData(data);
        break;
    case TTraceArray::FormattedMemory:
        m->SetFormattedData(data);
        break;
    case TTraceArray::ComplexMemory:
        m->SetComplexData(data);
        break;
    case TTraceArray::Stimulus:
        break;
    }
}

// The numbered trace of a CALCulate:TRACe node, checked at every call.
TMeasurement &NumberedTrace(const TAutoObject &node)
{
    return TraceAt(node.Channel(), node.Index(1));
}

} // namespace

// ---- CALCulate:SELected:DATA ----

TAutoValue TSCPI_CALCulate_SELected_DATAImpl::get_FDATa()
{
    // The active trace is looked up again at each call, so a node the client keeps follows a
    // change of the active trace.
    return ReadTraceArray(ActiveTraceOf(Channel()), TTraceArray::Formatted);
}

// Needs two values per point whatever the display format, because the length check does not ask
// for the format.
void TSCPI_CALCulate_SELected_DATAImpl::put_FDATa(const TAutoValue &value)
{
    WriteTraceArray(ActiveTraceOf(Channel()), TTraceArray::Formatted, value);
}

TAutoValue TSCPI_CALCulate_SELected_DATAImpl::get_FMEMory()
{
    return ReadTraceArray(ActiveTraceOf(Channel()), TTraceArray::FormattedMemory);
}

// Refused with code 220 until the trace has an active memory trace; MEMorize of the MATH node
// makes one from the current data.
void TSCPI_CALCulate_SELected_DATAImpl::put_FMEMory(const TAutoValue &value)
{
    WriteTraceArray(ActiveTraceOf(Channel()), TTraceArray::FormattedMemory, value);
}

TAutoValue TSCPI_CALCulate_SELected_DATAImpl::get_SDATa()
{
    return ReadTraceArray(ActiveTraceOf(Channel()), TTraceArray::Complex);
}

void TSCPI_CALCulate_SELected_DATAImpl::put_SDATa(const TAutoValue &value)
{
    WriteTraceArray(ActiveTraceOf(Channel()), TTraceArray::Complex, value);
}

TAutoValue TSCPI_CALCulate_SELected_DATAImpl::get_SMEMory()
{
    return ReadTraceArray(ActiveTraceOf(Channel()), TTraceArray::ComplexMemory);
}

// Fills the existing memory trace and never creates one, so the same refusal applies as for
// put_FMEMory.
void TSCPI_CALCulate_SELected_DATAImpl::put_SMEMory(const TAutoValue &value)
{
    WriteTraceArray(ActiveTraceOf(Channel()), TTraceArray::ComplexMemory, value);
}

TAutoValue TSCPI_CALCulate_SELected_DATAImpl::get_XAXis()
{
    return ReadTraceArray(ActiveTraceOf(Channel()), TTraceArray::Stimulus);
}

// ---- CALCulate:TRACe:DATA ----

TAutoValue TSCPI_CALCulate_TRACe_DATAImpl::get_FDATa()
{
    // Here the trace comes from the number in the node, so making another trace active does not
    // redirect these members.
    return ReadTraceArray(NumberedTrace(*this), TTraceArray::Formatted);
}

void TSCPI_CALCulate_TRACe_DATAImpl::put_FDATa(const TAutoValue &value)
{
    WriteTraceArray(NumberedTrace(*this), TTraceArray::Formatted, value);
}

TAutoValue TSCPI_CALCulate_TRACe_DATAImpl::get_FMEMory()
{
    return ReadTraceArray(NumberedTrace(*this), TTraceArray::FormattedMemory);
}

// The numbered trace's own active memory is the target, even while another trace is the active
// one.
void TSCPI_CALCulate_TRACe_DATAImpl::put_FMEMory(const TAutoValue &value)
{
    WriteTraceArray(NumberedTrace(*this), TTraceArray::FormattedMemory, value);
}

TAutoValue TSCPI_CALCulate_TRACe_DATAImpl::get_SDATa()
{
    return ReadTraceArray(NumberedTrace(*this), TTraceArray::Complex);
}

void TSCPI_CALCulate_TRACe_DATAImpl::put_SDATa(const TAutoValue &value)
{
    WriteTraceArray(NumberedTrace(*this), TTraceArray::Complex, value);
}

TAutoValue TSCPI_CALCulate_TRACe_DATAImpl::get_SMEMory()
{
    return ReadTraceArray(NumberedTrace(*this), TTraceArray::ComplexMemory);
}

void TSCPI_CALCulate_TRACe_DATAImpl::put_SMEMory(const TAutoValue &value)
{
    WriteTraceArray(NumberedTrace(*this), TTraceArray::ComplexMemory, value);
}

TAutoValue TSCPI_CALCulate_TRACe_DATAImpl::get_XAXis()
{
    return ReadTraceArray(NumberedTrace(*this), TTraceArray::Stimulus);
}

// ---- conversion, delay, phase offset ----

// Empty for a trace that measures a receiver or the power: there is nothing
// to convert.
QString TSCPI_CALCulate_SELected_CONVersionImpl::get_FUNCtion()
{
    return ActiveTraceOf(Channel()).GetConversionKeyword();
}

void TSCPI_CALCulate_SELected_CONVersionImpl::put_FUNCtion(const QString &value)
{
    // The keyword check comes before the trace is looked up or set. The list is in SCPI notation,
    // where the capitals form the short keyword.
    RequireKeyword(value, "IMPedance|ADMittance|INVersion|CONJugation");
    ActiveTraceOf(Channel()).SetConversionByKeyword(value);
}

bool TSCPI_CALCulate_SELected_CONVersionImpl::get_STATe()
{
    return ActiveTraceOf(Channel()).ConversionOn;
}

void TSCPI_CALCulate_SELected_CONVersionImpl::put_STATe(bool value)
{
    // Written through the setter although the getter reads the field directly. Assigning the field
    // here would bypass whatever the trace does on a change; the delay and the phase offset below
    // follow the same pattern.
    ActiveTraceOf(Channel()).SetConversion(value);
}

double TSCPI_CALCulate_SELected_CORRection_EDELayImpl::get_TIME()
{
    return ActiveTraceOf(Channel()).ElectricalDelay;
}

void TSCPI_CALCulate_SELected_CORRection_EDELayImpl::put_TIME(double value)
{
    // The number goes on unchecked, so any limit on it is the setter's to apply.
    ActiveTraceOf(Channel()).SetElectricalDelay(value);
}

double TSCPI_CALCulate_SELected_CORRection_OFFSetImpl::get_PHASe()
{
    return ActiveTraceOf(Channel()).PhaseOffset;
}

void TSCPI_CALCulate_SELected_CORRection_OFFSetImpl::put_PHASe(double value)
{
    ActiveTraceOf(Channel()).SetPhaseOffset(value);
}
