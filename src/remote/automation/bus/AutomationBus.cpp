#include "AutomationBus.h"

#include "AutoBusMapping.h"
#include "AutoCalls.h"
#include "AutoEvents.h"
#include "FreedMemory.h"
#include "ProgramGlobals.h"
#include "RemoteBusy.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include <dlfcn.h>

TAutomationBus *AutomationBus = nullptr;

// One advised sink as EnumConnections lists it.
struct TBusConnection {
    uint Cookie = 0;
    QString Name;
};
Q_DECLARE_METATYPE(TBusConnection)

QDBusArgument &operator<<(QDBusArgument &out, const TBusConnection &c)
{
    out.beginStructure();
    out << c.Cookie << c.Name;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, TBusConnection &c)
{
    in.beginStructure();
    in >> c.Cookie >> c.Name;
    in.endStructure();
    return in;
}

namespace
{

// A client advised to an object: its events go to that connection alone,
// as signals it need not answer, so a client that stalls never holds up
// the sweep.
class TBusEventSink : public TAutoEventSink
{
public:
    TBusEventSink(const QDBusConnection &bus, QString client, QString path)
        : FBus(bus), FClient(std::move(client)), FPath(std::move(path))
    {
    }
    bool Implements(const TAutoInterface &) const override { return true; }
    void Invoke(std::int32_t dispId) override
    {
        const TAutoInterface &events = AutoEvents::EventInterface();
        const TAutoMember *m = FindMember(events, dispId, TAutoKind::Method);
        if (!m)
            return;
        FBus.send(QDBusMessage::createTargetedSignal(
            FClient, FPath, QLatin1String(AutoBus::InterfacePrefix) + QLatin1String(events.Name),
            QLatin1String(m->Name)));
    }
    QString Name() const override { return FClient; }

private:
    QDBusConnection FBus;
    QString FClient;
    QString FPath;
};

QString ConnectionText(HRESULT hr)
{
    switch (hr) {
    case AutoResult::NoConnection:
        return QStringLiteral("No connection for this cookie");
    case AutoResult::AdviseLimit:
        return QStringLiteral("Every connection is taken");
    case AutoResult::CannotConnect:
        return QStringLiteral("The sink does not take these events");
    default:
        return QStringLiteral("No such interface");
    }
}

const QLatin1String UnknownObject("org.freedesktop.DBus.Error.UnknownObject");
const QLatin1String UnknownInterface("org.freedesktop.DBus.Error.UnknownInterface");
const QLatin1String UnknownMethod("org.freedesktop.DBus.Error.UnknownMethod");

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ResumeBus()
{
    if (AutomationBus)
        AutomationBus->RunQueued();
}

// The message of a failure that brought no text of its own.
QString DefaultText(HRESULT hr)
{
    switch (hr) {
    case AutoResult::TypeMismatch:
        return QStringLiteral("Type mismatch");
    case AutoResult::Overflow:
        return QStringLiteral("Out of present range");
    case AutoResult::BadParamCount:
        return QStringLiteral("Invalid number of parameters");
    case AutoResult::NotImplemented:
        return QStringLiteral("Not implemented");
    case AutoResult::MemberNotFound:
        return QStringLiteral("Member not found");
    case AutoResult::UnknownName:
        return QStringLiteral("Unknown name");
    default:
        return QStringLiteral("Unexpected failure");
    }
}

// libdbus stops reading a connection while the messages it has handed
// out hold more than its limit (63 MiB by default), and starts again when
// one of them is freed, from the thread that frees it. Received messages
// end on this thread, where Qt cannot switch the connection's socket
// notifier back on: the bus would stay deaf for good. The limit is lifted;
// what one call may carry is bounded by MaxArgumentBytes instead. libdbus
// is loaded by Qt's bus module already, and the call only stores a number
// under the connection's own lock.
void LiftReceiveLimit(const QDBusConnection &bus)
{
    using TSetLimit = void (*)(void *, long);
    static const auto setLimit =
        reinterpret_cast<TSetLimit>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    if (setLimit && bus.internalPointer())
        setLimit(bus.internalPointer(), std::numeric_limits<long>::max());
}

// What a decoded argument holds in memory: besides its bytes, a value and
// an array record for every element of an array of values (two million
// empty arrays count no bytes against the limit but take hundreds of MiB).
std::size_t HeldBytes(const TAutoValue &value)
{
    std::size_t bytes = sizeof(TAutoValue);
    if (value.Type() == TAutoType::Text) {
        bytes += AutoBus::ArgumentBytes(value) * sizeof(QChar);
    } else if (value.Type() == TAutoType::Array) {
        const TAutoArray &a = value.AsArray();
        bytes += sizeof(TAutoArray) + a.Reals.size() * sizeof(double) +
                 a.Integers.size() * sizeof(std::int32_t);
        for (const TAutoValue &item : a.Items)
            bytes += HeldBytes(item);
    }
    return bytes;
}

void SendError(const QDBusConnection &bus, const QDBusMessage &call, const QString &name,
               const QString &text)
{
    bus.send(call.createErrorReply(name, text));
}

// A call of the bus daemon about the name.
QDBusMessage NameCall(const QString &method, const QString &service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call << service;
    return call;
}

} // namespace

