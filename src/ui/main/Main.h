// The main window: it owns the four channel windows and lays them out, wires
// the events of every program-wide object to its handlers, keeps the caption
// and the status bar current, runs the one-second clock, saves and recalls
// the instrument state, keeps the remembered folders of the file kinds, holds
// the export and print options, runs calibration sweeps and brings the
// program down in order.
//
// Construction has two stages: the constructor and FormCreate build the
// window; the channel windows and the event wiring wait for the first tick
// of DelayCreateView, on the event loop, when every other program-wide
// object exists. The start timer then begins the search for the instrument.
//
// It serves the lower layers through their interfaces: the file listing and
// window state (TMainFormServices), the plot switches (TDisplayServices), and,
// through two small adapters, the calibrator's and the calibration module's
// host interfaces.

#pragma once

#include "DisplayServices.h"
#include "FileFailure.h"
#include "MainFormServices.h"
#include "NotifyEvent.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPainter;
class QPrinter;
class QProgressBar;
class QTimer;
class TCalibratorHost;
class TCustomIniFile;
class TECalHost;
class TLeftPanel;
class TMarkerList;
class TMeasureList;
class TMeasurement;
class TRange;
class TRangeView;
class TRightPanel;
class TSAChannel;
class TScanner;
class TTopPanel;
class TViewProperties;
class TWindowPropertyWatch;

// One status item: a panel with its centred label.
struct TStatusItem {
    QFrame *Panel = nullptr;
    QLabel *Label = nullptr;
    bool Shown = false;
};

// The refusal of a state that could not be recalled whole (StateRefusal
// says why): the file is there and of its kind, but holds what the recall
// would have taken a default for.
class EStateNotWhole : public EFileAbort
{
public:
    using EFileAbort::EFileAbort;
};

// One row of the file-kind table.
struct TFileKind {
    QString SavePath;
    QString DefaultPath;
    QString Extension;
};

class TMainFrm : public QWidget, public TMainFormServices, public TDisplayServices
{
public:
    static constexpr int ViewCount = 4;
    static constexpr int FileKindCount = 14;
    // Status-bar colours (0x00BBGGRR).
    static constexpr std::int32_t WarningColor = 6844336;
    static constexpr std::int32_t GreyColor = 0x808080;

    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;
    TMainFrm(const TMainFrm &) = delete;
    TMainFrm &operator=(const TMainFrm &) = delete;

    // ---- construction ----
    void FormCreate();
    void DelayCreateViewTimer();
    void StartTimer();
    void MarkStarted();
    // True once the delayed creation has run.
    bool IsCreated() const { return FViews[0] != nullptr; }

    // ---- accessors (callers keep to 0..3, after the delayed creation) ----
    TRangeView *GetView(int index) const { return FViews[static_cast<std::size_t>(index)]; }
    TRangeView *GetActiveView() const { return GetView(FActiveView); }
    TRange *GetActiveRange() const;
    TMeasureList *GetActiveMeasureList() const;
    TMeasurement *GetActiveMeasurement() const;
    TMarkerList *GetActiveMarkerList() const;
    TSAChannel *SAChannel() const { return FSAChannel; }
    bool IsSAChannelActive() const;

    // ---- layouts ----
    void SetChannelLayout(int layout);
    void SetActiveView(int index);
    void SetViewMaximized(bool flag);
    int GetChannelLayout() const { return FChannelLayout; }
    int GetChannelCount() const { return FChannelCount; }
    int GetActiveViewIndex() const { return FActiveView; }
    bool IsViewMaximized() const { return FViewMaximized; }
    int LayoutChannelCount() const { return LayoutWindows(FChannelLayout); }
    static int LayoutWindows(int layout);
    void UpdateViewVisibility(bool rebuild);
    void ArrangeViews();
    // The four rectangles of layout in r; with maximized only active's.
    static void ComputeViewRects(int layout, bool maximized, int active, const QRect &r,
                                 std::array<QRect, ViewCount> &rects);
    void SetFrequencyLabelHidden(bool flag);
    void SetFixedGrid(bool flag);
    void ClearCorrection(int index);
    void OnViewMouseDown(TRangeView *sender);
    void OnViewDblClick(TRangeView *sender);
    QWidget *GraphArea() const { return pnGraphArea; }

