/*
 * Measures RF power with one of four meter types, over GPIB, over USB or through the sensor
 * driver, and can divide out the transmission of an adapter in front of the sensor. Measuring and
 * zeroing connect on demand; a measurement leaves the session open for the next one, while zeroing
 * ends it. The type number picks the open, read, zero and close path, so the setters change it and
 * the GPIB settings only while no session is open. Once the closing flag is set, no new session
 * can start.
 */
#include "PowerMeterDM.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "FixtParam.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MessageWaits.h"
#include "RsnrpzUnit.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

// Null until CreatePowerMeterModules has run, and again after DestroyPowerMeterModules.
TPowerMeter *PowerMeter = nullptr;

namespace
{

const QString Section = QStringLiteral("Power Meter");
// This limits the polling loops as a whole, whereas the two timeouts below are VISA limits for a
// single transfer.
constexpr int OperationLimitMs = 20000;
constexpr int MeterTimeoutMs = 5000;
constexpr int ZeroTimeoutMs = 20000;
constexpr ViUInt32 ReplyBufferSize = 256;
// The NRVS refuses to zero while more than this reaches its sensor.
constexpr double NrvsZeroLimitWatts = 1e-5;

// For example, 10 dBm gives 10^1 / 1000 = 0.01 W.
double DbmToWatts(double dbm)
{
    return std::pow(10.0, dbm / 10.0) / 1000.0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The held type must match exactly, with no conversion between long and double, so T has to suit
// the scan format used. On failure the output keeps its value.
template <class T> bool TakeValue(const std::vector<TVisaValue> &values, std::size_t index, T &out)
{
    if (index >= values.size() || !std::holds_alternative<T>(values[index]))
        return false;
    out = std::get<T>(values[index]);
    return true;
}

} // namespace

TPowerMeter::TPowerMeter()
    : Sleep([](int ms) { SleepWithMessages(std::uint32_t(std::max(ms, 0))); }),
      WaitForInput([](int ms) { WaitInput(ms); }), Clock([] {
          // A steady clock is not moved by changes to the system time, so the elapsed-time limits
          // hold.
          return std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
      })
{
    FStatusText = Translate(QStringLiteral("Not Ready"));
    DataModuleCreate();
}

void TPowerMeter::DataModuleCreate()
{
    const QString path =
        GetHomeSubfolder(QStringLiteral("System"), false) + QStringLiteral("Setup.dat");
    // Without the settings file the fields keep their initial values.
    if (!QFileInfo::exists(path))
        return;
    TFastIni ini(path);
    ini.NoteIfUnread();
    // Taken as stored: a type outside 0..3 just fails every operation until
    // SetType brings it back.
    PowerMeterType = ReadSettingInteger(ini, Section, QStringLiteral("PowerMeterType"), 0);
    GpibAddress = ReadSettingInteger(ini, Section, QStringLiteral("GpibAddress"), 7);
    GpibBoard = ReadSettingInteger(ini, Section, QStringLiteral("GpibBoard"), 0);
}

// This also ends the meter's working life: the listener is dropped and Connect refuses from here
// on. An open session is not closed here; that takes Disconnect or Shutdown.
void TPowerMeter::SaveSettings()
{
    OnChange = nullptr;
    FClosing = true;
    TFastIni ini(GetSettingsFileName());
    ini.EraseSection(Section);
    // The defaults 0, 7 and 0 are those DataModuleCreate reads with, so the two places must change
    // together.
    WriteIntegerIfChanged(ini, Section, QStringLiteral("PowerMeterType"), PowerMeterType, 0);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("GpibAddress"), GpibAddress, 7);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("GpibBoard"), GpibBoard, 0);
    ini.UpdateFile();
}

void TPowerMeter::Changed()
{
    FireEvent(OnChange, this);
}

// Sets the text only; the caller announces it through Changed.
void TPowerMeter::SetStatus(const char *text)
{
    FStatusText = Translate(QString::fromLatin1(text));
}

// A driver set on the object takes precedence over the shared one. Callers must test for null,
// which comes back when there is neither or when binding fails.
TRsnrpz *TPowerMeter::SensorDriver() const
{
    TRsnrpz *driver = Driver ? Driver : Rsnrpz;
    return driver && driver->Bind() ? driver : nullptr;
}

