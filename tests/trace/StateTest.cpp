// The trace list's operations, and the state keys of the list and of its
// traces: sparse writing, a full round trip, legacy codes and damaged values.

#include "TraceFixture.h"

#include "FastIni.h"
#include "Formats.h"

#include <QStringList>

namespace
{

// A trace's section name is the list's section followed by "Measurement" and the trace's index, so
// trace 0 of Channel1 is stored under Channel1Measurement0. The two names must stay in step,
// because saving the list writes the traces into sections derived from the first one.
const QString Section = QStringLiteral("Channel1");
const QString TraceSection = QStringLiteral("Channel1Measurement0");

// Returns the key names present in a section, which lets a test prove that a default value was
// left out and not merely that it reads back correctly.
QStringList Keys(const TFastIni &ini, const QString &section)
{
    QStringList keys;
    ini.ReadSection(section, keys);
    return keys;
}

} // namespace

TEST(MeasureList, AddDeleteAndActivate)
{
    TTraceChannel channel;
    channel.AddTrace();
    // With the trace from AddTrace these three make four, the most the list accepts.
    for (int k = 0; k < 3; ++k)
        channel.List->AddMeasurement(MeasS21, FormatPhase);
    ASSERT_EQ(channel.List->Count(), 4);
    // A new trace becomes the active one, here the last index, 3.
    EXPECT_EQ(channel.List->ActiveMeasurement, 3);
    EXPECT_EQ(channel.List->GetItem(2)->TraceFormat, FormatPhase);
    // Emptied so that the check below sees only events sent by the refused call.
    channel.Window.Senders.clear();
    channel.List->AddMeasurement(MeasS21, 0); // a fifth trace is not added
    EXPECT_EQ(channel.List->Count(), 4);
    EXPECT_TRUE(channel.Window.Senders.empty());

    // Kept to show that deleting a trace in front of this one moves the same object from index 3
    // to 2 and renumbers its Index field, without building a new one.
    TMeasurement *last = channel.List->GetItem(3);
    channel.List->SetActive(2);
    EXPECT_EQ(channel.Window.Senders.back(), channel.List);
    // Deleting active trace 2 of 0..3 hands activity to the one before it, index 1.
    channel.List->DeleteActive();
    EXPECT_EQ(channel.List->Count(), 3);
    EXPECT_EQ(channel.List->ActiveMeasurement, 1);
    EXPECT_EQ(channel.List->GetItem(2), last);
    EXPECT_EQ(last->Index, 2);
    channel.List->SetActive(0);
    // Index 0 has no predecessor, so the active index stays 0 and now means the former trace 1.
    // Two traces remain.
    channel.List->DeleteActive();
    EXPECT_EQ(channel.List->ActiveMeasurement, 0);
    channel.List->SetActive(7); // outside the list
    // Neither bad index may stick: the active index must still be 0 after both calls.
    channel.List->SetActive(-1);
    EXPECT_EQ(channel.List->ActiveMeasurement, 0);
    channel.List->DeleteActive();
    channel.List->DeleteActive(); // the last trace stays
    EXPECT_EQ(channel.List->Count(), 1);
    // Counted over the whole test, so this shows that the window was rearranged at least once, not
    // by which call.
    EXPECT_GT(channel.Window.Arrangements, 0);
}

TEST(MeasureList, CouplingSwitches)
{
    TTraceChannel channel;
    channel.AddTrace();
    channel.List->AddMeasurement(MeasS21, 0);
    channel.List->SetMarkerCouple(true);
    // Set directly while coupling is on; switching coupling off must then move Align from 1 to 2.
    channel.Window.Align = 1;
    channel.List->SetMarkerCouple(false); // horizontal read-outs need coupling
    EXPECT_EQ(channel.Window.Align, 2);

    // Trace 1 was added last and is therefore active, which makes its analysis range the one
    // copied to trace 0 when coupling is switched on.
    channel.List->GetItem(1)->AnalysisStart = 150;
    channel.List->GetItem(1)->AnalysisRangeOn = true;
    // Adding the trace may already have sent events, so the count is compared before and after
    // instead of with zero.
    const std::size_t events = channel.Window.Senders.size();
    channel.List->SetFunctionDomainCouple(true);
    EXPECT_EQ(channel.List->GetItem(0)->AnalysisStart, 150);
    EXPECT_TRUE(channel.List->GetItem(0)->AnalysisRangeOn);
    EXPECT_EQ(channel.Window.Senders.size(), events); // no event
}

