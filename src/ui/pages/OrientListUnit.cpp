/*
 * Offers AUTO and the module's ports as a pick list whose row values equal their row indexes. The
 * port count is asked again at each call, so Rows and Shown follow the module attached at that
 * moment.
 */
#include "OrientListUnit.h"

#include "emiSGrid.h"

#include <stdexcept>

#include "EcalModels.h"
#include "Ecalunit.h"

namespace
{

// Two ports while no module is attached.
int ModulePortCount()
{
    return ECal ? ModelPortCount(ECal->ModelCode()) : 2;
}

} // namespace

TOrientListFrm::TOrientListFrm(QWidget *owner, int *value)
    : TPickListFrm(owner, QStringLiteral("Orientation"), 3, 0), FValue(value)
{
    // The caller's value must be one of the rows.
    if (!FValue || *FValue < 0 || *FValue >= Rows().size())
        throw std::out_of_range("Grid index out of range");
    // Called here because virtual calls made from the base constructor would not reach this
    // class's overrides.
    Construct();
}

QVector<TPickRow> TOrientListFrm::Rows() const
{
    QVector<TPickRow> rows = {
        {QStringLiteral("AUTO"), 0}, {QStringLiteral("Port A"), 1}, {QStringLiteral("Port B"), 2}};
    if (ModulePortCount() == 4)
        rows += {{QStringLiteral("Port C"), 3}, {QStringLiteral("Port D"), 4}};
    return rows;
}

int TOrientListFrm::Shown() const
{
    return ModulePortCount() == 4 ? 5 : 3;
}

bool TOrientListFrm::ReadValue(int &value) const
{
    value = *FValue;
    return true;
}

void TOrientListFrm::WriteValue(int value)
{
    *FValue = value;
}