TAutomationBus::TAutomationBus(const QDBusConnection &connection, QObject *parent)
    : QDBusVirtualObject(parent), Now(SteadyMs), FBus(connection),
      FSelf(std::make_shared<TAutomationBus *>(this))
{
    AutomationBus = this;
    qDBusRegisterMetaType<TBusConnection>();
    qDBusRegisterMetaType<QList<TBusConnection>>();
    AutoServer::SetLastReleaseHook(OnLastRelease);
    RemoteBusy::AddResumer(ResumeBus);
    FGrace.setSingleShot(true);
    connect(&FGrace, &QTimer::timeout, this, [this] { CheckLastClient(); });
    FWatcher = new QDBusServiceWatcher(this);
    FWatcher->setConnection(FBus);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString &owner) { OwnerGone(owner); });
}

TAutomationBus::~TAutomationBus()
{
    Close();
    *FSelf = nullptr;
    RemoteBusy::RemoveResumer(ResumeBus);
    AutoServer::SetLastReleaseHook(nullptr);
    if (AutomationBus == this)
        AutomationBus = nullptr;
}

bool TAutomationBus::Start(const QString &serviceName)
{
    FService = serviceName;
    if (!FBus.isConnected())
        return false;
    LiftReceiveLimit(FBus);
    FRegistered = FBus.registerVirtualObject(QLatin1String(AutoBus::RootPath), this,
                                             QDBusConnection::SubPath);
    if (!FRegistered)
        return false;
    // Queued behind a running owner, and never handed to another (no
    // flags). The bus's own time-out is 25 s: a bus that hangs would hold up
    // the program's start that long.
    QDBusMessage request = NameCall(QStringLiteral("RequestName"), serviceName);
    request << 0u;
    const QDBusMessage reply = FBus.call(request, QDBus::Block, RequestNameWaitMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        // Primary owner, queued, or owner already; not "exists".
        const uint code = reply.arguments().at(0).toUInt();
        return code == 1 || code == 2 || code == 4;
    }
    // A bus that did not answer in time may still grant the name once it
    // does: it is given back then, in the order of the calls, and the paths
    // go, so that the program is off the bus as it says.
    FBus.send(NameCall(QStringLiteral("ReleaseName"), serviceName));
    FBus.unregisterObject(QLatin1String(AutoBus::RootPath), QDBusConnection::UnregisterTree);
    FRegistered = false;
    return false;
}

bool TAutomationBus::OwnsName() const
{
    if (FClosed || !FRegistered || !FBus.isConnected())
        return false;
    const QDBusReply<QString> owner = FBus.interface()->serviceOwner(FService);
    return owner.isValid() && owner.value() == FBus.baseService();
}