void TPowerMeter::SetType(int value)
{
    // Ignored while a session is open, because CloseMeter goes by the type: a driver handle opened
    // as type 0 would otherwise be closed through VISA.
    if (FState != StateNotReady)
        return;
    value = std::clamp(value, 0, 3);
    if (value != PowerMeterType) {
        PowerMeterType = value;
        Changed();
    }
}

void TPowerMeter::SetGpibAddress(int value)
{
    if (FState != StateNotReady)
        return;
    value = std::clamp(value, 0, 31);
    if (value != GpibAddress) {
        GpibAddress = value;
        Changed();
    }
}

void TPowerMeter::SetGpibBoard(int value)
{
    if (FState != StateNotReady)
        return;
    value = std::clamp(value, 0, 7);
    if (value != GpibBoard) {
        GpibBoard = value;
        Changed();
    }
}

QString TPowerMeter::TypeName(int type)
{
    switch (type) {
    case 0:
        // Qt labels and menus take a single ampersand as a shortcut mark, so it is doubled to show
        // as one.
        return QStringLiteral("R&&S NRP-Z");
    case 1:
        return QStringLiteral("R&&S NRVS");
    case 2:
        return QStringLiteral("Keysight U8481A");
    case 3:
        return QStringLiteral("R&&S NRPxT");
    default:
        return {};
    }
}

QString TPowerMeter::TypeName() const
{
    return TypeName(PowerMeterType);
}

bool TPowerMeter::Connect()
{
    if (FClosing)
        return false;
    // An open session counts as success, which lets each operation call Connect first. After a
    // failure the state is still not ready, so the next call tries again.
    if (FState != StateNotReady)
        return true;
    SetStatus("Waiting");
    bool opened = false;
    try {
        opened = OpenMeter();
    } catch (...) {
        // A failed open closed what it opened; nothing else to undo.
        opened = false;
    }
    if (opened) {
        FState = StateReady;
        SetStatus("Ready");
    } else {
        SetStatus("Error");
    }
    Changed();
    return opened;
}

void TPowerMeter::Disconnect()
{
    if (FState == StateNotReady)
        return;
    // The session is closed before the state goes back to not ready, since that state unlocks the
    // type CloseMeter depends on.
    CloseMeter();
    FState = StateNotReady;
    SetStatus("Not Ready");
    Changed();
}

void TPowerMeter::Shutdown()
{
    // The flag comes first so that a listener called from Disconnect cannot open a new session.
    FClosing = true;
    Disconnect();
}

bool TPowerMeter::Zero()
{
    if (!Connect())
        return false;
    SetStatus("Zeroing");
    FState = StateZeroing;
    Changed();
    bool zeroed = false;
    try {
        zeroed = ZeroMeter();
    } catch (...) {
        // Unlike a failed open, an exception during zeroing reaches the caller, but only after the
        // session has been closed.
        Disconnect();
        throw;
    }
    // Disconnect replaces the status text, so the outcome is told by the return value alone.
    Disconnect();
    return zeroed;
}

// The frequency is in MHz and the meters get Hz, so 2400 is passed on as 2.4e9. The output is
// written only when both the reading and the adapter correction succeed; a failure leaves the
// session open.
bool TPowerMeter::MeasureWatts(double frequency, double &watts)
{
    if (!Connect())
        return false;
    SetStatus("Measure");
    double value = 0;
    // A reading that is not a number is no reading.
    bool ok = ReadMeter(frequency * 1e6, value) && std::isfinite(value);
    if (ok)
        ok = ApplyAdapter(frequency, value);
    if (ok)
        watts = value;
    Changed();
    return ok;
}

bool TPowerMeter::MeasureDbm(double frequency, double &dbm)
{
    double watts = 0;
    if (!MeasureWatts(frequency, watts))
        return false;
    // A negative reading has no logarithm, so its magnitude is used: 0.001 W gives 0 dBm, and
    // -1e-9 W gives -60 dBm.
    const double value = 10.0 * std::log10(std::fabs(watts) * 1000.0);
    // 0 W has no level: a sweep point must not get minus infinity.
    if (!std::isfinite(value))
        return false;
    dbm = value;
    return true;
}

// --- Sensor adapter ---

