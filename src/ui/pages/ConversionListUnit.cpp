/*
 * Offers the four conversion functions as a pick list whose row values are the ConversionType
 * codes of the active trace.
 */
#include "ConversionListUnit.h"

#include "Measurement.h"

TConversionListFrm::TConversionListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Conversion"), 4, 0)
{
    Construct();
}

QVector<TPickRow> TConversionListFrm::Rows() const
{
    return {
        {QStringLiteral("Impedance Z"), 0},
        {QStringLiteral("Admittance Y"), 1},
        {QStringLiteral("Inverse 1/S"), 2},
        {QStringLiteral("Conjugation"), 3},
    };
}

bool TConversionListFrm::ReadValue(int &value) const
{
    // With no active trace, value stays untouched and false tells the caller there is nothing to
    // read.
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->ConversionType;
    return true;
}

void TConversionListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetConversionType(value);
}
