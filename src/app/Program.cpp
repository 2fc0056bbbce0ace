#include "Program.h"

#include "AutoExtensionPortUnit.h"
#include "AutomationServer.h"
#include "CablesDM.h"
#include "CalKitConverterDialogUnit.h"
#include "CalKitListUnit.h"
#include "CalKitUnit.h"
#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "CalibratorScannerAdapter.h"
#include "CalibratorTraceServices.h"
#include "ChannelStoreDM.h"
#include "DeviceDM.h"
#include "DeviceFramework.h"
#include "DialogSeams.h"
#include "EventLoopWatch.h"
#include "FactoryTests.h"
#include "Gpib.h"
#include "HintUnit.h"
#include "IntegratorHost.h"
#include "IntegratorUnit.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MainHooks.h"
#include "MainLayerServices.h"
#include "MessageWaits.h"
#include "PickLists.h"
#include "PluginsDM.h"
#include "PortExtensionDialogUnit.h"
#include "PowerMeterDM.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"
#include "RemoteControl.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsPages.h"
#include "SynthBoards.h"
#include "SystemDialogUnit.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"
#include "VisaUnit.h"
#include "WaitUnit.h"
#include "WinusbDll.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace
{

// The wait dialog serves every complete, fully averaged measurement through
// the main window's hook.
void CreateWaitForm()
{
    WaitFrm = new TWaitFrm(MainFrm);
    InstallPickLists();
    InstallSystemPage();
    InstallSettingsPages();
    InstallForeignKitImport(MainFrm);
    CalKitEditorHook = [](int kitIndex) { ShowCalKitEditor(MainFrm, kitIndex); };
    AutoExtensionDialogFactory = [](QWidget *owner) -> std::unique_ptr<TBaseForm> {
        return std::make_unique<TAutoExtensionFrm>(owner);
    };
    WaitFormExecuteHook = [](const QString &caption, bool hidden) {
        return WaitFrm && WaitFrm->Execute(caption, hidden);
    };
}

void DestroyWaitForm()
{
    WaitFormExecuteHook = nullptr;
    PickListOpenHook = nullptr;
    SystemPageOpenHook = nullptr;
    SettingsPageOpenHook = nullptr;
    ModalPageRunHook = nullptr;
    InstallForeignKitImport(nullptr);
    CalKitEditorHook = nullptr;
    AutoExtensionDialogFactory = nullptr;
    delete WaitFrm;
    WaitFrm = nullptr;
}

} // namespace

TSingletonHook PluginsHook{CreatePlugins, DestroyPlugins};
TSingletonHook ChannelStoreHook{CreateChannelStore, DestroyChannelStore};
TSingletonHook FactoryTestsHook{[] { CreateFactoryTests(MainFrm); }, DestroyFactoryTests};
TSingletonHook WaitFormHook{CreateWaitForm, DestroyWaitForm};
// The SCPI server is built into every program; tests may replace it.
TSingletonHook RemoteControlHook{CreateRemoteControl, DestroyRemoteControl};
// The session-bus server is started by the program itself, never by tests
// that make a TProgram.
TSingletonHook AutomationHook;

namespace
{

bool Contains(const QString &line, const char *literal)
{
    return line.contains(QLatin1String(literal), Qt::CaseSensitive);
}

void Run(const TSingletonHook &hook)
{
    if (hook.Create)
        hook.Create();
}

void Free(const TSingletonHook &hook)
{
    if (hook.Destroy)
        hook.Destroy();
}

// Every entry from the event loop is guarded: an exception that reaches it
// is shown in a box captioned "Error" (on stderr while invisible), and the
// program goes on.
class TVormApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowError(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowError(QString());
        }
        return false;
    }

    static void ShowError(const QString &text)
    {
        if (InvisibleMode || !MainFrm || !MainFrm->isVisible()) {
            std::fprintf(stderr, "Error: %s\n", qPrintable(text));
            return;
        }
        TMessageBoxRequest box;
        box.Caption = Translate(QStringLiteral("Error"));
        box.Text = text;
        box.Icon = miError;
        ShowMessageBox(box);
    }
};

