// Locks shared by all copies of the program on this computer.
//
// There is no lock that allows only one copy to run. Instead:
// - the restart lock lets a running instance start its successor with the
//   same command line and close, while the successor waits at start-up
//   until the old instance has gone;
// - one instance lock per instrument or calibration module makes sure that
//   a device is opened by one process only.
//
// Each lock is an flock() on a file named after the lock in the runtime
// folder ($XDG_RUNTIME_DIR, else /tmp/vorm-<uid>), which must be private to
// the user: a folder that another user owns, or may write to, is refused,
// since its owner could hold our lock files. The kernel frees a lock
// when its process ends, however it ends, and the files are opened
// close-on-exec so that a started successor never inherits one.

#pragma once

#include <QString>
#include <memory>

// One held lock; dropping it releases the lock.
class TProcessLock
{
public:
    ~TProcessLock();
    TProcessLock(const TProcessLock &) = delete;
    TProcessLock &operator=(const TProcessLock &) = delete;

    // Takes the named lock at once, or gives null when another holder has
    // it (another process, or another handle of this one) or the lock file
    // cannot be opened (the lock folder is missing or not private included).
    static std::unique_ptr<TProcessLock> TryAcquire(const QString &name);

private:
    explicit TProcessLock(int fd) : FFd(fd) {}
    int FFd;
};

// The folder of the lock files: $XDG_RUNTIME_DIR when it is set and exists,
// else LockFallbackParent + "/vorm-<uid>", created 0700 when missing. Raises
// Exception naming the folder when it is not a real folder (a link
// included), belongs to another user or is writable by others.
QString LockFolder();

// Where the private lock folder is made without $XDG_RUNTIME_DIR: "/tmp".
// Tests point it elsewhere.
extern QString LockFallbackParent;

// How long a restart request waits for a restart lock held by another
// process before it gives up.
extern int RestartLockWaitMs;

// Takes the restart lock and starts a new instance with this instance's
// command line (ProgramCommandLine, else the application's arguments). True
// when the successor was started; the lock then stays held until this
// process ends, and the successor waits for that. False at once when this
// instance holds the lock already; false after waiting up to
// RestartLockWaitMs when another process holds it; false when the new
// process does not start (the lock stays held).
bool RestartProgram();

// Blocks until no other instance holds the restart lock; true. Called at
// start-up before any settings are read. Raises Exception (naming the
// folder) at once, without waiting, when the lock folder cannot be trusted;
// the start-up shows that message.
bool WaitForRestartMutex();

// Gives up this instance's restart lock, if any. The last step of shutdown.
void ReleaseRestartMutex();

// The lock of a device identifier ("0", "1", ... or a device path): named
// "ZivokRunningMutex-" + identifier, or, for a path containing "usb#", the
// path from "usb#" on. Null when another holder has the device.
std::unique_ptr<TProcessLock> CreateDeviceInstanceMutex(const QString &identifier);
// The same with the name "DemoZivokRunningMutex-" + identifier, for demo mode.
std::unique_ptr<TProcessLock> CreateDemoInstanceMutex(const QString &identifier);

// The lock names above, for a device identifier.
QString DeviceInstanceMutexName(const QString &identifier);
QString DemoInstanceMutexName(const QString &identifier);
