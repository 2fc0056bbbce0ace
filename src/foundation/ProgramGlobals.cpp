#include "ProgramGlobals.h"

int ConfigurationNumber = 0;

int ParseConfigurationNumber(const QStringList &arguments)
{
    static const QString Switch = QStringLiteral("-Conf=");
    for (const QString &argument : arguments) {
        const qsizetype at = argument.indexOf(Switch);
        if (at < 0)
            continue;
        // As "%d" scans: blanks, an optional sign, then digits up to the
        // first other character. Long digit runs only grow out of range.
        QStringView rest = QStringView(argument).mid(at + Switch.size());
        while (!rest.isEmpty() && rest[0].isSpace())
            rest = rest.mid(1);
        bool negative = false;
        if (!rest.isEmpty() && (rest[0] == '+' || rest[0] == '-')) {
            negative = rest[0] == '-';
            rest = rest.mid(1);
        }
        long long n = 0;
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits].isDigit() && rest[digits] <= '9' &&
               n <= 1000) {
            n = n * 10 + (rest[digits].unicode() - '0');
            ++digits;
        }
        if (digits == 0)
            return 0;
        if (negative)
            n = -n;
        return n >= 1 && n <= 16 ? static_cast<int>(n) : 0;
    }
    return 0;
}

std::atomic<bool> ProgramClosing{false};
const char *const RestartMutexName = "VORMRestartMutex";
QStringList ProgramCommandLine;
unsigned long SerialNumberSwitch = 0;
bool SerialNumberSwitchSet = false;
bool InvisibleMode = false;

unsigned long ParseSerialNumberSwitch(const QStringList &arguments)
{
    static const QString Switch = QStringLiteral("SerialNumber:");
    for (const QString &argument : arguments) {
        const qsizetype at = argument.indexOf(Switch);
        if (at < 0)
            continue;
        QStringView rest = QStringView(argument).mid(at + Switch.size());
        while (!rest.isEmpty() && rest[0].isSpace())
            rest = rest.mid(1);
        if (!rest.isEmpty() && rest[0] == '+')
            rest = rest.mid(1);
        // A negative number would wrap into a huge serial: no number.
        unsigned long long n = 0;
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            n = n * 10 + (rest[digits].unicode() - '0');
            if (n > 0xFFFFFFFFull)
                return 0;
            ++digits;
        }
        return static_cast<unsigned long>(n);
    }
    return 0;
}
