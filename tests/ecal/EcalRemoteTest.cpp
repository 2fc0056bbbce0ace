/*
 * Exercises the remote mode of a calibration module: the four-byte record holding its state time,
 * the cycle-time and layout setters, the registration that copies the module memory to a backup
 * file, and the loading of a calibration kit from that backup. Record and lookup functions are
 * called directly. The other tests go through the fixture: they call Cal, then check the module's
 * memory and write log, the texts and progress kept by Remote, and the files in the Backup folder.
 * Loading depends on an earlier registration, because it reads what that left on disk.
 */
#include "DeviceLimits.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "Numbers.h"
#include "RemoteFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

TEST(EcalRemoteRecordTest, StateTimeAndRecordBytes)
{
    // The cycle is N nominal state times plus Extra plus 0.16 s, and StateMs is the cycle divided
    // by N: for model 1, 5 x 2.0 + 0.5 + 0.16 = 10.66 s, so 2132 ms. The record is 0x55, the low
    // byte and the high byte of StateMs, then their checksum: 720 is 0x02D0, and 0x55 + 0xD0 +
    // 0x02 = 0x127, which folds to 0x28.
    struct Case {
        int Model;
        double Extra;
        int StateMs;
        std::array<std::uint8_t, 4> Record;
    } cases[] = {
        {0, 0.5, 720, {0x55, 0xD0, 0x02, 0x28}},  // N 3, 500 ms: cycle 2.16 s
        {1, 0.5, 2132, {0x55, 0x54, 0x08, 0xB1}}, // N 5, 2000 ms: cycle 10.66 s
        {3, 1.04, 800, {0x55, 0x20, 0x03, 0x78}}, // N 4, 500 ms: cycle 3.2 s
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RemoteStateTime(c.Model, c.Extra), c.StateMs) << c.Model;
        EXPECT_EQ(RemoteRecord(c.StateMs), c.Record) << c.Model;
    }
    // End-around carry: every overflow adds one.
    const std::uint8_t bytes[] = {0xFF, 0xFF, 0x01};
    // 0xFF + 0xFF = 0x1FE folds to 0xFF, and adding 0x01 gives 0x100, which folds to 0x01. A sum
    // that dropped its carries would give 0xFF here and 0xFE for the two bytes below.
    EXPECT_EQ(RemoteChecksum(bytes, 3), 0x01);
    EXPECT_EQ(RemoteChecksum(bytes, 2), 0xFF);
}

TEST(EcalRemoteRecordTest, ListLookupByDecimalSerial)
{
    // Section names are compared as decimal numbers: 123456 finds "00123456" despite the leading
    // zeros, and the lettered "QM123456" is passed over although it comes first. A section whose
    // ID is no usable model (23 or -1) is still returned, but with model -1.
    TFastIni list(QString{});
    list.WriteInteger(QStringLiteral("QM123456"), QStringLiteral("ID"), 1);
    list.WriteInteger(QStringLiteral("00123456"), QStringLiteral("ID"), 7);
    list.WriteInteger(QStringLiteral("777"), QStringLiteral("ID"), 23);
    list.WriteInteger(QStringLiteral("778"), QStringLiteral("ID"), -1);
    struct Case {
        std::uint32_t Serial;
        const char *Section;
        int Model;
    } cases[] = {{123456, "00123456", 7}, {777, "777", -1}, {778, "778", -1}, {99, "", -1}};
    for (const Case &c : cases) {
        // 42 is none of the expected results, so a lookup that left the model unset would be
        // noticed.
        int model = 42;
        EXPECT_EQ(FindRemoteModule(list, c.Serial, model), QString::fromLatin1(c.Section));
        EXPECT_EQ(model, c.Model) << c.Serial;
    }
}

