/*
 * Offers three spans as the numbers 0 to 2, read from and written straight to the calibrator's
 * automatic extension method.
 */
#include "MethodListUnit.h"

#include "CalibratorDM.h"

TMethodListFrm::TMethodListFrm(QWidget *owner) : TPickListFrm(owner, QStringLiteral("Method"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TMethodListFrm::Rows() const
{
    return {
        {QStringLiteral("Current Span"), 0},
        {QStringLiteral("User Span"), 1},
        {QStringLiteral("Active Marker"), 2},
    };
}

bool TMethodListFrm::ReadValue(int &value) const
{
    // Without a calibrator there is no current choice, so value is left untouched.
    if (!(Calibrator))
        return false;
    value = Calibrator->AutoExtMethod;
    return true;
}

void TMethodListFrm::WriteValue(int value)
{
    if (Calibrator)
        Calibrator->SetAutoExtensionMethod(value);
}
