/*
 * Checks that a trace added as MeasPower starts in MeasS11 with 201 points.
 */
#include "TraceFixture.h"

TEST(Measurement, NewTraceMeasuresS11)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace(MeasPower, 0);
    EXPECT_EQ(trace->MeasMode, MeasS11);
    EXPECT_EQ(trace->GetPointCount(), 201u);
}