TEST_F(EcalRemoteTest, CycleTimeSettersClampWriteTheRecordAndNotify)
{
    auto state = ConnectNumbered(1, "00000011");
    // The record takes the last four bytes of the module memory.
    const std::uint32_t recordAt = ModelMemorySize(1) - 4;
    EXPECT_DOUBLE_EQ(Cal->BaseCycleTime(), 10.0);
    EXPECT_NEAR(Cal->GetMeasureCycleTime(), 10.66, 1e-12);

    Changes = 0;
    Cal->SetMeasureCycleTime(1.0); // extra would be negative
    // 1.0 - 10.0 - 0.16 = -9.16 s of extra time is raised to the lower limit of 0.3 s, so the
    // cycle reads 10.46 s rather than the 1.0 s asked for.
    EXPECT_DOUBLE_EQ(Cal->ExtraCycleTime, 0.3);
    EXPECT_NEAR(Cal->GetMeasureCycleTime(), 10.46, 1e-12);
    EXPECT_EQ(Changes, 1);
    Look([&] {
        // 10.46 s over the 5 states of model 1 is 2092 ms.
        const auto r = RemoteRecord(2092);
        EXPECT_TRUE(std::equal(r.begin(), r.end(), state->Memory.begin() + recordAt));
        return 0;
    });

    Cal->SetExtraCycleTime(150);
    EXPECT_DOUBLE_EQ(Cal->ExtraCycleTime, 100);
    const std::size_t writes = Look([&] { return state->Writes.size(); });
    // Setting the value already held must neither write to the module nor notify, so Changes stays
    // at 2: one for each of the two real changes.
    Cal->SetExtraCycleTime(100);
    EXPECT_EQ(Look([&] { return state->Writes.size(); }), writes);
    EXPECT_EQ(Changes, 2);

    // A detected model takes over: 4 states of 800 ms.
    Cal->SetRemoteModel(3, 800);
    // The extra time is worked back from the detected state time: 4 x 0.8 = 3.2 s, less 4 x 0.5 s
    // and 0.16 s, leaves 1.04 s.
    EXPECT_TRUE(Cal->RemoteMode);
    EXPECT_EQ(Cal->RemoteStateCount(), 4);
    EXPECT_NEAR(Cal->ExtraCycleTime, 1.04, 1e-12);
    EXPECT_NEAR(Cal->GetMeasureCycleTime(), 3.2, 1e-12);
}

TEST_F(EcalRemoteTest, OldFirmwareOrNoModuleStoresTheValueWithoutWriting)
{
    Cal->SetMeasureCycleTime(5);
    EXPECT_EQ(Remote.Texts.value(0), "AutoCal Module not connected");
    Revision = 0x0105;
    auto state = ConnectNumbered(0, "00000012");
    // With firmware 0x0105 the setter still keeps the value, but the module's write log must stay
    // empty.
    Cal->SetExtraCycleTime(2);
    EXPECT_DOUBLE_EQ(Cal->ExtraCycleTime, 2);
    EXPECT_EQ(Look([&] { return state->Writes.size(); }), 0u);
    Cal->SetAutoCycleTime();
    EXPECT_EQ(Remote.Texts.back(), "AutoCal Module does not support the Remote Mode");
}

TEST_F(EcalRemoteTest, AutomaticCycleTimeFromTheActiveChannel)
{
    ConnectNumbered(0, "00000013");
    Remote.Active = Channel(1001, 100, 1100);
    Remote.Active->SetIFBandwidth(1000);
    // This analyzer takes 85 us a point: 3 x (1001 x 1.302 ms + 0.01) + 0.06
    // = 3.999906 s.
    ASSERT_DOUBLE_EQ(DeviceSynthTime(), 85e-6);
    // The result is kept to 0.01 s: 3.999906 becomes 4.00. The 30 points added below cost 3 x 30 x
    // 1.302 ms = 0.117 s, which leads to 4.12. Both figures hold only for the synthesizer time
    // asserted above.
    Cal->SetAutoCycleTime();
    EXPECT_DOUBLE_EQ(Cal->ExtraCycleTime, 4.0);
    Remote.Active->SetPointCount(1031); // 4.1172 s
    Cal->SetAutoCycleTime();
    EXPECT_DOUBLE_EQ(Cal->ExtraCycleTime, 4.12);
}

TEST_F(EcalRemoteTest, SingleWindowModeSetsTheLayout)
{
    struct Case {
        bool On;
        int Layout, After;
    } cases[] = {{true, 4, 0}, {false, 4, 4}, {false, 1, 3}, {true, 0, 0}};
    for (const Case &c : cases) {
        // Start from the opposite mode, so that each call is a real change.
        Cal->SingleWindowMode = !c.On;
        Remote.Layout = c.Layout;
        Cal->SetSingleWindowMode(c.On);
        // Switching on always ends in layout 0. Switching off keeps layout 4 but turns layout 1
        // into 3.
        EXPECT_EQ(Remote.Layout, c.After) << c.On << c.Layout;
    }
    Remote.Layout = 2;
    // The mode follows the layout here: layout 2 gives false and layout 0 gives true.
    EXPECT_FALSE(Cal->SyncSingleWindowMode());
    Remote.Layout = 0;
    EXPECT_TRUE(Cal->SyncSingleWindowMode());
}

