/*
 * Answers questions about an analyzer model from two tables that share one index, and reads and
 * writes the settings that choose the model and the way to reach it. The constructor loads the
 * settings first and derives the point limit from the index they give. A change of model is saved
 * at once, while the other setters change memory only and leave saving to a caller of
 * SaveSettings; two of them also work the link through ScannerServices. Static lookups by index
 * fall back to row 0 for an index outside the table, whereas the configured model's names and
 * titles then come back empty.
 */
#include "DeviceDM.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "ProgramGlobals.h"
#include "ProgramVersion.h"
#include "ScannerServices.h"
#include "SettingsWriters.h"
#include "UnreadFiles.h"
#include "UnreadValues.h"

#include <QCoreApplication>
#include <QFileInfo>

TDevice *Device = nullptr;
// Stays null until other code sets it, so the methods here that use it test it first and have an
// answer without it.
TScannerServices *ScannerServices = nullptr;

// Boot and loaded state share vendor and product id, so only the revision tells them apart: the
// first row shows 0x0100 before its firmware is loaded and 0x0101 after.
#define MODEL(product, boot, loaded, fw, partner, universal, family)                               \
    {0x2226, product, boot, 0x2226, product, loaded, fw, partner, universal, family}

// The position of a row is the model index, which settings files store, so rows must keep their
// places. Product ids repeat (0x0018 serves 1, 3 and 11 to 16) and the revision separates most of
// these; rows 1 and 3 are equal in every field, so ids alone cannot tell those two models apart.
const TModelInfo ModelTable[ModelCount] = {
    MODEL(0x0014, 0x0100, 0x0101, "DSPFirmwareT20", "DSPFirmwareT20", "DSPFirmwareT20", 0),
    MODEL(0x0018, 0x0100, 0x0101, "DSPFirmwareT50", "DSPFirmwareT50", "DSPFirmwareT50", 1),
    MODEL(0x0030, 0x0100, 0x0101, "DSPFirmwareTD10", "DSPFirmwareTD10_Ksw", "DSPFirmwareTD10", 2),
    MODEL(0x0018, 0x0100, 0x0101, "DSPFirmwareT50", "DSPFirmwareT50", "DSPFirmwareT50", 1),
    MODEL(0x0033, 0x0100, 0x0101, "DSPFirmwareTD70v1", "DSPFirmwareTD70v1", "DSPFirmwareTD70v1", 3),
    MODEL(0x0034, 0x0100, 0x0101, "DSPFirmwareTD25", "DSPFirmwareTD25_Ksw", "DSPFirmwareTD25", 4),
    MODEL(0x0034, 0x0200, 0x0201, "DSPFirmwareT25v1", "DSPFirmwareT25v1", "DSPFirmwareT25v1", 4),
    MODEL(0x0034, 0x0300, 0x0302, "DSP_T25v2_Universal", "DSP_T25v2_Universal",
          "DSP_T25v2_Universal", 4),
    MODEL(0x0033, 0x0200, 0x0201, "DSPFirmwareTD70v2", "DSPFirmwareTD70v2", "DSPFirmwareTD70v2", 3),
    MODEL(0x0033, 0x0300, 0x0302, "DSPFirmwareT70", "DSP_T70_Universal", "DSP_T70_Universal", 3),
    MODEL(0x0030, 0x0200, 0x0201, "DSPFirmwareTD15", "DSPFirmwareTD15_Ksw", "DSPFirmwareTD15", 5),
    MODEL(0x0018, 0x0200, 0x0202, "DSPFirmwareT55", "DSP_T55v2_Universal", "DSP_T55v2_Universal", 6),
    MODEL(0x0018, 0x0300, 0x0302, "DSPFirmwareTD55", "DSP_T55v2_Universal", "DSP_T55v2_Universal",
          6),
    MODEL(0x0018, 0x0400, 0x0402, "DSPFirmwareT55v2", "DSP_T55v2_Universal", "DSP_T55v2_Universal",
          6),
    MODEL(0x0018, 0x0500, 0x0502, "DSPFirmwareTD55v2", "DSP_T55v2_Universal",
          "DSP_T55v2_Universal", 6),
    MODEL(0x0018, 0x0600, 0x0602, "DSP_T55v2_Universal", "DSP_T55v2_Universal",
          "DSP_T55v2_Universal", 6),
    MODEL(0x0018, 0x0700, 0x0701, "DSP_T80v1", "DSP_T80v1", "DSP_T80v1", 7),
    MODEL(0x0086, 0x0100, 0x0101, "DSP_T15v1_Universal", "DSP_T15v1_Universal",
          "DSP_T15v1_Universal", 7),
};
#undef MODEL

