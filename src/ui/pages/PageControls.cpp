/*
 * Builds the pages' keys and label/value pairs, gives their grid size, and wraps the modal and
 * file work a page starts. TPageAside records the page's state on construction and restores it on
 * destruction, so RunPickList gets its page back on each way out. The file helpers complete a name
 * first and only then ask about the file it denotes.
 */
#include "PageControls.h"

#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Panel.h"
#include "PickListBase.h"
#include "PickLists.h"
#include "ViewPropertiesDM.h"

#include <QFileInfo>
#include <exception>

TLbButton *MakePageButton(TBaseForm *page, const QString &name, const QString &caption,
                          std::function<void()> onPress, int tag)
{
    auto *button = new TLbButton(page);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->Tag = tag;
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetWordWrap(true);
    button->SetTabStop(false);
    button->OnMouseDown = [onPress = std::move(onPress)](QObject *, TMouseButton, TShiftState, int,
                                                         int) { onPress(); };
    return button;
}

void MakeLabelValue(TBaseForm *page, TPanel *&label, TPanel *&value, const QString &name,
                    std::function<void()> onPress)
{
    label = new TPanel(page);
    label->setObjectName(name);
    label->Tag = 1;
    label->SetAlignment(TAlignment::taLeftJustify);
    value = new TPanel(page);
    value->setObjectName(name + QLatin1String("Value"));
    value->Tag = 2;
    value->SetAlignment(TAlignment::taLeftJustify);
    for (TPanel *panel : {label, value})
        panel->OnMouseDown = [onPress](QObject *, TMouseButton, TShiftState, int, int) {
            onPress();
        };
}

int PageWidth(const TBaseForm &page)
{
    const int g = PageGap();
    return page.TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
}

// Three rows with a gap of 6 and a height of 30 give 3 * 30 + 4 * 6 = 114.
int PageHeight(int rows)
{
    const int g = PageGap();
    const int h = PageButtonHeight();
    return rows * h + (rows + 1) * g;
}

// FHidden is set only for a page that is visible now, so a page that was already hidden is not
// brought up at the end. FWasBusy is taken before the body sets the flag.
TPageAside::TPageAside(TBaseForm *page, bool hide)
    : FPage(page), FHidden(hide && page && page->isVisible()), FWasBusy(page && page->Busy)
{
    if (!FPage)
        return;
    FPage->Busy = true;
    if (FHidden)
        FPage->SetAside(true);
}

TPageAside::~TPageAside()
{
    if (!FPage)
        return;
    // Puts the earlier flag back instead of clearing it, so an inner TPageAside does not end the
    // busy state of an outer one.
    FPage->Busy = FWasBusy;
    if (FHidden)
        FPage->SetAside(false);
    FPage->UpdateValues();
}

void RunPickList(TBaseForm *page, const QString &className)
{
    // Declared before the list so that it is destroyed last: the page returns only after the list
    // is deleted, and also when no list was created.
    TPageAside aside(page, true);
    QPointer<TPickListFrm> list = CreatePickList(className, page ? page->parentWidget() : nullptr);
    if (!list)
        return;
    list->ShowModal();
    // The QPointer is null if the list was destroyed while it ran, and deleting null does nothing.
    delete list.data();
}

bool CompleteAndConfirm(QString &name, const QString &extension, const QString &shownName)
{
    if (!FileForSave(name, extension))
        return false;
    // The existence test must follow FileForSave, which may have changed name. A file that does
    // not exist yet needs no question.
    return !QFileInfo::exists(name) || AskReplace(shownName);
}

void RunFileAction(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        ShowFileActionError(e);
    }
}

QString InKindFolder(const QString &name, int kind)
{
    // A name holding a slash is kept as it stands, as is any name while there is no main window.
    // Otherwise "a.dat" in the folder "/data" becomes "/data/a.dat".
    if (name.contains(QLatin1Char('/')) || !MainFrm)
        return name;
    QString folder = MainFrm->GetSavePath(kind);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

void CloseOnEnterOrEscape(TBaseForm &page, int &key)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        page.CloseDialog(1);
    }
}
