// The channel's copies of the calibration, the power-adjust table and the
// stimulus that live on its own points.

#include "Range.h"

void TRange::InterpolateCalibration(const TCalRange *source)
{
    if (!source) {
        UserCalibration.reset();
        return;
    }
    // The copy is rebuilt whenever the calibration, its switches or the
    // points change. With as many points as before, the old copy's records
    // are taken over, as new ones would be made, rather than freeing and
    // allocating a record per point again.
    TOwned<TCalRange> old = std::move(UserCalibration);
    TOwned<TCalRange> cal;
    if (old && old.get() != source && old->Count() == PointCount()) {
        cal = std::move(old);
        cal->Kind[0] = source->CalKind(0);
        cal->Kind[1] = source->CalKind(1);
        for (int i = 0; i < cal->Count(); ++i) {
            TCalPoint &p = *cal->Point(i);
            p.Frequency = Point(i)->Frequency;
            p.Power = 0;
            p.IFBW = 0;
            p.ER = p.ET = {TComplex{1, 0}, TComplex{1, 0}};
            p.ED = p.ES = p.Spare = {};
        }
    } else {
        cal.reset(
            TFObject::Create<TCalRange>(nullptr, source->CalKind(0), *this, source->CalKind(1)));
    }
    // The user correction applies the port-0 terms alone; the port-1 terms
    // of the copy stay at their identity values.
    source->ResampleOnePortOnto(*cal);
    UserCalibration = std::move(cal);
}

void TRange::InterpolatePowerAdjust(const TPowerAdjust *source)
{
    PowerAdjustTable.reset();
    if (!source || !source->HasData)
        return;
    TOwned<TPowerAdjust> table = TPowerAdjust::CreateForRange(*this);
    for (int i = 0; i < table->Count(); ++i)
        table->SetCorrection(i, source->CorrectionAt(table->Frequency(i)));
    PowerAdjustTable = std::move(table);
}

void TRange::CopyStimulusTo(TMemoStimulus &stimulus, std::vector<TSegment> &segments) const
{
    stimulus.SweepMode = SweepMode;
    stimulus.NPoints = NPoints;
    stimulus.CommonIFBW = CommonIFBW;
    stimulus.CommonDelay = CommonDelay;
    stimulus.MinFrequency = MinFrequency;
    stimulus.MaxFrequency = MaxFrequency;
    stimulus.OutputPower = OutputPower;
    stimulus.PowerSlope = PowerSlope;
    stimulus.MinPower = MinPower;
    stimulus.MaxPower = MaxPower;
    stimulus.FixedFreq = FixedFreq;
    stimulus.SegmentListIFBW = SegmentListIFBW;
    stimulus.SegmentListPower = SegmentListPower;
    stimulus.SegmentListDelay = SegmentListDelay;
    segments = Segments;
}
