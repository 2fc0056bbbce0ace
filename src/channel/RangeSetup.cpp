// The hardware set-up of one point: which frequencies the synthesizers of the
// connected model are asked for, in which order, with which offsets, spur and
// reference rules, and which results go into the point's set-up record. The
// register arithmetic itself belongs to the board objects.
//
// This runs for every point of every rebuild (up to 100001 points per
// stimulus change), so it allocates nothing and keeps no state: everything
// lands in the caller's record.

#include "ChannelServices.h"
#include "DeviceLimits.h"
#include "FastFmod.h"
#include "Range.h"
#include "SynthBoards.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace
{

// The offset synthesizer's spurs on the TD15: centre and width, MHz.
struct TSpur {
    double Centre, Width;
};

constexpr TSpur SpurTable[] = {
    {55.86, 0.04},   {57.79, 0.04},   {59.96, 0.04},   {62.096, 0.04},  {79.9, 0.04},
    {83.916, 0.04},  {86.075, 0.06},  {88.346, 0.04},  {93.266, 0.04},  {98.768, 0.06},
    {104.956, 0.04}, {108.348, 0.06}, {111.97, 0.06},  {115.838, 0.06}, {119.984, 0.06},
    {124.437, 0.06}, {129.233, 0.06}, {134.412, 0.06}, {140.02, 0.08},  {146.12, 0.06},
    {152.77, 0.08},  {160.061, 0.06}, {168.076, 0.08}, {176.934, 0.06}, {186.778, 0.1},
    {197.779, 0.08}, {210.155, 0.12}, {224.183, 0.08}, {240.214, 0.12}, {258.71, 0.1},
    {280.29, 0.12},  {292.487, 0.06}, {296.793, 0.04}, {305.79, 0.12},  {315.355, 0.04},
    {320.365, 0.08}, {336.397, 0.12}, {348.0, 0.04},   {354.11, 0.08},  {373.8, 0.15},
    {388.186, 0.06}, {395.8, 0.09},   {420.556, 0.2},  {438.851, 0.06}, {448.61, 0.12},
    {480.67, 0.18},  {504.715, 0.08}, {517.66, 0.12},  {560.82, 0.2},   {593.827, 0.08},
    {611.83, 0.12},  {630.956, 0.06}, {673.04, 0.3},   {721.12, 0.06},  {747.845, 0.08},
    {841.36, 0.4},   {961.585, 0.1},
};
static_assert(std::size(SpurTable) == 57);

// Which IF (A) and which reference (B) a TD25 (model 7) or TDK70 point uses,
// so that neither the IF's harmonics nor the reference's meet the point.
struct TRefIfSelection {
    int IfSelect = 0;
    int RefSelect = 0;
};

// True when s lies strictly inside w of c.
bool Inside(double s, double c, double w)
{
    return c - w < s && s < c + w;
}

// True when x lies within w of a multiple of m (on either side).
bool NearMultiple(double x, double m, double w)
{
    const double r = FastFmod(x, m);
    return r < w || m - r < w;
}

// NearMultiple for one m and w over many x. The distance to the nearest
// multiple is first estimated with a multiplication; it is off by a few
// units in the last place of x at most, so an estimate clearly beyond w
// gives the exact answer, and only the few x near a multiple take the exact
// remainder.
class TNearMultiple
{
public:
    TNearMultiple(double m, double w) : FM(m), FInverse(1 / m), FW(w) {}

    bool operator()(double x) const
    {
        // (A quotient rounded to the wrong neighbour near a half lands
        // half of m away, which is beyond w for any m above 4w.)
        if (x > 0 && FM > 4 * FW && x < FM * 4503599627370496.0) { // 2^52
            const double n = static_cast<double>(static_cast<std::int64_t>(x * FInverse + 0.5));
            if (std::fabs(x - n * FM) > FW + 1e-6 * (1 + FM))
                return false;
        }
        return NearMultiple(x, FM, FW);
    }

private:
    double FM, FInverse, FW;
};

// upperEdge: where the tripled band of the TDK70 starts (TD25 has none).
template <class TBoard>
TRefIfSelection SelectReferenceAndIf(const TBoard &board, double s, double upperEdge)
{
    TRefIfSelection sel;
    const double if0 = board.GetIfFrequency(0);
    const double w = 0.028;
    const double lowerEdge = board.SwitchFrequency;
    if (s < lowerEdge) {
        for (int n = 2; n <= 70; ++n) {
            if (Inside(s, n * if0, w)) {
                sel = {1, 0};
                break;
            }
            if ((n < 7 || n == 12 || n == 28 || n == 36) && Inside(s, n * if0 + if0 / 2, w)) {
                sel = {1, 0};
                break;
            }
        }
        // Near these the second IF is worse than the first.
        if (Inside(s, 1.111111, w) || Inside(s, 2.222222, 0.084) ||
            Inside(s, 2.222222 - 2 * if0, 0.084))
            sel = {0, 0};
        return sel;
    }
    if (s <= upperEdge) {
        const TNearMultiple nearHalf(board.GetReferenceFrequency(0) / 2, w);
        for (int k = -2; k <= 2; ++k)
            if (nearHalf(k * if0 + s))
                return {2, 2};
        return sel;
    }
    // TDK70 above its upper band edge: the tripled reference's harmonics.
    const double r3 = 3 * board.GetReferenceFrequency(0);
    const double w3 = 0.042;
    if (s >= 9000.0) {
        const TNearMultiple nearR3(r3, w3);
        for (int k = -7; k <= 6; ++k)
            if (nearR3(k * if0 + s)) {
                sel = {2, 2};
                break;
            }
    }
    const TNearMultiple nearH3(r3 / 2, w3);
    for (int k = -4; k <= 3; ++k)
        if (nearH3(k * if0 + s))
            return {2, 2};
    return sel;
}

} // namespace

