// The channel's receiving end: one reply's readings into the point's stored
// data, the sweep bookkeeping the sweep engine drives around it, and the
// per-point tables every point list gets when it is finished.

#include "Range.h"

#include "ChannelRules.h"
#include "ChannelServices.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{

bool IsFinite(TComplex z)
{
    return std::isfinite(z.Re) && std::isfinite(z.Im);
}

// A reading that is not a number is no more usable than one of zero
// magnitude, so it gets the same stand-in; a NaN would otherwise poison the
// running mean for good.
TComplex RepairReading(TComplex z)
{
    return IsFinite(z) ? z : TComplex{1e-9, 1e-9};
}

TComplex DivideByReal(TComplex z, double r)
{
    return {z.Re / r, z.Im / r};
}

// |z| > limit, answered by the parts where they decide it: the magnitude is
// never below the larger part, so a part well above the limit (and no NaN,
// which the magnitude would carry) says yes without the square root; the
// rest is left to the magnitude itself.
bool AbsAbove(TComplex z, double limit)
{
    const double x = std::fabs(z.Re);
    const double y = std::fabs(z.Im);
    if ((x > 2 * limit || y > 2 * limit) && !std::isnan(x) && !std::isnan(y))
        return true;
    return ComplexAbs(z) > limit;
}

} // namespace

void TRange::AccumulateReceiver(TComplex &s, TComplex x) const
{
    // A stored value that is unmeasured (or not a number) has nothing to
    // average with, and neither has a new value that small.
    if (!IsFinite(s) || ComplexAbs(s) < 1e-10 || ComplexAbs(x) < 1e-10) {
        s = x;
        return;
    }
    if (AverageEnabled) {
        const double n = AverageCount;
        s = DivideByReal(s * n + x, n + 1);
        return;
    }
    s = x;
}

void TRange::ProcessPointReading(int i, TComplex a, TComplex b)
{
    const bool factoryOn = !FactoryCorrectionDisabled();
    const bool receiverOn = !IsReceiverCorrectionDisabled();
    // A reply for a point this list does not have (a stale reply after a
    // rebuild, or a misframed one) must not touch anything.
    if (i < 0 || i >= PointCount())
        return;
    if (factoryOn && FactoryCalibration && i >= FactoryCalibration->Count())
        return;
    if (receiverOn && static_cast<std::size_t>(i) >= ReceiverFactors.size())
        return;
    if (UserCalibration && i >= UserCalibration->Count())
        return;

    a = RepairReading(a);
    b = RepairReading(b);

    // Phase reference: b becomes real, a keeps its phase relative to b.
    const TComplex u = TComplex{ComplexAbs(b), 0} / b;
    a = a * u;
    b = b * u;

    TFPoint *p = Point(i);
    if (LoCalibrationMode) {
        AccumulateReceiver(p->ReceiverA, a);
        AccumulateReceiver(p->ReceiverB, b);
        return;
    }
    if (IfCollecting()) {
        CollectRawSample1(i, b);
        CollectRawSample2(i, a);
        return;
    }

    if (p->Setup.IfSelect == 1) {
        const TComplex fb = IfFactorB();
        if (!IsComplexZero(fb))
            b = b * fb;
        const TComplex fa = IfFactorA();
        if (!IsComplexZero(fa))
            a = a * fa;
    }

    TComplex er{1, 0};
    TComplex ed{0, 0};
    TComplex es{0, 0};
    if (factoryOn && FactoryCalibration) {
        const TCalPoint *c = FactoryCalibration->Point(i);
        er = c->ER[0];
        ed = c->ED[0];
        es = c->ES[0];
    }

    if (receiverOn) {
        // Scale the stored receivers (b by r, a by r / ER) and move the
        // tracking out of the terms, so the corrected reflection is the same
        // as without the receiver correction.
        const double r = ReceiverFactors[static_cast<std::size_t>(i)];
        const TComplex f = TComplex{r, 0} / er;
        const TComplex g = DivideByReal(f, r);
        er = er * g;
        ed = ed * g;
        a = a * f;
        b = b * r;
    }

    AccumulateReceiver(p->ReceiverA, a);
    AccumulateReceiver(p->ReceiverB, b);

    TComplex m;
    if (FOMState) {
        // With offset ports the ratio means nothing; only A's level counts.
        m = {ComplexAbs(p->ReceiverA), 0};
    } else {
        m = p->ReceiverA / p->ReceiverB;
        if (factoryOn)
            m = ApplyFactoryCalibration(m, er, es, ed);
        p->Ratio = m;
        ApplyUserCalibration(i, m);
    }

    p->Measured[0][0] = m;
    p->Measured[0][1] = UnmeasuredValue;
    p->Measured[1][0] = UnmeasuredValue;
    p->Measured[1][1] = UnmeasuredValue;

    // In power-meter sweeps the corrections follow the meter reading.
    if (!PowerMeterMode)
        ApplyPointCorrections(i);
}