void TPowerMeter::LoadAdapter(const QString &fileName)
{
    TFixtParam set;
    const bool there = !fileName.isEmpty() && QFileInfo::exists(fileName);
    // A file that is there but cannot be read whole is refused, naming it
    // and why, and the adapter in force stays: a reading must never be
    // divided by a table with a point missing.
    if (there && !set.LoadTwoPort(fileName))
        throw EFileAbort(set.LastLoadFile(), set.LastLoadError(), 200);
    // An empty name or a missing file also gets here and so unloads the adapter. Both lists are
    // cleared and filled together because ApplyAdapter pairs them by index.
    FAdapterFrequencies.clear();
    FAdapterFactors.clear();
    FAdapterName = QStringLiteral("None");
    if (there) {
        FAdapterName = QFileInfo(fileName).fileName();
        const int n = set.ValidCount();
        for (int i = 0; i < n; ++i) {
            const TComplex s21 = set.S21[std::size_t(i)];
            FAdapterFrequencies.push_back(set.Frequencies[std::size_t(i)]);
            // The squared magnitude of S21 is the share of power let through: an S21 of 0.5 gives
            // 0.25.
            FAdapterFactors.push_back(s21.Re * s21.Re + s21.Im * s21.Im);
        }
    }
    Changed();
}

void TPowerMeter::SetAdapterEnabled(bool value)
{
    if (value == FAdapterEnabled)
        return;
    FAdapterEnabled = value;
    Changed();
}

bool TPowerMeter::ApplyAdapter(double frequency, double &watts) const
{
    const std::size_t n = FAdapterFrequencies.size();
    // With no correction wanted or no table loaded, the reading stands and counts as success. A
    // table of one point is refused, as there is nothing to interpolate between.
    if (!FAdapterEnabled || n == 0)
        return true;
    if (n < 2 || FAdapterFactors.size() != n)
        return false;
    // Finds the upper end of the segment, taking the frequencies as ascending. With points at 100,
    // 200 and 300, a frequency of 150 uses the first segment and 250 the last. Values outside the
    // table extend the nearest end segment, so 350 gives t = 1.5.
    std::size_t j = n - 1;
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (frequency < FAdapterFrequencies[i]) {
            j = i;
            break;
        }
    const std::size_t k = j - 1;
    const double span = FAdapterFrequencies[j] - FAdapterFrequencies[k];
    // Two points at one frequency: take the first rather than divide by 0.
    const double t = span == 0 ? 0.0 : (frequency - FAdapterFrequencies[k]) / span;
    const double g = FAdapterFactors[k] + (FAdapterFactors[j] - FAdapterFactors[k]) * t;
    // A transmission of zero (or none at all) cannot be divided out.
    if (g == 0 || !std::isfinite(g))
        return false;
    // With a factor of 0.25, a reading of 1 mW means 4 mW in front of the adapter.
    watts /= g;
    return true;
}

// --- The four meter types ---

bool TPowerMeter::OpenMeter()
{
    switch (PowerMeterType) {
    case 0:
        return OpenNrpz();
    case 1:
        return OpenNrvs();
    case 2:
    case 3:
        return OpenUsbSensor();
    default:
        return false;
    }
}

void TPowerMeter::CloseMeter()
{
    switch (PowerMeterType) {
    case 0:
        // The driver is looked up anew and may be gone, in which case there is nothing to call.
        if (TRsnrpz *driver = SensorDriver())
            driver->rsnrpz_close(FInstrument);
        break;
    case 1:
        // Hands the meter back to its front panel, which has to happen while the session is still
        // open.
        Visa.GpibControlREN(FInstrument, VI_GPIB_REN_ADDRESS_GTL);
        CloseVisa();
        break;
    case 2:
    case 3:
        CloseVisa();
        break;
    default:
        break;
    }
    FInstrument = 0;
}

void TPowerMeter::CloseVisa()
{
    // The instrument goes before the resource manager, because closing the manager ends the
    // sessions opened through it. Zero handles are skipped, so this also cleans up after a partly
    // failed open.
    if (FInstrument)
        Visa.Close(FInstrument);
    FInstrument = 0;
    if (FResourceManager)
        Visa.Close(FResourceManager);
    FResourceManager = 0;
}

bool TPowerMeter::ZeroMeter()
{
    switch (PowerMeterType) {
    case 0:
        return ZeroNrpz();
    case 1:
        return ZeroNrvs();
    case 2:
    case 3:
        return ZeroUsbSensor();
    default:
        return false;
    }
}

bool TPowerMeter::ReadMeter(double hz, double &watts)
{
    switch (PowerMeterType) {
    case 0:
        return ReadNrpz(hz, watts);
    case 1:
        return ReadNrvs(hz, watts);
    case 2:
    case 3:
        return ReadUsbSensor(hz, watts);
    default:
        return false;
    }
}

