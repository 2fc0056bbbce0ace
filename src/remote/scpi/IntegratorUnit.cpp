/*
 * Drives a remote peer instrument through a VISA session and hands its sweep data to this
 * analyzer's channels. Commands and queries run under Shared.Lock, which also guards the slots,
 * status and pause flags exchanged with the peer's side. Link errors and new data arrive as queued
 * window messages, which WndProc passes to handlers that copy Shared into the object's own fields.
 * Connect must succeed first, as commands and window messages are dropped while FConnected is
 * false. Calibrations bracket their steps with Pause and Resume, and the power sweep watches
 * FCalibrationState and ErrorPending to stop early.
 */
#include "IntegratorUnit.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "UnreadValues.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

TIntegrator *Integrator = nullptr;

namespace
{

const QString Section = QStringLiteral("Integrator");

// Script lines are numbered from 0 without gaps, because ReadSettings stops at the first missing
// number.
QString ScriptKey(int n)
{
    return QStringLiteral("InitScriptItem%1").arg(n);
}

// Accepts standards 0 to 6 and raises EAbort for others; callers run it before they change any
// state.
void CheckStandard(int standard)
{
    if (standard < 0 || standard > 6)
        throw EAbort(QStringLiteral("Invalid argument in method Calibrate"));
}

// The description VISA gives a status.
QString VisaStatusText(ViStatus status)
{
    switch (status) {
    case VI_ERROR_TMO:
        return QStringLiteral("Timeout expired before operation completed.");
    case VI_ERROR_IO:
        return QStringLiteral("Could not perform operation because of I/O error.");
    case VI_ERROR_CONN_LOST:
        return QStringLiteral("The connection for the given session has been lost.");
    case VI_ERROR_RSRC_NFOUND:
        return QStringLiteral("Insufficient location information or resource not present in the system.");
    case VI_ERROR_INV_OBJECT:
        return QStringLiteral("The given session or object reference is invalid.");
    default:
        // The unsigned cast and the zero padding give eight hex digits for negative codes too: -1
        // reads "Unknown status 0xffffffff."
        return QStringLiteral("Unknown status 0x%1.").arg(quint32(status), 8, 16, QLatin1Char('0'));
    }
}

} // namespace

void TIntegratorWindow::Post(int message)
{
    // Queued, so the handler runs later from the event loop of this object's thread, whichever
    // thread posts. The message is captured by value because the caller has returned by then.
    QMetaObject::invokeMethod(this, [this, message] { FWndProc(message); }, Qt::QueuedConnection);
}

QString TIntegrator::DefaultResourceName()
{
    return QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET");
}

TIntegrator::TIntegrator()
    : ResourceName(DefaultResourceName()), LastError(QStringLiteral("No Error")),
      FWindow(std::make_unique<TIntegratorWindow>([this](int message) { WndProc(message); }))
{
    ReadSettings();
}

TIntegrator::~TIntegrator()
{
    // Stop below would call this handler, whose owner may already be going away.
    OnStateChange = nullptr;
    // The program's end has saved them already, and named a failure; a
    // destructor has nobody to tell.
    try {
        WriteSettings();
    } catch (const std::exception &) {
    }
    // Closes the session before the resource manager it was opened from.
    Stop();
    if (FRm)
        Layer().Close(FRm);
}

TVisaLayer &TIntegrator::Layer()
{
    // An assigned VisaLayer takes precedence over the built-in one. FRm and FSession belong to the
    // layer that opened them, so the choice must not change while either is open.
    return VisaLayer ? *VisaLayer : FOwnLayer;
}

