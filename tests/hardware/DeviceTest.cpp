/*
 * Tests the device settings object: what it reads from Setup.dat, what it writes back, how it
 * picks a model, and which scanner calls a change sets off. The fixture redirects the data folder
 * through XDG_DATA_HOME, so the file lives in a temporary folder, and a fake scanner stands behind
 * the global ScannerServices pointer. A test that needs stored settings writes the file before it
 * builds a TDevice, because they are read during construction. Failures to save reach the caller
 * as exceptions.
 */
#include "DeviceDM.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "ProgramGlobals.h"
#include "ScannerServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The public fields are the answers this fake gives, and its actions only append a name to Calls.
// Connect and Disconnect leave Connected untouched, so a test that needs another state sets it by
// hand.
class TFakeScanner : public TScannerServices
{
public:
    bool IsConnected() const override { return Connected; }
    std::uint32_t DeviceSerial() const override { return Serial; }
    QString GetDeviceSerialText() const override
    {
        return QStringLiteral("%1").arg(Serial, 8, 10, QLatin1Char('0'));
    }
    int BoardVersion() const override { return Board; }
    void Connect() override { Calls.push_back("Connect"); }
    void Disconnect() override { Calls.push_back("Disconnect"); }
    void Abort() override { Calls.push_back("Abort"); }
    void SetDeviceStandby(bool standby) override
    {
        Calls.push_back(standby ? "Standby" : "Wake");
    }
    bool IsIntegratorConnected() const override { return Integrator; }
    QByteArray IntegratorSerialText() const override { return IntegratorSerial; }

    bool Connected = false;
    std::uint32_t Serial = 0;
    int Board = 1;
    bool Integrator = false;
    QByteArray IntegratorSerial;
    std::vector<std::string> Calls;
};

class DeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        ScannerServices = &Scanner;
    }
    void TearDown() override
    {
        // These globals belong to the whole process: without the reset a later test would inherit
        // the command line's serial or a pointer to a destroyed fake.
        qputenv("XDG_DATA_HOME", FSavedXdg);
        ScannerServices = nullptr;
        SerialNumberSwitch = 0;
        SerialNumberSwitchSet = false;
    }

    QString SetupFile() const { return Data.path() + QStringLiteral("/VORM/System/Setup.dat"); }

    void WriteSetup(const QByteArray &text) const
    {
        QDir().mkpath(Data.path() + QStringLiteral("/VORM/System"));
        QFile f(SetupFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir Data;
    TFakeScanner Scanner;

private:
    QByteArray FSavedXdg;
};

} // namespace

// The fresh temporary folder holds no Setup.dat, so the values here are defaults. The saving test
// further down goes back to them to make its sections disappear.
TEST_F(DeviceTest, FirstStartWithoutSettings)
{
    TDevice device;
    EXPECT_TRUE(device.AutoDetect);
    EXPECT_FALSE(device.DemoMode);
    EXPECT_EQ(device.ModelIndex, 0);
    EXPECT_EQ(device.MinPoints, 2);
    EXPECT_EQ(device.MaxPoints, 100001);
    EXPECT_TRUE(device.RemoteUSBEnable);
    EXPECT_EQ(device.RemoteUSBServerAddress, QByteArray("127.0.0.1"));
    EXPECT_EQ(device.RemoteUSBServerPort, 3315);
}

TEST_F(DeviceTest, SettingsAreReadAsStored)
{
    struct Case
    {
        const char *setup;
        int modelIndex;
        int maxPoints;
        bool demo;
        bool autoDetect;
    };
    // The lock wins over a stored demo mode. Models 2 and 10 are limited to 16001 points, the
    // others here to 100001. For 42 and -1 the stored AutoDetect=0 is overruled as well, since
    // model 0 without detection would pin a model nobody chose.
    const Case cases[] = {
        {"[Common]\nDemoLocked=1\nDemoMode=1\n", 0, 100001, false, true}, // locked: no demo
        {"[Common]\nDemoMode=1\nAutoDetect=0\n", 0, 100001, true, false},
        {"[Common]\nModelIndex=2\n", 2, 16001, false, true},
        {"[Common]\nModelIndex=10\n", 10, 16001, false, true},
        {"[Common]\nModelIndex=16\nAutoDetect=0\n", 16, 100001, false, false},
        // An index outside the model table starts over with detection.
        {"[Common]\nModelIndex=42\nAutoDetect=0\n", 0, 100001, false, true},
        {"[Common]\nModelIndex=-1\nAutoDetect=0\n", 0, 100001, false, true},
    };
    for (const Case &c : cases) {
        WriteSetup(c.setup);
        TDevice device;
        EXPECT_EQ(device.ModelIndex, c.modelIndex) << c.setup;
        EXPECT_EQ(device.MaxPoints, c.maxPoints) << c.setup;
        EXPECT_EQ(device.DemoMode, c.demo) << c.setup;
        EXPECT_EQ(device.AutoDetect, c.autoDetect) << c.setup;
    }
}

