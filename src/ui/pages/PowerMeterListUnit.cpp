/*
 * Feeds the pick list base with the meter types and ties the choice to PowerMeter, whose type is
 * read and set here.
 */
#include "PowerMeterListUnit.h"

#include "PowerMeterDM.h"

TPowerMeterListFrm::TPowerMeterListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Power Meter Type"), 4)
{
    Construct();
}

QVector<TPickRow> TPowerMeterListFrm::Rows() const
{
    // The GPIB meter comes first, ahead of type 0.
    return {{QStringLiteral("R&&S NRVS"), 1},
            {QStringLiteral("R&&S NRP-Z"), 0},
            {QStringLiteral("Keysight U8481A"), 2},
            {QStringLiteral("R&&S NRPxT"), 3}};
}

bool TPowerMeterListFrm::ReadValue(int &value) const
{
    // Without a meter there is no current type, so value stays untouched.
    if (!PowerMeter)
        return false;
    value = PowerMeter->GetType();
    return true;
}

void TPowerMeterListFrm::WriteValue(int value)
{
    if (PowerMeter)
        PowerMeter->SetType(value);
}