    // ---- device and sweep events, status bar and clock ----
    bool IsReady() const;
    void UpdateCaption();
    void ShowECalState(bool error, const QString &text);
    void HideECalState();
    void StopSweepTimer();
    void UpdateStatusBar();
    void ArrangeStatusBar();
    void OnScannerConnected();
    void OnScannerDisconnected();
    void OnScannerLoading();
    void OnPowerSourceBlocked();
    void OnSweepDone();
    void OnSweepEnd();
    void SweepTimerTimer();
    void OnViewPropertiesChange();
    void OnCalibratorChange();
    void UpdateSystemCalFailure();
    void UpdateCorrectionStates();
    void UpdatePowerCorrectionStates();
    void OnPowerMeterChange();
    void OnCalKitsChange();
    void OnChannelStoreChange();
    void OnECalChange();
    void ClockTimer();
    TNotifyEvent OnReadyChange;
    // Sweeps completed under the main window's sweep-done handler.
    std::uint64_t CompletedSweeps = 0;
    // The status items by label name ("lbReady", "lbTrigger", ...).
    const TStatusItem &StatusItem(const QString &name) const;
    int BusyPhase() const { return FBusyPhase; }
    const QImage &BusyImage() const { return FBusyImage; }

    // ---- state files and remembered folders ----
    QString GetSavePath(int kind) const override;
    void SetSavePath(int kind, const QString &folder) override;
    QString GetSaveExtension(int kind) const override;
    const TFileKind &FileKind(int kind) const { return FFileKinds[static_cast<std::size_t>(kind)]; }
    void LoadSavedPaths();
    // Raises, naming the file, when the settings file cannot be written.
    void SaveSavedPaths();
    void SaveState(const QString &name);
    // An empty name recalls the defaults; a name with no file there raises
    // "File name not found" naming the file, and changes nothing. A file
    // that is no state, or one the recall could not take whole (a number
    // that is there but cannot be read, a network file that cannot be
    // loaded), is refused naming the file and why (StateRefusal), and
    // changes nothing either.
    void RecallState(const QString &name);
    // The last state, at the start: recalled as RecallState recalls it,
    // but a network it has switched on whose file cannot be loaded (moved
    // or renamed since) switches that port's network off with its name
    // kept, and the rest of the state is taken; the start says which and
    // why, on standard error at once and on screen once it runs.
    void RecallLastState(const QString &fileName);
    // Why the state in ini cannot be recalled whole: where its file could
    // not be read whole ("line <n>: a line that is no key",
    // TCustomIniFile::UnreadPlace), else "a state value that is not a
    // number: [<section>] <key>=<text>" (an empty text included) or "a
    // network file that cannot be loaded: [<section>] <key>=<file>
    // (<reason>)", with how many more; empty when every value it holds can
    // be taken as it stands.
    static QString StateRefusal(const TCustomIniFile &ini);
    // The recall itself, of a state checked already: every value the store
    // does not hold takes its default.
    void ApplyState(const TCustomIniFile &ini);
    void Preset();
    // A state name completed into its file: a name without folder goes into
    // the State folder, then the name becomes its file by the one rule of
    // every file name (FileOfName: cleaned, ".cfg" added when its file part
    // holds no dot: "y." is the file "y."). The pages, the remote commands
    // and the main window all complete a state's name by this rule, so the
    // file checked is the file read or written.
    static QString StateFileName(const QString &name, bool createFolder);
    // The file kind of the states (State folder, ".cfg").
    static constexpr int StateFileKind = 2;
    // Whether the Recall State list holds the file at path: its name, typed
    // or picked, leads back to it by StateFileName (so it holds a dot), and
    // it begins as a state file does. Only the file's head is read.
    static bool IsListedStateFile(const QString &path);
    // For a state file that is not there, the file an earlier version wrote
    // under that name: it added ".cfg" wherever the name had no suffix, so
    // the state it stored as "y." is "y..cfg". Empty when fileName is there
    // or the earlier one is not.
    static QString EarlierStateFileName(const QString &fileName);

