#include "ScpiFileOps.h"

#include "FastIni.h"
#include "FileFailure.h"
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
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>

#include <algorithm>

namespace
{

std::string Detail(const QString &path, const QString &reason)
{
    return (ClientFileName(path) + QStringLiteral(": ") + reason).toStdString();
}

// What an owner raised: its code (200 when it has none), and as detail the
// file and reason it names, else its own message where that says more than
// the code's text.
TFileResult Raised(int code, const QString &path, const std::exception &e)
{
    if (const TFileFailure *failure = FileFailureOf(e))
        return {code, Detail(failure->FileName(), failure->Reason())};
    const auto *own = dynamic_cast<const Exception *>(&e);
    if (own && !own->Message().isEmpty() &&
        own->Message() != QLatin1String(TranslateScpiError(code).Text))
        return {code, Detail(path, own->Message())};
    return code;
}

TFileResult RunOwner(const QString &path, const std::function<void()> &owner)
{
    try {
        owner();
        return {};
    } catch (const EAbort &e) {
        return Raised(e.Code() ? e.Code() : ScpiCode::Execution, path, e);
    } catch (const std::exception &e) {
        return Raised(ScpiCode::Execution, path, e);
    }
}

// A source whose open failed: 256 when no regular file is there, else 200.
TFileResult OpenFailure(const QString &path, int code)
{
    const bool missing = code == ENOENT || code == EISDIR || code == NotRegularFileError;
    return {missing ? ScpiCode::FileNameNotFound : ScpiCode::Execution,
            Detail(path, RegularFileErrorText(code))};
}

// The destination is replaced in one step, through a temporary file whose
// name stays short whatever the destination's length.
TFileResult CopyFile(const QString &source, const QString &destination)
{
    QFile in;
    if (const int code = OpenRegularFile(source, in))
        return OpenFailure(source, code);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {ScpiCode::Execution, Detail(source, in.errorString())};
    return RunOwner(destination, [&] { ReplaceFile(destination, bytes); });
}

} // namespace

std::string FileErrorText(const TFileResult &result, const char *codeText)
{
    if (result.Detail.empty())
        return {};
    return std::string(codeText) + ';' + result.Detail;
}

QString ClientFileName(const QString &path)
{
    return NameInHome(path);
}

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

TFileResult TouchstoneRefused(const QString &path, const TFixtParam &set)
{
    return {ScpiCode::Execution,
            Detail(path, set.LastLoadError().isEmpty() ? QStringLiteral("not a Touchstone file")
                                                       : set.LastLoadError())};
}

// Why a name was refused: one that names no file at all, or one whose
// file (named as the rule completes it) lies outside the home folder.
std::string Refused(const std::string &name, const QString &extension = {})
{
    const QString text = QString::fromUtf8(name);
    const QString file = FileOfName(text, extension);
    if (!IsClientName(name) || file.isEmpty())
        return Detail(text, QStringLiteral("not a file name"));
    return Detail(file, QStringLiteral("not a file name inside the home folder"));
}

// A load, copy or delete finds a regular file or nothing (256 otherwise).
TFileResult RegularOrAbsent(const QString &path)
{
    if (!IsRegularFileOrAbsent(path))
        return {ScpiCode::FileNameNotFound,
                Detail(path, RegularFileErrorText(NotRegularFileError))};
    return {};
}

// A store or the destination of a copy: what stands at the name and may
// not be replaced fails the write (200), named with the reason.
TFileResult Replaceable(const QString &path)
{
    if (const int code = ReplaceableFileError(path))
        return {ScpiCode::Execution, Detail(path, RegularFileErrorText(code))};
    return {};
}

} // namespace

TFileResult ResolveFileOfKind(const std::string &name, const TFileKind &kind, QString &path)
{
    const QString folder =
        kind.Folder ? GetHomeSubfolder(QString::fromLatin1(kind.Folder), true) : GetHomeDirectory();
    const QString extension = QString::fromLatin1(kind.Extension);
    if (const int code = ResolveClientFile(name, folder, extension, path))
        return {code, Refused(name, extension)};
    return {};
}