// NRVS on GPIB.

bool TPowerMeter::OpenNrvs()
{
    FInstrument = 0;
    if (Visa.OpenDefaultRM(&FResourceManager) != VI_SUCCESS) {
        FResourceManager = 0;
        return false;
    }
    // Board 0 and address 7 give "GPIB0::7::INSTR".
    const std::string resource =
        "GPIB" + std::to_string(GpibBoard) + "::" + std::to_string(GpibAddress) + "::INSTR";
    bool ok = false;
    try {
        std::string reply;
        ok = Visa.Open(FResourceManager, resource, 0, 0, &FInstrument) == VI_SUCCESS &&
             Visa.Write(FInstrument, "SP\n") == VI_SUCCESS &&
             Visa.Read(FInstrument, ReplyBufferSize, reply) == VI_SUCCESS;
        // After the first failure no further command is sent.
        for (const char *command : {"C1\n", "W4\n", "N1\n", "A0\n", "U1\n", "KF1\n"})
            ok = ok && Visa.Write(FInstrument, command) == VI_SUCCESS;
        // Set last, so the exchanges above still run under VISA's default timeout.
        ok = ok && Visa.SetAttribute(FInstrument, VI_ATTR_TMO_VALUE, MeterTimeoutMs) == VI_SUCCESS;
    } catch (...) {
        // An exception is turned into a plain failure so that the handles opened so far are closed
        // below.
        ok = false;
    }
    if (!ok)
        CloseVisa();
    return ok;
}

bool TPowerMeter::ReadNrvs(double hz, double &watts)
{
    std::string command;
    // If the frequency cannot be formatted, the command is left out and the reading still goes
    // ahead.
    if (VisaFormatText("DF %le\n", {hz}, command))
        (void)Visa.Write(FInstrument, command); // the meter's answer to it is not checked
    if (Visa.Write(FInstrument, "X1\n") != VI_SUCCESS)
        return false;
    Sleep(100);
    std::string reply;
    if (Visa.Read(FInstrument, ReplyBufferSize, reply) != VI_SUCCESS)
        return false;
    std::vector<TVisaValue> values;
    double dbm = 0;
    if (!VisaScanText(reply, "%le", values) || !TakeValue(values, 0, dbm))
        return false;
    // The number counts as dBm, so a reply of -20 becomes 1e-5 W, which is just the limit ZeroNrvs
    // accepts.
    watts = DbmToWatts(dbm);
    return true;
}

bool TPowerMeter::ZeroNrvs()
{
    if (Visa.Write(FInstrument, "AV3\n") != VI_SUCCESS)
        return false;
    double watts = 0;
    // The result is kept rather than acted on at once, so that A0, the setting made on opening, is
    // sent again even after a failed reading. The reading is taken at 1 GHz.
    const bool read = ReadNrvs(1e9, watts);
    if (Visa.Write(FInstrument, "A0\n") != VI_SUCCESS || !read)
        return false;
    // Zeroing with a signal on the sensor would offset every later reading.
    if (watts > NrvsZeroLimitWatts)
        return false;
    if (Visa.Write(FInstrument, "O1\n") != VI_SUCCESS)
        return false;
    // The meter is not asked whether it has finished: success means that the command was sent and
    // ten seconds have passed.
    Sleep(10000);
    return true;
}

// NRP-Z through the sensor driver.

bool TPowerMeter::OpenNrpz()
{
    TRsnrpz *driver = SensorDriver();
    if (!driver)
        return false;
    std::string resource = std::string("USB::") + "0x0aad" + "::" + "*" + "::" + "*";
    ViSession handle = 0;
    // Driver status codes below zero are errors; warnings are positive and let the call go on.
    if (driver->rsnrpz_init(resource.data(), 1, 1, &handle) < 0)
        return false;
    char type[ReplyBufferSize] = {};
    char info[] = "Type";
    if (driver->rsnrpz_chan_info(handle, 1, info, ReplyBufferSize, type) < 0 ||
        driver->rsnrpz_avg_configureAvgAuto(handle, 1, 3) < 0) {
        // The handle has to be closed here, because FInstrument does not hold it yet and
        // Disconnect does nothing while the state is not ready.
        driver->rsnrpz_close(handle);
        return false;
    }
    FInstrument = handle;
    return true;
}

