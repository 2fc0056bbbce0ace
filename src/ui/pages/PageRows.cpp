#include "PageRows.h"

#include "BaseFormUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <exception>

namespace
{

// A press never lets an error escape into the event loop: it is reported in
// the error box instead.
void Guarded(const std::function<void()> &onPress)
{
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
    return QLatin1Char(' ') + Translate(text);
}

bool RunFromPage(TBaseForm *page, bool hide, const std::function<void()> &run)
{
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
    if (MainFrm)
        return MainFrm;
    return page->parentWidget() ? page->parentWidget() : page;
}
