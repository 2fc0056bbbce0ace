// The main window's reactions to the sweep engine and the other program-wide
// objects, the caption, the status bar and the one-second clock.

#include "LeftPanelFrame.h"
#include "Main.h"
#include "RightPanelFrame.h"
#include "TopPanelFrame.h"

#include "BaseFormUnit.h"
#include "CalibratorDM.h"
#include "Canvas.h"
#include "Colors.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "ProgramGlobals.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ViewPropertiesDM.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

namespace
{

// The busy indicator paints the clock's last picture.
class TPaintBox : public QWidget
{
public:
    // The box keeps a reference to the image, not a copy, so the image passed in must outlive the
    // box. It also means that a picture newly assigned to the same variable is what the next paint
    // draws.
    TPaintBox(QWidget *parent, const QImage &image) : QWidget(parent), FImage(image) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, FImage);
    }

private:
    const QImage &FImage;
};

// The character after the degree sign is U+0421, the Cyrillic letter that looks like a Latin C, so
// a search for a Latin C does not find it in these texts.
const QString DegreesC = QString::fromUtf8("\u00B0\u0421");
const QString DegreesF = QString::fromUtf8("\u00B0F");

} // namespace

// Builds one sunken panel with a label for each name in the two order lists and files them in
// FItems, where Item() finds them later. pnBottomBar must already exist, as it is the parent of
// the panels. Nothing is positioned here; that is left to ArrangeStatusBar.
void TMainFrm::CreateStatusBar()
{
    // Left panels from the left edge, right panels from the right edge.
    FLeftOrder = {QStringLiteral("lbProgress"),      QStringLiteral("lbDataTime"),
                  QStringLiteral("lbSystemCalFail"), QStringLiteral("lbInfo"),
                  QStringLiteral("lbECalState"),     QStringLiteral("lbSaveScreen"),
                  QStringLiteral("lbUpdate"),        QStringLiteral("lbLockDetect"),
                  QStringLiteral("lbRFOff"),         QStringLiteral("lbPowerSave"),
                  QStringLiteral("lbFactoryOff"),    QStringLiteral("lbCorrectionOff")};
    FRightOrder = {QStringLiteral("lbSweepTime"), QStringLiteral("lbTemperature"),
                   QStringLiteral("lbSerial"), QStringLiteral("lbReady"),
                   QStringLiteral("lbTrigger")};
    const QStringList warning = {QStringLiteral("lbSystemCalFail"), QStringLiteral("lbSaveScreen"),
                                 QStringLiteral("lbUpdate"),        QStringLiteral("lbLockDetect"),
                                 QStringLiteral("lbRFOff"),         QStringLiteral("lbFactoryOff"),
                                 QStringLiteral("lbCorrectionOff")};
    for (const QStringList *order : {&FLeftOrder, &FRightOrder}) {
        for (const QString &name : *order) {
            TStatusItem item;
            item.Panel = new QFrame(pnBottomBar);
            item.Panel->setFrameShape(QFrame::Panel);
            item.Panel->setFrameShadow(QFrame::Sunken);
            item.Panel->setLineWidth(1);
            item.Label = new QLabel(item.Panel);
            item.Label->setObjectName(name);
            item.Label->setAlignment(Qt::AlignCenter);
            item.Label->setAutoFillBackground(true);
            // The entry has to be in FItems before SetItemColor runs, because that method looks
            // the label up by name.
            FItems.emplace_back(name, item);
            SetItemColor(name, warning.contains(name) ? WarningColor : GreyColor);
        }
    }
    // References into FItems are taken only from here on, when the list no longer grows; an
    // emplace_back could otherwise move the entries away from under them.
    Item(QStringLiteral("lbTemperature")).Label->installEventFilter(this);
    TStatusItem &progress = Item(QStringLiteral("lbProgress"));
    // This panel shows the painted ring instead of text, so its label stays hidden and the paint
    // box takes the space.
    progress.Label->hide();
    PaintBox = new TPaintBox(progress.Panel, FBusyImage);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    TStatusItem &info = Item(QStringLiteral("lbInfo"));
    ProgressBar = new QProgressBar(info.Panel);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
}

// A linear search by name. An unknown name gives one shared empty entry instead of failing;
// ShowItem and SetItemColor notice its null pointers and do nothing, but code that goes straight
// to Label needs a name from the order lists.
TStatusItem &TMainFrm::Item(const QString &name)
{
    for (auto &[key, item] : FItems)
        if (key == name)
            return item;
    static TStatusItem none;
    return none;
}