int SignalPipe[2] = {-1, -1};
// Set by a signal until the program takes it: the pipe wakes the event loop,
// and a timer looks at the flag too, for a loop that cannot wait (poll(2)
// failing) never sees the pipe.
volatile std::sig_atomic_t SignalPending = 0;

// A signal that comes while the program starts waits for the start to end.
// A start held up (a bus or a display that never answers) must not keep the
// program from ending: where it has not ended StartGraceSeconds after the
// first such signal, the program ends at once, saving nothing, with the
// status a shell gives a program the signal killed, and one line that says
// why.
constexpr unsigned StartGraceSeconds = 5;
volatile std::sig_atomic_t StartDone = 0;
volatile std::sig_atomic_t StartSignal = 0;

void OnSignal(int signal)
{
    SignalPending = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    if (!StartDone && !StartSignal) {
        StartSignal = signal;
        ::alarm(StartGraceSeconds);
    }
}

// Only what a signal handler may call: the lines are made in advance.
void OnStartOverdue(int)
{
    if (StartDone || !StartSignal)
        return;
    static_assert(StartGraceSeconds == 5, "the lines give the time");
    const int signal = StartSignal;
    const char *const line =
        signal == SIGINT   ? "VORM: SIGINT came while the program started, and the start did not "
                             "finish within 5 s: ending at once, nothing saved\n"
        : signal == SIGHUP ? "VORM: SIGHUP came while the program started, and the start did not "
                             "finish within 5 s: ending at once, nothing saved\n"
                           : "VORM: SIGTERM came while the program started, and the start did not "
                             "finish within 5 s: ending at once, nothing saved\n";
    std::size_t size = 0;
    while (line[size])
        ++size;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, size);
    ::_exit(128 + signal);
}

// The end of the session, a terminal's hang-up or a kill request: the same
// orderly shutdown as a closed window, then the event loop ends with 0.
// Asked within a loop that code runs, the shutdown waits for the program's
// end, once that code has unwound.
void EndSession()
{
    if (EndNestedLoops())
        return;
    if (MainFrm)
        MainFrm->WMEndSession();
    QCoreApplication::exit(0);
}

// The end a signal asked for, once, when it has not been taken yet: the
// pipe's bytes go with it.
void TakePendingSignal()
{
    if (!SignalPending)
        return;
    SignalPending = 0;
    char bytes[64];
    while (::recv(SignalPipe[0], bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
    }
    EndSession();
}

// The display went away: Qt's X platform warns (from its event handling or
// from the X library's error handler), then ends the process with exit(1).
// That exit would save nothing and run the static destructors under the
// instrument link's threads, which can hang the process for good. The
// program ends here instead, before Qt's exit: on the main thread it saves
// what the orderly end saves and ends at once. No event may be taken on the
// way: the next one would lead back into the broken connection and its
// exit. Another thread that meets the break waits for the main thread to
// end the process.
//
// Whether the connection broke is asked of the connection, not read from
// the warning's words, and the warning reaches the handler whatever the
// user's logging rules: the category filter keeps warnings and critical
// messages on, and the handler drops those the rules switched off.
QtMessageHandler QtOwnMessageHandler = nullptr;
QLoggingCategory::CategoryFilter UsersCategoryFilter = nullptr;
std::atomic<xcb_connection_t *> DisplayConnection{nullptr};

std::mutex SilencedLock;
// Per category, the message types the user's rules switched off that the
// program's filter keeps on. Never freed: a thread may log while the
// process ends.
QHash<QByteArray, std::array<bool, 2>> &Silenced()
{
    static auto *silenced = new QHash<QByteArray, std::array<bool, 2>>;
    return *silenced;
}

void KeepWarningsOn(QLoggingCategory *category)
{
    if (UsersCategoryFilter)
        UsersCategoryFilter(category);
    const std::array<bool, 2> off = {!category->isWarningEnabled(), !category->isCriticalEnabled()};
    {
        const std::lock_guard<std::mutex> lock(SilencedLock);
        if (off[0] || off[1])
            Silenced().insert(QByteArray(category->categoryName()), off);
        else
            Silenced().remove(QByteArray(category->categoryName()));
    }
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

bool SilencedByUser(QtMsgType type, const char *categoryName)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QByteArray name(categoryName ? categoryName : "default");
    const std::lock_guard<std::mutex> lock(SilencedLock);
    const auto it = Silenced().constFind(name);
    return it != Silenced().constEnd() && (*it)[type == QtWarningMsg ? 0 : 1];
}

bool DisplayConnectionBroke(QtMsgType type)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    xcb_connection_t *connection = DisplayConnection.load();
    return connection && xcb_connection_has_error(connection) != 0;
}

