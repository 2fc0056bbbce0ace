// The program's automation server on the session bus: registered as a
// service that starts the program for a client ("/REGSERVER",
// "/UNREGSERVER"), served while the program runs, and, when a client
// started the program ("/Automation"), the end of the program once the
// last client's objects are gone.

#pragma once

#include <QStringList>

// Set by the command line: started by the bus for a client.
extern bool AutomationSwitch;

// "/REGSERVER" or "/UNREGSERVER" on the command line: writes or removes
// the service file and returns the exit code (0, or 1 with a message on
// stderr).
int RegisterAutomationServer(const QStringList &arguments);

// Start-up and exit of the server (the program's AutomationHook). Without
// a session bus, or with one that does not answer within a couple of
// seconds, automation is off, with one line on stderr.
void CreateAutomationServer();
void DestroyAutomationServer();

// Whether the running server owns its bus name.
bool AutomationServerRegistered();
