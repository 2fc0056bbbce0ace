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
// The pick lists and pages: opens the list or page of that class name
// without waiting, owned by the main window. Empty: they are not built in.
extern std::function<void(const QString &className)> PickListOpenHook;
