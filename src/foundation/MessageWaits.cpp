#include "MessageWaits.h"

#include "Exceptions.h"
#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace {

// Counts the events delivered in the main thread while it is installed,
// apart from those of the wait's own timer.
class TEventCounter : public QObject
{
public:
    explicit TEventCounter(const QObject *ignored) : FIgnored(ignored)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int Count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        if (watched != FIgnored && watched != this)
            ++Count;
        return false;
    }

private:
    const QObject *FIgnored;
};

// Waits up to ms for an event of the main thread. True when one came (it has
// been handled); false on time-out. Without an application object there is
// nothing to wait for but the time.
bool WaitForEvent(int ms)
{
    if (!QCoreApplication::instance()) {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return false;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    TEventCounter counter(&timer);
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return counter.Count > 0;
    }
    timer.start(ms);
    while (!timedOut && counter.Count == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return counter.Count > 0;
}

} // namespace

void ProcessMessagesOrAbort()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ProgramClosing || ProgramEndAsked)
        throw EAbort(QStringLiteral("Finalized"));
}

bool EndNestedLoops()
{
    if (QThread::currentThread()->loopLevel() <= 1)
        return false;
    ProgramEndAsked = true;
    QCoreApplication::exit(0);
    return true;
}

bool WaitIdle(int ms)
{
    if (!WaitForEvent(ms))
        return true;
    ProcessMessagesOrAbort();
    return false;
}

int WaitInput(int ms) { return WaitIdle(ms) ? 0 : 1; }

void SleepWithMessages(std::uint32_t ms)
{
    // A 32-bit millisecond tick, as the stored timings use; the unsigned
    // difference makes a wrap of the tick harmless.
    auto tick = [] {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    };
    const std::uint32_t start = tick();
    std::uint32_t now = start;
    do {
        const std::uint32_t left = ms - (now - start);
        if (WaitIdle(static_cast<int>(std::min<std::uint32_t>(left, INT32_MAX))))
            return;
        now = tick();
    } while (now - start < ms);
}

void PreciseSleepWithMessages(int ms)
{
    std::int64_t stamp;
    StopwatchStart(stamp);
    int remaining = ms;
    while (remaining > 0) {
        if (WaitInput(remaining) == 0)
            return;
        const long double left = ms - 1000.0L * StopwatchElapsed(stamp);
        remaining = static_cast<int>(std::clamp(std::roundl(left), -2147483647.0L, 2147483647.0L));
    }
}

void StopwatchStart(std::int64_t &stamp)
{
    stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
}

long double StopwatchElapsed(std::int64_t stamp)
{
    std::int64_t now;
    StopwatchStart(now);
    return static_cast<long double>(now - stamp) / 1e9L;
}

void StopwatchElapsedTo(std::int64_t stamp, double &seconds)
{
    seconds = static_cast<double>(StopwatchElapsed(stamp));
}
