/*
 * Offers three reference choices, stored as 0 to 2, and reads and writes the pick as BandwidthRef
 * of the page's marker list.
 */
#include "SearchRefListUnit.h"

#include "MarkerPageSupport.h"
#include "MarkersUnit.h"

TSearchRefListFrm::TSearchRefListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Search Ref To"), 3, 0)
{
    Construct();
}

QVector<TPickRow> TSearchRefListFrm::Rows() const
{
    return {{QStringLiteral("Maximum"), 0},
            {QStringLiteral("Marker"), 1},
            {QStringLiteral("Minimum"), 2}};
}

bool TSearchRefListFrm::ReadValue(int &value) const
{
    const TMarkerList *markers = PageMarkers();
    if (markers)
        value = markers->BandwidthRef;
    // The pointer serves as the result: without a marker list it is false and value stays
    // unchanged.
    return markers;
}

void TSearchRefListFrm::WriteValue(int value)
{
    if (TMarkerList *markers = PageMarkers())
        markers->SetBandwidthRef(value);
}
