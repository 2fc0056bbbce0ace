#include "Main.h"
#include "LeftPanelFrame.h"
#include "RightPanelFrame.h"
#include "TopPanelFrame.h"

#include "BackupUnit.h"
#include "BaseFormUnit.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "CalibratorHost.h"
#include "DeviceDM.h"
#include "Ecalunit.h"
#include "Exceptions.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MainHooks.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PowerMeterDM.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "RemoteControlServices.h"
#include "SAChannel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ScreenFit.h"
#include "UnitsDM.h"
#include "UnreadFiles.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <thread>
#include <utility>

TMainFrm *MainFrm = nullptr;

namespace
{
// The graph area's least side on screens that have room for it.
constexpr int GraphAreaLeast = 400;
// The least side on any screen: the plots stay readable.
constexpr int GraphAreaSmallest = 200;
} // namespace

Q_LOGGING_CATEGORY(LcLifecycle, "vorm.lifecycle", QtWarningMsg)

std::function<void(TNotifyEvent)> ChannelStoreChangeHook;
std::function<bool(const QString &caption, bool hidden)> WaitFormExecuteHook;
std::function<bool(const QString &caption, int kind, QString &fileName)> DriveListExecuteHook;
std::function<void()> ServicePageOpenHook;
#ifdef VORM_SERVICE_BUILD
bool ServiceKeyShown = true;
#else
bool ServiceKeyShown = false;
#endif
std::function<void(const QString &className)> PickListOpenHook;
std::function<void()> SystemPageOpenHook;
std::function<void(const QString &className)> SettingsPageOpenHook;
std::function<void(const QString &className)> ModalPageRunHook;

TSAChannel *GetSAChannel()
{
    TSAChannel *channel = MainFrm ? MainFrm->SAChannel() : nullptr;
    if (!channel)
        throw EAbort(QStringLiteral("SA option not supported"), 200);
    return channel;
}

namespace
{

// The calibrator's view of the main window. Its GetActiveView answers an
// index where the main window's answers a channel window, hence an adapter.
class TMainCalibratorHost : public TCalibratorHost
{
public:
    explicit TMainCalibratorHost(TMainFrm &form) : F(form) {}

    TRange *GetRange(int index) override
    {
        return index >= 0 && index < TMainFrm::ViewCount && F.GetView(index)
                   ? F.GetView(index)->GetRange()
                   : nullptr;
    }
    TCalibr *GetCalibration(int index) override
    {
        return index >= 0 && index < TMainFrm::ViewCount && F.GetView(index)
                   ? F.GetView(index)->GetCalibration()
                   : nullptr;
    }
    int GetActiveView() const override { return F.GetActiveViewIndex(); }
    bool CancelRunningCalibration() override { return F.CancelRunningCalibration(); }
    bool RunCalibrationSweep(const QString &caption, bool quiet) override
    {
        return F.RunCalibrationSweep(caption, quiet);
    }
    bool WaitExecute(const QString &caption, bool hidden) override
    {
        if (WaitFormExecuteHook)
            return WaitFormExecuteHook(caption, hidden);
        // Without the wait window the same sweeps run under the main
        // window's own loop, quietly.
        if (!Calibrator)
            return false;
        const std::int32_t before = Calibrator->CalSweepState;
        Calibrator->CalSweepState = 0;
        const bool done = F.RunCalibrationSweep(caption, true);
        Calibrator->CalSweepState = before;
        return done;
    }
    bool HasActiveMarker() const override
    {
        TMarkerList *markers = F.IsCreated() ? F.GetActiveMarkerList() : nullptr;
        return markers && markers->GetActiveMarker();
    }
    void AddMarker() override
    {
        if (TMarkerList *markers = F.IsCreated() ? F.GetActiveMarkerList() : nullptr)
            markers->AddMarker();
    }
    double ActiveMarkerFrequency() const override
    {
        TMarkerList *markers = F.IsCreated() ? F.GetActiveMarkerList() : nullptr;
        TMarker *marker = markers ? markers->GetActiveMarker() : nullptr;
        return marker ? marker->GetFrequency() : 0;
    }

private:
    TMainFrm &F;
};

class TMainECalHost : public TECalHost
{
public:
    explicit TMainECalHost(TMainFrm &form) : F(form) {}

