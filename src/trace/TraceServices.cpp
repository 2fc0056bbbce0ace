/*
 * Holds the plugged-in services pointer and builds the date text from a single clock reading, so
 * date and time agree.
 */
#include "TraceServices.h"

#include <QLocale>

TTraceServices *TraceServices = nullptr;

QString TraceDateText()
{
    const QDateTime now = TraceClockNow();
    const QLocale locale = QLocale::system();
    QString date = locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time() != QTime(0, 0))
        date += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    return date;
}
