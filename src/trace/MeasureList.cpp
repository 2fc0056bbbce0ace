/*
 * Holds the traces of a channel window together with the index of the active one, and carries
 * coupled markers and analysis ranges from the active trace to the others. Adding and deleting
 * follow one order: change the container, set the active index, renumber, and only then call on
 * the window, with the change event last, so that a listener meets a list that is already
 * consistent. Loading does the data part alone.
 */
#include "MeasureList.h"

#include "FastIni.h"
#include "MarkersUnit.h"
#include "Measurement.h"
#include "SettingsWriters.h"
#include "TraceServices.h"
#include "UnreadValues.h"

#include <QScopeGuard>
#include <algorithm>

TMeasureList::TMeasureList(TFObject *owner, TChannelWindowServices *window)
    : TFContainer(owner), FWindow(window)
{
}

TMeasurement *TMeasureList::GetItem(int index) const
{
    return static_cast<TMeasurement *>(Items(index));
}

bool TMeasureList::HasPowerTrace() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->MeasMode == MeasPower)
            return true;
    return false;
}

// Makes each trace's Index equal its position again. DeleteActive takes the position from Index,
// so this has to follow every change of the container.
void TMeasureList::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Index = i;
}

// Works out the mode from all traces, so it stays on while another trace still measures Power. A
// window without a range is skipped.
void TMeasureList::UpdatePowerMeterMode()
{
    if (TRange *range = FWindow->GetRange())
        range->SetPowerMeterMode(HasPowerTrace());
}

void TMeasureList::FireChange()
{
    FWindow->FireChange(this);
}

void TMeasureList::AddMeasurement(int parameter, int format)
{
    if (Count() >= MaxMeasurements)
        return;
    TFObject::Create<TMeasurement>(this, format, parameter);
    // The new trace is the last one in the container, so this makes it the active one before the
    // markers are synchronised from it.
    ActiveMeasurement = Count() - 1;
    Renumber();
    FWindow->ArrangeSubViews();
    FWindow->RequestRepaint();
    SyncCoupledMarkers();
    UpdatePowerMeterMode();
    FireChange();
}

void TMeasureList::DeleteActive()
{
    if (Count() < 2)
        return;
    TMeasurement *active = GetItem(std::clamp(ActiveMeasurement, 0, Count() - 1));
    // The position is read before Destroy, since active is gone afterwards. The trace before it
    // takes over: deleting 2 of 0..3 activates 1, and deleting 0 gives max(-1, 0) = 0, the trace
    // that has moved up.
    const int p = active->Index;
    TFObject::Destroy(active);
    ActiveMeasurement = std::clamp(p - 1, 0, Count() - 1);
    Renumber();
    FWindow->ArrangeSubViews();
    FWindow->RequestRepaint();
    UpdatePowerMeterMode();
    FireChange();
}

void TMeasureList::SetActive(int index)
{
    if (index == ActiveMeasurement || index < 0 || index >= Count())
        return;
    ActiveMeasurement = index;
    FWindow->ArrangeSubViews();
    FWindow->RequestRepaint();
    FireChange();
}

void TMeasureList::SetMarkerCouple(bool on)
{
    if (on == MarkerCouple)
        return;
    // The flag is set before the call because SyncCoupledMarkers returns at once while it is off;
    // uncoupling therefore leaves all markers where they are.
    MarkerCouple = on;
    SyncCoupledMarkers();
    // Read-outs aligned horizontally need coupled markers.
    if (!on && FWindow->MarkerAlign() == 1)
        FWindow->SetMarkerAlign(2);
    FWindow->RequestRepaint();
    FireChange();
}

void TMeasureList::SyncCoupledMarkers()
{
    // A copied marker that moves notifies its list, which asks for the
    // synchronisation again. The passes running already end with every
    // list following the active one, so the inner request returns at once.
    if (!MarkerCouple || Count() == 0 || FSyncing)
        return;
    FSyncing = true;
    // The guard clears the flag on every way out, an exception included; a flag left set would
    // block all later synchronisation.
    const auto reset = qScopeGuard([this] { FSyncing = false; });
    TMarkerList &active = *GetActive()->Markers;
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Markers->CopyFrom(active);
    // This pass runs the other way, from every list into the active one. The third pass repeats
    // the first, so what the active list has taken up here reaches the others as well.
    for (int i = 0; i < Count(); ++i)
        active.CopyFrom(*GetItem(i)->Markers);
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Markers->CopyFrom(active);
}