TFileResult ResolveLoadOfKind(const std::string &name, const TFileKind &kind, QString &path)
{
    if (TFileResult refused = ResolveFileOfKind(name, kind, path))
        return refused;
    if (!kind.Completions || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return {};
    // Anything at a name but a folder is a file the name may mean; a link
    // counts whether or not it leads anywhere.
    const auto there = [](const QString &file) {
        const QFileInfo info(file);
        return info.exists() ? !info.isDir() : info.isSymLink();
    };
    QStringList meant;
    if (there(path))
        meant << path;
    // A completion that is there but leads out of the home folder is meant
    // all the same: it is refused for that, as its full name is.
    TFileResult outside;
    for (const QString &extension :
         QString::fromLatin1(kind.Completions).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString completed;
        TFileResult refused = ResolveFileOfKind(name + extension.toStdString(), kind, completed);
        if (refused)
            completed = path + extension;
        if (!there(completed))
            continue;
        meant << completed;
        if (refused && !outside)
            outside = refused;
    }
    if (meant.size() == 1 && outside)
        return outside;
    if (meant.size() > 1) {
        QStringList names;
        for (const QString &file : meant)
            names << ClientFileName(file);
        const QString last = names.takeLast();
        return {ScpiCode::FileNameNotFound,
                Detail(path, QStringLiteral("the name could mean %1 or %2")
                                 .arg(names.join(QStringLiteral(", ")), last))};
    }
    if (meant.size() == 1)
        path = meant.front();
    return {};
}

TFileOwner ThrowingOwner(std::function<void(const QString &)> owner)
{
    return [owner = std::move(owner)](const QString &path) {
        return RunOwner(path, [&] { owner(path); });
    };
}

TFileOwner CodeOwner(std::function<TFileResult(const QString &)> owner)
{
    return [owner = std::move(owner)](const QString &path) {
        TFileResult result;
        if (TFileResult raised = RunOwner(path, [&] { result = owner(path); }))
            return raised;
        return result;
    };
}

TFileOwner HostOwner(std::function<int(const std::string &)> owner)
{
    return CodeOwner(
        [owner = std::move(owner)](const QString &path) { return owner(path.toStdString()); });
}

TFileResult LoadFilePath(const QString &path, const TFileOwner &owner)
{
    // Whatever keeps the file from being opened, it is not there to load.
    QFile probe;
    if (const int code = OpenRegularFile(path, probe))
        return {ScpiCode::FileNameNotFound, Detail(path, RegularFileErrorText(code))};
    probe.close();
    return owner(path);
}

TFileResult StoreFilePath(const QString &path, const TFileOwner &owner)
{
    if (TFileResult refused = Replaceable(path))
        return refused;
    TFileResult result = owner(path);
    if (!result && !QFileInfo(path).isFile())
        result = {ScpiCode::Execution, Detail(path, QStringLiteral("not written"))};
    if (result.Code == ScpiCode::FileNameNotFound)
        result.Code = ScpiCode::Execution;
    return result;
}

TFileResult LoadFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (TFileResult refused = ResolveLoadOfKind(name, kind, path))
        return refused;
    return LoadFilePath(path, owner);
}

TFileResult StoreFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (TFileResult refused = ResolveFileOfKind(name, kind, path))
        return refused;
    return StoreFilePath(path, owner);
}

TFileResult CopyClientFile(const std::string &source, const std::string &destination)
{
    QString from, to;
    if (TFileResult refused = ResolveFileOfKind(source, FileKinds::Plain, from))
        return refused;
    if (TFileResult refused = ResolveFileOfKind(destination, FileKinds::Plain, to))
        return refused;
    if (TFileResult refused = RegularOrAbsent(to))
        return refused;
    if (TFileResult refused = Replaceable(to))
        return refused;
    return CopyFile(from, to);
}

