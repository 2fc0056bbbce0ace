/*
 * Collects the raw one-port standards for a calibration, from a measured range or from values
 * handed in, and keeps them on one shared frequency grid. Each store first compares the incoming
 * grid with Frequencies; a different grid discards what was collected, and only then are the new
 * values and frequencies written. Date, temperature and stimulus go into a separate stamp, which
 * TakeStandardsStamp later moves into the calibration's own fields. Present records that a slot
 * was filled and Measured that it counts as measured; changes to Measured are announced through
 * OnChange.
 */
#include "Calibr.h"

#include "CalibratorDM.h"
#include "CalibratorScanner.h"
#include "Exceptions.h"
#include "Range.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

std::function<QDateTime()> TCalibr::Clock = [] { return QDateTime::currentDateTime(); };

namespace
{

// Two stimulus frequencies (MHz) are the same within a hertz.
constexpr double SameFrequencyTolerance = 1e-6;

// Copies at most 20 Latin-1 bytes and zero-fills the rest. The 16-character date leaves four
// zeros, but a text of 20 or more fills the field with no terminator, so a reader must bound its
// length by the field size.
void CopyText(char (&field)[20], const QString &text)
{
    std::memset(field, 0, sizeof field);
    const QByteArray bytes = text.toLatin1();
    std::memcpy(field, bytes.constData(),
                std::min<std::size_t>(sizeof field, static_cast<std::size_t>(bytes.size())));
}

} // namespace

TCalibr::TCalibr()
{
    DateText = Now();
}

TCalibr::~TCalibr()
{
    // A calibration being destroyed tells no one: its listeners (the owner's
    // members, a caller's locals) may already be gone.
    OnChange = nullptr;
    Clear();
}

