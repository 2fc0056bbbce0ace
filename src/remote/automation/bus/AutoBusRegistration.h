// Starting the server for a client: a D-Bus service file tells the session
// bus to run the program with "/Automation" when a call names the server's
// bus name and no running program owns it.

#pragma once

#include <QString>

// The service file of a configuration:
// "$XDG_DATA_HOME/dbus-1/services/<bus name>.service".
QString AutomationServiceFile(int configuration);

// Writes the service file for the program (an absolute path), with
// "-Conf=N" for a configuration. False with the reason when it cannot.
bool RegisterAutomationService(int configuration, const QString &program, QString &error);
// Removes the service file; a missing file is no failure.
bool UnregisterAutomationService(int configuration, QString &error);
