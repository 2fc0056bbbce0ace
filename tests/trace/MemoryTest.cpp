// Memory traces: what a memory keeps of its trace and what it follows, its
// validity, value access and remote writers, its filling from data sets and
// Touchstone files; the memory list's make and delete operations with the
// trace display; the state keys with the "RawData" records.

#include "TestNumbers.h"
#include "TraceFixture.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "FixtParam.h"
#include "Formats.h"
#include "MemoryList.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

double PhaseOf(TComplex v)
{
    return std::atan2(v.Im, v.Re) * 180 / Pi;
}

// A trace of S11 = 0.5 at a phase of -i degrees, on a 101-point channel.
struct MemoryFixture : ::testing::Test {
    MemoryFixture()
    {
        Channel.SetParameter(0, 0, [](int i) { return Polar(0.5, -i); });
        Trace->Recalculate();
    }
    TMemoryTrace *Memorize()
    {
        EXPECT_TRUE(Trace->Memories->DataToMemory());
        return Trace->Memories->GetActive();
    }

    TFakeChannelServices Services;
    TTraceChannel Channel{101, 100, 200};
    TMeasurement *Trace = Channel.AddTrace(MeasS11, FormatPhase);
};

} // namespace

TEST_F(MemoryFixture, KeepsItsOwnSettingsAndFollowsTheTracesDisplaySettings)
{
    Trace->SetPhaseOffset(30);
    TMemoryTrace *memory = Memorize();
    EXPECT_NEAR(memory->GetValue(10), -40, 1e-9);
    Trace->SetPhaseOffset(0);
    // The trace moves, the memory keeps its own offset.
    EXPECT_NEAR(Trace->GetValue(10), -10, 1e-9);
    EXPECT_NEAR(memory->GetValue(10), -40, 1e-9);
    // The format is the trace's.
    Trace->SetFormat(FormatMlog);
    EXPECT_NEAR(memory->GetValue(10), 20 * std::log10(0.5), 1e-9);
    // So is the smoothing, with the trace's aperture, whatever the memory's
    // own switch: on 101 points an aperture of 2 % weighs 0.5, 1, 0.5.
    Channel.Range->Point(20)->Corrected[0][0] = {1, 0};
    memory->SetComplexData([&] {
        std::vector<TComplex> d(101, TComplex{0.5, 0});
        d[20] = {1, 0};
        return d;
    }());
    Trace->SetFormat(FormatMlin);
    Trace->SetSmoothingAperture(2);
    Trace->SetSmoothing(true);
    EXPECT_FALSE(memory->Smoothing);
    EXPECT_NEAR(memory->GetValue(20), (0.25 + 1 + 0.25) / 2, 1e-12);
    EXPECT_NEAR(memory->GetValue(21), (0.5 + 0.5 + 0.25) / 2, 1e-12);
    EXPECT_NEAR(memory->GetValue(50), 0.5, 1e-12);
}

TEST_F(MemoryFixture, KeepsItsGateAndMeasuredParameter)
{
    Trace->SetFormat(FormatMlog);
    Trace->SetGatingEnabled(true);
    ASSERT_TRUE(Trace->EnableGating);
    Trace->SetGatingStart(-60e-9);
    Trace->SetGatingStop(-40e-9);
    TMemoryTrace *memory = Memorize();
    EXPECT_TRUE(memory->EnableGating);
    const std::vector<TComplex> gated = memory->TimeDomain;
    // A phase that turns a degree per MHz is a delay of 2.8 ns: a gate far
    // before it takes nearly all of it away.
    EXPECT_LT(ComplexAbs(gated[50]), 0.1);
    Trace->SetGatingEnabled(false);
    EXPECT_TRUE(memory->EnableGating);
    EXPECT_EQ(memory->TimeDomain[50].Re, gated[50].Re);
    EXPECT_EQ(Trace->TimeDomain[50].Re, Trace->Stage1[50].Re);

    // A memory of Power shows 10 log10 in log magnitude; one of S21 keeps
    // 20 log10 after the trace turned to Power.
    Trace->Memories->Clear();
    Trace->SetMeasMode(MeasS21);
    Channel.SetParameter(1, 0, [](int) { return TComplex{0.1, 0}; });
    memory = Memorize();
    Trace->MeasMode = MeasPower; // as the power-meter sweep sets it
    Trace->Recalculate();
    EXPECT_EQ(memory->MeasMode, MeasS21);
    EXPECT_NEAR(memory->GetValue(3), -20, 1e-9);
}