bool TIntegrator::Connect()
{
    if (FConnected)
        return true;
    // The resource manager outlives Stop and failed attempts, so it is opened once and reused by
    // later connects.
    ViStatus status = FRm ? VI_SUCCESS : Layer().OpenDefaultRM(&FRm);
    if (status == VI_SUCCESS)
        status = Layer().Open(FRm, ResourceName.toStdString(), 0, ViUInt32(std::max(VisaTimeout, 0)),
                              &FSession);
    if (status == VI_SUCCESS)
        status = Layer().SetAttribute(FSession, VI_ATTR_TMO_VALUE, ViAttrState(std::max(VisaTimeout, 0)));
    if (status != VI_SUCCESS) {
        // The session can be open already if setting the timeout attribute was the step that
        // failed.
        if (FSession)
            Layer().Close(FSession);
        FSession = 0;
        LastErrorCode = status;
        LastError = VisaStatusText(status);
        AddMessage(LastErrorText());
        return false;
    }
    {
        // Clears what Stop or an earlier error left behind: with Stopping still set CheckStatus
        // would swallow errors, and an old Status would keep ErrorPending true.
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        Shared.Stopping = false;
        Shared.Paused = false;
        Shared.Status = VI_SUCCESS;
        Shared.ReplyTimeout = ReplyTimeout;
    }
    // Set before the script runs, since Query and SendCommand do nothing while it is false.
    FConnected = true;
    DataTransfer = true;
    // Lines with a question mark go through Query so that their answers are read; an answer left
    // waiting would be taken for the reply to the next query.
    for (const QString &line : InitScript) {
        if (line.contains(QLatin1Char('?')))
            Query(line);
        else
            SendCommand(line);
    }
    if (OnStateChange)
        OnStateChange();
    return true;
}

void TIntegrator::ReadSettings()
{
    try {
        const TFastIni ini(GetSettingsFileName());
        ini.NoteIfUnread();
        // The key spellings here and below are shared with WriteSettings; changing one side alone
        // would lose stored values.
        ResourceName = ini.ReadString(Section, QStringLiteral("ResourseName"), DefaultResourceName());
        VisaTimeout =
            ReadSettingInteger(ini, Section, QStringLiteral("VisaTimeout"), DefaultVisaTimeout);
        // Only the low byte counts as a character: a stored 266 becomes 10.
        VisaTermChar =
            ReadSettingInteger(ini, Section, QStringLiteral("VisaTermChar"), DefaultTermChar) &
            0xFF;
        ReplyTimeout =
            ReadSettingInteger(ini, Section, QStringLiteral("ReplayTimeout"), DefaultReplyTimeout);
        InitScript.clear();
        for (int n = 0; ini.ValueExists(Section, ScriptKey(n)); ++n)
            InitScript.append(ini.ReadString(Section, ScriptKey(n), QString()));
    } catch (const std::exception &) {
        // Unreadable settings leave the defaults.
    }
}

void TIntegrator::WriteSettings() const
{
    TFastIni ini(GetSettingsFileName());
    // The section is emptied and then receives only values that differ from their defaults, so a
    // setting put back to its default disappears from the file.
    ini.EraseSection(Section);
    if (ResourceName != DefaultResourceName())
        ini.WriteString(Section, QStringLiteral("ResourseName"), ResourceName);
    if (VisaTimeout != DefaultVisaTimeout)
        ini.WriteInteger(Section, QStringLiteral("VisaTimeout"), VisaTimeout);
    if (VisaTermChar != DefaultTermChar)
        ini.WriteInteger(Section, QStringLiteral("VisaTermChar"), VisaTermChar & 0xFF);
    if (ReplyTimeout != DefaultReplyTimeout)
        ini.WriteInteger(Section, QStringLiteral("ReplayTimeout"), ReplyTimeout);
    int n = 0;
    // The number advances for written lines only, which closes gaps: "A", "", "B" is stored as
    // items 0 and 1. A gap would end the script at the next read.
    for (const QString &line : InitScript)
        if (!line.isEmpty())
            ini.WriteString(Section, ScriptKey(n++), line);
    ini.UpdateFile();
}

void TIntegrator::Stop()
{
    if (!FConnected)
        return;
    // Cleared first, so that messages still in the queue are dropped by WndProc. The serial number
    // is forgotten because the next connection may reach another instrument.
    FConnected = false;
    FSerialAsked = false;
    FSerial.clear();
    FPeerState = 0;
    Paused = false;
    DataTransfer = false;
    {
        // Stopping is set before the session closes, so that an error caused by the closing itself
        // is not reported by CheckStatus.
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        Shared.Stopping = true;
        ++Shared.WakeCount;
    }
    if (FSession)
        Layer().Close(FSession);
    FSession = 0;
    if (OnStateChange)
        OnStateChange();
}

