/*
 * Puts the file questions to the user and reports files that cannot be read or written. The recall
 * and save checks work alike: they get an error code, take 0 as usable and show a box for another
 * code before they answer false, so the caller only has to stop. FileForSave completes the name
 * before it runs the save check.
 */
#include "FileQuestions.h"

#include "BaseFormUnit.h"
#include "DriveListUnit.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MainHooks.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace
{

QString FailureText(const QString &fileName, const QString &reason)
{
    return FileFailureText(fileName, Translate(reason));
}

// Whether fileName is there to be read; else the error box names it, says
// why and adds the line note when there is one.
bool FileThereOrSayWhy(const QString &fileName, const QString &note)
{
    // The probe closes the file when it goes out of scope, so nothing stays open for the recall
    // that follows.
    QFile probe;
    const int code = OpenRegularFile(fileName, probe);
    if (code == 0)
        return true;
    const QString text = FailureText(fileName, RegularFileErrorText(code));
    ShowErrorBox(note.isEmpty() ? text : text + QLatin1String("\n\r") + note);
    return false;
}

} // namespace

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
        TranslateMisspelt(QStringLiteral("Name \"Autosave.cfg\" is reserved. It is needed for "
                                         "\"AutoSave\" programm feature."),
                          QStringLiteral("Name \"Autosave.cfg\" is reserved. It is needed for "
                                         "\"AutoSave\" program feature.")) +
        QLatin1String("\n\r") + Translate(QStringLiteral("Save anyway?")));
}

bool IsReservedStateName(const QString &name)
{
    // Folder and letter case do not count: "State/autosave.CFG" is reserved, "Autosave2.cfg" is
    // not.
    return QFileInfo(name).fileName().toUpper() == QLatin1String("AUTOSAVE.CFG");
}

bool RecallFileThere(const QString &fileName)
{
    return FileThereOrSayWhy(fileName, QString());
}

bool RecallStateFileThere(const QString &fileName)
{
    const QString earlier = TMainFrm::EarlierStateFileName(fileName);
    return FileThereOrSayWhy(
        fileName, earlier.isEmpty()
                      ? QString()
                      : Translate(QStringLiteral("An earlier version stored this state as")) +
                            QStringLiteral(" \"%1\".").arg(QFileInfo(earlier).fileName()));
}

bool StoreFileReplaceable(const QString &fileName)
{
    // Tested first, so that a name without a file part gets its own reason and does not reach
    // ReplaceableFileError.
    if (FileOfName(fileName, QString()).isEmpty()) {
        ShowErrorBox(FailureText(fileName, QStringLiteral("not a file name")));
        return false;
    }
    const int code = ReplaceableFileError(fileName);
    if (code == 0)
        return true;
    ShowErrorBox(FailureText(fileName, RegularFileErrorText(code)));
    return false;
}

bool FileForSave(QString &name, const QString &extension)
{
    const QString file = FileOfName(name, extension);
    // An empty result leaves the name as it was given, so the error box can show it.
    if (!file.isEmpty())
        name = file;
    return StoreFileReplaceable(name);
}

void ShowFileActionError(const std::exception &e)
{
    // A TFileFailure holds file and reason apart, so the reason can be translated alone; the
    // message of another exception is translated whole.
    if (const TFileFailure *failure = FileFailureOf(e))
        ShowErrorBox(FailureText(failure->FileName(), failure->Reason()));
    else
        ShowErrorBox(Translate(QString::fromUtf8(e.what())));
}
