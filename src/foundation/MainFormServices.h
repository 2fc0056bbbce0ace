// What the lower layers need of the main window, which is built on top of
// them: the main window implements this and plugs its object in when it is
// created; until then (and in tests without one) there is no main window,
// which counts as not visible.

#pragma once

#include <QString>
#include <QStringList>

class TMainFormServices
{
public:
    virtual ~TMainFormServices() = default;

    // The window state: 0 normal, 1 minimised, 2 maximised.
    virtual int GetWindowState() const = 0;
    virtual void SetWindowState(int state) = 0;
    // The border style: 0 none, 2 sizeable.
    virtual void SetBorderStyle(int style) = 0;
    virtual bool IsVisible() const = 0;

    // Lets the main window close and closes it: the program saves its
    // settings and state and ends. The exit path of every self-restart.
    virtual void CloseProgram() = 0;

    // The file listing: a folder (created when missing) and a mask such as
    // "*.txt" (matched without regard to case); GetDirectory has no trailing
    // '/'; GetFileList gives the matching names, without folder, sorted
    // without regard to case, fresh on every call.
    virtual void SetDirectory(const QString &folder) = 0;
    virtual QString GetDirectory() const = 0;
    virtual void SetFileMask(const QString &mask) = 0;
    virtual QStringList GetFileList() = 0;

    // The file browser's side of the listing. Drives are the roots of the
    // mounted volumes: "/" first, then the home folder's and removable
    // ones; SetDrive moves the listing to the folder last listed on that
    // drive, else its root. OpenListEntry enters a folder entry of
    // GetDirectoryList ("[..]" the parent, then "[name]" for each
    // sub-folder). The defaults describe a listing with only "/".
    virtual QString GetDrive() const { return QStringLiteral("/"); }
    virtual void SetDrive(const QString & /*drive*/) {}
    virtual QStringList GetDriveList() { return {QStringLiteral("/")}; }
    virtual QStringList GetDirectoryList() { return {}; }
    // The files the browser of a file kind lists, sorted like GetFileList:
    // by default GetFileList's. A kind may list more than its mask gives,
    // such as the states saved under a name that holds a dot.
    virtual QStringList GetKindFileList(int /*kind*/) { return GetFileList(); }
    virtual void OpenListEntry(const QString & /*entry*/) {}
    // Re-reads the lists after a file may have been written.
    virtual void RefreshFileLists() {}

    // The file kinds (0..13): the folder to save a kind in (the remembered
    // one, else the kind's default), remembering a folder (given with its
    // trailing '/') and the kind's default extension such as ".cfg". The
    // defaults: the home folder, nothing remembered, no extension.
    virtual QString GetSavePath(int kind) const;
    virtual void SetSavePath(int /*kind*/, const QString & /*folder*/) {}
    virtual QString GetSaveExtension(int /*kind*/) const { return {}; }
};

// The main window's services; null until the main window exists.
extern TMainFormServices *MainFormServices;
