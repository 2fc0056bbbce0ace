// One SCPI client's connection: it collects the client's bytes, cuts them
// into messages at line feeds, runs each message command by command through
// the parser and the rows' handlers, collects the answers of one message
// into one reply line and sends it. It owns the client's status byte, its
// standard event status, the error queue, the data format of data answers
// and the client's waits. A message starts only once the previous reply has
// gone to the client in full; until then later input is queued (within the
// input buffer; beyond it the client is not read).
//
// Waits never nest an event loop: a command that has to wait (for the end
// of a single sweep, a scanner state, a record) suspends its connection.
// Later input is queued, the reply built so far is kept, and the event that
// ends the wait resumes the message where it stopped. While any connection's
// handler runs (even one whose program function processes events), other
// connections' messages wait until it has returned.
//
// A long batch is served in turns (see TScpiClient): after its turn the
// connection stops between two commands and goes on, in order, when the
// client resumes it, so that other clients and the event loop are not held
// up behind it. While the instrument settles after a (re)connection, a
// command that needs the instrument suspends the connection until it has
// settled; the connection's own status, its errors and "*IDN?" are served
// meanwhile.
//
// Everything runs on the main thread.

#pragma once

#include "ScpiErrors.h"
#include "ScpiHost.h"
#include "ScpiParser.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TGPIB;
class TSCPIRegisters;

class TDeviceFunctions
{
public:
    // The largest message and the largest reply, in bytes.
    static constexpr std::size_t BufferLimit = 20000000;

    // bufferLimit below BufferLimit is for tests of the limits.
    TDeviceFunctions(TScpiClient &client, TScpiHost &host, std::size_t bufferLimit = BufferLimit);
    ~TDeviceFunctions();
    TDeviceFunctions(const TDeviceFunctions &) = delete;
    TDeviceFunctions &operator=(const TDeviceFunctions &) = delete;

    // Driven by the socket server.
    void Receive();     // the client is readable
    void SendPending(); // the client is writable
    // The connection's next turn, after one that ended with the client's
    // TurnOver: goes on where that turn stopped.
    void Resume();
    // The client is gone or the server stops: ends a wait, executes and
    // sends nothing more. The object may be deleted once IsBusy() is false.
    void Close();
    bool IsBusy() const { return FBusy; }
    bool IsSuspended() const { return FSuspended; }
    // Complete messages wait, run or are suspended, or a reply is not yet
    // handed to the client in full. Bytes of a message without its line
    // feed are no work.
    bool HasWork() const
    {
        return FBusy || FSuspended || FYielded || !FMessages.empty() || ReplyUnsent();
    }
    // Part of a reply has gone to the client and the rest has not: closing
    // now would leave the client a cut reply.
    bool ReplyUnderway() const { return FSendPosition > 0 && ReplyUnsent(); }
    // What its input and reply buffers hold reserved, in bytes.
    std::size_t BufferBytes() const
    {
        return FIn.capacity() + FReply.capacity() + FSend.capacity();
    }
    void SetStatusBits(std::uint8_t mask) { SetStatusByte(FStatusByte | mask); }
    void ClearStatusBits(std::uint8_t mask) { SetStatusByte(FStatusByte & ~mask); }

    // Events of the sweep engine.
    void OnScannerState(int state);
    void OnSweepEnd();
    void InterruptPendingTrigger();
    // A single sweep started by this client (set by the trigger commands).
    void SetOperationPending() { FOperationPending = true; }
    bool OperationPending() const { return FOperationPending; }
    // Re-checks a suspended wait whose condition another event changed (a
    // record arrived, a time-out ran out); resumes when it holds.
    void CheckWait();
    // Waits for the busy instrument (settling or waited on), which is busy
    // still.
    bool HeldForInstrument() const;

