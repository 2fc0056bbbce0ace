// A demo sweep's traces saved with the channel's state: traces, memories,
// markers, limit and ripple lines with their settings off their defaults are
// written, loaded into a new trace list of the same channel, and written
// again; both writings must be the same text, and the loaded traces and
// memories must show the same values.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "FastIni.h"
#include "Formats.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Stands in for the channel window: a trace list is created with a pointer to it and reaches its
// channel through GetRange. It must outlive that list, and the test sets Range before creating the
// list.
class TStateWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    // Not owned. It is null until the test fills it in.
    TRange *Range = nullptr;
};

// One section name serves both lists, so the text of the first and the second writing can be
// compared as a whole.
const QString Section = QStringLiteral("Channel1");

// Every setting of a trace and of its memory, markers and lines off its
// default; trace k differs from the others.
void SetEverything(TMeasurement *t, int k)
{
    // The offsets built from k keep the traces apart: the phase offset is 10, 11 and 12 for traces
    // 0 to 2, so settings loaded into the wrong trace show up in the text.
    t->SetPhaseOffset(10 + k);
    t->SetElectricalDelay(1e-10 * (k + 1));
    t->SetSmoothingAperture(2.5 + k);
    t->SetSmoothing(true);
    t->SetGatingEnabled(true);
    t->SetGatingStart(-4e-9);
    t->SetGatingStop(6e-9);
    t->SetGatingType(1);
    t->SetGatingShape(2);
    t->SetBeta(7.5);
    // The memory takes the trace's settings now, then gets its own.
    ASSERT_TRUE(t->Memories->DataToMemory());
    TMemoryTrace *m = t->Memories->GetActive();
    // Assigned after the copy so that memory and trace disagree: for trace 0 the memory's aperture
    // is 3 against the trace's 2.5. A save that took one for the other would not go unnoticed.
    m->Smoothing = true;
    m->SmoAperture = 3 + k;
    m->Tag = 0;
    // The subtraction needs a memory to subtract, so it is chosen only after DataToMemory has made
    // one.
    t->SetDataMath(MathSubt);
    t->SetHoldType(HoldMin);
    t->SetTraceDisplay(DisplayMemory);
    t->SetMetricSystem(1);
    // All three traces end in unwrapped phase, whatever format they were added with.
    t->SetFormat(FormatUPhase);
    t->SetScaleDiv(12.5 + k);
    t->SetRefValue(-30 - k);
    t->SetRefPosition(3);

    TMarkerList *markers = t->Markers;
    // For trace 0 the markers stand at 1000, 1700 and 2400, inside the channel's 100 to 6000.
    // Their search ranges, search kinds and target transitions differ too, and only marker 1
    // tracks, so swapped markers cannot compare equal.
    for (int i = 0; i < 3; ++i) {
        markers->AddMarker();
        TMarker &marker = *markers->FindMarker(i);
        marker.SetArgument(1000 + 700 * i + k);
        marker.SetSearchRangeOn(true);
        marker.SetTracking(i == 1);
        marker.SetSearchStart(500 + i);
        marker.SetSearchStop(5000 - i);
        marker.SetMarkerSearch(i + 4);
        marker.SetPeakPolarity(2);
        marker.SetPeakExcursion(2.5);
        marker.SetTargetValue(-7);
        marker.SetTargetTrans(i);
    }
    // The reference marker is not one of the counted markers: the test still expects a count of 3
    // after loading.
    markers->SetEnableReference(true);
    markers->GetReferenceMarker()->SetArgument(2222);
    markers->SetActiveMarker(2);
    markers->SetEnableMemoryValue(true);
    markers->SetStatistics(true);
    markers->SetBandwidthSearch(true);
    markers->SetBandwidthValue(6);

    TLimitLine *limit = t->LimitLine;
    // Each segment is appended at the current count, so it gets index i. The first runs from 1000
    // to 3000 as a maximum, the second from 3000 to 5000 as a minimum, and they meet at 3000.
    for (int i = 0; i < 2; ++i) {
        limit->InsertSegment(limit->SegmentCount());
        limit->SetEndArgument(i, 3000 + 2000 * i);
        limit->SetBegArgument(i, 1000 + 2000 * i);
        limit->SetBegValue(i, -10 - i);
        limit->SetEndValue(i, -5 - i);
        limit->SetLimitType(i, i == 0 ? LimitMax : LimitMin);
    }
    limit->SetStimulusOffset(5);
    limit->SetResponseOffset(-1.5);
    TRippleLine *ripple = t->RippleLine;
    ripple->InsertSegment(0);
    ripple->SetEndArgument(0, 4000);
    ripple->SetBegArgument(0, 2000);
    ripple->SetRippleLimit(0, 1.25);
    t->SetLimitTest(true);
    t->SetShowLimit(true);
    t->SetShowFailSign(true);
    t->SetRippleTest(true);
    t->SetShowRippleLimit(true);
    t->SetShowRippleFailSign(true);
}