TEST_F(DeviceTest, BridgeAddressAndSerialComeFromTheSettings)
{
    // The address key ends in a single s and has to be spelled this way, because that is the name
    // the settings are read by.
    WriteSetup("[Common]\nAnalyzerSerial=1234\n[RemoteUSB]\nRemoteUSBServerAddres=127.0.0.2\n"
               "RemoteUSBServerPort=4000\nRemoteUSBEnable=0\n");
    {
        TDevice device;
        EXPECT_EQ(device.AnalyzerSerial, 1234u);
        EXPECT_EQ(device.RemoteUSBServerAddress, QByteArray("127.0.0.2"));
        EXPECT_EQ(device.RemoteUSBServerPort, 4000);
        EXPECT_FALSE(device.RemoteUSBEnable);
    }
    // The command line's serial wins over the file's.
    SerialNumberSwitch = 77;
    SerialNumberSwitchSet = true;
    TDevice device;
    EXPECT_EQ(device.AnalyzerSerial, 77u);
}

TEST_F(DeviceTest, SavingDefaultsRemovesTheSectionsButKeepsOthers)
{
    // Stray is not one of the settings set back below; it sits in Common to show that the section
    // is deleted whole and not key by key.
    WriteSetup("[Common]\nModelIndex=5\nStray=1\n[RemoteUSB]\nRemoteUSBServerPort=1\n"
               "[ViewProperties]\nX=1\n");
    TDevice device;
    device.ModelIndex = 0;
    device.RemoteUSBServerPort = 3315;
    device.Save();
    TFastIni ini(SetupFile());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Common")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("RemoteUSB")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ViewProperties"), QStringLiteral("X"), {}),
              QStringLiteral("1"));

    device.DemoMode = true;
    // This lies above the signed 32-bit maximum of 2147483647, so it shows that the serial
    // survives the way to the file and back as an unsigned number.
    device.AnalyzerSerial = 0xFFFFFFF0u;
    device.RemoteUSBServerAddress = "127.0.0.5";
    device.Save();
    TDevice again;
    EXPECT_TRUE(again.DemoMode);
    EXPECT_EQ(again.AnalyzerSerial, 0xFFFFFFF0u);
    EXPECT_EQ(again.RemoteUSBServerAddress, QByteArray("127.0.0.5"));
}

TEST_F(DeviceTest, ModelIndexChangesAreSavedAndMarkedAcrossGroups)
{
    struct Case
    {
        int from, to;
        bool changed;
    };
    // 12 to 14 and 11 to 15 stay within a group, while 3 to 1 and 15 to 16 cross a border. A new
    // index alone does not set ModelChanged, yet it is saved in all four cases.
    const Case cases[] = {{12, 14, false}, {3, 1, true}, {15, 16, true}, {11, 15, false}};
    for (const Case &c : cases) {
        WriteSetup(QStringLiteral("[Common]\nModelIndex=%1\n").arg(c.from).toLatin1());
        TDevice device;
        const int maxPoints = device.MaxPoints;
        device.SetModelIndex(c.to);
        EXPECT_EQ(device.ModelChanged, c.changed) << c.from << "->" << c.to;
        EXPECT_EQ(device.MaxPoints, maxPoints) << "fixed until the next start";
        EXPECT_EQ(TFastIni(SetupFile()).ReadInteger(QStringLiteral("Common"),
                                                    QStringLiteral("ModelIndex"), -1),
                  c.to);
    }
    // The same index writes nothing.
    QFile::remove(SetupFile());
    // Without a file the index is already 0, so SetModelIndex(0) is no change.
    TDevice device;
    device.SetModelIndex(0);
    EXPECT_FALSE(QFile::exists(SetupFile()));
}

