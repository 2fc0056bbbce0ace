// Program-wide values that the start-up routine sets from the command line
// before any settings are read, and that never change afterwards.

#pragma once

#include <QStringList>

// 1 to 16 from the switch "-Conf=N"; 0 without the switch or for any other
// value. Several configurations of the program keep separate home folders.
extern int ConfigurationNumber;

// The configuration number a command line asks for: the first argument
// holding "-Conf=" is scanned from there on like "-Conf=%d"; anything
// outside 1 to 16, or no such argument, gives 0.
int ParseConfigurationNumber(const QStringList &arguments);

// The port of the first argument holding "EnableSocket:", scanned like
// "%d"; 0 without one and for a number outside 1 to 65535 (refused, so the
// stored port stays). No number after the switch leaves the default port
// 5025, and the socket is still switched on.
int ParseEnableSocketSwitch(const QStringList &arguments);
// The argument holding "EnableSocket:" where it names a number outside 1 to
// 65535, which ParseEnableSocketSwitch refuses; empty otherwise.
QString RefusedEnableSocketSwitch(const QStringList &arguments);
// The SCPI server's port when nothing else is given.
constexpr int DefaultSocketPort = 5025;
// Whether an argument holds "DisableSocket".
bool HasDisableSocketSwitch(const QStringList &arguments);

#include <atomic>

// Set as the first step of shutting down and never reset. Waits on the main
// thread stop with the silent abort "Finalized" once it is set, and the
// instrument link's threads read it, hence atomic.
extern std::atomic<bool> ProgramClosing;
// Set when the end was asked within a loop that code runs (EndNestedLoops),
// until the program's end shuts down; the waits abort meanwhile.
extern std::atomic<bool> ProgramEndAsked;

// The name of the lock that hands over from a restarting instance to its
// successor.
extern const char *const RestartMutexName;

// The program file and arguments exactly as the program was started, kept
// by main() before anything else looks at them, so that a restart starts
// the successor with the very same command line. Empty until set; then
// ProgramCommandLine[0] is the program file.
extern QStringList ProgramCommandLine;

// The number given with "SerialNumber:N" and whether it was greater than 0;
// the device registry then takes it instead of its saved serial.
extern unsigned long SerialNumberSwitch;
extern bool SerialNumberSwitchSet;

// Set by the switch "InvisibleMode": the program runs without showing its
// windows (automation); windows that would pop up are made but not shown.
extern bool InvisibleMode;

// The number of the first argument holding "SerialNumber:", scanned from
// there on like "%lu" (blanks, an optional '+', digits); 0 when there is
// none, when it is negative or does not fit.
unsigned long ParseSerialNumberSwitch(const QStringList &arguments);

// "/NoSleep": the instrument stays powered when the program ends.
extern bool NoSleepSwitch;
// "/NoCheck": the connection skips the warm-up sweep and the LO and IF
// calibrations.
extern bool NoCheckSwitch;
// "/restartmessage:off": the automatic restart goes without its message,
// and a restart that could not be made says so.
extern bool RestartMessageOff;
