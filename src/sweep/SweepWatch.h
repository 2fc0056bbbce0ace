// How long the instrument may stay silent while it sweeps. A link can hang
// without failing: a bridge process that is stopped while its machine still
// answers TCP keepalive, or an instrument that stops sending. The sweep then
// never ends, and whatever waits for it (a remote client's *OPC?) waits as
// long. So the scanner times every sweep it runs against what the sweep
// itself should take, and takes the link as lost when the instrument has
// sent nothing for far longer than the points still to come need.
//
// The clock runs only while the instrument sweeps: from the moment an item
// is sent (or, with an external trigger, from its first data) to the end of
// the pass. A wait for a trigger, Hold, the power-saving pause and the
// program's own work between points are no part of it.

#pragma once

#include <cstdint>

class TRange;

// A sweep has overrun when its instrument has sent nothing for twice the
// expected time of the points still to come, plus ten seconds: room for a
// loaded machine, USB and network latency, and instruments slower than the
// estimate.
constexpr double SweepOverrunFactor = 2.0;
constexpr double SweepOverrunFloorMs = 10000.0;
// How often a running sweep is looked at.
constexpr int SweepWatchIntervalMs = 500;

// The time the instrument needs for point i of the channel, ms: the point's
// delay (the segment's where segments carry their own), the measurement at
// the point's IF bandwidth, and the instrument's own overhead per point.
double ExpectedPointMs(const TRange &range, int i);
// The expected time of the channel's points from the done-th in sweep order
// (reverse sweeps run from the last point) to the end, ms.
double ExpectedRemainingMs(const TRange &range, int done);
// How long points expected to take expectedMs may go without any data.
double SweepOverrunAllowanceMs(double expectedMs);
