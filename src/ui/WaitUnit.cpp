/*
 * Makes the scanner measure while the caller waits, either behind a modal window with a progress
 * bar or, when hidden, in a local event loop. Execute keeps the scanner's after-sweep handler,
 * FormShow puts its own in place and starts a pass, and OnAfterSweep starts further passes until
 * averaging is complete. A timer watches for a lost scanner or a closing program and moves the
 * bar. End records the first result: 1 for finished, 2 for cancelled, 3 for broken off; Execute
 * returns true only for 1.
 */
#include "WaitUnit.h"

#include "LanguageDM.h"
#include "LbButton.h"
#include "MainFormServices.h"
#include "Panel.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SweepServices.h"
#include "ViewPropertiesDM.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

TWaitFrm *WaitFrm = nullptr;

namespace
{

// The swept channels among the scanner's children.
template <class F> void ForEachEnabledRange(TScanner &scanner, F &&f)
{
    for (int k = 0; k < scanner.Count(); ++k)
        if (auto *range = dynamic_cast<TRange *>(scanner.Items(k)); range && range->Active)
            f(*range);
}

} // namespace

TWaitFrm::TWaitFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("WaitFrm"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    btCancel = new TLbButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->SetStyle(TLbButtonStyle::bsModern);
    btCancel->SetTabStop(false);
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    IndicationTimer = new QTimer(this);
    IndicationTimer->setObjectName(QStringLiteral("IndicationTimer"));
    IndicationTimer->setInterval(10);
    connect(IndicationTimer, &QTimer::timeout, this, [this] { IndicationTimerTimer(); });
    TranslateTexts();
}

TWaitFrm::~TWaitFrm()
{
    // Cleared only if it points to this form, so destroying another one leaves the global pointer
    // valid.
    if (WaitFrm == this)
        WaitFrm = nullptr;
}

// Looked up afresh each time instead of being kept, because the module can go away while the event
// loop of a wait is running.
TScanner *TWaitFrm::Scanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

void TWaitFrm::TranslateTexts()
{
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
}

void TWaitFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    if (FHidden) {
        setGeometry(0, 0, 0, 0);
        return;
    }
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int bh = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int width = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHH"));
    resize(width, 3 * bh + 4 * g);
    TopPanel->setGeometry(g, g, width - 2 * g, bh);
    ProgressBar->setGeometry(g, bh + 2 * g, width - 2 * g, bh);
    btCancel->setGeometry(g, 2 * bh + 3 * g, width - 2 * g, bh);
}

bool TWaitFrm::Execute(const QString &caption, bool hidden)
{
    TScanner *scanner = Scanner();
    // A second call during a wait is refused before anything is changed; it would otherwise save
    // this form's own handler as the one to restore.
    if (FRunning || !scanner)
        return false;
    TopPanel->SetCaption(caption);
    // Any one of these is enough to hide the wait, so a caller that passes false can still get a
    // hidden one.
    FHidden = hidden || InvisibleMode || !MainFormServices || !MainFormServices->IsVisible();
    ArrangeControls();
    if (!FHidden && parentWidget()) {
        const QRect owner = parentWidget()->window()->geometry();
        move(owner.x() + (owner.width() - width()) / 2,
             owner.y() + (owner.height() - height()) / 2);
    }

    // However the wait ends, the scanner gets back the after-sweep handler
    // it had, so a cancelled wait never leaves ours behind.
    struct TRestore {
        TWaitFrm *Form;
        TScanner *Scanner;
        TNotifyEvent Before;
        ~TRestore()
        {
            Form->IndicationTimer->stop();
            Form->FRunning = false;
            // Compared by address first: if the scanner has been removed or replaced meanwhile,
            // the old pointer must not be touched.
            if (TWaitFrm::Scanner() == Scanner)
                Scanner->OnAfterSweep = std::move(Before);
        }
    } restore{this, scanner, scanner->OnAfterSweep};

    // Set before FormShow can run, since End and OnAfterSweep do nothing unless a wait is running.
    FRunning = true;
    FStarted = false;
    FResult = 0;
    if (FHidden) {
        QEventLoop loop;
        FLoop = &loop;
        FormShow();
        // FormShow may already have ended the wait, for instance with no scanner. Quitting a loop
        // that has not started has no effect, so exec would then wait for an end that has already
        // come.
        if (FResult == 0)
            loop.exec();
        FLoop = nullptr;
    } else {
        const int result = ShowModal();
        // A code recorded by End takes precedence; the dialog's own result counts only if it was
        // closed some other way.
        if (FResult == 0)
            FResult = result;
    }
    return FResult == 1;
}

void TWaitFrm::showEvent(QShowEvent *event)
{
    TBaseForm::showEvent(event);
    // A later show event in the same wait must not start the measurement again, and showing the
    // form outside Execute starts nothing.
    if (FRunning && !FStarted)
        FormShow();
}