// A change that cannot be saved is not lost in silence: the caller hears
// which file failed and why, and the change holds for this run.
TEST_F(DeviceTest, AFailedSaveReportsTheFileAndTheReason)
{
    TDevice device;
    const QString system = Data.path() + QStringLiteral("/VORM/System");
    // The device was built above while the folder was still usable. Now a plain file takes the
    // folder's place, so creating Setup.dat below it fails with "Not a directory".
    QDir(system).removeRecursively();
    QFile blocker(system); // "System" is a file, not a folder
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString expected =
        QStringLiteral("Cannot create file \"%1\". Not a directory").arg(SetupFile());
    device.DemoMode = true;
    try {
        device.Save();
        ADD_FAILURE() << "the save reported success";
    } catch (const EFCreateError &e) {
        EXPECT_EQ(e.Message(), expected);
    }
    try {
        // The index and the mark are set even though the save throws, which the two checks after
        // the block rely on. A caller that catches the exception goes on with the new model.
        device.SetModelIndex(4);
        ADD_FAILURE() << "the save reported success";
    } catch (const EFCreateError &e) {
        EXPECT_EQ(e.Message(), expected);
    }
    EXPECT_EQ(device.ModelIndex, 4);
    EXPECT_TRUE(device.ModelChanged);

    // The home folder itself cannot be made.
    qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
    // The data home is now the path of a plain file, so VORM cannot be created inside it. The
    // message names that path and not the VORM folder below it.
    try {
        device.Save();
        ADD_FAILURE() << "the save reported success";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Can not create directory \"VORM\" inside home directory. "
                                 "Cannot create folder \"%1\". Not a directory")
                      .arg(blocker.fileName()));
    }
}

TEST_F(DeviceTest, SelectorButtonsAndCompatibility)
{
    TDevice device;
    // The argument is a selector type and not a model index: 8 gives index 0 and 3 gives index 9.
    // Choosing this way also turns detection off.
    device.SelectModelByType(8);
    EXPECT_FALSE(device.AutoDetect);
    EXPECT_EQ(device.ModelIndex, 0);
    device.SelectModelByType(3);
    EXPECT_EQ(device.ModelIndex, 9);

    device.ModelIndex = 3;
    // The check is not symmetric: with 3 selected, model 1 is refused, but with 1 selected, model
    // 3 is accepted. Detection lifts the restriction for the whole table.
    EXPECT_FALSE(device.IsCompatibleModel(1)) << "family 1, yet refused";
    device.ModelIndex = 1;
    EXPECT_TRUE(device.IsCompatibleModel(3));
    EXPECT_FALSE(device.IsCompatibleModel(0));
    device.AutoDetect = true;
    for (int i = 0; i < ModelCount; ++i)
        EXPECT_TRUE(device.IsCompatibleModel(i));

    device.SetUsbVendorChoice(2);
    // 4 is not accepted and leaves the earlier choice in place.
    device.SetUsbVendorChoice(4);
    EXPECT_EQ(device.UsbVendorChoice, 2u);
}

TEST_F(DeviceTest, AutoDetectAndSerialDriveTheConnection)
{
    TDevice device;
    device.AutoDetect = false;
    device.SetAutoDetect(true);
    EXPECT_EQ(Scanner.Calls, std::vector<std::string>{"Connect"});

    Scanner.Calls.clear();
    Scanner.Connected = true;
    Scanner.Serial = 55;
    device.SetAnalyzerSerial(55); // already the connected one
    EXPECT_TRUE(Scanner.Calls.empty());
    device.SetAnalyzerSerial(66); // another instrument is wanted
    // The order matters: the running work is aborted first, standby has to go out while the link
    // is still up, and only then is the link dropped and a new one sought.
    EXPECT_EQ(Scanner.Calls,
              (std::vector<std::string>{"Abort", "Standby", "Disconnect", "Connect"}));

    Scanner.Calls.clear();
    // Serial 0 is content with the instrument already connected, so the link is kept. While
    // disconnected, both changes of the wanted serial below start a Connect.
    device.SetAnalyzerSerial(0); // connected: nothing to do
    EXPECT_TRUE(Scanner.Calls.empty());
    Scanner.Connected = false;
    device.SetAnalyzerSerial(5);
    device.SetAnalyzerSerial(0);
    EXPECT_EQ(Scanner.Calls, (std::vector<std::string>{"Connect", "Connect"}));
}