TComplex TRange::ApplyFactoryCalibration(TComplex m, TComplex er, TComplex es, TComplex ed)
{
    const TComplex d = (m - ed) * es + er;
    if (std::fabs(d.Re) <= 1e-18 && std::fabs(d.Im) <= 1e-18)
        return m;
    return (m - ed) / d;
}

void TRange::ApplyUserCalibration(int i, TComplex &m) const
{
    if (!ChannelCorrectionActive || UserCorrectionDisabled() || !UserCalibration)
        return;
    if (i < 0 || i >= UserCalibration->Count())
        return;
    const TCalPoint *c = UserCalibration->Point(i);
    // A term that is not a number gives no corrected value, and the reading
    // must not pass for one: the point reads as not a number, which every
    // reader of the data shows as no value.
    for (const TComplex &term : {c->ED[0], c->ES[0], c->ER[0]})
        if (!std::isfinite(term.Re) || !std::isfinite(term.Im)) {
            m = {std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::quiet_NaN()};
            return;
        }
    const TComplex d = (m - c->ED[0]) * c->ES[0] + c->ER[0];
    if (!AbsAbove(d, 1e-18))
        return;
    const TComplex g = (m - c->ED[0]) / d;
    // A corrected value of (near) zero or NaN is no answer; keep what the
    // factory correction gave.
    if (AbsAbove(g, 1e-18))
        m = g;
}

void TRange::ApplyPointCorrections(int i)
{
    if (i < 0 || i >= PointCount())
        return;
    LastPoint = i;
    if (NewData.SweepComplete != 1)
        NewData.NewPointCount = i - NewData.FirstNewPoint + 1;
    const TFPoint *p = Point(i);
    SetPointCorrectedValue(0, 0, p->Measured[0][0], i);
    SetPointCorrectedValue(1, 0, p->Measured[1][0], i);
    SetPointCorrectedValue(0, 1, p->Measured[0][1], i);
    SetPointCorrectedValue(1, 1, p->Measured[1][1], i);
    if (ChannelCorrectionActive) {
        ApplyPortExtension(i);
        ApplyImpedanceConversion(i);
        ApplyFixture(i);
    }
    if (!Rebuilding)
        FireEvent(OnPointUpdated, this);
}

void TRange::RecomputeCorrectedData()
{
    const std::int32_t last = LastPoint;
    for (int i = 0; i < PointCount(); ++i) {
        const TFPoint *p = Point(i);
        SetPointCorrectedValue(0, 0, p->Measured[0][0], i);
        SetPointCorrectedValue(1, 0, p->Measured[1][0], i);
        SetPointCorrectedValue(0, 1, p->Measured[0][1], i);
        SetPointCorrectedValue(1, 1, p->Measured[1][1], i);
        if (ChannelCorrectionActive) {
            ApplyPortExtension(i);
            ApplyImpedanceConversion(i);
            ApplyFixture(i);
        }
        LastPoint = i;
        FireEvent(OnPointUpdated, this);
    }
    NewData.FirstNewPoint = 0;
    NewData.NewPointCount = PointCount();
    NewData.SweepComplete = 1;
    FireEvent(OnSweepComplete, this);
    LastPoint = last;
    FireEvent(OnDataRefreshed, this);
}

TComplex TRange::ReceiverAFactor(int /*port*/, int i) const
{
    if (IsReceiverCorrectionDisabled())
        return {1, 0};
    if (i < 0 || static_cast<std::size_t>(i) >= ReceiverFactors.size())
        return {1, 0};
    TComplex er{1, 0};
    if (!FactoryCorrectionDisabled() && FactoryCalibration && i < FactoryCalibration->Count())
        er = FactoryCalibration->Point(i)->ER[0];
    return TComplex{ReceiverFactors[static_cast<std::size_t>(i)], 0} / er;
}

TComplex TRange::CorrectByCalTerm(int receiver, int i) const
{
    if (FactoryCorrectionDisabled() || !FactoryCalibration || i < 0 ||
        i >= FactoryCalibration->Count())
        return {1, 0};
    if (receiver == 0)
        return FactoryCalibration->Point(i)->ER[0];
    if (receiver == 1 && !IsReceiverCorrectionDisabled() &&
        static_cast<std::size_t>(i) < ReceiverFactors.size())
        return {ReceiverFactors[static_cast<std::size_t>(i)], 0};
    return {1, 0};
}

int TRange::FindInterval(double f) const
{
    const int n = PointCount();
    if (n < 2)
        return 0;
    if (f < Point(0)->Frequency)
        return 0;
    if (f > Point(n - 1)->Frequency)
        return n - 2;
    int lo = 0;
    int hi = n - 1;
    while (hi - lo >= 2) {
        const int m = (lo + hi) / 2;
        if (f > Point(m)->Frequency)
            lo = m;
        else
            hi = m;
    }
    return lo == n - 1 ? n - 2 : lo;
}

