// The trace-level spine of the CALCulate branch: the trace count, measured
// parameter and selection of a trace, and the format of a channel's active
// trace. The getters of the branch are generated.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

std::int32_t TSCPI_CALCulate_PARameterImpl::get_COUNt()
{
    return ChannelTraces(Channel()).Count();
}

// Deletes the active trace while there are too many and adds S11 traces in
// MLOG while there are too few. A channel holds one to four traces, so any
// other count could never be reached: it is refused before anything
// changes.
void TSCPI_CALCulate_PARameterImpl::put_COUNt(std::int32_t value)
{
    TMeasureList &list = ChannelTraces(Channel());
    if (value < 1 || value > TMeasureList::MaxMeasurements)
        RaiseAutoError(222);
    while (list.Count() > value) {
        const int before = list.Count();
        list.DeleteActive();
        if (list.Count() == before)
            break;
    }
    while (list.Count() < value) {
        const int before = list.Count();
        list.AddMeasurement(MeasS11, 0);
        if (list.Count() == before)
            break;
    }
}

QString TSCPI_CALCulate_PARameterImpl::get_DEFine()
{
    return TraceAt(Channel(), Index(1)).GetMeasModeKeyword();
}

// The client's text goes to the trace unchanged: only the exact keywords
// select a parameter. Any other text is a wrong value (as the SCPI parser
// refuses a word outside its choice list), not a quiet success.
void TSCPI_CALCulate_PARameterImpl::put_DEFine(const QString &value)
{
    TMeasurement &trace = TraceAt(Channel(), Index(1));
    static const char *const keywords[] = {"S11", "S21", "S12", "S22", "A", "B", "R", "POW"};
    if (std::none_of(std::begin(keywords), std::end(keywords),
                     [&](const char *k) { return value == QLatin1String(k); }))
        RaiseAutoError(104);
    trace.SetMeasModeByKeyword(value);
}

// Unlike its SCPI twin this also makes the channel the active window.
void TSCPI_CALCulate_PARameterImpl::SELect()
{
    TraceAt(Channel(), Index(1));
    if (AutomationHost)
        AutomationHost->SetActiveView(Channel());
    ChannelTraces(Channel()).SetActive(Index(1));
}

QString TSCPI_CALCulate_SELectedImpl::get_FORMat()
{
    return ActiveTraceOf(Channel()).GetFormatKeyword();
}

void TSCPI_CALCulate_SELectedImpl::put_FORMat(const QString &value)
{
    RequireKeyword(value, "MLOGarithmic|PHASe|GDELay|SLINear|SLOGarithmic|SCOMplex|SMITh|"
                          "SADMittance|PLINear|PLOGarithmic|POLar|MLINear|SWR|REAL|IMAGinary|"
                          "UPHase|RLOS|CLOS|DSWR|DRLO");
    ActiveTraceOf(Channel()).SetFormatByKeyword(value);
}
