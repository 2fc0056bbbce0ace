#include "DeviceFunctions.h"

#include "Gpib.h"
#include "RemoteBusy.h"
#include "ScpiHandlers.h"

#include "Exceptions.h"
#include "ScannerUnit.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

// The connections whose messages wait for the running remote handlers
// (of any front end) to return.
std::vector<TDeviceFunctions *> Deferred;

const TScpiRow *OverriddenRow = nullptr;
TDeviceFunctions::TRowHandler RowHandler = nullptr;

constexpr std::size_t InitialBuffer = 4096;
// What one send may hand the socket: large enough that a data answer of
// megabytes takes a few system calls, not hundreds.
constexpr long SendChunk = 262144;

// "%+.9E" without the C library's formatter.
std::size_t FormatReal(double value, char *out)
{
    char *p = out;
    if (std::isnan(value)) {
        std::memcpy(out, "+NAN", 4);
        return 4;
    }
    if (!std::signbit(value))
        *p++ = '+';
    if (std::isinf(value)) {
        std::memcpy(p, value < 0 ? "-INF" : "INF", value < 0 ? 4 : 3);
        return static_cast<std::size_t>(p - out) + (value < 0 ? 4 : 3);
    }
    const auto r = std::to_chars(p, out + 32, value, std::chars_format::scientific, 9);
    // The mantissa has its sign, one digit, the point and nine digits: the
    // exponent's 'e' follows at a fixed place.
    char *e = p + (*p == '-' ? 12 : 11);
    if (e < r.ptr && *e == 'e')
        *e = 'E';
    return static_cast<std::size_t>(r.ptr - out);
}

// A queued text goes back inside double quotes on one line.
std::string QueueText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32)
            out += ' ';
        else if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    return out;
}

// Whether a command waits while the instrument is busy (settling after a
// link, or waited on by the main thread). A query answers from what the
// program holds: the settings, the channels' data and the connection's
// status; none of their handlers asks the instrument. Commands that answer
// from the connection's own status, its error queue, fixed texts or the
// identity run too; every other command may change the sweep, and with it
// what goes to the instrument, and waits.
bool NeedsInstrument(const TScpiRow &row)
{
    if (row.Query)
        return false;
    switch (row.Family) {
    case TScpiFamily::Later:
    case TScpiFamily::ErrorNext:
    case TScpiFamily::Fixed:
    case TScpiFamily::Refuse:
    case TScpiFamily::Status:
    case TScpiFamily::Wait:
        return false;
    case TScpiFamily::Common:
        return row.Argument == CommonRst || row.Argument == CommonTrg;
    default:
        return true;
    }
}

// In order; a connection held for the busy instrument stays in line until
// it is free. Each one that goes on may change the line: it is walked anew.
void RunDeferred()
{
    std::size_t at = 0;
    while (RemoteBusy::Open() && at < Deferred.size()) {
        TDeviceFunctions *next = Deferred[at];
        if (next->HeldForInstrument()) {
            ++at;
            continue;
        }
        Deferred.erase(Deferred.begin() + static_cast<std::ptrdiff_t>(at));
        next->CheckWait();
        at = 0;
    }
}
// A suffix from 1 to count selects index suffix - 1 into slot; any other
// suffix returns error and leaves slot as it was.
int SelectIndex(unsigned suffix, unsigned count, int error, int &slot)
{
    if (suffix < 1 || suffix > count)
        return error;
    slot = static_cast<int>(suffix) - 1;
    return 0;
}

// Whether a parameter reader succeeded (code 0); a failure is reported.
bool Reported(TDeviceFunctions &functions, int code)
{
    if (code)
        functions.ReportError(code);
    return code == 0;
}

// The text of a string parameter, without its quotes; or the reader's error.
int StringText(const ScpiParam &p, std::string_view &text)
{
    const char *t;
    std::uint32_t n;
    char quote;
    const int code = ScpiGetString(p, t, n, quote);
    if (code == 0)
        text = std::string_view(t, n);
    return code;
}

// The SCPI connections resume with every other front end.
[[maybe_unused]] const bool ResumerAdded = (RemoteBusy::AddResumer(RunDeferred), true);

} // namespace

void TDeviceFunctions::SetRowHandler(const TScpiRow *row, TRowHandler handler)
{
    OverriddenRow = row;
    RowHandler = handler;
}

TDeviceFunctions::TDeviceFunctions(TScpiClient &client, TScpiHost &host, std::size_t bufferLimit)
    : FClient(client), FHost(host),
      FLimit(std::max<std::size_t>(16, std::min(bufferLimit, BufferLimit)))
{
    FIn.resize(std::min(InitialBuffer, FLimit));
    Work1.reserve(200002);
}