void TRange::FinishPointList()
{
    const int count = PointCount();
    ReceiverFactors.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        double correction = 0;
        if (!UserPowerCorrectionDisabled() && PowerAdjustTable && i < PowerAdjustTable->Count())
            correction = PowerAdjustTable->Point(i)->Correction;
        ReceiverFactors[static_cast<std::size_t>(i)] =
            ReceiverCorrectionFactor(Point(i)->ActualFrequency, correction);
    }

    const TCalRange *source = FactoryCalRange();
    if (!source) {
        FactoryCalibration.reset();
        return;
    }
    // A table of as many points as the last list had is refilled rather
    // than made anew: 100001 points cost more to allocate and free than to
    // fill. Every member of every point is set, as a new point would have it.
    if (!FactoryCalibration || FactoryCalibration->Count() != count) {
        FactoryCalibration.reset(TFObject::Create<TCalRange>(nullptr, 0, 0));
        for (int i = 0; i < count; ++i)
            TFObject::Create<TCalPoint>(FactoryCalibration.get(), 0.0);
    }
    FactoryCalibration->Kind[0] = source->CalKind(0);
    FactoryCalibration->Kind[1] = source->CalKind(1);
    // The source really produces the actual frequency, so that is where the
    // factory terms belong.
    std::vector<double> actual(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TCalPoint &c = *FactoryCalibration->Point(i);
        const TFPoint &p = *Point(i);
        c.Frequency = p.Frequency;
        c.Power = 0.0;
        c.IFBW = 0;
        c.ER = {TComplex{1, 0}, TComplex{1, 0}};
        c.ED = {};
        c.ES = {};
        c.ET = {TComplex{1, 0}, TComplex{1, 0}};
        c.Spare = {};
        actual[static_cast<std::size_t>(i)] = p.ActualFrequency;
    }
    source->ResampleOnePortOnto(*FactoryCalibration, actual.data());
}

void TRange::SetPointPosition(int i)
{
    PointPosition = i;
    if (i == 0) {
        SweepStartTime = static_cast<double>(MillisecondClock());
        LastPoint = 0;
    }
}

void TRange::SweepDone()
{
    // 64-bit milliseconds: a 32-bit tick would wrap after 49.7 days and give
    // one absurd sweep time.
    const std::int64_t now = MillisecondClock();
    SweepTime = static_cast<double>(now - static_cast<std::int64_t>(SweepStartTime));
    SweepStartTime = static_cast<double>(now);
    NewData.SweepComplete = 1;
    if (NewData.NewPointCount == 0)
        NewData.FirstNewPoint = 0;
    FireEvent(OnSweepComplete, this);
    if (AverageEnabled && AverageCount < AverageFactor)
        ++AverageCount;
}

void TRange::MeasurePowerMeterPoint(bool &done)
{
    if (PointPosition < 0 || PointPosition >= PointCount()) {
        PointPosition = 0;
        done = true;
        return;
    }
    const int k = PointPosition;
    const double f = Point(k)->Frequency;
    Rebuilding = true; // no point events while the meter is read
    double dbm = 0;
    const bool ok = PowerMeterMeasureDbm(f, dbm);
    Rebuilding = false;
    if (!ok)
        return; // the next step reads the same point again
    // The read runs the event loop: the meter may be closing, the sweep may
    // have moved on, or the point list may have been rebuilt meanwhile.
    if (PowerMeterClosing() || PointPosition != k || k >= PointCount())
        return;
    Point(k)->MeasuredPower = dbm;
    if (!IsIntegratorConnected())
        ApplyPointCorrections(k);
    if (k >= PointCount() - 1) {
        done = true;
        PointPosition = 0;
    } else {
        PointPosition = k + 1;
    }
}

bool TRange::StepNextPoint()
{
    StepDone = true;
    const int k = PointPosition;
    if (k >= 0 && k < PointCount()) {
        StepFrequency = Point(k)->Frequency;
        if (k < PointCount() - 1) {
            PointPosition = k + 1;
            return false;
        }
    }
    PointPosition = 0;
    return true;
}

bool TRange::TakeStepDone()
{
    const bool done = StepDone;
    StepDone = false;
    return done;
}

void TRange::SetActive(bool on)
{
    if (on == Active)
        return;
    Active = on;
    AverageCount = 0;
}

void TRange::SetChannelCorrectionActive(bool on)
{
    // The calibration and service procedures switch this off on the channel
    // they measure, so their readings carry no user calibration and no
    // fixture correction.
    ChannelCorrectionActive = on;
}

void TRange::SetPowerMeterMode(bool on)
{
    if (on == PowerMeterMode)
        return;
    PowerMeterMode = on;
    ResetAccumulation();
}

void TRange::SetServiceMode(bool on)
{
    if (on == ServiceMode)
        return;
    ServiceMode = on;
    PointPosition = 0;
    AverageCount = 0;
    LastPoint = 0;
}

void TRange::SetStepMode(bool on)
{
    if (on == StepMode)
        return;
    StepMode = on;
    StepDone = false;
    ResetAccumulation();
}
