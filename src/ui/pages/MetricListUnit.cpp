/*
 * Offers time, metres and feet as the numbers 0 to 2, kept in the active trace's metric system.
 */
#include "MetricListUnit.h"

#include "Measurement.h"

TMetricListFrm::TMetricListFrm(QWidget *owner) : TPickListFrm(owner, QStringLiteral("Unit"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TMetricListFrm::Rows() const
{
    return {
        {QStringLiteral("Time, ns"), 0},
        {QStringLiteral("Metric, m"), 1},
        {QStringLiteral("Imperial, ft"), 2},
    };
}

bool TMetricListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    // Without an active trace there is no unit to report, so value stays as the caller set it.
    if (!trace)
        return false;
    value = trace->MetricSystem;
    return true;
}

void TMetricListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetMetricSystem(value);
}