TDeviceFunctions::~TDeviceFunctions()
{
    Close();
}

void TDeviceFunctions::Close()
{
    FClosing = true;
    FWaitAborted = true;
    FOperationPending = false;
    FOpcArmed = false;
    FSuspended = false;
    FHeldForInstrument = false;
    FWaitDone = nullptr;
    FWaitThen = nullptr;
    Deferred.erase(std::remove(Deferred.begin(), Deferred.end(), this), Deferred.end());
}

// ---- input --------------------------------------------------------------

void TDeviceFunctions::MakeRoom()
{
    // Bytes in use start at the oldest queued message, else at the message
    // being collected. While a handler runs, its parameters point into the
    // buffer, which then must not move.
    if (FBusy)
        return;
    const std::size_t keep = FMessages.empty() ? FParse : FMessages.front().first;
    if (keep > 0) {
        std::memmove(FIn.data(), FIn.data() + keep, FFill - keep);
        FFill -= keep;
        FParse -= keep;
        for (auto &m : FMessages) {
            m.first -= keep;
            m.second -= keep;
        }
        if (FMessageActive)
            FCursor -= keep;
    }
    if (FFill == FIn.size() && FIn.size() < FLimit)
        FIn.resize(std::min(FLimit, FIn.size() * 2));
}

void TDeviceFunctions::ScanNewBytes(std::size_t from)
{
    std::size_t i = from;
    while (i < FFill) {
        if (FDiscarding) {
            const char *lf =
                static_cast<const char *>(std::memchr(FIn.data() + i, '\n', FFill - i));
            if (!lf) {
                FFill = FParse;
                return;
            }
            // Drop the rest of the over-long message with its line feed.
            const std::size_t after = static_cast<std::size_t>(lf - FIn.data()) + 1;
            std::memmove(FIn.data() + FParse, FIn.data() + after, FFill - after);
            FFill -= after - FParse;
            FDiscarding = false;
            i = FParse;
            while (FParse < FFill && static_cast<unsigned char>(FIn[FParse]) <= 32)
                ++FParse;
            i = FParse;
            continue;
        }
        const char *lf = static_cast<const char *>(std::memchr(FIn.data() + i, '\n', FFill - i));
        if (!lf)
            return;
        const std::size_t at = static_cast<std::size_t>(lf - FIn.data());
        FIn[at] = 0;
        FMessages.emplace_back(FParse, at);
        FParse = at + 1;
        while (FParse < FFill && static_cast<unsigned char>(FIn[FParse]) <= 32)
            ++FParse;
        i = FParse;
    }
}

void TDeviceFunctions::Receive()
{
    if (FClosing)
        return;
    bool received = false;
    for (;;) {
        if (FMessages.empty() && FParse == FFill)
            FFill = FParse = 0;
        if (FFill == FIn.size())
            MakeRoom();
        if (FFill == FIn.size()) {
            if (FBusy || (!FMessages.empty() && (FSuspended || FYielded || ReplyUnsent()))) {
                // Read on once the running handler, the wait, the turn of
                // the other clients or the sending of the last reply is over.
                FReadDeferred = true;
                break;
            }
            if (!FMessages.empty() && !RemoteBusy::Open()) {
                // Another client's handler runs: this one's messages, and
                // with them the room to read more, wait for it.
                FReadDeferred = true;
                DeferUntilHandlersReturn();
                break;
            }
            if (!FMessages.empty()) {
                ProcessMessages();
                if (FClosing)
                    return;
                continue;
            }
            // One message fills the whole buffer: it is dropped up to its
            // line feed and reading goes on.
            PushError(ScpiCode::HeaderError);
            FFill = FParse;
            FDiscarding = true;
            continue;
        }
        const long want = static_cast<long>(FIn.size() - FFill);
        const long got = FClient.Read(FIn.data() + FFill, want);
        if (got <= 0)
            break;
        received = true;
        const std::size_t from = FFill;
        FFill += static_cast<std::size_t>(std::min(got, want));
        ScanNewBytes(from);
        if (got < want)
            break;
    }
    // New bytes that end inside a message wait for the rest of it.
    if (!received || FParse < FFill || FDiscarding)
        return;
    ProcessMessages();
}

// ---- execution ----------------------------------------------------------

void TDeviceFunctions::DeferUntilHandlersReturn()
{
    if (std::find(Deferred.begin(), Deferred.end(), this) == Deferred.end())
        Deferred.push_back(this);
}