void TIntegrator::SendCommand(const QString &text)
{
    if (!FConnected || text.isEmpty())
        return;
    AddMessage(text);
    // Queries go through Query, which reads their answer.
    if (text.contains(QLatin1Char('?')))
        return;
    ViStatus status;
    {
        // The lock covers the write alone. CheckStatus takes the same non-recursive mutex, so
        // calling it inside this block would deadlock.
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        status = Layer().Write(FSession, text.toStdString() + '\n');
    }
    CheckStatus(status);
}

QString TIntegrator::Query(const QString &text)
{
    if (!FConnected)
        return {};
    AddMessage(text);
    // Text without a question mark is logged but not sent, since the read would wait for an answer
    // that does not come.
    if (!text.contains(QLatin1Char('?')))
        return {};
    ViStatus status;
    std::string answer;
    {
        // Held over both write and read, so no other exchange under this lock can come between a
        // question and its answer.
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        status = Layer().Write(FSession, text.toStdString() + '\n');
        if (status == VI_SUCCESS)
            status = Layer().Read(FSession, ViUInt32(std::min<std::size_t>(ReplyCapacity, 0xFFFFFFFFu)),
                                  answer);
    }
    CheckStatus(status);
    // A failure gives an empty string, just as an empty answer does; callers that must tell them
    // apart ask ErrorPending.
    if (status != VI_SUCCESS)
        return {};
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    const QString reply = QString::fromLatin1(answer.data(), qsizetype(answer.size()));
    if (!reply.isEmpty())
        AddMessage(reply);
    return reply;
}

// Errors travel through Shared.Status and the posted LinkError, not through the result. Must be
// called without Shared.Lock held. During a stop the status is ignored.
bool TIntegrator::CheckStatus(ViStatus status)
{
    {
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        if (Shared.Stopping || status == VI_SUCCESS)
            return true;
        Shared.Status = status;
        Shared.StatusText = VisaStatusText(status);
        Shared.Paused = true;
    }
    FWindow->Post(TIntegratorWindow::LinkError);
    return true;
}

void TIntegrator::SetTimeout(int ms)
{
    if (!FConnected)
        return;
    // Changes the shared value alone; the ReplyTimeout setting stays and is copied in again by the
    // next Connect. Zero also raises the wake count.
    const std::lock_guard<std::mutex> lock(Shared.Lock);
    Shared.ReplyTimeout = ms;
    if (ms == 0)
        ++Shared.WakeCount;
}

void TIntegrator::Pause()
{
    if (!FConnected)
        return;
    // Two flags are needed: this one makes WndProc drop peer-state and data messages, the shared
    // one is for the other side of the lock.
    Paused = true;
    {
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        Shared.Paused = true;
    }
    // Runs with the lock released, because handlers called by processEvents take it. Data messages
    // already queued are used up here without effect, while a link error is still handled. Callers
    // must expect other events to run inside Pause.
    QThread::yieldCurrentThread();
    QCoreApplication::processEvents();
}

void TIntegrator::Resume()
{
    if (!FConnected)
        return;
    Paused = false;
    const std::lock_guard<std::mutex> lock(Shared.Lock);
    Shared.Paused = false;
    ++Shared.WakeCount;
}

void TIntegrator::ClearPartialData()
{
    if (!FConnected)
        return;
    const std::lock_guard<std::mutex> lock(Shared.Lock);
    // Discards runs not yet fetched, so points measured under earlier settings do not enter the
    // next measurement. New frequencies stay pending.
    for (TIntegratorSlot &slot : Shared.Slots) {
        if (!slot.NewData)
            continue;
        slot.NewData = false;
        slot.PointCount = 0;
        slot.FirstPoint = 0;
    }
}

// Messages posted before Stop can arrive after it, hence the test. One dropped during a pause is
// not repeated, but its data stays in Shared until the next message or ClearPartialData.
void TIntegrator::WndProc(int message)
{
    if (!FConnected)
        return;
    switch (message) {
    case TIntegratorWindow::LinkError:
        OnLinkError();
        break;
    case TIntegratorWindow::PeerStateChanged:
        if (!Paused)
            OnPeerState();
        break;
    case TIntegratorWindow::PartialData:
        if (!Paused)
            OnPartialData();
        break;
    default:
        break;
    }
}

