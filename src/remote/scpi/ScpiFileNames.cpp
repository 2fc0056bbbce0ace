#include "ScpiFileNames.h"

#include "FastIni.h"
#include "HomeFolder.h"
#include "ScpiErrors.h"

#include <QFileInfo>

namespace
{

// A file's extension is added to the cleaned path (fileExtension set), or
// the path is taken as it is cleaned (a folder's name).
int Resolve(const std::string &name, const QString &commandFolder, const QString *fileExtension,
            QString &path)
{
    path.clear();
    if (!IsClientName(name))
        return ScpiCode::FileNameNotFound;
    return ResolveHomeName(QString::fromUtf8(name), commandFolder, fileExtension, path)
               ? 0
               : ScpiCode::FileNameNotFound;
}

} // namespace

bool IsUtf8Name(const std::string &name)
{
    // Only UTF-8 reads back byte for byte: any other byte becomes U+FFFD.
    return QString::fromUtf8(name).toUtf8() == QByteArrayView(name);
}

bool IsClientName(const std::string &name)
{
    return IsUtf8Name(name) && IsOneLineText(QString::fromUtf8(name));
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
