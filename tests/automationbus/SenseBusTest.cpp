// The SENSe branch over a private bus, as a client walks it: the channel's
// node by path, a stimulus put, and the corrected data of a demo sweep as
// one array of doubles.

#include "AutomationBus.h"
#include "DemoSweep.h"
#include "FPoint.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Drives one channel from two sides: a client connection works through the automation server,
// while the test holds the same range directly and compares the two. Points are stored in the
// range before the client reads them, because the reply is built from whatever the range holds at
// that moment. The server lives in an inner block, so it is gone before the two named connections
// are dropped.
TEST(SenseBus, AClientPutsTheStartAndReadsCorrectedDataWithNaNKept)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    const QString service = QStringLiteral("org.vorm.VORM");
    TAutoHostFixture host;
    ASSERT_TRUE(SweepFirstChannelOnce(host, 201));
    TRange &range = *host.GetRange(0);
    // A point whose corrected S11 is not a number travels as one.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    range.StorePointRatios({{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {nan, 0.5}}, 2, 1);
    {
        TAutomationBus server(bus.Connect(QStringLiteral("server")));
        ASSERT_TRUE(server.Start(service));
        QDBusConnection client = bus.Connect(QStringLiteral("client"));
        // The interface is left empty, which D-Bus allows, so path and member name alone have to
        // pick the method.
        const auto call = [&](const char *path, const char *member, const QVariantList &args) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                service, QStringLiteral("/org/vorm/VORM/SCPI") + QLatin1String(path), QString(),
                QLatin1String(member));
            m.setArguments(args);
            return client.call(m, QDBus::BlockWithGui, 10000);
        };

        const QDBusMessage put = call("/SENSe1/FREQuency", "put_STARt", {150e6});
        ASSERT_EQ(put.type(), QDBusMessage::ReplyMessage) << qPrintable(put.errorMessage());
        // The client speaks hertz and the range holds megahertz: 150e6 put becomes 150 here, and
        // the get turns it back into 150e6.
        EXPECT_DOUBLE_EQ(range.MinFrequency, 150);
        // The lower-case path must reach the same node as the mixed-case one above.
        EXPECT_EQ(call("/sense1/frequency", "get_STARt", {}).arguments().value(0), QVariant(150e6));

        // The put rebuilt the list: sweep again, then read.
        ASSERT_TRUE(SweepFirstChannelOnce(host, 201));
        range.StorePointRatios({{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {nan, 0.5}}, 2, 1);
        const QDBusMessage r = call("/SENSe1/DATA", "get_CORData", {QStringLiteral("S11")});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << qPrintable(r.errorMessage());
        // The array arrives inside a variant and stays a QDBusArgument until it is streamed out,
        // hence the two unwrapping steps.
        const QDBusArgument arg =
            r.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
        EXPECT_EQ(arg.currentSignature(), QStringLiteral("ad"));
        QList<double> values;
        arg >> values;
        // 201 points with a real and an imaginary part each.
        ASSERT_EQ(values.size(), 402);
        for (int i = 0; i < 201; ++i) {
            const TComplex v = range.Point(i)->Corrected[0][0];
            if (i == 2) {
                // Point 2 fills places 4 and 5. NaN never equals itself, so it cannot go through
                // the comparison below.
                EXPECT_TRUE(std::isnan(values[4]));
                EXPECT_EQ(values[5], 0.5);
                continue;
            }
            EXPECT_EQ(values[2 * i], v.Re) << i;
            EXPECT_EQ(values[2 * i + 1], v.Im) << i;
        }
        const QDBusMessage bad = call("/SENSe1/DATA", "get_CORData", {QStringLiteral("S1")});
        EXPECT_EQ(bad.errorName(), QStringLiteral("org.vorm.VORM.Error.E800402DB"));
    }
    bus.Disconnect(QStringLiteral("server"));
    bus.Disconnect(QStringLiteral("client"));
}
