/*
 * Offers three Kaiser window settings for the active trace, which is looked up afresh on each read
 * and write, so a change of trace in between is followed.
 */
#include "WindowListUnit.h"

#include "Measurement.h"

TWindowListFrm::TWindowListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Kaiser Window"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TWindowListFrm::Rows() const
{
    return {
        {QStringLiteral("Minimum"), 0},
        {QStringLiteral("Normal"), 1},
        {QStringLiteral("Maximum"), 2},
    };
}

bool TWindowListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->GetWindowType();
    return true;
}

void TWindowListFrm::WriteValue(int value)
{
    // Without an active trace the choice is dropped.
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetWindowType(value);
}
