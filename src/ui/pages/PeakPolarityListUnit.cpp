/*
 * Lets the user choose the peak polarity of the marker that PageMarker() gives. The marker is
 * looked up again for each read and write, so no pointer to it is kept while the list is open.
 */
#include "PeakPolarityListUnit.h"

#include "MarkerPageSupport.h"
#include "MarkersUnit.h"

QVector<TPickRow> PolarityRows()
{
    return {{QStringLiteral("Positive"), 0},
            {QStringLiteral("Negative"), 1},
            {QStringLiteral("Both"), 2}};
}

TPeakPolarityListFrm::TPeakPolarityListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Peak Polarity"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TPeakPolarityListFrm::Rows() const
{
    return PolarityRows();
}

bool TPeakPolarityListFrm::ReadValue(int &value) const
{
    const TMarker *m = PageMarker();
    // Without a marker value stays untouched and the result is false.
    if (m)
        value = m->PeakPolarity;
    return m;
}

void TPeakPolarityListFrm::WriteValue(int value)
{
    if (TMarker *m = PageMarker())
        m->SetPeakPolarity(value);
}
