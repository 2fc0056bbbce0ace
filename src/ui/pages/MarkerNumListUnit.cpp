/*
 * Offers the reference marker and the ordinary marker numbers as a pick list, and exchanges the
 * choice with its caller through two closures.
 */
#include "MarkerNumListUnit.h"

#include "LanguageDM.h"
#include "MarkersUnit.h"

#include <cmath>

TMarkerNumListFrm::TMarkerNumListFrm(QWidget *owner, TSetter setter, TGetter getter)
    : TPickListFrm(owner, QStringLiteral("Marker"), 6, pfScrollBar | pfListDrag | pfKeepTopRow),
      FSetter(std::move(setter)), FGetter(std::move(getter))
{
    // Belongs in this constructor: while the base constructor runs, the closures and the overrides
    // of this class are not in place yet.
    Construct();
}

QVector<TPickRow> TMarkerNumListFrm::Rows() const
{
    QVector<TPickRow> rows;
    rows.push_back({Translate(QStringLiteral("Reference Marker")), TMarker::ReferenceNumber, true});
    const QString marker = Translate(QStringLiteral("Marker")) + QLatin1Char(' ');
    // Texts count from one and values from zero, so "Marker 1" carries 0.
    for (int i = 1; i <= TMarkerList::MaxMarkers; ++i)
        rows.push_back({marker + QString::number(i), i - 1, true});
    return rows;
}

bool TMarkerNumListFrm::ReadValue(int &value) const
{
    if (!FGetter)
        return false;
    const double v = FGetter();
    // Converting NaN or infinity to int is undefined, so such a value is refused.
    if (!std::isfinite(v))
        return false;
    value = static_cast<int>(std::trunc(v));
    return true;
}

void TMarkerNumListFrm::WriteValue(int value)
{
    if (FSetter)
        FSetter(value);
}