    // Selectors: the 1-based suffix into the stored 0-based index; 0 or the
    // internal code.
    int SelectChannel(unsigned suffix);
    int SelectTrace(unsigned suffix);
    int SelectMarker(unsigned suffix);
    int SelectPortOf2(unsigned suffix);
    int SelectPortOf4(unsigned suffix);
    // The row's suffixes by their roles, in order; reports the first failure.
    bool SelectSuffixes(const TScpiRow &row, const unsigned suffixes[3]);
    int Channel() const { return FChannel; }
    int Trace() const { return FTrace; }
    int Marker() const { return FMarker; }
    int PortOf2() const { return FPort2; }
    int PortOf4() const { return FPort4; }
    TScpiHost &Host() const { return FHost; }

    // Reply writers; each begins a reply item.
    void BeginReplyItem();
    void AppendBool(bool value);
    void AppendUnsigned(std::uint32_t value);
    void AppendInt(std::int32_t value);
    void AppendReal(double value);
    void AppendRealList(const std::vector<double> &values);
    void AppendIntList(const std::vector<int> &values);
    void AppendByteList(const std::vector<std::uint8_t> &values);
    void AppendDataBlock(const std::vector<double> &values);
    void AppendString(const std::string &text);
    void AppendText(const char *text);
    // Bytes a reply item can still take; an item built to fit it goes in
    // whole with AppendRawItem.
    std::size_t ReplyRoom() const;
    void AppendRawItem(const std::string &bytes);

    // Readers of parameters; on failure they report the code and return
    // false.
    bool ReadInteger(const ScpiParam &p, std::int32_t &value);
    bool ReadReal(const ScpiParam &p, double &value);
    bool ReadBoolean(const ScpiParam &p, bool &value);
    bool ReadChoiceText(const ScpiParam &p, std::string &text);
    bool ReadString(const ScpiParam &p, std::string &text);
    bool ReadRealList(const ScpiParam &p, std::vector<double> &values);

    // No access restriction exists.
    bool CommandAllowed() const { return true; }

    // Errors. PushError queues the code's entry (with text in place of the
    // table's text when given); ReportError reports the failure of the
    // running command.
    void PushError(int code, const std::string &text = {});
    void ReportError(int code, const std::string &text = {});
    void ClearErrorQueue();
    void SystErrQuery();
    std::size_t ErrorCount() const { return FErrors.size(); }
    int LastError() const { return FLastError; }

    // Status registers of this client.
    void SetStatusByte(std::uint8_t value);
    void SetServiceRequestEnable(std::uint8_t value);
    void SetEventStatus(std::uint8_t value);
    void SetEventStatusEnable(std::uint8_t value);
    std::uint8_t StatusByte() const { return FStatusByte; }
    std::uint8_t ServiceRequestEnable() const { return FServiceRequestEnable; }
    std::uint8_t EventStatus() const { return FEventStatus; }
    std::uint8_t EventStatusEnable() const { return FEventStatusEnable; }

    // The status model shared by all clients (set by TGPIB::AddConnection);
    // null: STATus commands report 302.
    void SetStatusModel(TGPIB *gpib) { FGpib = gpib; }
    TGPIB *StatusModel() const { return FGpib; }

    // The common commands and the STATus registers, by the row's argument.
    void Common(int which, const TScpiCommand &command);
    void Status(int which, const TScpiCommand &command);
    void Cls();

    // "*OPC": with a pending operation arms operation-complete, otherwise
    // sets it.
    void Opc();

    // Waits. Wai suspends the connection while an operation of this client
    // is pending, then calls then (with true when the wait was aborted).
    void Wai(std::function<void(bool aborted)> then = {});
    // The scanner-state wait: ends at once when the last state the scanner
    // reported is state; otherwise suspends until it reports state, or until
    // lost() holds (then is then told whether the state was reached through
    // ScannerStateReached).
    void WaitForScannerState(int state, std::function<void(bool aborted)> then = {},
                             std::function<bool()> lost = {});
    bool ScannerStateReached() const;
    // The general form: suspends until done() holds.
    void Suspend(std::function<bool()> done, std::function<void(bool aborted)> then);

    // A handler that takes the place of one row's own while it is set
    // (null: none), or of every row's when row is null. Tests plug one in to
    // reach the connection's handling of failures, answers and waits; the
    // parser's benchmark, to time parsing and dispatch alone.
    using TRowHandler = void (*)(TDeviceFunctions &connection, const TScpiRow &row,
                                 const TScpiCommand &command);
    static void SetRowHandler(const TScpiRow *row, TRowHandler handler);