double TRange::ApplyRippleShift(double frequency, double b) const
{
    double reference;
    switch (SynthBoardOf(ConnectedModelIndex())) {
    case TSynthBoard::LX:
        if (!SynthLX)
            return frequency;
        reference = SynthLX->ReferenceFrequency;
        break;
    case TSynthBoard::LX50:
        if (!SynthLX50)
            return frequency;
        reference = SynthLX50->ReferenceFrequency;
        {
            // The multiplier band edges are measured where they are.
            const double w = 1.25 * b;
            if (Inside(frequency, SynthLX50->MultiplierX2Edge, w) ||
                Inside(frequency, SynthLX50->MultiplierX3Edge, w))
                return frequency;
        }
        break;
    default:
        return frequency;
    }
    if (BypassRipple() || SweepMode == SweepCal)
        return frequency;
    const double h = reference / 2;
    const double w = 1.25 * b;
    const double r = FastFmod(frequency, h);
    if (r < w)
        return frequency + (w - r);
    if (h - r < w)
        return frequency - (w - (h - r));
    return frequency;
}

double TRange::ApplySpurTable(bool &spurFlag, double pointFrequency, double offsetFrequency,
                              double /*b*/)
{
    spurFlag = false;
    if (ConnectedModelIndex() != 10 || BypassRipple())
        return offsetFrequency;
    for (const TSpur &spur : SpurTable) {
        if (std::fabs(pointFrequency - spur.Centre) < spur.Width / 2) {
            spurFlag = true;
            return offsetFrequency + 2.0;
        }
    }
    return offsetFrequency;
}

double TRange::SynthLX55ActualFrequency(double frequency)
{
    if (!SynthLX55)
        return frequency;
    const TSynthLX55 &board = *SynthLX55;
    const double o = board.GetIfFrequency(frequency);
    Rffc507xFields fields;
    // The fields count whether or not the board calls them exact.
    (void)board.CalcHeterodyneFields(fields, frequency + o, frequency);
    double ha = board.FieldsToHeterodyneFrequency(fields);
    if (frequency > board.MultiplierX3Edge)
        ha *= 3;
    return ha - o;
}

