// The program's automation server: its service file, its switch, its bus
// name as the main window sees it, and the operator's close while clients
// hold objects.

#include "AutomationServer.h"
#include "AutoBusRegistration.h"
#include "AutomationBus.h"
#include "FileSizeLimit.h"
#include "PrivateBus.h"
#include "ProgramFixture.h"

#include <QFile>

TEST(AutomationServer, TheSwitchIsAWordOfItsOwn)
{
    const struct {
        QStringList Line;
        bool On;
    } cases[] = {
        {{"/opt/VORM", "/Automation"}, true},
        {{"/opt/VORM", "-automation", "-Conf=2"}, true},
        {{"/opt/Automation/VORM"}, false},
        {{"/opt/VORM", "/AutomationX"}, false},
    };
    for (const auto &c : cases) {
        ParseCommandLine(c.Line);
        EXPECT_EQ(AutomationSwitch, c.On) << c.Line.join(' ').toStdString();
    }
    ParseCommandLine({QStringLiteral("VORM")});
}

TEST(AutomationServer, RegistrationWritesAndRemovesTheServiceFile)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString services = data.path() + QStringLiteral("/dbus-1/services/");
    const auto read = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QString error;
    ASSERT_TRUE(RegisterAutomationService(0, QStringLiteral("/opt/vorm/bin/VORM"), error));
    EXPECT_EQ(read(services + QStringLiteral("org.vorm.VORM.service")),
              "[D-BUS Service]\nName=org.vorm.VORM\nExec=/opt/vorm/bin/VORM /Automation\n");
    // A configuration has a name of its own; a path with spaces is quoted.
    ASSERT_TRUE(RegisterAutomationService(3, QStringLiteral("/opt/my \"vorm\"/VORM"), error));
    EXPECT_EQ(read(services + QStringLiteral("org.vorm.VORM.Conf3.service")),
              "[D-BUS Service]\nName=org.vorm.VORM.Conf3\n"
              "Exec=\"/opt/my \\\"vorm\\\"/VORM\" -Conf=3 /Automation\n");
    EXPECT_FALSE(RegisterAutomationService(0, QStringLiteral("VORM"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("not absolute")));
    // A disk that fills up part-way keeps the registered file whole and
    // says which file and why.
    const QString conf3 = services + QStringLiteral("org.vorm.VORM.Conf3.service");
    const QByteArray registered = read(conf3);
    UnderFileSizeLimit(16, [&] {
        EXPECT_FALSE(RegisterAutomationService(3, QStringLiteral("/opt/other/VORM"), error));
    });
    EXPECT_TRUE(error.contains(conf3) && error.contains(QStringLiteral("File too large")))
        << error.toStdString();
    EXPECT_EQ(read(conf3), registered);

    // The switches: exit 0 and the file gone, twice.
    for (int i = 0; i < 2; ++i) {
        ParseCommandLine({QStringLiteral("/opt/VORM"), QStringLiteral("-Conf=3"),
                          QStringLiteral("/UNREGSERVER")});
        EXPECT_EQ(RegisterAutomationServer({QStringLiteral("/opt/VORM"), QStringLiteral("-Conf=3"),
                                            QStringLiteral("/UNREGSERVER")}),
                  0);
        EXPECT_FALSE(QFile::exists(services + QStringLiteral("org.vorm.VORM.Conf3.service")));
    }
    EXPECT_TRUE(QFile::exists(services + QStringLiteral("org.vorm.VORM.service")));
    // A folder that cannot be made: exit 1.
    ParseCommandLine({QStringLiteral("VORM")});
    QFile::remove(services + QStringLiteral("org.vorm.VORM.service"));
    QDir(services).removeRecursively();
    QFile blocker(services.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(RegisterAutomationServer({QStringLiteral("VORM"), QStringLiteral("/REGSERVER")}), 1);
}

namespace
{
// The program's session bus is a private one, the same for every test:
// the process connects to its session bus once.
class AutomationProgram : public TProgramTest
{
protected:
    static void SetUpTestSuite() { StartSuiteBus(); }
    static void TearDownTestSuite() { StopSuiteBus(); }
    void SetUp() override
    {
        ASSERT_TRUE(SuiteBus()->Ok());
        qputenv("DBUS_SESSION_BUS_ADDRESS", SuiteBus()->Address.toUtf8());
        TProgramTest::SetUp();
    }
};
} // namespace

TEST_F(AutomationProgram, TheWindowKnowsTheNameAndAsksBeforeClosingOnClients)
{
    EXPECT_FALSE(Form->IsAutomationRegistered());
    CreateAutomationServer();
    ASSERT_NE(AutomationBus, nullptr);
    // The name waits for the window's start and the instrument's first
    // answer: a client's first call finds the channels and the final NAME.
    if (!Form->IsStarted()) {
        EXPECT_FALSE(Form->IsAutomationRegistered());
    }
    EXPECT_TRUE(PumpUntil([this] { return Form->IsAutomationRegistered(); }, 60000));
    EXPECT_TRUE(Form->IsStarted());

    // A client's object: the operator's close asks, No keeps the window.
    const QString path = AutomationBus->Register(TAutoRef(FindInterface("IVORM")->Create()),
                                                 QStringLiteral(":1.99"));
    EXPECT_TRUE(path.startsWith(QStringLiteral("/org/vorm/VORM/obj/")));
    Form->close();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Buttons, mbYesNo);
    EXPECT_EQ(Boxes[0].DefaultAnswer, idNo);
    EXPECT_FALSE(ProgramClosing);
    EXPECT_TRUE(Form->isVisible());

    DestroyAutomationServer();
    EXPECT_FALSE(Form->IsAutomationRegistered());
    EXPECT_EQ(Form->ConfirmOperatorClose, nullptr);
}

TEST_F(AutomationProgram, ACommandClosesWithoutAsking)
{
    CreateAutomationServer();
    ASSERT_NE(AutomationBus, nullptr);
    AutomationBus->Register(TAutoRef(FindInterface("IT20")->Create()), QStringLiteral(":1.98"));
    Form->CloseProgram();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(ProgramClosing);
    DestroyAutomationServer();
}