    void ShowECalState(bool error, const QString &text) override { F.ShowECalState(error, text); }
    void HideECalState() override { F.HideECalState(); }
    bool ECalStateShowsWarning() const override
    {
        const TStatusItem &item = F.StatusItem(QStringLiteral("lbECalState"));
        return item.Shown && item.Label->property("warning").toBool();
    }
    bool AnalyzerConnected() const override
    {
        return ScannerModule && ScannerModule->Scanner && ScannerModule->Scanner->IsConnected();
    }
    TRange *GetActiveRange() const override { return F.IsCreated() ? F.GetActiveRange() : nullptr; }
    TCalibr *GetChannelCalibration(int channel) const override
    {
        return F.IsCreated() && channel >= 0 && channel < TMainFrm::ViewCount
                   ? F.GetView(channel)->GetCalibration()
                   : nullptr;
    }
    TMeasureList *GetTraceList(int channel) const override
    {
        return F.IsCreated() && channel >= 0 && channel < TMainFrm::ViewCount
                   ? F.GetView(channel)->MeasureList
                   : nullptr;
    }
    bool CancelRunningCalibration() override { return F.CancelRunningCalibration(); }
    bool RunCalibrationSweep(const QString &text, bool quiet) override
    {
        return F.RunCalibrationSweep(text, quiet);
    }
    void MeasureStandard(int channel, int standard) override
    {
        if (Calibrator)
            Calibrator->Calibrate(channel, standard, false);
    }
    void MeasureFactoryStandard(int standard) override
    {
        if (Calibrator)
            Calibrator->MeasureFactoryStandard(standard, false);
    }
    int ChannelLayout() const override { return F.GetChannelLayout(); }
    void SetChannelLayout(int layout) override { F.SetChannelLayout(layout); }
    void OpenBackupProgress(const QString &caption, const QString &fileName) override
    {
        FBackup = std::make_unique<TBackupFrm>(&F, caption, fileName);
    }
    void SetBackupProgress(int done, int total) override
    {
        if (FBackup)
            FBackup->SetProgress(done, total);
    }
    void CloseBackupProgress() override { FBackup.reset(); }
    void SetRemoteModuleMode(bool on) override { F.SetFullSMatrix(on); }
    TRange *GetChannelRange(int channel) const override
    {
        TRangeView *view = View(channel);
        return view ? view->GetRange() : nullptr;
    }
    void SaveChannelState(int channel, TCustomIniFile &ini, const QString &section,
                          int mode) override
    {
        if (TRangeView *view = View(channel))
            view->SaveState(ini, section, mode);
    }
    void LoadChannelState(int channel, const TCustomIniFile &ini, const QString &section,
                          int mode) override
    {
        if (TRangeView *view = View(channel))
            view->LoadState(ini, section, mode);
    }
    void SetChannelTraces(int channel, const std::vector<int> &parameters) override
    {
        TRangeView *view = View(channel);
        if (!view || parameters.empty())
            return;
        view->SetTraceCount(int(parameters.size()));
        for (int i = 0; i < view->MeasureList->Count() && i < int(parameters.size()); ++i)
            view->MeasureList->GetItem(i)->SetMeasMode(parameters[std::size_t(i)]);
    }
    void SetChannelTitle(int channel, const QString &title) override
    {
        if (TRangeView *view = View(channel)) {
            view->SetMeasCaption(title);
            view->SetShowCaption(true);
        }
    }
    void RepaintChannel(int channel) override
    {
        if (TRangeView *view = View(channel))
            view->RequestRepaint();
    }

private:
    TRangeView *View(int channel) const
    {
        return F.IsCreated() && channel >= 0 && channel < TMainFrm::ViewCount ? F.GetView(channel)
                                                                              : nullptr;
    }

