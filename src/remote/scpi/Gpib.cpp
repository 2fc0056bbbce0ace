/*
 * Turns scanner states and trace-test results into SCPI status bits, and switches the socket
 * server on and off. A scanner callback sets a register's condition; that register's summary
 * callback sets a bit in its parent, until SetSummaryBit passes the change to the status byte of
 * the listed connections. The register steps of this path do nothing until FPresent is set. On the
 * server side, LoadSettings picks port and state from the settings file and the command line, and
 * SwitchServer carries them out. A host must be set before that, or the server stays off.
 */
#include "Gpib.h"

#include "DeviceFramework.h"
#include "DeviceFunctions.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "ListeningSocketHooks.h"
#include "ProgramGlobals.h"
#include "ScannerUnit.h"
#include "ScpiHost.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace
{
// Indices into the register array: the limit registers take 4 to 17 and the ripple registers 18 to
// 31, which fills its 4 + 2 * 14 = 32 entries. Another fixed register would have to move
// FirstLimit and FirstRipple and enlarge the array type.
enum : int {
    Operation = 0,
    Questionable = 1,
    QuestionableLimit = 2,
    QuestionableRipple = 3,
    FirstLimit = 4,
    FirstRipple = 4 + TGPIB::RegisterChannels,
};
// Status byte bits of the two top summaries.
constexpr std::uint8_t OperationSummaryBit = 0x80;
constexpr std::uint8_t QuestionableSummaryBit = 0x08;
// Operation condition bits of the scanner states 2 (measuring) and 1
// (waiting for a trigger); questionable bits of the two limit summaries.
constexpr std::uint16_t Measuring = 0x10;
constexpr std::uint16_t WaitingForTrigger = 0x20;
constexpr std::uint16_t RippleSummary = 0x200;
constexpr std::uint16_t LimitSummary = 0x400;
// Channels whose traces' tests are evaluated after each sweep.
constexpr int EvaluatedChannels = 4;

// Changes one bit and keeps the others: 0x0600 with 0x0200 cleared gives 0x0400. The cast is there
// because the bit operators promote to int.
std::uint16_t WithBit(std::uint16_t value, std::uint16_t bit, bool set)
{
    return static_cast<std::uint16_t>(set ? value | bit : value & ~bit);
}

// The object the restart hooks reach: the program has one, the latest made.
TGPIB *RestartHooksOwner = nullptr;
} // namespace

TGPIB::TGPIB() : FMaxClients(TDeviceFramework::DefaultMaxClients)
{
    // The hooks capture no object and look the owner up at each call, so a hook called after the
    // destructor finds null instead of a dead object.
    RestartHooksOwner = this;
    CloseListeningSocketHook = [] {
        if (RestartHooksOwner)
            RestartHooksOwner->CloseListeningSocket();
    };
    ReopenListeningSocketHook = [] {
        if (RestartHooksOwner)
            RestartHooksOwner->ReopenListeningSocket();
    };
}

TGPIB::~TGPIB()
{
    // With two objects alive, destroying the older one must leave the hooks with the newer.
    if (RestartHooksOwner == this)
        RestartHooksOwner = nullptr; // the hooks then do nothing
    // The scanner's handlers capture this object, so they are taken off first. The server goes
    // while FConnections still exists, since RemoveConnection needs the list.
    DestroyStatusRegisters();
    StopServer();
}

TSCPIRegisters *TGPIB::OperationRegister() const
{
    // Tests FPresent rather than the pointer: the array is allocated before its registers are
    // initialised.
    return FPresent ? &(*FRegisters)[Operation] : nullptr;
}

TSCPIRegisters *TGPIB::QuestionableRegister() const
{
    return FPresent ? &(*FRegisters)[Questionable] : nullptr;
}

TSCPIRegisters *TGPIB::QuestionableLimitRegister() const
{
    return FPresent ? &(*FRegisters)[QuestionableLimit] : nullptr;
}

TSCPIRegisters *TGPIB::QuestionableRippleRegister() const
{
    return FPresent ? &(*FRegisters)[QuestionableRipple] : nullptr;
}

TSCPIRegisters *TGPIB::LimitChannelRegister(int index) const
{
    // Checked before FPresent, so a wrong index raises even while there is no model. Index 13 is
    // entry 17, the last limit register.
    if (index < 0 || index >= RegisterChannels)
        throw EAbort(QStringLiteral("Channel index out of range"), 201);
    return FPresent ? &(*FRegisters)[static_cast<std::size_t>(FirstLimit + index)] : nullptr;
}

TSCPIRegisters *TGPIB::RippleChannelRegister(int index) const
{
    // The same bounds as for the limit registers; index 13 is entry 18 + 13 = 31, the end of the
    // array.
    if (index < 0 || index >= RegisterChannels)
        throw EAbort(QStringLiteral("Channel index out of range"), 201);
    return FPresent ? &(*FRegisters)[static_cast<std::size_t>(FirstRipple + index)] : nullptr;
}

