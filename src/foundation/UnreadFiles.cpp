#include "UnreadFiles.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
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
    // The copy's name where the file itself was renamed to it.
    QByteArray RenamedTo;
    // The copy the old file is kept as, by this process or, where
    // KeptBefore, by an earlier run.
    QString KeptAs;
    bool KeptBefore = false;
    // The values named (NoteUnreadFileValue).
    QSet<QString> Values;
    // Named as a whole (NoteFirst), not only by its values.
    bool Noted = true;
};

std::mutex RecordLock;
QHash<QString, TUnreadFile> Record;
// Files whose missing state the start has named.
QSet<QString> MissingNamed;
// Files kept as laid while unchanged.
QSet<QString> KeptAsLaid;

// One key for every spelling of a path ("a/./b", a relative one).
QString Key(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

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

// Copies the regular file's bytes to copy, a new name. 0 when done; EACCES
// when the file may not be read; EEXIST when the name is taken; another
// error of the copy, which is then removed again.
int CopyBytes(const QByteArray &file, const QByteArray &copy)
{
    QByteArray bytes;
    if (const int code = ReadRegularFile(QFile::decodeName(file), bytes))
        return code == EPERM ? EACCES : code;
    // 0666 less the umask, as any new file of the user's.
    const int out =
        ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0)
        return errno;
    int error = (WriteAllBytes(out, bytes) && ::fsync(out) == 0) ? 0 : errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(copy.constData());
    return error;
}

