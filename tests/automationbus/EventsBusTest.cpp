// The EVENts node over the bus: a client advises its own instance and
// hears the events as signals sent to it alone.

#include "AutoEvents.h"
#include "AutoFixture.h"
#include "AutomationBus.h"
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

namespace
{

// Three interfaces served at one object path: IfEvents carries the get_STATe and put_STATe switch,
// IfPoint carries Advise, Unadvise and EnumConnections, and IfSignals is the one the events arrive
// on as signals.
const QString IfEvents = QStringLiteral("org.vorm.VORM.ISCPI_EVENts");
const QString IfPoint = QStringLiteral("org.vorm.VORM.ConnectionPoint");
const QString IfSignals = QStringLiteral("org.vorm.VORM.ISCPI_EVENtsEvents");

// The events a client hears, by name.
class TSignalLog : public QObject
{
    Q_OBJECT
public:
    QStringList Names;
    // Listens to the events of the object at path.
    void Listen(QDBusConnection &bus, const QString &path)
    {
        // The empty service name matches any sender, so the path and the interface do the
        // narrowing. All five names lead to one slot, which tells them apart by the message's
        // member.
        for (const char *name : {"WAIT", "MEASure", "HOLD", "CONNect", "DISConnect"})
            bus.connect(QString(), path, IfSignals, QLatin1String(name), this,
                        SLOT(Heard(QDBusMessage)));
    }
public slots:
    void Heard(const QDBusMessage &message) { Names << message.member(); }
};

// Server and client are two connections to the suite's bus within one process, so a call leaves
// through the daemon and comes back to be served here. Each test gets a new pair, while the daemon
// lives for the whole suite.
class EventsBus : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartSuiteBus(); }
    static void TearDownTestSuite() { StopSuiteBus(); }

    void SetUp() override
    {
        ASSERT_TRUE(SuiteBus()->Ok()) << "no dbus-daemon";
        // Qt hands back the existing connection when a name is already registered, so each round
        // needs names of its own.
        ++Round;
        ServerName = QStringLiteral("evserver%1").arg(Round);
        ClientName = QStringLiteral("evclient%1").arg(Round);
        Server = std::make_unique<TAutomationBus>(SuiteBus()->Connect(ServerName));
        ASSERT_TRUE(Server->Start(Service));
        Client = std::make_unique<QDBusConnection>(SuiteBus()->Connect(ClientName));
        ASSERT_TRUE(Client->isConnected());
    }
    void TearDown() override
    {
        // The server goes before the connection it was started on is given up.
        Server.reset();
        SuiteBus()->Disconnect(ServerName);
        SuiteBus()->Disconnect(ClientName);
    }

    static QDBusMessage CallOn(QDBusConnection &c, const QString &path, const QString &iface,
                               const QString &member, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, path, iface, member);
        m.setArguments(args);
        // BlockWithGui keeps the event loop running during the wait, which lets the server in this
        // same process answer. A plain blocking call would stall the loop the reply depends on.
        return c.call(m, QDBus::BlockWithGui, 10000);
    }
    // A new EVENts instance of the connection's.
    static QString NewEvents(QDBusConnection &c)
    {
        const QDBusMessage r =
            CallOn(c, QStringLiteral("/org/vorm/VORM/SCPI"), QStringLiteral("org.vorm.VORM.ISCPI"),
                   QStringLiteral("get_EVENts"));
        // A failed call gives an empty path, which the caller has to check before using it.
        return r.type() == QDBusMessage::ReplyMessage
                   ? r.arguments()[0].value<QDBusObjectPath>().path()
                   : QString();
    }
    // Checks the condition first, then between short turns of the event loop. Running out of time
    // is not reported here, so the expectation after the call has to catch it.
    static void WaitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The cookies and sink names EnumConnections lists.
    static std::vector<std::pair<uint, QString>> Listed(const QDBusMessage &reply)
    {
        std::vector<std::pair<uint, QString>> out;
        // An error reply gives an empty list, so the comparison in the test fails instead of an
        // argument being read that is not there.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        // It must be const: QDBusArgument overloads beginArray and beginStructure, and the const
        // versions read while the others write.
        const QDBusArgument list = reply.arguments()[0].value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            uint cookie = 0;
            QString name;
            list.beginStructure();
            list >> cookie >> name;
            list.endStructure();
            out.emplace_back(cookie, name);
        }
        list.endArray();
        return out;
    }

    // Static because googletest builds a new fixture object for each test, and the count has to go
    // on across them.
    static inline int Round = 0;
    QString ServerName, ClientName;
    std::unique_ptr<TAutomationBus> Server;
    std::unique_ptr<QDBusConnection> Client;
};

} // namespace

