// What the marker pages share: the marker number text, the active marker
// list and marker, the Ok keys and the drag scrolling of their lists.

#pragma once

#include <QString>

class TMarker;
class TMarkerList;

// " Marker n+1", or " Reference Marker" for a number above 14.
QString MarkerNumberText(int number);
// The marker list and the active marker of the active trace now, or none.
TMarkerList *PageMarkers();
TMarker *PageMarker();
// Cancel, Enter and Escape press Ok: true (and key consumed) for those.
bool IsOkKey(int &key);

class TBaseForm;
// Runs the marker number pick list for page on the active marker list's
// value read by get and written (truncated) by set; the page's values are
// read again afterwards.
void RunMarkerNumList(TBaseForm &page, int (*get)(const TMarkerList &),
                      void (*set)(TMarkerList &, int));