TEST_F(MemoryFixture, IsInvalidUnderTheTransformUnlessItsSnapshotIsALinearSpan)
{
    Channel.Range->SetSweepType(SweepLog);
    Trace->AdaptToRange();
    Trace->SetFormat(FormatMlog);
    TMemoryTrace *memory = Memorize();
    EXPECT_TRUE(memory->IsValid());
    const double before = memory->GetValue(7);
    Channel.Range->SetSweepType(SweepLin);
    Trace->AdaptToRange();
    Trace->SetTransformEnabled(true);
    ASSERT_TRUE(Trace->EnableTransform);
    EXPECT_FALSE(memory->IsValid());
    EXPECT_FALSE(Trace->HasCompatibleMemory());
    EXPECT_EQ(memory->GetValue(7), before); // not recomputed
    Trace->SetTransformEnabled(false);
    EXPECT_TRUE(memory->IsValid());

    // A linear memory under the transform shows the time axis.
    Trace->Memories->Clear();
    memory = Memorize();
    Trace->SetTransformEnabled(true);
    EXPECT_TRUE(memory->IsValid());
    const double start = Trace->GetTransformStartInUnits();
    const double stop = Trace->GetTransformStopInUnits();
    EXPECT_NEAR(memory->GetStimulus(50), (start + stop) / 2, 1e-9);
    EXPECT_NEAR(memory->GetStimulus(100), stop, 1e-9);
}

TEST_F(MemoryFixture, ValueAccessAndInterpolation)
{
    TMemoryTrace *memory = Memorize();
    // Phase -i degrees at 100 + i MHz.
    struct TCase {
        double X;
        double Expected;
    } cases[] = {{100, 0}, {130.5, -30.5}, {99, 1}, {250, -100}, {200, -100}};
    for (const TCase &c : cases)
        EXPECT_NEAR(memory->InterpolateValue(c.X), c.Expected, 1e-9) << c.X;
    EXPECT_EQ(memory->FindPointIndex(99), 0);
    EXPECT_EQ(memory->FindPointIndex(300), 100);
    EXPECT_EQ(memory->FindPointIndex(150), 50);
    EXPECT_EQ(memory->FindPointIndex(150.5), 50);

    // In PHAS the read-out stays inside (-180, 180]: halfway between 170
    // and -170 it is 0 (the line between them), and -180 reads 180.
    std::vector<TComplex> values(101, TComplex{0, 0});
    values[0] = {170, 0};
    values[1] = {-170, 0};
    values[2] = {-180, 0};
    values[3] = {-180, 0};
    memory->SetFormattedData(values);
    EXPECT_NEAR(memory->InterpolateValue(100.5), 0, 1e-9);
    EXPECT_NEAR(memory->InterpolateValue(102.5), 180, 1e-9);
    // Zero values read as the unmeasured value.
    EXPECT_EQ(memory->GetComplex(10).Re, 1e-10);
    EXPECT_EQ(memory->GetValue(10), 0);

    // Group delay: seconds at the remote interface, point frequencies as
    // the stimulus of the pair.
    Trace->SetFormat(FormatGDelay);
    EXPECT_NEAR(memory->GetValue(40), 1e9 / 360 / 1e6, 1e-9); // one degree per MHz
    values[5] = {3e-9, 5};
    memory->SetFormattedData(values);
    EXPECT_EQ(memory->GetFormattedComplex(5).Re, 3e-9);
    EXPECT_EQ(memory->GetFormattedComplex(5).Im, 0);
    EXPECT_EQ(memory->GetStimulus(0), 100);
    EXPECT_EQ(memory->GetStimulus(1), 100.5);
}

