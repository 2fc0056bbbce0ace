// The probe of a bus before Qt connects to it, against a private dbus-daemon
// that answers or hangs (stopped), and against buses that go silent at each
// step of a connection; the session bus it asks when no address is given.

#include "BusProbe.h"
#include "FakeBus.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// With no address given, the session bus is the socket "bus" in the runtime
// folder where the bus library would take it: a socket of the user's own,
// not a link to one, named by an address the library reads back.
TEST(BusProbe, TheRuntimeBusIsTakenWhereTheLibraryTakesIt)
{
    struct TSaved {
        const char *Name;
        QByteArray Value;
        bool Set;
        explicit TSaved(const char *name)
            : Name(name), Value(qgetenv(name)), Set(qEnvironmentVariableIsSet(name))
        {
        }
        ~TSaved()
        {
            if (Set)
                qputenv(Name, Value);
            else
                qunsetenv(Name);
        }
    };
    const TSaved address("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    enum TThere { Socket, PlainFile, LinkToASocket, SomeoneElsesSocket };
    struct TCase {
        const char *Name;
        const char *Folder;
        TThere There;
        const char *Escaped; // the address's end, where the bus is taken
    };
    const TCase cases[] = {
        {"a socket", "run", Socket, "/run/bus"},
        {"a socket, a space and a comma in the folder's name", "run time,1", Socket,
         "/run%20time%2C1/bus"},
        {"a plain file", "run", PlainFile, nullptr},
        {"a link to a socket", "run", LinkToASocket, nullptr},
        {"someone else's socket", "run", SomeoneElsesSocket, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8(c.Folder)));
        const QString folder = dir.filePath(QString::fromUtf8(c.Folder));
        const QString bus = folder + QStringLiteral("/bus");
        // A silent bus: only a connection that reached it and passed the
        // authentication is still waiting when the probe gives up.
        const bool socketThere = c.There == Socket || c.There == SomeoneElsesSocket;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        TFakeBus fake(TFakeBus::SilentAfterTheAuthentication, false, {},
                      socketThere ? bus : elsewhere);
        ASSERT_TRUE(fake.Ok());
        if (c.There == PlainFile) {
            QFile file(bus);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else if (c.There == LinkToASocket) {
            ASSERT_TRUE(QFile::link(elsewhere, bus));
        } else if (c.There == SomeoneElsesSocket &&
                   ::lchown(QFile::encodeName(bus).constData(), ::getuid() + 1, ::getgid()) != 0) {
            continue; // only root gives a file away
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QByteArray found = SessionBusAddresses();
        if (!c.Escaped) {
            EXPECT_STREQ(found.constData(), "autolaunch:");
            continue;
        }
        EXPECT_TRUE(found.startsWith("unix:path=")) << found.constData();
        EXPECT_TRUE(found.endsWith(c.Escaped)) << found.constData();
        EXPECT_TRUE(BusSilent(found, 300)) << found.constData();
        for (int i = 0; i < 1000 && fake.Connections() != 1; ++i)
            QThread::msleep(10);
        EXPECT_EQ(fake.Connections(), 1);
    }
}