TEST(MeasureListState, FreshListWritesNoKeys)
{
    TTraceChannel channel;
    channel.AddTrace();
    TFastIni ini(QString{});
    // Only values that differ from their defaults are written, so an untouched list must leave
    // both its own section and its trace's section empty.
    channel.List->SaveToIni(ini, Section);
    EXPECT_TRUE(Keys(ini, Section).isEmpty());
    EXPECT_TRUE(Keys(ini, TraceSection).isEmpty());
}

TEST(MeasureListState, CountsAndActiveIndexArePulledIntoTheList)
{
    TTraceChannel channel;
    channel.AddTrace();
    struct TCase {
        int Count;
        int Active;
        int ExpectedCount;
        int ExpectedActive;
    };
    // A count of 7 is cut to 4 and 0 is raised to 1. The active index is then fitted to the
    // corrected count: 9 with two traces becomes 1, and -4 becomes 0.
    for (const TCase &c :
         {TCase{7, 2, 4, 2}, TCase{0, 0, 1, 0}, TCase{2, 9, 2, 1}, TCase{3, -4, 3, 0}}) {
        // A new store for each case keeps keys of the previous one out. The channel is reused on
        // purpose, so the loads also have to shrink the list from 4 to 1 and grow it again to 2
        // and 3.
        TFastIni ini(QString{});
        ini.WriteInteger(Section, QStringLiteral("CountMeasurement"), c.Count);
        ini.WriteInteger(Section, QStringLiteral("ActiveMeasurement"), c.Active);
        channel.List->LoadFromIni(ini, Section);
        EXPECT_EQ(channel.List->Count(), c.ExpectedCount) << c.Count;
        EXPECT_EQ(channel.List->ActiveMeasurement, c.ExpectedActive) << c.Active;
        for (int i = 0; i < channel.List->Count(); ++i)
            EXPECT_EQ(channel.List->GetItem(i)->Index, i);
    }
}

TEST(MeasureListState, PowerTraceSwitchesThePowerMeter)
{
    TTraceChannel channel;
    channel.AddTrace();
    TFastIni ini(QString{});
    // The count must be stored too: without it the list would not reach as far as the section of
    // trace 1.
    ini.WriteInteger(Section, QStringLiteral("CountMeasurement"), 2);
    ini.WriteInteger(Section + QStringLiteral("Measurement1"), QStringLiteral("MeasMode"),
                     MeasPower);
    channel.List->LoadFromIni(ini, Section);
    EXPECT_EQ(channel.List->GetItem(1)->MeasMode, MeasPower); // loaded as stored
    EXPECT_TRUE(channel.List->HasPowerTrace());
    channel.List->SetActive(0);
    // The added trace measures S11, so the power meter mode checked next comes from trace 1,
    // already in the list, and not from the newcomer.
    channel.List->AddMeasurement(MeasS11, 0);
    EXPECT_TRUE(channel.Range->PowerMeterMode);
    // The added trace 2 is active now; the power trace has to be selected before DeleteActive can
    // remove it, which must switch the meter mode off again.
    channel.List->SetActive(1);
    channel.List->DeleteActive();
    EXPECT_FALSE(channel.List->HasPowerTrace());
    EXPECT_FALSE(channel.Range->PowerMeterMode);
}

