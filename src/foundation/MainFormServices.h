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
};

// The main window's services; null until the main window exists.
extern TMainFormServices *MainFormServices;
