#include "MemoryList.h"

#include "FixtParam.h"
#include "Measurement.h"
#include "Range.h"
#include "TraceServices.h"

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

void TMemoryTrace::FillFromDataSet(const TFixtParam &set)
{
    if (set.ValidCount() < 1 || !FRange)
        return;
    for (int i = 0; i < FRange->Count(); ++i) {
        TMemoPoint *point = FRange->Point(i);
        const double f = FRange->PointFrequency(i);
        TComplex s11{}, s21{}, s12{}, s22{};
        set.Interpolate(f, s11, s21, s12, s22);
        point->Stimulus = f;
        switch (MeasMode) {
        case MeasS11:
            point->Value = s11;
            break;
        case MeasS21:
            point->Value = s21;
            break;
        case MeasS12:
            point->Value = s12;
            break;
        case MeasS22:
            point->Value = s22;
            break;
        case MeasA:
        case MeasPower:
        case MeasR:
            point->Value = {1e-8, 0};
            break;
        default:
            break;
        }
    }
    Recalculate();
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

void TMemoryList::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Tag = i;
}

void TMemoryList::Notify()
{
    if (TChannelWindowServices *window = FTrace ? FTrace->Window() : nullptr) {
        window->RequestRepaint();
        window->FireChange(this);
    }
}

void TMemoryList::BeforeDestruction()
{
    FDestroying = true;
    TFContainer::BeforeDestruction();
}

void TMemoryList::Clear()
{
    TFContainer::Clear();
    if (FDestroying)
        return;
    ActiveIndex = 0;
    if (FTrace &&
        (FTrace->TraceDisplay == DisplayMemory || FTrace->TraceDisplay == DisplayDataMemory))
        FTrace->SetTraceDisplay(DisplayData);
    Notify();
}

bool TMemoryList::MemoryFromFixtParam(const TFixtParam &set)
{
    if (Count() > 0 || !FTrace)
        return false;
    TMemoryTrace *memory = TFObject::Create<TMemoryTrace>(this, FTrace);
    ActiveIndex = Count() - 1;
    if (FTrace->TraceDisplay == DisplayData)
        FTrace->SetTraceDisplay(DisplayDataMemory);
    Renumber();
    memory->FillFromDataSet(set);
    Notify();
    return true;
}