const TStatusItem &TMainFrm::StatusItem(const QString &name) const
{
    return const_cast<TMainFrm *>(this)->Item(name);
}

// Only switches the panel and notes the state; the neighbours do not move until ArrangeStatusBar
// runs, so callers finish with it. The separate Shown flag is needed because Qt reports a child as
// not visible while its window is hidden, and the layout must not depend on that.
void TMainFrm::ShowItem(const QString &name, bool shown)
{
    TStatusItem &item = Item(name);
    if (!item.Panel)
        return;
    item.Shown = shown;
    item.Panel->setVisible(shown);
}

// The palette's Window colour shows because the labels fill their own background. The colour is
// also stored in the dynamic properties "color" and "warning", where it can be read back without
// going through the palette.
void TMainFrm::SetItemColor(const QString &name, std::int32_t color)
{
    TStatusItem &item = Item(name);
    if (!item.Label)
        return;
    QPalette p = item.Label->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    item.Label->setPalette(p);
    item.Label->setProperty("color", color);
    item.Label->setProperty("warning", color == WarningColor);
}

// Gives each shown panel a width from its current text and packs the two lists from opposite
// edges. It must run again after a change of text, font, bar height or visibility. One label's
// font measures all texts, which works because OnViewPropertiesChange gives every label the same
// font.
void TMainFrm::ArrangeStatusBar()
{
    const QFontMetrics fm(Item(QStringLiteral("lbDataTime")).Label->font());
    const int h = pnBottomBar->height();
    const int blanks = fm.horizontalAdvance(QStringLiteral("  "));
    auto width = [&](const QString &name) {
        if (name == QLatin1String("lbProgress"))
            return h;
        if (name == QLatin1String("lbInfo")) {
            const TStatusItem &info = Item(name);
            // The surplus beyond the text is the room for the progress bar. With a text of 100
            // pixels and 8 pixels for two blanks the panel gets 100 + 80 + 40 = 220; without text
            // it gets 120.
            return info.Label->text().isEmpty()
                       ? 10 * blanks + 40
                       : fm.horizontalAdvance(info.Label->text()) + 10 * blanks + 40;
        }
        return fm.horizontalAdvance(Item(name).Label->text()) + blanks + 4;
    };
    int x = 0;
    for (const QString &name : FLeftOrder) {
        TStatusItem &item = Item(name);
        if (!item.Shown)
            continue;
        const int w = width(name);
        item.Panel->setGeometry(x, 0, w, h);
        x += w;
    }
    // The right list is laid out backwards, so its first name ends up outermost. On a bar of 1000
    // pixels, a sweep time panel of 80 starts at 920 and a temperature panel of 60 next to it at
    // 860.
    int right = pnBottomBar->width();
    for (const QString &name : FRightOrder) {
        TStatusItem &item = Item(name);
        if (!item.Shown)
            continue;
        const int w = width(name);
        right -= w;
        item.Panel->setGeometry(right, 0, w, h);
    }
    for (auto &[name, item] : FItems) {
        const QRect inner = item.Panel->contentsRect();
        item.Label->setGeometry(inner);
        // The info label is cut down to its text and the progress bar takes the rest. For the
        // 220-pixel panel the frame leaves 218, so the bar gets 218 - 100 - 2 = 116 pixels; the
        // lower limit of 0 keeps a narrow panel from giving a negative width.
        if (name == QLatin1String("lbInfo")) {
            const int text =
                item.Label->text().isEmpty() ? 0 : fm.horizontalAdvance(item.Label->text());
            item.Label->setGeometry(inner.left(), inner.top(), text, inner.height());
            ProgressBar->setGeometry(inner.left() + text, inner.top() + 3,
                                     std::max(0, inner.width() - text - 2), inner.height() - 6);
        }
    }
    PaintBox->setGeometry(Item(QStringLiteral("lbProgress")).Panel->contentsRect());
}

// A missing scanner does not make this false, since only a blocked power source overrides FReady.
// Callers that go on to use the scanner have to test the pointer themselves.
bool TMainFrm::IsReady() const
{
    TScanner *scanner = Scanner();
    return FReady && !(scanner && scanner->IsPowerBlocked());
}

