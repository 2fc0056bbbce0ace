/*
 * Answers questions and requests from the sweep and channel code out of program-wide objects,
 * checking at each call that the main window or scanner module exists.
 */
#include "MainLayerServices.h"

#include "Main.h"
#include "ProgramGlobals.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

#include <QApplication>

bool TMainSweepServices::NoCheck() const
{
    return NoCheckSwitch;
}

void TMainSweepServices::DisablePauseTimer()
{
    if (MainFrm)
        MainFrm->StopSweepTimer();
}

bool TMainChannelServices::BypassRipple() const
{
    // The tests run left to right, so a missing module or scanner gives false before anything is
    // read through it.
    return ScannerModule && ScannerModule->Scanner && ScannerModule->Scanner->BypassRipple;
}

// Qt stacks override cursors: two calls need two EndBusyCursor calls before the old cursor
// returns.
void TMainChannelServices::BeginBusyCursor()
{
    // The cast gives null without a widgets application, as in a console run, and the cursor is
    // then left alone.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TMainChannelServices::EndBusyCursor()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

bool TMainChannelServices::IsIntegratorConnected() const
{
    return ScannerModule && ScannerModule->IsIntegratorConnected();
}

bool TMainChannelServices::RFOff() const
{
    return ScannerModule && ScannerModule->Scanner && ScannerModule->Scanner->RFOff;
}
