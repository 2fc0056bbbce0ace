// The probe of a bus before the bus library connects to it, against a
// private dbus-daemon that answers or hangs (stopped).

#include "BusProbe.h"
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
        // The bus library goes where the probe cannot follow.
        {"an address of another kind first", "tcp:host=127.0.0.1,port=1;" + address, true, false},
    };
    for (const TCase &c : cases) {
        bus.Pause(c.Hangs);
        // An answer ends the wait at once; the bound is for a loaded machine.
        EXPECT_EQ(BusSilent(c.Addresses, c.Silent ? 300 : 10000), c.Silent) << c.Name;
    }
    bus.Pause(false);
}
