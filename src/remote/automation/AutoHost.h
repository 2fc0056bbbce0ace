// What the automation members reach of the rest of the program.
//
// Nodes hold only indices; the program they address is found anew at every
// call through the host the main window plugs in at start-up (the same host
// the SCPI connections use) and the sweep engine. Tests plug in their own.
//
// Stored indices are checked where they are used: a node keeps its indices
// while the program changes (traces deleted, channels hidden), so a member
// that reaches a trace or marker by a stored index tests it first and fails
// with the same code SCPI would give, instead of reaching past a list.

#pragma once

class TGPIB;
class TMeasureList;
class TMeasurement;
class TScanner;
class TScpiHost;
struct TFileResult;

extern TScpiHost *AutomationHost;
extern TScanner *AutomationScanner;
// The shared status model of the SCPI server; null where there is none.
extern TGPIB *AutomationGpib;

// Channel windows shown (0 without a host).
int AutomationChannelCount();
// The channel window the main window reports active (0-based; 0 without a
// host).
int AutomationActiveChannel();
// Traces of a channel (0-based); 0 for a channel without a trace list.
int AutomationTraceCount(int channel);

// The trace list of a channel (0-based); "Channel index out of range"
// (201) when the host has none for it.
TMeasureList &ChannelTraces(int channel);
// Trace index (0-based) of a channel; "Trace index out of range" (202)
// once the index lies past the channel's list.
TMeasurement &TraceAt(int channel, int trace);
// The channel's active trace.
TMeasurement &ActiveTraceOf(int channel);
// The sweep engine; "Execution error" (200) when none is plugged in.
TScanner &AutomationScannerRef();
// Refuses a trigger (211) while the sweep engine has no instrument: no
// sweep would start for it, and the trace from before would pass for new.
void RefuseTriggerWithoutInstrument();

// A file operation's failure raised with the text a SCPI client reads for
// it: "<code's text>;<file>: <reason>", or the code's text alone where
// nothing more is known. Nothing for a success.
void CheckFileResult(const TFileResult &result);
