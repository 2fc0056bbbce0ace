// The command families wired through the table by handler name, and the
// helpers their handlers share. Each family's Run function is one case of
// the connection's dispatcher; it reads the parameters, selects the
// suffixes by the row's roles, calls the program function and answers.
//
// Everything runs on the main thread.

#pragma once

#include "DeviceFunctions.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QTimer;
class TCalibrator;
class TMeasureList;
class TMeasurement;
class TRange;
class TSAChannel;
class TScanner;
struct TFileResult;

void RunStimulus(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                 const TScpiCommand &command);
void RunTrigger(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command);
void RunData(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command);
void RunSystem(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
               const TScpiCommand &command);
void RunService(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command);
void RunTraceData(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                  const TScpiCommand &command);
void RunMarker(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
               const TScpiCommand &command);
void RunLimit(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
              const TScpiCommand &command);
void RunTimeDomain(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                   const TScpiCommand &command);
void RunCorrection(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                   const TScpiCommand &command);
void RunCalKit(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
               const TScpiCommand &command);
void RunExtension(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                  const TScpiCommand &command);
void RunDisplay(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command);
void RunFile(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command);
void RunECal(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command);

namespace ScpiHandlers
{

// The sweep engine; raises the execution error when there is none.
TScanner &ScannerOf(const TDeviceFunctions &c);
// The program's calibrator; raises the execution error when there is none.
TCalibrator &CalibratorOf();
// The selected channel's stimulus object; raises the execution error when
// the host has none.
TRange &SelectedRange(const TDeviceFunctions &c);

// The selected channel's trace list; raises the execution error when the
// host has none.
TMeasureList &SelectedList(const TDeviceFunctions &c);
// The trace a row addresses: the one its trace suffix selected, or the
// channel's active trace. A selected trace the list does not hold reports
// 202 and gives null.
TMeasurement *SelectedTrace(TDeviceFunctions &c, const TScpiRow &row);
// Selects the row's suffixes and then its trace; null after a reported
// failure.
TMeasurement *SelectTrace(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command);
// The keyword of a choice by its index in the row's list, for the trace's
// keyword setters (which take the text's beginning).
QString ChoiceKeyword(const char *const *keywords, int count, int index);

// A number for a setter in the parameter's base unit (MINimum -1e100,
// MAXimum +1e100, W as dBm); false with the reader's code reported.
bool ReadNumber(TDeviceFunctions &c, const ScpiParam &p, double &value);
// A plain number whose unit is not applied.
bool ReadPlainReal(TDeviceFunctions &c, const ScpiParam &p, double &value);
bool ReadUnsigned(TDeviceFunctions &c, const ScpiParam &p, std::uint32_t &value);
bool ReadChoice(TDeviceFunctions &c, const ScpiParam &p, int &index);
bool ReadBool(TDeviceFunctions &c, const ScpiParam &p, bool &value);

// A file operation's failure reported with its detail: "<code's
// text>;<file>: <reason>". Nothing for a success.
void ReportFileResult(TDeviceFunctions &c, const TFileResult &result);

// The trace commands' shapes: a setter reads its parameter first (a bad one
// is reported and changes nothing), then selects the suffixes and the trace
// the row names and applies the value; a query only selects.
class TTraceCommand
{
public:
    TTraceCommand(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
        : FC(c), FRow(row), FCommand(command)
    {
    }

    template <class TApply> void Bool(TApply apply) const
    {
        bool on = false;
        if (ReadBool(FC, FCommand.Params[0], on))
            Query([&](TMeasurement &t) { apply(t, on); });
    }
    template <class TApply> void Number(TApply apply) const
    {
        double v = 0;
        if (ReadNumber(FC, FCommand.Params[0], v))
            Query([&](TMeasurement &t) { apply(t, v); });
    }
    template <class TApply> void Choice(TApply apply) const
    {
        int index = 0;
        if (ReadChoice(FC, FCommand.Params[0], index))
            Query([&](TMeasurement &t) { apply(t, index); });
    }
    template <class TAnswer> void Query(TAnswer answer) const
    {
        if (TMeasurement *t = SelectTrace(FC, FRow, FCommand))
            answer(*t);
    }

private:
    TDeviceFunctions &FC;
    const TScpiRow &FRow;
    const TScpiCommand &FCommand;
};

// A client's number bound for a 32-bit integer setter: clamped in floating
// point first, then cut toward zero, so a huge value gives the limit
// instead of an undefined conversion.
std::int32_t ClampToInt32(double value);

void AnswerText(TDeviceFunctions &c, const QString &text);

// The bytes of a byte-list parameter: the items between commas, blanks
// skipped, up to a ';' or the end, each read as a decimal whole number of
// which the low 8 bits are kept. A parameter that is not a list gives none.
void GetByteListParameter(const ScpiParam &p, std::vector<std::uint8_t> &bytes);

// A timer that makes the connection look at its wait again every interval:
// for waits whose end no event reports (a time-out, a lost link). The wait's
// condition keeps it; it stops when the condition is dropped.
std::shared_ptr<QTimer> PollWait(TDeviceFunctions &c, int intervalMs);

// The segment list exchange of a stimulus object: the flat list of numbers
// that "SEGMent:DATA" carries. The capture channel's variant keeps the
// delay in ms, asks for the format number 5 and allows up to the device's
// point count of segments.
struct TSegmentListForm {
    double DelayScale; // client unit per ms: 1e-3 (s) or 1 (ms)
    bool CaptureRules; // format number 5 required, N up to the device's points
};
// Checks the whole list before anything changes; 0 or 215. A row that
// cannot be inserted restores the previous table and flags and reports 215.
int SetSegmentList(TRange &range, const std::vector<double> &list, const TSegmentListForm &form);
void GetSegmentList(const TRange &range, std::vector<double> &list, const TSegmentListForm &form);

} // namespace ScpiHandlers
