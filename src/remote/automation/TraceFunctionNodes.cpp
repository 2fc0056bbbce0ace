// Data math with the memory, maximum hold, marker statistics, smoothing and
// the analysis functions of a channel's active trace. Every member looks the
// trace up again, so a node follows the channel's active trace.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "T20LibClasses.h"

#include <limits>

namespace
{

const char *PolarityKeyword(int code)
{
    return code == 1 ? "NEG" : code == 2 ? "BOTH" : "POS";
}

// 0, 1 or 2 for a text beginning with POS, NEG or BOTH in any case; -1 for
// any other text, which the members ignore.
int PolarityCode(const QString &text)
{
    if (text.startsWith(QLatin1String("POS"), Qt::CaseInsensitive))
        return 0;
    if (text.startsWith(QLatin1String("NEG"), Qt::CaseInsensitive))
        return 1;
    if (text.startsWith(QLatin1String("BOTH"), Qt::CaseInsensitive))
        return 2;
    return -1;
}

// Client marker numbers count from 1, the marker list's from 0. The value
// goes on unchecked (the list refuses a pair that names no two markers),
// without wrapping below the smallest integer.
int MarkerIndex(std::int32_t number)
{
    return number == std::numeric_limits<std::int32_t>::min() ? number : number - 1;
}

TMarkerList &MarkersOf(int channel)
{
    return *ActiveTraceOf(channel).Markers;
}

} // namespace

// ---- MATH ----

QString TSCPI_CALCulate_SELected_MATHImpl::get_FUNCtion()
{
    return ActiveTraceOf(Channel()).GetDataMathKeyword();
}

void TSCPI_CALCulate_SELected_MATHImpl::put_FUNCtion(const QString &value)
{
    RequireKeyword(value, "NORMal|SUBTract|DIVide|ADD|MULTiply");
    ActiveTraceOf(Channel()).SetDataMathByKeyword(value);
}

// The trace's current data become its only memory trace.
void TSCPI_CALCulate_SELected_MATHImpl::MEMorize()
{
    TMemoryList &memories = *ActiveTraceOf(Channel()).Memories;
    memories.Clear();
    memories.DataToMemory();
}

void TSCPI_CALCulate_SELected_MATHImpl::DELete()
{
    ActiveTraceOf(Channel()).Memories->Clear();
}

// ---- MAXhold ----

bool TSCPI_CALCulate_SELected_MAXholdImpl::get_STATe()
{
    return ActiveTraceOf(Channel()).IsMaxHold();
}

// Off ends only a maximum hold: a minimum hold stays as it is.
void TSCPI_CALCulate_SELected_MAXholdImpl::put_STATe(bool value)
{
    TMeasurement &t = ActiveTraceOf(Channel());
    if (value)
        t.EnableMaxHold();
    else if (t.IsMaxHold())
        t.SetHoldType(HoldOff);
}

// ---- MSTatistics ----

// Recomputed while the statistics are on; otherwise the last values.
TAutoValue TSCPI_CALCulate_SELected_MSTatisticsImpl::get_DATA()
{
    TMeasurement &t = ActiveTraceOf(Channel());
    TMarkerList &m = *t.Markers;
    m.UpdateStatistics();
    return TAutoValue::Reals({t.DisplayToResponse(m.StatMean), t.DisplayToResponse(m.StatStdDev),
                              t.DisplayToResponse(m.StatPeakToPeak)});
}

bool TSCPI_CALCulate_SELected_MSTatisticsImpl::get_STATe()
{
    return MarkersOf(Channel()).Statistics;
}

void TSCPI_CALCulate_SELected_MSTatisticsImpl::put_STATe(bool value)
{
    MarkersOf(Channel()).SetStatistics(value);
}

bool TSCPI_CALCulate_SELected_MSTatistics_DOMainImpl::get_STATe()
{
    return MarkersOf(Channel()).StatRange;
}

void TSCPI_CALCulate_SELected_MSTatistics_DOMainImpl::put_STATe(bool value)
{
    MarkersOf(Channel()).SetStatRange(value);
}

std::int32_t TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl::get_STARt()
{
    return MarkersOf(Channel()).StatStart + 1;
}

void TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl::put_STARt(std::int32_t value)
{
    MarkersOf(Channel()).SetStatStart(MarkerIndex(value));
}

std::int32_t TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl::get_STOP()
{
    return MarkersOf(Channel()).StatStop + 1;
}

void TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl::put_STOP(std::int32_t value)
{
    MarkersOf(Channel()).SetStatStop(MarkerIndex(value));
}

// ---- SMOothing ----

double TSCPI_CALCulate_SELected_SMOothingImpl::get_APERture()
{
    return ActiveTraceOf(Channel()).SmoAperture;
}

