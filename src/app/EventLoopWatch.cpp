#include "EventLoopWatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <glib.h>

namespace
{
std::function<void()> OnFailure;
std::atomic<gint64> LastFailure{0};
std::atomic<bool> Scheduled{false};

// A failure this long after the last one starts a new run, said again.
constexpr gint64 QuietMicroseconds = 10 * G_USEC_PER_SEC;

void OnGLibWarning(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (!message || !g_str_has_prefix(message, "poll(2) failed")) {
        g_log_default_handler(domain, level, message, nullptr);
        return;
    }
    const gint64 now = g_get_monotonic_time();
    if (now - LastFailure.exchange(now) > QuietMicroseconds) {
        g_log_default_handler(domain, level, message, nullptr);
        std::fprintf(stderr, "VORM: the event loop cannot wait; its repeats of this warning "
                             "are not written\n");
    }
    // Any thread's loop may report it; the program answers on its own.
    if (OnFailure && qApp && !Scheduled.exchange(true))
        QTimer::singleShot(0, qApp, [] {
            Scheduled = false;
            OnFailure();
        });
}
} // namespace

void WatchEventLoopFailures(std::function<void()> onFailure)
{
    OnFailure = std::move(onFailure);
    g_log_set_handler("GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING), OnGLibWarning,
                      nullptr);
}
