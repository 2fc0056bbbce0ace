// The external power meter: one meter or power sensor of four types behind
// connect, disconnect, zero and a reading at a frequency. A channel that
// measures "Power" reads it once per point through the sweep engine; the
// factory power calibrations connect and zero it; the power meter dialogs
// show and change its settings. One instance, reached through the global
// PowerMeter.
//
// Type 0 (NRP-Z sensors) goes through the sensor driver (TRsnrpz), types 1
// to 3 through the VISA-shaped layer the meter owns. Everything runs on the
// main thread; polls and fixed waits keep the event loop running, so a
// nested call can arrive during a measurement: a connect while zeroing
// answers true at once and the setters refuse changes while connected.

#pragma once

#include "NotifyEvent.h"
#include "VisaLayer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TRsnrpz;

class TPowerMeter
{
public:
    // Reads the settings when "Setup.dat" exists.
    TPowerMeter();
    ~TPowerMeter() = default;
    TPowerMeter(const TPowerMeter &) = delete;
    TPowerMeter &operator=(const TPowerMeter &) = delete;

    enum { StateNotReady = 0, StateReady = 1, StateZeroing = 2 };

    // Clears OnChange, sets the closing flag and writes section
    // "Power Meter" of "Setup.dat".
    void SaveSettings();
    // Ignored while connected or zeroing; clamp to 0..3, 0..31, 0..7.
    void SetType(int value);
    void SetGpibAddress(int value);
    void SetGpibBoard(int value);

    bool Connect();
    void Disconnect();
    bool Zero();
    // A reading at frequency (MHz), corrected by the adapter.
    bool MeasureWatts(double frequency, double &watts);
    bool MeasureDbm(double frequency, double &dbm);
    // The display name of the type ("R&&S NRP-Z" ...), empty for others.
    QString TypeName() const;
    static QString TypeName(int type);
    // Sets the closing flag, then disconnects; no connect succeeds after it.
    void Shutdown();

    // The sensor adapter: a two-port Touchstone file whose |S21|² divides
    // every reading while enabled. The table is not saved. A file that is
    // there but cannot be read raises EFileAbort (200) with its reason and
    // changes nothing; a missing one (or an empty name) unloads the adapter.
    void LoadAdapter(const QString &fileName);
    void SetAdapterEnabled(bool value);
    // The reading divided by the adapter's transmission at frequency (MHz);
    // false when that transmission is zero or not finite.
    bool ApplyAdapter(double frequency, double &watts) const;

    int GetState() const { return FState; }
    const QString &GetStatusText() const { return FStatusText; }
    int GetType() const { return PowerMeterType; }
    int GetGpibAddress() const { return GpibAddress; }
    int GetGpibBoard() const { return GpibBoard; }
    bool GetAdapterEnabled() const { return FAdapterEnabled; }
    const QString &GetAdapterName() const { return FAdapterName; }
    bool IsClosing() const { return FClosing; }
    const std::vector<double> &AdapterFrequencies() const { return FAdapterFrequencies; }
    const std::vector<double> &AdapterFactors() const { return FAdapterFactors; }

    int PowerMeterType = 0;
    int GpibAddress = 7;
    int GpibBoard = 0;
    TNotifyEvent OnChange;

    // The VISA calls of types 1 to 3 (the alias table and the usbtmc folders
    // are set here).
    TVisaLayer Visa;
    // The sensor driver of type 0; the global Rsnrpz when null.
    TRsnrpz *Driver = nullptr;
    // The waits, replaceable so that tests do not wait for real: a fixed
    // wait that keeps events running, a wait for the next event bounded by
    // ms, and the millisecond clock the polling limits are measured on.
    std::function<void(int ms)> Sleep;
    std::function<void(int ms)> WaitForInput;
    std::function<std::int64_t()> Clock;

private:
    void DataModuleCreate();
    void Changed();
    void SetStatus(const char *text);
    TRsnrpz *SensorDriver() const;

    bool OpenMeter();
    void CloseMeter();
    bool ZeroMeter();
    bool ReadMeter(double hz, double &watts);

    bool OpenNrvs();
    bool OpenNrpz();
    bool OpenUsbSensor();
    bool IsWantedModel(const std::string &model) const;
    bool ReadNrvs(double hz, double &watts);
    bool ReadNrpz(double hz, double &watts);
    bool ReadUsbSensor(double hz, double &watts);
    bool ZeroNrvs();
    bool ZeroNrpz();
    bool ZeroUsbSensor();
    // Polls *ESR? until the operation-complete bit, or fails after 20 s.
    bool WaitOperationComplete();
    void CloseVisa();

    int FState = StateNotReady;
    QString FStatusText;
    bool FClosing = false;
    bool FAdapterEnabled = false;
    QString FAdapterName;
    std::vector<double> FAdapterFrequencies; // MHz
    std::vector<double> FAdapterFactors;     // |S21|²
    ViSession FResourceManager = 0;
    ViSession FInstrument = 0;
};

extern TPowerMeter *PowerMeter;

// The power meter's place in the program's start-up and shutdown: the main
// window calls these (the sensor driver binder first, then the meter), and
// at its close Shutdown and later SaveSettings before the destroy.
void CreatePowerMeterModules();
void DestroyPowerMeterModules();
