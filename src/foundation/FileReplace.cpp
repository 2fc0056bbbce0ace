#include "FileReplace.h"

#include "FileFailure.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int SuffixLength = 6;
// The temporary name is short and fixed-length, not the target's name plus a
// suffix: a target whose name is near the 255-byte limit of a name would
// otherwise have no temporary name at all.
constexpr char TemporaryPrefix[] = ".vorm-";
constexpr char SuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void Fail(const QString &fileName, int error)
{
    const QString reason = qt_error_string(error);
    throw EFileCreateFailure(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason),
                             fileName, reason);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link); a chain that does not end is left to the rename, which then
// replaces the last link.
QString FollowLinks(const QString &path)
{
    QString current = path;
    for (int i = 0; i < 40; ++i) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        current = info.symLinkTarget();
    }
    return current;
}

// The temporary name of a save: the prefix and six letters or digits. No
// other name is taken for a leftover: a copy the user keeps beside a file
// ("Setup.dat.backup") is never removed.
bool IsTemporaryName(const QString &name)
{
    const QLatin1String prefix(TemporaryPrefix);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + SuffixLength)
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes what killed saves in target's folder left: regular files of this
// user named by the temporary pattern that no save holds any more. A save holds its
// lock on its temporary file until the rename, so one running in another
// process right now is left alone.
void RemoveLeftovers(const QString &target)
{
    const QDir dir = QFileInfo(target).dir();
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!IsTemporaryName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// The replace itself, once the old file is kept where it must be.
void WriteReplacement(const QString &fileName, const QByteArray &bytes, bool keptAside)
{
    const QString target = FollowLinks(fileName);
    const QByteArray targetPath = QFile::encodeName(target);

    const QByteArray folder = QFile::encodeName(QFileInfo(target).path()) + '/';
    int fd = -1;
    QByteArray tempPath;
    for (int attempt = 0; fd < 0; ++attempt) {
        tempPath = folder + TemporaryPrefix;
        for (int i = 0; i < SuffixLength; ++i)
            tempPath += SuffixChars[QRandomGenerator::global()->bounded(
                static_cast<int>(sizeof SuffixChars - 1))];
        // 0666 less the umask, as any new file of the user's.
        fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            Fail(fileName, errno);
        if (fd < 0)
            continue;
        // Marks the temporary file as in use until the rename is done. The
        // clean-up of another save in this folder may have taken it between
        // its creation and the lock: then it is no longer ours, try another.
        struct stat mine = {}, named = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
            ::stat(tempPath.constData(), &named) != 0 || mine.st_ino != named.st_ino ||
            mine.st_dev != named.st_dev) {
            ::close(fd);
            fd = -1;
            if (attempt == 100)
                Fail(fileName, EEXIST);
        }
    }
    struct stat st = {};
    // A file kept aside because it could not be read keeps its mode there;
    // the new one can be read at the next start.
    if (::stat(targetPath.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, (st.st_mode & 07777) | (keptAside ? S_IRUSR | S_IWUSR : 0));

    int error = 0;
    if (!WriteAllBytes(fd, bytes) || ::fsync(fd) != 0 ||
        ::rename(tempPath.constData(), targetPath.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempPath.constData());
        ::close(fd);
        Fail(fileName, error);
    }
    ::close(fd);
    RemoveLeftovers(target);
}

} // namespace

bool WriteAllBytes(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void ReplaceFile(const QString &fileName, const QByteArray &bytes)
{
    if (fileName.isEmpty())
        Fail(fileName, ENOENT);
    // A file its owner could not read whole keeps its old bytes beside it
    // before it is first written over.
    const bool keptAside = KeepUnreadFileAside(fileName);
    try {
        WriteReplacement(fileName, bytes, keptAside);
    } catch (...) {
        // A file kept aside by rename is not left away from its name.
        PutUnreadFileBack(fileName);
        throw;
    }
}