// A second call returns at once and ignores its scanner too, so another scanner can be attached
// only after DestroyStatusRegisters. The scanner is held as a plain pointer and must stay alive
// until then.
void TGPIB::CreateStatusRegisters(TScanner *scanner)
{
    if (FPresent)
        return;
    FRegisters = std::make_unique<std::array<TSCPIRegisters, 4 + 2 * RegisterChannels>>();
    auto &r = *FRegisters;
    // Summaries do nothing while the model does not exist (during creation
    // and teardown).
    r[Operation].Init([this](bool on) {
        if (FPresent)
            SetSummaryBit(OperationSummaryBit, on);
    });
    r[Questionable].Init([this](bool on) {
        if (FPresent)
            SetSummaryBit(QuestionableSummaryBit, on);
    });
    r[QuestionableLimit].Init([this](bool on) {
        // Starting from the parent's present condition keeps the bit of the other summary: with
        // ripple already at 0x200, a limit failure gives 0x600.
        if (FPresent)
            (*FRegisters)[Questionable].SetCondition(
                WithBit((*FRegisters)[Questionable].Condition(), LimitSummary, on));
    });
    r[QuestionableRipple].Init([this](bool on) {
        if (FPresent)
            (*FRegisters)[Questionable].SetCondition(
                WithBit((*FRegisters)[Questionable].Condition(), RippleSummary, on));
    });
    for (int n = 0; n < RegisterChannels; ++n) {
        // Channel index n owns bit n + 1 of the parent: index 0 gives 0x0002 and index 13 gives
        // 0x4000.
        const auto bit = static_cast<std::uint16_t>(1u << (n + 1));
        r[static_cast<std::size_t>(FirstLimit + n)].Init([this, bit](bool on) {
            if (FPresent) {
                TSCPIRegisters &parent = (*FRegisters)[QuestionableLimit];
                parent.SetCondition(WithBit(parent.Condition(), bit, on));
            }
        });
        r[static_cast<std::size_t>(FirstRipple + n)].Init([this, bit](bool on) {
            if (FPresent) {
                TSCPIRegisters &parent = (*FRegisters)[QuestionableRipple];
                parent.SetCondition(WithBit(parent.Condition(), bit, on));
            }
        });
    }
    // Must be set before the two updates below, which would otherwise skip the registers. Their
    // first results then climb the tree through the callbacks above.
    FPresent = true;
    FScanner = scanner;
    UpdateOperationCondition(scanner ? scanner->State : 0);
    UpdateLimitConditions();
    if (scanner) {
        scanner->OnStateChange = [this](void *) {
            if (FScanner)
                UpdateOperationCondition(FScanner->State);
        };
        scanner->OnSweepEnd = [this](void *) { UpdateLimitConditions(); };
        scanner->OnBeforeStart = [this](void *) { InterruptPendingTriggers(); };
        // Commands that waited for the settling instrument go on.
        scanner->OnSettled = [this](void *) {
            // The loop runs over a copy of the list, so a connection added or removed during
            // CheckWait does not invalidate the iteration. The scanner-state, sweep-end and
            // trigger loops do the same.
            for (TDeviceFunctions *c : std::vector<TDeviceFunctions *>(FConnections))
                c->CheckWait();
        };
    }
}

void TGPIB::DestroyStatusRegisters()
{
    // Handlers go first, then the flag, then the array; in another order a scanner event or a
    // summary could reach freed registers.
    if (FScanner) {
        FScanner->OnStateChange = nullptr;
        FScanner->OnSweepEnd = nullptr;
        FScanner->OnBeforeStart = nullptr;
        FScanner->OnSettled = nullptr;
        FScanner = nullptr;
    }
    FPresent = false;
    FRegisters.reset();
}

void TGPIB::PresetStatus()
{
    if (!FPresent)
        return;
    // Lets rising condition bits through the filters and no falling ones, while the zero enable
    // mask keeps events out of the summaries. Conditions and latched events are not written here.
    for (TSCPIRegisters &r : *FRegisters) {
        r.SetEnable(0);
        r.SetPositiveFilter(0xFFFF);
        r.SetNegativeFilter(0);
    }
}

void TGPIB::ClearStatusEvents()
{
    if (!FPresent)
        return;
    // Empties the latched events alone; the enable masks and filters that a client has set stay.
    for (TSCPIRegisters &r : *FRegisters)
        r.SetEvent(0);
}