TEST_F(MemoryFixture, KeepsPointOrderOnReverseSweepsAndFlatDelayOnPowerSweeps)
{
    // Three degrees per point wrap once: the reverse-swept trace anchors its
    // unwrapped phase at the last point, the memory always at point 0.
    Channel.SetParameter(0, 0, [](int i) { return Polar(0.5, -3.0 * i); });
    Channel.Range->SetReverseSweep(true);
    Trace->SetFormat(FormatUPhase);
    TMemoryTrace *memory = Memorize();
    EXPECT_NEAR(memory->GetValue(0), 0, 1e-9);
    EXPECT_NEAR(memory->GetValue(100), -300, 1e-9);
    EXPECT_NEAR(Trace->GetValue(0), 360, 1e-9);
    Trace->SetFormat(FormatGDelay);
    EXPECT_NEAR(memory->GetValue(0), memory->GetValue(1), 1e-12);
    EXPECT_NEAR(memory->GetValue(0), 3e3 / 360, 1e-9);

    // A power sweep's points all sit at the CW frequency: no delay, and a
    // data set fills every stimulus with it.
    Trace->Memories->Clear();
    Channel.Range->SetReverseSweep(false);
    Channel.Range->SetFixedFrequency(150);
    Channel.Range->SetSweepType(SweepPow);
    Trace->AdaptToRange();
    memory = Memorize();
    ASSERT_GT(memory->GetPointCount(), 2);
    EXPECT_EQ(memory->GetValue(2), 0);
    QTemporaryDir dir;
    const QString s1p = dir.filePath(QStringLiteral("cw.s1p"));
    WriteText(s1p, "# MHZ S RI R 50\n100 0.2 0\n200 0.4 0\n");
    TFixtParam set;
    ASSERT_TRUE(set.LoadOnePort(s1p));
    memory->FillFromDataSet(set);
    EXPECT_EQ(memory->Range()->Point(2)->Stimulus, 150);
    EXPECT_NEAR(memory->Range()->Point(2)->Value.Re, 0.3, 1e-9);
}

TEST_F(MemoryFixture, RemoteWritersCheckTheLength)
{
    Trace->SetFormat(FormatMlin);
    TMemoryTrace *memory = Memorize();
    const std::vector<TComplex> tooLong(102, TComplex{1, 0});
    EXPECT_EQ(AbortCode([&] { memory->SetComplexData(tooLong); }), 220);
    EXPECT_EQ(AbortCode([&] { memory->SetFormattedData(tooLong); }), 220);
    EXPECT_NEAR(memory->GetValue(3), 0.5, 1e-12);
    // Written with transform and gate off, the values become the memory's
    // data for good; its phase offset applies again at the next pass.
    memory->PhaseOffset = 90;
    memory->SetComplexData(std::vector<TComplex>(101, TComplex{0.25, 0}));
    EXPECT_NEAR(memory->GetValue(3), 0.25, 1e-12);
    EXPECT_EQ(memory->GetTimeOrRawValue(3).Re, 0.25);
    Trace->Recalculate();
    EXPECT_NEAR(memory->GetValue(3), 0.25, 1e-12);
    EXPECT_NEAR(memory->GetTimeOrRawValue(3).Im, -0.25, 1e-12);
}

TEST_F(MemoryFixture, FewerThanTwoPointsReadSafely)
{
    Trace->SetFormat(FormatMlin);
    TMemoryTrace *memory = Memorize();
    TFastIni ini{QString()};
    ini.WriteInteger(QStringLiteral("M"), QStringLiteral("TracePointVersion"), 2);
    // No "RawData": no points at all.
    memory->LoadFromIni(ini, QStringLiteral("M"));
    EXPECT_EQ(memory->GetPointCount(), 0);
    EXPECT_EQ(memory->FindPointIndex(150), 0);
    EXPECT_EQ(memory->InterpolateValue(150), 0);
    EXPECT_EQ(memory->InterpolateComplex(150).Re, 1e-10);
    // One record: its value everywhere.
    QByteArray record(16, '\0');
    const double x = 150;
    const float db = -6, phase = 0;
    std::memcpy(record.data(), &x, 8);
    std::memcpy(record.data() + 8, &db, 4);
    std::memcpy(record.data() + 12, &phase, 4);
    QBuffer stream(&record);
    stream.open(QIODevice::ReadOnly);
    ini.WriteBinaryStream(QStringLiteral("M"), QStringLiteral("RawData"), stream);
    memory->LoadFromIni(ini, QStringLiteral("M"));
    ASSERT_EQ(memory->GetPointCount(), 1);
    EXPECT_EQ(memory->FindPointIndex(170), 0);
    EXPECT_NEAR(memory->InterpolateValue(120), std::pow(10.0, -6.0 / 20), 1e-6);
    EXPECT_NEAR(memory->InterpolateComplex(180).Re, std::pow(10.0, -6.0 / 20), 1e-6);
}

