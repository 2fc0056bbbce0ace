// The limit and ripple-limit tests of a channel's active trace in the
// automation tree: the switches, the segment tables as arrays, the limit
// line's offsets, pass or fail and the reports. Every member finds the
// active trace and its lines at the call. A table array is checked whole
// before the table changes: a refused one leaves table and offsets as they
// were.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "LimitLine.h"
#include "Matlabhelper.h"
#include "Measurement.h"
#include "T20LibClasses.h"
#include "TraceTestTables.h"

using namespace TraceTestTables;

namespace
{

TMeasurement &Trace(const TAutoObject &node)
{
    return ActiveTraceOf(node.Channel());
}

// The client's table array as a list SegmentsOfList accepts, with its
// segment count; "Invalid limit data" (214) otherwise.
long long ReadTable(const TAutoValue &value, std::size_t width, int maxCode,
                    std::vector<double> &list)
{
    VariantToDoubleVector(value, list);
    const long long count = SegmentsOfList(list, width, maxCode);
    if (count < 0)
        RaiseAutoError(214);
    return count;
}

template <class F> TAutoValue ListOf(const TMeasurement &t, F fill)
{
    std::vector<double> out;
    fill(t, out);
    return TAutoValue::Reals(std::move(out));
}

} // namespace

// ---- LIMit ----

TAutoValue TSCPI_CALCulate_SELected_LIMitImpl::get_DATA()
{
    return ListOf(Trace(*this), LimitTableList);
}

void TSCPI_CALCulate_SELected_LIMitImpl::put_DATA(const TAutoValue &value)
{
    TMeasurement &t = Trace(*this);
    std::vector<double> list;
    const long long count = ReadTable(value, LimitWidth, LimitMaxCode, list);
    SetLimitTable(t, list, count);
}

// Only a test that is on fails.
bool TSCPI_CALCulate_SELected_LIMitImpl::get_FAIL()
{
    const TMeasurement &t = Trace(*this);
    return t.LimitTest && !t.LimitLine->IsPassed();
}

bool TSCPI_CALCulate_SELected_LIMitImpl::get_STATe()
{
    return Trace(*this).LimitTest;
}

void TSCPI_CALCulate_SELected_LIMitImpl::put_STATe(bool value)
{
    Trace(*this).SetLimitTest(value);
}

bool TSCPI_CALCulate_SELected_LIMit_DISPlayImpl::get_STATe()
{
    return Trace(*this).ShowLimit;
}

void TSCPI_CALCulate_SELected_LIMit_DISPlayImpl::put_STATe(bool value)
{
    Trace(*this).SetShowLimit(value);
}

// ---- LIMit:OFFSet ----

double TSCPI_CALCulate_SELected_LIMit_OFFSetImpl::get_AMPLitude()
{
    const TMeasurement &t = Trace(*this);
    return t.DisplayToResponse(t.LimitLine->ResponseOffset);
}

void TSCPI_CALCulate_SELected_LIMit_OFFSetImpl::put_AMPLitude(double value)
{
    TMeasurement &t = Trace(*this);
    t.LimitLine->SetResponseOffset(t.ResponseToDisplay(value));
}

// Does nothing, as its SCPI twin.
void TSCPI_CALCulate_SELected_LIMit_OFFSetImpl::MARKer() {}

double TSCPI_CALCulate_SELected_LIMit_OFFSetImpl::get_STIMulus()
{
    const TMeasurement &t = Trace(*this);
    return t.DisplayToStimulus(t.LimitLine->StimulusOffset);
}

void TSCPI_CALCulate_SELected_LIMit_OFFSetImpl::put_STIMulus(double value)
{
    TMeasurement &t = Trace(*this);
    t.LimitLine->SetStimulusOffset(t.StimulusToDisplay(value));
}

// ---- LIMit:REPort: the results of the last evaluation; switching the
// test off keeps the failing points ----

TAutoValue TSCPI_CALCulate_SELected_LIMit_REPortImpl::get_ALL()
{
    return ListOf(Trace(*this), LimitReportAll);
}

TAutoValue TSCPI_CALCulate_SELected_LIMit_REPortImpl::get_DATA()
{
    return ListOf(Trace(*this), LimitFailList);
}

std::int32_t TSCPI_CALCulate_SELected_LIMit_REPortImpl::get_POINts()
{
    return Trace(*this).LimitLine->GetFailCount();
}

// ---- RLIMit ----

TAutoValue TSCPI_CALCulate_SELected_RLIMitImpl::get_DATA()
{
    return ListOf(Trace(*this), RippleTableList);
}

void TSCPI_CALCulate_SELected_RLIMitImpl::put_DATA(const TAutoValue &value)
{
    TMeasurement &t = Trace(*this);
    std::vector<double> list;
    const long long count = ReadTable(value, RippleWidth, RippleMaxCode, list);
    SetRippleTable(t, list, count);
}

bool TSCPI_CALCulate_SELected_RLIMitImpl::get_FAIL()
{
    const TMeasurement &t = Trace(*this);
    return t.RippleTest && !t.RippleLine->IsPassed();
}

bool TSCPI_CALCulate_SELected_RLIMitImpl::get_STATe()
{
    return Trace(*this).RippleTest;
}

void TSCPI_CALCulate_SELected_RLIMitImpl::put_STATe(bool value)
{
    Trace(*this).SetRippleTest(value);
}

bool TSCPI_CALCulate_SELected_RLIMit_DISPlayImpl::get_LINE()
{
    return Trace(*this).ShowRippleLimit;
}

void TSCPI_CALCulate_SELected_RLIMit_DISPlayImpl::put_LINE(bool value)
{
    Trace(*this).SetShowRippleLimit(value);
}

TAutoValue TSCPI_CALCulate_SELected_RLIMit_REPortImpl::get_DATA()
{
    return ListOf(Trace(*this), RippleReportList);
}