void TGPIB::UpdateOperationCondition(int scannerState)
{
    if (FPresent) {
        TSCPIRegisters &r = (*FRegisters)[Operation];
        // Both scanner bits are dropped first, so state 1 leaves 0x20, state 2 leaves 0x10 and
        // another state leaves neither. The remaining condition bits are kept.
        std::uint16_t c = r.Condition() & ~(Measuring | WaitingForTrigger);
        if (scannerState == 1)
            c |= WaitingForTrigger;
        else if (scannerState == 2)
            c |= Measuring;
        r.SetCondition(c);
    }
    for (TDeviceFunctions *c : std::vector<TDeviceFunctions *>(FConnections))
        c->OnScannerState(scannerState);
    if (OnScannerState) {
        const auto listener = OnScannerState; // it may let go of itself
        listener(scannerState);
    }
}

// Gathers the bits of a channel before SetCondition, so a register changes once per sweep and not
// trace by trace. Trace index t owns bit t + 1: failures of traces 0 and 2 give 0x0002 | 0x0008 =
// 0x000A. The connections are told last, when the registers already hold the new results, and they
// are told even without a model or a host.
void TGPIB::UpdateLimitConditions()
{
    if (FPresent && FHost) {
        const int channels = std::min({EvaluatedChannels, FHost->ChannelCount(), RegisterChannels});
        for (int i = 0; i < channels; ++i) {
            const int traces = std::min(FHost->TraceCount(i), RegisterChannels);
            TSCPIRegisters &limit = (*FRegisters)[static_cast<std::size_t>(FirstLimit + i)];
            TSCPIRegisters &ripple = (*FRegisters)[static_cast<std::size_t>(FirstRipple + i)];
            std::uint16_t l = limit.Condition(), rp = ripple.Condition();
            for (int t = 0; t < traces; ++t) {
                const auto bit = static_cast<std::uint16_t>(1u << (t + 1));
                l = WithBit(l, bit, FHost->LimitFailed(i, t));
                rp = WithBit(rp, bit, FHost->RippleFailed(i, t));
            }
            limit.SetCondition(l);
            ripple.SetCondition(rp);
        }
    }
    for (TDeviceFunctions *c : std::vector<TDeviceFunctions *>(FConnections))
        c->OnSweepEnd();
}

void TGPIB::InterruptPendingTriggers()
{
    for (TDeviceFunctions *c : std::vector<TDeviceFunctions *>(FConnections))
        c->InterruptPendingTrigger();
}

void TGPIB::AddConnection(TDeviceFunctions *connection)
{
    FConnections.push_back(connection);
    connection->SetStatusModel(this);
    // A state wait compares with the last state the client was told of:
    // a new client starts from the scanner's present one.
    if (FScanner)
        connection->OnScannerState(FScanner->State);
}

void TGPIB::RemoveConnection(TDeviceFunctions *connection)
{
    connection->SetStatusModel(nullptr);
    FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), connection),
                       FConnections.end());
}

void TGPIB::SetSummaryBit(std::uint8_t bit, bool set)
{
    // This loop uses the list itself, so SetStatusBits and ClearStatusBits must not add or remove
    // connections.
    for (TDeviceFunctions *c : FConnections) {
        if (set)
            c->SetStatusBits(bit);
        else
            c->ClearStatusBits(bit);
    }
}

static const QString Section = QStringLiteral("GPIBSetup");

void TGPIB::LoadSettings()
{
    // A switch whose number is no port is refused, and the stored settings
    // hold; whoever gave it learns so.
    if (const QString refused = RefusedEnableSocketSwitch(ProgramCommandLine); !refused.isEmpty())
        std::fprintf(stderr,
                     "VORM: \"%s\" names no port from 1 to 65535; the SCPI server keeps its "
                     "stored settings\n",
                     qPrintable(refused));
    const QString file = SettingsFileName.isEmpty() ? GetSettingsFileName() : SettingsFileName;
    if (QFileInfo::exists(file)) {
        try {
            TFastIni ini(file);
            // ReadSettings applies the command line itself, hence the return. A missing file or an
            // exception leads to the call at the end instead.
            ReadSettings(ini, Section);
            return;
        } catch (const std::exception &) {
            // An unreadable file leaves the defaults; the command line still
            // applies.
        }
    }
    ApplyCommandLine();
}

void TGPIB::ApplyCommandLine()
{
    const int port = ParseEnableSocketSwitch(ProgramCommandLine);
    if (port > 0) {
        // The port comes before the switch, because UsePort ignores a running server. The stored
        // values are left alone: with port 6000 and "off" stored, EnableSocket:7000 listens on
        // 7000, and a later save still hands 6000 and "off" to the writers. EnableSocket wins if
        // both switches are given.
        UsePort(static_cast<std::uint16_t>(port));
        SwitchServer(true);
    } else if (HasDisableSocketSwitch(ProgramCommandLine)) {
        SwitchServer(false);
    }
}