TEST_F(MemoryFixture, FillsFromDataSetsByItsParameter)
{
    TFixtParam set;
    // S11 = 0.1, S21 = 0.2, S12 = 0.3, S22 = 0.4 over the whole range.
    QTemporaryDir dir;
    const QString s2p = dir.filePath(QStringLiteral("set.s2p"));
    WriteText(s2p, "# MHZ S RI R 50\n50 0.1 0 0.2 0 0.3 0 0.4 0\n300 0.1 0 0.2 0 0.3 0 0.4 0\n");
    ASSERT_TRUE(set.LoadTwoPort(s2p));
    struct TCase {
        int Mode;
        double Expected;
    } cases[] = {{MeasS11, 0.1}, {MeasS21, 0.2}, {MeasS12, 0.3},   {MeasS22, 0.4},
                 {MeasA, 1e-8},  {MeasR, 1e-8},  {MeasPower, 1e-8}};
    for (const TCase &c : cases) {
        Trace->Memories->Clear();
        Trace->MeasMode = c.Mode; // Power is never chosen through the setter
        ASSERT_TRUE(Trace->Memories->MemoryFromFixtParam(set)) << c.Mode;
        const TMemoryTrace *memory = Trace->Memories->GetActive();
        EXPECT_NEAR(memory->Range()->Point(7)->Value.Re, c.Expected, 1e-12) << c.Mode;
        EXPECT_NEAR(memory->RawData()[7].Re, c.Expected, 1e-12) << c.Mode;
    }
    // A set without valid points leaves the channel's data.
    Trace->Memories->Clear();
    Trace->MeasMode = MeasS11;
    ASSERT_TRUE(Trace->Memories->MemoryFromFixtParam(TFixtParam{}));
    EXPECT_NEAR(PhaseOf(Trace->Memories->GetActive()->RawData()[7]), -7, 1e-9);
}

TEST_F(MemoryFixture, LoadMemoryReadsOneAndTwoPortFiles)
{
    QTemporaryDir dir;
    const QString s1p = dir.filePath(QStringLiteral("a.s1p"));
    const QString s2p = dir.filePath(QStringLiteral("b.S2P"));
    const QString txt = dir.filePath(QStringLiteral("c.txt"));
    WriteText(s1p, "# HZ S MA R 50\n1e8 0.3 10\n2e8 0.3 10\n");
    WriteText(s2p, "# GHZ S DB R 50\n0.1 -20 45 0 0 0 0 0 0\n0.2 -20 45 0 0 0 0 0 0\n");
    WriteText(txt, "# HZ S RI R 50\n1e8 0.7 0 0 0 0 0 0 0\n2e8 0.7 0 0 0 0 0 0 0\n");
    struct TCase {
        QString File;
        TComplex Expected;
    } cases[] = {{s1p, Polar(0.3, 10)}, {s2p, Polar(0.1, 45)}, {txt, {0.7, 0}}};
    Trace->SetFormat(FormatMlin);
    for (const TCase &c : cases) {
        Trace->Memories->Clear();
        ASSERT_TRUE(Trace->Memories->LoadMemory(c.File)) << c.File.toStdString();
        const TMemoryTrace *memory = Trace->Memories->GetActive();
        EXPECT_NEAR(memory->RawData()[40].Re, c.Expected.Re, 1e-9) << c.File.toStdString();
        EXPECT_NEAR(memory->RawData()[40].Im, c.Expected.Im, 1e-9) << c.File.toStdString();
        EXPECT_EQ(Trace->TraceDisplay, DisplayDataMemory);
    }
    // A missing file: no memory, and the display back on the data.
    Trace->Memories->Clear();
    EXPECT_FALSE(Trace->Memories->LoadMemory(dir.filePath(QStringLiteral("none.s1p"))));
    EXPECT_EQ(Trace->Memories->Count(), 0);
    EXPECT_EQ(Trace->TraceDisplay, DisplayData);
}