    TMainFrm &F;
    std::unique_ptr<TBackupFrm> FBackup;
};

const char *const FileKindFolders[TMainFrm::FileKindCount] = {
    "Touchstone", "CSV",   "State", "Image", "Touchstone", "PerformanceTest", "Segment",
    "Limit",      "Limit", "Cable", "State", "CalKit",     "FixtureSim",      "Script"};
const char *const FileKindExtensions[TMainFrm::FileKindCount] = {
    ".s1p", ".csv", ".cfg", ".png", ".s2p", ".fct", ".seg",
    ".lim", ".rlm", ".cbl", ".cal", ".ckd", ".s2p", ".sf"};

QWidget *MakeBar(QWidget *parent, const char *name)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setAutoFillBackground(true);
    return bar;
}

} // namespace

TMainFrm::TMainFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    ShutdownSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    Beep = [] { QApplication::beep(); };
    Now = [] { return QDateTime::currentDateTime(); };

    // The file kinds, each remembering the default folder at first.
    const QString home = GetHomeDirectory();
    for (int i = 0; i < FileKindCount; ++i) {
        TFileKind &kind = FFileKinds[static_cast<std::size_t>(i)];
        kind.DefaultPath = home + QLatin1String(FileKindFolders[i]);
        kind.SavePath = kind.DefaultPath;
        kind.Extension = QLatin1String(FileKindExtensions[i]);
    }

    FSweepTimer = new QTimer(this);
    FSweepTimer->setSingleShot(true);
    connect(FSweepTimer, &QTimer::timeout, this, [this] { SweepTimerTimer(); });

    FCalibratorHost = std::make_unique<TMainCalibratorHost>(*this);
    FECalHost = std::make_unique<TMainECalHost>(*this);

    // The form: dark grey, the bars around the graph area.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x2F, 0x2F, 0x2F));
    setPalette(p);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    setFont(f);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    pnTopBar = MakeBar(this, "pnTopBar");
    pnTopBar->setFixedHeight(40);
    outer->addWidget(pnTopBar);
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    KeyBarLeft = MakeBar(this, "KeyBarLeft");
    KeyBarLeft->setFixedWidth(165);
    KeyBarRight = MakeBar(this, "KeyBarRight");
    KeyBarRight->setFixedWidth(165);
    pnGraphArea = new QWidget(this);
    pnGraphArea->setObjectName(QStringLiteral("pnGraphArea"));
    pnGraphArea->setMinimumSize(GraphAreaLeast, GraphAreaLeast);
    pnGraphArea->installEventFilter(this);
    middle->addWidget(KeyBarLeft);
    middle->addWidget(pnGraphArea, 1);
    middle->addWidget(KeyBarRight);
    outer->addLayout(middle, 1);
    pnBottomBar = MakeBar(this, "pnBottomBar");
    pnBottomBar->setFixedHeight(25);
    outer->addWidget(pnBottomBar);
    CreateStatusBar();
    // The right-hand status panels keep to the bar's right edge.
    pnBottomBar->installEventFilter(this);
    CreateButtonBars();

    // The frame a window manager draws around the window, however late.
    FPropertyWatch = std::make_unique<TWindowPropertyWatch>(this, [this] {
        if (ProgramClosing)
            return;
        TakeWindowFrame(this);
        FitNewFrame();
    });

    DelayCreateView = new QTimer(this);
    DelayCreateView->setInterval(100);
    connect(DelayCreateView, &QTimer::timeout, this, [this] { DelayCreateViewTimer(); });
    DelayCreateView->start();
    resize(1525, 750);
}