// 0 when the old file is kept as copy (renamed set when the file itself
// was moved there), else the error of the last way tried.
int KeepAs(const QByteArray &file, const QByteArray &copy, bool &renamed)
{
    renamed = false;
    struct stat st = {};
    if (::stat(file.constData(), &st) != 0)
        return errno;
    // A folder in the file's place is no old file: it stays where it is,
    // and the save then names it.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // The link follows a symbolic link, so the bytes kept are those the
    // save replaces, not the link.
    if (::linkat(AT_FDCWD, file.constData(), AT_FDCWD, copy.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOENT)
        return errno;
    // The system protects hard links to files the user may not read and
    // write, or to another user's. Bytes that can be read are copied, so
    // the file stays under its name until the new one replaces it.
    if (S_ISREG(st.st_mode)) {
        const int copied = CopyBytes(file, copy);
        if (copied == 0 || copied == EEXIST)
            return copied;
    }
    // A file that cannot be read (or copied, on a full disk) can still be
    // renamed in the user's own folder; a failed save puts it back.
    if (::renameat2(AT_FDCWD, file.constData(), AT_FDCWD, copy.constData(), RENAME_NOREPLACE) ==
        0) {
        renamed = true;
        return 0;
    }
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

namespace
{

// Notes the file, its old file kept aside already or not; false when it
// was noted before (values named on their own lines aside).
bool NoteFirst(const QString &fileName, bool keptAside)
{
    if (fileName.isEmpty())
        return false;
    const std::lock_guard<std::mutex> lock(RecordLock);
    const QString key = Key(fileName);
    const auto it = Record.find(key);
    if (it == Record.end()) {
        Record.insert(key, TUnreadFile{})->KeptAside = keptAside;
        return true;
    }
    if (it->Noted)
        return false;
    it->Noted = true;
    // What else is wrong with the file is in no copy of an earlier run.
    if (it->KeptBefore && !keptAside) {
        it->KeptAside = it->KeptBefore = false;
        it->KeptAs.clear();
    }
    return true;
}

} // namespace

namespace
{

// The line for a file noted whose old file is not kept yet.
void SayKeptAtTheFirstWrite(const QString &fileName, const QString &reason)
{
    std::fprintf(stderr,
                 "VORM: could not read \"%s\" (%s); before the program writes over it or removes "
                 "it, the old file is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(reason), qPrintable(UnreadCopyName(fileName)));
    std::fflush(stderr);
}

} // namespace

void NoteUnreadFile(const QString &fileName, const QString &reason)
{
    if (NoteFirst(fileName, false))
        SayKeptAtTheFirstWrite(fileName, reason);
}

void NoteUnreadFileKeptAs(const QString &fileName, const QString &reason, const QString &copy)
{
    if (!NoteFirst(fileName, true))
        return;
    std::fprintf(stderr,
                 "VORM: could not read \"%s\" (%s); the text the program could not read is "
                 "written back as it stands, and the file it first stood in is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(reason), qPrintable(copy));
    std::fflush(stderr);
}

namespace
{

// A copy an earlier run kept aside of the file whose section holds the key
// with that text, as the store reads it; empty when there is none.
QString CopyHoldingValue(const QString &fileName, const QString &section, const QString &key,
                         const QString &text)
{
    for (int n = 1; n < MaxCopies && NameTaken(CopyName(fileName, n)); ++n) {
        const QString copy = CopyName(fileName, n);
        QByteArray bytes;
        if (ReadRegularFile(copy, bytes) != 0)
            continue;
        TFastIni ini{QString()};
        ini.Load(bytes);
        if (ini.ValueExists(section, key) && ini.ReadString(section, key, QString()) == text)
            return copy;
    }
    return QString();
}

} // namespace

void NoteUnreadFileValue(const QString &fileName, const QString &section, const QString &key,
                         const QString &text, const QString &reason)
{
    if (fileName.isEmpty())
        return;
    QString keptAs;
    {
        const std::lock_guard<std::mutex> lock(RecordLock);
        const QString name = Key(fileName);
        auto it = Record.find(name);
        const bool first = it == Record.end();
        if (first) {
            it = Record.insert(name, TUnreadFile{});
            it->Noted = false;
        } else if (it->Values.contains(reason))
            return;
        it->Values.insert(reason);
        // A file kept in this process holds every text it was read with,
        // and one not kept yet will be, whole. A copy an earlier run kept
        // stands for the file only while it holds each text named, and only
        // where nothing else of the file was noted before.
        if (first || it->KeptBefore) {
            const QString held = CopyHoldingValue(fileName, section, key, text);
            it->KeptAside = it->KeptBefore = !held.isEmpty();
            it->KeptAs = held;
        }
        if (it->KeptAside)
            keptAs = it->KeptAs.isEmpty() ? UnreadCopyName(fileName) : it->KeptAs;
    }
    if (keptAs.isEmpty()) {
        SayKeptAtTheFirstWrite(fileName, reason);
        return;
    }
    std::fprintf(stderr,
                 "VORM: could not read \"%s\" (%s); the old file that holds it is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(reason), qPrintable(keptAs));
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
    bool renamed = false;
    QByteArray copy;
    for (int n = 1; n <= MaxCopies && error == EEXIST; ++n) {
        copy = QFile::encodeName(CopyName(fileName, n));
        error = KeepAs(file, copy, renamed);
    }
    if (error == ENOENT) {
        // Gone meanwhile: nothing of it is left to lose.
        it->KeptAside = true;
        return false;
    }
    if (error != 0)
        Fail(fileName, error);
    it->KeptAside = true;
    it->KeptBefore = false;
    it->KeptAs = QFile::decodeName(copy);
    it->RenamedTo = renamed ? copy : QByteArray();
    return true;
}

void KeepFileAsLaid(const QString &fileName, const QString &line)
{
    NoteFirst(fileName, false);
    const QString copy = UnreadCopyName(fileName);
    if (!KeepUnreadFileAside(fileName))
        return;
    std::fprintf(stderr,
                 "VORM: \"%s\" holds lines the program does not write (\"%s\"); before it is "
                 "written in the program's form, the file as laid is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(line), qPrintable(copy));
    std::fflush(stderr);
}

void KeepAsLaidWhileUnchanged(const QString &fileName)
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    KeptAsLaid.insert(Key(fileName));
}

bool IsKeptAsLaidWhileUnchanged(const QString &fileName)
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    return !KeptAsLaid.isEmpty() && KeptAsLaid.contains(Key(fileName));
}

void PutUnreadFileBack(const QString &fileName)
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    const auto it = Record.find(Key(fileName));
    if (it == Record.end() || it->RenamedTo.isEmpty())
        return;
    if (::renameat2(AT_FDCWD, it->RenamedTo.constData(), AT_FDCWD,
                    QFile::encodeName(fileName).constData(), RENAME_NOREPLACE) != 0)
        return;
    // Back as it was: the next save keeps it aside again.
    it->KeptAside = false;
    it->KeptAs.clear();
    it->RenamedTo.clear();
}

void NameCopyOfMissingFile(const QString &fileName)
{
    if (fileName.isEmpty() || NameTaken(fileName))
        return;
    int last = 0;
    for (int n = 1; n < MaxCopies && NameTaken(CopyName(fileName, n)); ++n)
        last = n;
    if (last == 0)
        return;
    // The program keeps a file of the user's own by a link or a copy of its
    // own, which stays beside the file it keeps. Another user's, that the
    // user could not read, it renamed: that one alone stands for the file.
    const QString copy = CopyName(fileName, last);
    struct stat st = {};
    if (::stat(QFile::encodeName(copy).constData(), &st) != 0 || st.st_uid == ::geteuid())
        return;
    {
        const std::lock_guard<std::mutex> lock(RecordLock);
        const QString key = Key(fileName);
        if (MissingNamed.contains(key))
            return;
        MissingNamed.insert(key);
    }
    std::fprintf(stderr, "VORM: \"%s\" is missing; its old file is kept as \"%s\"\n",
                 qPrintable(fileName), qPrintable(copy));
    std::fflush(stderr);
}

bool NameUnreachableFolder(const QString &folder, const QString &consequence)
{
    const QString reason = UnreachableFolderReason(folder);
    if (reason.isEmpty())
        return false;
    QString name = folder;
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    std::fprintf(stderr, "VORM: could not reach the folder \"%s\" (%s); %s\n", qPrintable(name),
                 qPrintable(reason), qPrintable(consequence));
    std::fflush(stderr);
    return true;
}

void ForgetUnreadFiles()
{
    const std::lock_guard<std::mutex> lock(RecordLock);
    Record.clear();
    MissingNamed.clear();
}