// ---- calls ----

bool TAutomationBus::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Introspection and the standard interfaces are the bus library's.
    if (message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false;
    // The program is closing: nothing more is called.
    if (FClosed || ProgramClosing) {
        ReplyFailure(message, [] {
            TAutoCallResult r;
            r.Hr = AutoResult::FromCode(0);
            r.SetError().Description = QStringLiteral("Finalized");
            return r;
        }());
        return true;
    }
    // Never inside another handler that runs: the call waits its turn.
    if (!FQueue.empty() || !MayStart(message)) {
        FQueue.push_back(message);
        RunQueued();
        return true;
    }
    Execute(message);
    RemoteBusy::Resume();
    return true;
}

bool TAutomationBus::MayStart(const QDBusMessage &message) const
{
    // While the instrument is waited on, only getters run: they read what
    // the program holds and need nothing of it.
    // A sender's call that waits keeps the sender's next ones behind it.
    return RemoteBusy::Open() &&
           std::find(FRunningSenders.begin(), FRunningSenders.end(), message.service()) ==
               FRunningSenders.end() &&
           (!RemoteBusy::InstrumentWaited() || message.member().startsWith(QLatin1String("get_")));
}

void TAutomationBus::RunQueued()
{
    // A call that parks in a wait on the instrument lets the queue move on
    // beside it; otherwise calls never nest.
    static int pumping = 0;
    if (pumping > RemoteBusy::Parked())
        return;
    ++pumping;
    // In order for each sender: a call behind one of its sender's that
    // waits, waits too. Each call that runs may change the queue: it is
    // walked anew.
    std::vector<QString> held;
    for (std::size_t at = 0; at < FQueue.size() && RemoteBusy::Open() && !FClosed;) {
        const QString sender = FQueue[at].service();
        if (std::find(held.begin(), held.end(), sender) != held.end() || !MayStart(FQueue[at])) {
            held.push_back(sender);
            ++at;
            continue;
        }
        const QDBusMessage next = FQueue[at];
        FQueue.erase(FQueue.begin() + static_cast<std::ptrdiff_t>(at));
        Execute(next);
        held.clear();
        at = 0;
    }
    --pumping;
}

void TAutomationBus::Execute(const QDBusMessage &message)
{
    FRunningSenders.push_back(message.service());
    RemoteBusy::Enter();
    try {
        const QString path = message.path();
        const QLatin1String root(AutoBus::RootPath), objects(AutoBus::ObjectPrefix);
        if (path == root) {
            if (!message.interface().isEmpty() &&
                message.interface() != QLatin1String(AutoBus::FactoryInterface))
                SendError(FBus, message, UnknownInterface,
                          QStringLiteral("No such interface '%1' at object path '%2'")
                              .arg(message.interface(), path));
            else if (message.member() != QLatin1String("CreateObject"))
                SendError(FBus, message, UnknownMethod,
                          QStringLiteral("No such method '%1'").arg(message.member()));
            else
                CallFactory(message);
        } else if (path.startsWith(objects)) {
            bool ok = false;
            const std::uint64_t n = QStringView(path).mid(objects.size()).toULongLong(&ok);
            const auto it = ok ? FObjects.find(n) : FObjects.end();
            // Objects are their creator's: others do not see them.
            if (it == FObjects.end() || it->second.Owner != message.service()) {
                SendError(FBus, message, UnknownObject,
                          QStringLiteral("No such object path '%1'").arg(path));
            } else if (message.interface() == QLatin1String(AutoBus::ObjectInterface) ||
                       (message.interface().isEmpty() &&
                        message.member() == QLatin1String("Release"))) {
                if (message.member() != QLatin1String("Release")) {
                    SendError(FBus, message, UnknownMethod,
                              QStringLiteral("No such method '%1'").arg(message.member()));
                } else {
                    const TAutoRef keep = it->second.Object; // released after the erase
                    FObjects.erase(it);
                    FBus.send(message.createReply());
                }
            } else if (message.interface() == QLatin1String(AutoBus::ConnectionPointInterface)) {
                const TAutoRef object = it->second.Object;
                CallConnectionPoint(message, *object.Get(), path);
            } else {
                const TAutoRef object = it->second.Object;
                CallObject(message, *object.Get(), path);
            }
        } else {
            AutoBus::TWalk walk = AutoBus::WalkAddress(path, CallerOf(message.service()));
            if (walk.State == AutoBus::TWalk::Found)
                CallObject(message, *walk.Node.Get(), path);
            else if (walk.State == AutoBus::TWalk::Failed)
                ReplyFailure(message, walk.Failure);
            else
                SendError(FBus, message, UnknownObject,
                          QStringLiteral("No such object path '%1'").arg(path));
        }
    } catch (...) {
        TAutoCallResult r;
        r.Hr = AutoResult::Unexpected;
        ReplyFailure(message, r);
    }
    RemoteBusy::Leave();
    FRunningSenders.pop_back();
}