TMainFrm::~TMainFrm()
{
    Shutdown();
    if (MainFrm == this)
        MainFrm = nullptr;
    if (MainFormServices == this)
        MainFormServices = nullptr;
    if (DisplayServices == this)
        DisplayServices = nullptr;
    if (ECalHost == FECalHost.get())
        ECalHost = nullptr;
    if (Calibrator && Calibrator->GetHost() == FCalibratorHost.get())
        Calibrator->SetHost(nullptr);
}

TScanner *TMainFrm::Scanner() const
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

void TMainFrm::FormCreate()
{
    MainFrm = this;
    MainFormServices = this;
    DisplayServices = this;
    ECalHost = FECalHost.get();
    if (Calibrator)
        Calibrator->SetHost(FCalibratorHost.get());

    LoadSavedPaths();
    if (LangModule)
        LangModule->LoadLanguageList();
    RetranslateAll();
    FBusyPhase = 0;
    // Numbers are formatted locale-free everywhere; the language module
    // keeps its own copy of the system's separators.
    SetDefaultBounds();

    // Initial status texts and panels.
    FDateTimeText = Now().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    Item(QStringLiteral("lbDataTime")).Label->setText(FDateTimeText);
    Item(QStringLiteral("lbSweepTime")).Label->setText(FormatDigits(4, QStringLiteral("ms"), 0));
    Item(QStringLiteral("lbTemperature"))
        .Label->setText(FormatDigits(4, QString::fromUtf8("\u00B0\u0421"), 0));
    Item(QStringLiteral("lbSerial")).Label->setText(QStringLiteral("00000000"));
    for (auto &[name, item] : FItems)
        ShowItem(name, name == QLatin1String("lbProgress") || name == QLatin1String("lbDataTime") ||
                           name == QLatin1String("lbTemperature") ||
                           name == QLatin1String("lbReady"));
    ArrangeStatusBar();

    if (!InvisibleMode) {
        if (ViewProperties && ViewProperties->FullScreen) {
            // Started in full screen, the window shows frameless over the
            // screen at once. Shown framed and then again frameless, a
            // window manager could still be framing the first when the
            // second came, and kept neither the screen nor the frame.
            setWindowFlag(Qt::FramelessWindowHint);
            // The least size must fit the screen before the window takes
            // it: no one shrinks a maximized window that came out larger.
            FitGraphAreaToScreen();
            setGeometry(ScreenAvailableArea(this));
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            // A window manager frames the window after it shows, and its
            // title bar may then lie above the screen.
            FFitFramePending = true;
        }
        show();
        windowHandle()->installEventFilter(this);
        KeepOnScreen();
    }
    UpdateCaption();
    qCInfo(LcLifecycle) << "shown";
}

