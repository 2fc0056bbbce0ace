#include "SettingsPages.h"

#include "DisplayDialogUnit.h"
#include "Main.h"
#include "MainHooks.h"
#include "TriggerDialogUnit.h"

#include <exception>
#include <utility>

namespace
{

template <class T> TBaseForm *Make(QWidget *owner)
{
    return new T(owner);
}

const std::pair<const char *, TBaseForm *(*)(QWidget *)> Factories[] = {
    {"TDisplayFrm", &Make<TDisplayFrm>},
    {"TTriggerFrm", &Make<TTriggerFrm>},
};

} // namespace

TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner)
{
    for (const auto &[name, make] : Factories)
        if (className == QLatin1String(name))
            return make(owner);
    return nullptr;
}

void InstallSettingsPages()
{
    SettingsPageOpenHook = [](const QString &className) {
        if (!MainFrm)
            return;
        for (TBaseForm *page : FindPages(className))
            if (!page->IsReleased()) {
                page->show();
                page->raise();
                page->activateWindow();
                return;
            }
        try {
            if (TBaseForm *page = CreateSettingsPage(className, MainFrm))
                page->show();
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    };
}
