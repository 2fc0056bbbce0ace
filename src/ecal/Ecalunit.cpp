/*
 * Holds the connected calibration module's identity, selected memory set, port paths and switch
 * state, and turns requests for a standard into switch codes the model accepts. Link changes drive
 * the state: a connect reads the header, whose model code then decides memory regions, port count,
 * valid codes and settling time. Setters clamp or check their input and notify the subscriber only
 * on a real change. A switch goes through the validity check, the link and then a settling wait
 * that input can interrupt. Erasing works on the user sets and leaves set 0 alone.
 */
#include "Ecalunit.h"

#include "CalKitsDM.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "LanguageDM.h"
#include "MessageWaits.h"
#include "ProgramGlobals.h"
#include "SweepServices.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

TECal *ECal = nullptr;
TECalHost *ECalHost = nullptr;

namespace
{

constexpr int StatusTimeoutMs = 10000;

} // namespace

void TECal::ParameterError()
{
    throw EAbort(QStringLiteral("Parameter error"), 220);
}

void TECal::CheckModulePort(int modulePort)
{
    if (modulePort < 0 || modulePort > 3)
        ParameterError();
}

void TECal::CheckAnalyzerPort(int analyzerPort)
{
    if (analyzerPort != 0 && analyzerPort != 1)
        ParameterError();
}

TECal::TECal()
    : WaitForInput([](int ms) { return WaitInput(ms); }), Seconds([] {
          // A steady clock, so that a change of the system time cannot stretch or cut short a
          // settling wait.
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }),
      StartTimer([](int ms, std::function<void()> handler) {
          QTimer::singleShot(ms, std::move(handler));
      }),
      StopwatchStamp([] {
          std::int64_t stamp = 0;
          StopwatchStart(stamp);
          return stamp;
      }),
      StopwatchSeconds([](std::int64_t stamp) { return double(StopwatchElapsed(stamp)); }),
      SweepPause([](int ms) { PreciseSleepWithMessages(ms); })
{
    FLink.OnLinkChange = [this] { OnLinkChange(); };
    // This global hook and the link callback both capture this object, so the destructor has to
    // clear them.
    CalibrationModuleSearch = [this] { StartSearch(); };
}

TECal::~TECal()
{
    CalibrationModuleSearch = nullptr;
    // The link's last loss notice must not reach a half-destroyed object.
    FLink.OnLinkChange = nullptr;
    // Shutdown calls OnLinkChange for a connected link, which is why the callback is cleared
    // first.
    FLink.Shutdown();
}

void TECal::Changed()
{
    FireEvent(OnChange, this);
}

void TECal::StartSearch()
{
    if (!ProgramClosing)
        FLink.Poll();
}

// Runs after every connect and every loss. The header comes first because the port count used
// below follows from the model code just read; when the read fails, the code is 0 and the serial
// all zeros, and the rest still runs. After a loss FSerial and FModelCode keep their old values,
// so GetSerialNumber and GetModelName test the connection themselves.
void TECal::OnLinkChange()
{
    if (FLink.IsConnected()) {
        ReadModuleHeader(FSerial, FModelCode);
        // A module plugged in again is put back where the program believes it is.
        FLink.SetSwitch(FState);
        FLink.SendRequest7();
        // Paths kept from a larger module are pulled into range: path 3 becomes 1 on a two-port
        // model.
        const int last = ModelPortCount(FModelCode) - 1;
        for (int &path : FPortPath)
            path = std::clamp(path, 0, last);
    } else if (CalKitsModule && CalKitsModule->Kits) {
        // No kit may refer to a module that is gone.
        CalKitsModule->Kits->RemoveModuleKit();
    }
    Changed();
}

QString TECal::GetSerialNumber() const
{
    return IsConnected() ? FSerial : QStringLiteral("00000000");
}

// The outputs get their defaults before the read, so a failure never leaves the identity of an
// earlier module in them.
bool TECal::ReadModuleHeader(QString &serial, int &modelCode)
{
    serial = QStringLiteral("00000000");
    modelCode = 0;
    std::uint8_t bytes[ModuleHeaderSize];
    std::uint32_t address = 0;
    if (!FLink.ReadBlock(address, bytes, ModuleHeaderSize))
        return false;
    const TModuleHeader header = DecodeModuleHeader(bytes);
    serial = header.Serial;
    modelCode = header.ModelCode;
    return true;
}

bool TECal::ReadSetHeader(int set, TCharacterizationHeader &header)
{
    ClearCharacterizationHeader(header);
    std::uint32_t size = 0;
    // A size of 0 means the model has no memory for this set, and nothing is read.
    std::uint32_t address = SetRegion(set, size);
    if (size == 0)
        return false;
    std::uint8_t bytes[CharacterizationHeaderSize];
    if (!FLink.ReadBlock(address, bytes, CharacterizationHeaderSize))
        return false;
    header = DecodeCharacterizationHeader(bytes);
    return true;
}