void TMainFrm::DelayCreateViewTimer()
{
    DelayCreateView->stop();
    TScanner *scanner = Scanner();
    if (Device && (Device->ModelIndex == 16 || Device->ModelIndex == 17) && scanner)
        FSAChannel = TFObject::Create<TSAChannel>(scanner);

    for (int i = 0; i < ViewCount; ++i) {
        auto *view = new TRangeView(pnGraphArea);
        view->setObjectName(QStringLiteral("View%1").arg(i));
        view->Tag = i;
        view->GetRange()->ChannelNumber = i + 1;
        view->GetRange()->OnChange = [this](void *) { RefreshStimulusPages(); };
        view->hide();
        FViews[static_cast<std::size_t>(i)] = view;
    }
    FChannelCount = 1;
    SetChannelLayout(0);
    SetActiveView(0);

    if (!ECal)
        ECal = new TECal;
    UpdateViewVisibility(false);
    for (TRangeView *view : FViews) {
        view->OnMouseDown = [this](TRangeView *sender, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                   int) { OnViewMouseDown(sender); };
        view->OnDblClick = [this](TRangeView *sender) { OnViewDblClick(sender); };
        view->OnCalibrationChange = [this](void *) { RefreshCalibrationPages(); };
        view->OnChange = [this](void *) { RefreshTracePages(); };
    }
    RemoteControl().SetSettingsChangeEvent([this](void *) { OnRemoteSettingsChange(); });
    RemoteControl().LoadSettings();
    FLeftPanel->OnButtonClick = [this](void *) { LeftPanelClick(); };
    FRightPanel->OnButtonClick = [this](void *) { RightPanelClick(); };
    FTopPanel->OnButtonClick = [this](void *) { TopPanelClick(); };
    FCloseAllowed = true;

    if (scanner) {
        scanner->OnConnected = [this](void *) { OnScannerConnected(); };
        scanner->OnDisconnected = [this](void *) { OnScannerDisconnected(); };
        scanner->OnBridgeChange = [this](void *) { UpdateStatusBar(); };
        scanner->OnLinkOpening = [this](void *) { OnScannerLoading(); };
        scanner->OnNewHardware = [this](void *) { OnNewHardware(); };
        scanner->OnPowerBlocked = [this](void *) { OnPowerSourceBlocked(); };
    }
    if (ViewProperties)
        ViewProperties->OnChange = [this](TViewProperties *) { OnViewPropertiesChange(); };
    if (ChannelStoreChangeHook)
        ChannelStoreChangeHook([this](void *) { OnChannelStoreChange(); });
    if (PowerMeter)
        PowerMeter->OnChange = [this](void *) { OnPowerMeterChange(); };
    if (CalKitsModule)
        CalKitsModule->OnChange = [this](void *) { OnCalKitsChange(); };
    if (Calibrator) {
        Calibrator->OnChange = [this](void *) { OnCalibratorChange(); };
        Calibrator->OnFactoryLoaded = [this](void *) { UpdateSystemCalFailure(); };
        Calibrator->OnUserCorrectionChange = [this](void *) { UpdateCorrectionStates(); };
        Calibrator->OnPowerCorrectionChange = [this](void *) { UpdatePowerCorrectionStates(); };
    }

    // A state folder the user may not search hides the last state; it is
    // not taken for one without it.
    FStateFolderUnreached =
        Device && Device->AutoSave &&
        NameUnreachableFolder(GetHomeSubfolder(QStringLiteral("State"), false),
                              QStringLiteral("the last state is not recalled, and the end does "
                                             "not save it there"));
    if (Device && Device->AutoSave && !FStateFolderUnreached) {
        const QString autosave = StateFileName(QStringLiteral("Autosave.cfg"), false);
        // Earlier versions saved a state of nothing but defaults as an empty
        // file: the defaults are in force already.
        const QFileInfo file(autosave);
        if (file.exists() && file.size() > 0) {
            // A state not taken leaves the start with the defaults; the
            // end's save of the state in force would then write over the
            // user's last one, so its file is kept aside before that. One
            // that could not be read whole is named in one line, as the
            // other stored files read at the start are, and the start goes
            // on: nobody may be there to close a box.
            try {
                RecallLastState(autosave);
            } catch (const EStateNotWhole &e) {
                NoteUnreadFile(autosave, e.Reason());
            } catch (const std::exception &e) {
                const TFileFailure *failure = FileFailureOf(e);
                NoteUnreadFile(autosave, failure ? failure->Reason() : QString::fromUtf8(e.what()));
                ReportErrors({QString::fromUtf8(e.what())});
            }
        }
    }

    UpdateStatusBar();
    OnCalKitsChange();
    OnCalibratorChange();
    OnPowerMeterChange();
    OnViewPropertiesChange();
    if (ViewProperties && ViewProperties->Width > 0 && ViewProperties->Height > 0) {
        const QRect saved(ViewProperties->Left, ViewProperties->Top, ViewProperties->Width,
                          ViewProperties->Height);
        // Started in full screen, the window has never been normal: leaving
        // full screen brings back the bounds it was saved with, fitted to
        // this screen, not the screen-sized bounds it has now.
        if (ViewProperties->FullScreen)
            FNormalBounds = FitRectWithin(saved, ScreenAvailableArea(this));
        else
            setGeometry(saved);
    }
    // Bounds remembered on a larger screen, or the smallest window centred
    // on a small one, can reach beyond the screen.
    KeepOnScreen();
    FPlacedBounds = geometry();
    FStoredSettingsRead = true;
    FLeftPanel->Invalidate();
    FRightPanel->Invalidate();
    OnRemoteSettingsChange();
    OnECalChange();
    if (ECal)
        ECal->OnChange = [this](void *) { OnECalChange(); };

    FStartTimer = new QTimer(this);
    FStartTimer->setSingleShot(true);
    FStartTimer->setInterval(10);
    connect(FStartTimer, &QTimer::timeout, this, [this] { StartTimer(); });
    FStartTimer->start();
}