    // ---- shutdown and restart ----
    void Shutdown();
    // What the orderly end saves (settings, Autosave.cfg, kits, cables), run
    // once: by Shutdown, or alone where the end cannot go on as usual (the
    // display went away, and no event may be taken any more). The steps
    // neither wait nor take events. What failed is in ShutdownErrors.
    void SaveForEnd();
    void CloseProgram() override;
    // The operator's own exit (the System page's button): as CloseProgram,
    // but what the shutdown could not save is shown in a box.
    void CloseProgramByUser();
    void OnNewHardware();
    void WMEndSession();
    bool IsCloseAllowed() const { return FCloseAllowed; }
    // Asked when the operator closes the window (not when a command closes
    // the program): false keeps it open. Empty: nothing to ask.
    std::function<bool()> ConfirmOperatorClose;
    // Called once the channel windows exist and the instrument has answered
    // its first connection (or has not within StartedWaitMs of asking):
    // what serves the channels to clients starts then.
    std::function<void()> OnStarted;
    bool IsStarted() const { return FStarted; }
    int StartedWaitMs = 3000;
    // Errors the shutdown steps raised, reported after the last step.
    QStringList ShutdownErrors;

    // ---- options for pages and remote control ----
    void SetCsvScope(int v);
    void SetCsvFormat(int v);
    void SetCsvDecimalSeparator(int v);
    void SetSaveType(int v);
    void SetTouchstoneType(int v);
    void SetTouchstoneUnit(int v);
    void SetTouchstoneFormat(int v);
    void SetPrintTime(bool v);
    void SetPrintInverted(bool v);
    void SetFullSMatrix(bool v);
    QString GetPrintImage() const;
    void SetPrintImage(const QString &text);
    QString GetPrintColor() const;
    void SetPrintColor(const QString &text);
    QString GetSaveTypeText() const;
    void SetSaveTypeText(const QString &text);
    QString GetWindowStateText() const;
    void SetWindowStateText(const QString &text);
    bool IsTraceRecorderOn() const;
    void SetTraceRecorder(bool on);
    void SaveTouchstone(const QString &fileName);
    void SaveTouchstoneFile(const QString &fileName);
    void SetRemoteState(unsigned state);
    unsigned GetRemoteState() const { return FRemoteState; }
    void ShowMainWindow();
    void HideMainWindow();
    void SetDefaultBounds();
    // The graph area's least size: 400 x 400, less where the screen's free
    // area cannot hold that and the bars around it, so that the whole window
    // fits small screens.
    void FitGraphAreaToScreen();
    // The window within its screen's free area (a maximized window is left
    // to the window system).
    void KeepOnScreen();
    bool IsAutomationRegistered() const;
    void RefreshCalibrationPages();
    void RefreshStimulusPages();
    void RefreshTracePages();
    void OnRemoteSettingsChange();
    void RetranslateAll();
    void TranslateAllTexts();
    void ShowCalibrationProgress(const QString &text, int position, int maximum, int kind);
    bool RunCalibrationSweep(const QString &text, bool quiet);
    bool CancelRunningCalibration();
    void OnCalibrationSweepDone();
    bool IsCalibrationProgressShown() const;
    int CalibrationProgressPosition() const;
    int CalibrationProgressMaximum() const;
    int NextScreenshotNumber();
    // The number after the highest of the "scr?????.png" names, skipping
    // names without five digits; when that would reach 99999, the lowest
    // number not taken. Raises "No free screenshot name" when all are.
    static int NextFreeScreenshotNumber(const QStringList &names);
    void OpenManual();

    // ---- button bars ----
    TLeftPanel *LeftPanel() const { return FLeftPanel; }
    TRightPanel *RightPanel() const { return FRightPanel; }
    TTopPanel *TopPanel() const { return FTopPanel; }
    QWidget *LeftKeyBar() const { return KeyBarLeft; }
    QWidget *RightKeyBar() const { return KeyBarRight; }
    QWidget *TopKeyBar() const { return pnTopBar; }
    void LeftPanelClick();
    void RightPanelClick();
    void TopPanelClick();
    void ToggleMenuSize();
    // The Save State and Save Data buttons after the file browser returned
    // name: complete the name, ask before replacing, then save.
    void SaveStateConfirmed(const QString &name);
    void SaveDataConfirmed(const QString &name);

