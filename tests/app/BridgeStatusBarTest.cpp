// The main window of a program in bridge mode whose bridge is not there: the
// status bar names the bridge it waits for, and shows the instrument ready
// once that bridge comes up with the demo emulation as its instrument.

#include "BridgedDemo.h"
#include "FreePort.h"
#include "ProgramFixture.h"

#include <QLabel>

namespace
{

class BridgeStatusBar : public TProgramTest
{
protected:
    QString ExtraSettings() const override
    {
        // The last line of a key counts: this one ends demo mode.
        return QStringLiteral("DemoMode=0\r\nModelIndex=0\r\n[RemoteUSB]\r\nRemoteUSBEnable=1\r\n"
                              "RemoteUSBServerAddres=127.0.0.1\r\nRemoteUSBServerPort=%1\r\n")
            .arg(BridgePort);
    }
    QString Ready() const { return Form->StatusItem(QStringLiteral("lbReady")).Label->text(); }
    void Picture(const char *name)
    {
        EXPECT_TRUE(Form->grab().save(QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name)));
    }

    const std::uint16_t BridgePort = FreePort();
};

} // namespace

TEST_F(BridgeStatusBar, NamesTheMissingBridgeAndShowsReadyWhenItComes)
{
    const QString waiting =
        Translate(QStringLiteral("No Bridge")) + QStringLiteral(" 127.0.0.1:%1").arg(BridgePort);
    ASSERT_TRUE(PumpUntil([&] { return Ready() == waiting; }, 30000)) << Ready().toStdString();
    EXPECT_EQ(Form->StatusItem(QStringLiteral("lbReady")).Label->property("color").toInt(),
              TMainFrm::WarningColor);
    Picture("BridgeStatusBar-NoBridge.png");

    TBridgedDemo bridge;
    bridge.Start(BridgePort);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsReady(); }, 60000)) << Ready().toStdString();
    EXPECT_EQ(Ready(), Translate(QStringLiteral("Ready")));
    Picture("BridgeStatusBar-Ready.png");
}
