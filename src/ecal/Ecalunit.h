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

#include "Calibr.h"
#include "EcalModels.h"
#include "Ecalbase.h"
#include "NotifyEvent.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;
class TCalKit;
class TCustomIniFile;
class TECalSweep;
class TMeasureList;
class TRange;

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

    // The channel windows: the active channel's range, channel i's
    // calibration and trace list (null for an index without a window).
    virtual TRange *GetActiveRange() const { return nullptr; }
    virtual TCalibr *GetChannelCalibration(int /*channel*/) const { return nullptr; }
    virtual TMeasureList *GetTraceList(int /*channel*/) const { return nullptr; }
    // The calibrator's factory calibration in force (default: the global
    // calibrator's).
    virtual TCalibr *GetFactoryCalibration() const;
    // Calibration sweeps: cancels a running one (true when one ran), and
    // runs one sweep of the enabled ranges in a nested event loop (true
    // when it completed).
    virtual bool CancelRunningCalibration() { return false; }
    virtual bool RunCalibrationSweep(const QString & /*text*/, bool /*quiet*/) { return false; }
    // Measures standard (0..6) into channel's calibration without a
    // restart, or into the factory calibration in force, as the calibrator
    // does for a standard the user connected.
    virtual void MeasureStandard(int /*channel*/, int /*standard*/) {}
    virtual void MeasureFactoryStandard(int /*standard*/) {}

    // The channel layout (0 one window, 1 and 2 two, 3 three, 4 and 5 four)
    // and the full S-matrix mode of a remote-module measurement.
    virtual int ChannelLayout() const { return 0; }
    virtual void SetChannelLayout(int /*layout*/) {}
    virtual void SetRemoteModuleMode(bool /*on*/) {}
    // The progress window of a module backup.
    virtual void OpenBackupProgress(const QString & /*caption*/, const QString & /*fileName*/) {}
    virtual void SetBackupProgress(int /*done*/, int /*total*/) {}
    virtual void CloseBackupProgress() {}
    // The channel windows a remote-module measurement sets up (0..2): the
    // channel's range (null without a window), its saved state written to
    // and read from an INI store (mode as the window takes it: 1 with
    // calibration, 3 with data), its traces measuring the given parameter
    // codes, its title (shown), and a repaint.
    virtual TRange *GetChannelRange(int /*channel*/) const { return nullptr; }
    virtual void SaveChannelState(int /*channel*/, TCustomIniFile & /*ini*/,
                                  const QString & /*section*/, int /*mode*/)
    {
    }
    virtual void LoadChannelState(int /*channel*/, const TCustomIniFile & /*ini*/,
                                  const QString & /*section*/, int /*mode*/)
    {
    }
    virtual void SetChannelTraces(int /*channel*/, const std::vector<int> & /*parameters*/) {}
    virtual void SetChannelTitle(int /*channel*/, const QString & /*title*/) {}
    virtual void RepaintChannel(int /*channel*/) {}
};

// What a remote-module measurement finds: the frequencies (MHz) of the
// measuring channel's points and the device's four S-parameters there.
struct TDutParameters {
    std::vector<double> Frequencies;
    std::vector<TComplex> S11, S21, S12, S22;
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
    // Analyzer port index at which a remote module is observed (0 = port 1).
    int RemotePort = 0;
    // Time added to the base cycle time of a remote module, 0.3..100 s.
    double ExtraCycleTime = 0.5;
    bool SingleWindowMode = false;
    // A module was registered or detected for remote use.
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

    // --- Switch states by name ---

    // "SHOR", "OPEN", "LOAD", "LOAD2", "OPEN2" or "UNKN": what module port
    // (0..3) presents in the current state.
    QString GetStandardName(int modulePort) const;
    // Selects the state of a standard named by its beginning ("LOAD2",
    // "OPEN2", "SHOR", "LOAD", "OPEN", any case); a state the model lacks
    // is not switched.
    void SetStandardByName(int modulePort, const QString &name);
    // Selects the thru between two module ports; equal ports select A-B.
    void SetSwitchState(int modulePortP, int modulePortQ);
    // The English display name of a state code (callers show it translated);
    // empty outside 0..25.
    static QString StateName(int code);

    // --- Calibration, orientation and confidence check ---