void TDeviceFunctions::CheckWait()
{
    if (FClosing || FBusy)
        return;
    if (FSuspended && !FWaitAborted && FWaitDone && !FWaitDone())
        return;
    ProcessMessages();
}

void TDeviceFunctions::Resume()
{
    if (!FYielded)
        return;
    FYielded = false;
    ProcessMessages();
}

bool TDeviceFunctions::InstrumentBusy() const
{
    const TScanner *scanner = FHost.Scanner();
    return (scanner && scanner->Settling) || RemoteBusy::InstrumentWaited();
}

bool TDeviceFunctions::HeldForInstrument() const
{
    return FSuspended && FHeldForInstrument && !FWaitAborted && InstrumentBusy();
}

void TDeviceFunctions::ProcessMessages()
{
    // A connection whose turn has ended goes on only in its next turn, so
    // that the clients after it in line are not passed.
    if (FBusy || FClosing || FYielded)
        return;
    if (!RemoteBusy::Open()) {
        DeferUntilHandlersReturn();
        return;
    }
    FBusy = true;
    FClient.BeginTurn();
    for (;;) {
        if (FSuspended) {
            if (!FWaitAborted && FWaitDone && !FWaitDone())
                break;
            FinishWait(FWaitAborted);
            if (FClosing || FSuspended)
                continue;
        }
        RunMessages();
        if (FClosing || !FSuspended)
            break;
    }
    FBusy = false;
    if (FClosing)
        return;
    if (FReadDeferred && !FSuspended && !FYielded) {
        FReadDeferred = false;
        Receive();
    }
    if (!FClosing && !HasWork())
        FClient.WorkDone();
    RemoteBusy::Resume();
}

void TDeviceFunctions::RunMessages()
{
    while (!FMessages.empty() && !FClosing && !FSuspended) {
        if (!FMessageActive) {
            // A stream client reads replies in order: the next message
            // starts only once the previous reply has gone in full, so a
            // slow reader is never handed a cut reply followed by the next.
            if (ReplyUnsent())
                return;
            FMessageActive = true;
            FCursor = FMessages.front().first;
            FFirst = true;
            FReply.clear();
            FReplyItems = 0;
        }
        ExecuteMessage();
        if (FClosing || FSuspended || FYielded)
            return;
        FMessageActive = false;
        FMessages.pop_front();
        if (!FMessages.empty() && FClient.TurnOver()) {
            FYielded = true;
            return;
        }
    }
}

void TDeviceFunctions::ExecuteMessage()
{
    const std::size_t end = FMessages.front().second;
    for (;;) {
        if (FClosing)
            return;
        const char *base = FIn.data();
        const char *cursor = base + FCursor;
        const std::size_t start = FCursor;
        // A command that needs the busy instrument is parsed again, from the
        // same place and header path, once the instrument is free.
        const bool settling = InstrumentBusy();
        std::string prefix;
        if (settling)
            prefix = FParser.Prefix;
        TScpiCommand command;
        const int result = ScpiParseNextCommand(cursor, base + end, FFirst, FParser, command);
        FCursor = static_cast<std::size_t>(cursor - base);
        if (result == ScpiCode::EndOfMessage)
            break;
        if (result != 0) {
            // The rest of the message is not executed.
            PushError(result);
            break;
        }
        FWaitAborted = false;
        if (settling && NeedsInstrument(ScpiRows[command.Row])) {
            FCursor = start;
            FParser.Prefix = std::move(prefix);
            FSuspendedQuery = false;
            Suspend([this] { return !InstrumentBusy(); }, {});
            // The end of a wait on the instrument is heard by the handlers'
            // resumers; the end of settling by its own event.
            FHeldForInstrument = FSuspended;
            if (FSuspended)
                DeferUntilHandlersReturn();
            return;
        }
        FFirst = false;
        Dispatch(command);
        if (FClosing || FSuspended)
            return;
        if (FClient.TurnOver()) {
            FYielded = true;
            return;
        }
    }
    if (FReplyItems > 0) {
        FReply += '\n';
        SendReply();
    }
}

