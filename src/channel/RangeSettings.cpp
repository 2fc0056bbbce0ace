// The channel's section of the state files: every stimulus and channel-level
// correction setting, written sparsely and read back with the defaults of a
// fresh channel.

#include "ChannelRules.h"
#include "DeviceLimits.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// Puts the zero-based port into the %1 of the key pattern, so "FOMOffset%1" with port 1 gives
// FOMOffset1 and "Extension[%1]" gives Extension[1]. Both spellings are in use, and writing,
// reading and the unread-value check must keep the same one for a given setting, or its value is
// silently lost between them.
QString Indexed(const char *key, int port)
{
    return QString::fromLatin1(key).arg(port);
}

// A state file is outside input: a number that is not finite would reach the
// point frequencies and powers unchanged, so it counts as missing.
double ReadFinite(const TCustomIniFile &ini, const QString &section, const QString &key,
                  double defaultValue)
{
    // The default comes back without a test of its own, so callers must pass a finite one.
    const double v = ini.ReadFloat(section, key, defaultValue);
    return std::isfinite(v) ? v : defaultValue;
}

} // namespace

// The last argument of each call must equal the default ReadSettings uses for the same key. A
// setting left out of the file because it matches here comes back as whatever stands there:
// AverageFactor is 10 in both places, and changing one side alone would turn an omitted 10 into
// another number.
void TRange::WriteSettings(TCustomIniFile &ini, const QString &s) const
{
    // These limits, like the power defaults further down, are asked for at the time of the call
    // and not stored in the file. An omitted key therefore reads back as the limits in effect when
    // the file is read, which need not be those in effect when it was written.
    const double minF = DeviceMinFrequency(), maxF = DeviceMaxFrequency();
    WriteIntegerIfChanged(ini, s, QStringLiteral("NPoints"), NPoints, 201);
    WriteIntegerIfChanged(ini, s, QStringLiteral("SweepMode"), SweepMode, 0);
    WriteIntegerIfChanged(ini, s, QStringLiteral("CommonIFBW"), CommonIFBW, 10000);
    WriteFloatIfChanged(ini, s, QStringLiteral("MinFrequency"), MinFrequency, minF);
    WriteFloatIfChanged(ini, s, QStringLiteral("MaxFrequency"), MaxFrequency, maxF);
    WriteFloatIfChanged(ini, s, QStringLiteral("OutputPower"), OutputPower, DeviceDefaultPower());
    WriteFloatIfChanged(ini, s, QStringLiteral("PowerSlope"), PowerSlope, 0);
    WriteFloatIfChanged(ini, s, QStringLiteral("MinPower"), MinPower, DeviceMinPower());
    WriteFloatIfChanged(ini, s, QStringLiteral("MaxPower"), MaxPower, DeviceMaxPower());
    // The default is the middle of the device range: limits of 100 and 9000 give 4550.
    // ReadSettings computes it by the same formula.
    WriteFloatIfChanged(ini, s, QStringLiteral("FixedFreq"), FixedFreq, (minF + maxF) / 2);
    WriteFloatIfChanged(ini, s, QStringLiteral("CommonDelay"), CommonDelay, 0);
    WriteBoolIfChanged(ini, s, QStringLiteral("FOMState"), FOMState, false);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("FOMOffset%1", p), FOMOffset[p], 0);
    for (int p = 0; p < 2; ++p)
        WriteIntegerIfChanged(ini, s, Indexed("FOMMultiplier%1", p), FOMMultiplier[p], 1);
    for (int p = 0; p < 2; ++p)
        WriteIntegerIfChanged(ini, s, Indexed("FOMDivider%1", p), FOMDivider[p], 1);
    WriteBoolIfChanged(ini, s, QStringLiteral("SegmentListPower"), SegmentListPower, false);
    WriteBoolIfChanged(ini, s, QStringLiteral("SegmentListIFBW"), SegmentListIFBW, false);
    WriteBoolIfChanged(ini, s, QStringLiteral("SegmentListDelay"), SegmentListDelay, false);
    WriteBoolIfChanged(ini, s, QStringLiteral("SegmentCenterPriority"), SegmentCenterPriority,
                       false);
    WriteSegments(ini, s);
    WriteBoolIfChanged(ini, s, QStringLiteral("ZConvEnabled"), ZConvEnabled, false);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ZConvValue%1", p), ZConvValue[p], 50);
    for (int p = 0; p < 2; ++p)
        WriteBoolIfChanged(ini, s, Indexed("DeembEnabled%1", p), DeembEnabled[p], false);
    // An empty name is the default, so a port without a network needs no key, and ReadSettings
    // gets the empty name back for it.
    for (int p = 0; p < 2; ++p)
        WriteStringIfChanged(ini, s, Indexed("DeembFile%1", p), DeembFile[p], QString());
    for (int p = 0; p < 2; ++p)
        WriteBoolIfChanged(ini, s, Indexed("EmbEnabled%1", p), EmbEnabled[p], false);
    for (int p = 0; p < 2; ++p)
        WriteStringIfChanged(ini, s, Indexed("EmbFile%1", p), EmbFile[p], QString());
    WriteIntegerIfChanged(ini, s, QStringLiteral("AverageFactor"), AverageFactor, 10);
    WriteBoolIfChanged(ini, s, QStringLiteral("AverageEnabled"), AverageEnabled, false);
    WriteBoolIfChanged(ini, s, QStringLiteral("PortExtensionsEnabled"), PortExtensionsEnabled,
                       false);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("Extension[%1]", p), Extension[p], 0);
    for (int p = 0; p < 2; ++p)
        WriteBoolIfChanged(ini, s, Indexed("ExtLoss1Enabled[%1]", p), ExtLoss1Enabled[p], false);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ExtLoss1[%1]", p), ExtLoss1[p], 0);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ExtFreq1[%1]", p), ExtFreq1[p], 1000);
    for (int p = 0; p < 2; ++p)
        WriteBoolIfChanged(ini, s, Indexed("ExtLoss2Enabled[%1]", p), ExtLoss2Enabled[p], false);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ExtLoss2[%1]", p), ExtLoss2[p], 0);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ExtFreq2[%1]", p), ExtFreq2[p], 1000);
    for (int p = 0; p < 2; ++p)
        WriteFloatIfChanged(ini, s, Indexed("ExtLossAtDC[%1]", p), ExtLossAtDC[p], 0);
    WriteIntegerIfChanged(ini, s, QStringLiteral("ExtSelectPort"), ExtSelectPort, 0);
    WriteBoolIfChanged(ini, s, QStringLiteral("FreqCenterPriority"), FreqCenterPriority, false);
}