TEST_F(EcalRemoteTest, RegistrationWritesRecordBackupAndListPerModel)
{
    // Model 7: 16 chunks, the second half from 0x100000.
    auto state = ConnectNumbered(7, "00000007");
    // Copying goes in chunks of 65536 bytes, so 16 chunks make the 1048576 bytes expected below,
    // and progress runs from 0 to 16 inclusive.
    Cal->EnableRemoteMode();
    const QByteArray seven = ReadAll(BackupName("00000007"));
    ASSERT_EQ(seven.size(), 1048576);
    // The words checked hold their own module address. File offset 0x80000 directly follows
    // 0x7FFFC but holds 0x100000, which shows that the gap between the two halves is left out of
    // the file.
    EXPECT_EQ(WordAt(seven, 0x7FFFC), 0x7FFFCu);
    EXPECT_EQ(WordAt(seven, 0x80000), 0x100000u);
    EXPECT_EQ(Remote.Progress.front(), std::make_pair(0, 16));
    EXPECT_EQ(Remote.Progress.back(), std::make_pair(16, 16));
    EXPECT_TRUE(Cal->RemoteMode);
    EXPECT_TRUE(Remote.FullMatrix);
    // The first module has to be gone and the search restarted before another can be connected.
    Layer.Unplug(Module);
    Cal->StartSearch();

    // Model 15: the whole memory, remote-mode record included; the list
    // keeps the module registered before.
    state = ConnectNumbered(15, "00000015");
    Cal->EnableRemoteMode();
    // Registering the same module again must not add a second section to the list or another file
    // to the folder.
    Cal->EnableRemoteMode();
    const QByteArray fifteen = ReadAll(BackupName("00000015"));
    ASSERT_EQ(fifteen.size(), 0x3F0000);
    const auto record = RemoteRecord(RemoteStateTime(15, 0.5));
    // The backup ends with the record, so the record has to be written to the module before its
    // memory is copied.
    EXPECT_EQ(fifteen.right(4), QByteArray(reinterpret_cast<const char *>(record.data()), 4));
    EXPECT_EQ(ListSections(), (QStringList{"00000007", "00000015"}));
    TFastIni list(MakeHomeFileName("Backup", "QKMList", ".dat", false));
    EXPECT_EQ(list.ReadInteger("00000015", "ID", -1), 15);
    // Two backups and the list; a temporary file left behind would make it four.
    EXPECT_EQ(QDir(GetHomeSubfolder("Backup", false)).entryList(QDir::Files).size(), 3);
}

TEST_F(EcalRemoteTest, UnsupportedModulesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        int Model;
        std::uint16_t Revision;
    } cases[] = {{9, 0x0200}, {13, 0x0300}, {0, 0x0105}};
    for (const Case &c : cases) {
        Revision = c.Revision;
        auto state = ConnectNumbered(c.Model, "00000099");
        Cal->EnableRemoteMode();
        EXPECT_EQ(Remote.Texts.back(), "AutoCal Module does not support the Remote Mode");
        EXPECT_EQ(Look([&] { return state->Writes.size(); }), 0u) << c.Model;
        EXPECT_FALSE(QFile::exists(BackupName("00000099"))) << c.Model;
        Layer.Unplug(Module);
        Cal->StartSearch();
    }
    // No module is connected from here on, which gives a different text; a direct backup call also
    // fails without creating a file.
    Cal->EnableRemoteMode();
    EXPECT_EQ(Remote.Texts.back(), "AutoCal Module not connected");
    EXPECT_FALSE(Cal->RemoteMode);
    EXPECT_FALSE(Cal->BackupModuleMemory(BackupName("00000099")));
    EXPECT_FALSE(QFile::exists(BackupName("00000099")));
}