TEST(MeasurementState, RoundTripOfEveryKey)
{
    TTraceChannel channel;
    TMeasurement *a = channel.AddTrace();
    // Every value below has to differ from its default, since a default is not written and would
    // lower the key count checked after saving. The fields are set directly, without the setters.
    a->TraceFormat = 9;
    a->EnableGating = true;
    a->GatingStart = -3e-9;
    a->GatingStop = 4e-9;
    a->GatingType = 1;
    a->GatingShape = 3;
    a->EnableTransform = true;
    a->TransformStart = -5e-9;
    a->TransformStop = 6e-9;
    a->ResponseType = 2;
    a->Beta = 7.25;
    a->ReflectionType = 1;
    a->TimeCenterPriority = true;
    a->GatingCenterPriority = true;
    a->ConversionOn = true;
    a->ConversionType = 3;
    a->MeasMode = MeasS22;
    a->PhaseOffset = 12.5;
    a->ElectricalDelay = 2.5e-9;
    a->SmoAperture = 3.5;
    a->Smoothing = true;
    a->HoldType = 2;
    a->MetricSystem = 2;
    a->TraceDisplay = 3;
    a->DataMath = 1;
    a->LimitTest = a->ShowLimit = a->ShowFailSign = true;
    a->RippleTest = a->ShowRippleLimit = a->ShowRippleFailSign = true;
    for (int i = 0; i < FormatCount; ++i) {
        TFormat *f = a->Formats->GetItem(i);
        // Runs through 0 to 10, the highest position that loading accepts. Formats 5 and 16 get
        // the default 5, which accounts for the two keys missing from the count below.
        f->RefPosition = i % 11;
        f->ScaleDiv = 0.5 + i;
        // Starting from the format's own lower limit keeps the value from being raised on loading.
        f->RefValue = f->LowerLimit + 0.25 + i;
    }
    // This trace becomes active, so the list has a count of 2 and an active index of 1 to store.
    channel.List->AddMeasurement(MeasS21, 0);
    channel.List->MarkerCouple = true;
    channel.List->FunctionDomainCouple = true;

    TFastIni ini(QString{});
    channel.List->SaveToIni(ini, Section);
    // 31 keys of the trace's own, three per format but the two reference
    // positions that happen to equal the default 5.
    EXPECT_EQ(Keys(ini, TraceSection).size(), 31 + 3 * FormatCount - 2);
    // Loading replaces every trace by a new one built from the keys alone.
    channel.List->MarkerCouple = false;
    // The list's own fields are turned away from the saved state, so the checks after loading
    // cannot pass on leftovers.
    channel.List->FunctionDomainCouple = false;
    channel.List->ActiveMeasurement = 0;
    channel.List->LoadFromIni(ini, Section);
    ASSERT_EQ(channel.List->Count(), 2);
    EXPECT_EQ(channel.List->ActiveMeasurement, 1);
    EXPECT_TRUE(channel.List->MarkerCouple);
    EXPECT_TRUE(channel.List->FunctionDomainCouple);
    // Fetched anew because the load replaced the trace that a points to.
    const TMeasurement *b = channel.List->GetItem(0);
    EXPECT_EQ(b->TraceFormat, 9);
    EXPECT_TRUE(b->EnableGating);
    // Compared exactly, not within a tolerance: the stored text must bring back the very same
    // double.
    EXPECT_EQ(b->GatingStart, -3e-9);
    EXPECT_EQ(b->GatingStop, 4e-9);
    EXPECT_EQ(b->GatingType, 1);
    EXPECT_EQ(b->GatingShape, 3);
    EXPECT_TRUE(b->EnableTransform);
    EXPECT_EQ(b->TransformStart, -5e-9);
    EXPECT_EQ(b->TransformStop, 6e-9);
    EXPECT_EQ(b->ResponseType, 2);
    EXPECT_EQ(b->Beta, 7.25);
    EXPECT_EQ(b->ReflectionType, 1);
    EXPECT_TRUE(b->TimeCenterPriority);
    EXPECT_TRUE(b->GatingCenterPriority);
    EXPECT_TRUE(b->ConversionOn);
    EXPECT_EQ(b->ConversionType, 3);
    EXPECT_EQ(b->MeasMode, MeasS22);
    EXPECT_EQ(b->PhaseOffset, 12.5);
    EXPECT_EQ(b->ElectricalDelay, 2.5e-9);
    EXPECT_EQ(b->SmoAperture, 3.5);
    EXPECT_TRUE(b->Smoothing);
    EXPECT_EQ(b->HoldType, 2);
    EXPECT_EQ(b->MetricSystem, 2);
    EXPECT_EQ(b->TraceDisplay, 3);
    EXPECT_EQ(b->DataMath, 1);
    EXPECT_TRUE(b->LimitTest && b->ShowLimit && b->ShowFailSign);
    EXPECT_TRUE(b->RippleTest && b->ShowRippleLimit && b->ShowRippleFailSign);
    for (int i = 0; i < FormatCount; ++i) {
        const TFormat *f = b->Formats->GetItem(i);
        EXPECT_EQ(f->RefPosition, i % 11) << i;
        EXPECT_EQ(f->ScaleDiv, 0.5 + i) << i;
        EXPECT_EQ(f->RefValue, f->LowerLimit + 0.25 + i) << i;
    }
    // The first trace measures S22, so S21 here shows that each trace was read from its own
    // section.
    EXPECT_EQ(channel.List->GetItem(1)->MeasMode, MeasS21);
}

