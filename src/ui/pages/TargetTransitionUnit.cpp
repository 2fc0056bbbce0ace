/*
 * Edits the active marker's target transition with the rows of PolarityRows; without a marker
 * nothing is read or written.
 */
#include "TargetTransitionUnit.h"

#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "PeakPolarityListUnit.h"

TTargetTransitionFrm::TTargetTransitionFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Target Transition"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TTargetTransitionFrm::Rows() const
{
    return PolarityRows();
}

bool TTargetTransitionFrm::ReadValue(int &value) const
{
    const TMarker *m = PageMarker();
    if (m)
        value = m->TargetTrans;
    // The pointer converts to the result: false without a marker, and value then stays as it was.
    return m;
}

void TTargetTransitionFrm::WriteValue(int value)
{
    if (TMarker *m = PageMarker())
        m->SetTargetTrans(value);
}