// Every field read here is overwritten, from the file or from its default, so a setting missing
// from the section does not keep the channel's earlier value. The fields are assigned directly
// instead of through setters, which leaves one rebuild and one change event for the end.
void TRange::ReadSettings(const TCustomIniFile &ini, const QString &s)
{
    const double minF = DeviceMinFrequency(), maxF = DeviceMaxFrequency();
    // Values within the setters' limits are taken as written; beyond them a
    // hand-edited or damaged file would ask for a point list of any size, a
    // division by a zero divider or a delay the hardware's 16-bit code
    // cannot hold, so those are pulled in as the setters would.
    NPoints = std::clamp(ini.ReadInteger(s, QStringLiteral("NPoints"), 201), MinPointCount(),
                         std::max(MinPointCount(), MaxPointCount()));
    SweepMode = ini.ReadInteger(s, QStringLiteral("SweepMode"), 0);
    CommonIFBW = ini.ReadInteger(s, QStringLiteral("CommonIFBW"), 10000);
    MinFrequency = ReadFinite(ini, s, QStringLiteral("MinFrequency"), minF);
    MaxFrequency = ReadFinite(ini, s, QStringLiteral("MaxFrequency"), maxF);
    OutputPower = ReadFinite(ini, s, QStringLiteral("OutputPower"), DeviceDefaultPower());
    PowerSlope = ReadFinite(ini, s, QStringLiteral("PowerSlope"), 0);
    MinPower = ReadFinite(ini, s, QStringLiteral("MinPower"), DeviceMinPower());
    MaxPower = ReadFinite(ini, s, QStringLiteral("MaxPower"), DeviceMaxPower());
    FixedFreq = ReadFinite(ini, s, QStringLiteral("FixedFreq"), (minF + maxF) / 2);
    // The finite test has to come before the limits, because a NaN compares false with both bounds
    // and could slip through a range check. A stored 400 becomes 320, a stored -5 becomes 0, and a
    // NaN becomes the default 0.
    CommonDelay = EnsureRange(ReadFinite(ini, s, QStringLiteral("CommonDelay"), 0), 0, 320);
    FOMState = ini.ReadBool(s, QStringLiteral("FOMState"), false);
    for (int p = 0; p < 2; ++p)
        FOMOffset[p] = ReadFinite(ini, s, Indexed("FOMOffset%1", p), 0);
    // Unlike the divider below, the multiplier may be zero or negative: -3 is kept, while 5000
    // becomes 1000.
    for (int p = 0; p < 2; ++p)
        FOMMultiplier[p] =
            std::clamp(ini.ReadInteger(s, Indexed("FOMMultiplier%1", p), 1), -1000, 1000);
    // The range starts at 1, so a stored 0 or -5 becomes 1 and 5000 becomes 1000.
    for (int p = 0; p < 2; ++p)
        FOMDivider[p] = std::clamp(ini.ReadInteger(s, Indexed("FOMDivider%1", p), 1), 1, 1000);
    SegmentListPower = ini.ReadBool(s, QStringLiteral("SegmentListPower"), false);
    SegmentListIFBW = ini.ReadBool(s, QStringLiteral("SegmentListIFBW"), false);
    SegmentListDelay = ini.ReadBool(s, QStringLiteral("SegmentListDelay"), false);
    SegmentCenterPriority = ini.ReadBool(s, QStringLiteral("SegmentCenterPriority"), false);
    ReadSegments(ini, s, Segments);

    ZConvEnabled = ini.ReadBool(s, QStringLiteral("ZConvEnabled"), false);
    for (int p = 0; p < 2; ++p)
        ZConvValue[p] = ReadFinite(ini, s, Indexed("ZConvValue%1", p), 50);
    // A port whose file is gone keeps its flag but no data, and the summary
    // flags then leave it inactive. A port that is off keeps the name of
    // its network all the same: the state does not use it, and switching
    // it on reads the file or names it.
    for (int p = 0; p < 2; ++p) {
        // The switch is read first because it decides below what happens to the name when the file
        // yields no data.
        EmbEnabled[p] = ini.ReadBool(s, Indexed("EmbEnabled%1", p), false);
        const QString file = ini.ReadText(s, Indexed("EmbFile%1", p), QString());
        // The read is tried whether the port is on or off; the valid count of the port's data then
        // tells whether it produced a network.
        ReadEmbeddingFile(p, file);
        // With data present, the name stays as the read left it. Without data, a port that is on
        // gets an empty name, while a port that is off gets the name KeptNameInHome makes of the
        // stored one. SwitchOffUnloadedNetworks relies on this difference: a switch cleared in the
        // file beforehand leads to the branch that keeps the name.
        if (EmbData[p]->ValidCount() == 0)
            EmbFile[p] = EmbEnabled[p] ? QString() : KeptNameInHome(file);
    }
    // De-embedding follows the same steps as embedding above, with its own switch, file and data,
    // so a change to the fallback rule belongs in both loops.
    for (int p = 0; p < 2; ++p) {
        DeembEnabled[p] = ini.ReadBool(s, Indexed("DeembEnabled%1", p), false);
        const QString file = ini.ReadText(s, Indexed("DeembFile%1", p), QString());
        ReadDeembeddingFile(p, file);
        if (DeembData[p]->ValidCount() == 0)
            DeembFile[p] = DeembEnabled[p] ? QString() : KeptNameInHome(file);
    }

    // A factor of 0 is kept as written; a negative one would leave the
    // averaging count without a valid upper bound.
    AverageFactor = std::clamp(ini.ReadInteger(s, QStringLiteral("AverageFactor"), 10), 0, 999);
    AverageEnabled = ini.ReadBool(s, QStringLiteral("AverageEnabled"), false);
    PortExtensionsEnabled = ini.ReadBool(s, QStringLiteral("PortExtensionsEnabled"), false);
    for (int p = 0; p < 2; ++p)
        Extension[p] = ReadFinite(ini, s, Indexed("Extension[%1]", p), 0);
    for (int p = 0; p < 2; ++p)
        ExtLoss1Enabled[p] = ini.ReadBool(s, Indexed("ExtLoss1Enabled[%1]", p), false);
    for (int p = 0; p < 2; ++p)
        ExtLoss1[p] = ReadFinite(ini, s, Indexed("ExtLoss1[%1]", p), 0);
    for (int p = 0; p < 2; ++p)
        ExtFreq1[p] = ReadFinite(ini, s, Indexed("ExtFreq1[%1]", p), 1000);
    for (int p = 0; p < 2; ++p)
        ExtLoss2Enabled[p] = ini.ReadBool(s, Indexed("ExtLoss2Enabled[%1]", p), false);
    for (int p = 0; p < 2; ++p)
        ExtLoss2[p] = ReadFinite(ini, s, Indexed("ExtLoss2[%1]", p), 0);
    for (int p = 0; p < 2; ++p)
        ExtFreq2[p] = ReadFinite(ini, s, Indexed("ExtFreq2[%1]", p), 1000);
    for (int p = 0; p < 2; ++p)
        ExtLossAtDC[p] = ReadFinite(ini, s, Indexed("ExtLossAtDC[%1]", p), 0);
    ExtSelectPort = ini.ReadInteger(s, QStringLiteral("ExtSelectPort"), 0);
    FreqCenterPriority = ini.ReadBool(s, QStringLiteral("FreqCenterPriority"), false);

    // The rebuild comes after the last assignment, so it works from the complete new settings and
    // not from a mix of old and new ones.
    Rebuild();
    // Listeners are told after the rebuild, so that they find the new state in place when they
    // look at the channel.
    FireEvent(OnChange, this);
}