// Joins the parts with two blanks each. The serial number appears when it is not zero or when
// SerialNumberSwitchSet asks for it, and is then followed by an asterisk.
void TMainFrm::UpdateCaption()
{
    if (!Device)
        return;
    QString caption =
        Device->GetUsbProductString() + QLatin1String("  v") + Device->GetFileVersionText();
    if (Device->DemoMode)
        caption += QLatin1String("  ") + Translate(QStringLiteral("(Demo Mode)"));
    if (Device->AnalyzerSerial != 0 || SerialNumberSwitchSet)
        caption += QLatin1String("  ") + Device->GetAnalyzerSerialText() + QLatin1Char('*');
    setWindowTitle(caption);
}

// Hooks the window up to the scanner, brings pages, panels and caption up to date and then sets
// the sweep going. After this, OnAfterSweep leads to OnSweepDone and OnPowerSavePause to
// OnSweepEnd, so the callbacks have to be in place before Start is called at the end.
void TMainFrm::OnScannerConnected()
{
    TScanner *scanner = Scanner();
    if (!scanner)
        return;
    scanner->OnSettingsChanged = [this](void *) { UpdateStatusBar(); };
    scanner->OnAfterSweep = [this](void *) { OnSweepDone(); };
    scanner->OnPowerSavePause = [this](void *) { OnSweepEnd(); };
    // Set before the event is fired and the status bar is updated, so that both already see the
    // ready state.
    FReady = true;
    qCInfo(LcLifecycle) << "connected";
    FireEvent(OnReadyChange, this);
    UpdateStatusBar();
    RefreshPages(QStringLiteral("TSelectorFrm"));
    RefreshPages(QStringLiteral("TEEPROMFrm"));
    FLeftPanel->Invalidate();
    FRightPanel->Invalidate();
    // UpdateStatusBar returns before its own layout while the window is hidden or an SA channel is
    // active, so the layout is done here in any case.
    ArrangeStatusBar();
    UpdateCaption();
    if (Device && Device->OldBootloader) {
        TMessageBoxRequest box;
        box.Caption = Translate(QStringLiteral("Warning"));
        box.Text = Translate(QStringLiteral("Old bootloader version detected.")) +
                   QLatin1Char('\n') +
                   Translate(QStringLiteral("Please reconnect the device to the USB bus."));
        box.Icon = miWarning;
        // In invisible mode the text goes to the log, as nobody could answer a message box.
        if (InvisibleMode)
            qWarning("%s", qPrintable(box.Text));
        else
            ShowMessageBox(box);
    }
    // In Hold the sweep stays stopped until something triggers it; the other modes start at once.
    if (scanner->TriggerMode == TriggerHold)
        scanner->Stop();
    else
        scanner->Start(0);
    MarkStarted();
}

void TMainFrm::OnScannerDisconnected()
{
    FReady = false;
    FireEvent(OnReadyChange, this);
    UpdateStatusBar();
    RefreshPages(QStringLiteral("TEEPROMFrm"));
}

// Writes "Loading" straight into the label, past the state logic of UpdateStatusBar. After 15
// seconds the one-shot timer lets UpdateStatusBar replace it with the real state, whatever that is
// by then. The timer belongs to the window and deletes itself after firing.
void TMainFrm::OnScannerLoading()
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (!ProgramClosing)
            UpdateStatusBar();
    });
    timer->start(15000);
    Item(QStringLiteral("lbReady")).Label->setText(Translate(QStringLiteral("Loading")));
    ArrangeStatusBar();
}

void TMainFrm::OnPowerSourceBlocked()
{
    // A panel that is already shown is left alone, whether by an earlier call or by the power
    // saving text of UpdateStatusBar. This also prevents a second timer while the first message is
    // still up.
    if (Item(QStringLiteral("lbPowerSave")).Shown)
        return;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        ShowItem(QStringLiteral("lbPowerSave"), false);
        ArrangeStatusBar();
    });
    timer->start(1000);
    Item(QStringLiteral("lbPowerSave")).Label->setText(Translate(QStringLiteral("Power Supply")));
    SetItemColor(QStringLiteral("lbPowerSave"), WarningColor);
    ShowItem(QStringLiteral("lbPowerSave"), true);
    ArrangeStatusBar();
}

