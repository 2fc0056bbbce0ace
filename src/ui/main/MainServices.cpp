// The main window's services for pages and remote control: options and
// their remote texts, Touchstone saving, the remote lock, page refresh
// groups, calibration progress and sweeps, the file listing, the manual.

#include "LeftPanelFrame.h"
#include "Main.h"
#include "RightPanelFrame.h"
#include "TopPanelFrame.h"

#include "BaseFormUnit.h"
#include "CalibratorDM.h"
#include "DigitalKeyboardUnit.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MainHooks.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "MessageWaits.h"
#include "PowerMeterDM.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeTouchstone.h"
#include "RangeViewFrame.h"
#include "RemoteControlServices.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ScreenFit.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"
#include "VirtualKeyboardUnit.h"
#include "WindowDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>
#include <QWindow>

namespace
{

bool StartsWith(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

template <class T> bool Store(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// ---- option setters ----

void TMainFrm::SetCsvScope(int v)
{
    if (Store(CsvScope, v))
        RefreshPages(QStringLiteral("TSaveCSVFrm"));
}

void TMainFrm::SetCsvFormat(int v)
{
    if (Store(CsvFormat, v))
        RefreshPages(QStringLiteral("TSaveCSVFrm"));
}

void TMainFrm::SetCsvDecimalSeparator(int v)
{
    if (Store(CsvDecimalSeparator, v))
        RefreshPages(QStringLiteral("TSaveCSVFrm"));
}

void TMainFrm::SetSaveType(int v)
{
    Store(SaveType, v);
}

void TMainFrm::SetTouchstoneType(int v)
{
    if (Store(TouchType, v))
        RefreshPages(QStringLiteral("TSaveTouchstoneFrm"));
}

void TMainFrm::SetTouchstoneUnit(int v)
{
    if (Store(TouchUnit, v))
        RefreshPages(QStringLiteral("TSaveTouchstoneFrm"));
}

void TMainFrm::SetTouchstoneFormat(int v)
{
    if (Store(TouchFormat, v))
        RefreshPages(QStringLiteral("TSaveTouchstoneFrm"));
}

void TMainFrm::SetPrintTime(bool v)
{
    if (Store(PrintTime, v))
        RefreshPages(QStringLiteral("TPrintFrm"));
}

void TMainFrm::SetPrintInverted(bool v)
{
    Store(PrintInverted, v);
}

void TMainFrm::SetFullSMatrix(bool v)
{
    if (Store(FullSMatrix, v))
        RefreshPages(QStringLiteral("TMeasModeListFrm"));
}

// ---- remote texts ----

QString TMainFrm::GetPrintImage() const
{
    return PrintInverted ? QStringLiteral("INV") : QStringLiteral("NORM");
}

void TMainFrm::SetPrintImage(const QString &text)
{
    if (StartsWith(text, "INV"))
        SetPrintInverted(true);
    if (StartsWith(text, "NORM"))
        SetPrintInverted(false);
    RefreshPages(QStringLiteral("TPrintFrm"));
}

QString TMainFrm::GetPrintColor() const
{
    switch (PrintColor) {
    case 0:
        return QStringLiteral("COL");
    case 1:
        return QStringLiteral("GRAY");
    default:
        return QStringLiteral("BW");
    }
}

void TMainFrm::SetPrintColor(const QString &text)
{
    if (StartsWith(text, "COL"))
        PrintColor = 0;
    if (StartsWith(text, "GRAY"))
        PrintColor = 1;
    if (StartsWith(text, "BW"))
        PrintColor = 2;
    RefreshPages(QStringLiteral("TPrintFrm"));
}

QString TMainFrm::GetSaveTypeText() const
{
    static const char *const names[] = {"STAT", "CST", "DST", "CDST"};
    return SaveType >= 0 && SaveType <= 3 ? QLatin1String(names[SaveType]) : QString();
}

void TMainFrm::SetSaveTypeText(const QString &text)
{
    if (StartsWith(text, "STAT"))
        SetSaveType(0);
    else if (StartsWith(text, "CST"))
        SetSaveType(1);
    else if (StartsWith(text, "DST"))
        SetSaveType(2);
    else if (StartsWith(text, "CDST"))
        SetSaveType(3);
    else
        throw EAbort(QStringLiteral("Invalid save type specifier"), 205);
}

QString TMainFrm::GetWindowStateText() const
{
    switch (GetWindowState()) {
    case 1:
        return QStringLiteral("MIN");
    case 2:
        return QStringLiteral("MAX");
    default:
        return QStringLiteral("NORM");
    }
}

void TMainFrm::SetWindowStateText(const QString &text)
{
    if (StartsWith(text, "NORM"))
        SetWindowState(0);
    else if (StartsWith(text, "MAX"))
        SetWindowState(2);
    else if (StartsWith(text, "MIN"))
        SetWindowState(1);
    else
        throw EAbort(QStringLiteral("Invalid Window State specifier"), 200);
}

int TMainFrm::GetWindowState() const
{
    if (isMinimized())
        return 1;
    if (isMaximized())
        return 2;
    return 0;
}

void TMainFrm::SetWindowState(int state)
{
    // Not every window system gives a window back its bounds when it leaves
    // the maximized state (full screen off); it gets them from here.
    const bool normal = !isMaximized() && !isMinimized();
    // A window without its frame is on its way into or out of full screen,
    // or there: its bounds are not those to come back to.
    if (state == 2 && normal && !(windowFlags() & Qt::FramelessWindowHint))
        FNormalBounds = geometry();
    const bool restore = state == 0 && isMaximized() && FNormalBounds.isValid();
    // Without a window manager nothing gives a maximized window the screen:
    // it gets the free area of its screen, less its frame, from here. A
    // window manager then maximizes it to the same bounds.
    if (state == 2 && normal && isVisible()) {
        const QRect area = ScreenAvailableArea(this);
        const QMargins frame(geometry().left() - frameGeometry().left(),
                             geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        if (area.isValid())
            setGeometry(area - frame);
    }
    const Qt::WindowStates keep = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    setWindowState(keep | (state == 1   ? Qt::WindowMinimized
                           : state == 2 ? Qt::WindowMaximized
                                        : Qt::WindowNoState));
    if (restore)
        setGeometry(FNormalBounds);
}

void TMainFrm::SetBorderStyle(int style)
{
    const bool frameless = style == 0;
    if (frameless == bool(windowFlags() & Qt::FramelessWindowHint))
        return;
    const bool shown = isVisible();
    if (shown && !frameless && windowHandle()) {
        // The frame comes back while the window stays in view: it keeps its
        // place in the window system. Shown again with new flags, as Qt does,
        // a window manager placed it anew by the corner of its old frame (it
        // came back lower by its title bar each time), and at times kept the
        // maximized state it had just been told to leave.
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::FramelessWindowHint, false);
        overrideWindowFlags(flags);
        windowHandle()->setFlags(flags);
        // A window manager frames the window some time after, however busy
        // it is; the window is kept within the screen again once its frame
        // is known (its frame extents are reported).
        FFitFramePending = true;
        // Its least size changes with the frame; a normal window takes its
        // bounds from before it was maximized again.
        FitGraphAreaToScreen();
        if (!isMaximized() && !isMinimized() && FNormalBounds.isValid())
            setGeometry(FNormalBounds);
        KeepOnScreen();
        return;
    }
    // Qt hides a top-level window whose flags change: a window in view is
    // shown again, with the least size its new frame leaves room for. The
    // frame goes while the window is normal; a maximized window is then
    // maximized again, so that it fills the screen without its frame.
    const Qt::WindowStates state = windowState();
    // A window manager gives the keyboard to a window shown again; the page
    // open over the main window (the Display page that switched the border)
    // would lose it and close. The main window takes it back only if it had
    // it.
    const bool quiet =
        QApplication::activeWindow() != this && !testAttribute(Qt::WA_ShowWithoutActivating);
    if (shown && (state & Qt::WindowMaximized))
        setWindowState(state & ~Qt::WindowMaximized);
    setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (shown) {
        if (quiet)
            setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        if (quiet)
            setAttribute(Qt::WA_ShowWithoutActivating, false);
        FFitFramePending = false;
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        FitGraphAreaToScreen();
        KeepOnScreen();
        setWindowState(state);
    }
}

// ---- trace recorder and Touchstone ----

bool TMainFrm::IsTraceRecorderOn() const
{
    if (TraceRecorder != 1 || !IsCreated())
        return false;
    TMeasurement *trace = GetActiveMeasurement();
    return trace && trace->Memories && trace->Memories->Count() > 0;
}

void TMainFrm::SetTraceRecorder(bool on)
{
    if (!on) {
        TraceRecorder = 0;
        return;
    }
    TMeasurement *trace = IsCreated() ? GetActiveMeasurement() : nullptr;
    if (trace && trace->Memories && trace->Memories->Count() > 0)
        TraceRecorder = 1;
}

void TMainFrm::SaveTouchstone(const QString &fileName)
{
    TMeasurement *trace = GetActiveMeasurement();
    if (IsTraceRecorderOn())
        trace->Memories->GetActive()->SaveTouchstone(fileName, TouchType, TouchFormat, TouchUnit,
                                                     TouchTraceTransform);
    else
        trace->SaveTouchstone(fileName, TouchType, TouchFormat, TouchUnit, TouchTraceTransform);
}

void TMainFrm::SaveTouchstoneFile(const QString &fileName)
{
    QString name = fileName;
    if (!name.contains(QLatin1Char('/')))
        name = GetHomeSubfolder(QStringLiteral("Touchstone"), true) + name;
    name = FileOfName(name, TouchType == 1 ? QStringLiteral(".s2p") : QStringLiteral(".s1p"));
    if (name.isEmpty())
        throw EFileAbort(fileName, QStringLiteral("not a file name"), 200);
    // The writer replaces an existing file in one step; deleting it first
    // would lose it when the new one cannot be written.
    try {
        ::SaveTouchstone(*GetActiveRange(), name, TouchType, TouchUnit, TouchFormat, SPort);
    } catch (const EFCreateError &e) {
        RaiseFileAbort(e, e.Message(), 200);
    }
}

// ---- remote state and main window ----

void TMainFrm::SetRemoteState(unsigned state)
{
    if (state == FRemoteState)
        return;
    FRemoteState = state;
    if (state > 2)
        return;
    const bool local = state == 0;
    pnGraphArea->setEnabled(local);
    KeyBarLeft->setEnabled(local);
    KeyBarRight->setEnabled(local);
}

void TMainFrm::ShowMainWindow()
{
    show();
    raise();
    activateWindow();
}

void TMainFrm::HideMainWindow()
{
    hide();
}

void TMainFrm::SetDefaultBounds()
{
    if (ViewProperties && ViewProperties->FullScreen)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize monitor = screen ? screen->size() : QSize(1920, 1080);
    setGeometry(DefaultWindowRect(monitor));
    // The window may not be smaller than its bars and graph area; grown to
    // that, it still stays on the screen.
    KeepOnScreen();
}

bool TMainFrm::IsAutomationRegistered() const
{
    return RemoteControl().IsAutomationRegistered();
}

// ---- page refresh groups ----

void TMainFrm::RefreshCalibrationPages()
{
    RefreshPages(QStringLiteral("TCalibrationFrm"));
    RefreshPages(QStringLiteral("TAutoCalFrm"));
}

void TMainFrm::RefreshStimulusPages()
{
    if (IsSAChannelActive())
        return;
    for (const char *page :
         {"TStimulusFrm", "TAveragingFrm", "TSegmentListFrm", "TSweepTypeListFrm",
          "TPortExtensionFrm", "TFixtureSimFrm", "TPowerModeListFrm"})
        RefreshPages(QLatin1String(page));
}

void TMainFrm::RefreshTracePages()
{
    if (IsSAChannelActive())
        return;
    for (const char *page : {"TMeasViewFrm",         "TAveragingFrm",       "TTraceListFrm",
                             "TTimeDomainFrm",       "TMarkerSearchFrm",    "TAutoExtensionFrm",
                             "TSearchPeakFrm",       "TMarkerListFrm",      "TBandwidthSearchFrm",
                             "TRippleEditFrm",       "TRippleTestFrm",      "TLimitEditFrm",
                             "TLimitTestFrm",        "TGatingFrm",          "TCableLossFrm",
                             "TConversionFrm",       "TMarkerFlatnessFrm",  "TMarkerPropertiesFrm",
                             "TMarkerStatisticsFrm", "TTraceAllocationFrm", "TSaveTouchstoneFrm"})
        RefreshPages(QLatin1String(page));
}

void TMainFrm::OnRemoteSettingsChange()
{
    RefreshPages(QStringLiteral("TTriggerFrm"));
    RefreshPages(QStringLiteral("TSystemFrm"));
    RefreshPages(QStringLiteral("TNetworkFrm"));
}

// ---- language ----

void TMainFrm::RetranslateAll()
{
    TranslateAllTexts();
    if (Units)
        Units->RebuildUnitLists();
}

void TMainFrm::TranslateAllTexts()
{
    for (TBaseForm *page : findChildren<TBaseForm *>(QString(), Qt::FindDirectChildrenOnly))
        page->TranslateTexts();
    FLeftPanel->TranslateCaptions();
    FRightPanel->TranslateCaptions();
    FTopPanel->TranslateCaptions();
    const std::pair<const char *, const char *> texts[] = {
        {"lbCorrectionOff", "Correction Off"},     {"lbSystemCalFail", "System Cal Failure"},
        {"lbFactoryOff", "System Correction Off"}, {"lbRFOff", "RF Off"},
        {"lbSaveScreen", "Screen Shot"},           {"lbUpdate", "Update Off"}};
    for (const auto &[label, text] : texts)
        Item(QLatin1String(label)).Label->setText(Translate(QLatin1String(text)));
}

// ---- calibration progress and sweeps ----

void TMainFrm::ShowCalibrationProgress(const QString &text, int position, int maximum, int kind)
{
    TStatusItem &info = Item(QStringLiteral("lbInfo"));
    switch (kind) {
    case 0:
        info.Label->setText(text.isEmpty() ? QString()
                                           : QLatin1Char(' ') + text + QLatin1Char(' '));
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        ShowItem(QStringLiteral("lbInfo"), true);
        ArrangeStatusBar();
        break;
    case 1:
        ProgressBar->setMaximum(std::max(0, maximum));
        ProgressBar->setValue(std::clamp(position, 0, std::max(0, maximum)));
        break;
    case 2:
        ShowItem(QStringLiteral("lbInfo"), false);
        ArrangeStatusBar();
        break;
    default:
        break;
    }
}

bool TMainFrm::IsCalibrationProgressShown() const
{
    return StatusItem(QStringLiteral("lbInfo")).Shown;
}

int TMainFrm::CalibrationProgressPosition() const
{
    return ProgressBar->value();
}

int TMainFrm::CalibrationProgressMaximum() const
{
    return ProgressBar->maximum();
}

bool TMainFrm::RunCalibrationSweep(const QString &text, bool quiet)
{
    TScanner *scanner = Scanner();
    if (!Calibrator || !scanner || Calibrator->CalSweepState != 0)
        return false;
    Calibrator->CalSweepState = 1;
    if (!quiet)
        ShowCalibrationProgress(text, 0, 100, 0);
    // The scanner's single after-sweep handler is ours until the sweep ends,
    // and the ordinary one is back however it ends.
    struct TRestore {
        TMainFrm *Form;
        TScanner *Scanner;
        ~TRestore()
        {
            if (!ProgramClosing && Form->FReady)
                Scanner->OnAfterSweep = [form = Form](void *) { form->OnSweepDone(); };
            else
                Scanner->OnAfterSweep = nullptr;
        }
    } restore{this, scanner};
    scanner->Stop();
    scanner->OnAfterSweep = [this](void *) { OnCalibrationSweepDone(); };
    scanner->Start(0);
    if (scanner->TriggerSource == TriggerBus)
        scanner->Trigger();
    auto fail = [this] {
        Calibrator->CalSweepState = 0;
        ShowCalibrationProgress(QString(), 0, 0, 2);
        return false;
    };
    for (;;) {
        if (!quiet) {
            // The items before the one being swept are complete; that one
            // counts its position.
            int position = 0, maximum = 0;
            for (std::size_t k = 0; k < scanner->ScanList.size(); ++k) {
                const TRange *r = scanner->ScanList[k].Range;
                if (!r || !r->Active)
                    continue;
                const int n = r->PointCount();
                maximum += n;
                const auto current = static_cast<std::size_t>(std::max(scanner->CurrentItem, 0));
                if (k < current)
                    position += n;
                else if (k == current)
                    position += std::clamp(r->PointPosition, 0, n);
            }
            ShowCalibrationProgress(QString(), position, maximum, 1);
        }
        try {
            WaitIdle(-1);
        } catch (const std::exception &) {
            return fail();
        }
        bool meterLost = false;
        for (const TScanItem &item : scanner->ScanList)
            if (item.Range && item.Range->Active && item.Range->PowerMeterMode &&
                !(PowerMeter && PowerMeter->GetState() == TPowerMeter::StateReady))
                meterLost = true;
        const std::int32_t state = Calibrator->CalSweepState;
        if (!scanner->IsConnected() || ProgramClosing || meterLost || state == 0 || state == 2)
            return fail();
        if (state == 1)
            continue;
        ShowCalibrationProgress(QString(), 0, 0, 2);
        if (state == 3) {
            Calibrator->CalSweepState = 0;
            return true;
        }
        return false;
    }
}

void TMainFrm::OnCalibrationSweepDone()
{
    TScanner *scanner = Scanner();
    if (!scanner || !Calibrator)
        return;
    for (const TScanItem &item : scanner->ScanList) {
        TRange *r = item.Range;
        if (r && r->Active && r->AverageEnabled && r->AverageCount < r->AverageFactor) {
            // A bus-triggered start only waits: the next pass is ours to
            // trigger, as the first one was.
            scanner->Start(0);
            if (scanner->TriggerSource == TriggerBus)
                scanner->Trigger();
            return;
        }
    }
    scanner->OnAfterSweep = nullptr;
    Calibrator->CalSweepState = 3;
}

bool TMainFrm::CancelRunningCalibration()
{
    if (!Calibrator || Calibrator->CalSweepState == 0)
        return false;
    Calibrator->CalSweepState = 2;
    ShowCalibrationProgress(QString(), 0, 0, 2);
    if (Beep)
        Beep();
    return true;
}

// ---- file listing ----
//
// The listing keeps a folder of its own; the process's current folder is
// never changed. "Drives" are the roots of the mounted file systems.

namespace
{

QString VolumeRoot(const QString &path)
{
    const QString root = QStorageInfo(path).rootPath();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

// Volumes a user plugs in are mounted below these folders.
bool IsRemovableMount(const QString &root)
{
    for (const char *prefix : {"/media/", "/run/media/", "/mnt/"})
        if (root.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

void TMainFrm::SetDirectory(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return;
    FListFolder = QDir(folder).canonicalPath();
    if (FListFolder.isEmpty())
        FListFolder = QDir::cleanPath(folder);
    FDrive = VolumeRoot(FListFolder);
    FDriveFolders.insert(FDrive, FListFolder);
}

void TMainFrm::RefreshFileLists() {}

void TMainFrm::SetFileMask(const QString &mask)
{
    FListMask = mask;
}

QString TMainFrm::GetDrive() const
{
    return FDrive;
}

void TMainFrm::SetDrive(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return;
    const QString drive = VolumeRoot(path);
    // Back to the folder last listed on that drive while it is still there.
    const QString last = FDriveFolders.value(drive);
    const QString folder =
        !last.isEmpty() && QFileInfo(last).isDir() && VolumeRoot(last) == drive ? last : drive;
    FListFolder = QDir::cleanPath(folder);
    FDrive = drive;
    FDriveFolders.insert(FDrive, FListFolder);
}

void TMainFrm::OpenListEntry(const QString &entry)
{
    if (!entry.startsWith(QLatin1Char('[')) || !entry.endsWith(QLatin1Char(']')) ||
        entry.size() < 3)
        return;
    const QString name = entry.mid(1, entry.size() - 2);
    // Only the parent or a name inside the listed folder.
    if (name != QLatin1String("..") &&
        (name.contains(QLatin1Char('/')) || name == QLatin1String(".")))
        return;
    const QString folder = QDir::cleanPath(FListFolder + QLatin1Char('/') + name);
    if (!QFileInfo(folder).isDir())
        return;
    FListFolder = folder;
    FDrive = VolumeRoot(FListFolder);
    FDriveFolders.insert(FDrive, FListFolder);
}

QStringList TMainFrm::GetDriveList()
{
    // The root first, then the volumes of the home folders, then the
    // removable ones.
    QStringList drives{QStringLiteral("/")};
    drives << VolumeRoot(QDir::homePath());
    try {
        drives << VolumeRoot(GetHomeDirectory());
    } catch (const std::exception &) {
        // Without a home folder the others still list.
    }
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && IsRemovableMount(volume.rootPath()))
            drives << volume.rootPath();
    drives.removeDuplicates();
    return drives;
}

QStringList TMainFrm::GetDirectoryList()
{
    QStringList list;
    QDir dir(FListFolder);
    if (!dir.isRoot())
        list << QStringLiteral("[..]");
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        list << QLatin1Char('[') + name + QLatin1Char(']');
    return list;
}

QStringList TMainFrm::GetFileList()
{
    // Masks match without regard to case.
    QStringList names;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(FListMask),
                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &name :
         QDir(FListFolder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (re.match(name).hasMatch())
            names << name;
    return names;
}

QStringList TMainFrm::GetKindFileList(int kind)
{
    if (kind != StateFileKind)
        return GetFileList();
    // A state stored under a name that holds a dot has no ".cfg", and one
    // stored under a hidden name is hidden: both are listed once they read
    // as states. A file whose name lacks a dot is never listed, as its name
    // would name the ".cfg" file.
    const QStringList matching = GetFileList();
    const QSet<QString> masked(matching.cbegin(), matching.cend());
    const QDir folder(FListFolder);
    QStringList names;
    for (const QString &name :
         folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
        if (masked.contains(name) || IsListedStateFile(folder.filePath(name)))
            names << name;
    return names;
}

// ---- other services ----

int TMainFrm::NextScreenshotNumber()
{
    SetFileMask(QStringLiteral("scr?????.png"));
    SetDirectory(GetHomeSubfolder(QStringLiteral("Image"), true));
    return NextFreeScreenshotNumber(GetFileList());
}

void TMainFrm::OpenManual()
{
    const QString base = GetHomeDirectory() +
                         QLatin1String("Doc/VORM and VORLE Operating and Programming manual Rus");
    QString path;
    for (const char *ext : {".pdf", ".html"})
        if (QFileInfo::exists(base + QLatin1String(ext))) {
            path = base + QLatin1String(ext);
            break;
        }
    if (path.isEmpty()) {
        const QString bundled = QCoreApplication::applicationDirPath() +
                                QLatin1String("/../share/vorm/manual/index.html");
        path = QFileInfo::exists(bundled) ? bundled : QString();
    }
    if (path.isEmpty() || !OpenDocument)
        return;
    OpenDocument(path);
}

void TMainFrm::lbTemperatureClick()
{
    TemperatureCelsius = !TemperatureCelsius;
    UpdateStatusBar();
}

// ---- what the plot's fields open ----

void TMainFrm::OpenNumericKeypad(const QString &caption, int unitIndex, int family,
                                 std::function<void(double)> setter,
                                 std::function<double()> getter) const
{
    // Modeless: the keypad releases itself when it closes or the user
    // presses elsewhere in the program.
    auto *keypad = new TDigitalKeyboardFrm(const_cast<TMainFrm *>(this), caption, unitIndex, family,
                                           std::move(setter), std::move(getter));
    keypad->show();
}

bool TMainFrm::EditText(QString &text) const
{
    TVirtualKeyboardFrm keyboard(const_cast<TMainFrm *>(this), text);
    return keyboard.ShowModal() == 1;
}

void TMainFrm::OpenSegmentTable() const
{
    if (ModalPageRunHook)
        ModalPageRunHook(QStringLiteral("TSegmentListFrm"));
}

void TMainFrm::OpenPickList(TPickListKind kind) const
{
    if (!PickListOpenHook)
        return;
    switch (kind) {
    case TPickListKind::SweepType:
        PickListOpenHook(QStringLiteral("TSweepTypeListFrm"));
        break;
    case TPickListKind::Points:
        PickListOpenHook(QStringLiteral("TPointsListFrm"));
        break;
    case TPickListKind::IFBW:
        PickListOpenHook(QStringLiteral("TIFBWListFrm"));
        break;
    case TPickListKind::MeasMode:
        PickListOpenHook(QStringLiteral("TMeasModeListFrm"));
        break;
    case TPickListKind::Format:
        PickListOpenHook(QStringLiteral("TFormatListFrm"));
        break;
    case TPickListKind::TraceDisplay:
        PickListOpenHook(QStringLiteral("TTraceDisplayListFrm"));
        break;
    case TPickListKind::PowerMode:
        // The output power page, modeless.
        PickListOpenHook(QStringLiteral("TPowerModeListFrm"));
        break;
    }
}