    // Calibrates analyzer port (0 or 1; port2 must equal it) of a channel,
    // or the factory calibration, through the module.
    bool CalibrateSolt1(int channel, int analyzerPort, bool factory, int analyzerPort2);
    bool RunAutoOrientation(int analyzerPort, int analyzerPort2);
    // Answers whether the check ran: false when it returned early (a
    // calibration sweep cancelled, no instrument or module, orientation,
    // port paths, check data or switching failed).
    bool ConfidenceCheck(int channel, int analyzerPort, int analyzerPort2);
    bool DetectPortPaths(std::array<int, 2> &result, int analyzerPort);
    bool ValidatePortPaths(int analyzerPort, const std::array<int, 2> &paths);
    bool RunModuleCalibration(int channel, int analyzerPort);
    bool CalibrateOnePort(int channel, int analyzerPort);
    bool CalibrateFactory(int analyzerPort);

    // --- Module data reading ---

    // The set's frequency list (Hz). False, with the list empty, for a
    // header of another kind, a band of fewer than 2 points, a frequency
    // that is not finite, or a list whose first data block would not fit
    // regionSize bytes of set memory.
    static bool BuildFrequencyList(const TCharacterizationHeader &header, std::vector<double> &list,
                                   std::uint64_t regionSize);
    // n values from the 6n + 4 bytes of a standard data block.
    static void DecodeStandardBlock(const std::uint8_t *bytes, std::size_t n, TSxData &data);
    static int OnePortBlockIndex(int modelCode, int portBit, int code);
    static int ThruBlockIndex(int modelCode, int pairBit);
    static int CheckBlockBase(int modelCode);
    // Pair index 0..5 of two different module ports (AB, AC, AD, BC, BD, CD).
    static int PairIndex(int modulePortP, int modulePortQ);

    bool ReadModuleData(int analyzerPortA, int analyzerPortB);
    bool ReadCheckData(int analyzerPort, std::vector<double> &list);
    int ReadStandardBlock(int block, const std::vector<double> &list, double temperature,
                          TSxData &data);
    int ReadOnePortStandards(TCalKit *kit, int portBit, double temperature,
                             const std::vector<double> &list, bool secondPort);
    int ReadThruStandard(TCalKit *kit, int pairBit, double temperature, int analyzerPortOfFirst,
                         int analyzerPortOfSecond, const std::vector<double> &list);
    void StoreOnePortStandard(TCalKit *kit, int index, bool secondPort,
                              const std::vector<double> &list, const TSxData &data);
    void StoreThruStandard(TCalKit *kit, int index, const std::vector<double> &list,
                           const TSxData &s11, const TSxData &s21, const TSxData &s12,
                           const TSxData &s22);

    // --- Remote modules: backups, registration and cycle time ---

    // Copies the connected module's memory into the file, through a
    // temporary file renamed over it only when every chunk was read: a
    // failure keeps an older backup. False, reported in the status panel,
    // when the copy failed; false without a file when no module is connected.
    bool BackupModuleMemory(const QString &fileName);
    // Loads a remote module's factory characterization from its backup into
    // the module pseudo-kit for analyzer port 1; range is channel 1's.
    bool LoadRemoteCharacterization(int modelCode, const QString &serial, int orientation,
                                    const TRange *range);
    int ReadBackupOnePortStandards(QIODevice &file, int modelCode, TCalKit *kit, int portBit,
                                   bool secondPort, const std::vector<double> &list);
    // 0 read, 2 failed (block outside the set's memory or the file, CRC).
    int ReadBackupStandardBlock(QIODevice &file, int modelCode, int block,
                                const std::vector<double> &list, TSxData &data);

    // Registers the connected module: remote-mode record, backup, list entry.
    void EnableRemoteMode();
    bool WriteRemoteRecord();
    int RemoteStateCount() const;
    double BaseCycleTime() const;
    void SetExtraCycleTime(double seconds);
    double GetMeasureCycleTime() const;
    void SetMeasureCycleTime(double seconds);
    void SetAutoCycleTime();
    void SetRemoteModel(int modelCode, int stateMs);
    void SetSingleWindowMode(bool on);
    bool SyncSingleWindowMode();

    // --- Remote-module detection ---

    // Sweeps the prepared synchronization channel exclusively until a
    // remote module's identification word is decoded: the orientation index
    // (0 or 1) and the word's fields, with the stopwatch stamp of the pass
    // that found it; -1, outputs unchanged, when the search ended first.
    int DetectRemoteModule(TRange &channel, std::uint32_t &serial, std::int64_t &stamp,
                           int &temperature, int &stateMs);
    bool IsSyncSweepRunning() const;
    bool IsSyncSweepIdle() const;
    bool IsRemoteAborted() const;

    // --- Remote-module measurement ---

