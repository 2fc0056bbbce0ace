/*
 * Holds one trace of a channel as stored memory: the constructor picks one measured parameter out
 * of a TRange and keeps a stimulus and a value per point, next to a copy of the stimulus settings
 * and the segment table. Settings and points travel separately. ReadSettings and WriteSettings use
 * an ini section and leave the points alone, while LoadStream replaces the points from binary
 * records and leaves Stimulus alone. IsWholeStream looks at the length alone, so it can be asked
 * before LoadStream drops the old points.
 */
#include "CalRanges.h"

#include "ChannelServices.h"
#include "DeviceLimits.h"
#include "FastIni.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <QIODevice>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{

double FiniteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

template <class T> T LoadLE(const char *p)
{
    static_assert(std::endian::native == std::endian::little, "records are little-endian");
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

TMemoRange::TMemoRange(TFObject *owner, int parameter, const TRange &source) : TFContainer(owner)
{
    source.CopyStimulusTo(Stimulus, Segments);
    // The stimulus settings are copied before the points are made, and the point list starts
    // empty, so a parameter code that falls to the default case leaves a memory with settings but
    // no points.
    TFContainer::Clear();

    const bool powerSweep = source.SweepMode == SweepPow;
    const bool zeroSpan = source.IsZeroSpan();
    for (int i = 0; i < source.PointCount(); ++i) {
        const TFPoint *p = source.Point(i);
        // The stimulus of the parameters that follow the sweep's own axis.
        const double axis = powerSweep ? p->Power : zeroSpan ? source.PointTime(i) : p->Frequency;
        switch (parameter) {
        case MeasS11:
            // With the RF off in a frequency sweep there is no reflection to show, so S11 takes
            // the raw receiver A value instead of the corrected one.
            TFObject::Create<TMemoPoint>(
                this, axis,
                !powerSweep && !zeroSpan && SweepRFOff() ? p->ReceiverA : p->Corrected[0][0]);
            break;
        case MeasS21:
            TFObject::Create<TMemoPoint>(this, p->Frequency, p->Corrected[1][0]);
            break;
        case MeasA:
            TFObject::Create<TMemoPoint>(this, axis, p->ReceiverA);
            break;
        case MeasR:
            TFObject::Create<TMemoPoint>(this, axis, p->ReceiverB);
            break;
        case MeasPower:
            // MeasuredPower is logarithmic and is stored as a linear real value: 10 becomes 10, 0
            // becomes 1 and -10 becomes 0.1.
            TFObject::Create<TMemoPoint>(this, powerSweep ? p->Power : p->Frequency,
                                         TComplex{std::pow(10.0, p->MeasuredPower / 10), 0});
            break;
        case MeasS12:
            TFObject::Create<TMemoPoint>(this, p->Frequency, p->Corrected[0][1]);
            break;
        case MeasS22:
            TFObject::Create<TMemoPoint>(this, p->Frequency, p->Corrected[1][1]);
            break;
        default:
            return; // B, no parameter and unknown codes keep no points
        }
    }
}

// In a power sweep the points hold powers as their stimulus, so the answer is the fixed frequency
// and i is not looked at. Otherwise i must be a valid point index.
double TMemoRange::PointFrequency(int i) const
{
    return Stimulus.SweepMode == SweepPow ? Stimulus.FixedFreq : Point(i)->Stimulus;
}

// Each default given here equals the fallback ReadSettings uses for the same key. Change the two
// together, because a key missing from the section reads back as that fallback.
void TMemoRange::WriteSettings(TCustomIniFile &ini, const QString &section) const
{
    WriteIntegerIfChanged(ini, section, QStringLiteral("NPoints"), Stimulus.NPoints, 201);
    WriteIntegerIfChanged(ini, section, QStringLiteral("SweepMode"), Stimulus.SweepMode, 0);
    WriteFloatIfChanged(ini, section, QStringLiteral("MinFrequency"), Stimulus.MinFrequency,
                        DeviceMinFrequency());
    WriteFloatIfChanged(ini, section, QStringLiteral("MaxFrequency"), Stimulus.MaxFrequency,
                        DeviceMaxFrequency());
    WriteFloatIfChanged(ini, section, QStringLiteral("OutputPower"), Stimulus.OutputPower,
                        DeviceDefaultPower());
    WriteFloatIfChanged(ini, section, QStringLiteral("MinPower"), Stimulus.MinPower,
                        DeviceMinPower());
    WriteFloatIfChanged(ini, section, QStringLiteral("MaxPower"), Stimulus.MaxPower,
                        DeviceMaxPower());
    WriteFloatIfChanged(ini, section, QStringLiteral("FixedFreq"), Stimulus.FixedFreq,
                        (DeviceMinFrequency() + DeviceMaxFrequency()) / 2);
    WriteSegments(ini, section);
}

void TMemoRange::ReadSettings(const TCustomIniFile &ini, const QString &section)
{
    // A state file comes from outside: a number that is no finite value
    // takes its default, and a point count below one the default count.
    auto readFloat = [&](const char *key, double fallback) {
        return FiniteOr(ini.ReadFloat(section, QLatin1String(key), fallback), fallback);
    };
    // The values are gathered in a copy, so members of Stimulus that have no key here keep what
    // they held.
    TMemoStimulus s = Stimulus;
    s.NPoints = ini.ReadInteger(section, QStringLiteral("NPoints"), 201);
    if (s.NPoints < 1)
        s.NPoints = 201;
    s.SweepMode = ini.ReadInteger(section, QStringLiteral("SweepMode"), 0);
    s.MinFrequency = readFloat("MinFrequency", DeviceMinFrequency());
    s.MaxFrequency = readFloat("MaxFrequency", DeviceMaxFrequency());
    s.OutputPower = readFloat("OutputPower", DeviceDefaultPower());
    s.MinPower = readFloat("MinPower", DeviceMinPower());
    s.MaxPower = readFloat("MaxPower", DeviceMaxPower());
    s.FixedFreq = readFloat("FixedFreq", (DeviceMinFrequency() + DeviceMaxFrequency()) / 2);
    Stimulus = s;
    ReadSegments(ini, section);
}

// The keys are grouped as ReadSettings reads them, two integers and then six floats; a key added
// there belongs here too.
void TMemoRange::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                  QStringList &unread)
{
    NoteUnreadNumbersIn(ini, section, {"NPoints", "SweepMode"}, true, unread);
    NoteUnreadNumbersIn(
        ini, section,
        {"MinFrequency", "MaxFrequency", "OutputPower", "MinPower", "MaxPower", "FixedFreq"}, false,
        unread);
    NoteUnreadInSection(section, TRange::UnreadSegmentValues(ini, section), unread);
}