void TDeviceFunctions::Dispatch(const TScpiCommand &command)
{
    const TScpiRow &row = ScpiRows[command.Row];
    const std::uint32_t items = FReplyItems;
    const std::uint64_t errors = FErrorsPushed;
    FLastError = 0;
    RemoteBusy::Enter();
    try {
        const bool overridden = RowHandler && (!OverriddenRow || &row == OverriddenRow);
        switch (overridden ? TScpiFamily::Later : row.Family) {
        case TScpiFamily::Later:
            if (overridden)
                RowHandler(*this, row, command);
            else
                ReportError(ScpiCode::Execution);
            break;
        case TScpiFamily::ErrorNext:
            SystErrQuery();
            break;
        case TScpiFamily::Fixed:
            AppendText(row.Text);
            break;
        case TScpiFamily::Refuse:
            ReportError(row.Argument);
            break;
        case TScpiFamily::Common:
            Common(row.Argument, command);
            break;
        case TScpiFamily::Status:
            Status(row.Argument, command);
            break;
        case TScpiFamily::Stimulus:
            RunStimulus(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Trigger:
            RunTrigger(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Data:
            RunData(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::System:
            RunSystem(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Service:
            RunService(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::TraceData:
            RunTraceData(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Marker:
            RunMarker(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Limit:
            RunLimit(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::TimeDomain:
            RunTimeDomain(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Correction:
            RunCorrection(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::CalKit:
            RunCalKit(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Extension:
            RunExtension(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Display:
            RunDisplay(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::File:
            RunFile(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::ECal:
            RunECal(*this, static_cast<TScpiHandler>(row.Argument), row, command);
            break;
        case TScpiFamily::Wait:
            if (row.Argument == 0)
                Wai();
            else
                Wai([this](bool aborted) {
                    if (!aborted)
                        AppendBool(true);
                });
            break;
        }
    } catch (const EAbort &e) {
        ReportError(e.Code(), e.Code() != 0 ? e.Message().toStdString() : std::string());
    } catch (...) {
        ReportError(ScpiCode::Execution);
    }
    RemoteBusy::Leave();
    if (FSuspended) {
        FSuspendedQuery = row.Query;
        FSuspendedItems = items;
        FSuspendedErrors = errors;
        return;
    }
    // A query always answers or says why not.
    if (row.Query && FReplyItems == items && FErrorsPushed == errors && !FClosing)
        PushError(ScpiCode::QueryIgnored);
}

// ---- waits --------------------------------------------------------------

void TDeviceFunctions::Suspend(std::function<bool()> done, std::function<void(bool)> then)
{
    if (FWaitAborted || !done || done()) {
        if (then)
            then(FWaitAborted);
        return;
    }
    FSuspended = true;
    FWaitDone = std::move(done);
    FWaitThen = std::move(then);
}

void TDeviceFunctions::FinishWait(bool aborted)
{
    FSuspended = false;
    FHeldForInstrument = false;
    FWaitDone = nullptr;
    FStateReached = FWaitState == 2;
    FWaitState = 0;
    std::function<void(bool)> then = std::move(FWaitThen);
    FWaitThen = nullptr;
    if (then) {
        RemoteBusy::Enter();
        try {
            then(aborted);
        } catch (const EAbort &e) {
            ReportError(e.Code(), e.Code() != 0 ? e.Message().toStdString() : std::string());
        } catch (...) {
            ReportError(ScpiCode::Execution);
        }
        RemoteBusy::Leave();
    }
    if (FSuspended || FClosing)
        return;
    if (FSuspendedQuery && FReplyItems == FSuspendedItems && FErrorsPushed == FSuspendedErrors)
        PushError(ScpiCode::QueryIgnored);
}

void TDeviceFunctions::Wai(std::function<void(bool)> then)
{
    Suspend([this] { return !FOperationPending; }, std::move(then));
}

void TDeviceFunctions::WaitForScannerState(int state, std::function<void(bool)> then,
                                           std::function<bool()> lost)
{
    FAwaitedState = state;
    if (FLastScannerState == state) {
        FStateReached = true;
        if (then)
            then(false);
        return;
    }
    FWaitState = 1;
    Suspend([this, lost = std::move(lost)] { return FWaitState == 2 || (lost && lost()); },
            std::move(then));
}

bool TDeviceFunctions::ScannerStateReached() const
{
    return FStateReached;
}

void TDeviceFunctions::OnScannerState(int state)
{
    FLastScannerState = state;
    if (FWaitState == 1 && state == FAwaitedState)
        FWaitState = 2;
    CheckWait();
}

void TDeviceFunctions::OnSweepEnd()
{
    if (FOperationPending) {
        FOperationPending = false;
        if (FOpcArmed)
            Opc();
    }
    CheckWait();
}

void TDeviceFunctions::InterruptPendingTrigger()
{
    if (!FOperationPending) {
        // A restart or a lost link may also end a state wait.
        CheckWait();
        return;
    }
    PushError(ScpiCode::TriggerInterrupted);
    OnSweepEnd();
}

void TDeviceFunctions::Opc()
{
    if (FOperationPending) {
        SetEventStatus(FEventStatus & ~0x01);
        FOpcArmed = true;
    } else {
        SetEventStatus(FEventStatus | 0x01);
        FOpcArmed = false;
    }
}

// ---- common and STATus commands -------------------------------------------

bool TDeviceFunctions::ReadByteMask(const ScpiParam &p, std::uint8_t &value)
{
    std::uint32_t v = 0;
    if (ScpiGetUnsigned(p, v) != 0 || v > 255) {
        ReportError(ScpiCode::DataOutOfRange);
        return false;
    }
    value = static_cast<std::uint8_t>(v);
    return true;
}

void TDeviceFunctions::Cls()
{
    ClearErrorQueue();
    if (FGpib)
        FGpib->ClearStatusEvents();
    SetEventStatus(0);
    SetStatusByte(0);
}

void TDeviceFunctions::Common(int which, const TScpiCommand &command)
{
    std::uint8_t mask = 0;
    switch (which) {
    case CommonCls:
        Cls();
        break;
    case CommonEseSet:
        if (ReadByteMask(command.Params[0], mask))
            SetEventStatusEnable(mask);
        break;
    case CommonEseQuery:
        AppendUnsigned(FEventStatusEnable);
        break;
    case CommonEsrQuery:
        AppendUnsigned(FEventStatus);
        SetEventStatus(0);
        break;
    case CommonIdn:
        AppendText(FHost.Identification().c_str());
        break;
    case CommonOpc:
        Opc();
        break;
    case CommonRst:
        FHost.Preset();
        break;
    case CommonSreSet:
        if (ReadByteMask(command.Params[0], mask))
            SetServiceRequestEnable(mask);
        break;
    case CommonSreQuery:
        AppendUnsigned(FServiceRequestEnable);
        break;
    case CommonStbQuery:
        AppendUnsigned(FStatusByte);
        break;
    case CommonTrg:
        // Without an instrument no sweep would start: refused, as TRIG is,
        // so that the trace from before is not taken for a new one.
        if (const TScanner *scanner = FHost.Scanner(); scanner && !scanner->IsConnected()) {
            ReportError(ScpiCode::TriggerIgnored);
            break;
        }
        if (FHost.TriggerSource() == 2)
            FHost.Trigger();
        break;
    default:
        ReportError(ScpiCode::Execution);
        break;
    }
}

void TDeviceFunctions::Status(int which, const TScpiCommand &command)
{
    if (which == StatusPreset) {
        if (!FGpib || !FGpib->StatusModelPresent())
            ReportError(ScpiCode::StatusReporting);
        else
            FGpib->PresetStatus();
        return;
    }
    const int reg = which / 10;
    const int op = which % 10;
    const bool channelRegister = reg >= 4;
    if (channelRegister) {
        if (const int code = SelectChannel(command.Suffixes[0])) {
            ReportError(code);
            return;
        }
    }
    TSCPIRegisters *r = nullptr;
    if (FGpib) {
        switch (reg) {
        case 0:
            r = FGpib->OperationRegister();
            break;
        case 1:
            r = FGpib->QuestionableRegister();
            break;
        case 2:
            r = FGpib->QuestionableLimitRegister();
            break;
        case 3:
            r = FGpib->QuestionableRippleRegister();
            break;
        case 4:
            r = FGpib->LimitChannelRegister(FChannel);
            break;
        default:
            r = FGpib->RippleChannelRegister(FChannel);
            break;
        }
    }
    if (!r) {
        // The limit register of a channel answers 0 for its events and
        // conditions and ignores its enable without a status model.
        if (reg == 4 && (op == StatusEventQuery || op == StatusConditionQuery))
            AppendInt(0);
        else if (!(reg == 4 && op == StatusEnable))
            ReportError(ScpiCode::StatusReporting);
        return;
    }
    auto answer = [this](std::uint16_t v) { AppendInt(static_cast<std::int16_t>(v)); };
    std::int32_t value = 0;
    switch (op) {
    case StatusEventQuery:
        answer(r->Event());
        break;
    case StatusConditionQuery:
        answer(r->Condition());
        break;
    case StatusEnableQuery:
        answer(r->Enable());
        break;
    case StatusNegativeQuery:
        answer(r->NegativeFilter());
        break;
    case StatusPositiveQuery:
        answer(r->PositiveFilter());
        break;
    default:
        if (const int code = ScpiGetInteger(command.Params[0], value)) {
            ReportError(code);
            return;
        }
        if (op == StatusEnable)
            r->SetEnable(static_cast<std::uint16_t>(value));
        else if (op == StatusNegative)
            r->SetNegativeFilter(static_cast<std::uint16_t>(value));
        else
            r->SetPositiveFilter(static_cast<std::uint16_t>(value));
        break;
    }
}

// ---- output -------------------------------------------------------------

void TDeviceFunctions::SendReply()
{
    // Messages wait for the previous reply, so nothing is unsent here; were
    // it otherwise, the new reply queues behind the rest instead of cutting it.
    FSend.erase(0, FSendPosition);
    FSendPosition = 0;
    // A data answer is megabytes: it changes hands instead of being copied.
    if (FSend.empty())
        FSend.swap(FReply);
    else
        FSend += FReply;
    FReply.clear();
    SendPending();
}

void TDeviceFunctions::SendPending()
{
    while (FSendPosition < FSend.size() && !FClosing) {
        const long n =
            static_cast<long>(std::min<std::size_t>(SendChunk, FSend.size() - FSendPosition));
        const long taken = FClient.Write(FSend.data() + FSendPosition, n);
        if (taken < 1)
            return;
        FSendPosition += static_cast<std::size_t>(std::min(taken, n));
    }
    if (FSendPosition < FSend.size())
        return;
    FSend.clear();
    FSendPosition = 0;
    // The messages that waited for this reply go on (from inside a running
    // message this does nothing: that message goes on by itself).
    if (!FMessages.empty() && !FClosing)
        ProcessMessages();
    else if (!FClosing && !HasWork())
        FClient.WorkDone();
}

std::size_t TDeviceFunctions::FreeRoom() const
{
    const std::size_t used = FReply.size() + 1; // one byte kept for the line feed
    return used >= FLimit ? 0 : FLimit - used;
}

bool TDeviceFunctions::Room(std::size_t bytes, bool strictlyMore)
{
    const std::size_t room = FreeRoom();
    return strictlyMore ? room > bytes : room >= bytes;
}

bool TDeviceFunctions::BeginSizedItem(std::size_t bytes, bool strictlyMore)
{
    BeginReplyItem();
    if (!Room(bytes, strictlyMore)) {
        PushError(ScpiCode::QueryTruncated);
        return false;
    }
    return true;
}

bool TDeviceFunctions::BeginList(bool empty)
{
    if (empty) {
        PushError(ScpiCode::QueryIgnored);
        return false;
    }
    BeginReplyItem();
    return true;
}

void TDeviceFunctions::BeginReplyItem()
{
    if (FReplyItems > 0 && Room(1, false))
        FReply += ';';
    ++FReplyItems;
}

void TDeviceFunctions::AppendBool(bool value)
{
    if (BeginSizedItem(1, false))
        FReply += value ? '1' : '0';
}

void TDeviceFunctions::AppendUnsigned(std::uint32_t value)
{
    AppendWhole(value);
}

void TDeviceFunctions::AppendInt(std::int32_t value)
{
    AppendWhole(value);
}

// Both 32-bit kinds take at most 11 characters ("-2147483648").
void TDeviceFunctions::AppendWhole(std::int64_t value)
{
    if (!BeginSizedItem(10, true))
        return;
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    FReply.append(text, r.ptr);
}

void TDeviceFunctions::AppendReal(double value)
{
    if (!BeginSizedItem(17, true))
        return;
    char text[40];
    FReply.append(text, FormatReal(value, text));
}

void TDeviceFunctions::AppendRealList(const std::vector<double> &values)
{
    if (!BeginList(values.empty()))
        return;
    // Written in place: each value needs at most 17 characters and its
    // comma, and 19 must be free before it is written.
    const std::size_t at = FReply.size();
    const std::size_t most = FLimit > 1 ? FLimit - 1 : 0; // the line feed's byte kept
    FReply.resize(at + values.size() * 18 + 32);
    char *const base = FReply.data();
    char *p = base + at;
    for (double v : values) {
        const std::size_t used = static_cast<std::size_t>(p - base);
        if (used > most || most - used < 19) {
            FReply.resize(used);
            PushError(ScpiCode::QueryTruncated);
            return; // a cut list keeps its last comma
        }
        p += FormatReal(v, p);
        *p++ = ',';
    }
    FReply.resize(static_cast<std::size_t>(p - base) - 1);
}

void TDeviceFunctions::AppendIntList(const std::vector<int> &values)
{
    AppendWholeList(values, 10, true);
}

void TDeviceFunctions::AppendByteList(const std::vector<std::uint8_t> &values)
{
    AppendWholeList(values, 5, false);
}

// Each number with its comma must find room (as Room counts it) before it is
// written; a cut list keeps its last comma.
template <class TWhole>
void TDeviceFunctions::AppendWholeList(const std::vector<TWhole> &values, std::size_t room,
                                       bool strictlyMore)
{
    if (!BeginList(values.empty()))
        return;
    char text[16];
    for (TWhole v : values) {
        if (!Room(room, strictlyMore)) {
            PushError(ScpiCode::QueryTruncated);
            return;
        }
        auto r = std::to_chars(text, text + 15, +v);
        *r.ptr++ = ',';
        FReply.append(text, r.ptr);
    }
    FReply.pop_back();
}

void TDeviceFunctions::AppendDataBlock(const std::vector<double> &values)
{
    if (DataFormat == 0) {
        AppendRealList(values);
        return;
    }
    if (!BeginList(values.empty()))
        return;
    const std::size_t size = DataFormat == 1 ? 8 : 4;
    const std::size_t room = FreeRoom();
    std::size_t count = values.size();
    const std::size_t fits = room > 10 ? (room - 10) / size : 0;
    if (fits < count) {
        PushError(ScpiCode::QueryTruncated);
        count = fits;
    }
    if (room < 10)
        return;
    char head[16];
    head[0] = '#';
    head[1] = '8';
    std::size_t digits = count * size;
    for (int i = 9; i >= 2; --i) {
        head[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    FReply.append(head, 10);
    const std::size_t at = FReply.size();
    FReply.resize(at + count * size);
    char *out = FReply.data() + at;
    const bool bigEndian = ByteOrder == 0;
    for (std::size_t k = 0; k < count; ++k) {
        unsigned char raw[8];
        if (size == 8) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[k]);
            for (int b = 0; b < 8; ++b)
                raw[bigEndian ? b : 7 - b] = static_cast<unsigned char>(bits >> (56 - 8 * b));
        } else {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(values[k]));
            for (int b = 0; b < 4; ++b)
                raw[bigEndian ? b : 3 - b] = static_cast<unsigned char>(bits >> (24 - 8 * b));
        }
        std::memcpy(out + k * size, raw, size);
    }
}

void TDeviceFunctions::AppendString(const std::string &text)
{
    if (!BeginList(text.empty()))
        return;
    const std::size_t room = FreeRoom();
    if (text.size() > room) {
        FReply.append(text, 0, room);
        PushError(ScpiCode::QueryTruncated);
        return;
    }
    FReply += text;
}

std::size_t TDeviceFunctions::ReplyRoom() const
{
    // The separator of a further item and the line feed are kept back.
    const std::size_t used = FReply.size() + 1 + (FReplyItems > 0 ? 1 : 0);
    return used >= FLimit ? 0 : FLimit - used;
}

void TDeviceFunctions::AppendRawItem(const std::string &bytes)
{
    BeginReplyItem();
    FReply += bytes;
}

void TDeviceFunctions::AppendText(const char *text)
{
    AppendString(text ? std::string(text) : std::string());
}

// ---- errors and status --------------------------------------------------

void TDeviceFunctions::PushError(int code, const std::string &text)
{
    const TScpiError e = TranslateScpiError(code);
    SetEventStatus(FEventStatus | e.EventBit);
    ++FErrorsPushed;
    if (FErrors.size() < 100)
        FErrors.emplace_back(e.Number, text.empty() ? std::string(e.Text) : text);
    else if (FErrors.size() == 100)
        FErrors.emplace_back(-350, "Error queue overflow");
    else
        return;
    SetStatusBits(0x04);
}

void TDeviceFunctions::ReportError(int code, const std::string &text)
{
    if (code != 0)
        FLastError = code;
    PushError(NormalizeScpiErrorCode(FLastError), text);
}

void TDeviceFunctions::ClearErrorQueue()
{
    FErrors.clear();
    ClearStatusBits(0x04);
}

void TDeviceFunctions::SystErrQuery()
{
    if (FErrors.empty()) {
        AppendText("0,\"No error\"");
        return;
    }
    const std::pair<int, std::string> e = std::move(FErrors.front());
    FErrors.pop_front();
    AppendString(std::to_string(e.first) + ",\"" + QueueText(e.second) + "\"");
    if (FErrors.empty())
        ClearStatusBits(0x04);
}

void TDeviceFunctions::SetStatusByte(std::uint8_t value)
{
    value &= static_cast<std::uint8_t>(~0x40);
    if (value == (FStatusByte & ~0x40))
        return;
    FStatusByte = static_cast<std::uint8_t>(value | ((value & FServiceRequestEnable) ? 0x40 : 0));
}

void TDeviceFunctions::SetServiceRequestEnable(std::uint8_t value)
{
    value &= static_cast<std::uint8_t>(~0x40);
    if (value == FServiceRequestEnable)
        return;
    FServiceRequestEnable = value;
    const std::uint8_t bits = FStatusByte & static_cast<std::uint8_t>(~0x40);
    FStatusByte = static_cast<std::uint8_t>(bits | ((bits & value) ? 0x40 : 0));
}

void TDeviceFunctions::SetEventStatus(std::uint8_t value)
{
    SetEventRegister(FEventStatus, value);
}

void TDeviceFunctions::SetEventStatusEnable(std::uint8_t value)
{
    SetEventRegister(FEventStatusEnable, value);
}

// The event status and its enable mask together make the summary bit 0x20
// of the status byte, which follows either of them.
void TDeviceFunctions::SetEventRegister(std::uint8_t &reg, std::uint8_t value)
{
    if (value == reg)
        return;
    const bool before = (FEventStatus & FEventStatusEnable) != 0;
    reg = value;
    const bool after = (FEventStatus & FEventStatusEnable) != 0;
    if (before != after)
        SetStatusByte(after ? (FStatusByte | 0x20) : (FStatusByte & ~0x20));
}

// ---- selectors and readers ----------------------------------------------

int TDeviceFunctions::SelectChannel(unsigned suffix)
{
    return SelectIndex(suffix, static_cast<unsigned>(FHost.ChannelCount()),
                       ScpiCode::InvalidChannel, FChannel);
}

int TDeviceFunctions::SelectTrace(unsigned suffix)
{
    if (FChannel < 0 || FChannel >= FHost.ChannelCount())
        return ScpiCode::InvalidTrace;
    return SelectIndex(suffix, static_cast<unsigned>(FHost.TraceCount(FChannel)),
                       ScpiCode::InvalidTrace, FTrace);
}

int TDeviceFunctions::SelectMarker(unsigned suffix)
{
    return SelectIndex(suffix, 16, ScpiCode::InvalidMarker, FMarker);
}

int TDeviceFunctions::SelectPortOf2(unsigned suffix)
{
    return SelectIndex(suffix, 2, ScpiCode::SuffixRange, FPort2);
}

int TDeviceFunctions::SelectPortOf4(unsigned suffix)
{
    return SelectIndex(suffix, 4, ScpiCode::SuffixRange, FPort4);
}

bool TDeviceFunctions::SelectSuffixes(const TScpiRow &row, const unsigned suffixes[3])
{
    // A trace without a channel suffix belongs to the active channel.
    FChannel = FHost.ActiveChannel();
    for (int i = 0; i < row.SuffixCount && i < 3; ++i) {
        int code = 0;
        switch (row.Roles[i]) {
        case TScpiRole::Channel:
            code = SelectChannel(suffixes[i]);
            break;
        case TScpiRole::Trace:
            code = SelectTrace(suffixes[i]);
            break;
        case TScpiRole::Marker:
            code = SelectMarker(suffixes[i]);
            break;
        case TScpiRole::Port2:
            code = SelectPortOf2(suffixes[i]);
            break;
        case TScpiRole::Port4:
            code = SelectPortOf4(suffixes[i]);
            break;
        case TScpiRole::Any:
            break;
        }
        if (code) {
            ReportError(code);
            return false;
        }
    }
    return true;
}

bool TDeviceFunctions::ReadInteger(const ScpiParam &p, std::int32_t &value)
{
    return Reported(*this, ScpiGetInteger(p, value));
}

bool TDeviceFunctions::ReadReal(const ScpiParam &p, double &value)
{
    if (p.Kind != KindNumber && p.Kind != KindChoice) {
        ReportError(ScpiCode::DataType);
        return false;
    }
    value = GetNumberParameter(p);
    return true;
}

bool TDeviceFunctions::ReadBoolean(const ScpiParam &p, bool &value)
{
    return Reported(*this, ScpiGetBoolean(p, value));
}

bool TDeviceFunctions::ReadChoiceText(const ScpiParam &p, std::string &text)
{
    return Reported(*this, ScpiGetChoiceText(p, text, 999));
}

bool TDeviceFunctions::ReadString(const ScpiParam &p, std::string &text)
{
    std::string_view view;
    if (!Reported(*this, StringText(p, view))) {
        text.clear();
        return false;
    }
    text.assign(view);
    return true;
}

bool TDeviceFunctions::ReadRealList(const ScpiParam &p, std::vector<double> &values)
{
    std::string_view view;
    if (!Reported(*this, StringText(p, view))) {
        values.clear();
        return false;
    }
    ReadNumberList(view.data(), view.size(), values);
    return true;
}