bool TECal::ReadCharacterizationHeader(TCharacterizationHeader &header)
{
    return ReadSetHeader(FSet, header);
}

bool TECal::ReadModuleInfo(TInfoBlock &info)
{
    info = {};
    std::uint32_t address = ModelInfoAddress(FModelCode);
    if (address == 0)
        return false;
    std::uint8_t bytes[InfoBlockSize];
    if (!FLink.ReadBlock(address, bytes, InfoBlockSize))
        return false;
    info = DecodeInfoBlock(bytes);
    return true;
}

int TECal::GetPortPath(int analyzerPort) const
{
    CheckAnalyzerPort(analyzerPort);
    return FPortPath[std::size_t(analyzerPort)];
}

// The two ports are treated differently: a wrong analyzer port raises the parameter error, while a
// module port is clamped to what the current model has.
void TECal::SetPortPath(int analyzerPort, int modulePort)
{
    CheckAnalyzerPort(analyzerPort);
    modulePort = std::clamp(modulePort, 0, ModelPortCount(FModelCode) - 1);
    int &path = FPortPath[std::size_t(analyzerPort)];
    if (path == modulePort)
        return;
    path = modulePort;
    Changed();
}

void TECal::SetAutoOrientation(bool value)
{
    if (FAutoOrientation == value)
        return;
    FAutoOrientation = value;
    Changed();
}

void TECal::SetCharacterization(int set)
{
    set = std::clamp(set, 0, 3);
    if (FSet == set)
        return;
    FSet = set;
    Changed();
}

QString TECal::GetCharacterizationName() const
{
    return QStringLiteral("CHAR%1").arg(FSet);
}

// Matches exactly "CHAR0" to "CHAR3", case included. Other names raise the parameter error, unlike
// SetCharacterization, which clamps a number.
void TECal::SetCharacterizationByName(const QString &name)
{
    for (int set = 0; set <= 3; ++set)
        if (name == QStringLiteral("CHAR%1").arg(set)) {
            SetCharacterization(set);
            return;
        }
    ParameterError();
}

QString TECal::GetCharacterizationTitle(int set)
{
    if (set == 0)
        return Translate(QStringLiteral("Factory"));
    // The number is inserted before the translation, so the text looked up is the finished one,
    // such as "User 2".
    return Translate(QStringLiteral("User %1").arg(set));
}

void TECal::SetThermalCompensation(bool value)
{
    if (ThermalCompensation == value)
        return;
    ThermalCompensation = value;
    Changed();
}

std::uint32_t TECal::SetRegion(int set, std::uint32_t &size) const
{
    return ModelMemoryRegion(FModelCode, set, size);
}

std::uint32_t TECal::SetAddress(int set) const
{
    std::uint32_t size = 0;
    return SetRegion(set, size);
}

