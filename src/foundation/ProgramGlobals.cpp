/*
 * Holds the program-wide switch values and turns command-line arguments into numbers. The parsers
 * only return results and set none of these variables, so the caller has to store them. A switch
 * is found anywhere inside an argument, case-sensitively, and the first argument holding it
 * decides even if its value is refused: "-Conf=99" followed by "-Conf=2" gives 0.
 */
#include "ProgramGlobals.h"

int ConfigurationNumber = 0;

// Scans like "%d" after a switch: blanks, an optional sign, then digits up
// to the first other character. Long digit runs only grow beyond cap, which
// callers refuse. False when no digit follows.
static bool ScanSwitchNumber(QStringView rest, long long cap, long long &n)
{
    while (!rest.isEmpty() && rest[0].isSpace())
        rest = rest.mid(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest = rest.mid(1);
    }
    n = 0;
    qsizetype digits = 0;
    // The cap test keeps n from overflowing: with cap 1000, "123456" stops at 1234, still too
    // large for the caller's range. A cap must therefore not be below the largest number the
    // caller accepts. The comparison with '9' shuts out non-ASCII digits, which isDigit also
    // accepts.
    while (digits < rest.size() && rest[digits].isDigit() && rest[digits] <= '9' && n <= cap) {
        n = n * 10 + (rest[digits].unicode() - '0');
        ++digits;
    }
    if (negative)
        n = -n;
    return digits > 0;
}

// The rest of the first argument holding the switch, empty (null) without
// one.
static bool FindSwitch(const QStringList &arguments, const QString &name, QStringView &rest)
{
    for (const QString &argument : arguments) {
        const qsizetype at = argument.indexOf(name);
        if (at >= 0) {
            rest = QStringView(argument).mid(at + name.size());
            return true;
        }
    }
    return false;
}

int ParseConfigurationNumber(const QStringList &arguments)
{
    QStringView rest;
    long long n = 0;
    if (!FindSwitch(arguments, QStringLiteral("-Conf="), rest) || !ScanSwitchNumber(rest, 1000, n))
        return 0;
    return n >= 1 && n <= 16 ? static_cast<int>(n) : 0;
}

int ParseEnableSocketSwitch(const QStringList &arguments)
{
    QStringView rest;
    long long n = 0;
    if (!FindSwitch(arguments, QStringLiteral("EnableSocket:"), rest))
        return 0;
    // A missing number and a bad one differ here: "EnableSocket:abc" gives the default port, while
    // "EnableSocket:70000" gives 0.
    if (!ScanSwitchNumber(rest, 100000, n))
        return DefaultSocketPort;
    return n >= 1 && n <= 65535 ? static_cast<int>(n) : 0;
}

QString RefusedEnableSocketSwitch(const QStringList &arguments)
{
    QStringView rest;
    long long n = 0;
    // Cap and range must match those in ParseEnableSocketSwitch, or a port could be refused there
    // without being reported here.
    if (!FindSwitch(arguments, QStringLiteral("EnableSocket:"), rest) ||
        !ScanSwitchNumber(rest, 100000, n) || (n >= 1 && n <= 65535))
        return QString();
    // FindSwitch yields only the text after the switch, so the same first match is looked up again
    // to return the whole argument.
    for (const QString &argument : arguments)
        if (argument.contains(QStringLiteral("EnableSocket:")))
            return argument;
    return QString();
}

bool HasDisableSocketSwitch(const QStringList &arguments)
{
    QStringView rest;
    return FindSwitch(arguments, QStringLiteral("DisableSocket"), rest);
}

std::atomic<bool> ProgramClosing{false};
std::atomic<bool> ProgramEndAsked{false};
const char *const RestartMutexName = "VORMRestartMutex";
QStringList ProgramCommandLine;
unsigned long SerialNumberSwitch = 0;
bool SerialNumberSwitchSet = false;
bool InvisibleMode = false;
bool NoSleepSwitch = false;
bool NoCheckSwitch = false;
bool RestartMessageOff = false;

unsigned long ParseSerialNumberSwitch(const QStringList &arguments)
{
    // Has its own scan because the range is the full unsigned 32 bits and too large a number must
    // give 0 instead of a cut-off value.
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
            // Tested after each digit, so the 64-bit n cannot wrap: 4294967295 is accepted and
            // 4294967296 gives 0. A '-' is no digit, so "-5" ends the loop at once with n still 0.
            if (n > 0xFFFFFFFFull)
                return 0;
            ++digits;
        }
        return static_cast<unsigned long>(n);
    }
    return 0;
}
