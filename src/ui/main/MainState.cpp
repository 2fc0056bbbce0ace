// Instrument state files, the automatic state and the remembered folders of
// the file kinds.

#include "LeftPanelFrame.h"
#include "Main.h"
#include "RightPanelFrame.h"

#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "RegularFile.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace
{

const QString StateSection = QStringLiteral("Network analyzer");
const QString SavedPathes = QStringLiteral("SavedPathes");

// The recalling flag is cleared however the recall ends.
class TRecallGuard
{
public:
    explicit TRecallGuard(bool &flag) : FFlag(flag) { FFlag = true; }
    ~TRecallGuard() { FFlag = false; }
    TRecallGuard(const TRecallGuard &) = delete;
    TRecallGuard &operator=(const TRecallGuard &) = delete;

private:
    bool &FFlag;
};

// A state file holds the main window's section, the sweep engine's or a
// channel window's ("RangeView" and its number begin the names of all of a
// window's sections). A file with none of them is no state: recalling it
// would reset every setting to its default.
void RequireStateSections(const TFastIni &ini)
{
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &section : sections)
        if (section.startsWith(QLatin1String("RangeView")))
            return;
    RequireIniSections(ini, {StateSection, QStringLiteral("ScannerModule")}, "Not a state file");
}

// Whether the text of a file begins as a state file does: its first
// section is one of those RequireStateSections looks for (the writer puts
// the main window's and the sweep engine's sections first). Only the head
// is read, as the folder may hold large files of other kinds.
bool BeginsAsStateFile(const QString &path)
{
    QFile file;
    if (OpenRegularFile(path, file) != 0)
        return false;
    QByteArray head = file.read(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith('['))
            continue;
        return text == "[" + StateSection.toUtf8() + "]" || text == "[ScannerModule]" ||
               text.startsWith("[RangeView");
    }
    return false;
}

int ReadClamped(const TCustomIniFile &ini, const QString &key, int def, int low, int high)
{
    const int v = ini.ReadInteger(StateSection, key, def);
    return v < low || v > high ? def : v;
}

// Whether a note of a value a state cannot read names a block of bytes
// (NoteUnreadBlock: a ':' after its key), not a number ('=' after it).
bool NamesBlock(const QString &note)
{
    const QStringView key = QStringView(note).mid(note.indexOf(QStringLiteral("] ")) + 2);
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const qsizetype equals = key.indexOf(QLatin1Char('='));
    return colon >= 0 && (equals < 0 || colon < equals);
}

} // namespace

// ---- remembered folders ----

QString TMainFrm::GetSavePath(int kind) const
{
    if (kind < 0 || kind >= FileKindCount)
        return GetHomeDirectory();
    const TFileKind &k = FFileKinds[static_cast<std::size_t>(kind)];
    if (k.SavePath != k.DefaultPath && QFileInfo(k.SavePath).isDir())
        return k.SavePath;
    return k.DefaultPath;
}

void TMainFrm::SetSavePath(int kind, const QString &folder)
{
    if (kind < 0 || kind >= FileKindCount || folder.isEmpty())
        return;
    TFileKind &k = FFileKinds[static_cast<std::size_t>(kind)];
    const QString path = folder.left(folder.size() - 1);
    if (path != k.DefaultPath && QFileInfo(path).isDir())
        k.SavePath = path;
}

QString TMainFrm::GetSaveExtension(int kind) const
{
    return kind >= 0 && kind < FileKindCount ? FFileKinds[static_cast<std::size_t>(kind)].Extension
                                             : QString();
}

void TMainFrm::LoadSavedPaths()
{
    const QString setup = GetHomeDirectory() + QLatin1String("System/Setup.dat");
    if (!QFileInfo::exists(setup))
        return;
    try {
        TFastIni ini(setup);
        ini.NoteIfUnread();
        for (int i = 0; i < FileKindCount; ++i) {
            TFileKind &k = FFileKinds[static_cast<std::size_t>(i)];
            k.SavePath =
                ini.ReadString(SavedPathes, QStringLiteral("SavePath%1").arg(i), k.DefaultPath);
        }
    } catch (const std::exception &) {
        // An unreadable settings file leaves every kind at its default folder.
    }
}

