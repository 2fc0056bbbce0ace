#include "ScpiClock.h"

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

private:
    template <class F> static bool Set(F change)
    {
        timespec now{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0)
            return false;
        std::tm t{};
        if (!localtime_r(&now.tv_sec, &t))
            return false;
        change(t);
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        if (when == static_cast<std::time_t>(-1))
            return false;
        const timespec to{when, 0};
        return clock_settime(CLOCK_REALTIME, &to) == 0;
    }
};

} // namespace

TSystemClock &MachineClock()
{
    static TMachineClock clock;
    return clock;
}
