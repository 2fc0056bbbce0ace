/*
 * Supplies the steps the command families share: reading parameters, finding the object a command
 * addresses, reporting file failures, and exchanging the segment table as a flat list of numbers.
 * The number and choice readers report a failure on the connection and answer false, so a caller
 * simply stops, whereas lookups that answer a reference raise EAbort with the execution code.
 * SelectedRange, SelectedList and SelectedTrace depend on the suffixes already selected on the
 * connection; SelectTrace does both in that order. SetSegmentList checks a whole list before it
 * changes the range, and GetSegmentList writes the same layout.
 */
#include "ScpiHandlers.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "ScpiErrors.h"
#include "ScpiFileOps.h"

#include <QTimer>
#include <charconv>
#include <cmath>
#include <limits>

namespace ScpiHandlers
{

TScanner &ScannerOf(const TDeviceFunctions &c)
{
    TScanner *scanner = c.Host().Scanner();
    if (!scanner)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *scanner;
}

TCalibrator &CalibratorOf()
{
    if (!Calibrator)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *Calibrator;
}

TRange &SelectedRange(const TDeviceFunctions &c)
{
    TRange *range = c.Host().GetRange(c.Channel());
    if (!range)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *range;
}

TMeasureList &SelectedList(const TDeviceFunctions &c)
{
    TMeasureList *list = c.Host().GetMeasureList(c.Channel());
    // An empty list counts as missing, so on a channel without traces SelectedTrace raises the
    // execution error instead of reporting an invalid trace.
    if (!list || list->Count() == 0)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *list;
}

TMeasurement *SelectedTrace(TDeviceFunctions &c, const TScpiRow &row)
{
    TMeasureList &list = SelectedList(c);
    // The roles in the row decide, not the suffix values: one Trace role among them makes the
    // selected number count, otherwise the list's active trace is taken.
    bool byNumber = false;
    for (int k = 0; k < row.SuffixCount; ++k)
        byNumber = byNumber || row.Roles[k] == TScpiRole::Trace;
    const int index = byNumber ? c.Trace() : list.ActiveMeasurement;
    // The host's trace count and the list agree; a list that changed under
    // a stale count must still never be indexed beyond its end.
    if (index < 0 || index >= list.Count()) {
        // A trace the client named gets the invalid-trace code. A bad active index is not the
        // client's doing, so it gets the execution error.
        c.ReportError(byNumber ? ScpiCode::InvalidTrace : ScpiCode::Execution);
        return nullptr;
    }
    return list.GetItem(index);
}

TMeasurement *SelectTrace(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    if (!c.SelectSuffixes(row, command.Suffixes))
        return nullptr;
    return SelectedTrace(c, row);
}

// An index outside the list gives a null string instead of reading past the array.
QString ChoiceKeyword(const char *const *keywords, int count, int index)
{
    return index >= 0 && index < count ? QString::fromLatin1(keywords[index]) : QString();
}

// The conversion into x is only a check that the number is readable; the value handed out comes
// from GetNumberParameter, which applies the unit. Keywords such as MINimum skip that check, and
// any other kind is a type error. On failure value is left untouched.
bool ReadNumber(TDeviceFunctions &c, const ScpiParam &p, double &value)
{
    if (p.Kind == KindNumber) {
        double x = 0;
        if (const int code = ScpiNumberToDouble(p, x)) {
            c.ReportError(code);
            return false;
        }
    } else if (p.Kind != KindChoice) {
        c.ReportError(ScpiCode::DataType);
        return false;
    }
    value = GetNumberParameter(p);
    return true;
}

bool ReadPlainReal(TDeviceFunctions &c, const ScpiParam &p, double &value)
{
    if (const int code = ScpiNumberToDouble(p, value)) {
        c.ReportError(code);
        return false;
    }
    return true;
}

bool ReadUnsigned(TDeviceFunctions &c, const ScpiParam &p, std::uint32_t &value)
{
    if (const int code = ScpiGetUnsigned(p, value)) {
        c.ReportError(code);
        return false;
    }
    return true;
}

bool ReadChoice(TDeviceFunctions &c, const ScpiParam &p, int &index)
{
    if (const int code = ScpiGetChoiceIndex(p, index)) {
        c.ReportError(code);
        return false;
    }
    return true;
}

bool ReadBool(TDeviceFunctions &c, const ScpiParam &p, bool &value)
{
    return c.ReadBoolean(p, value);
}

std::int32_t ClampToInt32(double value)
{
    // NaN passes through a clamp unchanged and its conversion to an integer is undefined, so it is
    // caught first. Otherwise 3e9 gives 2147483647 and -2.9 gives -2.
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, low, high)));
}

