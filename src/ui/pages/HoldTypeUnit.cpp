/*
 * Feeds three fixed rows to the pick list and maps the picked row's number straight onto the
 * active trace, reading the HoldType field but writing through its setter.
 */
#include "HoldTypeUnit.h"

#include "Measurement.h"

THoldTypeListFrm::THoldTypeListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Hold Type"), 3, 0)
{
    // Called here and not in the base constructor, where virtual calls could not yet reach this
    // class's overrides.
    Construct();
}

QVector<TPickRow> THoldTypeListFrm::Rows() const
{
    return {
        {QStringLiteral("OFF"), 0},
        {QStringLiteral("Maximum"), 1},
        {QStringLiteral("Minimum"), 2},
    };
}

bool THoldTypeListFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (!trace)
        return false;
    value = trace->HoldType;
    return true;
}

void THoldTypeListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetHoldType(value);
}
