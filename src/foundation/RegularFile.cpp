#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const QString &path, QFile &file)
{
    file.close();
    const QByteArray local = QFile::encodeName(path);
    if (local.isEmpty())
        return ENOENT;
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {
    };
    int code = 0;
    if (::fstat(fd, &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (!S_ISREG(st.st_mode))
        code = NotRegularFileError;
    // Reads of a regular file block as they always do.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        code = errno;
    if (code == 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        code = EIO;
    if (code != 0) {
        if (!file.isOpen())
            ::close(fd);
        file.close();
    }
    return code;
}

int ReadRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    bytes.clear();
    QFile file;
    if (const int code = OpenRegularFile(path, file))
        return code;
    bytes = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        return EIO;
    }
    return 0;
}

int ReplaceableFileError(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(local.constData(), &st) != 0) {
        // A link that leads nowhere is no file to replace: the store would
        // write where the link points. Where nothing can be seen (a folder
        // on the way missing, or one the user may not search), the write
        // itself fails and says why.
        return errno == ENOENT && ::lstat(local.constData(), &st) == 0 ? NotRegularFileError : 0;
    }
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return NotRegularFileError;
    if (st.st_uid != ::geteuid() || !(st.st_mode & S_IWUSR))
        return EACCES;
    return 0;
}

QString RegularFileErrorText(int code)
{
    if (code == NotRegularFileError)
        return QStringLiteral("Not a regular file");
    return qt_error_string(code);
}