namespace {

struct TModelTexts
{
    const char *Name;
    const char *Brand;
    // What leads the description, before "Vector Reflectometer"; null: the
    // maker's name, a blank and the brand.
    const char *Description;
    const char *TitleModel;
    // The frequency range in MHz, without the unit; GetUsbProductString adds that in the active
    // language.
    const char *TitleRange;
    const char *Revision; // null: the board version, then ".0"
};

// Runs parallel to ModelTable: row n of both describes model n, so a row added or moved in one
// must be added or moved in the other.
const TModelTexts ModelTexts[ModelCount] = {
    {"T20", "MORAV T20", "MORAV T20", "MORAV T20", "85-5400", nullptr},
    {"T50", "MORAV T50", "MORAV T50", "MORAV T50", "85-14000", nullptr},
    {"TD10", "TD10", "TD10", "TD10", "1-500", "1.0"},
    {"T60", "MORAV T60", "MORAV T60", "MORAV T60", "85-16000", nullptr},
    {"TD70", "TD70", "TD70", "TD70", "47-18000", "1.0"},
    {"TD25", "TD25", "MORAV TD25", "TD25", "1-6000", "1.0"},
    {"T25", "T25", "MORAV T25", "T25", "1-6000", "2.0"},
    {"T25", "T25", "MORAV T25", "T25", "1-6000", "3.0"},
    {"TD70", "TD70", "TD70", "TD70", "1-18000", "2.0"},
    {"T70", "T70", "T70", "T70", "1-18000", "3.0"},
    {"TD15", "TD15", "TD15", "TD15", "1-1000", "1.0"},
    {"T51", "MORAV T55", "MORAV T55", "MORAV T55", "85-15000", "1.0"},
    {"TD55", "MORAV TD55", "MORAV TD55", "MORAV TD55", "85-15000", "1.0"},
    {"T51", "MORAV T55", "MORAV T55", "MORAV T55", "85-15000", "2.0"},
    {"TD55", "MORAV TD55", "MORAV TD55", "MORAV TD55", "85-15000", "2.0"},
    {"T51", "MORAV T55", "MORAV T55", "MORAV T55", "85-15000", "3.0"},
    {"V90K", "V90K", nullptr, "V90K", "0.25-26500", "1.0"},
    {"TM95", "TM95", nullptr, "TM95", "0.25-26500", "1.0"},
};

bool ValidIndex(int index) { return index >= 0 && index < ModelCount; }

// Never reads outside the table, but hides a wrong index. Where one must be refused, ValidIndex
// has to be asked first, as IsCompatibleModel does.
const TModelInfo &Row(int index) { return ModelTable[ValidIndex(index) ? index : 0]; }

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

const QString Common = QStringLiteral("Common");
const QString RemoteUSB = QStringLiteral("RemoteUSB");
// The key's spelling is what existing settings files hold.
const QString ServerAddressKey = QStringLiteral("RemoteUSBServerAddres");

// Pads with zeros on the left, 1234 giving "00001234"; a number of nine or ten digits is not cut.
QString EightDigits(std::uint32_t n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

} // namespace

TDevice::TDevice()
{
    LoadSettings();
    // Has to follow LoadSettings, since it depends on the index read there: models 2 and 10 get
    // the lower limit.
    MaxPoints = (ModelIndex == 2 || ModelIndex == 10) ? 16001 : 100001;
}

void TDevice::LoadSettings()
{
    // A serial given on the command line wins, with or without a settings
    // file.
    if (SerialNumberSwitchSet)
        AnalyzerSerial = static_cast<std::uint32_t>(SerialNumberSwitch);
    QString path;
    try {
        path = GetHomeDirectory() + QStringLiteral("System/Setup.dat");
    } catch (const std::exception &) {
        // Without a home folder there is no file to read, so the defaults stay, along with a
        // serial from the command line, which is why that was stored before this point.
        return;
    }
    NameCopyOfMissingFile(path);
    // No file there leaves the defaults. One that is there but cannot be
    // read, or cannot be reached (a folder on its path that the user may
    // not search), is not taken for absent: the start ends, naming it.
    TFastIni ini(path);
    // Nor is a file behind a folder that is a link to nothing (a drive that
    // is not mounted).
    if (!QFileInfo::exists(path)) {
        // exists() is false both for a file that is absent and for one that cannot be reached. An
        // empty reason means plainly absent, and loading goes on with the defaults; otherwise the
        // exception leaves the constructor too, as it is thrown outside the try below.
        const QString reason = UnreachableFolderReason(QFileInfo(path).path());
        if (!reason.isEmpty())
            throw EFileOpenFailure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason),
                                   path, reason);
    }
    ini.NoteIfUnread();
    // The values are assigned one by one, so an exception part way keeps those already read and
    // leaves the later ones as they were.
    try {
        AutoDetect = ReadSettingBool(ini, Common, QStringLiteral("AutoDetect"), AutoDetect);
        DemoMode = ReadSettingBool(ini, Common, QStringLiteral("DemoMode"), DemoMode);
        DemoLocked = ReadSettingBool(ini, Common, QStringLiteral("DemoLocked"), DemoLocked);
        // Has to follow both reads: the lock wins over a stored DemoMode of true.
        if (DemoLocked)
            DemoMode = false;
        if (!SerialNumberSwitchSet)
            AnalyzerSerial = static_cast<std::uint32_t>(
                ReadSettingInteger(ini, Common, QStringLiteral("AnalyzerSerial"), 0));
        ModelIndex = ReadSettingInteger(ini, Common, QStringLiteral("ModelIndex"), ModelIndex);
        // An index no table has a row for: start over with detection.
        if (!ValidIndex(ModelIndex)) {
            // Comes after AutoDetect was read, so that it overrides the stored value: an index of
            // 18 gives model 0 with detection on, even if the file turns detection off.
            ModelIndex = 0;
            AutoDetect = true;
        }
        AutoSave = ReadSettingBool(ini, Common, QStringLiteral("AutoSave"), true);
        SetRemoteUSBServerAddress(
            ini.ReadString(RemoteUSB, ServerAddressKey, QStringLiteral("127.0.0.1")).toLatin1());
        const int port =
            ReadSettingInteger(ini, RemoteUSB, QStringLiteral("RemoteUSBServerPort"), 3315);
        // The range is tested on the int before the cast; 70000 would otherwise wrap to port 4464
        // instead of falling back to 3315.
        SetRemoteUSBServerPort(port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 3315);
        SetRemoteUSBEnable(
            ReadSettingBool(ini, RemoteUSB, QStringLiteral("RemoteUSBEnable"), true));
    } catch (const std::exception &) {
        // A value the settings cannot take leaves the defaults.
    }
}