// The normalized code serves only to look up the text; ReportError receives the code as the
// operation gave it.
void ReportFileResult(TDeviceFunctions &c, const TFileResult &result)
{
    if (result)
        c.ReportError(
            result.Code,
            FileErrorText(result, TranslateScpiError(NormalizeScpiErrorCode(result.Code)).Text));
}

void AnswerText(TDeviceFunctions &c, const QString &text)
{
    c.AppendString(text.toStdString());
}

void GetByteListParameter(const ScpiParam &p, std::vector<std::uint8_t> &bytes)
{
    bytes.clear();
    if (p.Kind != KindList || !p.Text)
        return;
    bytes.reserve(p.Length / 2 + 1);
    const char *t = p.Text;
    const char *const end = p.Text + p.Length;
    while (t < end && *t != ';') {
        while (t < end && (*t == ' ' || *t == '\t'))
            ++t;
        // Stays 0 when no number can be read or it overflows, so an empty item still yields a
        // byte: "1,,2" gives 1, 0, 2.
        long long value = 0;
        // from_chars does not accept a leading plus sign, so it is stepped over here.
        const auto r = std::from_chars(t + (t < end && *t == '+'), end, value);
        // Keeps the low 8 bits: 300 gives 44 and -1 gives 255.
        bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned long long>(value) & 0xFF));
        t = r.ptr;
        // Whatever follows the number within the item is ignored, so "12.7" gives 12.
        while (t < end && *t != ',' && *t != ';')
            ++t;
        if (t < end && *t == ',')
            ++t;
    }
}

std::shared_ptr<QTimer> PollWait(TDeviceFunctions &c, int intervalMs)
{
    // Deleted later: the last owner may let go from inside the timer's own
    // signal.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) {
        // Stopping at once matters because the object lives on until the event loop deletes it,
        // and it must not fire in between.
        t->stop();
        t->deleteLater();
    });
    timer->setInterval(intervalMs);
    // The connection is held by reference with no context object, so the last copy of the returned
    // pointer must be dropped before the connection goes away.
    QObject::connect(timer.get(), &QTimer::timeout, [&c] { c.CheckWait(); });
    timer->start();
    return timer;
}

namespace
{

// The list's own column flags at positions 2 to 5.
struct TColumns {
    bool IFBW, Power, Delay, Time;
    // Three numbers are in every row (start or center, stop or span, points), and each flag set
    // adds one: bandwidth and power together make 5.
    int Width() const { return 3 + IFBW + Power + Delay + Time; }
};

} // namespace