// Goes through the numeric keys and switches of ReadSettings without touching any field of the
// channel. A key added there needs an entry here too, or an unreadable value would fall back to
// its default without being listed. The boolean argument is true for whole numbers, with which the
// switches are grouped, and false for real numbers.
void TRange::NoteUnreadSettings(const TCustomIniFile &ini, const QString &s, QStringList &unread)
{
    NoteUnreadNumbersIn(ini, s, {"NPoints", "SweepMode", "CommonIFBW"}, true, unread);
    NoteUnreadNumbersIn(ini, s,
                        {"MinFrequency", "MaxFrequency", "OutputPower", "PowerSlope", "MinPower",
                         "MaxPower", "FixedFreq", "CommonDelay"},
                        false, unread);
    NoteUnreadNumberIn(ini, s, QStringLiteral("FOMState"), true, unread);
    for (int p = 0; p < 2; ++p) {
        NoteUnreadNumberIn(ini, s, Indexed("FOMOffset%1", p), false, unread);
        NoteUnreadNumberIn(ini, s, Indexed("FOMMultiplier%1", p), true, unread);
        NoteUnreadNumberIn(ini, s, Indexed("FOMDivider%1", p), true, unread);
    }
    // The list switches and the table.
    NoteUnreadInSection(s, UnreadSegmentValues(ini, s), unread);
    NoteUnreadNumberIn(ini, s, QStringLiteral("ZConvEnabled"), true, unread);
    for (int p = 0; p < 2; ++p)
        NoteUnreadNumberIn(ini, s, Indexed("ZConvValue%1", p), false, unread);
    // Just the switches are checked here, since the file names are text; networks that fail to
    // load are collected by NoteUnloadedNetworks.
    for (const char *key : {"EmbEnabled%1", "DeembEnabled%1"})
        for (int p = 0; p < 2; ++p)
            NoteUnreadNumberIn(ini, s, Indexed(key, p), true, unread);
    NoteUnreadNumbersIn(ini, s, {"AverageFactor", "AverageEnabled", "PortExtensionsEnabled"}, true,
                        unread);
    // The word "Enabled" in the key decides how it is checked: "ExtLoss1Enabled[%1]" counts as a
    // whole number, "ExtLoss1[%1]" as a real one. A key added to this list must fit that naming.
    for (const char *key :
         {"Extension[%1]", "ExtLoss1Enabled[%1]", "ExtLoss1[%1]", "ExtFreq1[%1]",
          "ExtLoss2Enabled[%1]", "ExtLoss2[%1]", "ExtFreq2[%1]", "ExtLossAtDC[%1]"})
        for (int p = 0; p < 2; ++p)
            NoteUnreadNumberIn(ini, s, Indexed(key, p), QByteArray(key).contains("Enabled"),
                               unread);
    NoteUnreadNumbersIn(ini, s, {"ExtSelectPort", "FreqCenterPriority"}, true, unread);
}