void TMeasureList::RemoveCoupledMarker(TMeasurement *source, int number)
{
    if (!MarkerCouple)
        return;
    for (int i = 0; i < Count(); ++i) {
        TMeasurement *trace = GetItem(i);
        if (trace != source)
            trace->Markers->RemoveCoupledMarker(source, number);
    }
}

// Coupling hands the active trace's range to the others immediately. Uncoupling changes no range,
// since PropagateAnalysisSettings then returns at once.
void TMeasureList::SetFunctionDomainCouple(bool on)
{
    if (on == FunctionDomainCouple)
        return;
    FunctionDomainCouple = on;
    PropagateAnalysisSettings();
}

void TMeasureList::PropagateAnalysisSettings()
{
    if (!FunctionDomainCouple || Count() == 0)
        return;
    const TMeasurement &active = *GetActive();
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->CopyAnalysisRange(active);
}

// For section "Ch1" and i = 2 this gives "Ch1Measurement2". Saving, loading and the check for
// unread values all build their sections here.
QString TMeasureList::MeasurementSection(const QString &section, int i)
{
    return section + QStringLiteral("Measurement") + QString::number(i);
}

void TMeasureList::SaveToIni(TCustomIniFile &ini, const QString &section) const
{
    // The last argument is the key's default and must equal the one LoadFromIni reads with.
    WriteIntegerIfChanged(ini, section, QStringLiteral("ActiveMeasurement"), ActiveMeasurement, 0);
    WriteIntegerIfChanged(ini, section, QStringLiteral("CountMeasurement"), Count(), 1);
    WriteBoolIfChanged(ini, section, QStringLiteral("MarkerCouple"), MarkerCouple, false);
    WriteBoolIfChanged(ini, section, QStringLiteral("FunctionDomainCouple"), FunctionDomainCouple,
                       false);
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SaveToIni(ini, MeasurementSection(section, i));
}

void TMeasureList::LoadFromIni(const TCustomIniFile &ini, const QString &section)
{
    Clear();
    // A stored 0 becomes 1 and a stored 9 becomes 4. The lower bound also keeps count - 1 from
    // falling below 0, which std::clamp must not get as its upper limit further down.
    const int count = std::clamp(ini.ReadInteger(section, QStringLiteral("CountMeasurement"), 1), 1,
                                 MaxMeasurements);
    for (int i = 0; i < count; ++i)
        TFObject::Create<TMeasurement>(this, 0, 0);
    // A stored index outside the list would leave no active trace.
    ActiveMeasurement =
        std::clamp(ini.ReadInteger(section, QStringLiteral("ActiveMeasurement"), 0), 0, count - 1);
    MarkerCouple = ini.ReadBool(section, QStringLiteral("MarkerCouple"), false);
    FunctionDomainCouple = ini.ReadBool(section, QStringLiteral("FunctionDomainCouple"), false);
    for (int i = 0; i < count; ++i) {
        TMeasurement *trace = GetItem(i);
        trace->Index = i;
        trace->LoadFromIni(ini, MeasurementSection(section, i));
    }
}

void TMeasureList::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                    QStringList &unread)
{
    NoteUnreadNumbersIn(
        ini, section,
        {"CountMeasurement", "ActiveMeasurement", "MarkerCouple", "FunctionDomainCouple"}, true,
        unread);
    // The same clamp as in LoadFromIni, so exactly the sections that loading would read are looked
    // at.
    const int count = std::clamp(ini.ReadInteger(section, QStringLiteral("CountMeasurement"), 1), 1,
                                 MaxMeasurements);
    for (int i = 0; i < count; ++i)
        TMeasurement::NoteUnreadValues(ini, MeasurementSection(section, i), unread);
}
