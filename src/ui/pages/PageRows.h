// The building blocks of the settings pages: caption/value panel pairs and
// buttons that answer a press, the page grid's metrics, the ON/OFF words,
// and the way a page runs a sub-dialog (busy, optionally hidden meanwhile).

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TBaseForm;
class TLbButton;
class TPanel;

// A caption panel (Tag 1) and its value panel (Tag 2); a press on either
// calls onPress, and an error it raises is shown in the error box.
struct TPanelPair {
    TPanel *Caption = nullptr;
    TPanel *Value = nullptr;
};
TPanelPair MakePanelPair(QWidget *parent, const QString &name, std::function<void()> onPress);
// The pair of page named name (the value panel gets the suffix "Value")
// whose press calls the page's handler on.
template <class TPage>
void MakePanelPair(TPage *page, const char *name, void (TPage::*on)(), TPanel *&caption,
                   TPanel *&value)
{
    const TPanelPair pair = MakePanelPair(page, QLatin1String(name), [page, on] { (page->*on)(); });
    caption = pair.Caption;
    value = pair.Value;
}
// A page button in the modern face; a press calls onPress.
TLbButton *MakePageButton(QWidget *parent, const QString &name, std::function<void()> onPress);

// A caption panel (tag 1) or value panel (tag 2); a press calls onDown
// (nothing when it is empty). The calibration pages' panels take no press.
TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag, std::function<void()> onDown);
TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag);

// The gap G of the page grid now.
int PageGap();
// The row height H of the page grid: the look setting's button height, 30
// when that is not positive.
int PageRowHeight();
// The look setting's button height as it stands.
int PageButtonHeight();
// The page width, at least width, at which each caption takes one line of
// a cell in a row of columns equal cells, its margins included; the page's
// text width measures (the button font after ArrangeControls).
int WidthForCaptions(const TBaseForm &page, int width, int columns, const QStringList &captions);
// The same for captions of word-wrapping buttons, which may take two lines
// broken at a blank.
int WidthForTwoLineCaptions(const TBaseForm &page, int width, int columns,
                            const QStringList &captions);
// One space and the cached word "ON" or "OFF".
QString OnOffText(bool on);
// The cached word "ON" or "OFF" alone.
QString OnOffWord(bool on);
// One space and the translation of text.
QString SpacedTranslation(const QString &text);

// Runs a sub-dialog from page: the page is busy meanwhile (so it neither
// closes nor goes on a press elsewhere) and, with hide, hidden. False when the
// page was destroyed meanwhile; the caller must not touch it then.
bool RunFromPage(TBaseForm *page, bool hide, const std::function<void()> &run);
// The owner of every sub-dialog a page opens: the main window, or the page's
// own owner when there is none.
QWidget *SubDialogOwner(QWidget *page);
