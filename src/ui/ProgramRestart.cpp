/*
 * Hands the program over to a successor in a fixed order, through hooks and service pointers that
 * may each be unset.
 */
#include "ProgramRestart.h"

#include "MainFormServices.h"
#include "ProcessLocks.h"
#include "ScannerServices.h"

bool RestartProgramAndClose(const std::function<void()> &store)
{
    if (CloseListeningSocketHook)
        CloseListeningSocketHook();
    if (ScannerServices) {
        ScannerServices->Abort();
        ScannerServices->Disconnect();
    }
    if (RestartProgram()) {
        // Must run before CloseProgram, so that the settings saved on closing include what store
        // wrote.
        if (store)
            store();
        if (MainFormServices)
            MainFormServices->CloseProgram();
        return true;
    }
    // No successor: this instance stays, and with it its duties.
    if (ReopenListeningSocketHook)
        ReopenListeningSocketHook();
    if (ScannerServices)
        ScannerServices->Connect();
    return false;
}
