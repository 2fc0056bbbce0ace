// The one calibration-module object: owns the module link, keeps the
// connected module's identity and the user's module settings, switches the
// module's standards with the model's settling wait, erases user
// characterizations, builds the remote information text and corrects
// characterization data for the module temperature.
//
// The object does not show errors as exceptions: the main window shows
// them in its module status panel, reached through TECalHost. Operations
// that take an analyzer port, a module port or a set name raise the abort
// "Parameter error" (220) for values outside their range.

#pragma once

#include "EcalModels.h"
#include "Ecalbase.h"
#include "NotifyEvent.h"

#include <QString>
#include <complex>
#include <functional>
#include <vector>

using TSxData = std::vector<std::complex<double>>;

// What the module object asks of the main window.
class TECalHost
{
public:
    virtual ~TECalHost() = default;
    // The module status panel: the text in the warning colour when error is
    // set, else in grey.
    virtual void ShowECalState(bool error, const QString &text) = 0;
    virtual void HideECalState() = 0;
    // The panel is visible and shows a warning.
    virtual bool ECalStateShowsWarning() const = 0;
    // The analyzer's link is up (settling waits end when it drops).
    virtual bool AnalyzerConnected() const = 0;
};

class TECal
{
public:
    TECal();
    ~TECal();
    TECal(const TECal &) = delete;
    TECal &operator=(const TECal &) = delete;

    TECalBase &Link() { return FLink; }

    // One subscriber: the main window.
    TNotifyEvent OnChange;
    // Set while a remote-module test wants every wait and read to give up.
    bool AbortRequested = false;
    bool ThermalCompensation = true;
    std::array<std::array<TSxData, 4>, 4> CheckData;
    bool FactoryCalibration = false;
    int RemotePort = 0;
    double RemoteSetTime = 0.5;
    bool RemoteSingleWindow = false;
    bool RemoteMode = false;

    void StartSearch();
    void OnLinkChange();
    bool IsConnected() const { return FLink.IsConnected(); }
    QString GetSerialNumber() const;
    int ModelCode() const { return FModelCode; }
    int CurrentState() const { return FState; }

    bool ReadModuleHeader(QString &serial, int &modelCode);
    bool ReadSetHeader(int set, TCharacterizationHeader &header);
    bool ReadCharacterizationHeader(TCharacterizationHeader &header);
    bool ReadModuleInfo(TInfoBlock &info);

    int GetPortPath(int analyzerPort) const;
    void SetPortPath(int analyzerPort, int modulePort);
    bool AutoOrientation() const { return FAutoOrientation; }
    void SetAutoOrientation(bool value);
    int Characterization() const { return FSet; }
    void SetCharacterization(int set);
    QString GetCharacterizationName() const;
    void SetCharacterizationByName(const QString &name);
    static QString GetCharacterizationTitle(int set);
    void SetThermalCompensation(bool value);

    std::uint32_t SetRegion(int set, std::uint32_t &size) const;
    std::uint32_t SetAddress(int set) const;

    bool IsStateValid(int code) const;
    int LoadState(int modulePort) const;
    int Load2State(int modulePort) const;
    int Open2State(int modulePort) const;
    bool SwitchState(int code, int waitMs);
    bool SelectState(int code);
    bool WaitSettle(int ms);

    void EraseCharacterization(int set);
    void EraseSelectedCharacterization();
    void EraseUserCharacterizations();
    void StatusTimer();

    bool GetTemperature(double &celsius);
    QString GetModelName() const;
    // Raises "Execution error" (200) without a module.
    QString GetInformation();
    bool ReadThermalTable(std::uint32_t &address, std::int32_t points, std::vector<double> &table);
    bool ApplyThermalCompensation(int block, const std::vector<double> &frequencies,
                                  double characterizationTemperature, TSxData &data);

    // Seams: the wait for input during a settling time (0 = timed out) and
    // its clock in seconds, and the one-shot status timer.
    std::function<int(int ms)> WaitForInput;
    std::function<double()> Seconds;
    std::function<void(int ms, std::function<void()>)> StartTimer;

private:
    TECalBase FLink;
    QString FSerial = QStringLiteral("00000000");
    int FModelCode = 0;
    std::array<int, 2> FPortPath{0, 1};
    bool FAutoOrientation = true;
    int FSet = 0;
    int FState = 0;

    void Changed();
};

// The module object, made and deleted by the main window; null without one.
extern TECal *ECal;
// The main window's side of it; null without a main window.
extern TECalHost *ECalHost;

// The information text from its parts (exposed for the readers' fuzzing):
// 16 fields, 20 for a 4-port model.
QString BuildInformationText(int modelCode, const QString &serial, double temperature, int set,
                             const TCharacterizationHeader &header);
// The coefficients of one thermal table (2N + 4 bytes, CRC not included).
std::vector<double> DecodeThermalTable(const std::uint8_t *bytes, std::int32_t points);
// Where the tables of a block lie and whether they fit the module: false
// when N < 2 or they would run into user set 1 (else past the memory).
bool ThermalTablesAddress(int modelCode, const TInfoBlock &info, int block, std::uint32_t &address);
// The compensation of data values in place, given both coefficient tables.
void CompensateTemperature(const TInfoBlock &info, const std::vector<double> &magnitude,
                           const std::vector<double> &phase, const std::vector<double> &frequencies,
                           double deltaT, TSxData &data);
