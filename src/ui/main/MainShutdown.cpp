// Bringing the program down in order, and the restart on new hardware.

#include "Main.h"

#include "CablesDM.h"
#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "Ecalunit.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MainHooks.h"
#include "MessageWaits.h"
#include "PowerMeterDM.h"
#include "ProgramGlobals.h"
#include "ProgramRestart.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "RemoteControlServices.h"
#include "SAChannel.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "UnreadFiles.h"
#include "ViewPropertiesDM.h"

#include <QCloseEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>

// Each step runs even when an earlier one failed; what failed is reported
// once the last step has run, so that one broken part never keeps the
// instrument powered or the settings unsaved.
template <class F> void TMainFrm::Guard(const QString &step, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        ShutdownErrors << step + QLatin1String(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        ShutdownErrors << step;
    }
}

void TMainFrm::ReportErrors(const QStringList &errors, bool boxAllowed)
{
    if (errors.isEmpty())
        return;
    const QString text = errors.join(QLatin1Char('\n'));
    if (!boxAllowed || InvisibleMode || !isVisible()) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    TMessageBoxRequest box;
    box.Caption = Translate(QStringLiteral("Error"));
    box.Text = text;
    box.Icon = miError;
    ShowMessageBox(box);
}

void TMainFrm::DetachViewEvents(TRangeView *view)
{
    view->OnMouseDown = nullptr;
    view->OnDblClick = nullptr;
    view->OnCalibrationChange = nullptr;
    view->OnChange = nullptr;
    view->GetRange()->OnChange = nullptr;
}

void TMainFrm::Shutdown()
{
    if (ProgramClosing.exchange(true))
        return;
    qCInfo(LcLifecycle) << "shutdown";
    ShutdownErrors.clear();
    TScanner *scanner = Scanner();

    Guard(QStringLiteral("Timers"), [&] {
        for (QTimer **timer : {&FClockTimer, &FSweepTimer, &FStartTimer, &DelayCreateView}) {
            if (*timer) {
                (*timer)->stop();
                delete *timer;
                *timer = nullptr;
            }
        }
    });
    Guard(QStringLiteral("Events"), [&] {
        if (scanner) {
            scanner->OnConnected = nullptr;
            scanner->OnDisconnected = nullptr;
            scanner->OnBridgeChange = nullptr;
            scanner->OnLinkOpening = nullptr;
            scanner->OnAfterSweep = nullptr;
            scanner->OnSettingsChanged = nullptr;
            scanner->OnPowerSavePause = nullptr;
            scanner->OnNewHardware = nullptr;
            scanner->OnPowerBlocked = nullptr;
        }
        if (CalKitsModule)
            CalKitsModule->OnChange = nullptr;
        if (Calibrator) {
            Calibrator->OnChange = nullptr;
            Calibrator->OnFactoryLoaded = nullptr;
            Calibrator->OnUserCorrectionChange = nullptr;
            Calibrator->OnPowerCorrectionChange = nullptr;
        }
        pnGraphArea->removeEventFilter(this);
        if (ViewProperties)
            ViewProperties->OnChange = nullptr;
        if (PowerMeter)
            PowerMeter->OnChange = nullptr;
        if (ChannelStoreChangeHook)
            ChannelStoreChangeHook(nullptr);
        RemoteControl().SetSettingsChangeEvent(nullptr);
    });
    // The link settles after the reset and after the abort.
    Guard(QStringLiteral("Reset"), [&] {
        if (scanner && scanner->IsConnected()) {
            scanner->NotifyDeviceClosing();
            ShutdownSleep(300);
            scanner->Abort();
            ShutdownSleep(300);
        }
    });
    Guard(QStringLiteral("Standby"), [&] {
        if (scanner && scanner->IsConnected() && !NoSleepSwitch)
            scanner->SetDeviceStandby(true);
    });
    Guard(QStringLiteral("Integrator"), [&] { RemoteControl().StopIntegrator(); });
    Guard(QStringLiteral("Disconnect"), [&] {
        if (scanner)
            scanner->Disconnect();
    });
    Guard(QStringLiteral("Power meter"), [&] {
        if (PowerMeter)
            PowerMeter->Shutdown();
    });
    SaveForEnd();
    Guard(QStringLiteral("Calibration module"), [&] {
        if (ECal) {
            ECal->OnChange = nullptr;
            delete ECal;
            ECal = nullptr;
        }
    });
    Guard(QStringLiteral("Channel windows"), [&] {
        for (TRangeView *&view : FViews) {
            if (!view)
                continue;
            DetachViewEvents(view);
            delete view;
            view = nullptr;
        }
    });
    Guard(QStringLiteral("SA channel"), [&] {
        if (FSAChannel) {
            TFObject::Destroy(FSAChannel);
            FSAChannel = nullptr;
        }
    });
    qCInfo(LcLifecycle) << "shutdown done";
    // A signal, a command or the automation server's timed end has nobody
    // to click a box, which would keep the program (and its bus name) alive
    // for good. A box open for the operator still ends with the event loop
    // when a signal comes meanwhile.
    ReportErrors(ShutdownErrors, FClosedByUser);
}

