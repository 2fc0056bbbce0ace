/*
 * Sets up and tears down the calibrator's state, decides by model index and low-power setting
 * which factory calibration applies, and holds the correction switches. A setter returns early on
 * an unchanged value, otherwise it stores first and fires events afterwards, so a subscriber sees
 * the new value. The two power switches also restart the sweep. ReadState goes through the same
 * setters, so recalling a state has the same side effects as changing the settings by hand.
 */
#include "CalibratorDM.h"

#include "Calibr.h"
#include "CalibratorScanner.h"
#include "DeviceDM.h"
#include "FStorage.h"
#include "FastIni.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

TCalibrator *Calibrator = nullptr;

namespace
{

// Shared by the writer, the reader and the check for unreadable numbers; with a different name,
// keys in existing state files would be missed and their defaults used.
const QString StateSection = QStringLiteral("Network analyzer");

} // namespace

TCalibrator::TCalibrator()
{
    const int model = ModelIndex();
    // Locked except on model indexes 15 to 17: 16 gives false, 14 gives true. Without a device the
    // index is 0, so the lock is on.
    VcoCalLock = !(model >= 15 && model <= 17);
    DataModuleCreate();
}

TCalibrator::~TCalibrator()
{
    DataModuleDestroy();
}

// 0 is also a real model index, so a missing device is treated like model 0.
int TCalibrator::ModelIndex()
{
    return Device ? Device->ModelIndex : 0;
}

void TCalibrator::DataModuleCreate()
{
    OnChange = nullptr;
    OnFactoryLoaded = nullptr;
    OnUserCorrectionChange = nullptr;
    FactoryTemperature = 0;
    FactoryDateText.clear();
    PowerCalTemperature = 0;
    PowerCalDateText.clear();
    // Both factory calibrations exist from the start, empty until the
    // factory image fills them.
    FactoryCalibr = new TCalibr;
    FactoryCalibrLow = new TCalibr;
    FactoryCorrectionDisabled = false;
    UserCorrectionDisabled = false;
    PowerCorrectionDisabled = false;
    ReceiverCorrectionDisabled = false;
    UserPowerCorrectionDisabled = false;
    RetainCalibration = false;
    AutoExtMethod = 0;
    // These starting values equal the defaults in WriteState and ReadState; change them together,
    // or an untouched setting would no longer survive saving and recalling.
    AutoExtUserStart = 1000.0;
    AutoExtUserStop = 1000.0;
    AutoExtIncludeLoss = false;
    AutoExtAdjMismatch = false;
    CalSweepState = 0;
    KeepChannelCorrection = false;
    const int model = ModelIndex();
    // Model indexes 13 to 15 get the lower targets: 14 uses 0 and -25 dBm, while 12 and 16 use 3
    // and -20 dBm.
    const bool lowTargets = model >= 13 && model <= 15;
    PowerTargetHigh = lowTargets ? 0.0 : 3.0;
    PowerTargetLow = lowTargets ? -25.0 : -20.0;
}

void TCalibrator::DataModuleDestroy()
{
    delete FactoryCalibr;
    FactoryCalibr = nullptr;
    delete FactoryCalibrLow;
    FactoryCalibrLow = nullptr;
    // Destroyed directly instead of through ClearAutoExtension, which would fire OnChange while
    // the calibrator is being taken down.
    TFObject::Destroy(AutoExtOpen);
    AutoExtOpen = nullptr;
    TFObject::Destroy(AutoExtShort);
    AutoExtShort = nullptr;
    TD25PowerTable.Clear();
    T25v2PowerTable.Clear();
    TD70PowerTable.Clear();
    T70PowerTable.Clear();
    T55PowerTable.Clear();
    T80PowerTable.Clear();
    PendingPowerTable.clear();
}

bool TCalibrator::LowPower() const
{
    return FScanner && FScanner->LowPower();
}

// Model indexes 2, 6 to 10 and 16 upward answer 0 even while low power is on. Without a scanner
// LowPower is false, so the normal calibration is used.
int TCalibrator::FactoryPowerMode() const
{
    switch (ModelIndex()) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return LowPower() ? 1 : 0;
    default:
        return 0;
    }
}

TCalibr *TCalibrator::GetFactoryCalibr() const
{
    return FactoryPowerMode() == 1 ? FactoryCalibrLow : FactoryCalibr;
}

// Asks for a calibration by fixed index, whatever the low-power setting; an index other than 0 or
// 1 becomes null and so counts as empty.
bool TCalibrator::IsFactoryCalibrationEmpty(int index) const
{
    const TCalibr *calibr = index == 0 ? FactoryCalibr : index == 1 ? FactoryCalibrLow : nullptr;
    return calibr == nullptr || calibr->GetCalRange() == nullptr;
}

bool TCalibrator::IsReceiverCorrectionDisabled() const
{
    const int model = ModelIndex();
    if ((model >= 4 && model <= 9) || (model >= 11 && model <= 17))
        return ReceiverCorrectionDisabled;
    // Reached by model indexes 0 to 3 and 10, among others: there the stored flag has no effect.
    return true;
}

// The point number only marks the start of a new list; it does not place the value. Points 0, 1, 2
// and then 0 again leave one sample, so a sweep has to deliver its points in order, beginning with
// 0.
void TCalibrator::CollectRawSample1(int point, std::complex<double> value)
{
    if (point == 0)
        RawSamples1.clear();
    RawSamples1.push_back(value);
}

void TCalibrator::CollectRawSample2(int point, std::complex<double> value)
{
    if (point == 0)
        RawSamples2.clear();
    RawSamples2.push_back(value);
}