void TMainFrm::StartTimer()
{
    if (FStartTimer) {
        FStartTimer->deleteLater();
        FStartTimer = nullptr;
    }
    if (ProgramClosing)
        return;
    if (ECal)
        ECal->StartSearch();
    if (TScanner *scanner = Scanner())
        scanner->Connect();
    FClockTimer = new QTimer(this);
    FClockTimer->setInterval(1000);
    connect(FClockTimer, &QTimer::timeout, this, [this] { ClockTimer(); });
    FClockTimer->start();
    // Without an instrument answering, clients are still served after a
    // while: they can ask whether it is ready.
    QTimer::singleShot(StartedWaitMs, this, [this] { MarkStarted(); });
    if (FReady)
        MarkStarted();
    // Told once the start has run, so that the box holds up nothing of it.
    if (!FStartNote.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // Standard error has it already; a box on a platform nobody
            // sees would only wait for an answer that never comes.
            const QString note = std::exchange(FStartNote, QString());
            const QString platform = QGuiApplication::platformName();
            if (!InvisibleMode && isVisible() && platform != QLatin1String("offscreen") &&
                platform != QLatin1String("minimal"))
                ReportErrors({note});
        });
}

void TMainFrm::MarkStarted()
{
    if (FStarted || !FClockTimer)
        return;
    FStarted = true;
    if (OnStarted)
        OnStarted();
}

// ---- accessors ----

TRange *TMainFrm::GetActiveRange() const
{
    return GetActiveView()->GetRange();
}

TMeasureList *TMainFrm::GetActiveMeasureList() const
{
    return GetActiveView()->MeasureList;
}

TMeasurement *TMainFrm::GetActiveMeasurement() const
{
    return GetActiveMeasureList()->GetActive();
}

TMarkerList *TMainFrm::GetActiveMarkerList() const
{
    TMeasurement *trace = GetActiveMeasurement();
    return trace ? trace->Markers : nullptr;
}

bool TMainFrm::IsSAChannelActive() const
{
    return FSAChannel && FSAChannel->IsActive();
}

// ---- layouts ----

int TMainFrm::LayoutWindows(int layout)
{
    switch (layout) {
    case 1:
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
    case 5:
        return 4;
    default:
        return 1;
    }
}

void TMainFrm::ComputeViewRects(int layout, bool maximized, int active, const QRect &r,
                                std::array<QRect, ViewCount> &rects)
{
    rects.fill(QRect());
    const int w = r.width(), h = r.height(), x = r.left(), y = r.top();
    // Rectangles by their edges, as the layouts are given.
    auto edges = [](int l, int t, int right, int bottom) {
        return QRect(QPoint(l, t), QPoint(right - 1, bottom - 1));
    };
    if (maximized) {
        if (active >= 0 && active < ViewCount)
            rects[static_cast<std::size_t>(active)] = r;
        return;
    }
    const int right = x + w, bottom = y + h;
    switch (layout) {
    case 1:
        rects[0] = edges(x, y, right, y + h / 2);
        rects[1] = edges(x, y + h / 2, right, bottom);
        break;
    case 2:
        rects[0] = edges(x, y, x + w / 2, bottom);
        rects[1] = edges(x + w / 2, y, right, bottom);
        break;
    case 3:
        rects[0] = edges(x, y, right, y + h / 3);
        rects[1] = edges(x, y + h / 3, right, y + h / 3 + h / 3);
        rects[2] = edges(x, y + h / 3 + h / 3, right, bottom);
        break;
    case 4:
        rects[0] = edges(x, y, x + w / 2, y + h / 2);
        rects[1] = edges(x + w / 2, y, right, y + h / 2);
        rects[2] = edges(x, y + h / 2, x + w / 2, bottom);
        rects[3] = edges(x + w / 2, y + h / 2, right, bottom);
        break;
    case 5:
        for (int i = 0; i < 4; ++i)
            rects[static_cast<std::size_t>(i)] =
                edges(x, y + i * (h / 4), right, i == 3 ? bottom : y + (i + 1) * (h / 4));
        break;
    default:
        rects[0] = r;
        break;
    }
}