TEST_F(DeviceTest, TextsAndIdentification)
{
    TDevice device;
    Scanner.Connected = true;
    Scanner.Serial = 1234;
    Scanner.Board = 2;
    EXPECT_EQ(device.GetIdentification(),
              QStringLiteral("BRISKO, MORAV T20, 00001234, ") + device.GetFileVersionText() +
                  QStringLiteral("/2.0"));
    EXPECT_EQ(device.GetFileVersionText().count(QLatin1Char('.')), 2);

    Scanner.Board = 3;
    device.ModelIndex = 3;
    EXPECT_EQ(device.GetHardwareRevision(), QStringLiteral("3.0"));
    device.ModelIndex = 7;
    EXPECT_EQ(device.GetHardwareRevision(), QStringLiteral("3.0"));
    EXPECT_EQ(device.GetModelName(), QStringLiteral("T25"));
    device.ModelIndex = 16;
    {
        // The window's title and the description speak the active language.
        TLangModule lang;
        LangModule = &lang;
        EXPECT_EQ(device.GetDescription(), QString::fromUtf8("БРИСКО V90K Векторный рефлектометр"));
        EXPECT_EQ(device.GetUsbProductString(),
                  QString::fromUtf8(" БРИСКО  V90K Векторный рефлектометр  0.25-26500 МГц"));
        device.ModelIndex = 5;
        EXPECT_EQ(device.GetDescription(), QString::fromUtf8("MORAV TD25 Векторный рефлектометр"));
        lang.SelectEnglishLanguage();
        EXPECT_EQ(device.GetDescription(), QStringLiteral("MORAV TD25 Vector Reflectometer"));
        device.ModelIndex = 16;
        EXPECT_EQ(device.GetDescription(), QStringLiteral("BRISKO V90K Vector Reflectometer"));
        EXPECT_EQ(device.GetUsbProductString(),
                  QStringLiteral(" BRISKO  V90K Vector Reflectometer  0.25-26500 MHz"));
        // The language module lives on the stack, so the global pointer is cleared before the
        // block ends.
        LangModule = nullptr;
    }
    // One past the last of the 18 rows: the name is empty, and the revision is 1.0 although the
    // board reports 3.
    device.ModelIndex = 18;
    EXPECT_EQ(device.GetModelName(), QString());
    EXPECT_EQ(device.GetHardwareRevision(), QStringLiteral("1.0"));

    Scanner.Integrator = true;
    Scanner.IntegratorSerial = "4321";
    // A connected integrator's serial takes the place of the scanner's 1234 and is padded to eight
    // digits in the same way.
    EXPECT_EQ(device.GetSerialText(), QStringLiteral("00004321"));
    device.AnalyzerSerial = 42;
    EXPECT_EQ(device.GetAnalyzerSerialText(), QStringLiteral("00000042"));
}

TEST(ModelTable, RowsAndIds)
{
    EXPECT_EQ(TDevice::GetModelCount(), 18);
    EXPECT_EQ(TDevice::GetBootProductId(17), 0x0086);
    EXPECT_EQ(TDevice::GetLoadedRevision(7), 0x0302);
    EXPECT_EQ(TDevice::GetAltProductId(0), 0x8014);
    EXPECT_EQ(TDevice::GetPartnerFirmwareName(9), QStringLiteral("DSP_T70_Universal"));
    EXPECT_EQ(TDevice::GetFirmwareName(9), QStringLiteral("DSPFirmwareT70"));
    for (int i = 0; i < ModelCount; ++i) {
        EXPECT_EQ(TDevice::GetBootVendorId(i), 0x2226);
        // Product ids are equal before and after loading in every row, so they alone cannot tell
        // the two states apart.
        EXPECT_EQ(TDevice::GetLoadedProductId(i), TDevice::GetBootProductId(i));
    }
}
