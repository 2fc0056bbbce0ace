// The segment table of a channel: editing within its limits, and the segment
// file (".seg") and INI keys that store it.
//
// Edits keep the segments in increasing, non-overlapping order inside the
// device range, and the total of their points within the model's maximum.
// An edit that changes something rebuilds the point list in a segment sweep
// and fires no OnChange: the segment page refreshes itself.

#include "ChannelRules.h"
#include "DeviceLimits.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"
#include "WholeFile.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

const QString SegmentFileSection = QStringLiteral("SegmentSweepData");

// The IF bandwidths a segment may carry, Hz.
constexpr std::int32_t SegmentIFBandwidths[] = {1,    3,    10,    30,    100,    300,
                                                1000, 3000, 10000, 30000, 100000, 300000};

int AllowedSegmentIFBandwidthCount()
{
    const int model = ConnectedModelIndex();
    if (model >= 4 && model <= 9)
        return 11;
    if (model >= 11 && model <= 17)
        return 12;
    return 10;
}

QString Key(const char *name, int n)
{
    return QLatin1String(name) + QString::number(n);
}

// The resolved name of a segment file: a bare name lives in the Segment
// folder of the home folder, and ".seg" is the default extension.
QString SegmentFilePath(const QString &fileName, bool forWriting)
{
    return MakeHomeFileName(QStringLiteral("Segment"), fileName, QStringLiteral(".seg"),
                            forWriting);
}

double FiniteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

const QString SegmentCountKey = QStringLiteral("SegmentCount");

// The switches of the segment list, stored beside the table.
const char *const SegmentSwitchKeys[] = {"SegmentListPower", "SegmentListIFBW", "SegmentListDelay",
                                         "SegmentCenterPriority"};

// The segments a table section is read with.
int ReadSegmentCount(const TCustomIniFile &ini, const QString &section, int maxPoints)
{
    return std::clamp(ini.ReadInteger(section, SegmentCountKey, 1), 0, maxPoints);
}

// The keys of a segment, in the order a table writes them.
const char *const SegmentKeys[] = {"SegmentStart", "SegmentStop",  "SegmentPoints",
                                   "SegmentIFBW",  "SegmentDelay", "SegmentOutPower"};

// Why a table section whose count is given holds fewer segments than the
// count promises: a segment none of whose keys is there ("SegmentCount=3
// promises SegmentStart2, which is missing"); empty when each has a key.
// Keys of a segment equal to their defaults are not written, so a segment
// with some of its keys is whole as far as the file can tell. The writer gives every segment of
// a table of several a key, so only a file cut short (or a count typed
// too high) leaves one without.
QString MissingSegmentReason(const TCustomIniFile &ini, const QString &section, int maxPoints)
{
    if (!ini.ValueExists(section, SegmentCountKey))
        return QString();
    const int count = ReadSegmentCount(ini, section, maxPoints);
    for (int n = 0; n < count; ++n) {
        if (std::any_of(std::begin(SegmentKeys), std::end(SegmentKeys),
                        [&](const char *key) { return ini.ValueExists(section, Key(key, n)); }))
            continue;
        return QStringLiteral("%1=%2 promises %3, which is missing")
            .arg(SegmentCountKey, ini.ReadString(section, SegmentCountKey, QString()),
                 Key(SegmentKeys[0], n));
    }
    return QString();
}

} // namespace

TSegment TRange::DefaultSegment()
{
    TSegment segment;
    segment.Start = segment.Stop = DeviceMinFrequency();
    segment.Points = 2;
    segment.IFBW = 10000;
    segment.Delay = 0;
    segment.Power = DeviceDefaultPower();
    return segment;
}

void TRange::SegmentsChanged()
{
    if (SweepMode == SweepSegm)
        Rebuild();
}

double TRange::SegmentLowerLimit(int i) const
{
    return i <= 0 ? DeviceMinFrequency() : Seg(i - 1).Stop;
}

double TRange::SegmentUpperLimit(int i) const
{
    return i + 1 < SegmentCount() ? Seg(i + 1).Start : DeviceMaxFrequency();
}

std::int32_t TRange::SegmentMinPoints(int i) const
{
    return SegmentCount() > 1 && SameValue(Seg(i).Stop, Seg(i).Start) ? 1 : 2;
}

std::int32_t TRange::TotalSegmentPoints() const
{
    std::int64_t total = 0;
    for (const TSegment &segment : Segments)
        total += segment.Points;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT_MIN, INT_MAX));
}

std::int32_t TRange::SegmentMaxPoints(int i) const
{
    const std::int64_t free = std::int64_t(MaxPointCount()) - TotalSegmentPoints() + Seg(i).Points;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(free, INT_MIN, INT_MAX));
}

