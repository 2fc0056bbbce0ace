#include "ScpiFileOps.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "FileReplace.h"
#include "FixtParam.h"
#include "HomeFolder.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "RegularFile.h"
#include "ScannerUnit.h"
#include "ScpiErrors.h"
#include "ScpiFileNames.h"
#include "ScpiHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <algorithm>

namespace
{

int RunOwner(const std::function<void()> &owner)
{
    try {
        owner();
        return 0;
    } catch (const EAbort &e) {
        return e.Code() ? e.Code() : ScpiCode::Execution;
    } catch (const std::exception &) {
        return ScpiCode::Execution;
    }
}

// The destination is replaced in one step, through a temporary file whose
// name stays short whatever the destination's length.
int CopyFile(const QString &source, const QString &destination)
{
    QFile in;
    if (const int code = OpenRegularFile(source, in))
        return code == ENOENT || code == NotRegularFileError ? ScpiCode::FileNameNotFound
                                                             : ScpiCode::Execution;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return ScpiCode::Execution;
    return RunOwner([&] { ReplaceFile(destination, bytes); });
}

} // namespace

bool IsRegularFileThere(const QString &path)
{
    // Opened, not just looked at, so that the answer is about the file
    // itself; the open never waits on a FIFO.
    QFile probe;
    return OpenRegularFile(path, probe) == 0;
}

namespace
{

[[noreturn]] void NoActiveChannel()
{
    throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
}

bool ReadTouchstone(const TScpiHost &host, const QString &path, TFixtParam &set)
{
    return HostActiveRange(host).ReadTouchstoneData(path, set, host.GetTouchstoneAdoptGrid());
}

} // namespace

int ResolveFileOfKind(const std::string &name, const TFileKind &kind, QString &path)
{
    QString text = QString::fromStdString(name);
    if (kind.Extension[0])
        DefaultFileExt(text, QString::fromLatin1(kind.Extension));
    const QString folder =
        kind.Folder ? GetHomeSubfolder(QString::fromLatin1(kind.Folder), true) : GetHomeDirectory();
    if (const int code = ResolveClientFileName(text.toStdString(), folder, path))
        return code;
    return IsRegularFileOrAbsent(path) ? 0 : ScpiCode::FileNameNotFound;
}

void RequireIniSection(const QString &path, std::initializer_list<const char *> sections)
{
    const TFastIni ini(path);
    if (std::none_of(sections.begin(), sections.end(), [&](const char *section) {
            return ini.SectionExists(QLatin1String(section));
        }))
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
}

TFileOwner ThrowingOwner(std::function<void(const QString &)> owner)
{
    return
        [owner = std::move(owner)](const QString &path) { return RunOwner([&] { owner(path); }); };
}

TFileOwner CodeOwner(std::function<int(const QString &)> owner)
{
    return [owner = std::move(owner)](const QString &path) {
        int code = 0;
        if (const int raised = RunOwner([&] { code = owner(path); }))
            return raised;
        return code;
    };
}

TFileOwner HostOwner(std::function<int(const std::string &)> owner)
{
    return CodeOwner(
        [owner = std::move(owner)](const QString &path) { return owner(path.toStdString()); });
}

int LoadFilePath(const QString &path, const TFileOwner &owner)
{
    if (!IsRegularFileThere(path))
        return ScpiCode::FileNameNotFound;
    return owner(path);
}

int StoreFilePath(const QString &path, const TFileOwner &owner)
{
    int code = owner(path);
    if (code == 0 && !QFileInfo(path).isFile())
        code = ScpiCode::Execution;
    return code == ScpiCode::FileNameNotFound ? ScpiCode::Execution : code;
}

int LoadFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (const int code = ResolveFileOfKind(name, kind, path))
        return code;
    return LoadFilePath(path, owner);
}

int StoreFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (const int code = ResolveFileOfKind(name, kind, path))
        return code;
    return StoreFilePath(path, owner);
}

int CopyClientFile(const std::string &source, const std::string &destination)
{
    QString from, to;
    if (const int code = ResolveFileOfKind(source, FileKinds::Plain, from))
        return code;
    if (const int code = ResolveFileOfKind(destination, FileKinds::Plain, to))
        return code;
    if (!QFileInfo(from).isFile())
        return ScpiCode::FileNameNotFound;
    return CopyFile(from, to);
}

int DeleteClientFile(const std::string &name)
{
    QString path;
    if (const int code = ResolveFileOfKind(name, FileKinds::Plain, path))
        return code;
    if (!QFileInfo(path).isFile())
        return ScpiCode::FileNameNotFound;
    return QFile::remove(path) ? 0 : ScpiCode::Execution;
}

int MakeClientFolder(const std::string &name)
{
    QString path;
    if (const int code = ResolveClientFileName(name, GetHomeDirectory(), path))
        return code;
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
        return ScpiCode::Execution;
    return 0;
}

int LoadStateFile(TScpiHost &host, const std::string &name)
{
    if (name.empty())
        return host.RecallState({});
    return LoadFileOfKind(name, FileKinds::State,
                          HostOwner([&host](const std::string &f) { return host.RecallState(f); }));
}

int StoreTouchstoneFile(TScpiHost &host, const std::string &name)
{
    QString text = QString::fromStdString(name);
    DefaultFileExt(text,
                   host.GetTouchstoneType() == 0 ? QStringLiteral(".s1p") : QStringLiteral(".s2p"));
    return StoreFileOfKind(
        text.toStdString(), FileKinds::Touchstone,
        HostOwner([&host](const std::string &f) { return host.SaveTouchstoneFile(f); }));
}

TRange &HostActiveRange(const TScpiHost &host)
{
    const int channel = host.ActiveChannel();
    TRange *range =
        channel >= 0 && channel < host.ChannelCount() ? host.GetRange(channel) : nullptr;
    if (!range)
        NoActiveChannel();
    return *range;
}

TMeasurement &HostActiveTrace(const TScpiHost &host)
{
    TMeasureList *list = host.GetMeasureList(host.ActiveChannel());
    if (!list || list->Count() == 0)
        NoActiveChannel();
    return *list->GetItem(std::clamp(host.ActiveTrace(host.ActiveChannel()), 0, list->Count() - 1));
}

int LoadTouchstonePoints(TScpiHost &host, const QString &path)
{
    TFixtParam set;
    if (!ReadTouchstone(host, path, set))
        return ScpiCode::Execution;
    TScanner *scanner = host.Scanner();
    if (!scanner)
        return ScpiCode::Execution;
    if (scanner->TriggerMode != TriggerHold)
        scanner->SetTriggerMode(TriggerHold);
    else
        scanner->Stop();
    HostActiveRange(host).LoadPointsFromDataSet(set);
    return 0;
}

int LoadTouchstoneMemory(TScpiHost &host, TMeasurement &trace, const QString &path)
{
    if (!trace.Memories)
        return ScpiCode::Execution;
    trace.Memories->Clear();
    TFixtParam set;
    if (!ReadTouchstone(host, path, set) || !trace.Memories->MemoryFromFixtParam(set))
        return ScpiCode::Execution;
    return 0;
}

void SaveActiveTraceCsv(const TScpiHost &host, const QString &path)
{
    TMeasureList *list = host.GetMeasureList(host.ActiveChannel());
    if (!list)
        NoActiveChannel();
    TCsvOptions options;
    options.Scope = 0;
    options.Stimulus = true;
    options.Comment = false;
    options.Format = 0;
    list->SaveCsv(path, options);
}