TEST(MeasurementState, LegacyFormatCodes)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        int Stored;
        int Format;
        bool Transform;
    };
    // Code 16 loads as format 0, while 18 and 19 load as formats 4 and 0 with the transform
    // switched on. Code 17 is kept. It comes after 19 on the same trace, so the load must also
    // switch the transform off again when no key asks for it.
    for (const TCase &c :
         {TCase{16, 0, false}, TCase{18, 4, true}, TCase{19, 0, true}, TCase{17, 17, false}}) {
        TFastIni ini(QString{});
        ini.WriteInteger(TraceSection, QStringLiteral("TraceFormat"), c.Stored);
        trace->LoadFromIni(ini, TraceSection);
        EXPECT_EQ(trace->TraceFormat, c.Format) << c.Stored;
        EXPECT_EQ(trace->EnableTransform, c.Transform) << c.Stored;
    }
    TFastIni ini(QString{});
    // The flag and the HoldType key are stored together, and the trace must end up holding the
    // maximum.
    ini.WriteBool(TraceSection, QStringLiteral("EnableMaxHold"), true);
    ini.WriteInteger(TraceSection, QStringLiteral("HoldType"), 2);
    trace->LoadFromIni(ini, TraceSection);
    EXPECT_EQ(trace->HoldType, HoldMax);
}

TEST(MeasurementState, DamagedValuesTakeTheirDefaultsOrLimits)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        // Values are kept as text because entries such as NAN or 1e999 cannot be written through
        // the integer calls.
        const char *Key;
        const char *Text;
    };
    const TCase damaged[] = {
        {"TraceFormat", "99"},      {"MeasMode", "5"},      {"TraceDisplay", "9"},
        {"DataMath", "-1"},         {"HoldType", "3"},      {"GatingType", "2"},
        {"GatingShape", "4"},       {"ResponseType", "7"},  {"ReflectionType", "2"},
        {"MetricSystem", "-3"},     {"Beta", "NAN"},        {"SmoAperture", "100"},
        {"ElectricalDelay", "1e9"}, {"PhaseOffset", "INF"}, {"TransformStart", "1e999"},
        {"GatingStop", "-nan"},     {"ScaleDiv0", "-5"},    {"RefValue4", "INF"},
        {"RefPosition0", "99"},     {"ScaleDiv3", "1e300"}, {"RefValue1", "-1e9"},
    };
    TFastIni ini(QString{});
    for (const TCase &c : damaged)
        ini.WriteString(TraceSection, QLatin1String(c.Key), QLatin1String(c.Text));
    // All damaged keys are loaded at once, so one bad value must not disturb the reading of
    // another.
    trace->LoadFromIni(ini, TraceSection);
    // A code outside its range takes the default, not the nearest valid code: format 99 gives 0,
    // and gating shape 4 gives 1.
    EXPECT_EQ(trace->TraceFormat, 0);
    EXPECT_EQ(trace->MeasMode, MeasS11);
    EXPECT_EQ(trace->TraceDisplay, 0);
    EXPECT_EQ(trace->DataMath, MathNorm);
    EXPECT_EQ(trace->HoldType, 0);
    EXPECT_EQ(trace->GatingType, 0);
    EXPECT_EQ(trace->GatingShape, 1);
    EXPECT_EQ(trace->ResponseType, 0);
    EXPECT_EQ(trace->ReflectionType, 0);
    EXPECT_EQ(trace->MetricSystem, 0);
    EXPECT_EQ(trace->Beta, 6.0);
    // Finite numbers beyond a limit are pulled to that limit instead: 100 becomes 20, and the
    // delay of 1e9 becomes 10.
    EXPECT_EQ(trace->SmoAperture, 20);
    EXPECT_EQ(trace->ElectricalDelay, 10);
    EXPECT_EQ(trace->PhaseOffset, 0);
    // 1e999 is too large for a double, so it counts as not finite and takes the default, not a
    // limit.
    EXPECT_EQ(trace->TransformStart, -1e-8);
    EXPECT_EQ(trace->GatingStop, 1e-8);
    // The scale has a positive lower limit, so -5 becomes 0.001 and never zero or negative.
    EXPECT_EQ(trace->Formats->GetItem(0)->ScaleDiv, 0.001);
    EXPECT_EQ(trace->Formats->GetItem(0)->RefPosition, 10);
    EXPECT_EQ(trace->Formats->GetItem(4)->RefValue, 6);
    EXPECT_EQ(trace->Formats->GetItem(3)->ScaleDiv, 1000); // (10000 - 0) / 10
    EXPECT_EQ(trace->Formats->GetItem(1)->RefValue, -360);

    // The loaded trace runs its chain without reading outside any table.
    trace->AdaptToRange();
    trace->SetFormat(FormatGDelay);
    EXPECT_EQ(trace->GetPointCount(), 201u);
}
