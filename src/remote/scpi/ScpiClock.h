// The computer's clock as remote commands see it. Setting the date or time
// goes through this seam, so tests never change the machine's clock (they
// run as root on CI).

#pragma once

#include <QDateTime>
#include <QString>

#include <string>

class TSystemClock
{
public:
    virtual ~TSystemClock() = default;

    virtual QDateTime Now() const = 0;
    // False when the system refuses the change.
    virtual bool SetDate(int year, int month, int day) = 0;
    virtual bool SetTime(int hour, int minute, int second) = 0;
    // Why the last refused change was refused, in the system's words
    // ("Operation not permitted"); empty when not known.
    virtual QString RefusalReason() const { return {}; }
};

// The error text of a refused clock change: "Execution error" and, when the
// clock knows why, ";" and the reason; empty for the plain error.
std::string ClockRefusalText(const TSystemClock *clock);

// The answer to a remote date or time change while the user has not
// switched clock setting on.
inline constexpr const char *ClockSettingOffText =
    "Setting the computer's clock remotely is switched off";

// The machine's clock, set through the C library (local time).
TSystemClock &MachineClock();
