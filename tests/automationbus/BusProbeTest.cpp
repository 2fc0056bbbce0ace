// The probe of a bus before Qt connects to it, against a private dbus-daemon
// that answers or hangs (stopped), and against buses that go silent at each
// step of a connection.

#include "BusProbe.h"
#include "FakeBus.h"
#include "PrivateBus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(BusProbe, TellsABusThatHangsFromOneThatAnswersOrIsNotThere)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray address = bus.Address.toUtf8();
    // The same address with its path's slashes escaped, as an address may
    // give any byte.
    QByteArray escaped = address;
    escaped.replace('/', "%2f");
    const QByteArray none = "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("none")));
    struct TCase {
        const char *Name;
        QByteArray Addresses;
        bool Hangs, Silent;
    };
    const TCase cases[] = {
        {"it answers", address, false, false},
        {"it hangs", address, true, true},
        {"it hangs, its path escaped", escaped, true, true},
        {"nothing listens at the first address, the next hangs", none + ";" + address, true, true},
        {"nothing listens", none, true, false},
        {"nothing listens at a TCP address, the next hangs", "tcp:host=127.0.0.1,port=1;" + address,
         true, true},
        {"nothing listens at a TCP address, the next answers",
         "tcp:host=127.0.0.1,port=1;" + address, false, false},
    };
    for (const TCase &c : cases) {
        bus.Pause(c.Hangs);
        // An answer ends the wait at once; the bound is for a loaded machine.
        EXPECT_EQ(BusSilent(c.Addresses, c.Silent ? 300 : 10000), c.Silent) << c.Name;
    }
    bus.Pause(false);
}

// A bus that answers the start of a connection and then nothing is as
// silent as one that never answers, whatever kind of address names it.
TEST(BusProbe, ABusSilentAfterItsFirstAnswerIsSilent)
{
    struct TCase {
        const char *Name;
        TFakeBus::TMode Mode;
        bool Tcp;
    };
    const TCase cases[] = {
        {"it answers the first word of the authentication", TFakeBus::AnswersTheFirstWord, false},
        {"it answers the whole authentication, not the first call",
         TFakeBus::SilentAfterTheAuthentication, false},
        {"a TCP listener that never answers", TFakeBus::NeverAnswers, true},
        {"a TCP bus silent after the authentication", TFakeBus::SilentAfterTheAuthentication, true},
    };
    for (const TCase &c : cases) {
        TFakeBus bus(c.Mode, c.Tcp);
        ASSERT_TRUE(bus.Ok()) << c.Name;
        EXPECT_TRUE(BusSilent(bus.Address, 300)) << c.Name;
        // The probe reached the bus (a listener that never answers takes
        // no connection); on a loaded machine it may still be on its way.
        const int reached = c.Mode == TFakeBus::NeverAnswers ? 0 : 1;
        for (int i = 0; i < 1000 && bus.Connections() != reached; ++i)
            QThread::msleep(10);
        EXPECT_EQ(bus.Connections(), reached) << c.Name;
    }
}
