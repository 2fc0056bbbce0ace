// The limit-line and ripple-limit tests of a channel's active trace: the
// switches, the segment tables as number lists, the limit line's offsets,
// pass or fail and the reports. The tables keep display units; the lists
// carry client units.

#include "ScpiHandlers.h"

#include "LimitLine.h"
#include "Measurement.h"
#include "TraceTestTables.h"

using namespace ScpiHandlers;
using namespace TraceTestTables;

namespace
{

using TH = TScpiHandler;

} // namespace

// Runs the limit and ripple-limit commands, one case of the switch for each handler code. Most
// cases hand a small callback to TTraceCommand, which calls it with the selected trace and, for a
// setting, the value read from the command. The two table uploads select the trace and read the
// list themselves, because the whole list has to pass a check before anything changes. Lists
// travel through c.Work1, a buffer the cases share, so each case fills it and uses it up before it
// ends. A handler code without a case ends in an execution error.
void RunLimit(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];

    const TTraceCommand traceCommand(c, row, command);

    switch (h) {
    case TH::LimState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetLimitTest(on); });
        break;
    case TH::LimStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.LimitTest); });
        break;
    case TH::LimDisplay:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetShowLimit(on); });
        break;
    case TH::LimDisplayQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.ShowLimit); });
        break;
    case TH::LimData:
    case TH::RlimData: {
        // The trace comes first: when none can be selected, the condition below stops before the
        // list is read. Either failure leaves the table untouched.
        TMeasurement *t = SelectTrace(c, row, command);
        if (!t || !c.ReadRealList(p0, c.Work1))
            return;
        // Two handlers share this case, so h decides which segment width, highest code and table
        // setter belong together. Mixing the pairs would check a list by the other test's rules.
        const bool limit = h == TH::LimData;
        // The whole list is checked before the table is cleared: a refused
        // list leaves table and offsets as they were.
        const long long count = SegmentsOfList(c.Work1, limit ? LimitWidth : RippleWidth,
                                               limit ? LimitMaxCode : RippleMaxCode);
        // Only a negative count means a refused list. A count of 0 passes and reaches the setter
        // with no segments.
        if (count < 0) {
            c.ReportError(ScpiCode::InvalidLimitData);
            return;
        }
        if (limit)
            SetLimitTable(*t, c.Work1, count);
        else
            SetRippleTable(*t, c.Work1, count);
        break;
    }
    case TH::LimDataQ:
        // The helper fills Work1 from the trace's table and the block is written from it straight
        // away; the ripple table query works the same way.
        traceCommand.Query([&](TMeasurement &t) {
            LimitTableList(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::LimOffsetStim:
        // The client's value is turned into display units before it is stored, and the query below
        // applies the opposite conversion. The two must stay a pair, or a client would not read
        // back what it set.
        traceCommand.Number([](TMeasurement &t, double v) {
            t.LimitLine->SetStimulusOffset(t.StimulusToDisplay(v));
        });
        break;
    case TH::LimOffsetStimQ:
        traceCommand.Query([&](TMeasurement &t) {
            c.AppendReal(t.DisplayToStimulus(t.LimitLine->StimulusOffset));
        });
        break;
    case TH::LimOffsetAmpl:
        // The amplitude offset is a response value, so it takes the response conversion and not
        // the stimulus one used above.
        traceCommand.Number([](TMeasurement &t, double v) {
            t.LimitLine->SetResponseOffset(t.ResponseToDisplay(v));
        });
        break;
    case TH::LimOffsetAmplQ:
        traceCommand.Query([&](TMeasurement &t) {
            c.AppendReal(t.DisplayToResponse(t.LimitLine->ResponseOffset));
        });
        break;
    case TH::LimFailQ:
        // A trace fails only while its test is switched on. With LimitTest off the answer is false
        // and IsPassed is not asked; with it on, a line that has not passed answers true.
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendBool(t.LimitTest && !t.LimitLine->IsPassed()); });
        break;
    case TH::LimReportQ:
        traceCommand.Query([&](TMeasurement &t) {
            LimitFailList(t, c.Work1);
            c.AppendRealList(c.Work1);
        });
        break;
    case TH::LimPointsQ:
        // Unlike the fail query, this does not look at LimitTest: it answers the line's own count
        // whether the test is on or off.
        traceCommand.Query([&](TMeasurement &t) { c.AppendInt(t.LimitLine->GetFailCount()); });
        break;
    case TH::LimAllQ:
        traceCommand.Query([&](TMeasurement &t) {
            LimitReportAll(t, c.Work1);
            c.AppendRealList(c.Work1);
        });
        break;
    case TH::RlimState:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetRippleTest(on); });
        break;
    case TH::RlimStateQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.RippleTest); });
        break;
    case TH::RlimLine:
        traceCommand.Bool([](TMeasurement &t, bool on) { t.SetShowRippleLimit(on); });
        break;
    case TH::RlimLineQ:
        traceCommand.Query([&](TMeasurement &t) { c.AppendBool(t.ShowRippleLimit); });
        break;
    case TH::RlimValue: {
        int index = 0;
        if (ReadChoice(c, p0, index))
            SelectTrace(c, row, command);
        break;
    }
    case TH::RlimValueQ:
        traceCommand.Query([&](TMeasurement &) { c.AppendText("OFF"); });
        break;
    case TH::RlimDataQ:
        traceCommand.Query([&](TMeasurement &t) {
            RippleTableList(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    case TH::RlimFailQ:
        // The same rule as for the limit line: the ripple switch must be on and the ripple line
        // not passed.
        traceCommand.Query(
            [&](TMeasurement &t) { c.AppendBool(t.RippleTest && !t.RippleLine->IsPassed()); });
        break;
    case TH::RlimReportQ:
        // This report goes out as a data block, while the limit report above is a plain real list.
        traceCommand.Query([&](TMeasurement &t) {
            RippleReportList(t, c.Work1);
            c.AppendDataBlock(c.Work1);
        });
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
