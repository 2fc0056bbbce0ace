// The scanner's settings in the instrument state file, and the keywords by
// which the remote front ends read and set them.
//
// The state file keeps only what differs from the defaults, so a file stays
// readable when defaults are looked up again. A state file comes from the
// user's disk and may have been edited or written by another version: every
// value is read first and limited where a setter would limit it, and only
// then stored, so a bad file never leaves the scanner half loaded.

#include "DeviceLimits.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "ScannerUnit.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace
{

const QString ScannerSection = QStringLiteral("ScannerModule");
const QString AnalyzerSection = QStringLiteral("Network analyzer");

const QString DefaultAddress = QStringLiteral("127.0.0.1");
constexpr std::int32_t DefaultPort = 1024;
constexpr double DefaultDutyCycle = 50.0;
constexpr double DefaultTemperatureLimit = 60.0;
constexpr double DefaultHysteresis = 0.2;

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

// The trigger delay as SetTriggerDelay keeps it: 0..100 s in the device's
// steps of 100 ns.
double LimitTriggerDelay(double seconds)
{
    return std::floor(std::clamp(seconds, 0.0, 100.0) / 1e-7 + 0.5) * 1e-7;
}

struct TKeyword {
    const char *Name;
    std::int32_t Value;
};

// The first keyword the text begins with, case ignored, so that the long
// forms (INTernal, EXTernal, ...) match their short keyword; false when none.
bool MatchKeyword(const QString &text, std::span<const TKeyword> keywords, std::int32_t &value)
{
    for (const TKeyword &k : keywords) {
        if (text.startsWith(QLatin1String(k.Name), Qt::CaseInsensitive)) {
            value = k.Value;
            return true;
        }
    }
    return false;
}

std::int32_t KeywordValue(const QString &text, std::span<const TKeyword> keywords,
                          const char *message, int code)
{
    std::int32_t value = 0;
    if (!MatchKeyword(text, keywords, value))
        throw EAbort(QString::fromLatin1(message), code);
    return value;
}

// The name of value in a table indexed by value; empty outside it.
QString KeywordName(std::int32_t value, std::span<const char *const> names)
{
    if (value < 0 || static_cast<std::size_t>(value) >= names.size())
        return QString();
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

const char *const InvalidSource = "Invalid trigger source specifier";
const char *const InvalidPosition = "Invalid trigger position specifier";
const char *const InvalidPolarity = "Invalid trigger polarity specifier";
const char *const IllegalValue = "Illegal parameter value";
constexpr int CodeInvalidSpecifier = 205;
constexpr int CodeInvalidPosition = 253;
constexpr int CodeIllegalValue = 224;

// Only these models have a trigger input of their own.
bool HasTriggerInput(int model)
{
    return model == 1 || model == 3 || IsModelIn(model, 5, 9) || IsModelIn(model, 11, 17);
}

// Only these models can be triggered on the low level of the input.
bool HasLevelTrigger(int model)
{
    return IsModelIn(model, 11, 15);
}

} // namespace

// ------------------------------------------------------------ state file

void TScanner::SaveSettings(TCustomIniFile &ini) const
{
    const QString &s = ScannerSection;
    const QString &a = AnalyzerSection;
    WriteBoolIfChanged(ini, s, "LowPower", LowPower, false);
    WriteIntegerIfChanged(ini, s, "TriggerMode", TriggerMode, TriggerContinuous);
    WriteIntegerIfChanged(ini, s, "TriggerSource", TriggerSource, TriggerInt);
    WriteIntegerIfChanged(ini, s, "TriggerEvent", TriggerEvent, 0);
    WriteIntegerIfChanged(ini, s, "TriggerInPolarity", TriggerInPolarity, 0);
    WriteIntegerIfChanged(ini, s, "TriggerInPosition", TriggerInPosition, 0);
    WriteFloatIfChanged(ini, s, "TriggerDelay", TriggerDelay, 0.0);
    WriteBoolIfChanged(ini, s, "TriggerOutEnable", TriggerOutEnable, false);
    WriteIntegerIfChanged(ini, s, "TriggerOutPolarity", TriggerOutPolarity, 0);
    WriteIntegerIfChanged(ini, s, "TriggerOutPosition", TriggerOutPosition, 0);
    WriteIntegerIfChanged(ini, s, "ReferenceSource", ReferenceSource, 0);
    WriteBoolIfChanged(ini, s, "ReferenceOutEnable", ReferenceOutEnable, false);
    WriteBoolIfChanged(ini, a, "RFOff", RFOff, false);
    WriteBoolIfChanged(ini, a, "BypassRipple", BypassRipple, false);
    WriteStringIfChanged(ini, s, "Address", Address, DefaultAddress);
    WriteIntegerIfChanged(ini, s, "Port", Port, DefaultPort);
    WriteBoolIfChanged(ini, s, "IsServer", IsServer, false);
    WriteBoolIfChanged(ini, a, "DysplaySweepTime", DysplaySweepTime, false);
    WriteIntegerIfChanged(ini, a, "SweepTimeMethod", SweepTimeMethod, 0);
    WriteFloatIfChanged(ini, s, "DutyCycle", DutyCycle, DefaultDutyCycle);
    WriteFloatIfChanged(ini, s, "TemperatureLimit", TemperatureLimit, DefaultTemperatureLimit);
    WriteFloatIfChanged(ini, s, "Hysteresis", Hysteresis, DefaultHysteresis);
}

void TScanner::LoadSettings(const TCustomIniFile &ini)
{
    const QString &s = ScannerSection;
    const QString &a = AnalyzerSection;
    const int model = ConnectedModelIndex();

    // Read everything first; the readers fall back to the default for a
    // missing key and for any text that is not a (finite) number.
    const bool rfOff = ini.ReadBool(a, "RFOff", false);
    // These models have no ripple bypass and no low-power source, whatever
    // a file made on another instrument says.
    const bool bypassRipple = ini.ReadBool(a, "BypassRipple", false) && model != 2 && model != 10;
    const bool lowPower =
        ini.ReadBool(s, "LowPower", false) && model != 2 && !IsModelIn(model, 6, 10);
    const std::int32_t triggerMode = ini.ReadInteger(s, "TriggerMode", TriggerContinuous);
    const std::int32_t triggerSource = ini.ReadInteger(s, "TriggerSource", TriggerInt);
    const std::int32_t triggerEvent = ini.ReadInteger(s, "TriggerEvent", 0);
    const std::int32_t triggerInPolarity = ini.ReadInteger(s, "TriggerInPolarity", 0);
    const std::int32_t triggerInPosition = ini.ReadInteger(s, "TriggerInPosition", 0);
    const double triggerDelay = LimitTriggerDelay(ini.ReadFloat(s, "TriggerDelay", 0.0));
    const bool triggerOutEnable = ini.ReadBool(s, "TriggerOutEnable", false);
    const std::int32_t triggerOutPolarity = ini.ReadInteger(s, "TriggerOutPolarity", 0);
    const std::int32_t triggerOutPosition = ini.ReadInteger(s, "TriggerOutPosition", 0);
    const std::int32_t referenceSource = ini.ReadInteger(s, "ReferenceSource", 0);
    const bool referenceOutEnable = ini.ReadBool(s, "ReferenceOutEnable", false);
    const QString address = ini.ReadString(s, "Address", DefaultAddress);
    const std::int32_t port = ini.ReadInteger(s, "Port", DefaultPort);
    const bool isServer = ini.ReadBool(s, "IsServer", false);
    const bool displaySweepTime = ini.ReadBool(a, "DysplaySweepTime", false);
    const std::int32_t sweepTimeMethod = ini.ReadInteger(a, "SweepTimeMethod", 0);
    // The duty cycle divides the pause formula; below 1 % it would ask for
    // pauses a hundred times the sweep and more.
    const double dutyCycle =
        std::clamp(ini.ReadFloat(s, "DutyCycle", DefaultDutyCycle), 1.0, 100.0);
    const double temperatureLimit = ini.ReadFloat(s, "TemperatureLimit", DefaultTemperatureLimit);
    // A negative hysteresis would put the cool-down threshold above the
    // overheat threshold, and the guard would stop and start on every report.
    const double hysteresis = std::max(ini.ReadFloat(s, "Hysteresis", DefaultHysteresis), 0.0);

    RFOff = rfOff;
    BypassRipple = bypassRipple;
    LowPower = lowPower;
    TriggerMode = triggerMode;
    TriggerSource = triggerSource;
    TriggerEvent = triggerEvent;
    TriggerInPolarity = triggerInPolarity;
    TriggerInPosition = triggerInPosition;
    TriggerDelay = triggerDelay;
    TriggerOutEnable = triggerOutEnable;
    TriggerOutPolarity = triggerOutPolarity;
    TriggerOutPosition = triggerOutPosition;
    ReferenceSource = referenceSource;
    ReferenceOutEnable = referenceOutEnable;
    Address = address;
    Port = port;
    IsServer = isServer;
    DysplaySweepTime = displaySweepTime;
    SweepTimeMethod = sweepTimeMethod;
    DutyCycle = dutyCycle;
    TemperatureLimit = temperatureLimit;
    Hysteresis = hysteresis;

    // The instrument keeps its jacks as they were until it is told; both
    // do nothing while disconnected.
    SendReferenceConfig();
    SendTriggerConfig();
}

void TScanner::NoteUnreadSettings(const TCustomIniFile &ini, QStringList &unread)
{
    const QString &s = ScannerSection;
    const QString &a = AnalyzerSection;
    NoteUnreadNumbersIn(ini, a, {"RFOff", "BypassRipple"}, true, unread);
    NoteUnreadNumbersIn(ini, s,
                        {"LowPower", "TriggerMode", "TriggerSource", "TriggerEvent",
                         "TriggerInPolarity", "TriggerInPosition"},
                        true, unread);
    NoteUnreadNumberIn(ini, s, QStringLiteral("TriggerDelay"), false, unread);
    NoteUnreadNumbersIn(ini, s,
                        {"TriggerOutEnable", "TriggerOutPolarity", "TriggerOutPosition",
                         "ReferenceSource", "ReferenceOutEnable", "Port", "IsServer"},
                        true, unread);
    NoteUnreadNumbersIn(ini, a, {"DysplaySweepTime", "SweepTimeMethod"}, true, unread);
    NoteUnreadNumbersIn(ini, s, {"DutyCycle", "TemperatureLimit", "Hysteresis"}, false, unread);
}

// --------------------------------------------------------------- keywords

QString TScanner::GetTriggerSourceText() const
{
    static const char *const names[] = {"INT", "EXT", "BUS"};
    return KeywordName(TriggerSource, names);
}

void TScanner::SetTriggerSourceText(const QString &text)
{
    static const TKeyword withInput[] = {
        {"INT", TriggerInt}, {"EXT", TriggerExt}, {"BUS", TriggerBus}};
    static const TKeyword withoutInput[] = {{"INT", TriggerInt}, {"BUS", TriggerBus}};
    const bool hasInput = HasTriggerInput(ConnectedModelIndex());
    SetTriggerSource(KeywordValue(text,
                                  hasInput ? std::span<const TKeyword>(withInput)
                                           : std::span<const TKeyword>(withoutInput),
                                  InvalidSource, CodeInvalidSpecifier));
}

QString TScanner::GetTriggerOutPositionText() const
{
    static const char *const names[] = {"BSET", "BSAM", "ASAM", "RTRG", "ESWP", "MEAS"};
    return KeywordName(TriggerOutPosition, names);
}

void TScanner::SetTriggerOutPositionText(const QString &text)
{
    static const TKeyword keywords[] = {{"ASAM", 2}, {"BSAM", 1}, {"BSET", 0},
                                        {"RTRG", 3}, {"ESWP", 4}, {"MEAS", 5}};
    SetTriggerOutPosition(KeywordValue(text, keywords, InvalidPosition, CodeInvalidPosition));
}

QString TScanner::GetTriggerOutPolarityText() const
{
    static const char *const names[] = {"NEG", "POS"};
    return KeywordName(TriggerOutPolarity, names);
}

void TScanner::SetTriggerOutPolarityText(const QString &text)
{
    static const TKeyword keywords[] = {{"NEG", 0}, {"POS", 1}};
    SetTriggerOutPolarity(KeywordValue(text, keywords, InvalidPolarity, CodeInvalidSpecifier));
}

QString TScanner::GetTriggerInPolarityText() const
{
    static const char *const names[] = {"NEG", "POS", "LOW"};
    return KeywordName(TriggerInPolarity, names);
}

void TScanner::SetTriggerInPolarityText(const QString &text)
{
    static const TKeyword withLevel[] = {{"NEG", 0}, {"POS", 1}, {"LOW", 2}};
    static const TKeyword edgesOnly[] = {{"NEG", 0}, {"POS", 1}};
    const bool level = HasLevelTrigger(ConnectedModelIndex());
    SetTriggerInPolarity(KeywordValue(
        text, level ? std::span<const TKeyword>(withLevel) : std::span<const TKeyword>(edgesOnly),
        InvalidPolarity, CodeInvalidSpecifier));
}

QString TScanner::GetTriggerInPositionText() const
{
    static const char *const names[] = {"BSAM", "BSET"};
    return KeywordName(TriggerInPosition, names);
}

void TScanner::SetTriggerInPositionText(const QString &text)
{
    static const TKeyword keywords[] = {{"BSAM", 0}, {"BSET", 1}};
    SetTriggerInPosition(KeywordValue(text, keywords, InvalidPosition, CodeInvalidPosition));
}

QString TScanner::GetReferenceSourceText() const
{
    return ReferenceSource == 1 ? QStringLiteral("EXT") : QStringLiteral("INT");
}

void TScanner::SetReferenceSourceText(const QString &text)
{
    static const TKeyword keywords[] = {{"INT", 0}, {"EXT", 1}};
    SetReferenceSource(KeywordValue(text, keywords, IllegalValue, CodeIllegalValue));
}

QString TScanner::GetPowerLevelText() const
{
    if (RFOff)
        return QStringLiteral("ROFF");
    return LowPower ? QStringLiteral("LOW") : QStringLiteral("HIGH");
}

void TScanner::SetPowerLevelText(const QString &text)
{
    enum : std::int32_t { LevelOff, LevelLow, LevelHigh };
    static const TKeyword keywords[] = {{"ROFF", LevelOff}, {"LOW", LevelLow}, {"HIGH", LevelHigh}};
    const std::int32_t level = KeywordValue(text, keywords, IllegalValue, CodeIllegalValue);
    if (level == LevelOff) {
        SetRFOff(true);
        return;
    }
    // The source comes back first, then takes its level.
    SetRFOff(false);
    SetLowPower(level == LevelLow);
}

QString TScanner::GetStateText() const
{
    static const char *const names[] = {"HOLD", "WAIT", "MEAS"};
    return KeywordName(State, names);
}