TEST_F(MemoryFixture, ListMakesOneMemoryAndSwitchesTheDisplay)
{
    TMemoryList &list = *Trace->Memories;
    // Making the first memory turns DATA into DATA&MEM and nothing else.
    for (const int display : {DisplayData, DisplayOff}) {
        list.Clear();
        Trace->SetTraceDisplay(display);
        ASSERT_TRUE(list.DataToMemory());
        EXPECT_EQ(Trace->TraceDisplay, display == DisplayData ? DisplayDataMemory : display);
        EXPECT_FALSE(list.DataToMemory());
        EXPECT_EQ(list.Count(), 1);
    }
    // The trace page's memorize on MEM: delete (to DATA), make (DATA&MEM).
    Trace->SetTraceDisplay(DisplayMemory);
    list.DeleteActive();
    EXPECT_EQ(Trace->TraceDisplay, DisplayData);
    list.DataToMemory();
    EXPECT_EQ(Trace->TraceDisplay, DisplayDataMemory);
    EXPECT_EQ(list.GetActive()->Tag, 0);

    // Deleting on an empty list tells nobody; clearing one still does and
    // turns MEM back to DATA.
    list.Clear();
    Channel.Window.Senders.clear();
    list.DeleteActive();
    EXPECT_TRUE(Channel.Window.Senders.empty());
    list.DataToMemory();
    Trace->SetTraceDisplay(DisplayMemory);
    list.DeleteActive();
    Trace->TraceDisplay = DisplayMemory; // as a state file may leave it
    Channel.Window.Senders.clear();
    list.Clear();
    EXPECT_EQ(Trace->TraceDisplay, DisplayData);
    ASSERT_FALSE(Channel.Window.Senders.empty());
    EXPECT_EQ(Channel.Window.Senders.back(), &list);
}

TEST_F(MemoryFixture, StateRoundTripWithinSinglePrecision)
{
    Trace->SetFormat(FormatMlog);
    TMemoryTrace *memory = Memorize();
    memory->SetComplexData([] {
        std::vector<TComplex> d(101);
        for (int i = 0; i < 101; ++i)
            d[std::size_t(i)] = Polar(0.01 + 0.009 * i, 3.3 * i - 160);
        d[9] = {0, 0}; // stored as the unmeasured value
        return d;
    }());
    memory->PhaseOffset = 12.5;
    memory->ElectricalDelay = 1e-10;
    memory->Smoothing = true;
    memory->SmoAperture = 4;
    memory->Beta = 9;
    memory->EnableGating = true;
    memory->GatingStart = -3e-9;
    memory->GatingStop = 4e-9;
    memory->GatingType = 1;
    memory->GatingShape = 3;
    TFastIni ini{QString()};
    Trace->SaveToIni(ini, QStringLiteral("T"));
    QStringList keys;
    ini.ReadSection(QStringLiteral("T"), keys);
    EXPECT_TRUE(keys.contains(QStringLiteral("TraceCount")));
    EXPECT_FALSE(keys.contains(QStringLiteral("ActiveMemory")));
    EXPECT_EQ(
        ini.ReadInteger(QStringLiteral("TMemoryTrace0"), QStringLiteral("TracePointVersion"), 0),
        2);

    TMeasurement *other = Channel.AddTrace(MeasS21, FormatPhase);
    other->LoadFromIni(ini, QStringLiteral("T"));
    ASSERT_EQ(other->Memories->Count(), 1);
    const TMemoryTrace *loaded = other->Memories->GetActive();
    EXPECT_EQ(loaded->MeasMode, MeasS11);
    EXPECT_EQ(loaded->PhaseOffset, 12.5);
    EXPECT_EQ(loaded->ElectricalDelay, 1e-10);
    EXPECT_TRUE(loaded->Smoothing);
    EXPECT_EQ(loaded->SmoAperture, 4);
    EXPECT_EQ(loaded->Beta, 9);
    EXPECT_TRUE(loaded->EnableGating);
    EXPECT_EQ(loaded->GatingStart, -3e-9);
    EXPECT_EQ(loaded->GatingStop, 4e-9);
    EXPECT_EQ(loaded->GatingType, 1);
    EXPECT_EQ(loaded->GatingShape, 3);
    ASSERT_EQ(loaded->Range()->Count(), 101);
    for (int i = 0; i < 101; ++i) {
        const TComplex a = memory->Range()->Point(i)->Value;
        const TComplex b = loaded->Range()->Point(i)->Value;
        EXPECT_EQ(loaded->Range()->Point(i)->Stimulus, memory->Range()->Point(i)->Stimulus);
        if (i == 9) {
            EXPECT_NEAR(b.Re, 1e-10, 1e-15);
            continue;
        }
        EXPECT_NEAR(20 * std::log10(ComplexAbs(b)), 20 * std::log10(ComplexAbs(a)), 1e-4) << i;
        EXPECT_NEAR(PhaseOf(b), PhaseOf(a), 1e-4) << i;
    }
}