void TAutomationBus::CallFactory(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<QString>()) {
        SendError(FBus, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                  QStringLiteral("CreateObject takes one string, the ProgID"));
        return;
    }
    const QString progId = args[0].toString();
    for (const char *name : {"IVORM", "IT20"}) {
        const TAutoInterface *iface = FindInterface(name);
        if (!iface || !iface->Create || !iface->ProgId ||
            progId.compare(QLatin1String(iface->ProgId), Qt::CaseInsensitive) != 0)
            continue;
        const QString path = Register(TAutoRef(iface->Create()), message.service());
        FBus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        return;
    }
    TAutoCallResult r;
    r.Hr = static_cast<HRESULT>(0x80040154u);
    r.SetError().Description = QStringLiteral("Class not registered");
    ReplyFailure(message, r);
}

void TAutomationBus::CallObject(const QDBusMessage &message, TAutoObject &object,
                                const QString &path)
{
    const TAutoInterface &iface = object.Interface();
    const QString wanted = QLatin1String(AutoBus::InterfacePrefix) + QLatin1String(iface.Name);
    if (!message.interface().isEmpty() && message.interface() != wanted) {
        SendError(FBus, message, UnknownInterface,
                  QStringLiteral("No such interface '%1' at object path '%2'")
                      .arg(message.interface(), path));
        return;
    }
    const TAutoMember *m = AutoBus::FindBusMember(iface, message.member());
    if (!m) {
        SendError(
            FBus, message, UnknownMethod,
            QStringLiteral("No such method '%1' in interface '%2'").arg(message.member(), wanted));
        return;
    }
    std::vector<TAutoValue> args;
    const QVariantList given = message.arguments();
    args.reserve(static_cast<std::size_t>(given.size()));
    std::size_t bytes = 0, held = 0;
    for (const QVariant &v : given) {
        TAutoValue value;
        HRESULT hr = AutoBus::FromBus(v, value);
        bytes += hr == AutoResult::Ok ? AutoBus::ArgumentBytes(value) : 0;
        // Large arguments go once the call is done; their memory goes back
        // to the system then.
        held += HeldBytes(value);
        if (held >= LargeFreedBytes)
            ReleaseFreedMemory();
        TAutoCallResult r;
        if (hr == AutoResult::Ok && bytes > AutoBus::MaxArgumentBytes) {
            hr = AutoResult::Overflow;
            r.SetError().Description =
                QStringLiteral("The arguments of a call may hold %1 MiB at most")
                    .arg(AutoBus::MaxArgumentBytes >> 20);
        }
        if (hr != AutoResult::Ok) {
            r.Hr = hr;
            ReplyFailure(message, r);
            return;
        }
        args.push_back(std::move(value));
    }
    const TAutoCaller caller = CallerOf(message.service());
    const TAutoCallResult r = Invoke(object, m->DispId, m->Kind, args, caller);

    // A node answer is a path: the object itself, a new object of the
    // caller's, the root, or the address one step below this one.
    QString nodePath;
    if (r.Hr == AutoResult::Ok && r.Value.Type() == TAutoType::Node && r.Value.AsNode()) {
        TAutoObject *child = r.Value.AsNode().Get();
        const bool address = !path.startsWith(QLatin1String(AutoBus::ObjectPrefix));
        if (child == &object)
            nodePath = path;
        else if (child->Interface().Flags & (IfStateful | IfApplication))
            nodePath = Register(r.Value.AsNode(), message.service());
        else if (std::strcmp(child->Interface().Name, "ISCPI") == 0)
            nodePath = QLatin1String(AutoBus::ScpiPath);
        else if (address) {
            nodePath = path + u'/' + QLatin1String(m->Name);
            if (m->Check != TAutoCheck::None) {
                std::int32_t index = 1;
                if (!args.empty())
                    ToI4(args[0], index);
                nodePath += QString::number(index);
            }
        } else {
            nodePath = Register(r.Value.AsNode(), message.service());
        }
    }
    if (r.Pending) {
        // Answered when the member finishes the call; a server gone by
        // then answers nothing (its close has answered already).
        const std::weak_ptr<TAutomationBus *> self = FSelf;
        const TAutoMember *member = m;
        r.Pending->SetOnDone([self, message, member, nodePath](const TAutoCallResult &done) {
            if (const auto bus = self.lock(); bus && *bus)
                (*bus)->Reply(message, done, *member, nodePath);
        });
        return;
    }
    Reply(message, r, *m, nodePath);
}

