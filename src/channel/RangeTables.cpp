// The channel's copies of the calibration, the power-adjust table and the
// stimulus that live on its own points.

#include "Range.h"

void TRange::InterpolateCalibration(const TCalRange *source)
{
    UserCalibration.reset();
    if (!source)
        return;
    TOwned<TCalRange> cal(
        TFObject::Create<TCalRange>(nullptr, source->CalKind(0), *this, source->CalKind(1)));
    // The user correction applies the port-0 terms alone; the port-1 terms
    // of the copy stay at their identity values.
    for (int i = 0; i < cal->Count(); ++i) {
        TCalPoint *p = cal->Point(i);
        const TCalTerms terms = source->InterpolateTerms(p->Frequency);
        p->ER[0] = terms.ER;
        p->ED[0] = terms.ED;
        p->ES[0] = terms.ES;
    }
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