    // ---- screen images and printing ----
    // The graph area drawn with the print options into a new image, under
    // a date-and-time header when print time is on.
    QImage CaptureScreen();
    // Saves by the name's extension: ".png", ".bmp", ".jpg" or ".jpeg"
    // (none: ".bmp" added); a bare name goes into the Image folder. name is
    // completed in place. Raises on another extension or a failed write.
    void SaveBitmap(QString &name, const QImage &bitmap);
    void SaveScreenShot();
    void SaveScreenImage(const QString &name);
    // Captures and prints on the default printer; printing errors are
    // swallowed.
    void PrintScreen();
    void PrintBitmap(const QImage &bitmap);
    static void StretchDrawBitmap(QPainter &canvas, int x, int y, const QImage &bitmap, int height,
                                  int width);
    // Where a bitmap lands on a page of pageWidth x pageHeight printer
    // pixels: 1 cm margins, as large as fits with its aspect kept.
    // The print colours (1 grey, 2 black and white, else unchanged) put
    // into the look settings' stored colours.
    static void ApplyPrintColors(TViewProperties &look, int printColor);
    static QRect PrintPlacement(int pageWidth, int pageHeight, int dpiX, int dpiY, int bitmapWidth,
                                int bitmapHeight);
    void lbTemperatureClick();

    // The file listing.
    void SetDirectory(const QString &folder) override;
    void RefreshFileLists() override;
    void SetFileMask(const QString &mask) override;
    QString GetDirectory() const override { return FListFolder; }
    QString GetDrive() const override;
    void SetDrive(const QString &path) override;
    void OpenListEntry(const QString &entry) override;
    QStringList GetDriveList() override;
    QStringList GetDirectoryList() override;
    QStringList GetFileList() override;
    // GetFileList's, and for the state kind every other state in the folder
    // that IsListedStateFile takes (states saved under a name with a dot).
    QStringList GetKindFileList(int kind) override;

    // ---- TMainFormServices ----
    int GetWindowState() const override;
    void SetWindowState(int state) override;
    void SetBorderStyle(int style) override;
    bool IsVisible() const override { return isVisible(); }

    // ---- TDisplayServices ----
    int ShownWindowCount() const override { return FChannelCount; }
    int ActiveViewIndex() const override { return FActiveView < 0 ? 0 : FActiveView; }
    bool IsRecallingState() const override { return FRecalling; }
    bool DisableFrequencyLabel() const override { return FDisableFrequencyLabel; }
    bool FixedGrid() const override { return FFixedGrid; }
    int TouchstoneFormat() const override { return TouchFormat; }
    int TouchstoneUnit() const override { return TouchUnit; }
    QWidget *PageOwner() const override { return const_cast<TMainFrm *>(this); }
    // The plot's keypad, text keyboard and segment table.
    void OpenNumericKeypad(const QString &caption, int unitIndex, int family,
                           std::function<void(double)> setter,
                           std::function<double()> getter) const override;
    bool EditText(QString &text) const override;
    void OpenSegmentTable() const override;
    // The channel window's read-out labels: the list of that kind, modeless.
    void OpenPickList(TPickListKind kind) const override;

    TCalibratorHost *CalibratorHost() const { return FCalibratorHost.get(); }
    TECalHost *ECalHostAdapter() const { return FECalHost.get(); }

    // ---- options (Part of the state files) ----
    int SaveType = 1;
    int TouchType = 0;
    int SPort = 0;
    int TouchUnit = 0;
    int TouchFormat = 0;
    bool TouchTraceTransform = false;
    // A loaded Touchstone file also sets the channel's sweep grid.
    bool TouchAdoptGrid = false;
    int TraceRecorder = 0;
    int CsvScope = 0;
    int CsvFormat = 0;
    int CsvDecimalSeparator = 0;
    bool CsvStimulus = true;
    bool CsvComment = true;
    int PrintColor = 0;
    // Where a recalled Touchstone file goes: 0 the active trace's memory,
    // 1 every trace's memory, 2 the S-parameters. Not saved.
    int TouchstoneRecallTarget = 0;
    bool PrintInverted = true;
    bool PrintTime = true;
    bool FullSMatrix = false;
    bool TemperatureCelsius = true;
    bool LeftExpandedState = true;
    bool RightExpandedState = true;