void TMemoRange::WriteSegments(TCustomIniFile &ini, const QString &section) const
{
    TRange::WriteSegmentTable(ini, section, Segments);
}

void TMemoRange::ReadSegments(const TCustomIniFile &ini, const QString &section)
{
    TRange::ReadSegments(ini, section, Segments);
}

namespace
{

// Format 1 stores the stimulus as a 4-byte float, other formats as an 8-byte double; two 4-byte
// floats follow in both, giving 12 or 16 bytes.
qsizetype MemoRecordSize(int format)
{
    return format == 1 ? 12 : 16;
}

} // namespace

// The format must be known beforehand: 36 bytes are three whole records in format 1 but no whole
// number of 16-byte ones, while 48 bytes pass for both.
bool TMemoRange::IsWholeStream(const QByteArray &stream, int format)
{
    return !stream.isEmpty() && stream.size() % MemoRecordSize(format) == 0;
}

void TMemoRange::LoadStream(QIODevice &stream, int format)
{
    stream.seek(0);
    const QByteArray bytes = stream.readAll();
    TFContainer::Clear();

    const bool singles = format == 1;
    const qsizetype size = MemoRecordSize(format);
    // The division drops an incomplete record at the end: 40 bytes in format 1 give three points
    // and 4 unused bytes.
    const qsizetype count = bytes.size() / size;
    for (qsizetype k = 0; k < count; ++k) {
        const char *record = bytes.constData() + k * size;
        const double x = singles ? LoadLE<float>(record) : LoadLE<double>(record);
        const char *tail = record + (singles ? 4 : 8);
        const double m = LoadLE<float>(tail);
        const double phase = LoadLE<float>(tail + 4);
        // The record holds a magnitude in dB and a phase in radians. A magnitude of -20 with phase
        // 0 gives r = 0.1 and the value 0.1 + 0i.
        const double r = std::pow(10.0, m / 20);
        TComplex v{r * std::cos(phase), r * std::sin(phase)};
        // A record with numbers that mean nothing still keeps its place in
        // the point list, so the memory stays aligned with the channel.
        if (!std::isfinite(v.Re) || !std::isfinite(v.Im))
            v = UnmeasuredValue;
        TFObject::Create<TMemoPoint>(this, std::isfinite(x) ? x : 0.0, v);
    }
}
