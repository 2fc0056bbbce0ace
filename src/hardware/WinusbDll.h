// The WinUSB binder. There is no WinUSB on Linux (the native transport uses
// libusb instead), so binding finds no library and the transport that needs
// it stays unavailable; the binder keeps its one-attempt rule all the same.

#pragma once

#include <QString>

class TWinusb
{
public:
    // True when the library and its eight entry points are bound. The
    // library is looked for once per run: after a failed attempt every call
    // returns false at once.
    bool Bind();

    QString LibraryName = QStringLiteral("winusb.dll");

    void *Module = nullptr;
    bool Bound = false;
    bool AttemptPending = true;

    // Opaque here: nothing on this platform calls through them.
    using TEntry = void (*)();
    TEntry WinUsb_Initialize = nullptr;
    TEntry WinUsb_Free = nullptr;
    TEntry WinUsb_ControlTransfer = nullptr;
    TEntry WinUsb_ReadPipe = nullptr;
    TEntry WinUsb_WritePipe = nullptr;
    TEntry WinUsb_AbortPipe = nullptr;
    TEntry WinUsb_ResetPipe = nullptr;
    TEntry WinUsb_FlushPipe = nullptr;
};

extern TWinusb *Winusb;