TEST_F(MemoryFixture, StateReadsVersionOneRecordsAndLimitsWhatItReads)
{
    TFastIni ini{QString()};
    const QString t = QStringLiteral("T");
    ini.WriteInteger(t, QStringLiteral("TraceCount"), 40);
    ini.WriteInteger(t, QStringLiteral("ActiveMemory"), 7);
    const QString m0 = QStringLiteral("TMemoryTrace0");
    ini.WriteFloat(m0, QStringLiteral("Beta"), 40);
    ini.WriteFloat(m0, QStringLiteral("SmoAperture"), 0);
    ini.WriteInteger(m0, QStringLiteral("GatingShape"), 9);
    ini.WriteInteger(m0, QStringLiteral("GatingType"), -1);
    ini.WriteString(m0, QStringLiteral("PhaseOffset"), QStringLiteral("NAN"));
    // Two 12-byte records: single x, dB, radians.
    QByteArray records;
    for (const float v : {120.0f, -6.0f, float(Pi / 2), 121.0f, 0.0f, 0.0f})
        records.append(reinterpret_cast<const char *>(&v), 4);
    QBuffer stream(&records);
    stream.open(QIODevice::ReadOnly);
    ini.WriteBinaryStream(m0, QStringLiteral("RawData"), stream);
    // Only one more section: the count stops at the first one missing.
    ini.WriteInteger(QStringLiteral("TMemoryTrace1"), QStringLiteral("MeasMode"), 1);

    Trace->Memories->LoadFromIni(ini, t);
    ASSERT_EQ(Trace->Memories->Count(), 2);
    EXPECT_EQ(Trace->Memories->ActiveIndex, 1);
    const TMemoryTrace *m = Trace->Memories->GetItem(0);
    EXPECT_EQ(m->Beta, 13);
    EXPECT_EQ(m->SmoAperture, 0.01);
    EXPECT_EQ(m->GatingShape, 1);
    EXPECT_EQ(m->GatingType, 0);
    EXPECT_EQ(m->PhaseOffset, 0);
    ASSERT_EQ(m->Range()->Count(), 2);
    EXPECT_EQ(m->Range()->Point(0)->Stimulus, 120);
    EXPECT_NEAR(m->Range()->Point(0)->Value.Im, std::pow(10.0, -6.0 / 20), 1e-6);
    EXPECT_NEAR(m->Range()->Point(1)->Value.Re, 1, 1e-6);
    // The list makes no more while it holds memories.
    EXPECT_FALSE(Trace->Memories->DataToMemory());

    // A stored count outside 0 ... 16 makes at most 16.
    TFastIni many{QString()};
    many.WriteInteger(t, QStringLiteral("TraceCount"), 1000);
    for (int i = 0; i < 20; ++i)
        many.WriteInteger(t + QStringLiteral("MemoryTrace") + QString::number(i),
                          QStringLiteral("Tag"), i);
    Trace->Memories->LoadFromIni(many, t);
    EXPECT_EQ(Trace->Memories->Count(), 16);
    many.WriteInteger(t, QStringLiteral("TraceCount"), -5);
    Trace->Memories->LoadFromIni(many, t);
    EXPECT_EQ(Trace->Memories->Count(), 0);
    EXPECT_EQ(Trace->Memories->GetActive(), nullptr);
}

TEST_F(MemoryFixture, ExportProcessingAlwaysSmoothsWithTheMemorysAperture)
{
    TMemoryTrace *memory = Memorize();
    struct TCase {
        int Points;
        double Expected; // at the spike of 1 among zeros-free 0.5 values
    } cases[] = {{201, (0.5 * 0.5 + 1 + 0.5 * 0.5) / 2}, {99, 1}};
    for (const TCase &c : cases) {
        std::vector<TComplex> data(std::size_t(c.Points), TComplex{0.5, 0});
        data[50] = {1, 0};
        // Without offset, delay or gate only the smoothing acts.
        memory->PhaseOffset = 0;
        memory->ElectricalDelay = 0;
        memory->ProcessExportData(data);
        EXPECT_NEAR(data[50].Re, c.Expected, 1e-12) << c.Points;
        EXPECT_NEAR(data[10].Re, 0.5, 1e-12) << c.Points;
    }
}
