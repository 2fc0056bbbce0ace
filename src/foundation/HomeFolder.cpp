/*
 * Builds paths below the program's data folder and judges whether a given name stays inside it.
 * GetHomeDirectory is the root of this: it reads the environment and may throw, so the helpers
 * that start from it can throw too, even for a read. Names for the program's own kinds of file are
 * completed by MakeKindFileName or MakeHomeFileName, which leave a path with a folder part where
 * it points. ResolveHomeName instead confines the name, first by its text and then with links
 * followed. Where mkpath is used its result is dropped, so a folder that could not be made shows
 * at the later write.
 */
#include "HomeFolder.h"

#include "Exceptions.h"
#include "FileFailure.h"
#include "ProgramGlobals.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString ProgramName = QStringLiteral("VORM");

bool HasFolderPart(const QString &name)
{
    return name.contains(QLatin1Char('/'));
}

// The extension goes on before the folder is chosen: with ".s2p", "a" becomes folder + "a.s2p" and
// "x/a" becomes "x/a.s2p", relative to the current folder. An empty name gets no extension and
// yields the folder itself.
QString MakeKindFileName(const QString &name, bool forWriting, const QString &extension,
                         QString (*folder)(bool))
{
    QString path = name;
    DefaultFileExt(path, extension);
    if (!HasFolderPart(path))
        return folder(forWriting) + path;
    if (forWriting)
        QDir().mkpath(QFileInfo(path).path());
    return path;
}

// Makes the folder and every missing one above it; only a missing folder
// is made, an existing one is fine in a folder that can no longer be
// written. 0 when the folder is there now; else the system's error, with
// failed the first folder that could not be made.
int MakeFolders(const QString &path, QString &failed)
{
    QString folder;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder += QLatin1Char('/') + part;
        if (QFileInfo(folder).isDir() || ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0)
            continue;
        const int error = errno;
        // Another process may have made the folder between the test and mkdir, which is success.
        // Otherwise something that is no folder holds the name, and ENOTDIR tells that better than
        // "File exists".
        if (error == EEXIST && QFileInfo(folder).isDir())
            continue;
        failed = folder;
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}

// Both paths must be cleaned, without a trailing slash. The added '/' keeps "/d/VORM.2" from
// counting as inside "/d/VORM".
bool Inside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The path with every link of its existing part followed.
QString Canonical(const QString &clean)
{
    QString existing = clean;
    QString rest;
    // canonicalFilePath is empty for a path that does not exist, so missing parts move to rest
    // first. With only "/d/VORM" there, "/d/VORM/new/a" leaves rest as "/new/a", which is joined
    // again after the links are followed.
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

QString CannotCreateFolderText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Cannot create folder \"%1\". %2").arg(folder, reason);
}

} // namespace

QString GetHomeDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // Relative values are to be ignored, as the desktop conventions say.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            throw Exception(QStringLiteral("Can not find home directory."));
        base = home + QStringLiteral("/.local/share");
    }
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString folderName = ProgramName;
    if (ConfigurationNumber != 0)
        folderName += QLatin1Char('.') + QString::number(ConfigurationNumber);
    const QString folder = base + folderName;
    // The user learns which folder could not be made, and why.
    QString failed;
    // An existing folder skips the walk from the root. MakeFolders sets failed whenever it returns
    // an error, so the message can name it.
    if (const int error = QFileInfo(folder).isDir() ? 0 : MakeFolders(folder, failed))
        throw Exception(
            QStringLiteral("Can not create directory \"%1\" inside home directory. %2")
                .arg(folderName, CannotCreateFolderText(failed, qt_error_string(error))));
    return folder + QLatin1Char('/');
}

QString GetHomeSubfolder(const QString &subfolder, bool create)
{
    const QString folder = GetHomeDirectory() + subfolder + QLatin1Char('/');
    if (create)
        QDir().mkpath(folder);
    return folder;
}

QString MakeHomeSubfolder(const QString &subfolder)
{
    // Rebuilt part by part, so doubled or outer slashes in subfolder vanish: "/a//b" adds "a/b/".
    QString folder = GetHomeDirectory();
    for (const QString &part : subfolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        folder += part + QLatin1Char('/');
    QString failed;
    if (const int error = MakeFolders(folder, failed)) {
        const QString reason = qt_error_string(error);
        throw EFileCreateFailure(CannotCreateFolderText(failed, reason), failed, reason);
    }
    return folder;
}

QString GetFixtureSimFolder(bool create)
{
    return GetHomeSubfolder(QStringLiteral("FixtureSim"), create);
}

QString GetPerformanceTestFolder(bool create)
{
    return GetHomeSubfolder(QStringLiteral("PerformanceTest"), create);
}

QString UnreachableFolderReason(const QString &folder)
{
    QString path = folder;
    // With a trailing slash lstat would follow a link instead of describing it. The size test
    // keeps "/" itself.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? QString() : qt_error_string(errno);
    // For a link, stat overwrites st with the target's data, so the folder test below judges the
    // target.
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0)
        return QStringLiteral("\"%1\" is a link to \"%2\", which cannot be reached: %3")
            .arg(path, QFile::symLinkTarget(path), qt_error_string(errno));
    // A file in the folder's place is no folder to reach; its readers say
    // what stands there.
    if (!S_ISDIR(st.st_mode))
        return QString();
    // AT_EACCESS checks the effective user, as opening does; a folder needs read permission to be
    // listed and search permission to be entered.
    if (::faccessat(AT_FDCWD, name.constData(), R_OK | X_OK, AT_EACCESS) != 0)
        return qt_error_string(errno);
    return QString();
}