void TMainFrm::ArrangeViews()
{
    if (FArranging || !IsCreated())
        return;
    FArranging = true;
    std::array<QRect, ViewCount> rects;
    ComputeViewRects(FChannelLayout, FViewMaximized, FActiveView, pnGraphArea->rect(), rects);
    for (int i = 0; i < FChannelCount && i < ViewCount; ++i) {
        const QRect &r = rects[static_cast<std::size_t>(i)];
        if (!r.isNull())
            FViews[static_cast<std::size_t>(i)]->setGeometry(r);
    }
    FArranging = false;
}

void TMainFrm::UpdateViewVisibility(bool rebuild)
{
    if (!IsCreated())
        return;
    for (int i = 0; i < ViewCount; ++i) {
        TRangeView *view = FViews[static_cast<std::size_t>(i)];
        const bool shown = FViewMaximized ? i == FActiveView : i < FChannelCount;
        view->setVisible(shown);
        view->GetRange()->SetActive(shown);
    }
    ArrangeViews();
    if (rebuild)
        if (TScanner *scanner = Scanner())
            scanner->RebuildScanList();
}

// The shown channels change: the sweep stops, the scan list follows the
// shown windows and the sweep starts again from the first channel (in Hold
// it only follows).
void TMainFrm::RestartAroundViewChange()
{
    TScanner *scanner = Scanner();
    const bool hold = !scanner || scanner->TriggerMode == TriggerHold;
    if (!hold)
        scanner->Stop();
    UpdateViewVisibility(true);
    if (!hold && !ProgramClosing)
        scanner->Start(0);
}

void TMainFrm::SetChannelLayout(int layout)
{
    layout = std::clamp(layout, 0, 5);
    if (layout == FChannelLayout)
        return;
    FChannelLayout = layout;
    const int count = LayoutWindows(layout);
    if (count == FChannelCount) {
        ArrangeViews();
        return;
    }
    FChannelCount = count;
    if (FActiveView > count - 1)
        SetActiveView(count - 1);
    RestartAroundViewChange();
}

void TMainFrm::SetActiveView(int index)
{
    index = std::clamp(index, 0, std::max(FChannelCount, 1) - 1);
    if (index == FActiveView)
        return;
    FActiveView = index;
    if (FViewMaximized)
        RestartAroundViewChange();
    else
        UpdateViewVisibility(false);
    for (TRangeView *view : FViews)
        if (view && view->isVisible())
            view->RequestRepaint();
    RefreshPages(QStringLiteral("TCalibrationFrm"));
    RefreshPages(QStringLiteral("TAutoCalFrm"));
}

void TMainFrm::SetViewMaximized(bool flag)
{
    if (FChannelLayout == 0)
        flag = false;
    if (flag == FViewMaximized)
        return;
    FViewMaximized = flag;
    RestartAroundViewChange();
}

void TMainFrm::SetFrequencyLabelHidden(bool flag)
{
    if (flag == FDisableFrequencyLabel)
        return;
    FDisableFrequencyLabel = flag;
    for (TRangeView *view : FViews)
        if (view && view->isVisible())
            view->InvalidatePlot();
}