// The correction frequency is held between 10 MHz and 18 GHz, so a point at 1 MHz is corrected as
// 10 MHz. Its result is ignored, whereas a failure to start, poll or fetch ends the reading.
bool TPowerMeter::ReadNrpz(double hz, double &watts)
{
    TRsnrpz *driver = SensorDriver();
    if (!driver)
        return false;
    (void)driver->rsnrpz_chan_setCorrectionFrequency(FInstrument, 1, std::clamp(hz, 1e7, 1.8e10));
    if (driver->rsnrpz_chans_initiate(FInstrument) < 0)
        return false;
    const std::int64_t start = Clock();
    for (;;) {
        ViBoolean complete = 0;
        if (driver->rsnrpz_chan_isMeasurementComplete(FInstrument, 1, &complete) < 0)
            return false;
        // Completion is tested before the time limit, so a measurement that finishes during the
        // last wait still counts.
        if (complete)
            break;
        WaitForInput(20);
        if (Clock() - start > OperationLimitMs)
            return false;
    }
    double value = 0;
    if (driver->rsnrpz_meass_fetchMeasurement(FInstrument, 1, &value) < 0)
        return false;
    watts = value;
    return true;
}

bool TPowerMeter::ZeroNrpz()
{
    // Works like the polling in ReadNrpz, with a longer wait between the questions. A driver error
    // and a timeout both count as a failed zeroing.
    TRsnrpz *driver = SensorDriver();
    if (!driver || driver->rsnrpz_chans_zero(FInstrument) < 0)
        return false;
    const std::int64_t start = Clock();
    for (;;) {
        ViBoolean complete = 0;
        if (driver->rsnrpz_chans_isZeroingComplete(FInstrument, &complete) < 0)
            return false;
        if (complete)
            return true;
        WaitForInput(100);
        if (Clock() - start > OperationLimitMs)
            return false;
    }
}

// U8481A and NRPxT, SCPI over USB.

bool TPowerMeter::IsWantedModel(const std::string &model) const
{
    if (PowerMeterType == 2)
        return model == "U8481A";
    // NRP + two or three digits + T, S or A: NRP18T, NRP33S, NRP110T.
    const std::size_t n = model.size();
    // The length is tested first, which keeps the indexing below in range: six characters for two
    // digits, seven for three.
    if ((n != 6 && n != 7) || model.compare(0, 3, "NRP") != 0)
        return false;
    // Stops before the last character, which is the letter: in NRP18T it tests only the 1 and the
    // 8.
    for (std::size_t i = 3; i + 1 < n; ++i)
        if (!IsDigit(model[i]))
            return false;
    const char last = model[n - 1];
    return last == 'T' || last == 'S' || last == 'A';
}

bool TPowerMeter::OpenUsbSensor()
{
    FInstrument = 0;
    if (Visa.OpenDefaultRM(&FResourceManager) != VI_SUCCESS) {
        FResourceManager = 0;
        return false;
    }
    ViFindList list = 0;
    ViUInt32 count = 0;
    std::string candidate;
    // The search itself delivers the first match, so the loop below calls FindNext only from the
    // second one on.
    if (Visa.FindRsrc(FResourceManager, "USB?*INSTR", &list, &count, candidate) != VI_SUCCESS) {
        CloseVisa();
        return false;
    }
    const std::vector<std::string> setup =
        PowerMeterType == 2
            ? std::vector<std::string>{"SYST:PRES DEF\n", "INIT:CONT OFF\n", "*CLS\n"}
            : std::vector<std::string>{"*RST\n", "INIT:CONT OFF\n", "*CLS\n"};
    for (ViUInt32 k = 0; k < count; ++k) {
        if (k > 0 && Visa.FindNext(list, candidate) != VI_SUCCESS)
            break;
        ViSession vi = 0;
        // A device that cannot be opened is passed over, and the search goes on with the next.
        if (Visa.Open(FResourceManager, candidate, 0, 0, &vi) != VI_SUCCESS)
            continue;
        std::vector<TVisaValue> idn;
        std::string model;
        // The chain stops at the first failure, so an instrument of another model is asked who it
        // is but receives no set-up command. In the standard *IDN? reply the second field, index
        // 1, is the model.
        bool ok = Visa.Flush(vi, VI_READ_BUF_DISCARD) == VI_SUCCESS &&
                  Visa.Clear(vi) == VI_SUCCESS &&
                  Visa.Queryf(vi, "*IDN?\n", "%100[^,],%100[^,],%100[^,]%*T", idn) == VI_SUCCESS &&
                  TakeValue(idn, 1, model) && IsWantedModel(model) &&
                  Visa.SetAttribute(vi, VI_ATTR_TMO_VALUE, MeterTimeoutMs) == VI_SUCCESS;
        for (const std::string &command : setup)
            ok = ok && Visa.Printf(vi, command) == VI_SUCCESS;
        if (ok) {
            // The resource manager stays open along with the sensor, since closing it would end
            // this session too.
            FInstrument = vi;
            return true;
        }
        // Not the sensor asked for: leave it as it was for whoever owns it.
        Visa.Close(vi);
    }
    CloseVisa();
    return false;
}