// The list is seven leading numbers (format, center/span flag, four column flags, row count) and
// then the rows. {5, 0, 1, 0, 0, 0, 2} announces two rows of four numbers, so the whole list must
// hold 7 + 2 * 4 = 15.
int SetSegmentList(TRange &range, const std::vector<double> &list, const TSegmentListForm &form)
{
    if (form.CaptureRules && (list.size() < 2 || std::trunc(list[0]) != 5))
        return ScpiCode::InvalidSegmentData;
    if (list.size() < 8)
        return ScpiCode::InvalidSegmentData;
    // Must precede the count check: NaN would pass both range comparisons below and then be
    // converted to an integer.
    for (double v : list)
        if (!std::isfinite(v))
            return ScpiCode::InvalidSegmentData;
    const TColumns columns{list[2] != 0, list[3] != 0, list[4] != 0, list[5] != 0};
    const double n = std::trunc(list[6]);
    const double maxSegments = form.CaptureRules ? MaxPointCount() : 201;
    if (n < (form.CaptureRules ? 0 : 1) || n > maxSegments)
        return ScpiCode::InvalidSegmentData;
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t width = static_cast<std::size_t>(columns.Width());
    // The exact length is what keeps every row pointer below inside the list.
    if (list.size() != 7 + count * width)
        return ScpiCode::InvalidSegmentData;
    // Point counts and bandwidths are whole numbers cut toward zero; one
    // that no int holds is refused rather than clamped to another value.
    const auto fitsInt = [](double v) {
        const double t = std::trunc(v);
        return t >= std::numeric_limits<std::int32_t>::min() &&
               t <= std::numeric_limits<std::int32_t>::max();
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double *row = list.data() + 7 + i * width;
        // Bandwidth is the first optional column, so when present it is at position 3.
        if (!fitsInt(row[2]) || (columns.IFBW && !fitsInt(row[3])))
            return ScpiCode::InvalidSegmentData;
    }

    // The rows are applied inside one update, so the point list is rebuilt
    // once; a row that cannot be inserted puts the old table back.
    const std::vector<TSegment> oldTable = range.Segments;
    const bool oldIFBW = range.SegmentListIFBW;
    const bool oldPower = range.SegmentListPower;
    const bool oldDelay = range.SegmentListDelay;
    const bool centerSpan = list[1] != 0;
    // From here to EndUpdate there must be no early return, or the update would stay open; a
    // refused row therefore leaves the loop by break.
    range.BeginUpdate();
    range.SetSegmentListIFBW(columns.IFBW);
    range.SetSegmentListPower(columns.Power);
    range.SetSegmentListDelay(columns.Delay);
    range.ResetSegments();
    bool refused = false;
    for (std::size_t i = 0; i < count; ++i) {
        const int s = static_cast<int>(i);
        const double *row = list.data() + 7 + i * width;
        // Inserts only where the reset table does not already hold row s.
        if (s >= range.SegmentCount() && !range.InsertSegment(s - 1)) {
            refused = true;
            break;
        }
        range.SetSegmentPoints(s, ClampToInt32(row[2]));
        // Sets the first row's point count again once the second segment exists, so the client's
        // number is the last one applied.
        if (s == 1)
            range.SetSegmentPoints(0, ClampToInt32(list[7 + 2]));
        // The range keeps frequencies in units a million times the client's: 1e9 in the list is
        // set as 1000.
        if (centerSpan) {
            range.SetSegmentCenter(s, row[0] * 1e-6);
            range.SetSegmentSpan(s, row[1] * 1e-6);
        } else {
            range.SetSegmentStart(s, row[0] * 1e-6);
            range.SetSegmentStop(s, row[1] * 1e-6);
        }
        // Walks the optional columns, advancing only for those present: with power and delay
        // alone, power is row[3] and delay row[4]. A time column counts toward the width but is
        // not applied.
        std::size_t k = 3;
        if (columns.IFBW)
            range.SetSegmentIFBandwidth(s, ClampToInt32(row[k++]));
        if (columns.Power)
            range.SetSegmentPower(s, row[k++]);
        // The range keeps ms: with a scale of 1e-3, a client's 0.005 s is set as 5.
        if (columns.Delay)
            range.SetSegmentDelay(s, row[k++] / form.DelayScale);
    }
    // The old table and flags go back before EndUpdate, so the update closes on the previous
    // state.
    if (refused) {
        range.Segments = oldTable;
        range.SegmentListIFBW = oldIFBW;
        range.SegmentListPower = oldPower;
        range.SegmentListDelay = oldDelay;
    }
    range.EndUpdate();
    return refused ? ScpiCode::InvalidSegmentData : 0;
}

// Writes the start/stop form (second number 0) without a time column, even if the table was sent
// as center and span. One segment without optional columns gives 10 numbers.
void GetSegmentList(const TRange &range, std::vector<double> &list, const TSegmentListForm &form)
{
    const int n = range.SegmentCount();
    list.clear();
    list.reserve(7 + static_cast<std::size_t>(n) * 6);
    list.insert(list.end(),
                {5.0, 0.0, range.SegmentListIFBW ? 1.0 : 0.0, range.SegmentListPower ? 1.0 : 0.0,
                 range.SegmentListDelay ? 1.0 : 0.0, 0.0, static_cast<double>(n)});
    for (int i = 0; i < n; ++i) {
        list.push_back(range.SegmentStart(i) * 1e6);
        list.push_back(range.SegmentStop(i) * 1e6);
        list.push_back(range.SegmentPoints(i));
        if (range.SegmentListIFBW)
            list.push_back(range.SegmentIFBandwidth(i));
        if (range.SegmentListPower)
            list.push_back(range.SegmentPower(i));
        if (range.SegmentListDelay)
            list.push_back(range.SegmentDelay(i) * form.DelayScale);
    }
}

} // namespace ScpiHandlers