TEST_F(EventsBus, FiveClientsSlotsWithCookiesAndErrors)
{
    TAutoHostFixture host;
    const QString events = NewEvents(*Client);
    ASSERT_TRUE(events.startsWith(QStringLiteral("/org/vorm/VORM/obj/"))) << qPrintable(events);
    // The connection's unique name on the bus, which EnumConnections gives as the name of each of
    // its sinks.
    const QString me = Client->baseService();

    // One client may advise repeatedly; each call takes a further slot, with cookies 1 to 5 in
    // order.
    for (uint i = 1; i <= 5; ++i) {
        const QDBusMessage r = CallOn(*Client, events, IfPoint, QStringLiteral("Advise"));
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << qPrintable(r.errorMessage());
        EXPECT_EQ(r.signature(), QStringLiteral("u"));
        EXPECT_EQ(r.arguments()[0].toUInt(), i);
    }
    const QDBusMessage full = CallOn(*Client, events, IfPoint, QStringLiteral("Advise"));
    EXPECT_EQ(full.errorName(), QStringLiteral("org.vorm.VORM.Error.E80040201"));
    EXPECT_EQ(full.arguments(), QVariantList{QStringLiteral("Every connection is taken")});
    // A cookie is the number of a slot: with 2 given back, the next Advise gets 2 again, not 6.
    EXPECT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Unadvise"), {uint(2)}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Advise")).arguments()[0].toUInt(),
              2u);
    // The values just outside 1 to 5. All five slots are taken at this point, so the error comes
    // from the range and not from an empty slot.
    for (uint bad : {0u, 6u})
        EXPECT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Unadvise"), {bad}).errorName(),
                  QStringLiteral("org.vorm.VORM.Error.E80040200"));
    // Leaves a gap in the middle: the list must skip 4 and still give the last sink its cookie 5,
    // not renumber it.
    CallOn(*Client, events, IfPoint, QStringLiteral("Unadvise"), {uint(4)});
    const QDBusMessage listed = CallOn(*Client, events, IfPoint, QStringLiteral("EnumConnections"));
    EXPECT_EQ(listed.signature(), QStringLiteral("a(us)"));
    EXPECT_EQ(Listed(listed),
              (std::vector<std::pair<uint, QString>>{{1, me}, {2, me}, {3, me}, {5, me}}));

    // Wrong arguments, other members, other objects.
    EXPECT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Unadvise"), {1}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Connect")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    // An object without events has no connection point, so the interface itself is unknown there,
    // not just the method.
    const QDBusMessage app = CallOn(
        *Client, QStringLiteral("/org/vorm/VORM"), QStringLiteral("org.vorm.VORM.ClassFactory"),
        QStringLiteral("CreateObject"), {QStringLiteral("VORM.Application")});
    const QString appPath = app.arguments()[0].value<QDBusObjectPath>().path();
    EXPECT_EQ(CallOn(*Client, appPath, IfPoint, QStringLiteral("Advise")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
    // A second connection is another client to the bus, and the first one's object path does not
    // exist for it.
    QDBusConnection other = SuiteBus()->Connect(ClientName + QStringLiteral("b"));
    EXPECT_EQ(CallOn(other, events, IfPoint, QStringLiteral("Advise")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

    // The introspection shows the connection point and the signals.
    const QString xml =
        CallOn(*Client, events, QStringLiteral("org.freedesktop.DBus.Introspectable"),
               QStringLiteral("Introspect"))
            .arguments()
            .value(0)
            .toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.vorm.VORM.ConnectionPoint\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<signal name=\"DISConnect\"/>")));
    SuiteBus()->Disconnect(ClientName + QStringLiteral("b"));
}

