// The automation server on a private bus, called from a second connection
// as a client would.

#include "AutomationBus.h"
#include "AutoBusMapping.h"
#include "AutoCalls.h"
#include "AutoFixture.h"
#include "PrivateBus.h"
#include "RemoteBusy.h"
#include "T20LibClasses.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <set>

namespace
{

// Paths in the tests are this root with further elements appended, so it has no trailing slash and
// each appended piece begins with one. An empty piece addresses the root itself.
const QString Scpi = QStringLiteral("/org/vorm/VORM/SCPI");

// ---- a test interface: a member that processes events, one that counts,
// one that suspends its call, one that echoes its argument ----

std::vector<std::string> Order;
// Measure adds one handle per run, in order of running, so a test waits for a call to be suspended
// by watching the size and then picks it by index. The handles are shared, which keeps a pending
// call usable here until SetUp or TearDown clears the list.
std::vector<std::shared_ptr<TAutoPendingCall>> Suspended;
// What a client does while Spin runs.
std::function<void()> WhileSpinning;

// Runs WhileSpinning once and then handles events until the server has a call queued behind this
// one. If no call arrives it gives up after 5 seconds, so a test that wants a quick return must
// send a call from WhileSpinning.
void Spin(TAutoObject &, const TAutoValue *, TAutoValue &)
{
    // A program function that processes events, as a modal wait does.
    if (WhileSpinning)
        WhileSpinning();
    QElapsedTimer t;
    t.start();
    // The global pointer is tested again on each pass before it is used, because the events
    // handled in the loop run other code, and the loop also ends if the server has gone.
    while (AutomationBus && AutomationBus->QueuedCount() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Recorded after the loop, not before it: had Mark run nested inside the events above, Order
    // would read mark, spin and Mark would have answered 1 instead of 2.
    Order.push_back("spin");
}

// The answer is the one-based position of this run in Order, so the client's reply alone tells
// when the member ran. After a single "spin" entry the first Mark answers 2, and the next one 3.
void Mark(TAutoObject &, const TAutoValue *, TAutoValue &result)
{
    Order.push_back("mark");
    result = TAutoValue::I4(static_cast<int>(Order.size()));
}

// Leaves the result untouched. The call is answered only when somebody calls Finish on the handle
// stored here, or when the server closes.
void Measure(TAutoObject &, const TAutoValue *, TAutoValue &)
{
    Suspended.push_back(AutoCalls::Suspend());
}

void Echo(TAutoObject &, const TAutoValue *args, TAutoValue &result)
{
    result = args[0];
}

// Reads the arguments as I4 and R8 without looking at their types, so it relies on the server
// having converted them to the types declared in its row. An unsigned 2 and the text "0.5" arrive
// as 2 and 0.5 and give 2.5.
void Sum(TAutoObject &, const TAutoValue *args, TAutoValue &result)
{
    result = TAutoValue::R8(args[0].AsI4() + args[1].AsR8());
}

// Builds one row of a member table from the parts that differ between the test members. The row
// starts value-initialised, so whatever is not set here keeps its default, and ArgCount is taken
// from the list so that it cannot disagree with the arguments copied.
TAutoMember Row(const char *name, TAutoKind kind, int dispId, std::vector<TAutoArg> args,
                TAutoType result, TAutoThunk call)
{
    TAutoMember m{};
    m.Name = name;
    m.Kind = kind;
    m.DispId = dispId;
    m.ArgCount = static_cast<std::uint8_t>(args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        m.Args[i] = args[i];
    m.Result = result;
    m.Family = TAutoFamily::Impl;
    m.Check = TAutoCheck::None;
    m.Call = call;
    return m;
}

// On the bus a Get row is called with a "get_" prefix, as in get_Mark, while a Method row such as
// Spin keeps its bare name. Get rows may take arguments, as Echo and Sum do.
const TAutoMember TestMembers[] = {
    Row("Spin", TAutoKind::Method, 201, {}, TAutoType::Empty, Spin),
    Row("Mark", TAutoKind::Get, 202, {}, TAutoType::I4, Mark),
    Row("MEASure", TAutoKind::Get, 203, {}, TAutoType::R8, Measure),
    Row("Echo", TAutoKind::Get, 204, {{"v", TAutoType::Variant, false, 0}}, TAutoType::Variant,
        Echo),
    Row("Sum", TAutoKind::Get, 205,
        {{"a", TAutoType::I4, false, 0}, {"b", TAutoType::R8, false, 0}}, TAutoType::R8, Sum),
};
// The 5 is the number of rows in TestMembers and has to be changed by hand together with the
// table. The first string is what the bus interface name in IfTest ends with.
const TAutoInterface TestIface = {"ITEST", "TEST", "TTestNode", "", "", "Test.Application",
                                  IfDual, 0, TestMembers, 5, nullptr};

// The class factory is not used for this node: tests register an instance with the server
// directly, naming the connection that is to own it.
class TTestNode : public TAutoObject
{
public:
    TTestNode() : TAutoObject(TestIface) {}
};

// ---- the fixture: a private bus, the server and a client ----

class TBusTest : public ::testing::Test
{
protected:
    // GoogleTest runs these two once around all tests of the suite, so the tests share one bus
    // daemon. What must be fresh for each test is made in SetUp.
    static void SetUpTestSuite() { StartSuiteBus(); }
    static void TearDownTestSuite() { StopSuiteBus(); }

    // A failed assertion here keeps the test body from running. Round gives each test connection
    // names of its own, because Qt keeps connections by name and the shared bus outlives the test.
    // The server is started before the client connects, so the service is there for the client's
    // first call.
    void SetUp() override
    {
        Bus = SuiteBus();
        ASSERT_TRUE(Bus->Ok()) << "no dbus-daemon";
        ++Round;
        ServerName = QStringLiteral("server%1").arg(Round);
        ClientName = QStringLiteral("client%1").arg(Round);
        Server = std::make_unique<TAutomationBus>(Bus->Connect(ServerName));
        ASSERT_TRUE(Server->Start(Service));
        Client = std::make_unique<QDBusConnection>(Bus->Connect(ClientName));
        ASSERT_TRUE(Client->isConnected());
        Order.clear();
        Suspended.clear();
    }
    void TearDown() override
    {
        // The server goes first, while its connection is still up, and the connections are dropped
        // after it. Suspended is cleared last, so the handles of calls still open stay alive while
        // the server shuts down.
        Server.reset();
        Bus->Disconnect(ServerName);
        Bus->Disconnect(ClientName);
        Suspended.clear();
    }

    // An empty interface name is allowed and much used in these tests: the server then finds the
    // member from the path alone. A named interface has to be the one of the node at that path,
    // otherwise the call is answered with UnknownInterface.
    static QDBusMessage Message(const QString &path, const QString &iface, const QString &member,
                                const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, path, iface, member);
        m.setArguments(args);
        return m;
    }
    QDBusMessage CallOn(QDBusConnection &c, const QString &path, const QString &iface,
                        const QString &member, const QVariantList &args = {})
    {
        // Client and server live in the same process, and the server works from the event loop.
        // BlockWithGui keeps that loop running during the wait; a plain blocking call would keep
        // the server from answering until the 10 second time-out.
        return c.call(Message(path, iface, member, args), QDBus::BlockWithGui, 10000);
    }
    QDBusMessage Call(const QString &path, const QString &iface, const QString &member,
                      const QVariantList &args = {})
    {
        return CallOn(*Client, path, iface, member, args);
    }
    // Returns silently when the time is up, so a time-out is not a failure by itself. Callers
    // check the awaited condition again afterwards, or check something that depends on it.
    static void WaitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Returns the path of the new object, or an empty string when the factory answers with an
    // error. The object belongs to Client, since the factory call is sent over that connection.
    QString Create(const QString &progId)
    {
        const QDBusMessage r =
            Call(QStringLiteral("/org/vorm/VORM"), QStringLiteral("org.vorm.VORM.ClassFactory"),
                 QStringLiteral("CreateObject"), {progId});
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                   ? r.arguments()[0].value<QDBusObjectPath>().path()
                   : QString();
    }
    // A test node of the client's.
    QString TestObject() { return Server->Register(TAutoRef(new TTestNode), Client->baseService()); }

    // Not owned by the test: the suite starts and stops the bus, and SetUp only fetches it.
    TPrivateBus *Bus = nullptr;
    // Static because GoogleTest makes a new fixture object for every test; an ordinary member
    // would start again at 0 and the connection names would repeat.
    static inline int Round = 0;
    QString ServerName, ClientName;
    std::unique_ptr<TAutomationBus> Server;
    // Held by pointer so that it can be made in SetUp and dropped in the middle of a test, which
    // is how a client leaving the bus is played.
    std::unique_ptr<QDBusConnection> Client;
};

const QString IfScpi = QStringLiteral("org.vorm.VORM.ISCPI");
// The server's prefix followed by the name in TestIface; the two have to match for calls that name
// the interface.
const QString IfTest = QStringLiteral("org.vorm.VORM.ITEST");

} // namespace

// Follows the object count through a client's life: 2 after the two creations, 1 after the
// release, 0 once the client has left the bus. Objects are owned by the connection that made them,
// so each check depends on which connection sends the call.
TEST_F(TBusTest, TheFactoryMakesTheCallersApplicationObjects)
{
    TAutoHostFixture host;
    EXPECT_TRUE(Server->OwnsName());
    const QString vorm = Create(QStringLiteral("VORM.Application"));
    const QString t20 = Create(QStringLiteral("t20.application"));
    EXPECT_TRUE(vorm.startsWith(QStringLiteral("/org/vorm/VORM/obj/"))) << qPrintable(vorm);
    EXPECT_NE(vorm, t20);
    EXPECT_EQ(Server->ObjectCount(), 2);

    const QDBusMessage name =
        Call(vorm, QStringLiteral("org.vorm.VORM.IVORM"), QStringLiteral("get_NAME"));
    ASSERT_EQ(name.type(), QDBusMessage::ReplyMessage) << qPrintable(name.errorMessage());
    EXPECT_EQ(name.arguments()[0].toString(), Device->GetIdentification());
    // Application answers the object's own path, SCPI the root's address.
    EXPECT_EQ(Call(t20, {}, QStringLiteral("get_Application")).arguments()[0]
                  .value<QDBusObjectPath>().path(), t20);
    EXPECT_EQ(Call(t20, {}, QStringLiteral("get_SCPI")).arguments()[0]
                  .value<QDBusObjectPath>().path(), Scpi);

    // Q40 is declared only; an unknown name is no class either.
    for (const char *progId : {"Q40.Application", "Nothing"}) {
        const QDBusMessage r =
            Call(QStringLiteral("/org/vorm/VORM"), QStringLiteral("org.vorm.VORM.ClassFactory"),
                 QStringLiteral("CreateObject"), {QString::fromLatin1(progId)});
        EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.E80040154"));
        EXPECT_EQ(r.errorMessage(), QStringLiteral("Class not registered"));
    }

    // Another client does not see them.
    QDBusConnection other = Bus->Connect(ClientName + QStringLiteral("b"));
    // A foreign object is answered exactly like a path that does not exist, so a client cannot
    // tell the two apart. The refused Release must not count either: the owner's own Release
    // further down still finds the object.
    EXPECT_EQ(CallOn(other, vorm, {}, QStringLiteral("get_NAME")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
    EXPECT_EQ(CallOn(other, vorm, QStringLiteral("org.vorm.VORM.Object"),
                     QStringLiteral("Release")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

    // Released once; then gone.
    EXPECT_EQ(Call(vorm, QStringLiteral("org.vorm.VORM.Object"), QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(Server->ObjectCount(), 1);
    EXPECT_EQ(Call(vorm, {}, QStringLiteral("get_NAME")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

    // A client that leaves the bus leaves its objects behind it.
    const int before = AutoServer::ActiveObjects();
    // Qt closes a named connection only when its name is dropped and the last copy is gone, so
    // both steps are needed before the bus reports the client as gone. The server learns of it
    // through its event loop, hence the wait.
    Client.reset();
    Bus->Disconnect(ClientName);
    WaitFor([this] { return Server->ObjectCount() == 0; });
    EXPECT_EQ(Server->ObjectCount(), 0);
    // Only the t20 object was still alive, so the departure takes away exactly one.
    EXPECT_EQ(AutoServer::ActiveObjects(), before - 1);
}

TEST_F(TBusTest, AddressesWalkTheGettersWithTheirChecks)
{
    // The list gives the number of traces of each channel and the last argument the number of
    // channels shown. Channel 1 therefore has 1 trace and channel 2 has 2, while channel 3 is out
    // of range although the list has an entry for it.
    TAutoHostFixture host({1, 2, 3, 4}, 2);
    // The rows run in order on one host, and the order matters: those that expect 2 traces on
    // channel 2 come before the puts that change the count to 3 and back to 2. An empty Iface
    // sends the call without an interface.
    const struct {
        const char *Path, *Iface, *Member;
        QVariantList Args;
        QVariant Answer;     // a reply's one value (invalid: none)
        const char *Error;   // or the error's name
        const char *Message; // and its message
    } cases[] = {
        {"/CALCulate1/PARameter1", "ISCPI_CALCulate_PARameter", "get_COUNt", {}, 1, nullptr, nullptr},
        {"/calculate2/parameter2", "ISCPI_CALCulate_PARameter", "get_COUNt", {}, 2, nullptr, nullptr},
        {"/CALCulate2/PARameter", "", "get_COUNt", {}, 2, nullptr, nullptr}, // no index: 1
        {"/CALCulate1/SELected", "ISCPI_CALCulate_SELected", "get_FORMat", {},
         QStringLiteral("MLOG"), nullptr, nullptr},
        {"", "ISCPI", "get_CALCulate", {9}, {}, "org.vorm.VORM.Error.E800402C9",
         "Channel index out of range"},
        {"", "ISCPI", "get_CALCulate", {2},
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/vorm/VORM/SCPI/CALCulate2"))),
         nullptr, nullptr},
        {"/CALCulate1", "ISCPI_CALCulate", "get_PARameter", {},
         QVariant::fromValue(
             QDBusObjectPath(QStringLiteral("/org/vorm/VORM/SCPI/CALCulate1/PARameter1"))),
         nullptr, nullptr},
        {"/CALCulate3/SELected", "", "get_FORMat", {}, {}, "org.vorm.VORM.Error.E800402C9",
         "Channel index out of range"}, // a getter on the way fails
        {"/CALCulate1/PARameter2", "", "get_COUNt", {}, {}, "org.vorm.VORM.Error.E800402CA",
         "Trace index out of range"},
        // Numbers of other types are converted; a text that is no number is not.
        {"/CALCulate2/PARameter1", "", "put_COUNt", {3u}, {}, nullptr, nullptr},
        {"/CALCulate2/PARameter1", "", "put_COUNt", {qlonglong(2)}, {}, nullptr, nullptr},
        {"/CALCulate2/PARameter1", "", "put_COUNt", {QStringLiteral("x")}, {},
         "org.vorm.VORM.Error.E80020005", "Type mismatch"},
        {"/CALCulate2/PARameter1", "", "put_COUNt", {qulonglong(1) << 40}, {},
         "org.vorm.VORM.Error.E8002000A", "Out of present range"},
        {"/CALCulate2/PARameter1", "", "put_COUNt", {}, {}, "org.vorm.VORM.Error.E8002000E",
         "Invalid number of parameters"},
        // The bus's own errors.
        {"/NOTHING", "", "get_COUNt", {}, {}, "org.freedesktop.DBus.Error.UnknownObject", nullptr},
        {"/CALCulate1x", "", "get_COUNt", {}, {}, "org.freedesktop.DBus.Error.UnknownObject", nullptr},
        {"/CALCulate99999999999", "", "get_COUNt", {}, {},
         "org.freedesktop.DBus.Error.UnknownObject", nullptr},
        {"/SYSTem1", "", "get_COUNt", {}, {}, "org.freedesktop.DBus.Error.UnknownObject", nullptr},
        {"/CALCulate1/PARameter1", "ISCPI", "get_COUNt", {}, {},
         "org.freedesktop.DBus.Error.UnknownInterface", nullptr},
        {"/CALCulate1/PARameter1", "", "get_NOTHING", {}, {},
         "org.freedesktop.DBus.Error.UnknownMethod", nullptr},
        {"/CALCulate1/PARameter1", "", "COUNt", {}, {}, "org.freedesktop.DBus.Error.UnknownMethod", nullptr},
    };
    for (const auto &c : cases) {
        const QString path = Scpi + QLatin1String(c.Path);
        const QString iface = *c.Iface ? QStringLiteral("org.vorm.VORM.") + QLatin1String(c.Iface)
                                       : QString();
        SCOPED_TRACE(qPrintable(path + u' ' + QLatin1String(c.Member)));
        const QDBusMessage r = Call(path, iface, QLatin1String(c.Member), c.Args);
        // An expected error is checked by name first. A reply has an empty error name, so a call
        // that succeeds unexpectedly fails here too. The text is compared only where the server
        // defines it; for errors in the bus's own names the message is left open.
        if (c.Error) {
            EXPECT_EQ(r.errorName(), QLatin1String(c.Error)) << qPrintable(r.errorMessage());
            if (c.Message) {
                EXPECT_EQ(r.errorMessage(), QLatin1String(c.Message));
            }
            continue;
        }
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << qPrintable(r.errorMessage());
        // An invalid QVariant marks a put that is accepted: the reply must come, and it must carry
        // no value at all.
        if (!c.Answer.isValid()) {
            EXPECT_TRUE(r.arguments().isEmpty());
            continue;
        }
        ASSERT_EQ(r.arguments().size(), 1);
        EXPECT_EQ(r.arguments()[0], c.Answer) << qPrintable(r.arguments()[0].toString());
    }
    // List counts from 0, so this is channel 2. The value 2 also shows that the refused puts after
    // it, the text "x", the number 2 to the power 40 that does not fit an I4, and the call without
    // an argument, changed nothing.
    EXPECT_EQ(host.List(1)->Count(), 2); // 3, then 2
    // The walks released every node they made.
    EXPECT_EQ(AutoServer::ActiveObjects(), 0);
}

TEST_F(TBusTest, FailuresCarryTheirHresultAndTheirMessageAlone)
{
    TAutoHostFixture host;
    // With a single channel shown, the address of channel 2 below fails in its getter, before
    // get_SELected is reached.
    host.Shown = 1;
    Device->DemoMode = false;
    const QString app = Create(QStringLiteral("VORM.Application"));
    // No restart can be made by the test's host: Execution error.
    const QDBusMessage r =
        Call(app, QStringLiteral("org.vorm.VORM.IVORM"), QStringLiteral("put_Demo"), {true});
    // The error name ends with the HRESULT in hexadecimal. Execution error has code 200, which is
    // C8, and added to the base 80040200 it gives 800402C8.
    EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.E800402C8"));
    EXPECT_EQ(r.errorMessage(), QStringLiteral("Execution error"));
    // The body of the error message is that one string and nothing else, which the signature below
    // confirms.
    EXPECT_EQ(r.arguments(), (QVariantList{QStringLiteral("Execution error")}));
    EXPECT_EQ(r.signature(), QStringLiteral("s"));
    const QDBusMessage walk =
        Call(Scpi + QStringLiteral("/CALCulate2"), {}, QStringLiteral("get_SELected"));
    EXPECT_EQ(walk.errorName(), QStringLiteral("org.vorm.VORM.Error.E800402C9"));
    EXPECT_EQ(walk.arguments(), (QVariantList{QStringLiteral("Channel index out of range")}));
}

// Calls carrying more than libdbus keeps unread by default (63 MiB) are
// answered, one over the argument limit with its error, and the server
// goes on answering.
TEST_F(TBusTest, LargeCallsAreAnsweredAndTheBusKeepsServing)
{
    const QString node = TestObject();
    // The text is plain ASCII, so each character takes one byte on the bus and the count given is
    // the size sent. It is wrapped in a variant, the type that Echo declares.
    const auto text = [](qsizetype chars) {
        return QVariant::fromValue(QDBusVariant(QString(chars, u'x')));
    };
    // All three calls are sent before any answer is read, so they are under way together: twice
    // nearly 16 MiB and once 64 MiB. The 64 bytes left off keep the first two just within the
    // argument limit together with their second argument.
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 2; ++i)
        calls.push_back(Client->asyncCall(
            Message(node, IfTest, QStringLiteral("get_Sum"), {text((16 << 20) - 64), 1.0}), 60000));
    // Over the limit, and on its own more than libdbus keeps unread.
    calls.push_back(Client->asyncCall(
        Message(node, IfTest, QStringLiteral("get_Echo"), {text(64 << 20)}), 60000));
    for (QDBusPendingCall &c : calls)
        WaitFor([&] { return c.isFinished(); }, 60000);
    // The last call is left out, as it has an error of its own. Type mismatch is the proof that
    // the first two passed the size limit: they got as far as the conversion, where a text of x's
    // is no I4.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].reply().errorName(), QStringLiteral("org.vorm.VORM.Error.E80020005"))
            << i << qPrintable(calls[i].reply().errorMessage());
    }
    const QDBusMessage over = calls.back().reply();
    EXPECT_EQ(over.errorName(), QStringLiteral("org.vorm.VORM.Error.E8002000A"));
    EXPECT_EQ(over.errorMessage(),
              QStringLiteral("The arguments of a call may hold 16 MiB at most"));
    calls.clear();

    // The ping shows that the connection survived the large messages, and the sum after it that
    // the server still converts arguments and runs members.
    const QDBusMessage ping =
        Call(node, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << qPrintable(ping.errorMessage());
    const QDBusMessage sum = Call(node, IfTest, QStringLiteral("get_Sum"), {2, 0.5});
    ASSERT_EQ(sum.type(), QDBusMessage::ReplyMessage) << qPrintable(sum.errorMessage());
    EXPECT_EQ(sum.arguments()[0], QVariant(2.5));
}

TEST_F(TBusTest, ValuesCrossInTheirBusTypes)
{
    const QString node = TestObject();
    // Qt can only send and read a list of lists of doubles once its type is registered, so this
    // has to come before the first matrix is sent.
    qDBusRegisterMetaType<QList<QList<double>>>();
    qDBusRegisterMetaType<QList<double>>();
    // Wraps the value in a variant, sends it through Echo and unwraps the answer. Basic types come
    // back as plain values; arrays come back as a QDBusArgument that still has to be read out.
    const auto echo = [&](const QVariant &v) {
        const QDBusMessage r = Call(node, IfTest, QStringLiteral("get_Echo"),
                                    {QVariant::fromValue(QDBusVariant(v))});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << qPrintable(r.errorMessage());
        EXPECT_EQ(r.signature(), QStringLiteral("v"));
        return r.arguments().isEmpty() ? QVariant()
                                       : r.arguments()[0].value<QDBusVariant>().variant();
    };
    // Basic values come back in their own types.
    EXPECT_EQ(echo(7), QVariant(7));
    EXPECT_EQ(echo(2.5), QVariant(2.5));
    EXPECT_EQ(echo(true), QVariant(true));
    EXPECT_EQ(echo(QStringLiteral("MLOG")), QVariant(QStringLiteral("MLOG")));
    // Other integers become I4.
    EXPECT_EQ(echo(QVariant::fromValue<uchar>(200)), QVariant(200));
    EXPECT_EQ(echo(QVariant::fromValue<short>(-3)), QVariant(-3));
    // Arrays: "ad", "ai", "av", and "aad" with the first index outside.
    const auto signatureOf = [&](const QVariant &v) {
        const QDBusMessage r = Call(node, IfTest, QStringLiteral("get_Echo"),
                                    {QVariant::fromValue(QDBusVariant(v))});
        const QDBusArgument arg = r.arguments()[0].value<QDBusVariant>().variant()
                                      .value<QDBusArgument>();
        return arg.currentSignature();
    };
    EXPECT_EQ(signatureOf(QVariant::fromValue(QList<double>{1.5, -2})), QStringLiteral("ad"));
    EXPECT_EQ(signatureOf(QVariant::fromValue(QList<int>{1, 2, 3})), QStringLiteral("ai"));
    EXPECT_EQ(signatureOf(QVariantList{1, QStringLiteral("x")}), QStringLiteral("av"));
    const QList<QList<double>> matrix{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(signatureOf(QVariant::fromValue(matrix)), QStringLiteral("aad"));
    // Two rows of three go out and must come back as two rows of three. If the indices were
    // exchanged on either way, the result would be three rows of two or differently ordered
    // numbers.
    const QDBusArgument back = echo(QVariant::fromValue(matrix)).value<QDBusArgument>();
    QList<QList<double>> rows;
    back >> rows;
    EXPECT_EQ(rows, matrix);
    // Rows of unequal length are values, not a matrix.
    EXPECT_EQ(signatureOf(QVariant::fromValue(QList<QList<double>>{{1}, {2, 3}})),
              QStringLiteral("av"));

    // Declared arguments convert: an unsigned and a text into I4 and R8.
    const QDBusMessage sum = Call(node, IfTest, QStringLiteral("get_Sum"),
                                  {QVariant::fromValue<uint>(2), QStringLiteral("0.5")});
    ASSERT_EQ(sum.type(), QDBusMessage::ReplyMessage) << qPrintable(sum.errorMessage());
    EXPECT_EQ(sum.arguments()[0], QVariant(2.5));
    // A structure is no value of automation.
    QDBusMessage bad = Message(node, IfTest, QStringLiteral("get_Echo"));
    // A structure of two integers is put together by hand, since no registered type is needed for
    // that. It travels inside a variant, so the call fits Echo's signature and the refusal is
    // about the value.
    QDBusArgument structure;
    structure.beginStructure();
    structure << 1 << 2;
    structure.endStructure();
    bad << QVariant::fromValue(QDBusVariant(QVariant::fromValue(structure)));
    EXPECT_EQ(Client->call(bad, QDBus::BlockWithGui).errorName(),
              QStringLiteral("org.vorm.VORM.Error.E80020005"));
}

TEST_F(TBusTest, CallsNeverNestAndWaitInOrder)
{
    const QString node = TestObject();
    // The first call processes events; the second arrives meanwhile and
    // waits until the first has returned.
    std::optional<QDBusPendingCall> mark;
    int depth = 0;
    // Runs inside Spin, thus while the first call is being served: the depth read here is that of
    // the running call, and the second call is sent when the server is certain to be busy.
    WhileSpinning = [&] {
        depth = RemoteBusy::Depth();
        mark = Client->asyncCall(Message(node, IfTest, QStringLiteral("get_Mark")));
    };
    QDBusPendingCall spin = Client->asyncCall(Message(node, IfTest, QStringLiteral("Spin")));
    WaitFor([&] { return spin.isFinished() && mark && mark->isFinished(); });
    // The function refers to local variables of this test, so it must not stay set after them.
    WhileSpinning = nullptr;
    EXPECT_EQ(depth, 1);
    ASSERT_TRUE(mark && mark->isFinished());
    EXPECT_FALSE(spin.isError());
    // Mark answers 2 only if "spin" was already in Order, that is if Spin had returned before Mark
    // began.
    EXPECT_EQ(mark->reply().arguments().value(0), QVariant(2));
    EXPECT_EQ(Order, (std::vector<std::string>{"spin", "mark"}));
    EXPECT_EQ(RemoteBusy::Depth(), 0);

    // A running SCPI handler holds the calls too.
    RemoteBusy::Enter();
    // With the depth raised by hand and no member running, the call may only be queued. It stays
    // unfinished until Leave lowers the depth again and Resume sets the waiting calls going.
    QDBusPendingCall held = Client->asyncCall(Message(node, IfTest, QStringLiteral("get_Mark")));
    WaitFor([this] { return Server->QueuedCount() == 1; });
    EXPECT_EQ(Server->QueuedCount(), 1);
    EXPECT_FALSE(held.isFinished());
    RemoteBusy::Leave();
    RemoteBusy::Resume();
    WaitFor([&] { return held.isFinished(); });
    // Order still holds spin and mark from the first part, so this run is the third.
    EXPECT_EQ(held.reply().arguments().value(0), QVariant(3));
}

TEST_F(TBusTest, SuspendedCallsAnswerLaterOrFinalizedAtClose)
{
    const QString node = TestObject();
    // get_MEASure suspends itself, so no answer comes yet; the wait is for the handle that shows
    // the member has run.
    QDBusPendingCall first = Client->asyncCall(Message(node, IfTest, QStringLiteral("get_MEASure")));
    WaitFor([] { return Suspended.size() == 1; });
    ASSERT_EQ(Suspended.size(), 1u);
    // Not waiting for the measurement: other calls run.
    const QDBusMessage mark = Call(node, IfTest, QStringLiteral("get_Mark"));
    EXPECT_EQ(mark.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(first.isFinished());
    // Finishing the handle sends the answer to the call that was suspended, even though another
    // call has been served in between.
    Suspended[0]->Finish(TAutoValue::R8(-12.5));
    WaitFor([&] { return first.isFinished(); });
    EXPECT_EQ(first.reply().arguments().value(0), QVariant(-12.5));

    // At close: the suspended call and the one waiting behind a handler
    // learn that the program closed.
    QDBusPendingCall second =
        Client->asyncCall(Message(node, IfTest, QStringLiteral("get_MEASure")));
    WaitFor([] { return Suspended.size() == 2; });
    RemoteBusy::Enter();
    QDBusPendingCall queued = Client->asyncCall(Message(node, IfTest, QStringLiteral("get_Mark")));
    WaitFor([this] { return Server->QueuedCount() == 1; });
    // Close comes before Leave on purpose. Were the depth lowered first, the queued Mark could run
    // and answer normally, and nothing would show that closing ends the waiting calls.
    Server->Close();
    RemoteBusy::Leave();
    WaitFor([&] { return second.isFinished() && queued.isFinished(); });
    for (QDBusPendingCall *c : {&second, &queued}) {
        EXPECT_EQ(c->error().name(), QStringLiteral("org.vorm.VORM.Error.E80040200"));
        EXPECT_EQ(c->error().message(), QStringLiteral("Finalized"));
    }
    // The one entry is from the call in the first half. The queued Mark was answered without being
    // run.
    EXPECT_EQ(Order, (std::vector<std::string>{"mark"}));
}

TEST_F(TBusTest, ACallerThatLeavesIsToldNothing)
{
    {
        // The inner block ends the life of this copy of the connection, so that the Disconnect
        // after it really closes the link. The object is registered for this connection and not
        // for Client, and so has to go with it.
        QDBusConnection other = Bus->Connect(ClientName + QStringLiteral("c"));
        const QString node = Server->Register(TAutoRef(new TTestNode), other.baseService());
        other.asyncCall(Message(node, IfTest, QStringLiteral("get_MEASure")));
        WaitFor([] { return Suspended.size() == 1; });
    }
    ASSERT_EQ(Suspended.size(), 1u);
    Bus->Disconnect(ClientName + QStringLiteral("c"));
    // The server hears of the departure only through events. The call is then marked as dropped,
    // but its handle stays valid because Suspended shares it.
    WaitFor([] { return Suspended[0]->Dropped(); });
    EXPECT_TRUE(Suspended[0]->Dropped());
    EXPECT_EQ(Server->ObjectCount(), 0);
    Suspended[0]->Finish(TAutoValue::R8(1)); // no one to answer, no crash
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
}

TEST_F(TBusTest, ASecondServerWaitsForTheName)
{
    const QString name = ServerName + QStringLiteral("b");
    auto second = std::make_unique<TAutomationBus>(Bus->Connect(name));
    // The newer server is the one the tree's globals point at.
    ASSERT_TRUE(second->Start(Service));
    EXPECT_FALSE(second->OwnsName());
    EXPECT_TRUE(Server->OwnsName());
    // The first closes (a restart's predecessor): the successor gets it.
    Server->Close();
    WaitFor([&] { return second->OwnsName(); });
    EXPECT_TRUE(second->OwnsName());
    second.reset();
    Bus->Disconnect(name);
}

// The bus hangs when the name is asked for: the server waits for it only
// briefly, as the program's start does, and goes on without the name; the
// name the bus grants once it answers again is given back.
TEST_F(TBusTest, ANameTheBusDoesNotAnswerInTimeIsGivenBack)
{
    const QString name = ServerName + QStringLiteral("h");
    // A name of its own, because the fixture's server already holds the usual one and the check at
    // the end could not tell whose it was.
    const QString service = Service + QStringLiteral("Late");
    // Connected before the bus is paused, since connecting itself needs an answer from the bus.
    QDBusConnection connection = Bus->Connect(name);
    auto late = std::make_unique<TAutomationBus>(connection);
    Bus->Pause(true);
    QElapsedTimer t;
    t.start();
    const bool started = late->Start(service);
    // Taken before the bus runs again, so that only the time Start spent is measured.
    const qint64 took = t.elapsed();
    Bus->Pause(false);
    EXPECT_FALSE(started);
    // The bus library's own time-out is 25 s.
    EXPECT_LT(took, 20000);
    // The bus serves a connection's calls in order: it has handled the
    // request and the release by the time it answers this.
    EXPECT_FALSE(connection.interface()->isServiceRegistered(service).value());
    late.reset();
    Bus->Disconnect(name);
}

TEST_F(TBusTest, TheLastClientEndsAProgramStartedForIt)
{
    std::int64_t now = 1000;
    int ended = 0;
    // The test replaces the clock, so the grace time passes by adding to a variable instead of
    // waiting. CheckLastClient is called by hand after each step, and the counter shows both
    // whether and how often the end was signalled.
    Server->Now = [&now] { return now; };
    Server->OnLastClient = [&ended] { ++ended; };
    Server->GraceMs = 5000;

    // Not started for a client: it runs on.
    QString node = TestObject();
    Call(node, QStringLiteral("org.vorm.VORM.Object"), QStringLiteral("Release"));
    now += 60000;
    Server->CheckLastClient();
    EXPECT_EQ(ended, 0);

    // The object used above was released before this was set, so the count has not been above 0
    // since, and an idle start does not end the program before its client has come.
    Server->SetEndWithLastClient(true);
    Server->CheckLastClient(); // never above 0 since: nothing to end
    EXPECT_EQ(ended, 0);
    node = TestObject();
    Call(node, QStringLiteral("org.vorm.VORM.Object"), QStringLiteral("Release"));
    // One millisecond short of the grace time of 5000, so the program must still run.
    now += 4999;
    Server->CheckLastClient();
    EXPECT_EQ(ended, 0);
    // A call's walk counts: the grace starts again after it.
    Call(Scpi + QStringLiteral("/CALCulate1"), {}, QStringLiteral("get_PARameter"));
    // The walk was made 4999 ms after the release. Without a new start of the grace 9998 ms would
    // have passed by now and the program would have ended.
    now += 4999;
    Server->CheckLastClient();
    EXPECT_EQ(ended, 0);
    // An object alive when the time is up keeps the program.
    node = TestObject();
    now += 10000;
    Server->CheckLastClient();
    EXPECT_EQ(ended, 0);
    Call(node, QStringLiteral("org.vorm.VORM.Object"), QStringLiteral("Release"));
    // Exactly the grace time after the last release, which is enough. The 10000 ms during which
    // the object was alive do not count.
    now += 5000;
    Server->CheckLastClient();
    EXPECT_EQ(ended, 1);
}

// Every member of every interface the tree reaches is callable by its
// introspected signature: the answer is a value of the introspected type or
// an error of the server's, never the bus's.
TEST_F(TBusTest, EveryRowIsCallableWithItsSignature)
{
    TAutoHostFixture host({2, 2, 2, 2}, 2);
    std::set<std::string> seen;
    std::deque<std::pair<QString, const TAutoInterface *>> work{{Scpi, FindInterface("ISCPI")}};
    int calls = 0, members = 0;
    while (!work.empty()) {
        // The pair is copied, not referenced, since pop_front destroys the front element.
        const auto [path, iface] = work.front();
        work.pop_front();
        // The same interface can be reached by several paths. Visiting it only once keeps the walk
        // finite and lets the number of names be compared with the number of interfaces served.
        if (!seen.insert(iface->Name).second)
            continue;
        // The introspection names each member with its signature.
        const QDBusMessage xml = Call(path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                      QStringLiteral("Introspect"));
        ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << qPrintable(path);
        const QString text = xml.arguments()[0].toString();
        members += iface->MemberCount;
        for (int i = 0; i < iface->MemberCount; ++i) {
            const TAutoMember &m = iface->Members[i];
            const QString member = AutoBus::BusMember(m);
            SCOPED_TRACE(qPrintable(path + u' ' + member));
            EXPECT_TRUE(text.contains(QStringLiteral("<method name=\"%1\">").arg(member)));
            QVariantList args;
            // A put gets back the value its own getter reads, so that it changes as little as
            // possible. Where the getter fails or gives nothing, a zero of the declared type is
            // sent, which still has the right signature.
            if (m.Kind == TAutoKind::Put) {
                const QDBusMessage now = Call(path, {}, QStringLiteral("get_") + m.Name);
                args << (now.type() == QDBusMessage::ReplyMessage && !now.arguments().isEmpty()
                             ? now.arguments()[0]
                             : AutoBus::ToBus(TAutoValue::ZeroOf(m.Args[m.ArgCount - 1].Type),
                                              m.Args[m.ArgCount - 1].Type));
            } else if (m.Family == TAutoFamily::Node && m.Check != TAutoCheck::None) {
                args << (m.Check == TAutoCheck::Range ? m.Low : 1);
            }
            const QDBusMessage r = Call(path, QStringLiteral("org.vorm.VORM.") + iface->Name,
                                        member, args);
            ++calls;
            // A refusal is fine, since the value sent may not suit the member. It has to be in the
            // server's own names, though: an UnknownMethod or a wrong signature from the bus would
            // mean that the introspection promises what cannot be called.
            if (r.type() == QDBusMessage::ErrorMessage) {
                EXPECT_TRUE(r.errorName().startsWith(QStringLiteral("org.vorm.VORM.Error.E")))
                    << qPrintable(r.errorName() + u' ' + r.errorMessage());
                continue;
            }
            const QString out = m.Kind == TAutoKind::Get ? AutoBus::Signature(m.Result) : QString();
            EXPECT_EQ(r.signature(), out);
            // Children with a state of their own are not followed, because they are registered as
            // objects of the caller and have no address below this path. For the others the path
            // must extend the parent's by the member's name.
            if (m.Family == TAutoFamily::Node && m.Child && !(m.Child->Flags & IfStateful)) {
                const QString child = r.arguments()[0].value<QDBusObjectPath>().path();
                EXPECT_TRUE(child.startsWith(path + u'/' + QLatin1String(m.Name)));
                work.emplace_back(child, m.Child);
            }
        }
    }
    // Counts the interfaces the walk should have met: those that can be created and are neither an
    // application nor stateful. An interface missing from the tree makes this larger than the set
    // of names seen.
    int served = 0;
    for (const TAutoInterface &f : T20Interfaces)
        if (f.Create && !(f.Flags & (IfApplication | IfStateful)))
            ++served;
    EXPECT_EQ(static_cast<int>(seen.size()), served);
    EXPECT_EQ(calls, members);
    // Only the event node (an object of the caller's) is left.
    EXPECT_EQ(Server->ObjectCount(), 1);
    EXPECT_EQ(AutoServer::ActiveObjects(), 1);
}

TEST_F(TBusTest, AnIndexInAPathIsTheIndexTheGetterIsCalledWith)
{
    // Four traces at most and four channels shown, so channel 2 has exactly two traces and an
    // index of 2 is valid in every row below.
    TAutoHostFixture host({1, 2, 3, 4}, 4);
    // Trace 2 of channel 2 measures S21, so that its items differ.
    ASSERT_EQ(Call(Scpi + QStringLiteral("/CALCulate2/PARameter2"), {},
                   QStringLiteral("put_DEFine"), {QStringLiteral("S21")})
                  .type(),
              QDBusMessage::ReplyMessage);
    const struct {
        const char *Parent, *Iface, *Getter;  // the node and getter an element names
        const char *Element, *Below, *Member; // the element, the rest, a get member
    } cases[] = {
        {"", "ISCPI", "get_CALCulate", "/CALCulate", "/PARameter1", "get_COUNt"},
        {"/CALCulate2", "ISCPI_CALCulate", "get_PARameter", "/PARameter", "", "get_DEFine"},
        {"/CALCulate1/SELected", "ISCPI_CALCulate_SELected", "get_MARKer", "/MARKer", "",
         "get_STATe"},
        {"/SENSe1/CORRection/EXTension", "ISCPI_SENSe_CORRection_EXTension", "get_PORT", "/PORT",
         "", "get_TIME"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Element);
        const QString parent = Scpi + QLatin1String(c.Parent);
        // Puts the index into the path as text between the element and the rest, so "2" gives
        // "/CALCulate2/PARameter1" and an empty text gives the element without an index.
        const auto at = [&](const char *index) {
            return Call(parent + QLatin1String(c.Element) + QLatin1String(index) +
                            QLatin1String(c.Below),
                        {}, QLatin1String(c.Member));
        };
        // Index 0 is what the getter makes of it.
        const QDBusMessage zero = at("0");
        // The same index goes straight to the getter as an argument. Whatever it does with 0, an
        // error or some node, the address with a 0 in it must do as well; the test does not fix
        // which of the two it is.
        const QDBusMessage getter =
            Call(parent, QStringLiteral("org.vorm.VORM.") + QLatin1String(c.Iface),
                 QLatin1String(c.Getter), {0});
        if (getter.type() == QDBusMessage::ErrorMessage) {
            EXPECT_EQ(zero.errorName(), getter.errorName());
            EXPECT_EQ(zero.errorMessage(), getter.errorMessage());
        } else {
            // A getter that takes 0 gives the node whose member answers.
            const QDBusMessage there =
                Call(getter.arguments()[0].value<QDBusObjectPath>().path() + QLatin1String(c.Below),
                     {}, QLatin1String(c.Member));
            EXPECT_EQ(zero.errorName(), there.errorName());
            EXPECT_EQ(zero.arguments(), there.arguments());
        }
        // No index is 1; 2 is the second item.
        const QDBusMessage none = at(""), one = at("1"), two = at("2");
        ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage) << qPrintable(one.errorMessage());
        EXPECT_EQ(none.arguments(), one.arguments());
        ASSERT_EQ(two.type(), QDBusMessage::ReplyMessage) << qPrintable(two.errorMessage());
    }
    // Where the items differ, each index reads its own.
    EXPECT_EQ(Call(Scpi + QStringLiteral("/CALCulate2/PARameter1"), {}, QStringLiteral("get_COUNt"))
                  .arguments(),
              QVariantList{2});
    EXPECT_EQ(
        Call(Scpi + QStringLiteral("/CALCulate2/PARameter2"), {}, QStringLiteral("get_DEFine"))
            .arguments(),
        QVariantList{QStringLiteral("S21")});
    // Trace 1 still measures S11 while trace 2 was set to S21, so this answer can only come from
    // index 1.
    EXPECT_EQ(Call(Scpi + QStringLiteral("/CALCulate2/PARameter"), {}, QStringLiteral("get_DEFine"))
                  .arguments(),
              QVariantList{QStringLiteral("S11")});
    // The three calls with an index error each name it.
    for (const char *path :
         {"/CALCulate0/PARameter1", "/CALCulate1/PARameter0", "/CALCulate1/SELected/MARKer0"})
        EXPECT_EQ(Call(Scpi + QLatin1String(path), {}, QStringLiteral("get_COUNt")).type(),
                  QDBusMessage::ErrorMessage)
            << path;
}

// Each setting is read, written back and then offered NaN and both infinities. Reading the value
// again after every bad number shows that the refusal comes before anything is stored.
TEST_F(TBusTest, NonFiniteRealsAreRefusedAndChangeNothing)
{
    TAutoHostFixture host({1, 1, 1, 1}, 4);
    const struct {
        const char *Path, *Name;
    } settings[] = {
        {"/CALCulate1/SELected/CORRection/OFFSet", "PHASe"},
        {"/CALCulate1/SELected/MARKer1/BWIDth", "THReshold"},
        {"/CALCulate1/SELected/LIMit/OFFSet", "AMPLitude"},
        {"/CALCulate1/SELected/LIMit/OFFSet", "STIMulus"},
        {"/SENSe1/CORRection/EXTension/PORT1", "TIME"},
    };
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const auto &s : settings) {
        const QString path = Scpi + QLatin1String(s.Path);
        const QString get = QStringLiteral("get_") + QLatin1String(s.Name);
        const QString put = QStringLiteral("put_") + QLatin1String(s.Name);
        const QDBusMessage before = Call(path, {}, get);
        ASSERT_EQ(before.type(), QDBusMessage::ReplyMessage)
            << s.Path << ' ' << qPrintable(before.errorMessage());
        // A finite value is taken, so the refusals below are the value's.
        EXPECT_EQ(Call(path, {}, put, {before.arguments()[0]}).type(), QDBusMessage::ReplyMessage)
            << s.Path << ' ' << s.Name;
        for (double v : bad) {
            SCOPED_TRACE(testing::Message() << s.Path << ' ' << s.Name << ' ' << v);
            // Each number is sent once as a bare double and once inside a variant. The two take
            // different ways through the conversion of arguments, and both have to end in the same
            // error.
            for (const QVariant &arg : {QVariant(v), QVariant::fromValue(QDBusVariant(v))}) {
                const QDBusMessage r = Call(path, {}, put, {arg});
                EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.E8002000A"));
                EXPECT_EQ(r.errorMessage(), QStringLiteral("Out of present range"));
            }
            EXPECT_EQ(Call(path, {}, get).arguments(), before.arguments());
        }
    }
}

TEST_F(TBusTest, AnUnknownParameterKeywordIsAnError)
{
    TAutoHostFixture host({1, 1, 1, 1}, 4);
    const QString path = Scpi + QStringLiteral("/CALCulate1/PARameter1");
    // The parameter is matched exactly: lower case, an empty text and a trailing blank are all
    // refused, unlike the keyword members of a later test, where "bus" is taken for BUS. The
    // measured parameter stays S11 each time.
    for (const char *text : {"BOGUS", "s21", "", "S21 "}) {
        SCOPED_TRACE(text);
        const QDBusMessage r =
            Call(path, {}, QStringLiteral("put_DEFine"), {QString::fromLatin1(text)});
        // Data type error has code 104, which is 68 in hexadecimal, hence 80040268.
        EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.E80040268"));
        EXPECT_EQ(r.errorMessage(), QStringLiteral("Data type error"));
        EXPECT_EQ(Call(path, {}, QStringLiteral("get_DEFine")).arguments(),
                  QVariantList{QStringLiteral("S11")});
    }
    EXPECT_EQ(Call(path, {}, QStringLiteral("put_DEFine"), {QStringLiteral("S21")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call(path, {}, QStringLiteral("get_DEFine")).arguments(),
              QVariantList{QStringLiteral("S21")});
}

// The program's settings that live in its main window, kept here so that
// a write that reaches them shows.
class TSettingsHost : public TAutoHostFixture
{
public:
    std::string GetPrintImage() const override { return Image; }
    void SetPrintImage(const std::string &text) override { Wrote(Image, text); }
    std::string GetPrintColor() const override { return Color; }
    void SetPrintColor(const std::string &text) override { Wrote(Color, text); }
    int GetTouchstoneFormat() const override { return Format; }
    void SetTouchstoneFormat(int format) override { Wrote(Format, format); }
    int GetTouchstoneUnit() const override { return Unit; }
    void SetTouchstoneUnit(int unit) override { Wrote(Unit, unit); }
    int GetRecordFileType() const override { return Record; }
    void SetRecordFileType(int type) override { Wrote(Record, type); }
    std::string GetSaveTypeText() const override { return SaveType; }
    void SetSaveTypeText(const std::string &text) override { Wrote(SaveType, text); }
    // Fills in only the marker alignment and leaves the rest of the view as the caller passed it.
    bool GetViewDisplay(int, TViewDisplay &view) const override
    {
        view.MarkerAlign = Align;
        return true;
    }
    void SetMarkerAlignKeyword(int, const std::string &text) override { Wrote(Align, text); }
    // Saving and recalling record into the same Slot, and the 0 after the comma is the result
    // returned to the caller.
    int SaveChannelSlot(int slot) override { return Wrote(Slot, slot), 0; }
    int RecallChannelSlot(int slot) override { return Wrote(Slot, slot), 0; }

    // The texts have to be valid keywords, because the test writes back what it reads and expects
    // that to be accepted. Slot begins at -1, which is no slot, so that a first write to slot 0
    // would show.
    std::string Image = "NORM", Color = "COL", SaveType = "STAT", Align = "NONE";
    int Format = 0, Unit = 0, Record = 0, Slot = -1;
    int Writes = 0;

private:
    // Counts every write, also one that stores the value already there; comparing the fields alone
    // would miss that.
    template <class T> void Wrote(T &field, const T &value)
    {
        field = value;
        ++Writes;
    }
};

TEST_F(TBusTest, EveryKeywordMemberRefusesAWordOutsideItsList)
{
    TSettingsHost host;
    const QString marker = Scpi + QStringLiteral("/CALCulate1/SELected/MARKer1");
    // Marker 1 has to be on before the rows below read and write its settings.
    ASSERT_EQ(Call(marker, {}, QStringLiteral("put_STATe"), {true}).type(),
              QDBusMessage::ReplyMessage);
    // Each member with a word its program function took before: one that
    // only begins with a keyword, or is none at all.
    const struct {
        const char *Path, *Member, *Sloppy;
    } members[] = {
        {"/DISPlay", "IMAGe", "INVX"},
        {"/DISPlay/WINDow1/ANNotation/MARKer/ALIGn", "TYPE", "VERTX"},
        {"/HCOPy", "IMAGe", "INVERTED"},
        {"/HCOPy", "PAINt", "GRAYS"},
        {"/HCOPy/RECorder", "TYPE", "S2PX"},
        {"/HCOPy/RECorder", "FORMat", "MAX"},
        {"/HCOPy/RECorder", "UNIT", "GHZX"},
        {"/CALCulate1/SELected", "FORMat", "MLOGX"},
        {"/CALCulate1/SELected/MATH", "FUNCtion", "DIVX"},
        {"/CALCulate1/SELected/CONVersion", "FUNCtion", "IMPX"},
        {"/CALCulate1/SELected/FUNCtion", "PPOLarity", "POSX"},
        {"/CALCulate1/SELected/FUNCtion", "TTRansition", "NEGX"},
        {"/CALCulate1/SELected/FUNCtion", "TYPE", "PTPX"},
        {"/CALCulate1/SELected/MARKer1", "SET_", "STARX"},
        {"/CALCulate1/SELected/MARKer1/BWIDth", "TYPE", "BPASX"},
        {"/CALCulate1/SELected/MARKer1/BWIDth", "REFerence", "MAXX"},
        {"/CALCulate1/SELected/MARKer1/FUNCtion", "PPOLarity", "BOTHX"},
        {"/CALCulate1/SELected/MARKer1/FUNCtion", "TTRansition", "NEGX"},
        {"/CALCulate1/SELected/MARKer1/FUNCtion", "TYPE", "MAXX"},
        {"/CALCulate1/SELected/FILTer/GATE/TIME", "SHAPe", "WIDEX"},
        {"/CALCulate1/SELected/FILTer/GATE/TIME", "TYPE", "NOTCX"},
        {"/CALCulate1/SELected/TRANsform", "KWINdow", "MAXX"},
        {"/CALCulate1/SELected/TRANsform/TIME", "STIMulus", "STEPX"},
        {"/CALCulate1/SELected/TRANsform/TIME", "TYPE", "LPASX"},
        {"/CALCulate1/SELected/TRANsform/TIME", "UNIT", "METX"},
        {"/CALCulate1/SELected/TRANsform/DISTance", "UNIT", "FEETX"},
        {"/CALCulate1/SELected/TRANsform/TIME/REFLection", "TYPE", "OWAYX"},
        {"/MMEMory/STORe", "STYPe", "CDSTX"},
        {"/MMEMory/STORe/CHANnel", "STATe", "AB"},
        {"/MMEMory/LOAD/CHANnel", "STATe", "E"},
        {"/MMEMory/STORe/SNP", "FORMat", "DBX"},
        {"/SENSe1/SWEep", "TYPE", "LINX"},
        {"/SENSe1/ROSCillator", "SOURce", "EXTX"},
        {"/SENSe1/CORRection/EXTension/AUTO", "CONFig", "CSPNX"},
        {"/SENSe1/CORRection/COLLect/ECAL", "UCHar", "CHAR00"},
        {"/SENSe1/CORRection/COLLect/CKIT/STAN1", "MEDIa", "WAVEX"},
        {"/SOURce1/POWer/LEVel", "STATe", "HIGHX"},
        {"/TRIGger/SEQuence", "SOURce", "BUSX"},
        {"/TRIGger/SEQuence", "WAIT", "HOLDX"},
        {"/TRIGger/SEQuence/EXTernal", "SLOPe", "POSX"},
        {"/TRIGger/SEQuence/EXTernal", "POSition", "BSAMX"},
        {"/TRIGger/OUTPut", "FUNCtion", "BSETX"},
        {"/TRIGger/OUTPut", "POLarity", "NEGX"},
    };
    for (const auto &m : members) {
        SCOPED_TRACE(testing::Message() << m.Path << ' ' << m.Member);
        const QString path = Scpi + QLatin1String(m.Path);
        const QString name = QLatin1String(m.Member);
        // WAIT is a method and so has no put_ form. It has no getter either: the reads of it fail,
        // the comparison is then between two equal errors, and the write-back at the end of the
        // loop is skipped.
        const QString put =
            std::strcmp(m.Member, "WAIT") == 0 ? name : QStringLiteral("put_") + name;
        const QString get = QStringLiteral("get_") + name;
        const QDBusMessage before = Call(path, {}, get);
        // Taken anew for each member, since the accepted write-back of an earlier row may have
        // raised the count.
        const int writes = host.Writes;
        for (const char *word : {m.Sloppy, "BOGUS", ""}) {
            SCOPED_TRACE(word);
            const QDBusMessage r = Call(path, {}, put, {QString::fromLatin1(word)});
            EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.E80040268"));
            EXPECT_EQ(r.errorMessage(), QStringLiteral("Data type error"));
            EXPECT_EQ(Call(path, {}, get).arguments(), before.arguments());
            EXPECT_EQ(host.Writes, writes);
        }
        // The keyword the member reads is taken back.
        if (before.type() == QDBusMessage::ReplyMessage &&
            !before.arguments().value(0).toString().isEmpty()) {
            const QDBusMessage r = Call(path, {}, put, {before.arguments()[0]});
            EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << qPrintable(r.errorMessage());
        }
    }
    // A keyword in its long form and any case is a keyword.
    const QString seq = Scpi + QStringLiteral("/TRIGger/SEQuence");
    EXPECT_EQ(Call(seq, {}, QStringLiteral("put_SOURce"), {QStringLiteral("bus")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call(seq, {}, QStringLiteral("get_SOURce")).arguments(),
              QVariantList{QStringLiteral("BUS")});
    const QString slot = Scpi + QStringLiteral("/MMEMory/STORe/CHANnel");
    EXPECT_EQ(Call(slot, {}, QStringLiteral("put_STATe"), {QStringLiteral("c")}).type(),
              QDBusMessage::ReplyMessage);
    // Slots are lettered from A and counted from 0, so "c" is slot 2.
    EXPECT_EQ(host.Slot, 2);
    const QString snp = Scpi + QStringLiteral("/MMEMory/STORe/SNP");
    EXPECT_EQ(Call(snp, {}, QStringLiteral("put_FORMat"), {QStringLiteral("db")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(host.Format, 2);
    const QString time = Scpi + QStringLiteral("/CALCulate1/SELected/TRANsform/TIME");
    EXPECT_EQ(Call(time, {}, QStringLiteral("put_UNIT"), {QStringLiteral("Meters")}).type(),
              QDBusMessage::ReplyMessage);
    // The long form was written and the short keyword is read back, so the setting is kept as a
    // keyword and not as the text received.
    EXPECT_EQ(Call(time, {}, QStringLiteral("get_UNIT")).arguments(),
              QVariantList{QStringLiteral("MET")});
}

TEST_F(TBusTest, NonFiniteNumbersInATableAreRefusedAndChangeNothing)
{
    TAutoHostFixture host({1, 1, 1, 1}, 4);
    qDBusRegisterMetaType<QList<double>>();
    const auto array = [](const QList<double> &v) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(v)));
    };
    // Returns an empty list for an error or an empty reply, which is why the test first makes sure
    // that the list it compares with is not empty.
    const auto reals = [](const QDBusMessage &r) {
        QList<double> v;
        if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty())
            r.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>() >> v;
        return v;
    };
    // Marks the place for std::replace, which finds it by equality. It therefore has to be an
    // ordinary finite number that occurs nowhere else in the tables.
    const double x = 1e300; // where each table gets its bad number
    const struct {
        const char *Path;
        QList<double> Table; // a table the member takes
        const char *Error;   // the member's error for a table it refuses
    } tables[] = {
        {"/CALCulate1/SELected/LIMit", {1, 1, x, 2e9, -10, -10}, "E800402D6"},
        {"/CALCulate1/SELected/LIMit", {1, 2, 1.2e8, 1.8e8, x, -12}, "E800402D6"},
        {"/CALCulate1/SELected/RLIMit", {1, 1, 1.1e8, x, 2}, "E800402D6"},
        {"/CALCulate1/SELected/RLIMit", {1, 1, 1.1e8, 1.5e8, x}, "E800402D6"},
        {"/SENSe1/SEGMent", {5, 0, 0, 0, 0, 0, 1, 1e8, x, 11}, "E800402D7"},
    };
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const auto &t : tables) {
        const QString path = Scpi + QLatin1String(t.Path);
        QList<double> good = t.Table;
        // The same table with an acceptable number in the marked place must be taken first. This
        // proves that the layout and the other values are right, so that only the number can be
        // the reason for the refusals that follow.
        std::replace(good.begin(), good.end(), x, 2.5e8);
        SCOPED_TRACE(testing::Message() << t.Path << ' ' << t.Table.size());
        ASSERT_EQ(Call(path, {}, QStringLiteral("put_DATA"), {array(good)}).type(),
                  QDBusMessage::ReplyMessage);
        const QList<double> before = reals(Call(path, {}, QStringLiteral("get_DATA")));
        ASSERT_FALSE(before.isEmpty());
        for (double v : bad) {
            SCOPED_TRACE(v);
            QList<double> table = t.Table;
            std::replace(table.begin(), table.end(), x, v);
            const QDBusMessage r = Call(path, {}, QStringLiteral("put_DATA"), {array(table)});
            EXPECT_EQ(r.errorName(),
                      QStringLiteral("org.vorm.VORM.Error.") + QLatin1String(t.Error));
            // The whole table is compared, not just the one entry, so a refusal that had already
            // stored part of the new table would show.
            EXPECT_EQ(reals(Call(path, {}, QStringLiteral("get_DATA"))), before);
        }
    }
}

TEST_F(TBusTest, EveryErrorIsItsNameAndItsMessageAlone)
{
    TAutoHostFixture host({1, 1, 1, 1}, 4);
    const QString path = Scpi + QStringLiteral("/CALCulate1/PARameter1");
    const QString parameter = QStringLiteral("org.vorm.VORM.ISCPI_CALCulate_PARameter");
    // A type the bus layer cannot take and a text the member cannot take
    // are the same error, whichever interface the call names.
    const struct {
        const char *What;
        QString Path, Iface, Member;
        QVariant Arg;
        const char *Name, *Message;
    } cases[] = {
        {"a bus type with no automation value",
         path,
         {},
         QStringLiteral("put_COUNt"),
         QVariant::fromValue(QDBusObjectPath(path)),
         "E80020005",
         "Type mismatch"},
        {"a text that is no number",
         path,
         {},
         QStringLiteral("put_COUNt"),
         QStringLiteral("x"),
         "E80020005",
         "Type mismatch"},
        {"the same, the interface named", path, parameter, QStringLiteral("put_COUNt"),
         QStringLiteral("x"), "E80020005", "Type mismatch"},
        {"a member's own failure",
         path,
         {},
         QStringLiteral("put_COUNt"),
         7,
         "E800402DE",
         "Data out of range"},
        {"the factory's failure", QStringLiteral("/org/vorm/VORM"),
         QStringLiteral("org.vorm.VORM.ClassFactory"), QStringLiteral("CreateObject"),
         QStringLiteral("No.Such"), "E80040154", "Class not registered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QDBusMessage r = Call(c.Path, c.Iface, c.Member, {c.Arg});
        EXPECT_EQ(r.errorName(), QStringLiteral("org.vorm.VORM.Error.") + QLatin1String(c.Name));
        EXPECT_EQ(r.signature(), QStringLiteral("s"));
        EXPECT_EQ(r.arguments(), QVariantList{QString::fromLatin1(c.Message)});
    }
}

TEST_F(TBusTest, APythonClientReadsAnErrorsMessageAndDetails)
{
    // The script uses bus, NAME, check and dbus without defining them, so RunBusClient has to
    // provide them. A put that succeeds is reported by the check after it, and "done" is printed
    // only if no other exception ended the script.
    const char *script = R"(
p = bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/PARameter1')
try:
    p.put_DEFine('BOGUS', dbus_interface='org.vorm.VORM.ISCPI_CALCulate_PARameter')
    check(False, 'BOGUS refused')
except dbus.DBusException as e:
    check(e.get_dbus_message() == 'Data type error', 'message %r' % e.get_dbus_message())
    check(e.get_dbus_name() == 'org.vorm.VORM.Error.E80040268', 'name ' + e.get_dbus_name())
print('done')
)";
    TAutoHostFixture host({1, 1, 1, 1}, 4);
    std::string log;
    EXPECT_TRUE(RunBusClient(*Bus, script, log)) << log;
    // The newline in the search text makes sure that "done" begins a line of its own, so a word
    // inside some other output is not taken for the end of the script.
    EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
}