void TDevice::SaveSettings()
{
    TFastIni ini(GetSettingsFileName());
    // Each section is emptied first because a value equal to its default is not written: without
    // this, an old key would survive a return to the default. The defaults passed below must match
    // the ones LoadSettings falls back to, or an omitted value would load as something else.
    ini.EraseSection(Common);
    WriteBoolIfChanged(ini, Common, QStringLiteral("AutoDetect"), AutoDetect, true);
    WriteBoolIfChanged(ini, Common, QStringLiteral("DemoMode"), DemoMode, false);
    WriteBoolIfChanged(ini, Common, QStringLiteral("DemoLocked"), DemoLocked, false);
    WriteIntegerIfChanged(ini, Common, QStringLiteral("ModelIndex"), ModelIndex, 0);
    // The serial goes through a signed integer, so 4000000000 is written as -294967296; the cast
    // back to unsigned in LoadSettings restores it.
    WriteIntegerIfChanged(ini, Common, QStringLiteral("AnalyzerSerial"),
                          static_cast<int>(AnalyzerSerial), 0);
    WriteBoolIfChanged(ini, Common, QStringLiteral("AutoSave"), AutoSave, true);
    ini.EraseSection(RemoteUSB);
    WriteBoolIfChanged(ini, RemoteUSB, QStringLiteral("RemoteUSBEnable"), RemoteUSBEnable, true);
    WriteStringIfChanged(ini, RemoteUSB, ServerAddressKey,
                         QString::fromLatin1(RemoteUSBServerAddress), QStringLiteral("127.0.0.1"));
    WriteIntegerIfChanged(ini, RemoteUSB, QStringLiteral("RemoteUSBServerPort"),
                          RemoteUSBServerPort, 3315);
    ini.UpdateFile();
}

void TDevice::SetModelIndex(int index)
{
    if (index == ModelIndex)
        return;
    // Kept for the group test below, which needs both ends of the change: 12 to 14 stays within
    // the group, 9 to 11 does not.
    const int old = ModelIndex;
    ModelIndex = index;
    // The flag is raised before the save, so it holds even when SaveSettings raises. Nothing in
    // this class lowers it again.
    if (!(old >= 11 && old <= 15 && index >= 11 && index <= 15))
        ModelChanged = true;
    // The change holds in memory even when it cannot be saved.
    SaveSettings();
}