void TMainFrm::SaveForEnd()
{
    if (FSavedForEnd)
        return;
    FSavedForEnd = true;
    Guard(QStringLiteral("Autosave.cfg"), [&] {
        if (!Device || !FStoredSettingsRead || FStateFolderUnreached)
            return;
        const QString autosave = StateFileName(QStringLiteral("Autosave.cfg"), false);
        if (Device->ModelChanged) {
            // Its set-up belongs to the old model.
            if (QFile::exists(autosave)) {
                KeepUnreadFileAside(autosave);
                QFile::remove(autosave);
            }
        } else if (Device->AutoSave) {
            // The recall flag may have been left by nothing; the saving
            // itself is not blocked by the closing flag.
            SaveState(QStringLiteral("Autosave.cfg"));
        }
    });
    Guard(QStringLiteral("Saved paths"), [&] { SaveSavedPaths(); });
    Guard(QStringLiteral("Remote settings"), [&] {
        if (FStoredSettingsRead)
            RemoteControl().SaveSettings();
    });
    Guard(QStringLiteral("Calibration kits"), [&] {
        if (CalKitsModule)
            CalKitsModule->SaveUserKits();
    });
    Guard(QStringLiteral("Window"), [&] {
        // Bounds only the start gave the window (the stored ones fitted to
        // this screen, or the defaults' on a screen too small for them) are
        // none the user set: the stored ones stay, byte for byte.
        if (ViewProperties && !ViewProperties->FullScreen && isVisible() && FStoredSettingsRead &&
            geometry() != FPlacedBounds) {
            const QRect g = geometry();
            ViewProperties->Left = g.left();
            ViewProperties->Top = g.top();
            ViewProperties->Width = g.width();
            ViewProperties->Height = g.height();
        }
    });
    Guard(QStringLiteral("View properties"), [&] {
        if (ViewProperties)
            ViewProperties->SaveSettings();
    });
    Guard(QStringLiteral("Device"), [&] {
        if (Device)
            Device->Save();
    });
    Guard(QStringLiteral("Power meter settings"), [&] {
        if (PowerMeter)
            PowerMeter->SaveSettings();
    });
    Guard(QStringLiteral("Cables"), [&] {
        if (Cables)
            Cables->SaveList();
    });
}

void TMainFrm::CloseProgram()
{
    FCloseAllowed = true;
    FClosingByCommand = true;
    close();
}

void TMainFrm::CloseProgramByUser()
{
    if (!ProgramClosing)
        FClosedByUser = true;
    CloseProgram();
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    if (!FCloseAllowed) {
        event->ignore();
        return;
    }
    if (!FClosingByCommand && !ProgramClosing && ConfirmOperatorClose && !ConfirmOperatorClose()) {
        event->ignore();
        return;
    }
    if (!FClosingByCommand && !ProgramClosing)
        FClosedByUser = true;
    // Asked within a loop that code runs (a modal window, the wait of a
    // measurement; a remote client's close comes there), the window stays
    // until the program's end shuts down, once that code has unwound.
    if (EndNestedLoops()) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
    QWidget::closeEvent(event);
}

void TMainFrm::WMEndSession()
{
    Shutdown();
}

void TMainFrm::OnNewHardware()
{
    const QString message = Translate(QStringLiteral("New network analyzer hardware detected.")) +
                            QLatin1Char('\n') +
                            Translate(QStringLiteral("Restarting the program..."));
    if (!InvisibleMode && !RestartMessageOff) {
        TMessageBoxRequest box;
        box.Caption = Translate(QStringLiteral("Warning"));
        box.Text = message;
        box.Icon = miWarning;
        ShowMessageBox(box);
    }
    if (RestartProgramAndClose())
        return;
    // The program goes on running; that it could not restart is always told.
    ReportErrors({Translate(QStringLiteral("Restarting is Fail"))});
}
