// Whole arrays of a channel: the measured points, raw and corrected, the
// point frequencies and the segment table. Each array is made at its final
// size and filled in one pass over the point list; complex values travel
// as real and imaginary part, one after the other.

#include "AutoDispatch.h"
#include "AutoStimulus.h"
#include "FPoint.h"
#include "Matlabhelper.h"
#include "Range.h"
#include "ScpiHandlers.h"
#include "T20LibClasses.h"

#include <cmath>
#include <limits>

namespace
{

// What a data selector picks of a point.
enum class TPick { S11, S21, S12, S22, A, R, Power, RawS11 };

struct TSelector {
    const char *Word;
    TPick Pick;
};

// Tested in this order, each by the beginning of the client's text in any
// case: "Amplitude" picks receiver A, "Ref" receiver R.
constexpr TSelector CorrectedSelectors[] = {
    {"S11", TPick::S11}, {"S21", TPick::S21}, {"S12", TPick::S12},  {"S22", TPick::S22},
    {"A", TPick::A},     {"R", TPick::R},     {"POW", TPick::Power}};
constexpr TSelector RawSelectors[] = {
    {"S11", TPick::RawS11}, {"A", TPick::A}, {"R", TPick::R}, {"POW", TPick::Power}};

template <std::size_t N> TPick SelectorOf(const TSelector (&table)[N], const QString &text)
{
    for (const TSelector &s : table)
        if (text.startsWith(QLatin1String(s.Word), Qt::CaseInsensitive))
            return s.Pick;
    RaiseAutoError(219);
}

// A / R, scaled by R's larger part so that neither part overflows. Both
// parts are NaN where R is zero or not a number.
TComplex RawRatio(const TComplex &a, const TComplex &r)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(r.Re) || std::isnan(r.Im))
        return {nan, nan};
    if (std::fabs(r.Re) > std::fabs(r.Im)) {
        const double w = r.Im / r.Re;
        const double d = r.Re + w * r.Im;
        if (d == 0 || std::isnan(d))
            return {nan, nan};
        return {(a.Re + w * a.Im) / d, (a.Im - w * a.Re) / d};
    }
    if (r.Im == 0)
        return {nan, nan};
    const double w = r.Re / r.Im;
    const double d = r.Im + w * r.Re;
    if (d == 0 || std::isnan(d))
        return {nan, nan};
    return {(w * a.Re + a.Im) / d, (w * a.Im - a.Re) / d};
}

template <class F> TAutoValue PointPairs(const TRange &range, F value)
{
    const int n = range.PointCount();
    auto array = std::make_shared<TAutoArray>();
    array->Element = TAutoType::R8;
    array->Count[0] = static_cast<std::uint32_t>(2 * n);
    array->Reals.resize(2 * static_cast<std::size_t>(n));
    double *out = array->Reals.data();
    for (int i = 0; i < n; ++i) {
        const TComplex v = value(*range.Point(i));
        *out++ = v.Re;
        *out++ = v.Im;
    }
    return TAutoValue::Array(std::move(array));
}

TAutoValue PointData(const TRange &range, TPick pick)
{
    switch (pick) {
    case TPick::S11:
        return PointPairs(range, [](const TFPoint &p) { return p.Corrected[0][0]; });
    case TPick::S21:
        return PointPairs(range, [](const TFPoint &p) { return p.Corrected[1][0]; });
    case TPick::S12:
        return PointPairs(range, [](const TFPoint &p) { return p.Corrected[0][1]; });
    case TPick::S22:
        return PointPairs(range, [](const TFPoint &p) { return p.Corrected[1][1]; });
    case TPick::A:
        return PointPairs(range, [](const TFPoint &p) { return p.ReceiverA; });
    case TPick::R:
        return PointPairs(range, [](const TFPoint &p) { return p.ReceiverB; });
    case TPick::Power:
        return PointPairs(range, [](const TFPoint &p) { return TComplex{p.MeasuredPower, 0}; });
    case TPick::RawS11:
        break;
    }
    return PointPairs(range, [](const TFPoint &p) { return RawRatio(p.ReceiverA, p.ReceiverB); });
}

// The flat list of the SCPI "SEGMent:DATA" command: delays in seconds, up
// to 201 segments.
constexpr ScpiHandlers::TSegmentListForm SegmentForm{1e-3, false};

} // namespace

TAutoValue TSCPI_SENSe_DATAImpl::get_RAWData(const QString &Param1)
{
    const TPick pick = SelectorOf(RawSelectors, Param1);
    return PointData(ChannelRange(Channel()), pick);
}

TAutoValue TSCPI_SENSe_DATAImpl::get_CORData(const QString &Param1)
{
    const TPick pick = SelectorOf(CorrectedSelectors, Param1);
    return PointData(ChannelRange(Channel()), pick);
}

TAutoValue TSCPI_SENSe_FREQuencyImpl::get_DATA()
{
    const TRange &range = ChannelRange(Channel());
    const int n = range.PointCount();
    auto array = std::make_shared<TAutoArray>();
    array->Element = TAutoType::R8;
    array->Count[0] = static_cast<std::uint32_t>(n);
    array->Reals.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        array->Reals[static_cast<std::size_t>(i)] = range.Point(i)->Frequency * 1e6;
    return TAutoValue::Array(std::move(array));
}

TAutoValue TSCPI_SENSe_SEGMentImpl::get_DATA()
{
    std::vector<double> list;
    ScpiHandlers::GetSegmentList(ChannelRange(Channel()), list, SegmentForm);
    return TAutoValue::Reals(std::move(list));
}

// The whole list is checked before the table changes; a list that does not
// fit, or a table the channel's free points cannot hold, changes nothing.
void TSCPI_SENSe_SEGMentImpl::put_DATA(const TAutoValue &value)
{
    std::vector<double> list;
    VariantToDoubleVector(value, list);
    if (ScpiHandlers::SetSegmentList(ChannelRange(Channel()), list, SegmentForm) != 0)
        RaiseAutoError(215);
}