void TRange::SetSegmentStart(int i, double f)
{
    SegmentCenterPriority = false;
    if (std::isnan(f))
        return; // no number: nothing to set
    const double lo = SegmentLowerLimit(i), hi = SegmentUpperLimit(i);
    const double v = EnsureRange(f, lo, hi);
    TSegment &segment = Seg(i);
    if (v == segment.Start)
        return;
    segment.Start = v;
    segment.Stop = EnsureRange(segment.Stop, v, hi);
    if (segment.Points == 1)
        segment.Stop = segment.Start;
    SegmentsChanged();
}

void TRange::SetSegmentStop(int i, double f)
{
    SegmentCenterPriority = false;
    if (std::isnan(f))
        return; // no number: nothing to set
    const double lo = SegmentLowerLimit(i), hi = SegmentUpperLimit(i);
    const double v = EnsureRange(f, lo, hi);
    TSegment &segment = Seg(i);
    if (v == segment.Stop)
        return;
    segment.Stop = v;
    segment.Start = EnsureRange(segment.Start, lo, v);
    if (segment.Points == 1)
        segment.Start = segment.Stop;
    SegmentsChanged();
}

void TRange::SetSegmentCenter(int i, double c)
{
    SegmentCenterPriority = true;
    if (std::isnan(c))
        return; // no number: nothing to set
    const double lo = SegmentLowerLimit(i), hi = SegmentUpperLimit(i);
    c = EnsureRange(c, lo, hi);
    if (c == SegmentCenter(i))
        return;
    // The span shrinks so that both ends stay within the limits.
    const double s = std::min(SegmentSpan(i), 2 * std::min(c - lo, hi - c));
    TSegment &segment = Seg(i);
    segment.Start = c - s / 2;
    segment.Stop = c + s / 2;
    SegmentsChanged();
}

void TRange::SetSegmentSpan(int i, double s)
{
    SegmentCenterPriority = true;
    if (std::isnan(s))
        return; // no number: nothing to set
    const double lo = SegmentLowerLimit(i), hi = SegmentUpperLimit(i);
    s = EnsureRange(s, 0, hi - lo);
    if (Seg(i).Points == 1)
        s = 0;
    if (s == SegmentSpan(i))
        return;
    double c = SegmentCenter(i);
    c = std::max(c, lo + s / 2);
    c = std::min(c, hi - s / 2);
    TSegment &segment = Seg(i);
    segment.Start = c - s / 2;
    segment.Stop = c + s / 2;
    SegmentsChanged();
}

void TRange::SetSegmentPoints(int i, std::int32_t n)
{
    // The maximum wins when the two limits conflict.
    n = std::max(n, SegmentMinPoints(i));
    n = std::min(n, SegmentMaxPoints(i));
    if (n == Seg(i).Points)
        return;
    Seg(i).Points = n;
    SegmentsChanged();
}

void TRange::SetSegmentIFBandwidth(int i, std::int32_t hz)
{
    // The nearest allowed value; on equal distance the smaller one.
    const int allowed = AllowedSegmentIFBandwidthCount();
    std::int32_t best = SegmentIFBandwidths[0];
    for (int k = 1; k < allowed; ++k) {
        const std::int64_t entry = SegmentIFBandwidths[k];
        if (std::llabs(entry - hz) < std::llabs(std::int64_t(best) - hz))
            best = static_cast<std::int32_t>(entry);
    }
    if (best == Seg(i).IFBW)
        return;
    Seg(i).IFBW = best;
    SegmentsChanged();
}

void TRange::SetSegmentPower(int i, double dbm)
{
    const double p = std::max(std::min(RoundToGrid(dbm, 0.05), DeviceMaxPower()), DeviceMinPower());
    if (std::isnan(p) || p == Seg(i).Power)
        return;
    Seg(i).Power = p;
    SegmentsChanged();
}

void TRange::SetSegmentDelay(int i, double ms)
{
    const double d = EnsureRange(RoundToGrid(ms, 0.005), 0, 320);
    if (std::isnan(d) || d == Seg(i).Delay)
        return;
    Seg(i).Delay = d;
    SegmentsChanged();
}

void TRange::SetSegmentListIFBW(bool on)
{
    if (on == SegmentListIFBW)
        return;
    SegmentListIFBW = on;
    SegmentsChanged();
}

void TRange::SetSegmentListPower(bool on)
{
    if (on == SegmentListPower)
        return;
    SegmentListPower = on;
    SegmentsChanged();
}

void TRange::SetSegmentListDelay(bool on)
{
    if (on == SegmentListDelay)
        return;
    SegmentListDelay = on;
    SegmentsChanged();
}

