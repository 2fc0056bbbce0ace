// Program-wide objects the main window talks to that may be absent from a
// build or a test: each is reached through a hook that whoever creates the
// object fills; an empty hook means the object does not exist.

#pragma once

#include "NotifyEvent.h"

#include <QString>
#include <functional>

// The channel store: installs its change event (an empty event detaches).
extern std::function<void(TNotifyEvent)> ChannelStoreChangeHook;
// The sweep wait window: sweeps until every active channel has its full
// averaging count; false when cancelled or the sweep failed.
extern std::function<bool(const QString &caption, bool hidden)> WaitFormExecuteHook;
// The file browser: shows the files of kind under caption, starting from
// fileName, and on Ok puts the chosen name into fileName and answers true.
// Empty: the buttons open the file browser itself; tests answer for it here.
extern std::function<bool(const QString &caption, int kind, QString &fileName)>
    DriveListExecuteHook;
// The pick lists and the soft-key pages: opens the list or page of that
// class name without waiting, owned by the main window. Empty: the lists
// are not built in.
extern std::function<void(const QString &className)> PickListOpenHook;
// The System page: opens it without waiting, owned by the main window.
// Empty: the page is not built in.
extern std::function<void()> SystemPageOpenHook;
// The settings pages of the soft keys: opens the page of that class name
// without waiting, owned by the main window. Empty: the pages are not built
// in.
extern std::function<void(const QString &className)> SettingsPageOpenHook;
// The pages the main window runs modally (the plot's segment table): runs
// the page of that class name owned by the main window and frees it when it
// closes. Empty: the pages are not built in.
extern std::function<void(const QString &className)> ModalPageRunHook;
// The service page of the right bar's "Service" key: runs it modally.
// Empty: the page is not built in.
extern std::function<void()> ServicePageOpenHook;
// Whether the right bar lays out the "Service" key; set before the main
// window is made. Off unless the program is built for the service staff.
extern bool ServiceKeyShown;
