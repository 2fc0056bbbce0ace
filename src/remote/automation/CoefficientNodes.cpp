// The SENSe:CORRection:COEFficient branch: a channel's error terms read at
// its points, and a calibration built from error terms the client writes
// one array per term (real and imaginary part of each point in turn) and
// installs with SAVE.
//
// Ports are 1-based for the client. The calibration holds terms of ports 1
// and 2 only: other ports are refused before anything is read or resized.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "AutoMeasure.h"
#include "AutoStimulus.h"
#include "AutoValue.h"
#include "Calibr.h"
#include "FPoint.h"
#include "Matlabhelper.h"
#include "Range.h"
#include "T20LibClasses.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The error terms by name, the supplied flag each sets, and where the
// calibration keeps it (term slot; -1: not kept).
struct TTermName {
    const char *Name;
    int Flag;
    int Slot;
    bool Reflection; // receiver and source port are one
};

constexpr TTermName TermNames[] = {
    {"ER", csER, 0, true},  {"ED", csED, 1, true},   {"ES", csES, 2, true},
    {"ET", csET, 3, false}, {"EL", csEL, -1, false}, {"EX", csEX, -1, false},
};

const TTermName *FindTerm(const QString &name)
{
    for (const TTermName &t : TermNames)
        if (name.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Both ports 1..2 (else 222), then the port relation of a known name (else
// 220).
void CheckTermPorts(const TTermName *term, std::int32_t receiver, std::int32_t source)
{
    if (receiver < 1 || receiver > 2 || source < 1 || source > 2)
        RaiseAutoError(222);
    if (term && term->Reflection != (receiver == source))
        RaiseAutoError(220);
}

TComplex TermOf(const TCalPoint &p, int slot, std::size_t entry)
{
    switch (slot) {
    case 0:
        return p.ER[entry];
    case 1:
        return p.ED[entry];
    case 2:
        return p.ES[entry];
    default:
        return p.ET[entry];
    }
}

// A port of a pair, 0-based: a finite number within the int range, else
// 220.
int PortOfElement(const TAutoValue &element)
{
    double d = 0;
    if (ToR8(element, d) != AutoResult::Ok || !std::isfinite(d) ||
        d < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        d > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        RaiseAutoError(220);
    return static_cast<int>(std::trunc(d)) - 1;
}

} // namespace

void CheckPortPair(const TAutoValue &value, int &receiver, int &source)
{
    if (value.Type() != TAutoType::Array || value.AsArray().Dims != 1 ||
        value.AsArray().Size() != 2)
        RaiseAutoError(220);
    const TAutoArray &pair = value.AsArray();
    receiver = PortOfElement(pair.At(0));
    source = PortOfElement(pair.At(1));
    if (receiver != 1)
        RaiseAutoError(222);
    if (source == receiver)
        RaiseAutoError(220);
    if (source != 0)
        RaiseAutoError(222);
}

void SetEnhancedResponse(int channel, const TAutoValue &value, bool coefficients)
{
    int receiver = 0, source = 0;
    CheckPortPair(value, receiver, source);
    TCalibr &cal = ChannelCalibration(channel);
    if (!coefficients) {
        cal.SetCoefficientMethod(source, 4);
        return;
    }
    cal.SetCoefficientMethod(source, 5);
    cal.SetCoefficientMethod(receiver, 5);
}

// ---- COEFficient ----

// The terms in force at the channel's points; none without a calibration.
TAutoValue TSCPI_SENSe_CORRection_COEFficientImpl::get_DATA(const QString &Str, std::int32_t Rpt,
                                                            std::int32_t Spt)
{
    const TTermName *term = FindTerm(Str);
    CheckTermPorts(term, Rpt, Spt);
    const TRange &range = ChannelRange(Channel());
    const TCalRange *terms = range.UserCalibration.get();
    const int n = terms ? terms->Count() : 0;
    std::vector<double> values(2 * static_cast<std::size_t>(n), 0.0);
    if (term && term->Slot >= 0) {
        const std::size_t entry = static_cast<std::size_t>(term->Reflection ? Spt : Rpt) - 1;
        for (int i = 0; i < n; ++i) {
            const TComplex v = TermOf(*terms->Point(i), term->Slot, entry);
            values[2 * static_cast<std::size_t>(i)] = v.Re;
            values[2 * static_cast<std::size_t>(i) + 1] = v.Im;
        }
    }
    return TAutoValue::Reals(std::move(values));
}

// Everything is checked before the records change: the records then take
// one per value pair, at most one per channel point, each at the
// frequency of its point.
void TSCPI_SENSe_CORRection_COEFficientImpl::put_DATA(const QString &Str, std::int32_t Rpt,
                                                      std::int32_t Spt, const TAutoValue &value)
{
    // A name outside the list is refused as the SCPI parser refuses it,
    // before anything else is looked at.
    const TTermName *term = FindTerm(Str);
    if (!term)
        RaiseAutoError(104);
    CheckTermPorts(term, Rpt, Spt);
    std::vector<double> numbers;
    VariantToDoubleVector(value, numbers);
    // A term that is no number or infinite would correct its point into
    // garbage: refused before any record changes.
    if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
        RaiseAutoError(222);
    const TRange &range = ChannelRange(Channel());
    TCalibr &cal = ChannelCalibration(Channel());
    const std::size_t n =
        std::min(numbers.size() / 2, static_cast<std::size_t>(std::max(range.PointCount(), 0)));
    cal.Coefficients.resize(n);
    const std::size_t entry = static_cast<std::size_t>(term->Reflection ? Spt : Rpt) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        ExItems &rec = cal.Coefficients[i];
        rec.Frequency = range.Point(static_cast<int>(i))->Frequency;
        if (term->Slot >= 0)
            rec.Terms[term->Slot][entry] = {numbers[2 * i], numbers[2 * i + 1]};
    }
    cal.CoefficientSupplied[static_cast<std::size_t>(term->Flag)] = true;
}

void TSCPI_SENSe_CORRection_COEFficientImpl::SAVE()
{
    ChannelCalibration(Channel()).ApplyCoefficients();
}

// ---- METHod ----

void TSCPI_SENSe_CORRection_COEFficient_METHodImpl::put_ERESponse(const TAutoValue &value)
{
    SetEnhancedResponse(Channel(), value, true);
}

void TSCPI_SENSe_CORRection_COEFficient_METHodImpl::put_SOLT1(std::int32_t value)
{
    SetPort1Method(Channel(), value, 4);
}

void TSCPI_SENSe_CORRection_COEFficient_METHod_RESPonseImpl::put_OPEN(std::int32_t value)
{
    SetPort1Method(Channel(), value, 2);
}

void TSCPI_SENSe_CORRection_COEFficient_METHod_RESPonseImpl::put_SHORt(std::int32_t value)
{
    SetPort1Method(Channel(), value, 3);
}

// Response thru at receiver port 2 from source port 1.
void TSCPI_SENSe_CORRection_COEFficient_METHod_RESPonseImpl::put_THRU(const TAutoValue &value)
{
    int receiver = 0, source = 0;
    CheckPortPair(value, receiver, source);
    ChannelCalibration(Channel()).SetCoefficientMethod(receiver, 1);
}
