/*
 * Lets the user pick what the active trace shows, with a row list that depends on whether the
 * trace holds any memory. HasMemory decides both the rows and their number, and the trace is
 * looked up afresh on each call.
 */
#include "TraceDisplayListUnit.h"

#include "Measurement.h"
#include "MemoryList.h"

TTraceDisplayListFrm::TTraceDisplayListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Display"), 4)
{
    // The 4 passed to the base matches the longer of the two lists.
    Construct();
}

bool TTraceDisplayListFrm::HasMemory() const
{
    const TMeasurement *trace = ActivePickTrace();
    return trace && trace->Memories && trace->Memories->Count() > 0;
}

QVector<TPickRow> TTraceDisplayListFrm::Rows() const
{
    if (HasMemory())
        return {{QStringLiteral("Data"), DisplayData},
                {QStringLiteral("Memory"), DisplayMemory},
                {QStringLiteral("Data && Memory"), DisplayDataMemory},
                {QStringLiteral("OFF"), DisplayOff}};
    return {{QStringLiteral("Data"), DisplayData}, {QStringLiteral("OFF"), DisplayOff}};
}

int TTraceDisplayListFrm::Shown() const
{
    // These counts must equal the lengths of the two lists in Rows.
    return HasMemory() ? 4 : 2;
}

bool TTraceDisplayListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->TraceDisplay;
    return true;
}

void TTraceDisplayListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetTraceDisplay(value);
}
