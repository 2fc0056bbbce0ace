// The registry of the analyzer models and the keeper of the settings that
// decide how the instrument is reached.
//
// One instance exists, created right after the translation module. It holds
// the configured model index (0..17), the key of every model-specific
// behaviour, answers per-model questions from the model table, builds the
// identification string, and keeps the demo, auto-detect, serial, autosave
// and bridge settings of "Setup.dat" (sections "Common" and "RemoteUSB").

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct TModelInfo
{
    std::uint16_t BootVendorId, BootProductId, BootRevision;
    std::uint16_t LoadedVendorId, LoadedProductId, LoadedRevision;
    const char *FirmwareName;
    const char *PartnerFirmwareName;
    const char *UniversalFirmwareName;
    int Family;
};

constexpr int ModelCount = 18;
extern const TModelInfo ModelTable[ModelCount];

class TDevice
{
public:
    // Sets the defaults and reads the settings file.
    TDevice();

    TDevice(const TDevice &) = delete;
    TDevice &operator=(const TDevice &) = delete;

    void LoadSettings();
    // Writes sections "Common" and "RemoteUSB" sparsely. Raises Exception
    // when the home folder cannot be made and EFCreateError (the file's name
    // and the system's reason) when "Setup.dat" cannot be read or written,
    // so that the caller can tell the user the change was not saved.
    void SaveSettings();
    void Save() { SaveSettings(); }

    // Stores a new index and saves at once; a change across model groups
    // (anything but 11..15 to 11..15) marks ModelChanged. A failed save
    // raises as SaveSettings does, after the new index is in place.
    void SetModelIndex(int index);
    // The buttons of the analyzer selector: auto-detect off, then types 0..7
    // choose model indexes 0, 1, 2, 9, 7, 10, 13, 16.
    void SelectModelByType(std::uint32_t type);
    void SetAutoDetect(bool value);
    void SetAnalyzerSerial(std::uint32_t serial);
    void SetDemoMode(bool value);
    void SetDemoLocked(bool value);
    void SetUsbVendorChoice(std::uint32_t choice); // 4 and more are ignored
    void SetDidRevision(std::uint16_t revision);
    void SetRemoteUSBEnable(bool value);
    void SetRemoteUSBServerAddress(const QByteArray &address);
    void SetRemoteUSBServerPort(std::uint16_t port);

    // About the configured model.
    int GetModelFamily() const;
    bool HasAbsoluteMeasurements() const;
    QString GetModelName() const;
    QString GetBrandName() const;
    QString GetDescription() const;
    QString GetHardwareRevision() const;
    QString GetUsbProductString() const;
    QString GetMakerName() const;
    QString GetSerialText() const;
    QString GetAnalyzerSerialText() const;
    QString GetFileVersionText() const;
    QString GetIdentification() const;

    // About any model, by index 0..17.
    static int GetModelCount() { return ModelCount; }
    static int GetModelFamilyOf(int index);
    bool IsCompatibleModel(int index) const;
    static std::uint16_t GetBootVendorId(int index);
    static std::uint16_t GetBootProductId(int index);
    static std::uint16_t GetBootRevision(int index);
    static std::uint16_t GetLoadedVendorId(int index);
    static std::uint16_t GetLoadedProductId(int index);
    static std::uint16_t GetLoadedRevision(int index);
    static std::uint16_t GetAltProductId(int index);
    static std::uint16_t GetDefaultVendorId() { return 0x2226; }
    static QString GetFirmwareName(int index);
    static QString GetPartnerFirmwareName(int index);
    static QString GetUniversalFirmwareName(int index);

    int ModelIndex = 0;
    bool DemoMode = false;
    bool DemoLocked = false;
    bool AutoDetect = true;
    std::uint32_t AnalyzerSerial = 0;
    bool AutoSave = true;
    bool ModelChanged = false;
    int MinPoints = 2;
    int MaxPoints = 16001;
    bool RemoteUSBEnable = true;
    QByteArray RemoteUSBServerAddress = "127.0.0.1";
    std::uint16_t RemoteUSBServerPort = 3315;
    bool OldBootloader = false;
    std::uint32_t UsbVendorChoice = 0;
    std::uint16_t DidRevision = 0;
};

extern TDevice *Device;
