#include "ProgramVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

bool GetFileVersionText(const QString &fileName, QString &version, QString &language)
{
    if (!fileName.isEmpty()) {
        const QString self = QCoreApplication::applicationFilePath();
        if (self.isEmpty())
            return false;
        // The program's own path as the application gives it needs no
        // resolving; any other name is compared by where it leads. Resolving
        // reads every link on the way, so the program's own is resolved once.
        static const QString canonicalSelf = QFileInfo(self).canonicalFilePath();
        if (fileName != self && QFileInfo(fileName).canonicalFilePath() != canonicalSelf)
            return false;
    }
    language = QStringLiteral("English (United States)");
    version = QStringLiteral(VORM_FILE_VERSION);
    return true;
}