void TDevice::SelectModelByType(std::uint32_t type)
{
    // Cleared before SetModelIndex, so that the save made there for a new index stores this change
    // as well. A type of 8 or more changes nothing else.
    AutoDetect = false;
    static const int indexes[] = {0, 1, 2, 9, 7, 10, 13, 16};
    if (type < std::size(indexes))
        SetModelIndex(indexes[type]);
}

void TDevice::SetAutoDetect(bool value)
{
    if (value == AutoDetect)
        return;
    AutoDetect = value;
    // Only switching on can start a connection, and an existing link is left as it is.
    if (value && ScannerServices && !ScannerServices->IsConnected())
        ScannerServices->Connect();
}

void TDevice::SetAnalyzerSerial(std::uint32_t serial)
{
    if (serial == AnalyzerSerial)
        return;
    // Stored before any reconnecting below, so code that reads the serial from here while
    // connecting finds the new one.
    AnalyzerSerial = serial;
    if (!ScannerServices)
        return;
    const bool connected = ScannerServices->IsConnected();
    // Zero asks for no particular instrument: a link that is up stays, whichever serial it has,
    // and a missing one is opened.
    if (serial == 0) {
        if (!connected)
            ScannerServices->Connect();
        return;
    }
    if (connected) {
        // The wanted instrument is already the connected one, so the link is not interrupted.
        if (ScannerServices->DeviceSerial() == serial)
            return;
        // The order matters: running work is stopped first, and standby is requested while the
        // link still exists.
        ScannerServices->Abort();
        ScannerServices->SetDeviceStandby(true);
        ScannerServices->Disconnect();
    }
    ScannerServices->Connect();
}

void TDevice::SetDemoMode(bool value) { DemoMode = value; }
void TDevice::SetDemoLocked(bool value) { DemoLocked = value; }

void TDevice::SetUsbVendorChoice(std::uint32_t choice)
{
    if (choice < 4)
        UsbVendorChoice = choice;
}

void TDevice::SetDidRevision(std::uint16_t revision) { DidRevision = revision; }
void TDevice::SetRemoteUSBEnable(bool value) { RemoteUSBEnable = value; }
void TDevice::SetRemoteUSBServerAddress(const QByteArray &address) { RemoteUSBServerAddress = address; }
void TDevice::SetRemoteUSBServerPort(std::uint16_t port) { RemoteUSBServerPort = port; }

int TDevice::GetModelFamily() const { return GetModelFamilyOf(ModelIndex); }

bool TDevice::HasAbsoluteMeasurements() const
{
    // True for the whole table except 0 to 3 and 10, that is T20, T50, TD10, T60 and TD15; an
    // index outside the table gives false.
    return (ModelIndex >= 4 && ModelIndex <= 9) || (ModelIndex >= 11 && ModelIndex <= 17);
}

QString TDevice::GetModelName() const
{
    return ValidIndex(ModelIndex) ? U(ModelTexts[ModelIndex].Name) : QString();
}

QString TDevice::GetBrandName() const
{
    return ValidIndex(ModelIndex) ? U(ModelTexts[ModelIndex].Brand) : QString();
}

// Model 5 leads with its own text, "MORAV TD25", though its brand is just "TD25". Models 16 and 17
// have no such text and use maker and brand, so 16 gives "BRISKO V90K Vector Reflectometer" when
// nothing is translated.
QString TDevice::GetDescription() const
{
    if (!ValidIndex(ModelIndex))
        return QString();
    const TModelTexts &t = ModelTexts[ModelIndex];
    // In the active language, as the window's title: the built-in table
    // gives the Cyrillic names.
    const QString lead = t.Description ? U(t.Description)
                                       : Translate(GetMakerName()) + QLatin1Char(' ') + U(t.Brand);
    return lead + QLatin1Char(' ') + Translate(QStringLiteral("Vector Reflectometer"));
}

QString TDevice::GetHardwareRevision() const
{
    if (!ValidIndex(ModelIndex))
        return QStringLiteral("1.0");
    if (const char *revision = ModelTexts[ModelIndex].Revision)
        return U(revision);
    // Reached only by models 0, 1 and 3, whose revision depends on the board: version 2 gives
    // "2.0", and without ScannerServices the answer is "1.0".
    const int board = ScannerServices ? ScannerServices->BoardVersion() : 1;
    return QString::number(board) + QStringLiteral(".0");
}