bool TRange::InsertSegment(int i)
{
    const std::int64_t free = std::int64_t(MaxPointCount()) - TotalSegmentPoints();
    const std::int64_t n = std::min<std::int64_t>(Seg(i).Points, free);
    // An over-full table leaves nothing free; never a segment of no points.
    if (n <= 0)
        return false;
    TSegment segment = Seg(i);
    segment.Start = segment.Stop;
    segment.Points = static_cast<std::int32_t>(n);
    Segments.insert(Segments.begin() + i + 1, segment);
    SegmentsChanged();
    return true;
}

void TRange::DeleteSegment(int i)
{
    if (SegmentCount() < 2)
        return;
    Segments.erase(Segments.begin() + i);
    if (SegmentCount() == 1)
        Segments[0].Points = std::max(Segments[0].Points, 2);
    SegmentsChanged();
}

void TRange::ResetSegments()
{
    Segments.assign(1, DefaultSegment());
    SegmentsChanged();
}

void TRange::WriteSegments(TCustomIniFile &ini, const QString &section) const
{
    WriteSegmentTable(ini, section, Segments);
}

void TRange::WriteSegmentTable(TCustomIniFile &ini, const QString &section,
                               const std::vector<TSegment> &table)
{
    const TSegment defaults = DefaultSegment();
    const int count = static_cast<int>(table.size());
    WriteIntegerIfChanged(ini, section, SegmentCountKey, count, 1);
    for (int n = 0; n < count; ++n) {
        const TSegment &segment = table[static_cast<std::size_t>(n)];
        // Each segment of a table of several has its frequencies written,
        // so that its file tells a segment of default values from one cut
        // away (MissingSegmentReason).
        if (count > 1) {
            ini.WriteFloat(section, Key("SegmentStart", n), segment.Start);
            ini.WriteFloat(section, Key("SegmentStop", n), segment.Stop);
        } else {
            WriteFloatIfChanged(ini, section, Key("SegmentStart", n), segment.Start,
                                defaults.Start);
            WriteFloatIfChanged(ini, section, Key("SegmentStop", n), segment.Stop, defaults.Stop);
        }
        WriteIntegerIfChanged(ini, section, Key("SegmentPoints", n), segment.Points,
                              defaults.Points);
        WriteIntegerIfChanged(ini, section, Key("SegmentIFBW", n), segment.IFBW, defaults.IFBW);
        WriteFloatIfChanged(ini, section, Key("SegmentDelay", n), segment.Delay, defaults.Delay);
        WriteFloatIfChanged(ini, section, Key("SegmentOutPower", n), segment.Power, defaults.Power);
    }
}

void TRange::ReadSegments(const TCustomIniFile &ini, const QString &section,
                          std::vector<TSegment> &list)
{
    // Files come from anywhere: the table read is pulled into a shape the
    // editor and the rebuild can work with. It is never empty, every
    // segment has a point count its span allows, and the points of all
    // segments together stay within the model's maximum (segments beyond
    // that are dropped). Frequencies, power and delay that are no finite
    // number take their defaults.
    const TSegment defaults = DefaultSegment();
    const int maxPoints = std::max(MaxPointCount(), 2);
    const int count = ReadSegmentCount(ini, section, maxPoints);

    std::vector<TSegment> table;
    std::int64_t used = 0;
    for (int n = 0; n < count; ++n) {
        TSegment segment = defaults;
        segment.Start = FiniteOr(ini.ReadFloat(section, Key("SegmentStart", n), defaults.Start),
                                 defaults.Start);
        segment.Stop =
            FiniteOr(ini.ReadFloat(section, Key("SegmentStop", n), defaults.Stop), defaults.Stop);
        segment.Points = ini.ReadInteger(section, Key("SegmentPoints", n), defaults.Points);
        segment.Power = FiniteOr(ini.ReadFloat(section, Key("SegmentOutPower", n), defaults.Power),
                                 defaults.Power);
        segment.IFBW = ClampToInt(
            std::trunc(ini.ReadFloat(section, Key("SegmentIFBW", n), defaults.IFBW)), 0, INT_MAX);
        segment.Delay = FiniteOr(ini.ReadFloat(section, Key("SegmentDelay", n), defaults.Delay),
                                 defaults.Delay);

        // One point only on a zero-span segment of a table of several.
        const std::int32_t minPoints = count > 1 && SameValue(segment.Start, segment.Stop) ? 1 : 2;
        const std::int64_t free = maxPoints - used;
        if (free < minPoints)
            break; // the model's maximum is used up
        segment.Points =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(segment.Points, minPoints, free));
        used += segment.Points;
        table.push_back(segment);
    }
    if (table.empty())
        table.push_back(defaults);
    else if (table.size() == 1)
        table[0].Points = std::max(table[0].Points, 2); // a lone segment has two points at least
    list.swap(table);
}

