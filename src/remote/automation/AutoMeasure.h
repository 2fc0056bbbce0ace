// What the correction and calibration members share: measurements that
// finish a suspended call, the channel's calibration and method names.

#pragma once

#include <QString>

#include <functional>

class TCalibr;

// Suspends the running call and runs measure from the event loop; the call
// finishes once measure returned: done when it measured, else "Execution
// error" (200), or with what measure raised.
void MeasureFromEventLoop(std::function<bool()> measure);

// The user calibration of a channel (0-based); 201 when the host has none.
TCalibr &ChannelCalibration(int channel);

// "RESPT", "RESPO", "RESPS", "SOLT1", "1PATH" for methods 1..5, else "NONE".
QString MethodKeyword(int code);