void TSCPI_CALCulate_SELected_SMOothingImpl::put_APERture(double value)
{
    ActiveTraceOf(Channel()).SetSmoothingAperture(value);
}

bool TSCPI_CALCulate_SELected_SMOothingImpl::get_STATe()
{
    return ActiveTraceOf(Channel()).Smoothing;
}

void TSCPI_CALCulate_SELected_SMOothingImpl::put_STATe(bool value)
{
    ActiveTraceOf(Channel()).SetSmoothing(value);
}

// ---- FUNCtion: the analysis functions ----

// The results of the last run, two values each; empty before any run.
TAutoValue TSCPI_CALCulate_SELected_FUNCtionImpl::get_DATA()
{
    const std::vector<TComplex> &results = ActiveTraceOf(Channel()).AnalysisResults;
    std::vector<double> out(2 * results.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
        out[2 * k] = results[k].Re;
        out[2 * k + 1] = results[k].Im;
    }
    return TAutoValue::Reals(std::move(out));
}

void TSCPI_CALCulate_SELected_FUNCtionImpl::EXECute()
{
    ActiveTraceOf(Channel()).RunAnalysis();
}

double TSCPI_CALCulate_SELected_FUNCtionImpl::get_PEXCursion()
{
    return ActiveTraceOf(Channel()).GetAnalysisPeakExcursion();
}

void TSCPI_CALCulate_SELected_FUNCtionImpl::put_PEXCursion(double value)
{
    ActiveTraceOf(Channel()).SetAnalysisPeakExcursion(value);
}

std::int32_t TSCPI_CALCulate_SELected_FUNCtionImpl::get_POINts()
{
    return static_cast<std::int32_t>(ActiveTraceOf(Channel()).AnalysisResults.size());
}

QString TSCPI_CALCulate_SELected_FUNCtionImpl::get_PPOLarity()
{
    return PolarityKeyword(ActiveTraceOf(Channel()).AnalysisPeakPolarity);
}

void TSCPI_CALCulate_SELected_FUNCtionImpl::put_PPOLarity(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|BOTH");
    TMeasurement &t = ActiveTraceOf(Channel());
    const int code = PolarityCode(value);
    if (code >= 0)
        t.SetAnalysisPeakPolarity(code);
}

double TSCPI_CALCulate_SELected_FUNCtionImpl::get_TARGet()
{
    return ActiveTraceOf(Channel()).GetAnalysisTarget();
}

void TSCPI_CALCulate_SELected_FUNCtionImpl::put_TARGet(double value)
{
    ActiveTraceOf(Channel()).SetAnalysisTarget(value);
}

QString TSCPI_CALCulate_SELected_FUNCtionImpl::get_TTRansition()
{
    return PolarityKeyword(ActiveTraceOf(Channel()).AnalysisTransition);
}

void TSCPI_CALCulate_SELected_FUNCtionImpl::put_TTRansition(const QString &value)
{
    RequireKeyword(value, "POSitive|NEGative|BOTH");
    TMeasurement &t = ActiveTraceOf(Channel());
    const int code = PolarityCode(value);
    if (code >= 0)
        t.SetAnalysisTransition(code);
}

QString TSCPI_CALCulate_SELected_FUNCtionImpl::get_TYPE()
{
    return ActiveTraceOf(Channel()).AnalysisFunction;
}

// A keyword is kept as the client wrote it; a run then does the function
// whose keyword the text begins with.
void TSCPI_CALCulate_SELected_FUNCtionImpl::put_TYPE(const QString &value)
{
    RequireKeyword(value, "PTPeak|STDEV|MEAN|MAXimum|MINimum|PEAK|APEak|ATARget");
    ActiveTraceOf(Channel()).SetAnalysisFunction(value);
}

// ---- FUNCtion:DOMain ----

bool TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::get_COUPle()
{
    return ChannelTraces(Channel()).FunctionDomainCouple;
}

void TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::put_COUPle(bool value)
{
    ChannelTraces(Channel()).SetFunctionDomainCouple(value);
}

double TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::get_STARt()
{
    return ActiveTraceOf(Channel()).GetAnalysisStart();
}

void TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::put_STARt(double value)
{
    ActiveTraceOf(Channel()).SetAnalysisStart(value);
}

bool TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::get_STATe()
{
    return ActiveTraceOf(Channel()).AnalysisRangeOn;
}

void TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::put_STATe(bool value)
{
    ActiveTraceOf(Channel()).SetAnalysisRangeOn(value);
}

double TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::get_STOP()
{
    return ActiveTraceOf(Channel()).GetAnalysisStop();
}

void TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl::put_STOP(double value)
{
    ActiveTraceOf(Channel()).SetAnalysisStop(value);
}