void TIntegrator::OnLinkError()
{
    if (!FConnected)
        return;
    {
        // Copied under the lock and used after it: OnError may send commands or stop the link, and
        // both take the same mutex.
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        LastErrorCode = Shared.Status;
        LastError = Shared.StatusText;
    }
    AddMessage(LastErrorText());
    // The handler gets the state from before the error. A running calibration, state 1, becomes 2,
    // which ends the loop in PowerStepSweep; state 0 stays 0.
    const int before = FCalibrationState;
    if (FCalibrationState != 0)
        FCalibrationState = 2;
    if (OnError)
        OnError(before);
}

void TIntegrator::OnPeerState()
{
    if (!FConnected)
        return;
    bool changed = false;
    {
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        if (Shared.PeerState != FPeerState || Shared.PeerStatusByte != FPeerStatusByte ||
            Shared.PeerInt != FPeerInt || Shared.PeerDouble != FPeerDouble) {
            FPeerState = Shared.PeerState;
            FPeerStatusByte = Shared.PeerStatusByte;
            FPeerInt = Shared.PeerInt;
            FPeerDouble = Shared.PeerDouble;
            changed = true;
        }
        // The status record is taken once for each stretch of non-zero peer state. With states 0,
        // 1, 3, 0, 1 it is copied at the first 1 and again at the last.
        if (FPeerState && !FStatusRecordTaken) {
            FStatusRecord = Shared.StatusRecord;
            FStatusRecordTaken = true;
        }
    }
    if (!FPeerState)
        FStatusRecordTaken = false;
    if (changed && OnStateChange)
        OnStateChange();
}

void TIntegrator::OnPartialData()
{
    if (!FConnected || !DataTransfer || !Channels)
        return;
    // Keeps what a slot reported, so that the slot can be emptied and the lock released before the
    // channels are refreshed.
    struct TEntry {
        int First = 0;
        int Count = 0;
        bool NewData = false;
        bool NewFrequencies = false;
        bool Complete = false;
    };
    std::array<TEntry, TIntegratorShared::MaxChannels> entries{};
    int count = 0;
    {
        const std::lock_guard<std::mutex> lock(Shared.Lock);
        // Limits the shared count to the array size, as it serves as an index bound below.
        count = std::clamp(Shared.ChannelCount, 0, TIntegratorShared::MaxChannels);
        for (int i = 0; i < count; ++i) {
            TIntegratorSlot &slot = Shared.Slots[std::size_t(i)];
            TEntry &entry = entries[std::size_t(i)];
            // A channel the peer has and this analyzer does not is dropped.
            const bool present = i < Channels->Count();
            if (slot.NewFrequencies) {
                if (present) {
                    // The peer gives Hz and the channels take MHz: 1.5e9 becomes 1500.
                    std::vector<double> mhz(slot.FrequenciesHz.size());
                    std::transform(slot.FrequenciesHz.begin(), slot.FrequenciesHz.end(), mhz.begin(),
                                   [](double hz) { return hz / 1e6; });
                    Channels->SetPointFrequencies(i, mhz);
                    entry.NewFrequencies = true;
                }
                slot.NewFrequencies = false;
            }
            if (!slot.NewData)
                continue;
            FPeerValues[0] = Shared.Values[0];
            FPeerValues[1] = Shared.Values[1];
            if (present) {
                // The lock is held here, so the store calls must not come back into methods that
                // take it. The entry is filled after the store, and so a run that throws is not
                // announced as new data.
                try {
                    if (ReceiverMode)
                        Channels->StoreReadings(i, slot);
                    else
                        Channels->StoreTraces(i, slot);
                    entry.First = slot.FirstPoint;
                    entry.Count = slot.PointCount;
                    entry.Complete = slot.SweepComplete;
                    entry.NewData = true;
                } catch (const std::exception &) {
                    // A run that does not fit the channel is dropped whole.
                }
            }
            // Emptied for absent channels and failed stores as well; otherwise the same run would
            // be tried again at each message.
            slot.PointCount = 0;
            slot.FirstPoint = 0;
            slot.NewData = false;
            slot.SweepComplete = false;
        }
    }
    // Refreshing happens outside the lock. A channel with new frequencies alone is refreshed too,
    // with a count of 0 and not complete.
    for (int i = 0; i < count; ++i) {
        const TEntry &entry = entries[std::size_t(i)];
        if (!entry.NewData && !entry.NewFrequencies)
            continue;
        if (ReceiverMode)
            Channels->PointsUpdated(i, entry.First, entry.Count, entry.Complete);
        else
            Channels->RefreshTraces(i);
    }
    count = std::min(count, Channels->Count());
    if (count <= 0)
        return;
    // One channel speaks for the whole sweep: the maximized one, else the last. With four channels
    // that is index 3; a maximized index of 5 would lie beyond them and nothing is reported.
    int reported = count - 1;
    if (const int maximized = Channels->MaximizedChannel(); maximized >= 0)
        reported = maximized;
    if (reported < count && entries[std::size_t(reported)].Complete && OnData)
        OnData(reported);
}

