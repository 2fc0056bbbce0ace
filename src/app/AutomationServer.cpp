/*
 * Serves the running program to automation clients over the D-Bus session bus. Registering or
 * unregistering the service is a separate one-shot step that yields a process exit code. For
 * serving, the start first probes the bus, then fills the automation globals, creates the single
 * Server object and takes the bus name, at once or when the main window reports that it has
 * started. The exit runs in the opposite direction: window hooks first, then the server, then the
 * globals it worked with.
 */
#include "AutomationServer.h"

#include "AutoBusMapping.h"
#include "AutoBusRegistration.h"
#include "AutoHost.h"
#include "AutomationBus.h"
#include "BusProbe.h"
#include "DialogSeams.h"
#include "LanguageDM.h"
#include "Main.h"
#include "Program.h"
#include "ProgramGlobals.h"
#include "RemoteControl.h"
#include "ScpiHost.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <memory>

bool AutomationSwitch = false;

namespace
{
std::unique_ptr<TAutomationBus> Server;

// The longest the start waits for the session bus to answer.
constexpr int SessionBusWaitMs = 2000;

bool Word(const QString &argument, const char *word)
{
    // The size test keeps argument[0] valid for an empty argument. "-unregserver" and
    // "/UNREGSERVER" both match; "--unregserver" does not, since mid(1) still holds a dash.
    return argument.size() > 1 && (argument[0] == u'-' || argument[0] == u'/') &&
           argument.mid(1).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The operator closes the window while clients hold objects.
bool ConfirmCloseWithClients()
{
    // In invisible mode nobody could answer a question, so closing is allowed even with clients
    // present.
    if (AutoServer::ActiveObjects() == 0 || InvisibleMode)
        return true;
    TMessageBoxRequest box;
    box.Caption = Translate(QStringLiteral("Warning"));
    box.Text = Translate(QStringLiteral(
        "Automation clients still use this program. Do you want to close it anyway?"));
    box.Icon = miWarning;
    box.Buttons = mbYesNo;
    box.DefaultAnswer = idNo;
    return ShowMessageBox(box) == idYes;
}
void StartServing()
{
    // A refusal is only reported. Server stays allocated, so a later CreateAutomationServer
    // returns at once and does not try again.
    if (!Server->Start(AutoBus::ServiceName(ConfigurationNumber)))
        std::fprintf(stderr,
                     "VORM: the session bus refused %s or did not answer, automation is off\n",
                     qPrintable(AutoBus::ServiceName(ConfigurationNumber)));
}
} // namespace

int RegisterAutomationServer(const QStringList &arguments)
{
    // Registering is the default: one UNREGSERVER anywhere after the program path turns the call
    // into a removal.
    bool unregister = false;
    for (int i = 1; i < arguments.size(); ++i)
        if (Word(arguments[i], "UNREGSERVER"))
            unregister = true;
    QString error;
    const bool done =
        unregister ? UnregisterAutomationService(ConfigurationNumber, error)
                   : RegisterAutomationService(ConfigurationNumber,
                                               QCoreApplication::applicationFilePath(), error);
    if (done)
        return 0;
    std::fprintf(stderr, "VORM: %s\n", qPrintable(error));
    return 1;
}

void CreateAutomationServer()
{
    if (Server)
        return;
    // The bus library would wait for a bus whose daemon hangs without end,
    // and the start with it. An end asked meanwhile waits for no bus.
    if (TerminationSignalPending() ||
        BusSilent(SessionBusAddresses(), SessionBusWaitMs, TerminationSignalPending)) {
        // The wait ends for a silent bus as well as for a termination request, so the request is
        // asked again to choose the message.
        if (TerminationSignalPending())
            std::fprintf(stderr, "VORM: the program ends, automation is off\n");
        else
            std::fprintf(
                stderr, "VORM: no session bus, automation is off (it did not answer within %d s)\n",
                SessionBusWaitMs / 1000);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "VORM: no session bus, automation is off (%s)\n",
                     qPrintable(bus.lastError().message()));
        return;
    }
    // The globals are set before the server exists, so they are in place for the first call it
    // serves.
    AutomationHost = ProgramScpiHost();
    AutomationScanner = AutomationHost ? AutomationHost->Scanner() : nullptr;
    AutomationGpib = ProgramGpib();
    Server = std::make_unique<TAutomationBus>(bus);
    Server->SetEndWithLastClient(AutomationSwitch);
    Server->OnLastClient = [] {
        if (MainFrm)
            MainFrm->CloseProgram();
    };
    if (MainFrm)
        MainFrm->ConfirmOperatorClose = ConfirmCloseWithClients;
    if (!MainFrm || MainFrm->IsStarted()) {
        StartServing();
        return;
    }
    // A client started by the bus waits for the name: a call that reaches
    // the program finds its channels.
    MainFrm->OnStarted = [] {
        if (Server)
            StartServing();
    };
}

void DestroyAutomationServer()
{
    // The hooks go first so that the window can no longer call into a server being torn down.
    if (MainFrm) {
        MainFrm->ConfirmOperatorClose = nullptr;
        MainFrm->OnStarted = nullptr;
    }
    // Calls still waiting learn that the program closed.
    Server.reset();
    AutomationHost = nullptr;
    AutomationScanner = nullptr;
    AutomationGpib = nullptr;
}

bool AutomationServerRegistered()
{
    return Server && Server->OwnsName();
}