// Turns a list's whole saved state into one string, each section as its name in brackets followed
// by its lines. Two lists that save the same state give equal strings, and a failed comparison
// shows the differing keys.
QString StateText(const TMeasureList *list)
{
    // A new ini for each call, so that the text holds nothing left from an earlier save.
    TFastIni ini{QString()};
    list->SaveToIni(ini, Section);
    QStringList sections;
    ini.ReadSections(sections);
    QString text;
    for (const QString &s : sections) {
        QStringList values;
        ini.ReadSectionValues(s, values);
        text += QLatin1Char('[') + s + QStringLiteral("]\n") + values.join(QLatin1Char('\n')) +
                QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Runs one real demo sweep, changes every setting, then compares the text of the original list
// with that of the loaded one before it compares the computed values.
TEST(TraceState, SavedChannelStateLoadsBackIdentically)
{
    QTemporaryDir data;
    // Set before the module is created, so that application data goes to the temporary directory
    // and not to the user's own.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.MaxPoints = 100001;
    device.DemoMode = true;
    // The global points at a local object, so it is set back to null at the end, after the module
    // that works with it is gone.
    Device = &device;
    CreateSynthBoards();
    DemoResetForTests();
    // A fixed seed, so that the emulated readings do not change from run to run.
    DemoSeed(20261215);
    // The waits of the demo and of the device requests are replaced by empty functions so that the
    // sweep does not take real time. The originals are kept because the hooks are global and other
    // tests use them too.
    const auto savedSleep = DemoSleep;
    const auto savedRequestSleep = DeviceRequestSleep;
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;
    {
        // The inner block makes the module end before the boards are destroyed and Device is
        // cleared below.
        auto module = std::make_unique<TScannerModule>();
        TScanner *scanner = module->Scanner;
        TRange *range = TFObject::Create<TRange>(scanner);
        range->MinFrequency = 100;
        range->MaxFrequency = 6000;
        range->SetPointCount(401);
        range->Rebuild();
        range->Active = true;
        TStateWindow window;
        window.Range = range;
        // Created without an owner, unlike the channel, which gets the scanner as its parent. The
        // test therefore destroys both lists by hand.
        TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, &window);
        list->AddMeasurement(MeasS11, FormatMlog);
        list->AddMeasurement(MeasS11, FormatPhase);
        list->AddMeasurement(MeasS21, FormatMlog);

        bool swept = false;
        // The handlers are in place before Connect, so neither the connection nor the end of the
        // sweep can be missed. The sweep starts from the connection event.
        scanner->OnConnected = [scanner](void *) { scanner->Start(0); };
        scanner->OnAfterSweep = [&](void *) { swept = true; };
        module->Connect();
        ASSERT_TRUE(module->IsConnected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return swept; }, 120000));
        // No further sweep may change the readings while they are saved and compared.
        scanner->Stop();

        // No point events are wired to the traces in this test, so they are calculated here from
        // the finished sweep. Only then does SetEverything copy their data to memory.
        for (int t = 0; t < list->Count(); ++t) {
            list->GetItem(t)->Recalculate();
            SetEverything(list->GetItem(t), t);
        }
        // The S21 trace cannot gate; its memory still carries a gate of its own.
        list->GetItem(2)->Memories->GetActive()->EnableGating = true;
        list->GetItem(2)->Memories->GetActive()->GatingShape = 0;
        list->MarkerCouple = true;
        list->ActiveMeasurement = 1;

        const QString saved = StateText(list);
        // Every memory setting is off its default, so every key is written.
        for (const char *key : {"MeasMode", "PhaseOffset", "ElectricalDelay", "Smoothing",
                                "SmoAperture", "Beta", "EnableGating", "GatingStart", "GatingStop",
                                "GatingType", "GatingShape", "TracePointVersion", "RawData"})
            EXPECT_TRUE(saved.contains(QStringLiteral("\n") + QLatin1String(key) + '=')) << key;

        // StateText keeps its ini to itself, so the same state is written once more into one that
        // the new list can load from.
        TFastIni ini{QString()};
        list->SaveToIni(ini, Section);
        // A second window on the same channel: the loaded traces work on the same readings as the
        // original ones.
        TStateWindow otherWindow;
        otherWindow.Range = range;
        TMeasureList *loaded = TFObject::Create<TMeasureList>(nullptr, &otherWindow);
        loaded->LoadFromIni(ini, Section);
        // Compared before the loaded traces are adapted or calculated, so the text shows what
        // loading alone restored.
        EXPECT_EQ(StateText(loaded), saved);

        ASSERT_EQ(loaded->Count(), list->Count());
        for (int t = 0; t < list->Count(); ++t) {
            SCOPED_TRACE(t);
            TMeasurement *a = list->GetItem(t);
            TMeasurement *b = loaded->GetItem(t);
            // The loaded trace is fitted to the channel before its values are read. The original
            // is recalculated because its memory's fields were assigned directly after its last
            // calculation.
            b->AdaptToRange();
            a->Recalculate();
            ASSERT_EQ(b->Memories->Count(), 1);
            const TMemoryTrace *ma = a->Memories->GetActive();
            const TMemoryTrace *mb = b->Memories->GetActive();
            ASSERT_EQ(mb->GetPointCount(), ma->GetPointCount());
            EXPECT_EQ(b->Markers->GetMarkerCount(), 3);
            EXPECT_EQ(b->LimitLine->SegmentCount(), 2);
            EXPECT_EQ(b->TraceDisplay, DisplayMemory);
            EXPECT_EQ(b->GetDataMath(), MathSubt);
            // The memory's points come back within single precision, so
            // do the values computed from them, the trace's too (its data
            // math subtracts the memory).
            for (int i = 0; i < ma->GetPointCount(); ++i) {
                const TComplex x = ma->Range()->Point(i)->Value;
                const TComplex y = mb->Range()->Point(i)->Value;
                // The tolerance follows the size of the value, with a floor for tiny ones: a
                // magnitude of 0.5 may be off by 5e-7, one below 1e-3 by 1e-9.
                const double scale = std::max(1e-3, ComplexAbs(x));
                ASSERT_NEAR(y.Re, x.Re, 1e-6 * scale) << i;
                ASSERT_NEAR(y.Im, x.Im, 1e-6 * scale) << i;
            }
            // Every twentieth point is enough here: 21 of the 401.
            for (int i = 0; i < static_cast<int>(a->GetPointCount()); i += 20)
                EXPECT_NEAR(b->GetStageComplex(i).Re, a->GetStageComplex(i).Re, 1e-4) << i;
        }
        // The lists go while their windows, the channel and the module still exist.
        TFObject::Destroy(loaded);
        TFObject::Destroy(list);
    }
    DestroySynthBoards();
    Device = nullptr;
    DemoSleep = savedSleep;
    DeviceRequestSleep = savedRequestSleep;
}