void TIntegrator::AddMessage(const QString &text)
{
    if (text.isEmpty())
        return;
    // A cut line ends up four characters longer than MessageWidth, because of the appended dots.
    Messages.append(text.size() > MessageWidth ? text.left(MessageWidth) + QStringLiteral(" ...")
                                               : text);
}

QString TIntegrator::LastErrorText() const
{
    return QStringLiteral("%1,\"%2\"").arg(LastErrorCode).arg(LastError);
}

void TIntegrator::PushPeerError(int code, const QString &message)
{
    FPeerErrors.emplace_back(code, message);
}

void TIntegrator::OnPeerError()
{
    if (FPeerErrors.empty())
        return;
    // Takes the oldest error, one per call. Messages gets the full text, while LastError keeps the
    // first word: "Settings conflict" leaves "Settings". Unlike a link error, this does not change
    // FCalibrationState.
    const auto [code, message] = FPeerErrors.front();
    FPeerErrors.pop_front();
    const QString popped = QStringLiteral("%1,\"%2\"").arg(code).arg(message);
    LastErrorCode = code;
    LastError = message.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    AddMessage(popped);
    if (OnError)
        OnError(FCalibrationState);
}

bool TIntegrator::MeasureSystemCalStandard(int standard)
{
    return MeasureStandard(true, standard);
}

bool TIntegrator::MeasureUserCalStandard(int standard, bool)
{
    return MeasureStandard(false, standard);
}

bool TIntegrator::MeasureStandard(bool system, int standard)
{
    // The standard is checked even when nothing can be measured, so a wrong number raises with or
    // without a connection.
    if (!FConnected || !CalSteps) {
        CheckStandard(standard);
        return false;
    }
    TCalStandardSteps &steps = *CalSteps;
    // A true result ends the call here: it has served to cancel and starts no new measurement.
    if (steps.CancelRunningCalibration())
        return false;
    // Comes before the first change to the analyzer, so that raising leaves nothing to restore.
    CheckStandard(standard);
    steps.Notify();
    // Corrections change between Pause and Resume, so peer data is not taken over halfway through
    // the switch.
    Pause();
    steps.CorrectionsOff(system);
    Resume();
    SetTimeout(system ? 500 : 300);
    // The channel, the corrections and the peer's polling come back however
    // the measurement ends.
    const auto finish = [&] {
        steps.RestoreChannel(system);
        steps.Notify();
        steps.CalibrationEnded();
        SetTimeout(0);
        Pause();
        steps.CorrectionsOn(system);
        Resume();
        if (system && OnStateChange)
            OnStateChange();
    };
    bool measured = false;
    try {
        // The pause uses up data messages already queued, and ClearPartialData below drops runs
        // still in the slots. Together they keep older points out of the measurement.
        Pause();
        Resume();
        steps.PrepareChannel(system);
        steps.Notify();
        ClearPartialData();
        FCalibrationState = 0;
        measured = steps.MeasureStandard(system, standard, ReceiverMode);
    } catch (...) {
        // Restores on the failing path as well, then passes the exception on to the caller.
        finish();
        throw;
    }
    finish();
    return measured;
}

QByteArray TIntegrator::SerialText()
{
    if (!FConnected)
        return {};
    if (!FSerialAsked) {
        // Marked before the query, so an instrument that gives no usable answer is not asked again
        // until Stop resets the mark. From "Maker,Model,12345,1.0/2.0" the text kept is "12345".
        FSerialAsked = true;
        // "maker, model, serial, firmware/hardware"
        const QString identity = Query(QStringLiteral("*IDN?"));
        FSerial = identity.section(QLatin1Char(','), 2, 2).trimmed().toLatin1();
    }
    return FSerial;
}