bool TRange::ComputePointSetup(double pointFrequency, double &actualFrequency, TPointSetup &setup,
                               double ifBandwidth) const
{
    const double f = pointFrequency;
    const double b = ifBandwidth * 0.000001;
    TPointSetup::Zero(setup);
    const int model = ConnectedModelIndex();

    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX: {
        if (!SynthLX)
            return false;
        const TSynthLX &board = *SynthLX;
        const double s = ApplyRippleShift(OffsetFrequency(0, f), b);
        if (!board.CalcSignalFields(setup.SignalRffc, s))
            return false;
        const double fs = board.FieldsToFrequency(setup.SignalRffc);
        const double r = InverseOffsetFrequency(0, fs);
        // The heterodyne follows the frequency the signal really has.
        const double h = OffsetFrequency(1, r) + board.GetIfFrequency();
        if (!board.CalcHeterodyneFields(setup.HeterodyneRffc, h))
            return false;
        actualFrequency = fs;
        return true;
    }
    case TSynthBoard::LX50: {
        if (!SynthLX50)
            return false;
        const TSynthLX50 &board = *SynthLX50;
        const double s = ApplyRippleShift(OffsetFrequency(0, f), b);
        if (!board.CalcSignalFields(setup.SignalRffc, s))
            return false;
        const double fs = board.FieldsToFrequency(setup.SignalRffc);
        const double r = InverseOffsetFrequency(0, fs);
        const double h = OffsetFrequency(1, r) + board.GetIfFrequencyAt(r);
        if (!board.CalcHeterodyneFields(setup.HeterodyneRffc, h, r))
            return false;
        actualFrequency = fs;
        return true;
    }
    case TSynthBoard::LX55: {
        if (!SynthLX55)
            return false;
        const TSynthLX55 &board = *SynthLX55;
        // The heterodyne first; the signal lands one IF below the
        // heterodyne really reached.
        const double o = board.GetIfFrequency(f);
        const double h = OffsetFrequency(1, f) + o;
        if (!board.CalcHeterodyneFields(setup.HeterodyneRffc, h, f))
            return false;
        double ha = board.FieldsToHeterodyneFrequency(setup.HeterodyneRffc);
        if (f > board.MultiplierX3Edge)
            ha *= 3; // used at its third harmonic
        const double s = OffsetFrequency(0, ha - o);
        if (!board.CalcSignalFields(setup.SignalLmx, 0, s))
            return false;
        actualFrequency = board.FieldsToSignalFrequency(setup.SignalLmx);
        setup.IfSelect = 0;
        return true;
    }
    case TSynthBoard::T80: {
        if (!SynthT80)
            return false;
        const TSynthT80 &board = *SynthT80;
        const int a = board.UseAlternativeIf(f);
        const double o = board.GetIfFrequency(a != 0);
        const double s = OffsetFrequency(0, f);
        const bool signalOk = s >= 10.0 ? board.CalcSignalFields(setup.SignalLmx, 0, s)
                                        : board.CalcIf2DividerFields(setup.SignalLmx, s);
        if (!signalOk)
            return false;
        double h = OffsetFrequency(1, f) + o;
        if (SAChannel) {
            h -= 1.0;
            if (board.AltIF)
                h -= 0.3;
        }
        if (board.LowerHeter && 2 * o + 10.0 <= f) {
            h -= 2 * o; // the heterodyne moves below the stimulus
            if (SAChannel) {
                h += 2.0;
                if (board.AltIF)
                    h += 0.6;
            }
        }
        if (!board.CalcHeterodyneFields(setup.HeterodyneLmx, 0, h))
            return false;
        actualFrequency = s;
        setup.IfSelect = a;
        return true;
    }
    case TSynthBoard::TD10: {
        if (!SynthTD10)
            return false;
        const TSynthTD10 &board = *SynthTD10;
        // The stimulus is the difference of the signal and the offset
        // synthesizers.
        bool spur = false;
        const double o = ApplySpurTable(spur, f, board.OffsetFrequency, b);
        setup.SpurFlag = spur ? 1 : 0;
        if (!board.CalcOffsetFields(setup.OffsetRffc, o))
            return false;
        const double oa = board.FieldsToFrequency(setup.OffsetRffc);
        if (!board.CalcSignalFields(setup.SignalRffc, oa + OffsetFrequency(0, f)))
            return false;
        const double fs = board.FieldsToFrequency(setup.SignalRffc);
        const double r = InverseOffsetFrequency(0, fs - oa);
        const double h = OffsetFrequency(1, r) + board.GetIfFrequency() + oa;
        if (!board.CalcHeterodyneFields(setup.HeterodyneRffc, h))
            return false;
        actualFrequency = fs - oa;
        return true;
    }
    case TSynthBoard::TD25: {
        if (!SynthTD25)
            return false;
        const TSynthTD25 &board = *SynthTD25;
        const double s = OffsetFrequency(0, f);
        TRefIfSelection sel;
        if (model == 7)
            sel = SelectReferenceAndIf(board, s, std::numeric_limits<double>::infinity());
        const int ifType = sel.IfSelect;
        const int refType = sel.RefSelect;
        const double o = board.GetIfFrequency(ifType);
        if (!board.CalcSignalFields(refType, ifType, setup.SignalStw, s))
            return false;
        const double fs = board.FieldsToFrequency(refType, setup.SignalStw);
        const double r = InverseOffsetFrequency(0, fs);
        const double h = OffsetFrequency(1, r) + o;
        // Without frequency offset the heterodyne follows the signal's
        // divider and band decision.
        const bool heterodyneOk =
            FOMState ? board.CalcHeterodyneFields(refType, ifType, setup.HeterodyneStw, h)
                     : board.CalcHeterodyneFieldsFromSignal(refType, ifType, setup.HeterodyneStw,
                                                            setup.SignalStw, h);
        if (!heterodyneOk)
            return false;
        actualFrequency = fs;
        setup.AuxFlag = 0;
        if (model == 7) {
            setup.IfSelect = sel.IfSelect;
            setup.RefSelect = sel.RefSelect;
        }
        return true;
    }
    case TSynthBoard::TD70: {
        if (!SynthTD70)
            return false;
        const TSynthTD70 &board = *SynthTD70;
        const double o = board.GetIfFrequency(0);
        const double s = OffsetFrequency(0, f);
        if (!board.CalcSignalFields(setup.SignalStw, s))
            return false;
        const double fs = board.FieldsToFrequency(setup.SignalStw);
        const double r = InverseOffsetFrequency(0, fs);
        const double h = OffsetFrequency(1, r) + o;
        const bool heterodyneOk =
            FOMState
                ? board.CalcHeterodyneFields(setup.HeterodyneStw, h, r)
                : board.CalcHeterodyneFieldsFromSignal(setup.HeterodyneStw, setup.SignalStw, h);
        if (!heterodyneOk)
            return false;
        actualFrequency = fs;
        setup.AuxFlag = 0;
        return true;
    }
    case TSynthBoard::TDK70: {
        if (!SynthTDK70)
            return false;
        const TSynthTDK70 &board = *SynthTDK70;
        double s = OffsetFrequency(0, f);
        const TRefIfSelection sel = SelectReferenceAndIf(board, s, board.MultiplierEdge);
        const int ifType = sel.IfSelect;
        const int refType = sel.RefSelect;
        if (s > board.MultiplierEdge) {
            // Keep the tripled signal at least one step off a multiple of
            // half the reference.
            const double half = board.GetReferenceFrequency(refType) / 2;
            const double t = board.GetFrequencyTolerance(s);
            double m = FastFmod(s, half);
            if (m < t)
                s += t - m;
            m = FastFmod(s, half);
            if (half - m < t)
                s -= t - (half - m);
        }
        const double o = board.GetIfFrequency(ifType);
        if (!board.CalcSignalFields(refType, ifType, setup.SignalStw, s))
            return false;
        const double fs = board.FieldsToFrequency(refType, setup.SignalStw);
        const double r = InverseOffsetFrequency(0, fs);
        const double h = OffsetFrequency(1, r) + o;
        const bool heterodyneOk =
            FOMState ? board.CalcHeterodyneFields(refType, ifType, setup.HeterodyneStw, h)
                     : board.CalcHeterodyneFieldsFromSignal(refType, ifType, setup.HeterodyneStw,
                                                            setup.SignalStw, h);
        if (!heterodyneOk)
            return false;
        actualFrequency = fs;
        setup.IfSelect = ifType;
        setup.RefSelect = refType;
        return true;
    }
    case TSynthBoard::None:
        break;
    }
    return false;
}