    // The reply being built (for diagnostics and tests).
    const std::string &ReplyText() const { return FReply; }

    // Data answers: 0 ASCii, 1 REAL, 2 REAL32; byte order 0 NORMal, 1 SWAPped.
    int DataFormat = 0;
    int ByteOrder = 0;

    // Scratch storage of the data handlers.
    std::vector<double> Work1, Work2;

private:
    void ProcessMessages();
    void RunMessages();
    // The instrument settles after a new link, or the main thread waits on
    // it: commands that reach it wait.
    bool InstrumentBusy() const;
    // Runs the commands of the current message from its saved cursor.
    void ExecuteMessage();
    void Dispatch(const TScpiCommand &command);
    void FinishWait(bool aborted);
    void SendReply();
    bool ReplyUnsent() const { return FSendPosition < FSend.size(); }
    // Free bytes of the reply, the line feed's byte kept back.
    std::size_t FreeRoom() const;
    bool Room(std::size_t bytes, bool strictlyMore);
    // Opens a reply item that needs room for bytes (as Room counts it);
    // without that room the reply is reported cut and nothing is opened.
    bool BeginSizedItem(std::size_t bytes, bool strictlyMore);
    // An empty list or text is no reply: the query is reported ignored.
    // Otherwise opens the item.
    bool BeginList(bool empty);
    void AppendWhole(std::int64_t value);
    template <class TWhole>
    void AppendWholeList(const std::vector<TWhole> &values, std::size_t room, bool strictlyMore);
    void MakeRoom();
    void ScanNewBytes(std::size_t from);
    void DeferUntilHandlersReturn();
    // "*ESE"/"*SRE": 0..255, else 222.
    bool ReadByteMask(const ScpiParam &p, std::uint8_t &value);
    void SetEventRegister(std::uint8_t &reg, std::uint8_t value);

    TScpiClient &FClient;
    TScpiHost &FHost;
    const std::size_t FLimit;

    bool FBusy = false;
    bool FClosing = false;
    bool FReadDeferred = false;
    bool FYielded = false;    // the turn ended; Resume goes on
    bool FDiscarding = false; // dropping an over-long message up to its line feed

    // Input: received bytes, messages as [start, end) offsets.
    std::vector<char> FIn;
    std::size_t FFill = 0;
    std::size_t FParse = 0; // start of the message being collected
    std::deque<std::pair<std::size_t, std::size_t>> FMessages;

    // The message being executed.
    bool FMessageActive = false;
    std::size_t FCursor = 0;
    bool FFirst = true;
    TScpiParserState FParser;

    // Output: the reply being built, the one being sent.
    std::string FReply;
    std::uint32_t FReplyItems = 0;
    std::string FSend;
    std::size_t FSendPosition = 0;

    // Waits.
    bool FSuspended = false;
    bool FSuspendedQuery = false;
    std::uint32_t FSuspendedItems = 0;
    std::uint64_t FSuspendedErrors = 0;
    std::function<bool()> FWaitDone;
    std::function<void(bool)> FWaitThen;
    int FWaitState = 0; // scanner-state wait: 0 idle, 1 waiting, 2 reached
    int FAwaitedState = 0;
    int FLastScannerState = 0;
    bool FStateReached = false;
    bool FOperationPending = false;
    bool FOpcArmed = false;
    bool FWaitAborted = false;
    bool FHeldForInstrument = false; // the wait is InstrumentBusy's end

    std::uint8_t FStatusByte = 0;
    std::uint8_t FServiceRequestEnable = 0;
    std::uint8_t FEventStatus = 0;
    std::uint8_t FEventStatusEnable = 0;

    std::deque<std::pair<int, std::string>> FErrors;
    std::uint64_t FErrorsPushed = 0; // also those dropped by a full queue
    int FLastError = 0;

    TGPIB *FGpib = nullptr;

    int FChannel = 0, FTrace = 0, FMarker = 0, FPort2 = 0, FPort4 = 0;
};