TFileResult DeleteClientFile(const std::string &name)
{
    QString path;
    if (TFileResult refused = ResolveFileOfKind(name, FileKinds::Plain, path))
        return refused;
    if (TFileResult refused = RegularOrAbsent(path))
        return refused;
    if (!QFileInfo(path).isFile())
        return {ScpiCode::FileNameNotFound, Detail(path, RegularFileErrorText(ENOENT))};
    QFile file(path);
    if (!file.remove())
        return {ScpiCode::Execution, Detail(path, file.errorString())};
    return {};
}

TFileResult MakeClientFolder(const std::string &name)
{
    QString path;
    if (const int code = ResolveClientFileName(name, GetHomeDirectory(), path))
        return {code, IsClientName(name)
                          ? Detail(QString::fromStdString(name),
                                   QStringLiteral("not a file name inside the home folder"))
                          : Refused(name)};
    if (QFileInfo(path).isDir())
        return {};
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return {ScpiCode::Execution, Detail(path, qt_error_string(errno))};
    return {};
}

TFileResult LoadStateFile(TScpiHost &host, const std::string &name)
{
    if (name.empty())
        return HostOwner([&host](const std::string &f) { return host.RecallState(f); })(QString());
    return LoadFileOfKind(name, FileKinds::State,
                          HostOwner([&host](const std::string &f) { return host.RecallState(f); }));
}

TFileResult StoreTouchstoneFile(TScpiHost &host, const std::string &name)
{
    const TFileKind kind{FileKinds::Touchstone.Folder,
                         host.GetTouchstoneType() == 0 ? ".s1p" : ".s2p"};
    return StoreFileOfKind(name, kind, HostOwner([&host](const std::string &f) {
                               return host.SaveTouchstoneFile(f);
                           }));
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

TFileResult LoadFixtureNetwork(TRange &range, int port, bool deembedding, const QString &name)
{
    // The range reads the file checked: a bare name as the file's own name
    // in the fixture folder (with the extension the rule adds, so that
    // every client reads the same name back), any other by its path, which
    // the range keeps as the name inside the home folder.
    return LoadFileOfKind(
        name.toStdString(), FileKinds::Fixture, ThrowingOwner([&](const QString &path) {
            const QString file =
                name.contains(QLatin1Char('/')) ? path : QFileInfo(path).fileName();
            if (deembedding)
                range.LoadDeembeddingFile(port, file);
            else
                range.LoadEmbeddingFile(port, file);
        }));
}

TFileResult SwitchFixtureNetwork(TRange &range, int port, bool deembedding, bool on)
{
    const auto k = static_cast<std::size_t>(std::clamp(port, 0, 1));
    return ThrowingOwner([&](const QString &) {
        if (deembedding)
            range.SetDeembeddingEnabled(port, on);
        else
            range.SetEmbeddingEnabled(port, on);
    })(deembedding ? range.DeembFile[k] : range.EmbFile[k]);
}

TFileResult LoadTouchstonePoints(TScpiHost &host, const QString &path)
{
    TFixtParam set;
    if (!ReadTouchstone(host, path, set))
        return TouchstoneRefused(path, set);
    TScanner *scanner = host.Scanner();
    if (!scanner)
        return ScpiCode::Execution;
    if (scanner->TriggerMode != TriggerHold)
        scanner->SetTriggerMode(TriggerHold);
    else
        scanner->Stop();
    HostActiveRange(host).LoadPointsFromDataSet(set);
    return {};
}

TFileResult LoadTouchstoneMemory(TScpiHost &host, TMeasurement &trace, const QString &path)
{
    if (!trace.Memories)
        return ScpiCode::Execution;
    // Read first: a file that is no Touchstone file leaves the list as it
    // was.
    TFixtParam set;
    if (!ReadTouchstone(host, path, set))
        return TouchstoneRefused(path, set);
    trace.Memories->Clear();
    if (!trace.Memories->MemoryFromFixtParam(set))
        return {ScpiCode::Execution, Detail(path, QStringLiteral("no data for a memory trace"))};
    return {};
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