void TMainFrm::SaveSavedPaths()
{
    TFastIni ini(GetSettingsFileName());
    ini.EraseSection(SavedPathes);
    for (int i = 0; i < FileKindCount; ++i) {
        const TFileKind &k = FFileKinds[static_cast<std::size_t>(i)];
        WriteStringIfChanged(ini, SavedPathes, QStringLiteral("SavePath%1").arg(i), k.SavePath,
                             k.DefaultPath);
    }
    ini.UpdateFile();
}

// ---- state files ----

QString TMainFrm::StateFileName(const QString &name, bool createFolder)
{
    if (name.isEmpty())
        return name;
    QString result = name;
    if (!result.contains(QLatin1Char('/')))
        result = (createFolder ? MakeHomeSubfolder(QStringLiteral("State"))
                               : GetHomeSubfolder(QStringLiteral("State"), false)) +
                 result;
    // A name that names no file ("x/") stays as it is: nothing is there to
    // read, and nothing can be written in its place.
    const QString file = FileOfName(result, QStringLiteral(".cfg"));
    return file.isEmpty() ? result : file;
}

bool TMainFrm::IsListedStateFile(const QString &path)
{
    return StateFileName(path, false) == path && BeginsAsStateFile(path);
}

QString TMainFrm::EarlierStateFileName(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (!file.suffix().isEmpty() || !file.fileName().contains(QLatin1Char('.')) || file.exists())
        return {};
    const QString earlier = fileName + QLatin1String(".cfg");
    return QFileInfo(earlier).isFile() ? earlier : QString();
}

void TMainFrm::SaveState(const QString &name)
{
    const QString fileName = StateFileName(name, true);
    // The old file stays whole until the new one replaces it in one step:
    // the store is emptied instead of the file being deleted first.
    TFastIni ini(fileName);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &section : sections)
        ini.EraseSection(section);

    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("ChannelLayout"), FChannelLayout, 0);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("ChannelCount"), FChannelCount, 1);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("ActiveViewIndex"), FActiveView, 0);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("ViewMaximized"), FViewMaximized, false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("DisableFrequencyLabel"),
                       FDisableFrequencyLabel, false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("FixedGrid"), FFixedGrid, false);
    if (TScanner *scanner = Scanner())
        scanner->SaveSettings(ini);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("TouchType"), TouchType, 0);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("TouchUnit"), TouchUnit, 0);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("SPort"), SPort, 0);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("TouchFormat"), TouchFormat, 0);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("PrintInverted"), PrintInverted, true);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("PrintTime"), PrintTime, true);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("PrintColor"), PrintColor, 0);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("FullSMatrix"), FullSMatrix, false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("TouchTraceTransform"),
                       TouchTraceTransform, false);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("LeftExpandedState"), LeftExpandedState,
                       true);
    WriteBoolIfChanged(ini, StateSection, QStringLiteral("RightExpandedState"), RightExpandedState,
                       true);
    WriteIntegerIfChanged(ini, StateSection, QStringLiteral("SaveType"), SaveType, 1);
    for (int i = 0; i < ViewCount; ++i)
        if (TRangeView *view = FViews[static_cast<std::size_t>(i)])
            view->SaveState(ini, QStringLiteral("RangeView%1").arg(i), SaveType);
    if (Calibrator)
        Calibrator->WriteState(ini);
    if (CalKitsModule) {
        WriteFloatIfChanged(ini, StateSection, QStringLiteral("SystemZ0"), CalKitsModule->SystemZ0,
                            50.0);
        if (CalKitsModule->Kits)
            WriteIntegerIfChanged(ini, StateSection, QStringLiteral("ActiveKitIndex"),
                                  CalKitsModule->Kits->ActiveKitIndex, 0);
    }
    // A state of nothing but defaults has no key at all; it still holds the
    // main window's (empty) section, which marks the file as a state (it
    // recalls to the defaults).
    if (!ini.SectionExists(StateSection))
        ini.WriteRawString(StateSection, QString());
    // Framed, so that a copy of it cut short is refused, not recalled in
    // part.
    ReplaceFile(fileName, MarkAsWhole(ini.Render()));
}