// Counts the finished sweep, arranges what follows and shows the sweep time. Continuous mode
// starts again at once; any other mode ends in Hold, so a single sweep is not repeated. While an
// SA channel is active none of this happens, not even the counting.
void TMainFrm::OnSweepDone()
{
    TScanner *scanner = Scanner();
    if (ProgramClosing || IsSAChannelActive() || !scanner)
        return;
    ++CompletedSweeps;
    const double t = scanner->GetSweepTime();
    qCInfo(LcLifecycle, "sweep done in %.1f ms", t * 1000);
    if (scanner->TriggerMode == TriggerContinuous)
        scanner->Start(0);
    else
        scanner->SetTriggerMode(TriggerHold);
    const QString ms = LangModule ? LangModule->Words[cwMs] : QStringLiteral("ms");
    const QString s = LangModule ? LangModule->Words[cwSec] : QStringLiteral("s");
    Item(QStringLiteral("lbSweepTime"))
        .Label->setText(t < 1 ? FormatDigits(4, ms, t * 1000) : FormatDigits(5, s, t));
    for (TRangeView *view : FViews)
        if (view)
            view->SweepProgress = t > 1;
}

// Decides whether a pause comes between two sweeps. If the scanner is already paused, the pause is
// ended through SweepTimerTimer; a PauseLength below 1 means no pause at all. The
// scanner->OnSweepDone() called here belongs to the scanner and is not this window's method of the
// same name.
void TMainFrm::OnSweepEnd()
{
    TScanner *scanner = Scanner();
    if (ProgramClosing || !scanner)
        return;
    if (scanner->PowerSavePaused) {
        SweepTimerTimer();
        return;
    }
    if (scanner->PauseLength < 1) {
        scanner->OnSweepDone();
        return;
    }
    scanner->EnterPowerSavePause();
    // Only a continuous sweep with the internal source resumes by itself, after PauseLength
    // milliseconds. In the other cases there is no next sweep to time, so the scanner is told at
    // once that the sweep is done.
    if (scanner->TriggerMode == TriggerContinuous && scanner->TriggerSource == TriggerInt) {
        FSweepTimer->setInterval(scanner->PauseLength);
        FSweepTimer->start();
    } else {
        FSweepTimer->stop();
        scanner->OnSweepDone();
    }
}

// Runs when the pause has elapsed, or directly from OnSweepEnd. The timer is stopped first so that
// one pause gives one run. LeavePowerSavePause is tried only when the scanner is paused in
// continuous mode, and the sweep is reported done only if it succeeds.
void TMainFrm::SweepTimerTimer()
{
    TScanner *scanner = Scanner();
    if (ProgramClosing || !scanner)
        return;
    FSweepTimer->stop();
    if (scanner->PowerSavePaused && scanner->TriggerMode == TriggerContinuous &&
        scanner->LeavePowerSavePause())
        scanner->OnSweepDone();
}

void TMainFrm::StopSweepTimer()
{
    if (FSweepTimer)
        FSweepTimer->stop();
}