namespace
{

// Each network the section uses (one that is off does not stop it) whose
// file cannot be loaded: the key of its switch, and how it is named.
std::vector<std::pair<QString, QString>> UnloadedNetworks(const TCustomIniFile &ini,
                                                          const QString &s)
{
    std::vector<std::pair<QString, QString>> unloaded;
    for (const auto &[key, enabled] :
         {std::pair{"EmbFile%1", "EmbEnabled%1"}, std::pair{"DeembFile%1", "DeembEnabled%1"}})
        for (int p = 0; p < 2; ++p) {
            const QString name = Indexed(key, p);
            const QString file = ini.ReadText(s, name, QString());
            TFixtParam network;
            // The tests run from cheap to costly, so a file is opened just for a named network
            // whose switch is on. An empty name is not reported, even with the switch on. The
            // message has the form "[section] EmbFile0=name (error)"; passing all four texts to
            // one arg call keeps a percent sign in a file name from being taken for a placeholder.
            if (!file.isEmpty() && ini.ReadBool(s, Indexed(enabled, p), false) &&
                !network.LoadNetwork(file))
                unloaded.emplace_back(
                    Indexed(enabled, p),
                    QStringLiteral("[%1] %2=%3 (%4)").arg(s, name, file, network.LastLoadError()));
        }
    return unloaded;
}

} // namespace

void TRange::NoteUnloadedNetworks(const TCustomIniFile &ini, const QString &s,
                                  QStringList &unloaded)
{
    for (const auto &[enabled, named] : UnloadedNetworks(ini, s))
        unloaded << named;
}

// To have an effect on the channel, this must run before ReadSettings takes the same section. The
// file name key stays untouched, so the network can be switched on again later.
void TRange::SwitchOffUnloadedNetworks(TCustomIniFile &ini, const QString &s,
                                       QStringList &switchedOff)
{
    // The list is complete before the first write, so clearing a switch cannot disturb the check
    // of the remaining networks.
    for (const auto &[enabled, named] : UnloadedNetworks(ini, s)) {
        ini.WriteBool(s, enabled, false);
        switchedOff << named;
    }
}
