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