    // Sets up channels 1 to 3, finds the remote module behind the device
    // on port 1, measures its states as standards on channel 3 and writes
    // the device's S-parameters into channel 1.
    bool RunRemoteMeasurement();
    // False only when the channel's corrections are on and its user
    // calibration corrects nothing at the remote port.
    bool CheckRemoteCorrection(const TRange &range) const;
    // Measures the module's states, each at its moment of the module's
    // cycle after the detection stamp, on the channel (index) as standards;
    // false when a moment passed, a standard is missing or the run aborted.
    bool MeasureRemoteStates(int modelCode, int channel, std::int64_t stamp, int stateMs);
    // The device's parameters from the error terms of the channel's
    // calibration against the module pseudo-kit; the calibration is
    // cleared.
    bool CalculateDutParameters(int channel, TDutParameters &dut);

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
    // The remote measurement's stopwatch: a stamp, and the seconds since one.
    std::function<std::int64_t()> StopwatchStamp;
    std::function<double(std::int64_t stamp)> StopwatchSeconds;
    // The pause between the synchronization sweeps of a long preamble.
    std::function<void(int ms)> SweepPause;
    // The sweep engine the procedures stop, restart and sweep on; null
    // means the scanner of the scanner module.
    TECalSweep *Sweep = nullptr;

private:
    TECalBase FLink;
    QString FSerial = QStringLiteral("00000000");
    int FModelCode = 0;
    std::array<int, 2> FPortPath{0, 1};
    bool FAutoOrientation = true;
    int FSet = 0;
    int FState = 0;

    // "Parameter error" (220) for ports outside 0..3, or 0..1.
    [[noreturn]] static void ParameterError();
    static void CheckModulePort(int modulePort);
    static void CheckAnalyzerPort(int analyzerPort);
    void Changed();
    TECalSweep *SweepEngine() const;
    void ShowProgress(const char *text);
    void ShowError(const char *text);
    // 0 ready, 1 reading error, 2 range error (already reported).
    int ReadCommonStart(std::vector<double> &list, TCharacterizationHeader &header);
    // The one-port standards of a port bit, block by block through read
    // (0 read, 1 uncompensated, 2 failed), into the kit.
    int ReadOnePortBlocks(int modelCode, TCalKit *kit, int portBit, bool secondPort,
                          const std::vector<double> &list,
                          const std::function<int(int block, TSxData &data)> &read);
    // Waits until ms after the stamp, less a 10 ms margin: false when that
    // moment has passed or the run aborted.
    bool WaitForMoment(std::int64_t stamp, int ms);
    bool MeasureSequence(TCalibr &target, int analyzerPort,
                         const std::function<void(int standard)> &measure);
};

// The module object, made and deleted by the main window; null without one.
extern TECal *ECal;
// The main window's side of it; null without a main window.
extern TECalHost *ECalHost;

// The 8-bit sum with end-around carry of the remote-mode record and the
// identification word.
std::uint8_t RemoteChecksum(const std::uint8_t *bytes, std::size_t size);
// The time a remote module stays in each state (ms, rounded half away from
// zero) for a model and an extra cycle time.
int RemoteStateTime(int modelCode, double extraCycleTime);
// The remote-mode record: 0x55, the state time (16 bits), the checksum.
std::array<std::uint8_t, 4> RemoteRecord(int stateMs);
// Number of 64 KiB chunks a model's backup holds (0: no backup possible).
int BackupChunkCount(int modelCode);
// The registered module whose list section is named by the decimal text of
// serial (leading zeros allowed): its section name, and its model code from
// "ID" (-1 when outside 0..22). Empty when not registered.
QString FindRemoteModule(const TCustomIniFile &list, std::uint32_t serial, int &modelCode);

// The information text from its parts (exposed for the readers' fuzzing):
// 16 fields, 20 for a 4-port model.
QString BuildInformationText(int modelCode, const QString &serial, double temperature, int set,
                             const TCharacterizationHeader &header);
// The coefficients of one thermal table (2N + 4 bytes, CRC not included).
std::vector<double> DecodeThermalTable(const std::uint8_t *bytes, std::int32_t points);
// Where the tables of a block lie and whether they fit the module: false
// when N < 2 or they would run into user set 1 (else past the memory).
bool ThermalTablesAddress(int modelCode, const TInfoBlock &info, int block, std::uint32_t &address);
// The value of a level (dB) and a phase (rad) as module data store them:
// the magnitude is 0 below -6160 dB and 1e308 from 6160 dB on.
TComplex PolarFromLevel(double levelDb, double phase);
// The compensation of data values in place, given both coefficient tables.
void CompensateTemperature(const TInfoBlock &info, const std::vector<double> &magnitude,
                           const std::vector<double> &phase, const std::vector<double> &frequencies,
                           double deltaT, TSxData &data);
