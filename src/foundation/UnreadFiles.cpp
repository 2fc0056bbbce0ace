#include "UnreadFiles.h"

#include "FileFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Far more copies than one folder ever gathers; the bound only ends the
// search in a folder that refuses every name.
constexpr int MaxCopies = 1000;

struct TUnreadFile {
    bool KeptAside = false;
};

std::mutex RecordLock;
QHash<QString, TUnreadFile> Record;

// One key for every spelling of a path ("a/./b", a relative one).
QString Key(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

// Never the file's name, a dot and six letters or digits: saves take such
// names for the leftovers of killed saves, and remove them.
QString CopyName(const QString &fileName, int n)
{
    return fileName +
           (n == 1 ? QStringLiteral(".not-read") : QStringLiteral(".not-read-%1").arg(n));
}

// Whether a directory entry of that name exists, a dangling link included.
bool NameTaken(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

[[noreturn]] void Fail(const QString &fileName, int error)
{
    const QString reason = qt_error_string(error);
    throw EFileCreateFailure(
        QStringLiteral("Cannot keep the old file \"%1\" aside, so it is not written over. %2")
            .arg(fileName, reason),
        fileName, reason);
}

// 0 when kept as copy, else the error of the rename (or of the link where
// the rename is not tried).
int KeepAs(const QByteArray &file, const QByteArray &copy)
{
    // The link follows a symbolic link, so the bytes kept are those the
    // save replaces, not the link.
    if (::linkat(AT_FDCWD, file.constData(), AT_FDCWD, copy.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOENT)
        return errno;
    // The system protects hard links to files the user may not read and
    // write, or to another user's; such a file can still be renamed in the
    // user's own folder.
    if (::renameat2(AT_FDCWD, file.constData(), AT_FDCWD, copy.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

} // namespace

QString UnreadCopyName(const QString &fileName)
{
    int n = 1;
    while (n < MaxCopies && NameTaken(CopyName(fileName, n)))
        ++n;
    return CopyName(fileName, n);
}

void NoteUnreadFile(const QString &fileName, const QString &reason)
{
    if (fileName.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock(RecordLock);
        const QString key = Key(fileName);
        if (Record.contains(key))
            return;
        Record.insert(key, TUnreadFile{});
    }
    std::fprintf(stderr,
                 "VORM: could not read \"%s\" (%s); before the program writes over it or removes "
                 "it, the old file is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(reason), qPrintable(UnreadCopyName(fileName)));
    std::fflush(stderr);
}

bool IsUnreadFile(const QString &fileName)
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    return Record.contains(Key(fileName));
}

bool KeepUnreadFileAside(const QString &fileName)
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    const auto it = Record.find(Key(fileName));
    if (it == Record.end() || it->KeptAside)
        return false;
    const QByteArray file = QFile::encodeName(fileName);
    int error = EEXIST;
    for (int n = 1; n <= MaxCopies && error == EEXIST; ++n)
        error = KeepAs(file, QFile::encodeName(CopyName(fileName, n)));
    if (error == ENOENT) {
        // Gone meanwhile: nothing of it is left to lose.
        it->KeptAside = true;
        return false;
    }
    if (error != 0)
        Fail(fileName, error);
    it->KeptAside = true;
    return true;
}

void ForgetUnreadFiles()
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    Record.clear();
}