// Empties the two objects but keeps them, so pointers to the calibrations themselves stay valid.
void TCalibrator::ClearFactoryCalibration()
{
    FactoryCalibr->Clear();
    FactoryCalibrLow->Clear();
    FireEvent(OnChange, this);
}

void TCalibrator::SetFactoryCorrectionDisabled(bool value)
{
    if (FactoryCorrectionDisabled == value)
        return;
    FactoryCorrectionDisabled = value;
    FireEvent(OnChange, this);
}

void TCalibrator::SetUserCorrectionDisabled(bool value)
{
    if (UserCorrectionDisabled == value)
        return;
    UserCorrectionDisabled = value;
    // The specific event comes before the general one; both find the new value already stored.
    FireEvent(OnUserCorrectionChange, this);
    FireEvent(OnChange, this);
}

void TCalibrator::SetReceiverCorrectionDisabled(bool value)
{
    if (ReceiverCorrectionDisabled == value)
        return;
    ReceiverCorrectionDisabled = value;
    FireEvent(OnChange, this);
}

// The order matters: the sweep is halted before the ranges are re-initialised, the scan list is
// rebuilt from them, and only then does sweeping resume at item 0. Without a scanner nothing
// happens, so the power switches can be set before one is plugged in.
void TCalibrator::RestartSweep()
{
    if (!FScanner)
        return;
    FScanner->Stop();
    FScanner->ReinitRanges();
    FScanner->RebuildScanList();
    FScanner->Start(0);
}

void TCalibrator::SetPowerCorrectionDisabled(bool value)
{
    if (PowerCorrectionDisabled == value)
        return;
    PowerCorrectionDisabled = value;
    // Both events run before the restart, so subscribers are called while the scanner still holds
    // its old scan list.
    FireEvent(OnPowerCorrectionChange, this);
    FireEvent(OnChange, this);
    RestartSweep();
}

void TCalibrator::SetUserPowerCorrectionDisabled(bool value)
{
    if (UserPowerCorrectionDisabled == value)
        return;
    UserPowerCorrectionDisabled = value;
    FireEvent(OnPowerCorrectionChange, this);
    FireEvent(OnChange, this);
    RestartSweep();
}

void TCalibrator::SetRetainCalibration(bool value)
{
    if (RetainCalibration == value)
        return;
    RetainCalibration = value;
    FireEvent(OnChange, this);
}

// A value equal to its default is left out, and ReadState fills in the same default for a missing
// key; the defaults in both methods must therefore agree. The power and receiver correction
// switches are not stored here.
void TCalibrator::WriteState(TCustomIniFile &ini) const
{
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("DisableUserCal"), UserCorrectionDisabled,
                       false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("DisableUserPowerCal"),
                       UserPowerCorrectionDisabled, false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("DisableFactoryCal"),
                       FactoryCorrectionDisabled, false);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("AutoExtMethod"), AutoExtMethod, 0);
    WriteFloatIfChanged(ini, StateSection, QStringLiteral("AutoExtUserStart"), AutoExtUserStart,
                        1000.0);
    WriteFloatIfChanged(ini, StateSection, QStringLiteral("AutoExtUserStop"), AutoExtUserStop,
                        1000.0);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("AutoExtIncludeLoss"), AutoExtIncludeLoss,
                       false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("AutoExtAdjMismatch"), AutoExtAdjMismatch,
                       false);
}

// A missing key sets its default rather than leaving the present value, so recalling a state
// without "DisableUserCal" turns user correction back on.
void TCalibrator::ReadState(const TCustomIniFile &ini)
{
    SetUserCorrectionDisabled(ini.ReadBool(StateSection, QStringLiteral("DisableUserCal"), false));
    // May stop and restart the sweep when the value changes.
    SetUserPowerCorrectionDisabled(
        ini.ReadBool(StateSection, QStringLiteral("DisableUserPowerCal"), false));
    SetFactoryCorrectionDisabled(
        ini.ReadBool(StateSection, QStringLiteral("DisableFactoryCal"), false));
    // A method that differs from the present one deletes the open and short measurements already
    // taken.
    SetAutoExtensionMethod(ini.ReadInteger(StateSection, QStringLiteral("AutoExtMethod"), 0));
    SetAutoExtensionStart(ini.ReadFloat(StateSection, QStringLiteral("AutoExtUserStart"), 1000.0));
    SetAutoExtensionStop(ini.ReadFloat(StateSection, QStringLiteral("AutoExtUserStop"), 1000.0));
    SetAutoExtensionIncludeLoss(
        ini.ReadBool(StateSection, QStringLiteral("AutoExtIncludeLoss"), false));
    SetAutoExtensionAdjustMismatch(
        ini.ReadBool(StateSection, QStringLiteral("AutoExtAdjMismatch"), false));
}

void TCalibrator::ReadRetainCalibration(const TCustomIniFile &ini)
{
    SetRetainCalibration(ini.ReadBool(StateSection, QStringLiteral("RetainCalibration"), false));
}

void TCalibrator::NoteUnreadState(const TCustomIniFile &ini, QStringList &unread)
{
    // The key lists repeat those of ReadState and ReadRetainCalibration; a key added there has to
    // be added here too, or its unreadable text goes unreported. Switches and the method number
    // are passed with true, the two frequencies, read as floats, with false.
    NoteUnreadNumbersIn(
        ini, StateSection,
        {"DisableUserCal", "DisableUserPowerCal", "DisableFactoryCal", "AutoExtMethod"}, true,
        unread);
    NoteUnreadNumbersIn(ini, StateSection, {"AutoExtUserStart", "AutoExtUserStop"}, false, unread);
    NoteUnreadNumbersIn(ini, StateSection,
                        {"AutoExtIncludeLoss", "AutoExtAdjMismatch", "RetainCalibration"}, true,
                        unread);
}
