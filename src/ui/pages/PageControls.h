// What the settings pages share: their keys and label/value panel pairs,
// the page width and height on the page grid, the ON/OFF words, and the
// way a page steps aside while a file browser or a pick list runs on top
// of it.

#pragma once

#include "BaseFormUnit.h"
#include "PageRows.h"

#include <QPointer>
#include <functional>

class TPanel;

// A modern-style key of the pages; its press runs onPress.
TLbButton *MakePageButton(TBaseForm *page, const QString &name, const QString &caption,
                          std::function<void()> onPress, int tag = 0);
// A caption panel (Tag 1) and its value panel (Tag 2), both running
// onPress when pressed.
void MakeLabelValue(TBaseForm *page, TPanel *&label, TPanel *&value, const QString &name,
                    std::function<void()> onPress);

// The common page width: 30 letters "H" in the canvas font and two gaps.
int PageWidth(const TBaseForm &page);
// rows button heights and one gap more than rows.
int PageHeight(int rows);

// While alive, the page is busy and, with hide, hidden; afterwards it is
// shown again (when it was hidden), no longer busy and refreshed, also when
// the work between raised. A page freed meanwhile is left alone.
class TPageAside
{
public:
    TPageAside(TBaseForm *page, bool hide);
    ~TPageAside();
    TPageAside(const TPageAside &) = delete;
    TPageAside &operator=(const TPageAside &) = delete;

private:
    QPointer<TBaseForm> FPage;
    bool FHidden;
    bool FWasBusy;
};

// Opens the pick list of the class name modally over page (which steps
// aside meanwhile); nothing when the list does not exist.
void RunPickList(TBaseForm *page, const QString &className);

// The name completed into its file (FileOfName: extension added where the
// file part holds no dot); a file that may not be written is named in the
// error box (StoreFileReplaceable); when that file exists, asks whether to
// replace it, showing shownName. True when the file may be written.
bool CompleteAndConfirm(QString &name, const QString &extension, const QString &shownName);

// Runs the writing or reading of a file a page asked for; a failure is
// shown in the error box (the file and its translated reason, else the
// message translated) and goes no further.
void RunFileAction(const std::function<void()> &action);

// A chosen name without folder placed into the folder of file kind (the
// browser always gives a full name; the remote and test stand-ins may not).
QString InKindFolder(const QString &name, int kind);

// Enter, Esc and Ctrl+Break close the page with Ok; the key is taken.
void CloseOnEnterOrEscape(TBaseForm &page, int &key);