QString TMainFrm::StateRefusal(const TCustomIniFile &ini)
{
    // A line the store could not place (a key that lost its '=', a header
    // cut short) leaves its values to their defaults, unsaid.
    const QString place = ini.UnreadPlace(true);
    if (!place.isEmpty())
        return place;
    QStringList unread, unloaded;
    NoteUnreadNumbersIn(ini, StateSection,
                        {"ChannelLayout", "ActiveViewIndex", "ViewMaximized",
                         "DisableFrequencyLabel", "FixedGrid", "TouchType", "TouchUnit", "SPort",
                         "TouchFormat", "TouchTraceTransform", "PrintInverted", "PrintTime",
                         "PrintColor", "FullSMatrix", "LeftExpandedState", "RightExpandedState",
                         "SaveType"},
                        true, unread);
    TScanner::NoteUnreadSettings(ini, unread);
    TCalibrator::NoteUnreadState(ini, unread);
    const int mode = ReadClamped(ini, QStringLiteral("SaveType"), 1, 0, 3);
    for (int i = 0; i < ViewCount; ++i)
        TRangeView::NoteUnreadState(ini, QStringLiteral("RangeView%1").arg(i), mode, unread,
                                    unloaded);
    NoteUnreadNumberIn(ini, StateSection, QStringLiteral("ActiveKitIndex"), true, unread);
    NoteUnreadNumberIn(ini, StateSection, QStringLiteral("SystemZ0"), false, unread);
    // Every channel window reads the earlier layout's calibration block:
    // one fault, named once.
    unread.removeDuplicates();
    // The first is named, and introduced as what it is: a block of bytes
    // ("[RangeView0] CalData: a calibration cut short or damaged") or a
    // number ("[RangeView0] Loss=1x").
    if (!unread.isEmpty() && NamesBlock(unread.first()))
        return UnreadListReason(QStringLiteral("a block that cannot be read"), unread);
    if (!unread.isEmpty())
        return UnreadValuesReason(QStringLiteral("state value"), unread);
    return UnreadListReason(QStringLiteral("a network file that cannot be loaded"), unloaded);
}

void TMainFrm::RecallState(const QString &name)
{
    if (ProgramClosing)
        return;
    // The file is read and checked whole before the sweep stops or anything
    // changes. An empty name is the default state; a name without a file is
    // refused, never taken for the defaults: the caller asked for a file. A
    // value the recall would take a default for, while the file holds
    // another, refuses the state: half a state (a limit test off, another
    // bandwidth) passes for the one the user stored.
    const QString fileName = StateFileName(name, false);
    TFastIni ini(fileName);
    if (!name.isEmpty()) {
        // A state the program stored that lost its end would recall the
        // defaults for every key it lost.
        if (ini.CutShort())
            throw EStateNotWhole(fileName, ini.UnreadReason(), 200);
        RequireStateSections(ini);
        const QString refusal = StateRefusal(ini);
        if (!refusal.isEmpty())
            throw EStateNotWhole(fileName, refusal, 200);
    }
    ApplyState(ini);
}

void TMainFrm::RecallLastState(const QString &fileName)
{
    TFastIni ini(fileName);
    if (ini.CutShort())
        throw EStateNotWhole(fileName, ini.UnreadReason(), 200);
    RequireStateSections(ini);
    // A network file moved or renamed since the last run must not cost the
    // user's whole set-up, the calibration included: only its port's
    // network is off, and the end of this run stores it so, name and all.
    QStringList switchedOff;
    for (int i = 0; i < ViewCount; ++i)
        TRange::SwitchOffUnloadedNetworks(ini, QStringLiteral("RangeView%1Range").arg(i),
                                          switchedOff);
    const QString refusal = StateRefusal(ini);
    if (!refusal.isEmpty())
        throw EStateNotWhole(fileName, refusal, 200);
    ApplyState(ini);
    if (switchedOff.isEmpty())
        return;
    const QString note =
        QStringLiteral("The last state's network file cannot be loaded; its port's network is "
                       "switched off, its name kept: %1")
            .arg(switchedOff.join(QStringLiteral(", ")));
    std::fprintf(stderr, "VORM: %s: %s\n", qPrintable(fileName), qPrintable(note));
    std::fflush(stderr);
    FStartNote = note;
}