void TWaitFrm::FormShow()
{
    FStarted = true;
    TScanner *scanner = Scanner();
    if (!scanner) {
        End(3);
        return;
    }
    if (!FHidden) {
        int points = 0;
        ForEachEnabledRange(*scanner, [&](TRange &r) { points += r.PointCount(); });
        // At least 1, because a progress bar with a range of 0 to 0 shows a busy animation instead
        // of a value.
        ProgressBar->setRange(0, std::max(points, 1));
        ProgressBar->setValue(0);
    }
    IndicationTimer->start();
    // Stopped before our handler goes in, so that nothing Stop calls on its way is taken for the
    // end of our pass.
    scanner->Stop();
    scanner->OnAfterSweep = [this](void *sender) { OnAfterSweep(sender); };
    StartSweep();
}

void TWaitFrm::StartSweep()
{
    TScanner *scanner = Scanner();
    // A wait asks for a measurement now: in Hold too.
    scanner->StartPass();
    // A bus-triggered start only waits for the trigger: every pass of the
    // wait, the first and each averaging restart, is triggered here.
    if (scanner->TriggerSource == TriggerBus)
        scanner->Trigger();
}

void TWaitFrm::OnAfterSweep(void *)
{
    TScanner *scanner = Scanner();
    if (!FRunning || !scanner)
        return;
    if (!FHidden)
        ProgressBar->setValue(ProgressBar->maximum());
    // One unfinished channel is enough for another pass: with a factor of 16 and a count of 5 the
    // wait goes on. Channels without averaging need a single pass.
    bool incomplete = false;
    ForEachEnabledRange(*scanner, [&](TRange &r) {
        if (r.AverageEnabled && r.AverageCount < r.AverageFactor)
            incomplete = true;
    });
    if (incomplete) {
        StartSweep();
        return;
    }
    // Detached before the wait ends; Execute then puts the earlier handler back.
    scanner->OnAfterSweep = nullptr;
    End(1);
}

void TWaitFrm::IndicationTimerTimer()
{
    TScanner *scanner = Scanner();
    if (!FRunning)
        return;
    if (!scanner || !scanner->IsConnected() || ProgramClosing) {
        End(3);
        return;
    }
    if (scanner->PowerMeterSweep && !Sweep().PowerMeterReady()) {
        End(3);
        return;
    }
    if (FHidden)
        return;
    // The channels swept before the current one are complete; a channel in
    // service mode shows its own position instead.
    int progress = 0;
    // A negative CurrentItem counts as 0, since the cast to an unsigned type would turn it into a
    // huge index.
    const auto current = static_cast<std::size_t>(std::max(scanner->CurrentItem, 0));
    for (std::size_t k = 0; k < scanner->ScanList.size(); ++k) {
        const TRange *r = scanner->ScanList[k].Range;
        if (!r || !r->Active)
            continue;
        // With channels of 201, 101 and 51 points and the second one at position 40, the bar shows
        // 201 + 40 = 241.
        const int n = r->PointCount();
        if (r->ServiceMode)
            progress = std::clamp(r->PointPosition, 0, n);
        else if (k < current)
            progress += n;
        else if (k == current)
            progress += std::clamp(r->PointPosition, 0, n);
    }
    // Capped because QProgressBar ignores a value beyond its range, and the maximum was fixed when
    // the wait began, while point counts are read anew here.
    ProgressBar->setValue(std::min(progress, ProgressBar->maximum()));
}

void TWaitFrm::End(int code)
{
    // The first code wins: a cancel arriving after the sweep has finished changes nothing.
    if (!FRunning || FResult != 0)
        return;
    FResult = code;
    IndicationTimer->stop();
    // FLoop is set only during a hidden wait; otherwise the modal dialog is closed with the code.
    if (FLoop)
        FLoop->quit();
    else if (IsShownModal())
        done(code);
}

void TWaitFrm::btCancelMouseDown()
{
    TScanner *scanner = Scanner();
    // A hidden wait has no button to press, and a scanner in exclusive mode must not be
    // interrupted, so neither can be cancelled here.
    if (FHidden || (scanner && scanner->ExclusiveMode))
        return;
    End(2);
}

void TWaitFrm::FormKeyDown(int &key, TShiftState)
{
    // Every key stops here, so the Escape button of the base never acts.
    const bool cancel = key == vkEscape || key == vkCancel;
    key = 0;
    if (cancel)
        btCancelMouseDown();
}

void TWaitFrm::FormPaint()
{
    if (FHidden)
        return;
    TBaseForm::FormPaint();
    // The gauge in the colours of the dialogs' value fields.
    const bool light = ViewProperties && ViewProperties->InverseColor;
    QPalette palette = ProgressBar->palette();
    const QColor base = ToQColor(light ? 0xE6E6E6 : 0x222222);
    const QColor bar = ToQColor(light ? 0x2F6700 : 0x51A600);
    const QColor text = ToQColor(light ? 0x080808 : 0xC0C0C0);
    // Set only when a colour differs: setPalette asks for a repaint, and doing so at every paint
    // would keep the form repainting without end.
    if (palette.color(QPalette::Base) != base || palette.color(QPalette::Highlight) != bar ||
        palette.color(QPalette::Text) != text) {
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Window, base);
        palette.setColor(QPalette::Highlight, bar);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::WindowText, text);
        // The same colour as the plain text, so the percentage looks alike over the filled and the
        // empty part of the bar.
        palette.setColor(QPalette::HighlightedText, text);
        ProgressBar->setPalette(palette);
    }
}
