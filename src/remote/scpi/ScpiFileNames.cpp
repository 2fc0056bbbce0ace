#include "ScpiFileNames.h"

#include "HomeFolder.h"
#include "ScpiErrors.h"

#include <QDir>
#include <QFileInfo>

namespace
{

bool Inside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The path with every link of its existing part followed.
QString Canonical(const QString &clean)
{
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return {};
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical =
        QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QDir::cleanPath(canonical + rest);
}

// A file's extension is added to the cleaned path (fileExtension set), or
// the path is taken as it is cleaned (a folder's name).
int Resolve(const std::string &name, const QString &commandFolder, const QString *fileExtension,
            QString &path)
{
    path.clear();
    if (!IsUtf8Name(name))
        return ScpiCode::FileNameNotFound;
    const QString text = QString::fromUtf8(name);
    if (text.isEmpty() || text.contains(QChar(0)) || text == QLatin1String(".") ||
        text == QLatin1String(".."))
        return ScpiCode::FileNameNotFound;
    const QString home = QDir::cleanPath(GetHomeDirectory());
    QString candidate;
    if (!text.contains(QLatin1Char('/')))
        candidate = QDir::cleanPath(commandFolder) + QLatin1Char('/') + text;
    else if (text.startsWith(QLatin1Char('/')))
        candidate = text;
    else
        candidate = home + QLatin1Char('/') + text;
    const QString clean =
        fileExtension ? FileOfName(candidate, *fileExtension) : QDir::cleanPath(candidate);
    if (clean.isEmpty() || !Inside(clean, home) || clean == home)
        return ScpiCode::FileNameNotFound;
    const QString canonicalHome = Canonical(home);
    const QString canonical = Canonical(clean);
    if (canonicalHome.isEmpty() || canonical.isEmpty() || !Inside(canonical, canonicalHome) ||
        canonical == canonicalHome)
        return ScpiCode::FileNameNotFound;
    path = clean;
    return 0;
}

} // namespace

bool IsUtf8Name(const std::string &name)
{
    // Only UTF-8 reads back byte for byte: any other byte becomes U+FFFD.
    return QString::fromUtf8(name).toUtf8() == QByteArrayView(name);
}

int ResolveClientFileName(const std::string &name, const QString &commandFolder, QString &path)
{
    return Resolve(name, commandFolder, nullptr, path);
}

int ResolveClientFile(const std::string &name, const QString &commandFolder,
                      const QString &extension, QString &path)
{
    return Resolve(name, commandFolder, &extension, path);
}

bool IsRegularFileOrAbsent(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return info.isFile();
}

std::string FixtureFileName(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return !file.empty() && file.find('.') == std::string::npos ? name + ".s2p" : name;
}