// Rebuilds the status texts, colours and visibility from the current state of the scanner, the
// device and the ECal module, then lays the bar out once at the end. It does nothing while the
// window is hidden, so a change made then shows only after a later call. With an SA channel
// active, only the ready text is replaced.
void TMainFrm::UpdateStatusBar()
{
    if (!isVisible() || ProgramClosing)
        return;
    TScanner *scanner = Scanner();
    TStatusItem &ready = Item(QStringLiteral("lbReady"));
    if (IsSAChannelActive()) {
        ready.Label->setText(Translate(QStringLiteral("SPM")));
        return;
    }
    for (const char *page :
         {"TTriggerFrm", "TSystemFrm", "TNetworkFrm", "TCycleFrm", "TExternalTriggerInFrm",
          "TExternalTriggerOutFrm", "TPowerModeListFrm", "TPowerSavingFrm"})
        RefreshPages(QLatin1String(page));

    // The state stays in its English form until the comparisons below are done; translating it
    // earlier would break them in other languages. The tests run by priority: a blocked power
    // source hides standby, and standby hides ready. Only "Ready" is grey.
    QString text;
    std::int32_t color = WarningColor;
    if (scanner && scanner->IsPowerBlocked())
        text = QStringLiteral("Power Supply");
    else if (FReady && scanner && scanner->IsStandby())
        text = QStringLiteral("Standby");
    else if (FReady) {
        text = QStringLiteral("Ready");
        color = GreyColor;
    } else if (scanner && scanner->IsConnected())
        text = QStringLiteral("Loading");
    else
        text = QStringLiteral("Not Ready");
    // Where the instrument waits for its bridge, the bridge is named.
    if (text == QLatin1String("Not Ready") && scanner && scanner->BridgeLost() && Device)
        ready.Label->setText(Translate(QStringLiteral("No Bridge")) +
                             QStringLiteral(" %1:%2")
                                 .arg(QString::fromLatin1(Device->RemoteUSBServerAddress))
                                 .arg(Device->RemoteUSBServerPort));
    else
        ready.Label->setText(Translate(text));
    SetItemColor(QStringLiteral("lbReady"), color);
    ShowItem(QStringLiteral("lbReady"), true);
    ShowItem(QStringLiteral("lbTrigger"), text == QLatin1String("Ready"));

    if (scanner) {
        QString trigger;
        // An external or bus source is named whatever the mode is; Hold and Measure are told apart
        // only for the remaining source.
        if (scanner->TriggerSource == TriggerExt)
            trigger = QStringLiteral("External");
        else if (scanner->TriggerSource == TriggerBus)
            trigger = QStringLiteral("Bus");
        else
            trigger = scanner->TriggerMode == TriggerHold ? QStringLiteral("Hold")
                                                          : QStringLiteral("Measure");
        Item(QStringLiteral("lbTrigger")).Label->setText(Translate(trigger));
        ShowItem(QStringLiteral("lbRFOff"), scanner->RFOff);
    }
    if (Device)
        Item(QStringLiteral("lbSerial")).Label->setText(Device->GetSerialText());

    // Takes degrees Celsius and converts for display only: 25 becomes 25 * 9 / 5 + 32 = 77 in
    // Fahrenheit.
    auto degrees = [this](double c) {
        return TemperatureCelsius ? FormatDigits(4, DegreesC, c)
                                  : FormatDigits(4, DegreesF, c * 9 / 5 + 32);
    };
    QString temperature = degrees(scanner ? scanner->GetTemperature() : 0);
    double module = 0;
    // The module's temperature is added after the instrument's own, but only when it is connected
    // and the reading succeeds, so a failed reading never appears as 0.
    if (ECal && ECal->IsConnected() && ECal->GetTemperature(module))
        temperature += QLatin1Char(' ') + degrees(module);
    Item(QStringLiteral("lbTemperature")).Label->setText(temperature);

    Item(QStringLiteral("lbLockDetect")).Label->setText(Translate(QStringLiteral("Lock Detect")));
    ShowItem(QStringLiteral("lbLockDetect"), scanner && !scanner->LockDetected);
    ShowItem(QStringLiteral("lbSweepTime"), scanner && scanner->DysplaySweepTime);

    // For model indexes 11 to 15 the panel follows PowerSavePaused at each update, which also
    // replaces or hides a message left by OnPowerSourceBlocked. For other models it is not touched
    // here.
    if (Device && Device->ModelIndex >= 11 && Device->ModelIndex <= 15 && scanner) {
        if (scanner->PowerSavePaused) {
            const bool hot = scanner->Overheated;
            Item(QStringLiteral("lbPowerSave"))
                .Label->setText(Translate(hot ? QStringLiteral("Power Saving - Overheat")
                                              : QStringLiteral("Power Saving")));
            SetItemColor(QStringLiteral("lbPowerSave"), hot ? WarningColor : GreyColor);
            ShowItem(QStringLiteral("lbPowerSave"), true);
        } else {
            ShowItem(QStringLiteral("lbPowerSave"), false);
        }
    }
    ArrangeStatusBar();
    // The right panel's "Trigger Event" button depends on the trigger mode and source, which may
    // be what has changed.
    FRightPanel->Invalidate();
}