void TGPIB::ReadSettings(const TCustomIniFile &ini, const QString &section)
{
    FClockSetting = ReadSettingBool(ini, section, QStringLiteral("ClockSettingEnabled"), false);
    // A stored port outside 1..65535 is refused: the default stays.
    const int stored = ReadSettingInteger(ini, section, QStringLiteral("SocketPort"), DefaultPort);
    // The range is tested on the int, since the cast alone would turn 70000 into 4464.
    FStoredPort = stored >= 1 && stored <= 65535 ? static_cast<std::uint16_t>(stored) : DefaultPort;
    UsePort(FStoredPort);
    SetMaxClients(ReadSettingInteger(ini, section, QStringLiteral("SocketMaxClients"),
                                     TDeviceFramework::DefaultMaxClients));
    FStoredEnabled = ReadSettingBool(ini, section, QStringLiteral("GPIBEnabled"), false);
    // A switch overrides the stored state for this run only.
    if (ParseEnableSocketSwitch(ProgramCommandLine) > 0 ||
        HasDisableSocketSwitch(ProgramCommandLine))
        ApplyCommandLine();
    else
        SwitchServer(FStoredEnabled);
}

void TGPIB::SaveSettings()
{
    const QString file = SettingsFileName.isEmpty() ? GetSettingsFileName() : SettingsFileName;
    TFastIni ini(file);
    // Erased first, so that a key the writers below leave out does not survive with its old value.
    ini.EraseSection(Section);
    WriteSettings(ini, Section);
}

void TGPIB::WriteSettings(TCustomIniFile &ini, const QString &section)
{
    WriteBoolIfChanged(ini, section, QStringLiteral("GPIBEnabled"), FStoredEnabled, false);
    WriteIntegerIfChanged(ini, section, QStringLiteral("SocketPort"), FStoredPort, DefaultPort);
    WriteIntegerIfChanged(ini, section, QStringLiteral("SocketMaxClients"), FMaxClients,
                          TDeviceFramework::DefaultMaxClients);
    WriteBoolIfChanged(ini, section, QStringLiteral("ClockSettingEnabled"), FClockSetting, false);
    ini.UpdateFile();
}

void TGPIB::SetEnabled(bool on)
{
    SwitchServer(on);
    // Takes the state reached and not the one asked for, so a failed start is stored as off.
    FStoredEnabled = FEnabled;
}

void TGPIB::SetSocketPort(std::uint16_t port)
{
    // UsePort makes the same test, but without it here FStoredPort would take a port that UsePort
    // then ignores.
    if (port == 0 || FEnabled)
        return;
    FStoredPort = port;
    UsePort(port);
}

void TGPIB::UsePort(std::uint16_t port)
{
    if (port == 0 || port == FPort || FEnabled)
        return;
    FPort = port;
    FireEvent(OnSettingsChange, this);
}

void TGPIB::SetMaxClients(int count)
{
    FMaxClients = std::max(1, count);
    if (FServer)
        FServer->SetMaxClients(FMaxClients);
}

void TGPIB::SwitchServer(bool on)
{
    if (on == FEnabled)
        return;
    if (on) {
        // A failed start leaves FEnabled false, yet the event below still fires, so a listener
        // that already showed "on" can go back.
        FEnabled = StartServer();
    } else {
        StopServer();
        FEnabled = false;
    }
    FireEvent(OnSettingsChange, this);
}

bool TGPIB::StartServer()
{
    if (FServer)
        return true;
    if (!FHost)
        return false; // no program to serve
    FServer = std::make_unique<TDeviceFramework>(*this, *FHost);
    // Set before Start, so the limit holds from the first client on.
    FServer->SetMaxClients(FMaxClients);
    if (!FServer->Start(FPort)) {
        // Whoever started the program or switched the server on (a script
        // whose clients would meet a refused or foreign port) learns which
        // port and why; the program goes on without the server.
        std::fprintf(stderr, "VORM: the SCPI server cannot listen on port %u: %s; it stays off\n",
                     static_cast<unsigned>(FPort),
                     qPrintable(qt_error_string(FServer->StartError())));
        FServer.reset();
        return false;
    }
    return true;
}

void TGPIB::StopServer()
{
    FServer.reset();
}

void TGPIB::CloseListeningSocket()
{
    // FServer and FEnabled stay as they are, which lets ReopenListeningSocket start the same
    // object again.
    if (FServer)
        FServer->Close();
}

void TGPIB::ReopenListeningSocket()
{
    // Another program may have taken the port meanwhile: said as at the
    // start, and the server stays off.
    if (FServer && !FServer->Listening() && !FServer->Start(FPort)) {
        std::fprintf(stderr, "VORM: the SCPI server cannot listen on port %u: %s; it stays off\n",
                     static_cast<unsigned>(FPort),
                     qPrintable(qt_error_string(FServer->StartError())));
        std::fflush(stderr);
    }
}