void TMainFrm::ApplyState(const TCustomIniFile &ini)
{
    TRecallGuard recalling(FRecalling);
    TScanner *scanner = Scanner();
    if (IsReady() && scanner)
        scanner->Abort();

    // Layout values are read into locals and made consistent before any is
    // taken: a damaged file must not leave a layout that shows windows
    // which do not exist.
    const int layout = ReadClamped(ini, QStringLiteral("ChannelLayout"), 0, 0, 5);
    const int count = LayoutWindows(layout);
    const int active = ReadClamped(ini, QStringLiteral("ActiveViewIndex"), 0, 0, count - 1);
    FChannelLayout = layout;
    FChannelCount = count;
    FActiveView = active;
    FViewMaximized =
        layout != 0 && ini.ReadBool(StateSection, QStringLiteral("ViewMaximized"), false);
    FDisableFrequencyLabel =
        ini.ReadBool(StateSection, QStringLiteral("DisableFrequencyLabel"), false);
    FFixedGrid = ini.ReadBool(StateSection, QStringLiteral("FixedGrid"), false);
    UpdateViewVisibility(false);

    TouchType = ReadClamped(ini, QStringLiteral("TouchType"), 0, 0, 1);
    TouchUnit = ReadClamped(ini, QStringLiteral("TouchUnit"), 0, 0, 3);
    SPort = ReadClamped(ini, QStringLiteral("SPort"), 0, 0, 3);
    TouchFormat = ReadClamped(ini, QStringLiteral("TouchFormat"), 0, 0, 2);
    TouchTraceTransform = ini.ReadBool(StateSection, QStringLiteral("TouchTraceTransform"), false);
    PrintInverted = ini.ReadBool(StateSection, QStringLiteral("PrintInverted"), true);
    PrintTime = ini.ReadBool(StateSection, QStringLiteral("PrintTime"), true);
    PrintColor = ReadClamped(ini, QStringLiteral("PrintColor"), 0, 0, 2);
    FullSMatrix = ini.ReadBool(StateSection, QStringLiteral("FullSMatrix"), false);
    LeftExpandedState = ini.ReadBool(StateSection, QStringLiteral("LeftExpandedState"), true);
    RightExpandedState = ini.ReadBool(StateSection, QStringLiteral("RightExpandedState"), true);
    FLeftPanel->SetExpanded(LeftExpandedState);
    FRightPanel->SetExpanded(RightExpandedState);

    if (scanner)
        scanner->LoadSettings(ini);
    UpdateStatusBar();
    if (Calibrator)
        Calibrator->ReadState(ini);

    SaveType = ReadClamped(ini, QStringLiteral("SaveType"), 1, 0, 3);
    for (int i = 0; i < ViewCount; ++i)
        if (TRangeView *view = FViews[static_cast<std::size_t>(i)])
            view->LoadState(ini, QStringLiteral("RangeView%1").arg(i), SaveType);

    if (Calibrator)
        Calibrator->ReadRetainCalibration(ini);
    OnCalibratorChange();
    RefreshStimulusPages();

    if (CalKitsModule && CalKitsModule->Kits) {
        TCalKits *kits = CalKitsModule->Kits;
        kits->SelectKit(
            ini.ReadInteger(StateSection, QStringLiteral("ActiveKitIndex"), kits->ActiveKitIndex));
        const TCalKit *kit = kits->ActiveKit();
        const double loadZ0 =
            kit && kit->Count() > ksLoad ? kit->Std(ksLoad)->OffsetZ0 : CalKitsModule->SystemZ0;
        const double z0 = ini.ReadFloat(StateSection, QStringLiteral("SystemZ0"), loadZ0);
        CalKitsModule->SetSystemZ0(std::isfinite(z0) && z0 > 0 ? z0 : loadZ0);
    }

    if (IsReady() && scanner) {
        scanner->RebuildScanList();
        if (scanner->TriggerMode != TriggerHold)
            scanner->Start(0);
    }
    FRecalling = false;
    for (TRangeView *view : FViews)
        if (view && view->isVisible())
            view->RequestRepaint();
}

void TMainFrm::Preset()
{
    SetRemoteState(0);
    TScanner *scanner = Scanner();
    if (scanner && scanner->IsStandby() && scanner->IsConnected())
        scanner->SetDeviceStandby(false);
    RecallState(QString());
}