QStringList TRange::UnreadSegmentValues(const TCustomIniFile &ini, const QString &section)
{
    QStringList unread;
    for (const char *key : SegmentSwitchKeys)
        NoteUnreadNumber(ini, section, QLatin1String(key), true, unread);
    NoteUnreadNumber(ini, section, SegmentCountKey, true, unread);
    // The keys of the segments ReadSegments reads (the bandwidth is read as
    // a float).
    const int count = ReadSegmentCount(ini, section, std::max(MaxPointCount(), 2));
    for (int n = 0; n < count; ++n) {
        NoteUnreadNumber(ini, section, Key("SegmentStart", n), false, unread);
        NoteUnreadNumber(ini, section, Key("SegmentStop", n), false, unread);
        NoteUnreadNumber(ini, section, Key("SegmentPoints", n), true, unread);
        NoteUnreadNumber(ini, section, Key("SegmentOutPower", n), false, unread);
        NoteUnreadNumber(ini, section, Key("SegmentIFBW", n), false, unread);
        NoteUnreadNumber(ini, section, Key("SegmentDelay", n), false, unread);
    }
    return unread;
}

void TRange::SaveSegmentFile(const QString &fileName)
{
    const QString path = SegmentFilePath(fileName, true);
    // The store starts empty and replaces the old file in one step when it
    // is written, so a failed save leaves the old file whole.
    TFastIni ini{QString()};
    WriteBoolIfChanged(ini, SegmentFileSection, QStringLiteral("SegmentListPower"),
                       SegmentListPower, false);
    WriteBoolIfChanged(ini, SegmentFileSection, QStringLiteral("SegmentListIFBW"), SegmentListIFBW,
                       false);
    WriteBoolIfChanged(ini, SegmentFileSection, QStringLiteral("SegmentListDelay"),
                       SegmentListDelay, false);
    WriteBoolIfChanged(ini, SegmentFileSection, QStringLiteral("SegmentCenterPriority"),
                       SegmentCenterPriority, false);
    WriteSegments(ini, SegmentFileSection);
    // A default table writes no key at all; the file still comes into being
    // (an empty section), as the user asked for a file.
    if (!ini.SectionExists(SegmentFileSection))
        ini.WriteRawString(SegmentFileSection, QString());
    // Framed, so that a copy of it cut short is refused, not loaded with
    // defaults for the segments it lost.
    ReplaceFile(path, MarkAsWhole(ini.Render()));
}

void TRange::LoadSegmentFile(const QString &fileName)
{
    // A file that cannot be read, is missing or holds no segment table
    // raises before anything changes. A saved default table still has its
    // (empty) section.
    const TFastIni ini(SegmentFilePath(fileName, false));
    RequireIniSections(ini, {SegmentFileSection}, "Not a segment file");
    // Nor is one whose lines could not all be placed: a key that lost its
    // '=' would read as missing.
    if (const QString place = ini.UnreadPlace(true); !place.isEmpty())
        RaiseFileKindError(ini.FileName(), place);
    // A value that is no number of its kind would read as its default, and
    // the sweep would run at frequencies the file does not hold: such a file
    // is refused, naming it and the key.
    const QStringList unread = UnreadSegmentValues(ini, SegmentFileSection);
    if (!unread.isEmpty())
        RaiseFileKindError(ini.FileName(),
                           UnreadValuesReason(QStringLiteral("segment table value"), unread));
    const QString missing =
        MissingSegmentReason(ini, SegmentFileSection, std::max(MaxPointCount(), 2));
    if (!missing.isEmpty())
        RaiseFileKindError(ini.FileName(), missing);
    const bool listPower =
        ini.ReadBool(SegmentFileSection, QStringLiteral("SegmentListPower"), false);
    const bool listIFBW =
        ini.ReadBool(SegmentFileSection, QStringLiteral("SegmentListIFBW"), false);
    const bool listDelay =
        ini.ReadBool(SegmentFileSection, QStringLiteral("SegmentListDelay"), false);
    const bool centerPriority =
        ini.ReadBool(SegmentFileSection, QStringLiteral("SegmentCenterPriority"), false);
    std::vector<TSegment> table;
    ReadSegments(ini, SegmentFileSection, table);

    SegmentListPower = listPower;
    SegmentListIFBW = listIFBW;
    SegmentListDelay = listDelay;
    SegmentCenterPriority = centerPriority;
    Segments.swap(table);
    Rebuild();
    FireEvent(OnChange, this);
}
