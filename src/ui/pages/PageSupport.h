// What the settings pages share: their buttons and caption/value pairs,
// the page grid's metrics, the short number form of the read-outs, the
// modal run of a sub-dialog and the next-trace click.

#pragma once

#include "Canvas.h"
#include "PageRows.h"

#include <QString>
#include <functional>

class QWidget;
class TBaseForm;
class TLbButton;
class TPanel;
class TMeasureList;
class TMeasurement;
class TRange;
class TRangeView;

// A page button that acts on the press.
TLbButton *MakePageButton(QWidget *parent, const QString &name, const QString &caption,
                          std::function<void()> onDown);
// A caption panel (Tag 1) and a value panel (Tag 2); a press on either runs
// onDown (nothing when it is empty).
void MakeValuePair(QWidget *parent, TPanel *&caption, TPanel *&value, const QString &name,
                   const QString &valueName, const QString &captionText, const QString &valueText,
                   std::function<void()> onDown);

// Sizes a one-column page of rows rows, thirty "H" wide; gives the width.
int SizePage(TBaseForm &page, int rows);
// Cell of row r, column c of n columns.
TRect PageCell(int width, int row, int column = 1, int columns = 1);

// "###0.###": up to three decimals, no trailing zeros, no sign on zero.
QString FormatShort(double value);

// The active trace, trace list, channel window and channel of the main
// window, or none.
TMeasurement *PageTrace();
TMeasureList *PageTraces();
TRangeView *PageView();
TRange *PageRange();

// Makes the next trace of the active channel active, wrapping to the first.
void SelectNextTrace();

// Runs sub (owned by the main window) modally for page: sets the busy flag,
// hides the page when hidePage, deletes sub afterwards, clears the flag and
// shows the page again. Gives the sub-dialog's result.
int RunSubDialog(TBaseForm &page, TBaseForm *sub, bool hidePage);

// The numeric keypad for a value of page, when the look settings use it
// (else nothing): caption translated here, unit family and the unit the
// getter and setter work in. The setter should re-read the model and act
// on what is active at the time of Apply.
void RunPageKeypad(TBaseForm &page, const QString &caption, int unitIndex, int family,
                   std::function<void(double)> setter, std::function<double()> getter,
                   QChar firstKey = QChar());

// The file browser (or whoever answers for it) titled caption for files of
// kind; false when cancelled or no name was chosen.
bool BrowsePageFile(const QString &caption, int kind, QString &fileName);

// The keypad's unit family and unit for a time or distance by the trace's
// distance unit: 0 ns, 1 m, 2 ft, any other the plain number.
void DistanceKeypadUnit(int metricSystem, int &family, int &unitIndex);