TEST_F(EventsBus, AdvisedClientsHearTheEventsAndLeavingStopsThem)
{
    TAutoHostFixture host;
    const QString events = NewEvents(*Client);
    TSignalLog log;
    log.Listen(*Client, events);
    // Advised before the switch is turned on, because turning it on is what raises HOLD and
    // CONNect.
    ASSERT_EQ(CallOn(*Client, events, IfPoint, QStringLiteral("Advise")).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(CallOn(*Client, events, IfEvents, QStringLiteral("put_STATe"), {true}).type(),
              QDBusMessage::ReplyMessage);
    // The signals may still be queued when the call returns, so the loop has to run until both are
    // in.
    WaitFor([&] { return log.Names.size() >= 2; });
    EXPECT_EQ(log.Names, (QStringList{QStringLiteral("HOLD"), QStringLiteral("CONNect")}));

    // Unadvised: the signals stop, the node stays the receiver.
    CallOn(*Client, events, IfPoint, QStringLiteral("Unadvise"), {uint(1)});
    log.Names.clear();
    FireEvent(host.Scanner->OnStateNotify, host.Scanner);
    // A round trip as a barrier: the bus keeps the order of messages between two connections, so a
    // signal sent before this reply would have arrived by now.
    CallOn(*Client, events, IfEvents, QStringLiteral("get_STATe"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.Names.isEmpty());

    // Another client sees the shared switch; once the first leaves the
    // bus its node and its hooks are gone.
    QDBusConnection other = SuiteBus()->Connect(ClientName + QStringLiteral("c"));
    const QString theirs = NewEvents(other);
    EXPECT_TRUE(
        CallOn(other, theirs, IfEvents, QStringLiteral("get_STATe")).arguments()[0].toBool());
    // Counted after the other client's node exists, so a drop can only come from the first
    // client's objects.
    const int objects = Server->ObjectCount();
    // Qt closes a connection only once the last QDBusConnection referring to it is gone, so the
    // handle goes first; otherwise the daemon would not see the client leave.
    Client.reset();
    SuiteBus()->Disconnect(ClientName);
    WaitFor([&] { return Server->ObjectCount() < objects; });
    EXPECT_FALSE(host.Scanner->OnStateNotify);
    // With the first client gone the shared switch reads off for the other one too.
    EXPECT_FALSE(
        CallOn(other, theirs, IfEvents, QStringLiteral("get_STATe")).arguments()[0].toBool());
    SuiteBus()->Disconnect(ClientName + QStringLiteral("c"));
}

// A sink of a client that leaves frees its slot on an object it does not own.
TEST_F(EventsBus, ASinkThatLeavesFreesItsSlot)
{
    TAutoHostFixture host;
    // The test holds its own reference to the node, so its connections can still be read after the
    // client has left.
    const TAutoRef node = Child(NewScpiRoot(), "EVENts");
    const QString path = Server->Register(node, Client->baseService());
    CallOn(*Client, path, IfPoint, QStringLiteral("Advise"));
    std::uint32_t cookie = 0;
    // A sink inside the process, not tied to any bus client. It takes slot 2, after the client's
    // slot 1, and must outlast the client.
    ASSERT_EQ(AutoEvents::Advise(
                  *node.Get(),
                  std::make_shared<TAutoCallbackSink>(&AutoEvents::EventInterface(), nullptr),
                  cookie),
              AutoResult::Ok);
    EXPECT_EQ(cookie, 2u);
    ASSERT_EQ(AutoEvents::Connections(*node.Get()).size(), 2u);
    Client.reset();
    SuiteBus()->Disconnect(ClientName);
    WaitFor([&] { return AutoEvents::Connections(*node.Get()).size() < 2; });
    ASSERT_EQ(AutoEvents::Connections(*node.Get()).size(), 1u);
    // The remaining sink keeps cookie 2 although slot 1 before it is free.
    EXPECT_EQ(AutoEvents::Connections(*node.Get())[0].Cookie, 2u);
}

#include "EventsBusTest.moc"