bool TIntegrator::ErrorPending()
{
    // Also looks at Shared.Status, because a link error shows there at once, while LastErrorCode
    // follows only when the posted message is handled.
    if (LastErrorCode != 0 || !FPeerErrors.empty())
        return true;
    const std::lock_guard<std::mutex> lock(Shared.Lock);
    return Shared.Status != VI_SUCCESS;
}

// Steps the peer through the points, pairing each receiver reading with a power meter value. The
// caller must have set FCalibrationState to 1, or the loop ends after its first pass. Both vectors
// are resized to the point count, and points not reached stay zero.
bool TIntegrator::PowerStepSweep(TPortPowerSteps &steps, std::vector<std::complex<double>> &readings,
                                 std::vector<double> &power)
{
    const int points = steps.PointCount();
    steps.Progress(QStringLiteral("Power Cal."), 0, 100);
    readings.assign(std::size_t(std::max(points, 0)), {});
    power.assign(std::size_t(std::max(points, 0)), 0.0);
    bool done = false;
    const auto finish = [&] {
        steps.PointsUpdated(0, 0, true);
        SendCommand(QStringLiteral(":SENS:SWE:STEP:STAT OFF"));
        steps.HideProgress();
    };
    try {
        SendCommand(QStringLiteral(":SENS:SWE:STEP:STAT ON"));
        int position = 0;
        do {
            bool ok = false;
            const int ready = Query(QStringLiteral(":SENS:SWE:STEP:READ?")).trimmed().toInt(&ok);
            // Three outcomes: ready measures the point, a 0 waits, and an error or an answer that
            // is no number does neither and goes on to the end of the pass.
            if (!ErrorPending() && ok && ready != 0) {
                position = steps.StepPosition();
                // A position outside the point list ends the sweep.
                if (position < 0 || position >= points)
                    break;
                const QString answer =
                    Query(QStringLiteral(":SENS:DATA:PART:RAWD? R,%1,1").arg(position));
                if (!ErrorPending()) {
                    const double r = answer.section(QLatin1Char(','), 0, 0).trimmed().toDouble();
                    readings[std::size_t(position)] = r;
                    steps.SetReceiverB(position, r);
                    steps.PointsUpdated(position, 1, false);
                    // Fills the power of this point; a true result ends the sweep.
                    done = steps.MeasurePowerMeterPoint(position, power[std::size_t(position)]);
                }
            } else if (ok && ready == 0) {
                // In a do-while loop, continue goes to the condition at the bottom. The peer is
                // asked again without a further EXEC, which would step past the point still in
                // progress.
                steps.Wait(100);
                if (!done && FCalibrationState == 1 && !ErrorPending())
                    continue;
            }
            steps.Progress(QStringLiteral("Power Cal."), position, points);
            if (!done)
                SendCommand(QStringLiteral(":SENS:SWE:STEP:EXEC"));
        } while (!done && FCalibrationState == 1 && !ErrorPending());
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Evaluated after the clean-up, so an error while switching the step mode off also fails the
    // sweep.
    return done && FCalibrationState == 1 && !ErrorPending();
}

bool TIntegrator::CalibratePortPower(TPortPowerSteps &steps)
{
    // The power meter is tried last, so it is not touched without a link or during another
    // calibration.
    if (!FConnected || steps.CalibrationRunning() || !steps.ConnectPowerMeter())
        return false;
    Pause();
    steps.Prepare();
    Resume();
    SetTimeout(500);
    ClearPartialData();
    const int points = std::max(steps.PointCount(), 0);
    PowerTable.assign(std::size_t(points), TPortPowerRecord{});

    // The peer's output and this analyzer's corrections go back to normal
    // however the calibration ends.
    const auto restore = [&] {
        steps.Restore();
        SendCommand(QStringLiteral(":SERV:PORT:MODE AUTO"));
        SetTimeout(0);
        Pause();
        Resume();
    };
    SendCommand(QStringLiteral(":SERV:PORT:DAC 0"));
    SendCommand(QStringLiteral(":SERV:PORT:MODE CONS"));
    SendCommand(QStringLiteral(":SERV:PORT:ATT 0"));
    // Keeps data messages from the channels while the step sweep reads its points itself; Query
    // works during a pause.
    Pause();
    FCalibrationState = 1;
    std::vector<std::complex<double>> readings;
    std::vector<double> power;
    bool ok = false;
    try {
        // State 1 set above is what PowerStepSweep requires, and its readings and powers become
        // the reference for the attenuator codes.
        ok = PowerStepSweep(steps, readings, power) && LastErrorCode == 0;
    } catch (...) {
        PowerTable.clear();
        restore();
        steps.StorePowerTable(PowerTable);
        throw;
    }
    Resume();
    if (!ok) {
        // The empty table is stored as well, so that a failed run does not leave an earlier table
        // in use.
        PowerTable.clear();
        restore();
        steps.StorePowerTable(PowerTable);
        return false;
    }
    for (int p = 0; p < points; ++p) {
        TPortPowerRecord &record = PowerTable[std::size_t(p)];
        record.FrequencyMHz = steps.PointMHz(p);
        record.ReferenceReading = readings[std::size_t(p)];
        // Converts a linear amplitude to dB: 1 gives 0 and 0.1 gives -20.
        record.ReferenceLevel = 20 * std::log10(std::abs(power[std::size_t(p)]));
        // Starting values for the search: a measured distance below 100 dB replaces them, and a
        // level without one keeps code 128, which is DAC 0 at full range.
        record.Codes.fill(128);
        record.BestDistance.fill(100.0);
    }
    // Bit 7 of the code selects the attenuator, set meaning ATT 0, and the low seven bits are the
    // DAC value. Code 200 is thus DAC 72 with ATT 0, and code 72 is the same DAC value with ATT 1.
    for (int code = 1; code <= 255; ++code) {
        const bool fullRange = (code & 128) != 0;
        SendCommand(QStringLiteral(":SERV:PORT:DAC %1").arg(code & 127));
        SendCommand(fullRange ? QStringLiteral(":SERV:PORT:ATT 0") : QStringLiteral(":SERV:PORT:ATT 1"));
        // Nominal level at 0.25 dB per DAC step, with another 9 dB for ATT 1: code 200 gives -18
        // and code 72 gives -27.
        const double expected = -(code & 127) * 0.25 - (fullRange ? 0.0 : 9.0);
        // Weaker signals get a narrower bandwidth: -18 is measured with 3000, -27 with 300 and the
        // -40.75 of code 127 with 100. A level of exactly -20 already falls to 1000.
        steps.SetIfBandwidth(expected > -20 ? 3000 : expected > -25 ? 1000 : expected > -30 ? 300 : 100);
        steps.Wait(100);
        FCalibrationState = 0;
        // A failed sweep discards the codes found so far; the steps after the loop then restore
        // the analyzer, store the empty table and return false.
        if (!steps.RunSweep(QStringLiteral("Attenuator: %1/255").arg(code))) {
            PowerTable.clear();
            break;
        }
        for (int p = 0; p < points; ++p) {
            TPortPowerRecord &record = PowerTable[std::size_t(p)];
            // Relative to the power measured at the same point, so the frequency response of the
            // output drops out of the comparison.
            const double level = 20 * std::log10(std::abs(steps.ReadingR(p))) - record.ReferenceLevel;
            for (int j = 0; j < TPortPowerRecord::Levels; ++j) {
                // Entry j stands for -(j + 1) * 0.25 dB. A measured -1.1 is 0.1 from entry 3
                // (-1.0) and 0.15 from entry 4 (-1.25), and replaces whichever code was farther
                // away. The strict comparison keeps the lower code on a tie.
                const double distance = std::abs(-(j + 1) * 0.25 - level);
                if (distance < record.BestDistance[std::size_t(j)]) {
                    record.BestDistance[std::size_t(j)] = distance;
                    record.Codes[std::size_t(j)] = std::uint8_t(code);
                }
            }
        }
    }
    restore();
    steps.StorePowerTable(PowerTable);
    // Also false when there are no points, since the table is then empty from the start.
    return !PowerTable.empty();
}
