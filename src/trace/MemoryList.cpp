#include "MemoryList.h"

#include "ChannelRules.h"
#include "FixtParam.h"
#include "Formats.h"
#include "Measurement.h"
#include "Range.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>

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

int TMemoryTrace::FindPointIndex(double x) const
{
    const int n = static_cast<int>(FRawData.size());
    int i = 0;
    while (i < n - 2 && FRange->Point(i + 1)->Stimulus <= x)
        ++i;
    return i;
}

double TMemoryTrace::InterpolateValue(double x) const
{
    const int n = std::min(static_cast<int>(FRawData.size()), FRange ? FRange->Count() : 0);
    if (n == 0)
        return 0;
    if (n == 1)
        return FRawData[0].Re;
    const int i = FindPointIndex(x);
    const double s1 = FRange->Point(i)->Stimulus;
    const double s2 = FRange->Point(i + 1)->Stimulus;
    const double y1 = FRawData[static_cast<std::size_t>(i)].Re;
    const double y2 = FRawData[static_cast<std::size_t>(i) + 1].Re;
    double y = IsZeroValue(s2 - s1) ? y1 : y1 + (x - s1) / (s2 - s1) * (y2 - y1);
    // Above the last point the read-out is the last value.
    if (x > s2 && i == n - 2)
        y = y2;
    if (FTrace->TraceFormat == FormatPhase && std::isfinite(y)) {
        y = std::fmod(y, 360.0);
        if (y > 180)
            y -= 360;
        if (y <= -180)
            y += 360;
    }
    return y;
}

TComplex TMemoryTrace::InterpolateComplex(double x) const
{
    const int n = std::min(static_cast<int>(FRawData.size()), FRange ? FRange->Count() : 0);
    if (n == 0)
        return {0, 0};
    auto value = [this](int i) {
        const TComplex v = FRawData[static_cast<std::size_t>(i)];
        return IsComplexZero(v) ? TComplex{1e-10, 0} : v;
    };
    if (n == 1)
        return value(0);
    const int i = FindPointIndex(x);
    const double s1 = FRange->Point(i)->Stimulus;
    const double s2 = FRange->Point(i + 1)->Stimulus;
    const TComplex y1 = value(i);
    const TComplex y2 = value(i + 1);
    if (IsZeroValue(s2 - s1))
        return y1;
    if (x > s2 && i == n - 2)
        return y2;
    const double t = (x - s1) / (s2 - s1);
    return {y1.Re + t * (y2.Re - y1.Re), y1.Im + t * (y2.Im - y1.Im)};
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