void TAutomationBus::CallConnectionPoint(const QDBusMessage &message, TAutoObject &object,
                                         const QString &path)
{
    if (!AutoEvents::HasConnectionPoint(object)) {
        SendError(FBus, message, UnknownInterface,
                  QStringLiteral("No such interface '%1' at object path '%2'")
                      .arg(message.interface(), path));
        return;
    }
    const QString member = message.member();
    const QVariantList args = message.arguments();
    const bool none = args.isEmpty();
    const bool oneCookie = args.size() == 1 && args[0].metaType() == QMetaType::fromType<uint>();
    TAutoCallResult r;
    if (member == QLatin1String("Advise") && none) {
        std::uint32_t cookie = 0;
        r.Hr = AutoEvents::Advise(
            object, std::make_shared<TBusEventSink>(FBus, message.service(), path), cookie);
        if (r.Hr == AutoResult::Ok) {
            FBus.send(message.createReply(QVariant::fromValue(uint(cookie))));
            return;
        }
    } else if (member == QLatin1String("Unadvise") && oneCookie) {
        r.Hr = AutoEvents::Unadvise(object, args[0].toUInt());
        if (r.Hr == AutoResult::Ok) {
            FBus.send(message.createReply());
            return;
        }
    } else if (member == QLatin1String("EnumConnections") && none) {
        QList<TBusConnection> list;
        for (const AutoEvents::TConnection &c : AutoEvents::Connections(object))
            list.push_back({c.Cookie, c.Sink->Name()});
        FBus.send(message.createReply(QVariant::fromValue(list)));
        return;
    } else if (member == QLatin1String("Advise") || member == QLatin1String("Unadvise") ||
               member == QLatin1String("EnumConnections")) {
        SendError(FBus, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                  QStringLiteral("Advise takes nothing, Unadvise one cookie (u), "
                                 "EnumConnections nothing"));
        return;
    } else {
        SendError(FBus, message, UnknownMethod,
                  QStringLiteral("No such method '%1' in interface '%2'")
                      .arg(member, message.interface()));
        return;
    }
    r.SetError().Description = ConnectionText(r.Hr);
    ReplyFailure(message, r);
}

