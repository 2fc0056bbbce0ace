#include "ProgramVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

bool GetFileVersionText(const QString &fileName, QString &version, QString &language)
{
    if (!fileName.isEmpty()) {
        const QString self = QCoreApplication::applicationFilePath();
        if (self.isEmpty() ||
            QFileInfo(fileName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
            return false;
    }
    language = QStringLiteral("English (United States)");
    version = QStringLiteral(VORM_FILE_VERSION);
    return true;
}
