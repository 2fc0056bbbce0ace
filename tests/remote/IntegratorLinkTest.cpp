// The second-analyzer link connected through its test switch to a scripted
// peer on a loopback socket behind the VISA layer: the lines it sends and
// the answers it takes, VISA failures turned into the last error, and the
// peer's state and data handed over through the link's window.

#include "IntegratorUnit.h"

#include "EventPump.h"
#include "Exceptions.h"
#include "FakeScpiMeter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// A link and its scripted peer, not yet connected, so that a test can still set replies, the
// resource name or an init script before Connect(). The callbacks capture this, so the object has
// to stay where it was built.
struct TPeerLink {
    TPeerLink()
    {
        // Set before the link is created, so that a home folder looked up by the link from then on
        // is the temporary one.
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Link = std::make_unique<TIntegrator>();
        Link->ResourceName = QString::fromStdString(Peer.Resource());
        Link->VisaTimeout = 2000;
        Link->OnStateChange = [this] { ++StateChanges; };
        Link->OnError = [this](int state) { ErrorStates.push_back(state); };
    }
    QTemporaryDir Home;
    TFakeScpiMeter Peer;
    std::unique_ptr<TIntegrator> Link;
    int StateChanges = 0;
    std::vector<int> ErrorStates;
};

// "tag n1 n2 ...", built piece by piece.
std::string CallText(const char *tag, std::initializer_list<int> numbers)
{
    // Joins with single spaces: "updated" with {1, 2, 3} gives "updated 1 2 3". The expected lists
    // in the tests rely on this exact form.
    std::string text(tag);
    for (int n : numbers) {
        text += ' ';
        text += std::to_string(n);
    }
    return text;
}

// The channels a test gives the link: each call is written down.
struct TRecordedChannels : TIntegratorChannels {
    int Channels = 2;
    // A value of -1 means that no channel is maximized.
    int Maximized = -1;
    bool Refuse = false;
    std::vector<std::string> Calls;
    std::vector<double> LastMHz;

    int Count() const override { return Channels; }
    int MaximizedChannel() const override { return Maximized; }
    // Only the channel goes into Calls. The frequencies are kept apart in LastMHz, where a test
    // can compare them as numbers.
    void SetPointFrequencies(int channel, const std::vector<double> &mhz) override
    {
        Calls.push_back(CallText("freq", {channel}));
        LastMHz = mhz;
    }
    void StoreReadings(int channel, const TIntegratorSlot &slot) override
    {
        // Throws before the call is written down, so a refused run leaves no "readings" entry in
        // the list.
        if (Refuse)
            throw EAbort(QStringLiteral("Parameter error"), 220);
        Calls.push_back(CallText("readings", {channel, int(slot.ReadingB.size())}));
    }
    void StoreTraces(int channel, const TIntegratorSlot &slot) override
    {
        Calls.push_back(CallText("traces", {channel, slot.TraceCount}));
    }
    // The suffix " done" marks a completed sweep and is added to the entry just written.
    void PointsUpdated(int channel, int first, int count, bool complete) override
    {
        Calls.push_back(CallText("updated", {channel, first, count}));
        if (complete)
            Calls.back() += " done";
    }
    void RefreshTraces(int channel) override { Calls.push_back(CallText("refresh", {channel})); }
};

} // namespace