void TAutomationBus::Reply(const QDBusMessage &message, const TAutoCallResult &result,
                           const TAutoMember &member, const QString &nodePath)
{
    if (result.Hr != AutoResult::Ok) {
        ReplyFailure(message, result);
        return;
    }
    QDBusMessage reply = message.createReply();
    if (member.Kind == TAutoKind::Get && member.Result != TAutoType::Empty)
        reply << AutoBus::ToBus(result.Value, member.Result, nodePath);
    FBus.send(reply);
}

void TAutomationBus::ReplyFailure(const QDBusMessage &message, const TAutoCallResult &result)
{
    const TAutoErrorInfo &info = result.Error();
    const QString text = info.Description.isEmpty() ? DefaultText(result.Hr) : info.Description;
    // The error's name carries the HRESULT and its one argument the text:
    // GLib shows an error's message only when the message is all the body
    // holds, the other client libraries read the first string.
    FBus.send(message.createErrorReply(AutoBus::ErrorName(result.Hr), text));
}

// ---- objects and callers ----

QString TAutomationBus::Register(TAutoRef object, const QString &owner)
{
    const std::uint64_t n = FNextObject++;
    FObjects[n] = TEntry{std::move(object), owner};
    if (!owner.isEmpty() && !FWatcher->watchedServices().contains(owner))
        FWatcher->addWatchedService(owner);
    return QLatin1String(AutoBus::ObjectPrefix) + QString::number(n);
}

TAutoCaller TAutomationBus::CallerOf(const QString &sender)
{
    const auto it = FCallers.find(sender);
    if (it != FCallers.end())
        return it->second;
    const TAutoCaller id = FNextCaller++;
    FCallers.emplace(sender, id);
    if (!sender.isEmpty() && !FWatcher->watchedServices().contains(sender))
        FWatcher->addWatchedService(sender);
    return id;
}

