// The sweep wait dialog: runs one complete measurement for procedures that
// need fresh, fully averaged data before they go on (a calibration
// standard, a power-calibration step, a test step). Execute starts the
// sweep, shows a small modal progress dialog with a Cancel key, restarts the
// sweep until every swept channel with averaging on has its full averaging
// count, and says whether the measurement completed. Hidden (asked for, the
// program invisible, or the main window not shown) no window appears at
// all and the measurement cannot be cancelled from the keyboard.
//
// One instance lives as long as the program and serves every call.

#pragma once

#include "BaseFormUnit.h"
#include "NotifyEvent.h"

class QEventLoop;
class QProgressBar;
class QTimer;
class TScanner;

class TWaitFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TWaitFrm(QWidget *owner);
    ~TWaitFrm() override;

    void TranslateTexts() override;
    void ArrangeControls() override;

    // True when the measurement completed; false after Cancel, a lost
    // instrument or a power meter that stopped being ready. Whatever the
    // ending, the scanner's after-sweep handler is the one it had before.
    bool Execute(const QString &caption, bool hidden);

    // The end of a complete pass over the scan list.
    void OnAfterSweep(void *sender);
    // Every 10 ms while a measurement runs.
    void IndicationTimerTimer();
    void btCancelMouseDown();

    bool IsHidden() const { return FHidden; }
    bool IsRunning() const { return FRunning; }

    QProgressBar *ProgressBar;
    TLbButton *btCancel;
    QTimer *IndicationTimer;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    void FormPaint() override;
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void StartSweep();
    void End(int code);
    static TScanner *Scanner();

    bool FHidden = false;
    bool FRunning = false;
    bool FStarted = false;
    int FResult = 0;
    QEventLoop *FLoop = nullptr;
};

// The program's wait dialog; null before start-up made it and after exit.
extern TWaitFrm *WaitFrm;