QString GetSettingsFileName()
{
    const QString name =
        GetHomeSubfolder(QStringLiteral("System"), true) + QStringLiteral("Setup.dat");
    // The user edits it by hand; a run that changes nothing leaves it so.
    KeepAsLaidWhileUnchanged(name);
    return name;
}

void DefaultFileExt(QString &path, const QString &extension)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the file part. Dots in folders do
    // not count: "v1.2/a" still gets the extension.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('.')))
        path += extension;
}

QString FileOfName(const QString &name, const QString &extension)
{
    // Tested before cleaning, which would turn "x/" into "x" and "y/x/.." into "y", folders that
    // would then pass for files.
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    QString file = QDir::cleanPath(name);
    DefaultFileExt(file, extension);
    return file;
}

QString MakeFixtureSimFileName(const QString &name, bool forWriting)
{
    return MakeKindFileName(name, forWriting, QStringLiteral(".s2p"), GetFixtureSimFolder);
}

QString MakePerformanceTestFileName(const QString &name, bool forWriting)
{
    return MakeKindFileName(name, forWriting, QStringLiteral(".fct"), GetPerformanceTestFolder);
}

QString MakeHomeFileName(const QString &subfolder, const QString &name,
                         const QString &defaultExtension, bool forWriting)
{
    // The one rule of every file name; a name that names no file ("x/")
    // stays as it is, for the write to refuse.
    QString path = name.isEmpty() ? defaultExtension : FileOfName(name, defaultExtension);
    if (path.isEmpty())
        path = name;
    // Asks the name as given, not the cleaned path: "./a" cleans to "a" but keeps its folder part,
    // so it stays relative to the current folder.
    if (!HasFolderPart(name)) {
        const QString folder = GetHomeDirectory() + subfolder;
        if (forWriting)
            QDir().mkpath(folder);
        return folder + QLatin1Char('/') + path;
    }
    if (forWriting)
        QDir().mkpath(QFileInfo(path).path());
    return path;
}

QString IndexedName(const QString &name, int n)
{
    return name + QLatin1Char('[') + QString::number(n) + QLatin1Char(']');
}

QString PlainFileName(const QString &name)
{
    QString plain = name.mid(
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    // Control characters go before the dots are tested; otherwise ".." with one inside would pass
    // the test and become ".." afterwards.
    plain.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    if (plain.isEmpty() || plain.count(QLatin1Char('.')) == plain.size())
        return QStringLiteral("_");
    return plain;
}

bool ResolveHomeName(const QString &name, const QString &folder, const QString *extension,
                     QString &path)
{
    path.clear();
    // A null character would end the name early in system calls, which would then act on another
    // path than the one checked.
    if (name.isEmpty() || name.contains(QChar(0)) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    const QString home = QDir::cleanPath(GetHomeDirectory());
    QString candidate;
    if (!HasFolderPart(name))
        candidate = QDir::cleanPath(folder) + QLatin1Char('/') + name;
    else if (name.startsWith(QLatin1Char('/')))
        candidate = name;
    else
        candidate = home + QLatin1Char('/') + name;
    // Cleaning resolves ".." in the joined path, so "../x" lands beside the home folder and fails
    // the Inside test below.
    const QString clean =
        extension ? FileOfName(candidate, *extension) : QDir::cleanPath(candidate);
    if (clean.isEmpty() || !Inside(clean, home) || clean == home)
        return false;
    // The text alone cannot show a link inside the home folder that leads out of it. The home
    // folder is resolved too, since it may itself lie behind a link.
    const QString canonicalHome = Canonical(home);
    const QString canonical = Canonical(clean);
    if (canonicalHome.isEmpty() || canonical.isEmpty() || !Inside(canonical, canonicalHome) ||
        canonical == canonicalHome)
        return false;
    // The caller gets the cleaned path with its links unresolved, so it still begins with the home
    // folder as NameInHome expects.
    path = clean;
    return true;
}

QString NameInHome(const QString &path)
{
    const QString home = QDir::cleanPath(GetHomeDirectory());
    const QString clean = QDir::cleanPath(path);
    // The home folder itself has no '/' after it once cleaned, so it comes back unchanged rather
    // than as an empty name.
    if (clean.startsWith(home + QLatin1Char('/')))
        return clean.mid(home.size() + 1);
    return path;
}

QString KeptNameInHome(const QString &path)
{
    const QString name = NameInHome(path);
    // An unchanged name lies outside the home folder, and one with a slash already resolves below
    // it. A bare "a.s2p" needs "./", which ResolveHomeName counts as a folder part and then cleans
    // away.
    if (name == path || name.contains(QLatin1Char('/')))
        return name;
    return QStringLiteral("./") + name;
}
