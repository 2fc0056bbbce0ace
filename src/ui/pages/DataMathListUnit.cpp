/*
 * Offers the data math operations as a pick list that reads and writes the active trace.
 */
#include "DataMathListUnit.h"

#include "Measurement.h"

TDataMathListFrm::TDataMathListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Data Math"), 5, 0)
{
    Construct();
}

QVector<TPickRow> TDataMathListFrm::Rows() const
{
    // The numbers are the stored codes, not row positions: OFF comes first but is 4, so rows may
    // be reordered while their codes stay.
    return {
        {QStringLiteral("OFF"), 4},        {QStringLiteral("Data / Mem"), 0},
        {QStringLiteral("Data * Mem"), 1}, {QStringLiteral("Data - Mem"), 2},
        {QStringLiteral("Data + Mem"), 3},
    };
}

bool TDataMathListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->GetDataMath();
    return true;
}

void TDataMathListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetDataMath(value);
}