TEST(IntegratorLink, SendsCommandsAndQueriesAsLines)
{
    TPeerLink f;
    f.Peer.SetReply("SYST:ERR?", "0,\"No error\"");
    f.Peer.SetReply("*IDN?", "VORM,Peer,00001234,1.0");
    // The script runs inside Connect(), so it and the peer's replies have to be set before. An
    // entry that ends in a question mark is sent as a query, and its answer appears in the log.
    f.Link->InitScript = {QStringLiteral("*CLS"), QStringLiteral("SYST:ERR?")};
    ASSERT_TRUE(f.Link->Connect());
    EXPECT_TRUE(f.Link->IsConnected());
    EXPECT_EQ(f.StateChanges, 1);

    // The header has 16 characters, with 60 digits 76 in all. The peer gets the full text, while
    // the log keeps the first 64 and adds " ...".
    const QString longCommand = QStringLiteral(":SENS:SEGM:DATA ") + QString(60, QLatin1Char('1'));
    f.Link->SendCommand(longCommand);
    // An empty command is neither sent nor logged. The two lines of the wrong kind, *OPC? as a
    // command and *RST as a query, are logged but not sent, which is why the log has eight entries
    // and the peer only four lines.
    f.Link->SendCommand(QString());
    f.Link->SendCommand(QStringLiteral("*OPC?")); // a query is not written as a command
    EXPECT_EQ(f.Link->Query(QStringLiteral("*IDN?")), "VORM,Peer,00001234,1.0");
    EXPECT_EQ(f.Link->Query(QStringLiteral("*RST")), QString()); // not a query: nothing sent
    EXPECT_EQ(f.Link->LastErrorCode, 0);

    // The lines travel through a socket and may arrive after the calls have returned, so the test
    // waits for the count before comparing.
    EXPECT_EQ(f.Peer.WaitForLines(4),
              (std::vector<std::string>{"*CLS", "SYST:ERR?", longCommand.toStdString(), "*IDN?"}));
    EXPECT_EQ(f.Link->Messages,
              (QStringList{QStringLiteral("*CLS"), QStringLiteral("SYST:ERR?"),
                           QStringLiteral("0,\"No error\""), longCommand.left(64) + QStringLiteral(" ..."),
                           QStringLiteral("*OPC?"), QStringLiteral("*IDN?"),
                           QStringLiteral("VORM,Peer,00001234,1.0"), QStringLiteral("*RST")}));

    f.Link->Stop();
    EXPECT_FALSE(f.Link->IsConnected());
    EXPECT_EQ(f.StateChanges, 2);
    f.Link->SendCommand(QStringLiteral(":SERV:PORT:DAC 1"));
    EXPECT_EQ(f.Link->Query(QStringLiteral("*IDN?")), QString());
    // Still the four lines from before: after Stop() neither the command nor the query reaches the
    // peer.
    EXPECT_EQ(f.Peer.Lines().size(), 4u);
}

TEST(IntegratorLink, VisaFailuresBecomeTheLastError)
{
    TPeerLink f;
    // Nothing is expected to listen on port 1 of the loopback address, so connecting fails. That
    // is reported by the result and the last error, without a state change.
    f.Link->ResourceName = QStringLiteral("TCPIP0::127.0.0.1::1::SOCKET");
    EXPECT_FALSE(f.Link->Connect());
    EXPECT_FALSE(f.Link->IsConnected());
    EXPECT_NE(f.Link->LastErrorCode, 0);
    EXPECT_EQ(f.StateChanges, 0);

    f.Link->ResourceName = QString::fromStdString(f.Peer.Resource());
    ASSERT_TRUE(f.Link->Connect());
    // The peer drops the connection when this line arrives. Query() does not throw then; it
    // returns an empty string and leaves the cause in the last error.
    f.Peer.SetDropOn("*IDN?");
    EXPECT_EQ(f.Link->Query(QStringLiteral("*IDN?")), QString());
    // The failure reaches the main thread as a queued link-error message.
    ASSERT_TRUE(PumpUntil([&] { return !f.ErrorStates.empty(); }, 5000));
    EXPECT_EQ(f.ErrorStates, std::vector<int>{0});
    EXPECT_NE(f.Link->LastErrorCode, 0);
    // Logged like every entry: cut at 64 characters.
    EXPECT_EQ(f.Link->Messages.last().left(64), f.Link->LastErrorText().left(64));
    // The error text starts with the number, a comma and a quote, the form of a SCPI error entry.
    EXPECT_TRUE(f.Link->LastErrorText().startsWith(QString::number(f.Link->LastErrorCode) + ",\""));
    // The shared block may be touched by another thread, so even this single flag is read under
    // its lock. A failed link is left paused.
    const std::lock_guard<std::mutex> lock(f.Link->Shared.Lock);
    EXPECT_TRUE(f.Link->Shared.Paused);
}