// Applies the look settings to the window, the bars and the status items. The order matters: fonts
// first, then the bar height taken from the font, then the layout that reads both.
void TMainFrm::OnViewPropertiesChange()
{
    RefreshPages(QStringLiteral("TDisplayFrm"));
    RefreshPages(QStringLiteral("TMarkerPropertiesFrm"));
    if (!ViewProperties)
        return;
    const QColor background = ToQColor(ViewProperties->GetBackgroundColor());
    for (QWidget *w : {static_cast<QWidget *>(this), KeyBarLeft, KeyBarRight, pnTopBar}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, background);
        w->setPalette(p);
    }
    const bool inverse = ViewProperties->InverseColor;
    QPalette p = pnBottomBar->palette();
    // These are the greys 0xCACACA and 0x333333, the same as the ring's background in
    // DrawBusyIndicator; change both places together or the indicator will stand out from the bar.
    p.setColor(QPalette::Window, ToQColor(inverse ? 13290186 : 3355443));
    p.setColor(QPalette::WindowText, ToQColor(inverse ? 15790320 : 986895));
    pnBottomBar->setPalette(p);
    QFont font(ViewProperties->GetButtonFontName());
    // QFont accepts only point sizes above zero, hence the lower limit of 1.
    font.setPointSize(std::max(1, ViewProperties->GetButtonFontSize()));
    for (auto &[name, item] : FItems) {
        item.Label->setFont(font);
        QPalette lp = item.Label->palette();
        lp.setColor(QPalette::WindowText, ToQColor(inverse ? 15790320 : 986895));
        item.Label->setPalette(lp);
    }
    ShowItem(QStringLiteral("lbUpdate"), !ViewProperties->IsUpdateEnabled());
    pnBottomBar->setFixedHeight(QFontMetrics(font).height() + 6);
    ArrangeStatusBar();
    KeyBarLeft->setFixedWidth(FLeftPanel->PanelWidth());
    KeyBarRight->setFixedWidth(FRightPanel->PanelWidth());
    pnTopBar->setFixedHeight(FTopPanel->PanelHeight());
    FitGraphAreaToScreen();

    const bool frameless = windowFlags() & Qt::FramelessWindowHint;
    if (ViewProperties->FullScreen) {
        // A window that is already frameless and maximized is left alone, so an unrelated change
        // of look, such as a colour, does not send it through the border change again.
        if (!frameless || !isMaximized()) {
            SetWindowState(0);
            SetBorderStyle(0);
            SetWindowState(2);
        }
    } else if (frameless) {
        SetBorderStyle(2);
    }
    FLeftPanel->Invalidate();
    FRightPanel->Invalidate();
    FTopPanel->Invalidate();
    for (TRangeView *view : FViews)
        if (view && view->isVisible())
            view->InvalidatePlot();
}

// The pages are refreshed even without a calibrator; only the two warnings need one.
void TMainFrm::OnCalibratorChange()
{
    for (const char *page : {"TCalibrationFrm", "TAutoCalFrm", "TSystemFrm", "TAutoExtensionFrm"})
        RefreshPages(QLatin1String(page));
    if (!Calibrator)
        return;
    ShowItem(QStringLiteral("lbCorrectionOff"), Calibrator->UserCorrectionDisabled);
    ShowItem(QStringLiteral("lbFactoryOff"), Calibrator->FactoryCorrectionDisabled);
    ArrangeStatusBar();
}

// Shows the warning when factory calibration data is absent. Without a device or calibrator, and
// in demo mode, the item stays as it was.
void TMainFrm::UpdateSystemCalFailure()
{
    if (!Device || !Calibrator || Device->DemoMode)
        return;
    const int m = Device->ModelIndex;
    // These models are checked with power mode 0, all others with the calibrator's current factory
    // power mode. The list below is a different one: model 8 uses mode 0 and also needs a power
    // calibration, model 10 uses mode 0 without it, and model 12 uses the current mode and needs
    // it.
    const bool normal = m == 2 || (m >= 6 && m <= 10) || m == 16 || m == 17;
    bool failed =
        Calibrator->IsFactoryCalibrationEmpty(normal ? 0 : Calibrator->FactoryPowerMode());
    if (m == 4 || (m >= 6 && m <= 9) || (m >= 11 && m <= 15))
        failed = failed || Calibrator->IsPowerCalibrationMissing();
    ShowItem(QStringLiteral("lbSystemCalFail"), failed);
    ArrangeStatusBar();
}

void TMainFrm::UpdateCorrectionStates()
{
    for (TRangeView *view : FViews)
        if (view)
            view->UpdateCorrectionState();
}

void TMainFrm::UpdatePowerCorrectionStates()
{
    for (TRangeView *view : FViews)
        if (view)
            view->UpdatePowerCorrectionState();
}

void TMainFrm::OnPowerMeterChange()
{
    for (const char *page : {"TPowerMeterFrm", "TPowerAdapterFrm"})
        RefreshPages(QLatin1String(page));
}

