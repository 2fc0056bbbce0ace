#include "PluginsDM.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <exception>
#include <memory>

TPlugins *Plugins = nullptr;

std::function<bool(const QString &, const QStringList &, const QString &)> PluginStartHook =
    [](const QString &program, const QStringList &arguments, const QString &workingFolder) {
        return QProcess::startDetached(program, arguments, workingFolder);
    };
std::function<void(int ms)> PluginSleep = [](int ms) { QThread::msleep(ms); };

namespace
{

const QString Section = QStringLiteral("Plugins");
const QString LabelFile = QStringLiteral("Plugins.ini");

} // namespace

TPlugins::TPlugins()
{
    Scan();
}

TPlugins::~TPlugins()
{
    SaveLabels();
    FItems.clear();
}

QString TPlugins::Folder()
{
    return GetHomeDirectory() + QStringLiteral("Plugins");
}

QString TPlugins::KeyOf(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

void TPlugins::Scan()
{
    FItems.clear();
    QString folder;
    try {
        folder = Folder();
    } catch (const std::exception &) {
        return;
    }
    const QDir dir(folder);
    if (!dir.exists())
        return;
    std::unique_ptr<TFastIni> labels;
    const QString labelPath = folder + QLatin1Char('/') + LabelFile;
    // The labels are written back at the end: a file that could not be read
    // whole is named now, and kept aside before that. The user edits it by
    // hand; a run that changes no label leaves it so.
    KeepAsLaidWhileUnchanged(labelPath);
    NameCopyOfMissingFile(labelPath);
    try {
        labels = std::make_unique<TFastIni>(labelPath);
        labels->NoteIfUnread();
    } catch (const std::exception &e) {
        labels = std::make_unique<TFastIni>(QString());
        const TFileFailure *failure = FileFailureOf(e);
        NoteUnreadFile(labelPath, failure ? failure->Reason() : QString::fromUtf8(e.what()));
    }
    // Hidden files are left out by the filter; links count when they lead
    // to an executable regular file.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || !file.isExecutable() || file.fileName() == LabelFile)
            continue;
        const QString path = folder + QLatin1Char('/') + file.fileName();
        const QString key = KeyOf(path);
        FItems.push_back({labels->ReadString(Section, key, key), path});
    }
}

void TPlugins::SaveLabels()
{
    if (FItems.empty())
        return;
    try {
        const QString folder = GetHomeSubfolder(QStringLiteral("Plugins"), true);
        // The labels go over the file's: those of plug-ins not there now
        // stay for their return, as do the user's comments while no label
        // changes. A label that is its key is written only over another.
        // The file is replaced in one step, never deleted first.
        TFastIni ini(folder + LabelFile);
        for (const TPluginItem &item : FItems) {
            const QString key = KeyOf(item.Path);
            if (ini.ReadText(Section, key, key) == item.Label)
                continue;
            ini.DeleteKey(Section, key);
            ini.WriteString(Section, key, item.Label);
        }
        ini.UpdateFile();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

QString TPlugins::GetLabel(int i) const
{
    return i >= 0 && i < GetCount() ? FItems[static_cast<size_t>(i)].Label : QString();
}

QString TPlugins::GetPath(int i) const
{
    return i >= 0 && i < GetCount() ? FItems[static_cast<size_t>(i)].Path : QString();
}

void TPlugins::SetLabel(int i, const QString &text)
{
    if (i < 0 || i >= GetCount())
        return;
    TPluginItem &item = FItems[static_cast<size_t>(i)];
    if (item.Label != text)
        item.Label = text;
}

void TPlugins::Run(int i)
{
    if (i < 0 || i >= GetCount())
        return;
    const QString path = GetPath(i);
    if (PluginStartHook)
        PluginStartHook(path, {QStringLiteral("R")}, QFileInfo(path).path());
    if (PluginSleep)
        PluginSleep(100);
}

void CreatePlugins()
{
    Plugins = new TPlugins;
}

void DestroyPlugins()
{
    delete Plugins;
    Plugins = nullptr;
}
