#include "MemoryList.h"

#include "Measurement.h"
#include "Range.h"

TMemoryTrace::TMemoryTrace(TMemoryList *owner, TMeasurement *trace)
    : TFObject(owner), MeasMode(trace->MeasMode), FTrace(trace)
{
    FRange = TFObject::Create<TMemoRange>(nullptr, MeasMode, *trace->GetRange());
    Recalculate();
}

TMemoryTrace::~TMemoryTrace()
{
    TFObject::Destroy(FRange);
}

bool TMemoryTrace::IsValid() const
{
    return FRange && FRange->Count() > 0 && static_cast<int>(FRawData.size()) == FRange->Count();
}

void TMemoryTrace::Recalculate()
{
    const int n = FRange ? FRange->Count() : 0;
    FRawData.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        FRawData[static_cast<std::size_t>(i)] = FRange->Point(i)->Value;
}

TMemoryTrace *TMemoryList::GetActive() const
{
    if (Count() == 0)
        return nullptr;
    int i = ActiveIndex;
    if (i < 0)
        i = 0;
    if (i >= Count())
        i = Count() - 1;
    return GetItem(i);
}

void TMemoryList::RecalculateAll()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Recalculate();
}