// Begins with a blank and sets the parts off by double blanks, so untranslated model 0 reads "
// BRISKO  MORAV T20 Vector Reflectometer  85-5400 MHz". Code that compares or splits this string
// depends on that spacing.
QString TDevice::GetUsbProductString() const
{
    if (!ValidIndex(ModelIndex))
        return QString();
    const TModelTexts &t = ModelTexts[ModelIndex];
    // The window's title: in the active language, so that an English
    // program shows its maker and product in Latin letters; the built-in
    // table gives the Cyrillic title.
    return QLatin1Char(' ') + Translate(GetMakerName()) + QStringLiteral("  ") + U(t.TitleModel) +
           QLatin1Char(' ') + Translate(QStringLiteral("Vector Reflectometer")) +
           QStringLiteral("  ") + U(t.TitleRange) + QLatin1Char(' ') +
           Translate(QStringLiteral("MHz"));
}

QString TDevice::GetMakerName() const { return QStringLiteral("BRISKO"); }

QString TDevice::GetSerialText() const
{
    if (!ScannerServices)
        return EightDigits(0);
    // A connected integrator takes precedence over the analyzer. Its serial is text, so it is
    // padded as text: "A123" becomes "0000A123", and a longer one is not cut.
    if (ScannerServices->IsIntegratorConnected())
        return QString::fromLatin1(ScannerServices->IntegratorSerialText())
            .rightJustified(8, QLatin1Char('0'));
    return ScannerServices->GetDeviceSerialText();
}

QString TDevice::GetAnalyzerSerialText() const { return EightDigits(AnalyzerSerial); }

QString TDevice::GetFileVersionText() const
{
    // The running program's version does not change: it is looked up once,
    // as soon as there is an application to ask ("*IDN?" asks for it each
    // time).
    static QString known;
    static bool looked = false;
    if (looked)
        return known;
    QString version, language, text;
    // The leading :: is needed: inside the class the plain name finds this method, which takes no
    // arguments, and hides the free function.
    if (::GetFileVersionText(QCoreApplication::applicationFilePath(), version, language)) {
        const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            text = version.left(dot);
    }
    // Before the application object exists the program's path is not available, so such an early
    // result is returned but not kept. Afterwards even an empty result is final.
    if (QCoreApplication::instance()) {
        known = text;
        looked = true;
    }
    return text;
}

QString TDevice::GetIdentification() const
{
    // Four fields parted by a comma and a blank, the last joining program version and hardware
    // revision with a slash. Model 7 with serial 1234 and program version 1.2.3 gives "BRISKO,
    // T25, 00001234, 1.2.3/3.0".
    return GetMakerName() + QStringLiteral(", ") + GetBrandName() + QStringLiteral(", ") +
           GetSerialText() + QStringLiteral(", ") + GetFileVersionText() + QLatin1Char('/') +
           GetHardwareRevision();
}

int TDevice::GetModelFamilyOf(int index) { return Row(index).Family; }

bool TDevice::IsCompatibleModel(int index) const
{
    // With demo mode or detection on, the index is not looked at, so even one outside the table
    // passes.
    if (DemoMode || AutoDetect)
        return true;
    // An exception in one direction only: both models are of family 1, yet 1 is refused when 3 is
    // configured, while 3 is accepted when 1 is configured.
    if (index == 1 && ModelIndex == 3)
        return false;
    // The range test must come first, because the family lookup would answer for row 0 and make -1
    // compatible with a configured model 0.
    return ValidIndex(index) && GetModelFamilyOf(index) == GetModelFamily();
}

std::uint16_t TDevice::GetBootVendorId(int index) { return Row(index).BootVendorId; }
std::uint16_t TDevice::GetBootProductId(int index) { return Row(index).BootProductId; }
std::uint16_t TDevice::GetBootRevision(int index) { return Row(index).BootRevision; }
std::uint16_t TDevice::GetLoadedVendorId(int index) { return Row(index).LoadedVendorId; }
std::uint16_t TDevice::GetLoadedProductId(int index) { return Row(index).LoadedProductId; }
std::uint16_t TDevice::GetLoadedRevision(int index) { return Row(index).LoadedRevision; }
// The boot product id with bit 15 set, 0x0018 giving 0x8018; ChooseFirmwareName tests this same
// bit to pick the universal image.
std::uint16_t TDevice::GetAltProductId(int index) { return Row(index).BootProductId | 0x8000; }
QString TDevice::GetFirmwareName(int index) { return U(Row(index).FirmwareName); }
QString TDevice::GetPartnerFirmwareName(int index) { return U(Row(index).PartnerFirmwareName); }
QString TDevice::GetUniversalFirmwareName(int index) { return U(Row(index).UniversalFirmwareName); }
