/*
 * Gives the marker pages a common way to reach the active markers, name them, recognise the Ok
 * keys and pick a marker number. PageMarkers and PageMarker look their object up on each call and
 * can return null, so callers test the result each time.
 */
#include "MarkerPageSupport.h"

#include "BaseFormUnit.h"
#include "ControlEvents.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MarkerNumListUnit.h"
#include "MarkersUnit.h"
#include "PageSupport.h"
#include "emiSGrid.h"

#include <algorithm>
#include <cmath>

QString MarkerNumberText(int number)
{
    // Numbers count from zero: 0 gives Marker 1, 14 gives Marker 15, and 15 the reference marker.
    if (number > 14)
        return QLatin1Char(' ') + Translate(QStringLiteral("Reference Marker"));
    QString text = QLatin1Char(' ') + Translate(QStringLiteral("Marker"));
    text += QLatin1Char(' ');
    text += QString::number(number + 1);
    return text;
}

TMarkerList *PageMarkers()
{
    return MainFrm ? MainFrm->GetActiveMarkerList() : nullptr;
}

TMarker *PageMarker()
{
    TMarkerList *markers = PageMarkers();
    return markers ? markers->GetActiveMarker() : nullptr;
}

bool IsOkKey(int &key)
{
    if (key != vkCancel && key != vkReturn && key != vkEscape)
        return false;
    key = 0;
    return true;
}

void RunMarkerNumList(TBaseForm &page, int (*get)(const TMarkerList &),
                      void (*set)(TMarkerList &, int))
{
    RunSubDialog(page,
                 new TMarkerNumListFrm(
                     MainFrm,
                     [set](double v) {
                         // NaN has to be refused before the clamp, which would let it through; the
                         // clamp then keeps the cast within the range of int.
                         if (TMarkerList *markers = PageMarkers(); markers && std::isfinite(v))
                             set(*markers, static_cast<int>(std::clamp(v, -1e6, 1e6)));
                     },
                     [get] {
                         const TMarkerList *markers = PageMarkers();
                         return markers ? double(get(*markers)) : 0.0;
                     }),
                 false);
    page.UpdateValues();
}