QString TCalibr::Now()
{
    return Clock().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

void TCalibr::DiscardAllStandards()
{
    for (int s = 0; s < StandardCount; ++s)
        for (int p = 0; p < PortCount; ++p) {
            Standards[s][p].clear();
            Present[s][p] = false;
            Measured[s][p] = false;
        }
}

void TCalibr::Clear()
{
    CalRange.reset();
    DiscardAllStandards();
    // The stamp describes the standards just dropped, so it goes with them; otherwise a later
    // TakeStandardsStamp would apply it.
    FStandardsStamp = {};
    CorrType[0] = CorrType[1] = 0;
    Frequencies.clear();
    FireEvent(OnChange, this);
}

// Present, Frequencies and the stamp stay as they are. HasStandardData still turns false, because
// it also requires a non-empty vector.
void TCalibr::ClearStandards()
{
    for (int s = 0; s < StandardCount; ++s)
        for (int p = 0; p < PortCount; ++p) {
            Standards[s][p].clear();
            Measured[s][p] = false;
        }
    FireEvent(OnChange, this);
}

void TCalibr::StampStandards(bool newGrid)
{
    FStandardsStamp.Stamped = true;
    // Sticky until the stamp is taken or cleared: if the Short arrives on a new grid and the Open
    // follows on that same grid, the second call passes false but NewGrid must stay true.
    FStandardsStamp.NewGrid = FStandardsStamp.NewGrid || newGrid;
    FStandardsStamp.Date = Now();
}

void TCalibr::TakeStandardsStamp()
{
    // The exchange empties the stamp as it is read, so a second call without new standards returns
    // below and leaves date, header and types alone.
    const TStandardsStamp stamp = std::exchange(FStandardsStamp, TStandardsStamp{});
    if (!stamp.Stamped)
        return;
    DateText = stamp.Date;
    Temperature = stamp.Temperature;
    CopyText(Header.Date, DateText);
    std::memset(Header.KitLabel, 0, sizeof Header.KitLabel);
    Header.StartFreq = stamp.StartFreq;
    Header.StopFreq = stamp.StopFreq;
    Header.IFBW = stamp.IFBW;
    Header.Points = stamp.Points;
    Header.SweepMode = stamp.SweepMode;
    if (stamp.NewGrid)
        CorrType[0] = CorrType[1] = 0;
}

void TCalibr::SetStimulus(const TRange &range)
{
    const int n = range.PointCount();
    // A differing point count settles the comparison at once and keeps the loop from indexing past
    // the end of Frequencies. With equal counts, 100 MHz against 100.0000005 MHz (0.5 Hz apart) is
    // the same point, while 100.000002 MHz (2 Hz apart) discards all standards.
    bool same = Frequencies.size() == static_cast<std::size_t>(n);
    for (int i = 0; same && i < n; ++i)
        same = std::fabs(range.Point(i)->Frequency - Frequencies[static_cast<std::size_t>(i)]) <=
               SameFrequencyTolerance;
    if (!same)
        DiscardAllStandards();
    StampStandards(!same);
    const TCalibratorScanner *scanner = Calibrator ? Calibrator->GetScanner() : nullptr;
    FStandardsStamp.Temperature = scanner ? scanner->GetTemperature() : 0.0;
    FStandardsStamp.StartFreq = range.MinFrequency;
    FStandardsStamp.StopFreq = range.MaxFrequency;
    FStandardsStamp.IFBW = range.CommonIFBW;
    FStandardsStamp.Points = n;
    FStandardsStamp.SweepMode = range.SweepMode;
}

void TCalibr::StoreStandard(int standard, int port, const TRange &range)
{
    if (!ValidIndex(standard, port))
        return;
    // Must run before Frequencies is overwritten below, since it compares the range with the old
    // grid.
    SetStimulus(range);
    const auto n = static_cast<std::size_t>(range.PointCount());
    Standards[standard][port].resize(n);
    // A thru fills two slots from one sweep: transmission in 0 and the reflection taken with it in
    // 6. Both need the same length before the loop indexes them.
    if (standard == 0)
        Standards[6][port].resize(n);
    Frequencies.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TFPoint *p = range.Point(static_cast<int>(i));
        Frequencies[i] = p->Frequency;
        if (standard == 0) {
            Standards[6][port][i] = p->Measured[0][0];
            Standards[0][port][i] = p->Measured[1][0];
        } else {
            Standards[standard][port][i] = p->Measured[0][0];
        }
    }
    // Measured is not set here; that is left to SetStandardMeasured.
    Present[standard][port] = true;
    if (standard == 0)
        Present[6][port] = true;
}

bool TCalibr::IsStandardMeasured(int standard, int port) const
{
    return ValidIndex(standard, port) && Measured[standard][port];
}

void TCalibr::SetStandardMeasured(int standard, int port, bool value)
{
    if (!ValidIndex(standard, port) || Measured[standard][port] == value)
        return;
    Measured[standard][port] = value;
    FireEvent(OnChange, this);
}

bool TCalibr::HasStandardData(int standard, int port) const
{
    return ValidIndex(standard, port) && Present[standard][port] &&
           !Standards[standard][port].empty();
}

// --- Names, methods and standard data ---

QString TCalibr::CorrectionTypeName(int slot) const
{
    static const char *const names[] = {"", "RT", "RO", "RS", "F1", "OP", "RO+S"};
    if (slot < 0 || slot >= PortCount)
        return {};
    const int code = CorrType[slot];
    return code >= 0 && code <= 6 ? QLatin1String(names[code]) : QString();
}

void TCalibr::SetCoefficientMethod(int slot, int method)
{
    if (slot < 0 || slot >= PortCount)
        return;
    Method[slot] = method;
    // The slot whose method was set last becomes the selected port, whose method ApplyCoefficients
    // uses.
    SelectedPort = slot;
}

void TCalibr::SetPointFrequency(int index, double frequency)
{
    if (index < 0)
        return;
    // The grid is held both in Frequencies and in CalRange, and their lengths can differ, so each
    // is bounds-checked separately.
    if (static_cast<std::size_t>(index) < Frequencies.size())
        Frequencies[static_cast<std::size_t>(index)] = frequency;
    if (CalRange && index < CalRange->Count())
        CalRange->Point(index)->Frequency = frequency;
}

