/*
 * Lists four gate shapes and passes the picked code to the active trace, if there is one.
 */
#include "GatingShapeUnit.h"

#include "Measurement.h"

TGatingShapeFrm::TGatingShapeFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Shape"), 4, 0)
{
    Construct();
}

QVector<TPickRow> TGatingShapeFrm::Rows() const
{
    // The gating page's Shapes table is indexed by these codes, so both must keep the same order.
    return {{QStringLiteral("Minimum"), 0},
            {QStringLiteral("Normal"), 1},
            {QStringLiteral("Wide"), 2},
            {QStringLiteral("Maximum"), 3}};
}

bool TGatingShapeFrm::ReadValue(int &value) const
{
    const TMeasurement *trace = ActivePickTrace();
    if (trace)
        value = trace->GatingShape;
    // The pointer serves as the result: true exactly when value was set.
    return trace;
}

void TGatingShapeFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetGatingShape(value);
}