    // Seams: the shutdown's settling waits (plain sleeps), the manual's
    // opener (true when it opened), the beep of a cancelled calibration
    // sweep and the clock of the date label.
    std::function<void(int ms)> ShutdownSleep;
    std::function<bool(const QString &path)> OpenDocument;
    std::function<void()> Beep;
    std::function<QDateTime()> Now;
    // The printer of PrintBitmap: the default printer unless replaced.
    std::function<std::unique_ptr<QPrinter>()> CreatePrinter;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // Keeps the window within the screen once a frame given back to it is
    // known.
    void FitNewFrame();
    void CreateStatusBar();
    TStatusItem &Item(const QString &name);
    void ShowItem(const QString &name, bool shown);
    void SetItemColor(const QString &name, std::int32_t color);
    void RestartAroundViewChange();
    void DrawBusyIndicator(bool measuring);
    void DetachViewEvents(TRangeView *view);
    // In a box while the window is shown and a box is allowed, else on
    // standard error.
    void ReportErrors(const QStringList &errors, bool boxAllowed = true);
    template <class F> void Guard(const QString &step, F &&f);
    TScanner *Scanner() const;

    void CreateButtonBars();

    QWidget *pnTopBar = nullptr;
    QWidget *KeyBarLeft = nullptr;
    QWidget *KeyBarRight = nullptr;
    QWidget *pnBottomBar = nullptr;
    QWidget *pnGraphArea = nullptr;
    QWidget *PaintBox = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QTimer *DelayCreateView = nullptr;
    QTimer *FStartTimer = nullptr;
    QTimer *FClockTimer = nullptr;
    QTimer *FSweepTimer = nullptr;
    std::vector<std::pair<QString, TStatusItem>> FItems;
    QStringList FLeftOrder;
    QStringList FRightOrder;

    std::array<TRangeView *, ViewCount> FViews{};
    TSAChannel *FSAChannel = nullptr;
    int FChannelCount = 0;
    int FChannelLayout = -1;
    int FActiveView = -1;
    bool FViewMaximized = false;
    bool FDisableFrequencyLabel = false;
    bool FFixedGrid = false;
    bool FCloseAllowed = false;
    bool FClosingByCommand = false;
    // The operator closed the window: someone is there to read a box.
    bool FClosedByUser = false;
    bool FReady = false;
    bool FStarted = false;
    bool FRecalling = false;
    bool FArranging = false;
    // Set once the delayed creation has read the remote settings, recalled
    // the autosaved state and applied the stored bounds: an end before that
    // would write back values the program never read.
    bool FStoredSettingsRead = false;
    // The State folder was there but could not be reached at the start: the
    // last state was not recalled, and the end saves none over it.
    bool FStateFolderUnreached = false;
    // What the start has to tell the user on screen once it runs.
    QString FStartNote;
    // SaveForEnd has run.
    bool FSavedForEnd = false;
    // The window's bounds before it was last maximized.
    QRect FNormalBounds;
    // The bounds the start gave the window from the stored ones (fitted to
    // this screen and to its frame): while the window keeps them, the user
    // moved it nowhere, and the end leaves the stored bounds as they are.
    QRect FPlacedBounds;
    // How much larger than the window its frame was when last seen.
    QSize FFrameExtent{0, 0};
    // Set while a frame given back to the window has not been seen yet.
    bool FFitFramePending = false;
    // Hears of the frame a window manager gives the window, however late.
    std::unique_ptr<TWindowPropertyWatch> FPropertyWatch;
    int FBusyPhase = 0;
    QImage FBusyImage;
    QString FDateTimeText;
    unsigned FRemoteState = 0;
    std::array<TFileKind, FileKindCount> FFileKinds;
    QString FListFolder;
    QString FListMask = QStringLiteral("*");
    QString FDrive;
    // The folder last listed on each drive, by drive.
    QHash<QString, QString> FDriveFolders;

    TLeftPanel *FLeftPanel = nullptr;
    TRightPanel *FRightPanel = nullptr;
    TTopPanel *FTopPanel = nullptr;

    std::unique_ptr<TCalibratorHost> FCalibratorHost;
    std::unique_ptr<TECalHost> FECalHost;
};

// The program's milestones (shown, connected, sweep done, shutdown), off
// unless enabled with the logging rule "vorm.lifecycle.info=true".
Q_DECLARE_LOGGING_CATEGORY(LcLifecycle)

// The main window; null until start-up creates it and after it is freed.
extern TMainFrm *MainFrm;

// The SA channel of the main window; raises "SA option not supported" (200)
// without one.
TSAChannel *GetSAChannel();
