// The dormant second-analyzer link: its settings section read and written
// back with only what differs from the defaults, the command log's cut,
// the peer error reduced to one word, and commands that do nothing while
// the link is not connected.

#include "IntegratorUnit.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Declare it before any TIntegrator in a test: locals are destroyed in reverse order, so the link
// goes first and the temporary directory is still there for whatever it writes on the way out.
struct THome {
    THome() { qputenv("XDG_DATA_HOME", Dir.path().toUtf8()); }
    QTemporaryDir Dir;
};

} // namespace

TEST(Integrator, SettingsKeepOnlyWhatDiffersAndEveryScriptLine)
{
    THome home;
    {
        // No call here saves the settings, so the file read below depends on this link being
        // destroyed at the end of the inner scope.
        TIntegrator link;
        EXPECT_EQ(link.ResourceName, TIntegrator::DefaultResourceName());
        EXPECT_EQ(link.VisaTimeout, 10000);
        EXPECT_EQ(link.ReplyTimeout, 20);
        EXPECT_TRUE(link.InitScript.isEmpty());
        EXPECT_EQ(link.LastErrorText(), "0,\"No Error\"");
        link.ReplyTimeout = 50;
        link.InitScript = {QStringLiteral("*RST"), QString(), QStringLiteral("FORM:DATA REAL")};
    }
    const TFastIni ini(GetSettingsFileName());
    QStringList keys;
    ini.ReadSection(QStringLiteral("Integrator"), keys);
    // VisaTimeout and ResourceName keep their defaults and get no key. The blank script line is
    // dropped and the rest numbered without a gap, so the third line becomes InitScriptItem1.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("ReplayTimeout"), QStringLiteral("InitScriptItem0"),
                                 QStringLiteral("InitScriptItem1")}));
    TIntegrator again;
    EXPECT_EQ(again.ReplyTimeout, 50);
    EXPECT_EQ(again.InitScript, (QStringList{QStringLiteral("*RST"), QStringLiteral("FORM:DATA REAL")}));
}

TEST(Integrator, DormantLinkLogAndPeerErrors)
{
    THome home;
    TIntegrator link;
    EXPECT_FALSE(link.IsConnected());
    link.SendCommand(QStringLiteral(":SERV:PORT:DAC 0"));
    EXPECT_EQ(link.Query(QStringLiteral("*IDN?")), QString());
    link.Pause();
    EXPECT_FALSE(link.Paused);
    EXPECT_TRUE(link.Messages.isEmpty());

    // 70 characters are cut to the first 64 plus " ...", while the empty message adds no entry.
    const QString line(70, QLatin1Char('x'));
    link.AddMessage(line);
    link.AddMessage(QString());
    link.AddMessage(QStringLiteral("short"));
    EXPECT_EQ(link.Messages, (QStringList{QString(64, QLatin1Char('x')) + QStringLiteral(" ..."),
                                          QStringLiteral("short")}));

    int fired = 0;
    link.OnError = [&](int) { ++fired; };
    // Pushing only queues the error; OnPeerError takes it out, logs the full text and fires
    // OnError once.
    link.PushPeerError(-113, QStringLiteral("Undefined header"));
    link.OnPeerError();
    EXPECT_EQ(link.LastErrorText(), "-113,\"Undefined\"");
    EXPECT_EQ(link.Messages.last(), "-113,\"Undefined header\"");
    EXPECT_EQ(fired, 1);
    link.OnPeerError(); // nothing queued
    EXPECT_EQ(fired, 1);

    // These indexes throw even with no link connected.
    for (int standard : {-1, 7})
        EXPECT_THROW(link.MeasureSystemCalStandard(standard), EAbort) << standard;
    EXPECT_NO_THROW(link.MeasureUserCalStandard(3, false));
}
