/*
 * Asks before a file is replaced and lets the user pick one, where a set DriveListExecuteHook
 * answers instead of the modal browser and an empty name counts as cancelled either way.
 */
#include "FileBrowse.h"

#include "BaseFormUnit.h"
#include "DriveListUnit.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MainHooks.h"

bool AskReplace(const QString &shownName)
{
    return ConfirmYesNo(shownName + Translate(QStringLiteral(" already exist.")) +
                        QLatin1String("\n\r") +
                        Translate(QStringLiteral("Do you want to replace it?")));
}

bool BrowseFile(const QString &caption, int kind, QString &fileName)
{
    fileName.clear();
    if (DriveListExecuteHook)
        return DriveListExecuteHook(caption, kind, fileName) && !fileName.isEmpty();
    TDriveListFrm browser(MainFrm, caption, fileName, kind);
    return browser.ShowModal() == 1 && !fileName.isEmpty();
}
