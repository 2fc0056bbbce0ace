// The automation server on the session bus.
//
// One object serves every path below "/org/vorm/VORM" on the main thread:
// the class factory, the application objects a client created (its own
// until it releases them or leaves the bus) and the addresses of the node
// tree, which are walked from a new root at every call (see
// AutoBusMapping.h). Failures of members come back as errors named after
// their HRESULT ("org.vorm.VORM.Error.E800402C9") with the description as
// their message and only argument; unknown paths, interfaces and methods
// as the bus's own errors. A call whose arguments hold more than
// MaxArgumentBytes is refused.
//
// Calls never nest: while a member or an SCPI handler runs (one count for
// both, RemoteBusy), calls that arrive wait in order. While one waits on the
// instrument, getters of other senders run beside it. A member that
// suspends its call answers later; when the program closes, every call
// still waiting or suspended fails with "Finalized".
//
// The server started for a client ("/Automation") ends the program once
// its objects, after there were some, have all been gone for the grace
// time; a call's walk down the tree counts as objects while it runs.

#pragma once

#include "AutoDispatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

class TAutomationBus : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit TAutomationBus(const QDBusConnection &connection, QObject *parent = nullptr);
    ~TAutomationBus() override;

    // Registers the paths and asks for the name, queued behind a running
    // owner (a restarting predecessor). False when the paths cannot be
    // registered or the bus refuses the name or does not answer within
    // RequestNameWaitMs: the program's start waits no longer.
    bool Start(const QString &serviceName);
    static constexpr int RequestNameWaitMs = 2000;
    // This instance owns its name now.
    bool OwnsName() const;
    const QString &ServiceName() const { return FService; }

    // Application objects handed out and not yet released.
    int ObjectCount() const { return static_cast<int>(FObjects.size()); }
    // Calls waiting for the running handler.
    int QueuedCount() const { return static_cast<int>(FQueue.size()); }

    // The last-client rule: on when started with "/Automation".
    void SetEndWithLastClient(bool on) { FEndWithLastClient = on; }
    int GraceMs = 5000;
    // The clock of the grace time (milliseconds, monotonic); tests replace it.
    std::function<std::int64_t()> Now;
    // Ends the program (the main window's CloseProgram).
    std::function<void()> OnLastClient;
    // Ends the program when the grace time has run out with no object
    // alive; the timer calls it, tests call it after moving their clock.
    void CheckLastClient();

    // The program closes: waiting and suspended calls fail with
    // "Finalized", objects are released, the paths go, and the name is
    // given up, waiting at most ReleaseNameWaitMs for the bus.
    void Close();
    static constexpr int ReleaseNameWaitMs = 1000;

    // Runs the calls that wait, in order, while no handler runs.
    void RunQueued();

    // Hands an object to a client (a unique bus name) at a path of its
    // own, "/org/vorm/VORM/obj/<n>"; it lives until the client releases it
    // or leaves the bus.
    QString Register(TAutoRef object, const QString &owner);

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    struct TEntry {
        TAutoRef Object;
        QString Owner;
    };

    void Execute(const QDBusMessage &message);
    // Whether a call may start now, beside the calls that wait on the
    // instrument.
    bool MayStart(const QDBusMessage &message) const;
    void CallFactory(const QDBusMessage &message);
    void CallObject(const QDBusMessage &message, TAutoObject &object, const QString &path);
    void CallConnectionPoint(const QDBusMessage &message, TAutoObject &object, const QString &path);
    void Reply(const QDBusMessage &message, const TAutoCallResult &result,
               const TAutoMember &member, const QString &nodePath);
    void ReplyFailure(const QDBusMessage &message, const TAutoCallResult &result);
    TAutoCaller CallerOf(const QString &sender);
    void OwnerGone(const QString &owner);
    static void OnLastRelease();

    QDBusConnection FBus;
    QString FService;
    bool FRegistered = false;
    bool FClosed = false;
    bool FEndWithLastClient = false;
    std::vector<QString> FRunningSenders; // of the calls that run, innermost last
    std::uint64_t FNextObject = 1;
    std::map<std::uint64_t, TEntry> FObjects;
    std::deque<QDBusMessage> FQueue;
    std::map<QString, TAutoCaller> FCallers;
    TAutoCaller FNextCaller = 1;
    QDBusServiceWatcher *FWatcher = nullptr;
    QTimer FGrace;
    std::int64_t FZeroSince = -1;
    // Replies of suspended calls hold this to learn whether the server is
    // still there when they finish.
    std::shared_ptr<TAutomationBus *> FSelf;
};

// The running server (null while there is none).
extern TAutomationBus *AutomationBus;