void TMainFrm::SetFixedGrid(bool flag)
{
    if (flag == FFixedGrid)
        return;
    FFixedGrid = flag;
    for (TRangeView *view : FViews)
        if (view && view->isVisible())
            view->InvalidatePlot();
}

void TMainFrm::ClearCorrection(int index)
{
    if (index >= 0 && index < ViewCount && FViews[static_cast<std::size_t>(index)])
        FViews[static_cast<std::size_t>(index)]->ClearCorrection();
}

void TMainFrm::OnViewMouseDown(TRangeView *sender)
{
    if (sender)
        SetActiveView(sender->Tag);
}

// Repeated double clicks cycle: all channels, this channel, this channel's
// active pane, all channels.
void TMainFrm::OnViewDblClick(TRangeView *w)
{
    if (!w)
        return;
    if (FChannelLayout == 0) {
        SetViewMaximized(false);
        w->SetSubViewMaximized(!w->SubViewMaximized);
    } else if (w->SubViewMaximized) {
        SetViewMaximized(false);
        w->SetSubViewMaximized(false);
    } else if (FViewMaximized) {
        if (w->TraceLayout == 0 && w->MeasureList->Count() < 2)
            SetViewMaximized(false);
        else
            w->SetSubViewMaximized(true);
    } else {
        SetViewMaximized(true);
    }
}

bool TMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnGraphArea && event->type() == QEvent::Resize && !ProgramClosing)
        ArrangeViews();
    if (watched == pnBottomBar && event->type() == QEvent::Resize)
        ArrangeStatusBar();
    if (event->type() == QEvent::Expose && watched == static_cast<QObject *>(windowHandle()))
        FitNewFrame();
    // A click on the temperature switches between Celsius and Fahrenheit.
    if (watched == StatusItem(QStringLiteral("lbTemperature")).Label &&
        event->type() == QEvent::MouseButtonPress)
        lbTemperatureClick();
    return QWidget::eventFilter(watched, event);
}

void TMainFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeViews();
}

void TMainFrm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    FitNewFrame();
}

void TMainFrm::FitNewFrame()
{
    // A window manager frames a window shown again before it maps it, or
    // draws the frame given back around the window where it stands, and
    // need not move it: a frame that reaches beyond the screen (a title bar
    // above it) is brought back once the window system reports it, however
    // late that is.
    if (FFitFramePending && frameGeometry() != geometry()) {
        FFitFramePending = false;
        KeepOnScreen();
        // Where the frame leaves the window is the window manager's doing.
        if (FStoredSettingsRead)
            FPlacedBounds = geometry();
    }
}

void TMainFrm::FitGraphAreaToScreen()
{
    QSize least(GraphAreaLeast, GraphAreaLeast);
    const QRect area = ScreenAvailableArea(this);
    if (area.isValid()) {
        // The frame as the window system last reported it: right after a
        // border change it has not reported the new one yet.
        QSize frame(0, 0);
        if (!(windowFlags() & Qt::FramelessWindowHint)) {
            if (isVisible() && frameGeometry().size() != size())
                FFrameExtent = frameGeometry().size() - size();
            frame = FFrameExtent;
        }
        const QSize bars(KeyBarLeft->minimumWidth() + KeyBarRight->minimumWidth(),
                         pnTopBar->minimumHeight() + pnBottomBar->minimumHeight());
        least = least.boundedTo(area.size() - frame - bars)
                    .expandedTo(QSize(GraphAreaSmallest, GraphAreaSmallest));
    }
    if (pnGraphArea->minimumSize() == least)
        return;
    pnGraphArea->setMinimumSize(least);
    // The window's own least size follows at once, so that a resize right
    // after this may go below the old one.
    if (layout())
        layout()->activate();
}

void TMainFrm::KeepOnScreen()
{
    FitGraphAreaToScreen();
    KeepWindowWithinScreen(this);
}
