#include "FileQuestions.h"

#include "BaseFormUnit.h"
#include "DriveListUnit.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MainHooks.h"

#include <QFileInfo>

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

bool AskSaveReservedName()
{
    return ConfirmYesNo(
        Translate(QStringLiteral("Name \"Autosave.cfg\" is reserved. It is needed for "
                                 "\"AutoSave\" programm feature.")) +
        QLatin1String("\n\r") + Translate(QStringLiteral("Save anyway?")));
}

bool IsReservedStateName(const QString &name)
{
    return QFileInfo(name).fileName().toUpper() == QLatin1String("AUTOSAVE.CFG");
}