// What the orderly end saves, where the objects that save it are whole: the
// main window's steps, then what the program's objects write as they are
// freed. An end already under way has saved, or saves, those itself.
QStringList SaveForLostDisplay()
{
    QStringList errors;
    if (!MainFrm)
        return errors;
    const bool endUnderWay = ProgramClosing.exchange(true);
    MainFrm->SaveForEnd();
    errors = MainFrm->ShutdownErrors;
    if (endUnderWay)
        return errors;
    auto guard = [&errors](const char *step, const std::function<void()> &save) {
        try {
            save();
        } catch (const std::exception &e) {
            errors << QLatin1String(step) + QLatin1String(": ") + QString::fromUtf8(e.what());
        } catch (...) {
            errors << QLatin1String(step);
        }
    };
    guard("Integrator", [] {
        if (Integrator)
            Integrator->WriteSettings();
    });
    guard("Plug-ins", [] {
        if (Plugins)
            Plugins->SaveLabels();
    });
    return errors;
}

[[noreturn]] void EndOnLostDisplay(const QString &message)
{
    if (QThread::currentThread() != qApp->thread())
        for (;;)
            ::pause();
    const QByteArray why = message.toLocal8Bit();
    if (!StartDone) {
        std::fprintf(stderr,
                     "VORM: the display went away while the program started (%s): "
                     "ending at once, nothing saved\n",
                     why.constData());
    } else {
        std::fprintf(stderr, "VORM: the display went away (%s): saving the settings and ending\n",
                     why.constData());
        for (const QString &error : SaveForLostDisplay())
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    std::fflush(nullptr);
    ::_exit(1);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (DisplayConnectionBroke(type))
        EndOnLostDisplay(message);
    if (SilencedByUser(type, context.category))
        return;
    if (QtOwnMessageHandler)
        QtOwnMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// An error that ended the start (or left the event loop) ends the program
// with no window of its own left. Started from a desktop's menu nobody reads
// standard error, so where a person sees the screen the error shows in a box
// as well, and the program ends once it is answered. The offscreen platform
// shows nothing to anyone: a box there would only keep a script's or a
// service's failed start from ending.
void ReportFailedStart(const QString &text)
{
    TVormApplication::ShowError(text);
    const QString platform = QGuiApplication::platformName();
    if (InvisibleMode || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal") || TerminationSignalPending())
        return;
    // A termination signal answers the box: the program ends as after it.
    std::unique_ptr<QSocketNotifier> signalWatch;
    if (SignalPipe[0] >= 0) {
        signalWatch = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalWatch.get(), &QSocketNotifier::activated, qApp,
                         [] { QCoreApplication::exit(1); });
    }
    TMessageBoxRequest box;
    box.Caption = Translate(QStringLiteral("Error"));
    box.Text = text;
    box.Icon = miError;
    ShowMessageBox(box);
}

// The window manager's close of the main window (ICCCM's WM_DELETE_WINDOW,
// what its close button sends) while a modal window of the program blocks
// the main window: a page opened from a page, a keypad, a box. Qt drops a
// close for a blocked window without a word, and the program would stay up
// for as long as the pages are open. The close goes to the main window as
// from its own close button instead, once the event that carried it has
// been handled: its close handling ends the nested runs (the pages close
// as by Cancel), and then the program in the usual way.
class TBlockedCloseWatch : public QAbstractNativeEventFilter
{
public:
    TBlockedCloseWatch()
    {
        // Only the X platform has a window manager; the offscreen one may
        // answer for X without a connection.
        auto *x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection || xcb_connection_has_error(connection))
            return;
        FProtocols = Atom(connection, "WM_PROTOCOLS");
        FDelete = Atom(connection, "WM_DELETE_WINDOW");
        if (FProtocols != XCB_ATOM_NONE && FDelete != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TBlockedCloseWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    TBlockedCloseWatch(const TBlockedCloseWatch &) = delete;
    TBlockedCloseWatch &operator=(const TBlockedCloseWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !MainFrm || !MainFrm->internalWinId())
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format != 32 || client->type != FProtocols ||
            client->data.data32[0] != FDelete || client->window != MainFrm->internalWinId())
            return false;
        // Not blocked: Qt hands the close to the window itself.
        const QWindow *modal = QGuiApplication::modalWindow();
        if (!modal || modal == MainFrm->windowHandle())
            return false;
        // One close at a time: while it runs (its question to the operator
        // is a modal box too), further clicks on the close button are
        // dropped, as Qt drops them, rather than asking again over it.
        if (FClosing)
            return true;
        FClosing = true;
        QMetaObject::invokeMethod(
            MainFrm,
            [this] {
                if (MainFrm)
                    MainFrm->close();
                FClosing = false;
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    static xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection,
                                  xcb_intern_atom(connection, 1,
                                                  static_cast<std::uint16_t>(std::strlen(name)),
                                                  name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_atom_t FProtocols = XCB_ATOM_NONE;
    xcb_atom_t FDelete = XCB_ATOM_NONE;
    bool FClosing = false;
};

} // namespace

bool ParseCommandLine(const QStringList &arguments)
{
    // Each switch is looked for as a substring of the whole line, the
    // program file included, in the given case.
    const QString line = arguments.join(QLatin1Char(' '));
    if (Contains(line, "InvisibleMode"))
        InvisibleMode = true;
    ConfigurationNumber = ParseConfigurationNumber(arguments);
    NoSleepSwitch = Contains(line, "/NoSleep");
    NoCheckSwitch = Contains(line, "/NoCheck");
    SerialNumberSwitch = ParseSerialNumberSwitch(arguments);
    SerialNumberSwitchSet = SerialNumberSwitch != 0;
    RestartMessageOff = Contains(line, "/restartmessage:off");
    AutomationSwitch = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a.size() < 2 || (a[0] != QLatin1Char('-') && a[0] != QLatin1Char('/')))
            continue;
        const QString word = a.mid(1);
        // A word of its own, so that no folder of the program's path is
        // taken for it.
        if (word.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0)
            AutomationSwitch = true;
        if (word.compare(QLatin1String("REGSERVER"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("UNREGSERVER"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct TProgram::TImpl {
    std::unique_ptr<TCalibratorScannerAdapter> ScannerAdapter;
    std::unique_ptr<TMainSweepServices> SweepServices;
    std::unique_ptr<TMainChannelServices> ChannelServices;
    std::unique_ptr<TCalibratorTraceServices> TraceServices;
    std::unique_ptr<TIntegratorHost> IntegratorHost;
    std::unique_ptr<TBlockedCloseWatch> BlockedCloseWatch;
};

TProgram::TProgram() : F(std::make_unique<TImpl>())
{
    ProgramClosing = false;
    ProgramEndAsked = false;
    LangModule = new TLangModule;
    // The user's language before anything is translated: the units, the
    // calibration kits' labels and the window's title are made in it.
    LangModule->LoadLanguageList();
    Device = new TDevice;
    Cables = new TCables;
    Units = new TUnits;
    ViewProperties = new TViewProperties;
    ScannerModule = new TScannerModule;
    Integrator = new TIntegrator;
    ScannerModule->IntegratorConnected = [] { return Integrator && Integrator->IsConnected(); };
    Visa = new TVisa;
    // The sensor driver's binder, then the meter.
    CreatePowerMeterModules();
    CalKitsModule = new TCalKitsModule;
    CalKitsModule->DataModuleCreate();
    Calibrator = new TCalibrator;
    F->ScannerAdapter = std::make_unique<TCalibratorScannerAdapter>(*ScannerModule->Scanner);
    Calibrator->SetScanner(F->ScannerAdapter.get());
    F->SweepServices = std::make_unique<TMainSweepServices>(*Calibrator);
    SweepServices = F->SweepServices.get();
    F->ChannelServices = std::make_unique<TMainChannelServices>(*Calibrator);
    ChannelServices = F->ChannelServices.get();
    F->TraceServices = std::make_unique<TCalibratorTraceServices>(*Calibrator);
    TraceServices = F->TraceServices.get();

    auto *form = new TMainFrm;
    form->OpenDocument = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    form->FormCreate();
    F->BlockedCloseWatch = std::make_unique<TBlockedCloseWatch>();
    F->IntegratorHost = std::make_unique<TIntegratorHost>();
    F->IntegratorHost->Plug(*Integrator);

    Run(RemoteControlHook);
    Run(AutomationHook);
    Run(PluginsHook);
    CreateSynthBoards();
    Run(ChannelStoreHook);
    Run(FactoryTestsHook);
    HintFrm = new THintFrm;
    Run(WaitFormHook);
    Winusb = new TWinusb;
}

TProgram::~TProgram()
{
    if (MainFrm)
        MainFrm->Shutdown();
    if (Integrator)
        Integrator->Stop();
    delete Winusb;
    Winusb = nullptr;
    Free(WaitFormHook);
    delete HintFrm;
    HintFrm = nullptr;
    Free(FactoryTestsHook);
    Free(ChannelStoreHook);
    DestroySynthBoards();
    Free(PluginsHook);
    Free(AutomationHook);
    Free(RemoteControlHook);
    F->IntegratorHost->Unplug(*Integrator);
    F->IntegratorHost.reset();
    delete MainFrm;
    MainFrm = nullptr;
    TraceServices = nullptr;
    ChannelServices = nullptr;
    SweepServices = nullptr;
    Calibrator->SetScanner(nullptr);
    delete Calibrator;
    Calibrator = nullptr;
    delete CalKitsModule;
    CalKitsModule = nullptr;
    DestroyPowerMeterModules();
    delete Visa;
    Visa = nullptr;
    ScannerModule->IntegratorConnected = nullptr;
    delete Integrator;
    Integrator = nullptr;
    delete ScannerModule;
    ScannerModule = nullptr;
    delete ViewProperties;
    ViewProperties = nullptr;
    delete Units;
    Units = nullptr;
    delete Cables;
    Cables = nullptr;
    delete Device;
    Device = nullptr;
    delete LangModule;
    LangModule = nullptr;
}

TMainFrm *TProgram::MainForm() const
{
    return MainFrm;
}

void CatchTerminationSignals()
{
    // A signal the parent set to be ignored (SIGHUP under nohup) stays
    // ignored: the dispositions are read once, before any handler here
    // replaced them.
    static const sigset_t ignoredAtStart = [] {
        sigset_t ignored;
        sigemptyset(&ignored);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction given = {};
            if (sigaction(s, nullptr, &given) == 0 && given.sa_handler == SIG_IGN)
                sigaddset(&ignored, s);
        }
        return ignored;
    }();
    if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        if (!sigismember(&ignoredAtStart, s))
            sigaction(s, &action, nullptr);
    if (!StartDone) {
        struct sigaction overdue = {};
        overdue.sa_handler = OnStartOverdue;
        sigemptyset(&overdue.sa_mask);
        overdue.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &overdue, nullptr);
    }
}

namespace
{
// The start is over: a signal is the event loop's from now on.
void EndStartGrace()
{
    if (StartDone)
        return;
    StartDone = 1;
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}
} // namespace

bool TerminationSignalPending()
{
    return SignalPending != 0;
}

void InstallTerminationHandlers()
{
    EndStartGrace();
    CatchTerminationSignals();
    if (SignalPipe[0] < 0)
        return;
    // A signal caught while the program started left its byte in the pipe:
    // the notifier takes it once the event loop runs.
    auto *notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        // The byte may have gone with a signal the timer took.
        char byte;
        if (::recv(SignalPipe[0], &byte, 1, MSG_DONTWAIT) != 1)
            return;
        SignalPending = 0;
        EndSession();
    });
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, TakePendingSignal);
    timer->start(1000);
    // The event loop fails to wait when it watches more descriptors than the
    // open-file limit, lowered from outside, allows: the SCPI server's
    // clients are brought within it, and a signal is taken all the same.
    WatchEventLoopFailures([] {
        if (TGPIB *gpib = ProgramGpib(); gpib && gpib->Server())
            gpib->Server()->KeepWithinOpenFileLimit();
        TakePendingSignal();
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [](QSessionManager &) { EndSession(); });
}

int RunProgram(int argc, char **argv)
{
    // The signal mask passes through exec: a parent that blocked these would
    // leave SIGTERM without effect and the start's bound (SIGALRM) without
    // end. Unblocked before any thread is made, so that every thread is so.
    sigset_t reliedOn;
    sigemptyset(&reliedOn);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
        sigaddset(&reliedOn, s);
    pthread_sigmask(SIG_UNBLOCK, &reliedOn, nullptr);
    // A save past the process's file-size limit then fails with EFBIG and
    // is reported like a full disk, instead of the signal killing the
    // program with everything unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a connection whose peer has gone (the display's, when its
    // server ends) fails with EPIPE instead of killing the program before
    // it could save. Caught, not ignored: the programs it starts get the
    // default back.
    std::signal(SIGPIPE, [](int) {});
    // The program moves its own frameless windows, which Wayland does not
    // allow; an explicit choice (offscreen in tests) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        (qgetenv("XDG_SESSION_TYPE") == "wayland" ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");
    UsersCategoryFilter = QLoggingCategory::installFilter(KeepWarningsOn);
    TVormApplication app(argc, argv);
    // The display's connection is asked only while the application holds it.
    struct TDisplayConnectionWatch {
        explicit TDisplayConnectionWatch(QGuiApplication &application)
        {
            if (auto *x11 = application.nativeInterface<QNativeInterface::QX11Application>())
                DisplayConnection = x11->connection();
        }
        ~TDisplayConnectionWatch() { DisplayConnection = nullptr; }
    } displayConnectionWatch(app);
    QtOwnMessageHandler = qInstallMessageHandler(OnQtMessage);
    QApplication::setApplicationName(QStringLiteral("VORM"));
    ProgramCommandLine = QCoreApplication::arguments();
    try {
        if (ParseCommandLine(ProgramCommandLine))
            return RegisterAutomationServer(ProgramCommandLine);
        QApplication::setQuitOnLastWindowClosed(true);
        WaitForRestartMutex();
        CatchTerminationSignals();
        AutomationHook = {CreateAutomationServer, DestroyAutomationServer};
        TProgram program;
        InstallTerminationHandlers();
        QApplication::exec();
        return 0;
    } catch (const std::exception &e) {
        ReportFailedStart(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportFailedStart(QString());
    }
    return 1;
}
