// What remote control reads and writes of a trace through the channel
// window: the gate and transform-window keywords, and values measured
// elsewhere stored into the displayed array.

#include "TraceFixture.h"

#include "Exceptions.h"
#include "Formats.h"

#include <cstdint>
#include <limits>

// The setters compare without regard to case and ignore letters after the keyword, so "maximum"
// selects shape 3 and "NORMal" shape 1; the getters return the short upper-case form.
TEST(MeasurementRemote, GateKeywordsTakeAnyTextThatBeginsWithThem)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        const char *Text;
        int Shape;
        const char *Keyword;
    };
    // MIN stands last on purpose: it leaves shape 0, the value the refusal below must preserve.
    for (const TCase &c : {TCase{"maximum", 3, "MAX"}, TCase{"wide", 2, "WIDE"},
                           TCase{"NORMal", 1, "NORM"}, TCase{"MIN", 0, "MIN"}}) {
        SCOPED_TRACE(c.Text);
        trace->SetGatingShapeKeyword(QString::fromLatin1(c.Text));
        EXPECT_EQ(trace->GatingShape, c.Shape);
        EXPECT_EQ(trace->GetGatingShapeKeyword(), QLatin1String(c.Keyword));
    }
    // Shorter than every keyword: refused, nothing changes.
    try {
        trace->SetGatingShapeKeyword(QStringLiteral("MI"));
        // Reached when no exception came; without this line a silent acceptance would skip the
        // catch block and its checks.
        ADD_FAILURE() << "MI was taken";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 218);
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid gating shape specifier"));
    }
    EXPECT_EQ(trace->GatingShape, 0);

    trace->SetGatingTypeKeyword(QStringLiteral("notch"));
    EXPECT_EQ(trace->GatingType, 1);
    EXPECT_EQ(trace->GetGatingTypeKeyword(), QStringLiteral("NOTC"));
    try {
        // Type keywords are refused with their own code, 219 against 218 for shapes, and the type
        // stays at 1 from "notch".
        trace->SetGatingTypeKeyword(QStringLiteral("BAND"));
        ADD_FAILURE() << "BAND was taken";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 219);
    }
    EXPECT_EQ(trace->GatingType, 1);
    // A direct write to the field bypasses the keyword check. A number without a keyword must read
    // back as an empty string, not raise.
    trace->GatingShape = 7;
    EXPECT_EQ(trace->GetGatingShapeKeyword(), QString());
}

TEST(MeasurementRemote, WindowKeywordsFollowTheKaiserBeta)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        const char *Text;
        double Beta;
        const char *Keyword;
    };
    // The keyword read back is derived from Beta, not from the text written: "hann" sets 6, and 6
    // reads as NORM.
    for (const TCase &c : {TCase{"maximum", 13, "MAX"}, TCase{"min", 0, "MIN"},
                           TCase{"NORMAL", 6, "NORM"}, TCase{"hann", 6, "NORM"}}) {
        SCOPED_TRACE(c.Text);
        trace->SetTransformWindowKeyword(QString::fromLatin1(c.Text));
        EXPECT_EQ(trace->Beta, c.Beta);
        EXPECT_EQ(trace->GetTransformWindowKeyword(), QLatin1String(c.Keyword));
    }
    trace->SetBeta(3.3); // the user's own window has no keyword
    EXPECT_EQ(trace->GetTransformWindowKeyword(), QString());
}

TEST(MeasurementRemote, PartialDataIsStoredAsGivenAndMovesTheSweepPosition)
{
    TTraceChannel channel(201);
    TMeasurement *delay = channel.AddTrace(MeasS11, FormatGDelay);
    std::vector<TComplex> data(201, {0.5, 0.25});
    data[150] = {2.5e-9, 7};
    // The run covers points 150 to 200 and ends exactly at the array's end. Group delay goes in as
    // seconds and is displayed in nanoseconds, so 2.5e-9 becomes 2.5 and the imaginary 7 is
    // dropped.
    delay->SetPartialData(data, 150, 51);
    EXPECT_EQ(delay->Processed[150].Re, 2.5);
    EXPECT_EQ(delay->Processed[150].Im, 0.0);
    EXPECT_EQ(delay->Processed[200].Re, 0.5e9);
    // One past the last point written: 150 + 51.
    EXPECT_EQ(channel.Window.LastUpdated, 201);

    // Another length resizes every per-point array of the trace.
    TMeasurement *plain = channel.AddTrace(MeasS11, FormatMlog);
    const std::vector<TComplex> shorter(10, {0.5, 0.25});
    // First 2 and count 3 write points 2, 3 and 4, so point 5 keeps a zero imaginary part.
    plain->SetPartialData(shorter, 2, 3);
    for (const auto *a : {&plain->Stage1, &plain->TimeDomain, &plain->Formatted, &plain->Processed,
                          &plain->HoldBuffer})
        EXPECT_EQ(a->size(), 10u);
    EXPECT_EQ(plain->Processed[4].Im, 0.25);
    EXPECT_EQ(plain->Processed[5].Im, 0.0);
}

TEST(MeasurementRemote, PartialDataOutsideTheSourceChangesNothing)
{
    TTraceChannel channel(201);
    TMeasurement *trace = channel.AddTrace();
    const std::vector<TComplex> data(10, {1, 1});
    constexpr std::int64_t Huge = std::numeric_limits<std::int64_t>::max();
    struct TCase {
        std::int64_t First, Count;
    };
    // The run 5 + 6 ends at 11, past the ten values. The Huge rows would overflow a plain signed
    // First + Count, so the bounds have to be checked without that sum.
    for (const TCase &c :
         {TCase{-1, 2}, TCase{0, -1}, TCase{5, 6}, TCase{Huge, 2}, TCase{2, Huge}}) {
        SCOPED_TRACE(c.First);
        try {
            trace->SetPartialData(data, c.First, c.Count);
            ADD_FAILURE() << "run taken";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
        }
        // The source has ten values, so a size still at 201 shows that the refusal comes before
        // any resizing.
        EXPECT_EQ(trace->Processed.size(), 201u);
        EXPECT_EQ(channel.Window.LastUpdated, -1);
    }
}
