/*
 * Prepares the active channel for the factory steps: one function sets its sweep, the other
 * measures an Open with that sweep and computes the correction. The sweep therefore has to be set
 * first.
 */
#include "ReflectionReference.h"

#include "Calibr.h"
#include "CalibratorDM.h"
#include "Main.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "StepTools.h"

void SetLinearSweep(double start, double stop, int points, int ifBandwidth)
{
    TRange *range = StepTools::ActiveRange();
    if (!range)
        return;
    range->BeginUpdate();
    range->SetStartFrequency(start);
    range->SetStopFrequency(stop);
    range->SetPointCount(points);
    range->SetIFBandwidth(ifBandwidth);
    range->SetSweepType(SweepLin);
    range->EndUpdate();
}

bool OpenResponseCalibration()
{
    if (!MainFrm || !Calibrator)
        return false;
    Calibrator->Calibrate(MainFrm->ActiveViewIndex(), 2, true);
    TRangeView *view = MainFrm->GetActiveView();
    TCalibr *calibration = view ? view->GetCalibration() : nullptr;
    // The measured flag is tested before computing, so a sweep that yielded no Open produces no
    // error terms.
    if (!calibration || !calibration->IsStandardMeasured(2, 0))
        return false;
    return calibration->ComputeErrorTerms(2, true);
}
