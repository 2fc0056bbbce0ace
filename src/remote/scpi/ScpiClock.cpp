/*
 * Sets the computer's clock from a date or a time of day alone. SetDate and SetTime each pass Set
 * a small change, and Set applies it to the present local time, so the other fields carry over. A
 * failure leaves its text in FReason until the next attempt, and ClockRefusalText turns it into
 * the remote error.
 */
#include "ScpiClock.h"

#include <QtGlobal>
#include <cerrno>
#include <ctime>

namespace
{

class TMachineClock : public TSystemClock
{
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }

    bool SetDate(int year, int month, int day) override
    {
        return Set([=](std::tm &t) {
            t.tm_year = year - 1900;
            t.tm_mon = month - 1;
            t.tm_mday = day;
        });
    }

    bool SetTime(int hour, int minute, int second) override
    {
        return Set([=](std::tm &t) {
            t.tm_hour = hour;
            t.tm_min = minute;
            t.tm_sec = second;
        });
    }

    QString RefusalReason() const override { return FReason; }

private:
    template <class F> bool Set(F change)
    {
        FReason.clear();
        timespec now{};
        std::tm t{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &t))
            return Refused(errno);
        change(t);
        // Makes mktime decide summer time afresh: the flag of a January date would shift the hour
        // of a July one.
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        if (when == static_cast<std::time_t>(-1))
            return Refused(EINVAL);
        const timespec to{when, 0};
        if (clock_settime(CLOCK_REALTIME, &to) != 0)
            return Refused(errno);
        return true;
    }

    bool Refused(int error)
    {
        FReason = qt_error_string(error);
        return false;
    }

    QString FReason;
};

} // namespace

TSystemClock &MachineClock()
{
    static TMachineClock clock;
    return clock;
}

std::string ClockRefusalText(const TSystemClock *clock)
{
    const QString reason = clock ? clock->RefusalReason() : QString();
    return reason.isEmpty() ? std::string() : "Execution error;" + reason.toStdString();
}
