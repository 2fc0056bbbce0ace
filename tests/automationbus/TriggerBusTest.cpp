// The software trigger over the bus: the single trigger's reply comes once
// its sweep has ended, and other clients are served meanwhile.

#include "AutoCalls.h"
#include "AutomationBus.h"
#include "DemoUSBIO.h"
#include "PrivateBus.h"
#include "SweepingHost.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

const QString SeqPath = QStringLiteral("/org/vorm/VORM/SCPI/TRIGger/SEQuence");
const QString IfSeq = QStringLiteral("org.vorm.VORM.ISCPI_TRIGger_SEQuence");

QDBusMessage Message(const QString &path, const QString &iface, const QString &member,
                     const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(Service, path, iface, member);
    m.setArguments(args);
    return m;
}

bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(TriggerBus, SingleAnswersAfterItsSweepWhileOtherClientsAreServed)
{
    StartSuiteBus();
    ASSERT_TRUE(SuiteBus()->Ok()) << "no dbus-daemon";
    {
        TSweepingHost host(20001);
        TScanner &s = *host.Sweeper();
        TAutomationBus server(SuiteBus()->Connect(QStringLiteral("trigserver")));
        ASSERT_TRUE(server.Start(Service));
        QDBusConnection first = SuiteBus()->Connect(QStringLiteral("trigfirst"));
        QDBusConnection second = SuiteBus()->Connect(QStringLiteral("trigsecond"));

        const QDBusMessage source = first.call(
            Message(SeqPath, IfSeq, QStringLiteral("put_SOURce"), {QStringLiteral("BUS")}),
            QDBus::BlockWithGui, 10000);
        ASSERT_EQ(source.type(), QDBusMessage::ReplyMessage) << source.errorMessage().toStdString();
        ASSERT_TRUE(WaitFor([&] { return s.State == ScanWait; }));

        // The sweep is held (at the latest at its end) until the second
        // client has been answered, so that its answer comes while the first
        // call waits, however fast the sweep runs next to the bus.
        // Shared with the writer thread, which may still call in after this
        // scope, until the host disconnects and puts the pacing back.
        const auto hold = std::make_shared<std::atomic<bool>>(true);
        DemoSleep = [hold](int) {
            while (hold->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        struct TRelease {
            std::shared_ptr<std::atomic<bool>> Hold;
            ~TRelease() { *Hold = false; }
        } release{hold};
        const int sweeps = host.Sweeps;
        QDBusPendingCall single =
            first.asyncCall(Message(SeqPath, IfSeq, QStringLiteral("SINGle")), 60000);
        ASSERT_TRUE(WaitFor([] { return AutoCalls::PendingCount() == 1; }));
        // The second client is answered while the first one's call waits.
        const QDBusMessage condition =
            second.call(Message(QStringLiteral("/org/vorm/VORM/SCPI/STATus/OPERation"),
                                QStringLiteral("org.vorm.VORM.ISCPI_STATus_OPERation"),
                                QStringLiteral("get_CONDition")),
                        QDBus::BlockWithGui, 10000);
        ASSERT_EQ(condition.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(condition.arguments().value(0).toInt() & 16, 16); // measuring
        EXPECT_FALSE(single.isFinished());
        EXPECT_EQ(host.Sweeps, sweeps);
        *hold = false;

        ASSERT_TRUE(WaitFor([&] { return single.isFinished(); }, 60000));
        EXPECT_FALSE(single.isError()) << single.error().message().toStdString();
        EXPECT_EQ(host.Sweeps, sweeps + 1);
        const QDBusMessage state = first.call(Message(SeqPath, IfSeq, QStringLiteral("get_STATe")),
                                              QDBus::BlockWithGui, 10000);
        EXPECT_EQ(state.arguments().value(0).toString(), QStringLiteral("HOLD"));
        EXPECT_EQ(AutoCalls::PendingCount(), 0);
        server.Close();
    }
    StopSuiteBus();
}
