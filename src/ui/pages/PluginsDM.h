// The plug-ins: separate programs the operator starts from the GUI. Every
// regular, executable, non-hidden file of the home folder's "Plugins"
// folder is one, in name order; its button label comes from
// "Plugins/Plugins.ini" (section "Plugins", key = the file name without its
// last extension), else that key. The list is built once at start-up and
// the labels are written back at exit. A plug-in is started directly
// (never through a shell) with the single argument "R", in the Plugins
// folder.

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TPluginItem {
    QString Label;
    QString Path;
};

using TPluginItems = std::vector<TPluginItem>;

class TPlugins
{
public:
    // Scans (DataModuleCreate).
    TPlugins();
    // Saves the labels, then empties the list (DataModuleDestroy).
    ~TPlugins();

    TPlugins(const TPlugins &) = delete;
    TPlugins &operator=(const TPlugins &) = delete;

    void Scan();
    // Writes the labels into "Plugins.ini" (replacing the file in one
    // step), keeping the labels of plug-ins not there now; a file whose
    // labels read as they are is left byte for byte, and one with lines the
    // program does not write is kept aside once before a change replaces
    // it. With no plug-ins nothing is written. Errors go to stderr: the
    // program is ending.
    void SaveLabels();

    int GetCount() const { return static_cast<int>(FItems.size()); }
    QString GetLabel(int i) const;
    QString GetPath(int i) const;
    void SetLabel(int i, const QString &text);
    void Run(int i);

    // The "Plugins" folder of the home folder, without a trailing '/'.
    static QString Folder();
    // The key of a plug-in in the label file.
    static QString KeyOf(const QString &path);

private:
    TPluginItems FItems;
};

extern TPlugins *Plugins;

// Starts a program detached with its arguments in a working folder; true
// when it started. Tests replace it.
extern std::function<bool(const QString &program, const QStringList &arguments,
                          const QString &workingFolder)>
    PluginStartHook;
// The pause after a start; tests replace it.
extern std::function<void(int ms)> PluginSleep;

// Makes and frees the program's plug-in list (the start-up's hook).
void CreatePlugins();
void DestroyPlugins();
