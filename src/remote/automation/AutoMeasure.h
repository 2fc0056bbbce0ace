// What the correction and calibration members share: measurements that
// finish a suspended call, the channel's calibration and method names.

#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TAutoValue;
class TCalibr;

// Suspends the running call and runs measure from the event loop; the call
// finishes once measure returned: done when it measured, else "Execution
// error" (200), or with what measure raised.
void MeasureFromEventLoop(std::function<bool()> measure);

// The user calibration of a channel (0-based); 201 when the host has none.
TCalibr &ChannelCalibration(int channel);

// "RESPT", "RESPO", "RESPS", "SOLT1", "1PATH" for methods 1..5, else "NONE".
QString MethodKeyword(int code);

// The reflection methods and standards belong to port 1: any other port is
// "Data out of range" (222).
void CheckPort1(std::int32_t port);
// A reflection method (2 response open, 3 response short, 4 full one-port)
// for port 1 of a channel's calibration; port 1 ends selected.
void SetPort1Method(int channel, std::int32_t port, int method);

// A (receiver, source) port pair as the enhanced-response and thru methods
// take it: a one-dimensional array of two numbers, of which (2, 1) is the
// only pair the calibration holds. Not such an array, or one port twice:
// "Parameter error" (220); another receiver or source: "Data out of range"
// (222). Answers the receiver and source, 0-based.
void CheckPortPair(const TAutoValue &value, int &receiver, int &source);

// The enhanced-response method for the pair, as SCPI chooses it: written
// terms (coefficients on) give both ports method 5 and port 2 ends
// selected; measured standards give the source port a full one-port
// (method 4), which it ends selected with. Nothing changes when
// CheckPortPair refuses the pair.
void SetEnhancedResponse(int channel, const TAutoValue &value, bool coefficients);