void TMainFrm::OnCalKitsChange()
{
    RefreshPages(QStringLiteral("TCalKitFrm"));
    RefreshPages(QStringLiteral("TCalibrationFrm"));
}

void TMainFrm::OnChannelStoreChange()
{
    RefreshPages(QStringLiteral("TRecallChannelFrm"));
    RefreshPages(QStringLiteral("TSaveChannelFrm"));
}

void TMainFrm::OnECalChange()
{
    for (const char *page : {"TCalibrationFrm", "TAutoCalFrm", "TMeasModeListFrm",
                             "TRemoteMeasurementFrm", "TRemoteQKMTestFrm"})
        RefreshPages(QLatin1String(page));
}

// The text is shown as given, so the caller has to translate it. The panel stays until
// HideECalState is called.
void TMainFrm::ShowECalState(bool error, const QString &text)
{
    Item(QStringLiteral("lbECalState")).Label->setText(text);
    SetItemColor(QStringLiteral("lbECalState"), error ? WarningColor : GreyColor);
    ShowItem(QStringLiteral("lbECalState"), true);
    ArrangeStatusBar();
}

void TMainFrm::HideECalState()
{
    ShowItem(QStringLiteral("lbECalState"), false);
    ArrangeStatusBar();
}

void TMainFrm::ClockTimer()
{
    if (ProgramClosing)
        return;
    TScanner *scanner = Scanner();
    // IsReady can be true without a scanner, so the pointer is tested too.
    if (IsReady() && scanner)
        scanner->OnStatePolled();
    FDateTimeText = Now().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    // No layout follows, because the pattern gives a text of constant length and the panel keeps
    // its width.
    Item(QStringLiteral("lbDataTime")).Label->setText(FDateTimeText);
    DrawBusyIndicator(scanner && scanner->IsConnected() && scanner->State == ScanMeas);
}

// Eight dots on the ring of a 3 x 3 grid, the brightest one moving one cell
// clockwise at every tick; a grey square while nothing is measured.
void TMainFrm::DrawBusyIndicator(bool measuring)
{
    // Before the first layout the paint box may have no area, and an image without size could not
    // be painted on.
    const QSize size = PaintBox->size().isEmpty() ? QSize(19, 19) : PaintBox->size();
    FBusyImage = QImage(size, QImage::Format_RGB32);
    const bool inverse = ViewProperties && ViewProperties->InverseColor;
    if (!measuring) {
        FBusyImage.fill(QColor(0x80, 0x80, 0x80));
    } else {
        FBusyImage.fill(inverse ? QColor(0xCA, 0xCA, 0xCA) : QColor(0x33, 0x33, 0x33));
        // The phase advances only while measuring, so after a break the ring goes on from where it
        // stopped.
        FBusyPhase = (FBusyPhase + 1) % 8;
        const int h = size.height();
        // The height is split into three cells and the remainder is shared out as a margin: 19
        // gives p = 6 and c = 1, while 18 gives p = 6 and c = 0.
        const int p = h / 3;
        const int c = (h % 3 + 1) / 2;
        static const int ring[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1},
                                       {2, 2}, {1, 2}, {0, 2}, {0, 1}};
        QPainter painter(&FBusyImage);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < 8; ++i) {
            // The levels run from 60 to 200, or from 200 to 60 on the light background. Either way
            // dot 0 nearly vanishes into the background and dot 7 stands out most, so the others
            // look like a fading tail.
            const int level = inverse ? 200 - 20 * i : 60 + 20 * i;
            const QColor color(level, level, level);
            // Dot 7 leads: in phase 1 it lies at (7 + 1) % 8 = 0, the top left cell, and in phase
            // 2 at cell 1 to the right of it.
            const int k = (i + FBusyPhase) % 8;
            const int x = ring[k][0] * p, y = ring[k][1] * p;
            painter.setPen(QPen(color, 1));
            painter.setBrush(color);
            // QRect includes both corner points, so with p = 6 the rectangle is 5 pixels wide, and
            // the outline of the pen brings the dot to the full cell.
            painter.drawEllipse(QRect(QPoint(x + c, y + c), QPoint(x + p + c - 2, y + p + c - 2)));
        }
    }
    // The box cannot notice that the image behind its reference was replaced, so the repaint has
    // to be requested.
    PaintBox->update();
}
