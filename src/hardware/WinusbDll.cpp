/*
 * Looks up the WinUSB entry points in a single attempt whose outcome Bound keeps for later calls.
 */
#include "WinusbDll.h"

#include "LibraryBinder.h"

TWinusb *Winusb = nullptr;

bool TWinusb::Bind()
{
    if (Bound)
        return true;
    if (AttemptPending) {
        Bound = BindLibrary(Module, LibraryName.toLocal8Bit().constData(),
                            {{&WinUsb_Initialize, "WinUsb_Initialize"},
                             {&WinUsb_ControlTransfer, "WinUsb_ControlTransfer"},
                             {&WinUsb_ReadPipe, "WinUsb_ReadPipe"},
                             {&WinUsb_WritePipe, "WinUsb_WritePipe"},
                             {&WinUsb_AbortPipe, "WinUsb_AbortPipe"},
                             {&WinUsb_ResetPipe, "WinUsb_ResetPipe"},
                             {&WinUsb_FlushPipe, "WinUsb_FlushPipe"},
                             {&WinUsb_Free, "WinUsb_Free"}});
        // Cleared on success and failure alike, so changing LibraryName after the first call has
        // no effect unless AttemptPending is set again.
        AttemptPending = false;
    }
    return Bound;
}
