// Trigger, initiate and abort, the trigger connectors, the scanner-state
// wait and the sweep control of one channel. The settings are the sweep
// engine's, for the whole instrument.

#include "ScpiHandlers.h"

#include "Exceptions.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "ScannerUnit.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    return c.SelectSuffixes(row, command.Suffixes);
}

// A choice handed to a text setter of the sweep engine as a fixed word.
template <std::size_t N, class F>
void SetWord(TDeviceFunctions &c, const ScpiParam &p, const char *const (&words)[N], F setter)
{
    // The index that ReadChoice stores in k picks the word by position, so each words array has to
    // follow the order of the alternatives in its command's choice. When the read fails, the
    // setter is not called.
    int k = 0;
    if (!ReadChoice(c, p, k))
        return;
    // N comes from the array itself: with the four trigger sources, k = 3 gives BUS and k = 4
    // throws. EAbort leaves RunTrigger as well, because nothing here catches it.
    if (k < 0 || k >= static_cast<int>(N))
        throw EAbort(QStringLiteral("Parameter error"), ScpiCode::ParameterError);
    setter(QLatin1String(words[k]));
}

} // namespace

// Carries out one trigger command, with h choosing the case. Where a case takes both a parameter
// and a suffix, the parameter is read first, so an unreadable value ends the command before the
// selection changes.
void RunTrigger(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    switch (h) {
    case TH::Abort: {
        TScanner &s = ScannerOf(c);
        s.Stop();
        // Decided after Stop: continuous mode starts over from 0, while single mode drops to hold.
        // In hold mode the stop is all that happens.
        if (s.TriggerMode == TriggerContinuous)
            s.Start(0);
        else if (s.TriggerMode == TriggerSingle)
            s.SetTriggerMode(TriggerHold);
        break;
    }
    case TH::InitCont: {
        bool on = false;
        if (!ReadBool(c, p0, on) || !Select(c, row, command))
            return;
        ScannerOf(c).SetTriggerMode(on ? TriggerContinuous : TriggerHold);
        break;
    }
    case TH::InitContQ:
        if (Select(c, row, command))
            c.AppendBool(ScannerOf(c).TriggerMode == TriggerContinuous);
        break;
    case TH::InitImm: {
        if (!Select(c, row, command))
            return;
        TScanner &s = ScannerOf(c);
        // A sweep asked for without an instrument would never come; the
        // trigger mode stays as it was.
        if (!s.IsConnected()) {
            c.ReportError(ScpiCode::TriggerIgnored);
            return;
        }
        // Only hold turns into single. Continuous mode stays as it is, so this command does not
        // end continuous sweeping.
        if (s.TriggerMode == TriggerHold)
            s.SetTriggerMode(TriggerSingle);
        break;
    }
    case TH::InitContAll: {
        bool on = false;
        if (!ReadBool(c, p0, on))
            return;
        // There is no suffix to select here. The scan list is rebuilt before the mode changes, so
        // that continuous sweeping begins with the new list; switching off leaves the list alone.
        TScanner &s = ScannerOf(c);
        if (on)
            s.RebuildScanList();
        s.SetTriggerMode(on ? TriggerContinuous : TriggerHold);
        break;
    }
    case TH::Trig: {
        TScanner &s = ScannerOf(c);
        // Without an instrument (none yet, or its link went away while the
        // state waited) no sweep would start, nor end.
        if (!s.IsConnected() || s.State != ScanWait) {
            c.ReportError(ScpiCode::TriggerIgnored);
            return;
        }
        s.Trigger();
        break;
    }
    case TH::TrigSingle: {
        TScanner &s = ScannerOf(c);
        // Adds to the conditions of Trig that the source is not external. The check comes before
        // SetOperationPending, so a refused command leaves no operation marked as pending by this
        // case.
        if (!s.IsConnected() || s.State != ScanWait || s.TriggerSource == TriggerExt) {
            c.ReportError(ScpiCode::TriggerIgnored);
            return;
        }
        c.SetOperationPending();
        s.Trigger();
        break;
    }
    case TH::TrigSource: {
        static const char *const words[] = {"INT", "EXT", "MAN", "BUS"};
        SetWord(c, p0, words, [&c](const QString &w) { ScannerOf(c).SetTriggerSourceText(w); });
        break;
    }
    case TH::TrigSourceQ:
        AnswerText(c, ScannerOf(c).GetTriggerSourceText());
        break;
    case TH::TrigWait: {
        // Indexed by the choice: 0 gives ScanHold, 1 ScanMeas and 2 ScanWait, which is why k is
        // held to 0..2 before use.
        static const int states[] = {ScanHold, ScanMeas, ScanWait};
        int k = 0;
        if (!ReadChoice(c, p0, k) || k < 0 || k > 2)
            return;
        // A pointer, since the predicate below captures s by value; capturing a reference that way
        // would copy the scanner itself.
        TScanner *s = &ScannerOf(c);
        // A wait that ends because the instrument went away or the program
        // closes did not see its state: the client is told so.
        c.WaitForScannerState(
            states[k],
            [&c](bool aborted) {
                // An aborted wait reports nothing here, and neither does one that ended with the
                // state reached, even if the instrument went away as well.
                if (!aborted && !c.ScannerStateReached())
                    c.ReportError(ScpiCode::Execution);
            },
            [s, poll = PollWait(c, 50)] { return !s->IsConnected() || ProgramClosing.load(); });
        break;
    }
    case TH::TrigStatusQ:
        AnswerText(c, ScannerOf(c).GetStateText());
        break;
    case TH::TrigPoint: {
        bool on = false;
        // The setting is a number, not a flag: on stores 1 and off 0, and the query answers true
        // for 1 alone.
        if (ReadBool(c, p0, on))
            ScannerOf(c).SetTriggerEvent(on ? 1 : 0);
        break;
    }
    case TH::TrigPointQ:
        c.AppendBool(ScannerOf(c).TriggerEvent == 1);
        break;
    case TH::TrigSlope: {
        static const char *const words[] = {"POSitive", "NEGative", "LOW"};
        SetWord(c, p0, words, [&c](const QString &w) { ScannerOf(c).SetTriggerInPolarityText(w); });
        break;
    }
    case TH::TrigSlopeQ:
        AnswerText(c, ScannerOf(c).GetTriggerInPolarityText());
        break;
    case TH::TrigDelay: {
        double seconds = 0;
        if (ReadPlainReal(c, p0, seconds))
            ScannerOf(c).SetTriggerDelay(seconds);
        break;
    }
    case TH::TrigDelayQ:
        c.AppendReal(ScannerOf(c).TriggerDelay);
        break;
    case TH::TrigPosition: {
        static const char *const words[] = {"BSAM", "BSET"};
        SetWord(c, p0, words, [&c](const QString &w) { ScannerOf(c).SetTriggerInPositionText(w); });
        break;
    }
    case TH::TrigPositionQ:
        AnswerText(c, ScannerOf(c).GetTriggerInPositionText());
        break;
    case TH::TrigOut: {
        bool on = false;
        if (ReadBool(c, p0, on))
            ScannerOf(c).SetTriggerOutEnable(on);
        break;
    }
    case TH::TrigOutQ:
        c.AppendBool(ScannerOf(c).TriggerOutEnable);
        break;
    case TH::TrigOutPol: {
        // The output has no LOW setting: its setter refuses the word.
        static const char *const words[] = {"POSitive", "NEGative", "LOW"};
        SetWord(c, p0, words,
                [&c](const QString &w) { ScannerOf(c).SetTriggerOutPolarityText(w); });
        break;
    }
    case TH::TrigOutPolQ:
        AnswerText(c, ScannerOf(c).GetTriggerOutPolarityText());
        break;
    case TH::TrigOutFunc: {
        static const char *const words[] = {"ASAM", "BSAM", "BSET", "RTRG", "ESWP", "MEAS"};
        SetWord(c, p0, words,
                [&c](const QString &w) { ScannerOf(c).SetTriggerOutPositionText(w); });
        break;
    }
    case TH::TrigOutFuncQ:
        AnswerText(c, ScannerOf(c).GetTriggerOutPositionText());
        break;
    // ---- sweep control of one channel ----
    case TH::SweepHold:
        if (Select(c, row, command))
            ScannerOf(c).Stop();
        break;
    case TH::SweepWait: {
        if (!Select(c, row, command))
            return;
        TScanner &s = ScannerOf(c);
        // Only channels taking part in the sweep have an item.
        if (static_cast<std::size_t>(c.Channel()) >= s.ScanList.size()) {
            // With two items in the list, channels 0 and 1 pass and 2 is refused. The cast to an
            // unsigned type turns a negative channel into a huge number, which is refused as well.
            c.ReportError(ScpiCode::DataOutOfRange);
            return;
        }
        s.Start(c.Channel());
        break;
    }
    case TH::StepState: {
        bool on = false;
        if (!ReadBool(c, p0, on) || !Select(c, row, command))
            return;
        c.Host().SetStepSweepState(c.Channel(), on);
        break;
    }
    case TH::StepStateQ:
        if (Select(c, row, command))
            c.AppendBool(c.Host().StepSweepState(c.Channel()));
        break;
    case TH::StepReadyQ:
        if (Select(c, row, command))
            c.AppendBool(SelectedRange(c).TakeStepDone());
        break;
    case TH::StepExecute:
        if (Select(c, row, command))
            ScannerOf(c).ReprogramCurrentItem();
        break;
    default:
        // The table generator accepts any identifier after a family word, and compiling the rows
        // only proves that the enumeration has it. A trigger row naming a handler without a case
        // above therefore builds and ends here.
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
