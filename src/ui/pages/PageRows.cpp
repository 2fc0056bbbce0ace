/*
 * Creates the panels and buttons of the settings pages, computes the page grid's metrics and runs
 * sub-dialogs. Presses on panel pairs and buttons go through Guarded, while MakePagePanel calls
 * its handler directly. The metrics read the look settings at each call and fall back to fixed
 * numbers when there are none, so a layout must be computed again after those settings change.
 */
#include "PageRows.h"

#include "BaseFormUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace
{

// A press never lets an error escape into the event loop: it is reported in
// the error box instead.
void Guarded(const std::function<void()> &onPress)
{
    // Calling an empty std::function would throw, so a control without a handler is simply silent.
    if (!onPress)
        return;
    try {
        onPress();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

} // namespace

TPanelPair MakePanelPair(QWidget *parent, const QString &name, std::function<void()> onPress)
{
    TPanelPair pair;
    pair.Caption = new TPanel(parent);
    pair.Caption->setObjectName(name);
    pair.Caption->Tag = 1;
    pair.Value = new TPanel(parent);
    pair.Value->setObjectName(name + QLatin1String("Value"));
    pair.Value->Tag = 2;
    // Each panel's handler holds its own copy of onPress, so neither depends on the other panel's
    // lifetime.
    for (TPanel *panel : {pair.Caption, pair.Value})
        panel->OnMouseDown = [onPress](QObject *, TMouseButton, TShiftState, int, int) {
            Guarded(onPress);
        };
    return pair;
}

TLbButton *MakePageButton(QWidget *parent, const QString &name, std::function<void()> onPress)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    button->OnMouseDown = [onPress = std::move(onPress)](QObject *, TMouseButton, TShiftState, int,
                                                         int) { Guarded(onPress); };
    return button;
}

TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag, std::function<void()> onDown)
{
    auto *panel = new TPanel(parent);
    panel->setObjectName(name);
    panel->Tag = tag;
    panel->OnMouseDown = [onDown = std::move(onDown)](QObject *, TMouseButton, TShiftState, int,
                                                      int) {
        if (onDown)
            onDown();
    };
    return panel;
}

TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag)
{
    auto *panel = new TPanel(parent);
    panel->setObjectName(name);
    panel->Tag = tag;
    return panel;
}

int PageGap()
{
    return ViewProperties ? ViewProperties->Gap : 6;
}

int PageRowHeight()
{
    return ViewProperties && ViewProperties->ButtonHeight > 0 ? ViewProperties->ButtonHeight : 30;
}

int PageButtonHeight()
{
    return ViewProperties ? ViewProperties->ButtonHeight : 30;
}

namespace
{

// The room a caption needs besides its text: a key's margins on both sides,
// and a little air.
constexpr int CaptionMargin = 12;

// The page width whose cells of a row of columns are each cell wide.
int WidthForCells(int cell, int columns)
{
    // There is one gap more than there are columns: three cells of 100 with a gap of 6 need 300 +
    // 24 = 324.
    return columns * cell + (columns + 1) * PageGap();
}

// The wider line of text broken at its best blank into two lines (a
// leading blank stays on the first line, as the keys draw it).
int TwoLineWidth(const TBaseForm &page, const QString &text)
{
    // Starts from the unbroken width, which stays the answer for text without a usable blank. The
    // search begins at index 1 to skip a leading blank, and the blank at the break belongs to
    // neither line. If each character were 10 wide, "AB CD EF" would start at 80, and either break
    // would give lines of 20 and 50, so the result is 50.
    int best = page.TextWidth(text);
    for (qsizetype i = text.indexOf(QLatin1Char(' '), 1); i > 0;
         i = text.indexOf(QLatin1Char(' '), i + 1))
        best =
            std::min(best, std::max(page.TextWidth(text.left(i)), page.TextWidth(text.mid(i + 1))));
    return best;
}

} // namespace

// The width never shrinks, so the result of one call can be passed into the next to cover rows
// with different column counts.
int WidthForCaptions(const TBaseForm &page, int width, int columns, const QStringList &captions)
{
    for (const QString &caption : captions)
        width = std::max(width, WidthForCells(page.TextWidth(caption) + CaptionMargin, columns));
    return width;
}

int WidthForTwoLineCaptions(const TBaseForm &page, int width, int columns,
                            const QStringList &captions)
{
    for (const QString &caption : captions)
        width =
            std::max(width, WidthForCells(TwoLineWidth(page, caption) + CaptionMargin, columns));
    return width;
}

QString OnOffText(bool on)
{
    return QLatin1Char(' ') + CommonWord(on ? cwON : cwOFF);
}

QString OnOffWord(bool on)
{
    return CommonWord(on ? cwON : cwOFF);
}

QString SpacedTranslation(const QString &text)
{
    // The blank is added after the lookup, so the translation key is the bare text.
    return QLatin1Char(' ') + Translate(text);
}

bool RunFromPage(TBaseForm *page, bool hide, const std::function<void()> &run)
{
    // run may destroy the page, for example while a modal dialog processes events. The QPointer
    // then turns null, and page must not be dereferenced after that.
    QPointer<TBaseForm> self(page);
    page->Busy = true;
    if (hide)
        page->hide();
    run();
    if (!self)
        return false;
    page->Busy = false;
    if (hide)
        page->show();
    return true;
}

QWidget *SubDialogOwner(QWidget *page)
{
    // The main window is preferred, then the page's parent; a page without a parent serves as
    // owner itself, so the result is not null for a valid page.
    if (MainFrm)
        return MainFrm;
    return page->parentWidget() ? page->parentWidget() : page;
}