// The gate for every SwitchState call. The code sets have gaps, so a range test is not enough:
// model 5 takes 0 to 15 but not 7, and model 18 takes 8 but not 2. An unknown model accepts no
// code, which blocks switching.
bool TECal::IsStateValid(int code) const
{
    auto in = [code](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    switch (FModelCode) {
    case 0:
    case 2:
    case 10:
    case 19:
        return code >= 0 && code <= 6;
    case 1:
    case 6:
    case 11:
    case 13:
        return code >= 0 && code <= 8;
    case 7:
    case 12:
    case 14:
    case 15:
    case 20:
        return in({0, 1, 3, 4, 5, 6});
    case 3:
        return in({0, 1, 3, 4, 5, 6, 16, 17});
    case 17:
    case 22:
        return in({0, 1, 3, 4, 5, 6, 18, 19});
    case 18:
    case 21:
        return in({0, 1, 3, 4, 5, 6, 8, 20, 21, 24, 25});
    case 4:
    case 9:
        return (code >= 0 && code <= 6) || (code >= 9 && code <= 15);
    case 5:
    case 8:
        return code >= 0 && code <= 15 && code != 7;
    case 16:
        return code >= 0 && code <= 3;
    default:
        return false;
    }
}

// Code 2 serves every port where the model has it. Otherwise the search starts at the port's own
// entry and moves towards higher ports: model 7 gives 4 for port 0 and 5 for port 1, while ports 2
// and 3 find nothing and get 2, which SwitchState then refuses.
int TECal::LoadState(int modulePort) const
{
    CheckModulePort(modulePort);
    if (IsStateValid(2))
        return 2;
    if (FModelCode == 18 || FModelCode == 21)
        return modulePort == 0 ? 21 : modulePort == 1 ? 20 : 2;
    static const int sequence[4] = {4, 5, 9, 10};
    for (int i = modulePort; i < 4; ++i)
        if (IsStateValid(sequence[i]))
            return sequence[i];
    return 2;
}

int TECal::Load2State(int modulePort) const
{
    CheckModulePort(modulePort);
    if ((FModelCode == 18 || FModelCode == 21) && modulePort <= 1)
        return modulePort == 0 ? 24 : 25;
    // The general code is returned without a check against the model; IsStateValid in SwitchState
    // decides whether it can be used. Open2State does the same with 8.
    return 7;
}

int TECal::Open2State(int modulePort) const
{
    CheckModulePort(modulePort);
    if (modulePort <= 1) {
        if (FModelCode == 3)
            return modulePort == 0 ? 16 : 17;
        if (FModelCode == 17 || FModelCode == 22)
            return modulePort == 0 ? 18 : 19;
    }
    return 8;
}

// Selecting the current state succeeds at once, without a request or a wait. FState changes only
// after the link accepted the code, and before the wait, so a false result can also mean that the
// module has switched but the wait was aborted.
bool TECal::SwitchState(int code, int waitMs)
{
    if (code == FState)
        return true;
    if (!IsStateValid(code) || !FLink.SetSwitch(code))
        return false;
    FState = code;
    Changed();
    return WaitSettle(waitMs);
}

bool TECal::SelectState(int code)
{
    // An abort left from an earlier run would make the wait fail. Direct callers of SwitchState
    // keep the flag as it stands.
    AbortRequested = false;
    return SwitchState(code, ModelSettleTime(FModelCode));
}

bool TECal::WaitSettle(int ms)
{
    const double start = Seconds();
    int remaining = ms;
    while (remaining > 0) {
        // 0 means the time ran out. Any other result is input that woke the wait early, so the
        // rest is computed again from the clock: input 30 ms into a 100 ms wait leaves 70 ms.
        if (WaitForInput(remaining) == 0)
            break;
        if (AbortRequested || ProgramClosing || (ECalHost && !ECalHost->AnalyzerConnected()))
            break;
        remaining = ms - int(std::lround((Seconds() - start) * 1000.0));
    }
    // Only an abort counts as failure; a closing program or a lost analyzer link ends the wait
    // early but still returns true.
    return !AbortRequested;
}

void TECal::EraseCharacterization(int set)
{
    // Set 0 holds the factory data and must never be overwritten.
    if (set <= 0)
        return;
    std::uint32_t size = 0;
    std::uint32_t address = SetRegion(set, size);
    // The region is zeroed in 16 equal pieces, for example 16 writes of 4096 bytes for 65536.
    // WriteMemory advances the address, so the loop does not. A failed write ends the erase and
    // leaves the later pieces as they were.
    const std::vector<std::uint8_t> zeros(size / 16, 0);
    for (int i = 0; i < 16; ++i)
        if (!FLink.WriteMemory(address, zeros.data(), std::uint32_t(zeros.size())))
            return;
}

namespace
{

bool ConfirmErase(const QString &text)
{
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = Translate(QStringLiteral("Confirm"));
    request.Buttons = mbYesNo;
    request.Icon = miQuestion;
    // No is the preselected answer, since an erase cannot be undone.
    request.DefaultAnswer = idNo;
    return ShowMessageBox(request) != idNo;
}

} // namespace

void TECal::EraseSelectedCharacterization()
{
    if (FSet == 0)
        return;
    if (ConfirmErase(Translate(QStringLiteral(
                         "Are you sure you want to erase the characterization data: ")) +
                     Translate(QStringLiteral("User %1").arg(FSet)) + QLatin1Char('?')))
        EraseCharacterization(FSet);
}

void TECal::EraseUserCharacterizations()
{
    if (!ConfirmErase(Translate(
            QStringLiteral("Are you sure you want to erase all user characterization data?"))))
        return;
    for (int set = 1; set <= 3; ++set)
        EraseCharacterization(set);
}

void TECal::StatusTimer()
{
    // The handler captures nothing and looks up ECalHost when it fires, so it stays valid if this
    // object or the main window has gone by then. It hides only a warning; a grey progress text
    // stays.
    StartTimer(StatusTimeoutMs, [] {
        if (ECalHost && ECalHost->ECalStateShowsWarning())
            ECalHost->HideECalState();
    });
}

bool TECal::GetTemperature(double &celsius)
{
    return FLink.ReadTemperature(celsius);
}

QString TECal::GetModelName() const
{
    return IsConnected() ? ModelName(FModelCode) : QString();
}
