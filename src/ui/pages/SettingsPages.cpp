/*
 * Installs the two hooks through which the main window opens settings pages by class name, one
 * modeless and one modal. Both do nothing without a main window or for an unknown name, and show
 * an exception as an error box.
 */
#include "SettingsPages.h"

#include "BaseFormUnit.h"
#include "Main.h"
#include "MainHooks.h"
#include "SoftKeyPages.h"

#include <exception>
#include <memory>

void InstallSettingsPages()
{
    SettingsPageOpenHook = [](const QString &className) {
        if (!MainFrm)
            return;
        // A released page may still be found here; it is skipped, so a new one is made.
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
    ModalPageRunHook = [](const QString &className) {
        if (!MainFrm)
            return;
        try {
            const std::unique_ptr<TBaseForm> page(CreateSettingsPage(className, MainFrm));
            if (page)
                page->ShowModal();
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    };
}
