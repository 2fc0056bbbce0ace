// The channel the trace fuzz targets load into: model 12 with its boards and
// a 21-point sweep, behind a window that gives nothing but the range. Made
// once per fuzzer run; building its point list costs more than one input.

#pragma once

#include "DeviceDM.h"
#include "FStorage.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

class TFuzzWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

struct TFuzzChannel {
    TFuzzChannel()
    {
        Dev.ModelIndex = 12;
        Dev.MaxPoints = 2001;
        Device = &Dev;
        CreateSynthBoards();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(21);
        Window.Range = Range;
    }

    TDevice Dev;
    TRange *Range = nullptr;
    TFuzzWindow Window;
};
