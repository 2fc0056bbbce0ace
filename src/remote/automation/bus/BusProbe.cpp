#include "BusProbe.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{

// The few calls of the bus library the probe makes. Qt's bus module loads
// the library already; its connections are opaque here, and a null error
// argument is allowed wherever one is asked for.
struct TBusLibrary {
    using TOpen = void *(*)(const char *address, void *error);
    using TRegister = unsigned (*)(void *connection, void *error);
    using TClose = void (*)(void *connection);
    TOpen Open = nullptr;
    TRegister Register = nullptr;
    TClose Close = nullptr;
    TClose Unref = nullptr;
    bool Ok() const { return Open && Register && Close && Unref; }
};

const TBusLibrary &BusLibrary()
{
    static const TBusLibrary library = [] {
        TBusLibrary l;
        l.Open = reinterpret_cast<TBusLibrary::TOpen>(
            dlsym(RTLD_DEFAULT, "dbus_connection_open_private"));
        l.Register =
            reinterpret_cast<TBusLibrary::TRegister>(dlsym(RTLD_DEFAULT, "dbus_bus_register"));
        l.Close =
            reinterpret_cast<TBusLibrary::TClose>(dlsym(RTLD_DEFAULT, "dbus_connection_close"));
        l.Unref =
            reinterpret_cast<TBusLibrary::TClose>(dlsym(RTLD_DEFAULT, "dbus_connection_unref"));
        return l;
    }();
    return library;
}

// What the connecting thread and the thread that waits for it share: the
// waiter may give up and go, the connecting thread ends on its own later.
struct TAttempt {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
};

} // namespace

bool BusSilent(const QByteArray &addresses, int waitMs, const std::function<bool()> &giveUp)
{
    const TBusLibrary &library = BusLibrary();
    if (addresses.isEmpty() || !library.Ok())
        return false;
    auto attempt = std::make_shared<TAttempt>();
    // The connection is made and closed on a thread of its own, which no
    // one waits for once the time is up: the library gives it no bound, and
    // a bus that wakes up later only ends it then.
    try {
        std::thread([attempt, address = addresses, library] {
            if (void *connection = library.Open(address.constData(), nullptr)) {
                library.Register(connection, nullptr);
                library.Close(connection);
                library.Unref(connection);
            }
            const std::lock_guard<std::mutex> hold(attempt->Lock);
            attempt->Finished = true;
            attempt->Done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return false; // no thread to spare: the library connects as it would
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Whether to give up is asked now and then: it may follow a flag a
    // signal handler sets, which cannot wake the wait.
    const auto slice = std::chrono::milliseconds(giveUp ? 50 : waitMs);
    std::unique_lock<std::mutex> hold(attempt->Lock);
    while (!attempt->Finished && std::chrono::steady_clock::now() < until && !(giveUp && giveUp()))
        attempt->Done.wait_for(hold, std::min<std::chrono::steady_clock::duration>(
                                         slice, until - std::chrono::steady_clock::now()));
    return !attempt->Finished;
}

QByteArray SessionBusAddresses()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    // The bus socket in the user's runtime folder, taken where the library
    // takes it: a socket itself, not a link to one, and the user's own.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat status = {};
    if (!runtime.isEmpty() && ::lstat((runtime + "/bus").constData(), &status) == 0 &&
        S_ISSOCK(status.st_mode) && status.st_uid == ::getuid())
        // An address gives a byte outside these as %XX.
        return "unix:path=" + (runtime + "/bus").toPercentEncoding("/*", "~");
    // The bus the desktop session's display tells of, started where there
    // is none.
    return "autolaunch:";
}