void TAutomationBus::OwnerGone(const QString &owner)
{
    // Its objects go (released after they left the table), its waiting
    // calls are dropped, its suspended ones answer no one.
    std::vector<TAutoRef> released;
    for (auto it = FObjects.begin(); it != FObjects.end();) {
        if (it->second.Owner == owner) {
            released.push_back(std::move(it->second.Object));
            it = FObjects.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = FQueue.begin(); it != FQueue.end();)
        it = it->service() == owner ? FQueue.erase(it) : it + 1;
    // Its event sinks, on any object, free their slots.
    AutoEvents::UnadviseWhere([&owner](const TAutoEventSink &sink) {
        const auto *client = dynamic_cast<const TBusEventSink *>(&sink);
        return client && client->Name() == owner;
    });
    const auto caller = FCallers.find(owner);
    if (caller != FCallers.end()) {
        AutoCalls::CallerGone(caller->second);
        FCallers.erase(caller);
    }
    FWatcher->removeWatchedService(owner);
    released.clear();
}

// ---- lifetime ----

void TAutomationBus::OnLastRelease()
{
    TAutomationBus *bus = AutomationBus;
    if (!bus || !bus->FEndWithLastClient || bus->FClosed)
        return;
    bus->FZeroSince = bus->Now();
    bus->FGrace.start(std::max(0, bus->GraceMs));
}

void TAutomationBus::CheckLastClient()
{
    if (!FEndWithLastClient || FClosed || FZeroSince < 0 || AutoServer::ActiveObjects() > 0)
        return;
    const std::int64_t waited = Now() - FZeroSince;
    if (waited < GraceMs) {
        FGrace.start(static_cast<int>(GraceMs - waited));
        return;
    }
    FZeroSince = -1;
    if (OnLastClient)
        OnLastClient();
}

void TAutomationBus::Close()
{
    if (FClosed)
        return;
    FClosed = true;
    FGrace.stop();
    TAutoCallResult finalized;
    finalized.Hr = AutoResult::FromCode(0);
    finalized.SetError().Description = QStringLiteral("Finalized");
    const std::deque<QDBusMessage> waiting = std::move(FQueue);
    FQueue.clear();
    for (const QDBusMessage &m : waiting)
        ReplyFailure(m, finalized);
    // Suspended calls answer through their own records.
    AutoCalls::Close();
    FObjects.clear();
    if (FRegistered) {
        FBus.unregisterObject(QLatin1String(AutoBus::RootPath), QDBusConnection::UnregisterTree);
        FRegistered = false;
        if (FBus.isConnected()) {
            // Gives the name to a queued successor at once; the call also
            // sees the answers above written before it returns. It waits
            // briefly only: where the bus cannot be heard (no descriptor
            // left to the bus library) the name goes with the connection
            // as the program ends.
            FBus.call(NameCall(QStringLiteral("ReleaseName"), FService), QDBus::Block,
                      ReleaseNameWaitMs);
        }
    }
}

QString TAutomationBus::introspect(const QString &path) const
{
    if (path == QLatin1String(AutoBus::RootPath))
        return QString::fromLatin1("  <interface name=\"%1\">\n    <method name=\"CreateObject\">\n"
                                   "      <arg name=\"progId\" type=\"s\" direction=\"in\"/>\n"
                                   "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                                   "    </method>\n  </interface>\n  <node name=\"SCPI\"/>\n")
            .arg(QLatin1String(AutoBus::FactoryInterface));
    const QLatin1String objects(AutoBus::ObjectPrefix);
    if (path.startsWith(objects)) {
        bool ok = false;
        const auto it = FObjects.find(QStringView(path).mid(objects.size()).toULongLong(&ok));
        if (!ok || it == FObjects.end())
            return QString();
        QString xml =
            AutoBus::IntrospectInterface(it->second.Object->Interface()) +
            QString::fromLatin1("  <interface name=\"%1\">\n    <method name=\"Release\"/>\n"
                                "  </interface>\n")
                .arg(QLatin1String(AutoBus::ObjectInterface));
        if (AutoEvents::HasConnectionPoint(*it->second.Object.Get())) {
            xml += QString::fromLatin1(
                       "  <interface name=\"%1\">\n"
                       "    <method name=\"Advise\">\n"
                       "      <arg name=\"cookie\" type=\"u\" direction=\"out\"/>\n"
                       "    </method>\n"
                       "    <method name=\"Unadvise\">\n"
                       "      <arg name=\"cookie\" type=\"u\" direction=\"in\"/>\n"
                       "    </method>\n"
                       "    <method name=\"EnumConnections\">\n"
                       "      <arg name=\"connections\" type=\"a(us)\" direction=\"out\"/>\n"
                       "    </method>\n  </interface>\n  <interface name=\"%2%3\">\n")
                       .arg(QLatin1String(AutoBus::ConnectionPointInterface),
                            QLatin1String(AutoBus::InterfacePrefix),
                            QLatin1String(AutoEvents::EventInterface().Name));
            const TAutoInterface &events = AutoEvents::EventInterface();
            for (int i = 0; i < events.MemberCount; ++i)
                xml += QString::fromLatin1("    <signal name=\"%1\"/>\n")
                           .arg(QLatin1String(events.Members[i].Name));
            xml += QLatin1String("  </interface>\n");
        }
        return xml;
    }
    // An address: introspection walks without the checks' side effects
    // being any different from a call's.
    const AutoBus::TWalk walk = AutoBus::WalkAddress(path);
    if (walk.State != AutoBus::TWalk::Found)
        return QString();
    const TAutoInterface &iface = walk.Node->Interface();
    QString xml = AutoBus::IntrospectInterface(iface);
    for (int i = 0; i < iface.MemberCount; ++i) {
        const TAutoMember &m = iface.Members[i];
        if (m.Name && m.Kind == TAutoKind::Get && m.Family == TAutoFamily::Node && m.Child &&
            !(m.Child->Flags & IfStateful))
            xml += QString::fromLatin1("  <node name=\"%1%2\"/>\n")
                       .arg(QLatin1String(m.Name),
                            m.Check == TAutoCheck::None ? QString() : QStringLiteral("1"));
    }
    return xml;
}
