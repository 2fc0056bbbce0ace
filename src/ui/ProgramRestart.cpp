#include "ProgramRestart.h"

#include "MainFormServices.h"
#include "ProcessLocks.h"
#include "ScannerServices.h"

bool RestartProgramAndClose()
{
    if (CloseListeningSocketHook)
        CloseListeningSocketHook();
    if (ScannerServices) {
        ScannerServices->Abort();
        ScannerServices->Disconnect();
    }
    if (RestartProgram()) {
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