TEST(IntegratorLink, PeerStateIsTakenOnChangeOnly)
{
    TPeerLink f;
    ASSERT_TRUE(f.Link->Connect());
    // Connecting has already counted one change, so counting starts again here.
    f.StateChanges = 0;
    // Plays the part of the peer: fills the shared block, posts the message and lets the event
    // loop deliver it. The inner block releases the lock first, because the delivery runs on this
    // thread and a handler that took the same std::mutex would hang.
    const auto post = [&](std::uint8_t state, double value) {
        {
            const std::lock_guard<std::mutex> lock(f.Link->Shared.Lock);
            f.Link->Shared.PeerState = state;
            f.Link->Shared.PeerDouble = value;
            // The first byte carries the value as a marker, which shows at which post the record
            // was copied.
            f.Link->Shared.StatusRecord[0] = std::uint8_t(value);
        }
        f.Link->Window()->Post(TIntegratorWindow::PeerStateChanged);
        QCoreApplication::processEvents();
    };
    struct TStep {
        std::uint8_t State;
        double Value;
        int Changes;
        bool Taken;
        std::uint8_t Record0;
    };
    // The record is copied once per run of a set state, when it first shows.
    const TStep steps[] = {{1, 7, 1, true, 7}, {1, 7, 1, true, 7}, {1, 9, 2, true, 7},
                           {0, 9, 3, false, 7}, {1, 3, 4, true, 3}};
    for (const TStep &step : steps) {
        post(step.State, step.Value);
        EXPECT_EQ(f.StateChanges, step.Changes) << int(step.Value);
        EXPECT_EQ(f.Link->StatusRecordTaken(), step.Taken) << int(step.Value);
        EXPECT_EQ(f.Link->StatusRecord()[0], step.Record0) << int(step.Value);
    }
    // Paused, or after Stop, the messages are ignored.
    f.Link->Pause();
    // State 0 differs from the 1 taken last, so this would count as a fifth change if the link
    // were not paused.
    post(0, 1);
    EXPECT_EQ(f.StateChanges, 4);
    f.Link->Resume();
    f.Link->Stop();
    // Reset after Stop(), since stopping a connected link reports a change of its own.
    f.StateChanges = 0;
    post(0, 2);
    EXPECT_EQ(f.StateChanges, 0);
}