TEST_F(EcalRemoteTest, AFailedCopyKeepsTheOldBackupAndStopsTheRegistration)
{
    auto state = ConnectNumbered(3, "00000003");
    Cal->EnableRemoteMode();
    const QByteArray before = ReadAll(BackupName("00000003"));
    ASSERT_EQ(before.size(), 63 * 65536);
    // The first registration left the list, the mode and the full matrix set. They are undone so
    // that the checks at the end can only see what the failing second run does.
    QFile::remove(MakeHomeFileName("Backup", "QKMList", ".dat", false));
    Cal->RemoteMode = false;
    Remote.FullMatrix = false;

    Look([&] {
        state->Memory[0x10] ^= 0xFF; // would show in a new backup
        // The read fails 100 bytes into the sixth of 63 chunks. The byte changed above lies in the
        // first chunk and has been read by then, so a copy written straight over the old backup
        // would differ from it.
        state->FailReadAt = 5 * 65536 + 100;
        return 0;
    });
    Cal->EnableRemoteMode();
    EXPECT_EQ(Remote.Texts.back(), "AutoCal Module Read Error");
    EXPECT_EQ(ReadAll(BackupName("00000003")), before);
    // Neither a partial copy nor a new list may remain: the list is written only after the copy
    // has succeeded.
    EXPECT_EQ(QDir(GetHomeSubfolder("Backup", false)).entryList(QDir::Files),
              QStringList{"00000003.qkm"});
    EXPECT_FALSE(Cal->RemoteMode);
    EXPECT_FALSE(Remote.FullMatrix);
}

class EcalBackupLoadTest : public EcalRemoteTest
{
protected:
    bool Load(int model, const char *serial, int orientation, double startMHz = 1)
    {
        // Texts are cleared first, so that value(0) is the first message of this load.
        Remote.Texts.clear();
        return Cal->LoadRemoteCharacterization(model, serial, orientation,
                                               Channel(11, startMHz, 1000));
    }
};

TEST_F(EcalBackupLoadTest, FactorySetOfTheOrientedPortFillsTheKit)
{
    Register(1, "00123456");
    for (int orientation : {0, 1}) {
        ASSERT_TRUE(Load(1, "00123456", orientation));
        TCalKit *kit = CalKitsModule->Kits->ModuleKit;
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->Name, "QK902T No00123456");
        // The code doubles as the index into kitSlots; code 3 goes to kit slot 5, the others keep
        // their number.
        const int codes[5] = {0, 1, 2, 3, 4}, kitSlots[5] = {0, 1, 2, 5, 4};
        for (int c : codes) {
            // The module port is passed as a bit mask: orientation 0 gives 1 and orientation 1
            // gives 2, so the two rounds expect different blocks.
            const int block = TECal::OnePortBlockIndex(1, 1 << orientation, c);
            const TFixtParam &data = kit->Std(kitSlots[c])->Data;
            ASSERT_EQ(data.ValidCount(), 9);
            for (int k = 0; k < 9; ++k)
                ExpectClose(data.S11[std::size_t(k)], ValueOf(block, k));
        }
    }
    EXPECT_TRUE(Remote.Texts.isEmpty());
}

TEST_F(EcalBackupLoadTest, RangeTestHasNoTolerance)
{
    Register(2, "00000002", 2e6);
    // The characterization starts at 2 MHz. A channel starting exactly there loads, while one
    // starting 1 Hz lower is refused.
    EXPECT_TRUE(Load(2, "00000002", 0, 2.0));
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit->Std(0)->OffsetZ0, 75.0);
    // Removing the kit of the successful load lets the null check below prove that the refused
    // load made none.
    CalKitsModule->Kits->RemoveModuleKit();
    EXPECT_FALSE(Load(2, "00000002", 0, 1.999999));
    EXPECT_EQ(Remote.Texts.value(0), "Frequency Range Exceeds the QKM Characterization");
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
}

TEST_F(EcalBackupLoadTest, DamagedOrMissingBackupsFail)
{
    Register(0, "00000100");
    const QString name = BackupName("00000100");
    const QByteArray good = ReadAll(name);
    std::uint32_t size = 0;
    // For this model an address in the module is also the offset in the backup file, so base
    // locates the first set there.
    const std::uint32_t base = ModelMemoryRegion(0, 0, size);
    struct Case {
        const char *What;
        QByteArray Bytes;
    } cases[] = {
        {"header", QByteArray(good).replace(64, 1, "X")},
        {"set header", QByteArray(good).replace(int(base) + 90, 1, "\x7f")},
        {"block", QByteArray(good).replace(int(base) + 302 + 10, 1, "\x01")},
        {"cut in a block", good.left(int(base) + 302 + 60)},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        QFile f(name);
        // Truncating matters for the shorter cases: without it the tail of the previous contents
        // would stay in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        EXPECT_FALSE(Load(0, "00000100", 0)) << c.What;
        EXPECT_EQ(Remote.Texts.value(0), "QKM Error") << c.What;
    }
    // This serial was never registered, and it ends with the same text as a damaged file.
    EXPECT_FALSE(Load(0, "00000404", 0));
    EXPECT_EQ(Remote.Texts.value(0), "QKM Error");
}

} // namespace