bool TPowerMeter::WaitOperationComplete()
{
    const std::int64_t start = Clock();
    for (;;) {
        std::vector<TVisaValue> values;
        long esr = 0;
        if (Visa.Queryf(FInstrument, "*ESR?\n", "%ld", values) != VI_SUCCESS ||
            !TakeValue(values, 0, esr))
            return false;
        // Bit 0 of the event status register is set once the operations before *OPC are done.
        // Reading the register clears it, so a completion is seen only once and each wait needs a
        // fresh *OPC.
        if (esr & 1)
            return true;
        WaitForInput(20);
        if (Clock() - start > OperationLimitMs)
            return false;
    }
}

bool TPowerMeter::ReadUsbSensor(double hz, double &watts)
{
    if (PowerMeterType == 2) {
        if (Visa.Printf(FInstrument, ":FREQ %le;:INIT;*OPC\n", {hz}) != VI_SUCCESS)
            return false;
    } else if (Visa.Printf(FInstrument, ":SENS:FREQ %le\n", {hz}) != VI_SUCCESS ||
               Visa.Printf(FInstrument, ":INIT;*OPC\n") != VI_SUCCESS) {
        return false;
    }
    // The result is fetched only after completion, so that it belongs to the measurement just
    // started.
    if (!WaitOperationComplete())
        return false;
    std::vector<TVisaValue> values;
    double value = 0;
    if (Visa.Queryf(FInstrument, "FETC?\n", "%le", values) != VI_SUCCESS ||
        !TakeValue(values, 0, value))
        return false;
    // Type 2 is taken to answer in dBm and the other type in watts.
    watts = PowerMeterType == 2 ? DbmToWatts(value) : value;
    return true;
}

bool TPowerMeter::ZeroUsbSensor()
{
    // The zeroing query may answer later than the normal timeout allows, so the longer one applies
    // until it is done.
    if (Visa.SetAttribute(FInstrument, VI_ATTR_TMO_VALUE, ZeroTimeoutMs) != VI_SUCCESS)
        return false;
    std::vector<TVisaValue> values;
    // A failure is kept here instead of returned at once, so that the normal timeout is restored
    // first.
    ViStatus status;
    if (PowerMeterType == 2) {
        status = Visa.Queryf(FInstrument, "CAL?\n", "%ld%*T", values);
    } else {
        status = Visa.Printf(FInstrument, ":CALibration:ZERO:AUTO ONCE\n");
        if (status == VI_SUCCESS)
            status = Visa.Queryf(FInstrument, ":CALibration:ZERO:AUTO?\n", "%ld%*T", values);
    }
    if (Visa.SetAttribute(FInstrument, VI_ATTR_TMO_VALUE, MeterTimeoutMs) != VI_SUCCESS)
        return false;
    // Starts at -1 so that a missing answer cannot pass for 0, the only value that counts as
    // success.
    long answer = -1;
    return status == VI_SUCCESS && TakeValue(values, 0, answer) && answer == 0;
}

// Modules that already exist are kept, so calling this again does no harm.
void CreatePowerMeterModules()
{
    if (!Rsnrpz)
        Rsnrpz = new TRsnrpz;
    if (!PowerMeter)
        PowerMeter = new TPowerMeter;
}

void DestroyPowerMeterModules()
{
    // The meter goes first because it reaches the shared driver through the global pointer. Both
    // pointers are cleared, so a second call is harmless and the modules can be created again.
    delete PowerMeter;
    PowerMeter = nullptr;
    delete Rsnrpz;
    Rsnrpz = nullptr;
}