TEST(IntegratorLink, PartialDataReachesTheChannels)
{
    struct TCase {
        const char *Name;
        bool ReceiverMode;
        bool Refuse;
        int Maximized;
        std::vector<std::string> Calls;
        std::vector<int> Reported;
    };
    // Storing for all channels comes before any of them is told to update. Channel 0 has no new
    // data and still gets "updated 0 0 0". A run that the channels refuse is swallowed: channel 1
    // is neither updated nor reported. With channel 0 maximized, channel 1 is stored and updated
    // but not reported, as it is not the one in view.
    const TCase cases[] = {
        {"receiver readings", true, false, -1,
         {"freq 0", "readings 1 3", "updated 0 0 0", "updated 1 2 3 done"}, {1}},
        {"trace data", false, false, -1, {"freq 0", "traces 1 2", "refresh 0", "refresh 1"}, {1}},
        {"run that does not fit", true, true, -1, {"freq 0", "updated 0 0 0"}, {}},
        {"maximized channel reported", true, false, 0,
         {"freq 0", "readings 1 3", "updated 0 0 0", "updated 1 2 3 done"}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TPeerLink f;
        TRecordedChannels channels;
        channels.Refuse = c.Refuse;
        channels.Maximized = c.Maximized;
        std::vector<int> reported;
        f.Link->Channels = &channels;
        f.Link->ReceiverMode = c.ReceiverMode;
        f.Link->OnData = [&](int channel) { reported.push_back(channel); };
        ASSERT_TRUE(f.Link->Connect());
        {
            const std::lock_guard<std::mutex> lock(f.Link->Shared.Lock);
            TIntegratorShared &shared = f.Link->Shared;
            // Three slots for a two-channel analyzer: the third is dropped.
            shared.ChannelCount = 3;
            // Frequencies cross the link in Hz and reach the channels in MHz: 1e6 and 2.5e9 arrive
            // as 1 and 2500.
            shared.Slots[0].FrequenciesHz = {1e6, 2.5e9};
            shared.Slots[0].NewFrequencies = true;
            // Slots 1 and 2 get the same contents, so a call for channel 2 in the list would show
            // that the extra slot was not dropped. PointCount and the size of ReadingB have to
            // agree.
            for (int i : {1, 2}) {
                TIntegratorSlot &slot = shared.Slots[std::size_t(i)];
                slot.NewData = true;
                slot.FirstPoint = 2;
                slot.PointCount = 3;
                slot.SweepComplete = true;
                slot.TraceCount = 2;
                slot.ReadingB.assign(3, {1, 0});
            }
            shared.Values[0] = 4.5;
        }
        // Posted after the block above has released the lock, for the handler runs inside
        // processEvents() on this thread.
        f.Link->Window()->Post(TIntegratorWindow::PartialData);
        QCoreApplication::processEvents();
        EXPECT_EQ(channels.Calls, c.Calls);
        EXPECT_EQ(channels.LastMHz, (std::vector<double>{1, 2500}));
        EXPECT_EQ(reported, c.Reported);
        EXPECT_EQ(f.Link->PeerValue(0), 4.5);
        const std::lock_guard<std::mutex> lock(f.Link->Shared.Lock);
        // Each slot is emptied, the dropped third and the refused one included, so old data is not
        // handed over again with the next message.
        for (const TIntegratorSlot &slot : f.Link->Shared.Slots) {
            EXPECT_FALSE(slot.NewData || slot.NewFrequencies);
            EXPECT_EQ(slot.PointCount, 0);
        }
    }
}

namespace
{

// This analyzer's side of the output-power calibration: two points, an
// ideal attenuator read back with a small penalty on the full-range codes.
struct TScriptedPowerSteps : TPortPowerSteps {
    // Counts from 1 like Code, so 0 means that no sweep fails.
    int FailSweepAt = 0;
    int Position = 0;
    int Code = 0;
    std::vector<double> Bandwidths;
    std::vector<std::string> Events;

    bool CalibrationRunning() override { return false; }
    bool ConnectPowerMeter() override { return true; }
    void Prepare() override { Events.emplace_back("prepare"); }
    int PointCount() override { return 2; }
    double PointMHz(int i) override { return 100.0 * (i + 1); }
    int StepPosition() override { return Position; }
    void SetReceiverB(int, std::complex<double>) override {}
    void PointsUpdated(int, int, bool) override {}
    // Moves Position on to the next point, which StepPosition() then reports. The result is false
    // for point 0 and true for point 1, the last of the two.
    bool MeasurePowerMeterPoint(int i, double &power) override
    {
        power = 1.0; // 0 dB reference
        Position = i + 1;
        return i == 1;
    }
    void Progress(const QString &, int, int) override {}
    void HideProgress() override {}
    void SetIfBandwidth(double hz) override { Bandwidths.push_back(hz); }
    void Wait(int) override {}
    // Each sweep belongs to the next code, so Code counts up from 1 along with the peer's
    // settings, and the caption has to name the same number. It has to advance before ReadingR()
    // is asked for that code.
    bool RunSweep(const QString &caption) override
    {
        ++Code;
        EXPECT_EQ(caption, QStringLiteral("Attenuator: %1/255").arg(Code));
        return Code != FailSweepAt;
    }
    // The low seven bits attenuate by 0.25 dB a step and bit 7 selects the full range; without it
    // 9 dB more are lost. Code 4 gives -1 - 9 = -10 dB, code 132 gives -1 + 0.01 = -0.99 dB. The
    // level is turned into an amplitude, hence the division by 20. The reading is the same at both
    // points.
    std::complex<double> ReadingR(int) override
    {
        const bool fullRange = (Code & 128) != 0;
        const double level = -(Code & 127) * 0.25 - (fullRange ? -0.01 : 9.0);
        return std::pow(10.0, level / 20);
    }
    void Restore() override { Events.emplace_back("restore"); }
    // Records only the size. The contents are checked through the link's own PowerTable.
    void StorePowerTable(const std::vector<TPortPowerRecord> &table) override
    {
        Events.push_back("table " + std::to_string(table.size()));
    }
};

} // namespace

TEST(IntegratorLink, PortPowerCalibrationStepsThePeersCodes)
{
    TPeerLink f;
    f.Peer.SetReply(":SENS:SWE:STEP:READ?", "1");
    f.Peer.SetReply(":SENS:DATA:PART:RAWD? R,0,1", "0.5,0");
    f.Peer.SetReply(":SENS:DATA:PART:RAWD? R,1,1", "0.25,0");
    ASSERT_TRUE(f.Link->Connect());
    TScriptedPowerSteps steps;
    ASSERT_TRUE(f.Link->CalibratePortPower(steps));
    EXPECT_EQ(steps.Events, (std::vector<std::string>{"prepare", "restore", "table 2"}));

    // Four lines set the peer up, five step through the two points (the second needs an extra
    // EXEC), one ends the stepping, 255 codes take two lines each and one restores the mode: 521
    // in all.
    const std::vector<std::string> lines = f.Peer.WaitForLines(4 + 5 + 1 + 255 * 2 + 1);
    ASSERT_EQ(lines.size(), 4u + 5 + 1 + 255 * 2 + 1);
    // The ten lines before the attenuator sweeps and the pairs for codes 1 and 2.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 14);
    EXPECT_EQ(head, (std::vector<std::string>{
                        ":SERV:PORT:DAC 0", ":SERV:PORT:MODE CONS", ":SERV:PORT:ATT 0",
                        ":SENS:SWE:STEP:STAT ON", ":SENS:SWE:STEP:READ?", ":SENS:DATA:PART:RAWD? R,0,1",
                        ":SENS:SWE:STEP:EXEC", ":SENS:SWE:STEP:READ?", ":SENS:DATA:PART:RAWD? R,1,1",
                        ":SENS:SWE:STEP:STAT OFF", ":SERV:PORT:DAC 1", ":SERV:PORT:ATT 1",
                        ":SERV:PORT:DAC 2", ":SERV:PORT:ATT 1"}));
    // Code 128 is DAC 0 at full range; the last line puts the peer back.
    EXPECT_EQ(lines[10 + 127 * 2], ":SERV:PORT:DAC 0");
    // The pair for code c begins at index 10 + (c - 1) * 2, so code 128 is at 264 and 265. ATT 0
    // goes with the full range and ATT 1 with the reduced one.
    EXPECT_EQ(lines[10 + 127 * 2 + 1], ":SERV:PORT:ATT 0");
    EXPECT_EQ(lines.back(), ":SERV:PORT:MODE AUTO");

    struct TBandwidth {
        int Code;
        double Hz;
    };
    // The bandwidth narrows as the level drops. By the script's scale code 60 is 15 + 9 = 24 dB
    // down and gets 1000 Hz, code 64 is 25 dB down and gets 300, as does code 228 with about 25 dB
    // in the full range. Code 127, at 40.75 dB, gets 100. One bandwidth is set per code, so code c
    // is at index c - 1.
    for (const TBandwidth &b : {TBandwidth{1, 3000}, TBandwidth{60, 1000}, TBandwidth{64, 300},
                                TBandwidth{127, 100}, TBandwidth{128 + 79, 3000},
                                TBandwidth{128 + 100, 300}})
        EXPECT_EQ(steps.Bandwidths[std::size_t(b.Code - 1)], b.Hz) << b.Code;

    ASSERT_EQ(f.Link->PowerTable.size(), 2u);
    for (const TPortPowerRecord &record : f.Link->PowerTable) {
        EXPECT_EQ(record.ReferenceLevel, 0.0);
        // Down to -9 dB only the full-range codes reach; below, the reduced
        // range matches exactly and comes first.
        for (int j = 0; j < TPortPowerRecord::Levels; ++j) {
            // Entry j stands for a level of -(j + 1) * 0.25 dB. For j = 35, -9 dB, code 164 gives
            // -8.99, while the nearest reduced code, 1, is 0.25 dB off. For j = 36, -9.25 dB, code
            // 1 matches exactly and beats code 165 with its 0.01 dB error.
            const int expected = j + 1 >= 37 ? j + 1 - 36 : 128 + j + 1;
            EXPECT_EQ(record.Codes[std::size_t(j)], expected) << j;
        }
    }
    EXPECT_EQ(f.Link->PowerTable[1].FrequencyMHz, 200.0);
    // The peer's answer "0.5,0" is read as real and imaginary part, one reading for each frequency
    // point.
    EXPECT_EQ(f.Link->PowerTable[0].ReferenceReading, std::complex<double>(0.5, 0));
    EXPECT_EQ(f.Link->PowerTable[1].ReferenceReading, std::complex<double>(0.25, 0));
}

TEST(IntegratorLink, PortPowerCalibrationFailuresLeaveNoTable)
{
    struct TCase {
        const char *Name;
        std::string StepReady; // the peer's answer to the step poll
        int FailSweepAt;
        std::size_t LastDac;
    };
    // The first case breaks off in the third attenuator sweep. In the second the peer drops out at
    // the first step poll, so no attenuator sweep starts at all.
    const TCase cases[] = {{"attenuator sweep broken", "1", 3, 3}, {"peer gone", "", 0, 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TPeerLink f;
        f.Peer.SetReply(":SENS:SWE:STEP:READ?", c.StepReady);
        f.Peer.SetReply(":SENS:DATA:PART:RAWD? R,0,1", "0.5,0");
        f.Peer.SetReply(":SENS:DATA:PART:RAWD? R,1,1", "0.5,0");
        if (c.StepReady.empty())
            f.Peer.SetDropOn(":SENS:SWE:STEP:READ?");
        ASSERT_TRUE(f.Link->Connect());
        TScriptedPowerSteps steps;
        steps.FailSweepAt = c.FailSweepAt;
        EXPECT_FALSE(f.Link->CalibratePortPower(steps));
        EXPECT_TRUE(f.Link->PowerTable.empty());
        // Both failures still restore this analyzer and then store a table, an empty one, so the
        // steps have to accept zero records.
        EXPECT_EQ(steps.Events, (std::vector<std::string>{"prepare", "restore", "table 0"}));
        // The sweep counter stops at the failing sweep. For the lost peer both numbers are 0.
        EXPECT_EQ(steps.Code, c.FailSweepAt);
        if (c.LastDac) {
            // For three codes that is 4 + 5 + 1 + 6 + 1 = 17 lines. The last three are the DAC and
            // ATT of code 3 and the return to AUTO. The lost peer is left out, since it can no
            // longer be sent anything.
            const std::vector<std::string> lines = f.Peer.WaitForLines(4 + 5 + 1 + c.LastDac * 2 + 1);
            // The peer is put back after the broken sweep.
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[lines.size() - 3], CallText(":SERV:PORT:DAC", {int(c.LastDac)}));
            EXPECT_EQ(lines.back(), ":SERV:PORT:MODE AUTO");
        }
    }
}

namespace
{

// This analyzer's side of measuring a standard: every step written down,
// with the link's reply time-out and pause state at that moment.
struct TRecordedStandardSteps : TCalStandardSteps {
    TIntegrator *Link = nullptr;
    bool Running = false;
    bool Completes = true;
    bool Throws = false;
    std::vector<std::string> Calls;

    // Takes the shared lock to read the two values, so the link must not hold that lock while it
    // calls a step: std::mutex cannot be locked twice by one thread, and the test would hang.
    void Note(std::string call)
    {
        const std::lock_guard<std::mutex> lock(Link->Shared.Lock);
        call += Link->Shared.Paused ? " paused" : "";
        call += ' ';
        call += std::to_string(Link->Shared.ReplyTimeout);
        Calls.push_back(call);
    }
    // Returning true means that a calibration sweep was running, and the link then gives up the
    // measurement. It is written down without the link's state, so its entry is the bare word.
    bool CancelRunningCalibration() override
    {
        Calls.emplace_back("cancel");
        return Running;
    }
    void Notify() override { Note("notify"); }
    void CalibrationEnded() override { Note("ended"); }
    void CorrectionsOff(bool system) override { Note(system ? "off system" : "off user"); }
    void CorrectionsOn(bool system) override { Note(system ? "on system" : "on user"); }
    void PrepareChannel(bool system) override { Note(system ? "prepare system" : "prepare user"); }
    // The call is noted before the throw, so an aborted sweep leaves the same entry as a completed
    // one.
    bool MeasureStandard(bool, int standard, bool receiverMode) override
    {
        Note(CallText(receiverMode ? "measure raw" : "measure trace", {standard}));
        if (Throws)
            throw EAbort(QStringLiteral("Finalized"));
        return Completes;
    }
    void RestoreChannel(bool) override { Note("restore"); }
};

} // namespace

TEST(IntegratorLink, StandardsAreMeasuredWithTheLinkQuiet)
{
    struct TCase {
        const char *Name;
        bool System;
        bool Running, Completes, Throws;
        bool Measured;
        std::vector<std::string> Calls;
        int StateChanges;
    };
    // The reply time-out goes from 20 to 500 once the corrections are off, and to 0 at the end.
    // The link is paused only while the corrections are switched, and each switch is made before
    // the next step is called.
    const std::vector<std::string> system = {
        "cancel",        "notify 20",       "off system paused 20", "prepare system 500",
        "notify 500",    "measure raw 2 500", "restore 500",        "notify 500",
        "ended 500",     "on system paused 0"};
    std::vector<std::string> user = system;
    user[2] = "off user paused 20";
    user[3] = "prepare user 300";
    // Replaces the last three characters, turning "notify 500" into "notify 300". The loop also
    // garbles the final entry, which ends in 0 and not 500, so that one has to be assigned after
    // the loop.
    for (std::size_t i = 4; i < user.size(); ++i)
        user[i].replace(user[i].size() - 3, 3, "300");
    user.back() = "on user paused 0";
    // A sweep that did not complete goes through the same steps as a good one; only the result
    // differs.
    std::vector<std::string> incomplete = system;
    const TCase cases[] = {
        {"system standard", true, false, true, false, true, system, 1},
        {"user standard", false, false, true, false, true, user, 0},
        {"sweep not completed", true, false, false, false, false, incomplete, 1},
        {"calibration sweep running", true, true, true, false, false, {"cancel"}, 0},
        {"abort inside the sweep", true, false, true, true, false, system, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TPeerLink f;
        ASSERT_TRUE(f.Link->Connect());
        f.StateChanges = 0;
        TRecordedStandardSteps steps;
        steps.Link = f.Link.get();
        steps.Running = c.Running;
        steps.Completes = c.Completes;
        steps.Throws = c.Throws;
        f.Link->CalSteps = &steps;
        bool measured = false;
        // An abort passes through to the caller, but the expected calls are the complete list, so
        // the time-out, the channel and the corrections are put back first. The result variable
        // keeps its false.
        if (c.Throws)
            EXPECT_THROW(f.Link->MeasureSystemCalStandard(2), EAbort);
        else
            measured = c.System ? f.Link->MeasureSystemCalStandard(2)
                                : f.Link->MeasureUserCalStandard(2, true);
        EXPECT_EQ(measured, c.Measured);
        EXPECT_EQ(steps.Calls, c.Calls);
        EXPECT_EQ(f.StateChanges, c.StateChanges);
        // However the measurement ended, the link must not stay paused.
        EXPECT_FALSE(f.Link->Paused);
    }

    // A standard outside 0..6 is refused before anything changes; trace
    // data outside the receiver mode.
    TPeerLink f;
    ASSERT_TRUE(f.Link->Connect());
    TRecordedStandardSteps steps;
    steps.Link = f.Link.get();
    f.Link->CalSteps = &steps;
    EXPECT_THROW(f.Link->MeasureUserCalStandard(7, true), EAbort);
    // A running sweep is asked about before the standard's number is checked, so "cancel" is
    // recorded even for the refused 7.
    EXPECT_EQ(steps.Calls, std::vector<std::string>{"cancel"});
    f.Link->ReceiverMode = false;
    EXPECT_TRUE(f.Link->MeasureUserCalStandard(0, true));
    // Calls still begins with the "cancel" of the refused attempt. The second run therefore starts
    // at index 1, and its measuring step, the sixth, is at 6.
    EXPECT_EQ(steps.Calls[6], "measure trace 0 300");
}

TEST(IntegratorLink, SerialNumberComesFromThePeer)
{
    TPeerLink f;
    // The serial number is the third field between commas, with the blank before it removed. It is
    // kept as text, so its leading zeros survive.
    f.Peer.SetReply("*IDN?", "BRISKO, VORM Peer, 00004321, 1.2/3");
    EXPECT_TRUE(f.Link->SerialText().isEmpty()); // not connected
    ASSERT_TRUE(f.Link->Connect());
    EXPECT_EQ(f.Link->SerialText(), QByteArray("00004321"));
    // The second call answers from the stored number, which Stop() discards again.
    EXPECT_EQ(f.Link->SerialText(), QByteArray("00004321"));
    // Asked once per connection.
    EXPECT_EQ(f.Peer.WaitForLines(1), std::vector<std::string>{"*IDN?"});
    f.Link->Stop();
    EXPECT_TRUE(f.Link->SerialText().isEmpty());
}