// Only the slot is checked, as the accessors below pass fixed standard numbers. Writing through
// the returned reference changes neither flag and fires no OnChange.
TSxData &TCalibr::DataOf(int standard, int slot)
{
    if (slot < 0 || slot >= PortCount)
        throw EAbort(QStringLiteral("Data out of range"), 222);
    return Standards[standard][slot];
}

TSxData &TCalibr::ShortData(int slot)
{
    return DataOf(1, slot);
}
TSxData &TCalibr::OpenData(int slot)
{
    return DataOf(2, slot);
}
TSxData &TCalibr::LoadData(int slot)
{
    return DataOf(3, slot);
}
TSxData &TCalibr::ThruData(int slot)
{
    return DataOf(0, slot);
}
TSxData &TCalibr::ThruReflectionData(int slot)
{
    return DataOf(6, slot);
}

bool TCalibr::SetShortData(int slot, const TRange &range, const std::vector<TComplex> &values)
{
    return SetStandardData(1, slot, values, range);
}
bool TCalibr::SetOpenData(int slot, const TRange &range, const std::vector<TComplex> &values)
{
    return SetStandardData(2, slot, values, range);
}
bool TCalibr::SetLoadData(int slot, const TRange &range, const std::vector<TComplex> &values)
{
    return SetStandardData(3, slot, values, range);
}
bool TCalibr::SetThruData(int slot, const TRange &range, const std::vector<TComplex> &values)
{
    return SetStandardData(0, slot, values, range);
}
bool TCalibr::SetThruReflectionData(int slot, const TRange &range,
                                    const std::vector<TComplex> &values)
{
    return SetStandardData(6, slot, values, range);
}

bool TCalibr::SetStandardData(int standard, int slot, const std::vector<TComplex> &values,
                              const TRange &range)
{
    // Checked before anything changes: a short vector would otherwise be
    // read past its end, and a refused call must not discard the standards
    // collected so far.
    const int n = range.PointCount();
    if (!ValidIndex(standard, slot) || values.size() < static_cast<std::size_t>(n))
        return false;
    SetStimulus(range);
    const auto count = static_cast<std::size_t>(n);
    // Surplus values are ignored: with 201 points and 205 values, the first 201 are stored.
    Standards[standard][slot].assign(values.begin(), values.begin() + n);
    Frequencies.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        Frequencies[i] = range.Point(static_cast<int>(i))->Frequency;
    Present[standard][slot] = true;
    // Comes last because it may fire OnChange, and listeners should then find values, grid and
    // Present already in place.
    SetStandardMeasured(standard, slot, true);
    return true;
}

bool TCalibr::StoreExternalStandard(int standard, const std::vector<double> &frequencies,
                                    const std::vector<TComplex> &values)
{
    const std::size_t n = values.size();
    // Refusing empty vectors here also keeps front() and back() below valid.
    if (!ValidIndex(standard, 0) || n == 0 || frequencies.size() != n)
        return false;
    bool same = Frequencies.size() == n;
    for (std::size_t i = 0; same && i < n; ++i)
        same = std::fabs(frequencies[i] - Frequencies[i]) <= SameFrequencyTolerance;
    if (!same)
        DiscardAllStandards();
    StampStandards(!same);
    // No scanner is asked, unlike in SetStimulus; the calibration's current temperature is carried
    // into the stamp.
    FStandardsStamp.Temperature = Temperature;
    FStandardsStamp.StartFreq = frequencies.front();
    FStandardsStamp.StopFreq = frequencies.back();
    FStandardsStamp.IFBW = 1000;
    FStandardsStamp.Points = static_cast<std::int32_t>(n);
    FStandardsStamp.SweepMode = 0;
    Standards[standard][0] = values;
    Frequencies = frequencies;
    Present[standard][0] = true;
    SetStandardMeasured(standard, 0, true);
    return true;
}
