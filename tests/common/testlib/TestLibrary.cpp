// A stand-in for the optional outside libraries: exports the entry names of
// the VISA and WinUSB libraries as empty functions. Built twice, once whole
// and once without WinUsb_FlushPipe.

#define EXPORT(name)                                                                               \
    extern "C" __attribute__((visibility("default"))) int name() { return 0; }

EXPORT(viOpenDefaultRM)
EXPORT(viOpen)
EXPORT(viWrite)
EXPORT(viRead)
EXPORT(viClose)
EXPORT(viQueryf)
EXPORT(viFindRsrc)
EXPORT(viFindNext)
EXPORT(viSetAttribute)
EXPORT(viStatusDesc)
EXPORT(viGpibControlREN)
EXPORT(viFlush)
EXPORT(viClear)
EXPORT(viPrintf)
EXPORT(viScanf)
EXPORT(viSetBuf)
EXPORT(viEnableEvent)
EXPORT(viDisableEvent)
EXPORT(viInstallHandler)
EXPORT(viUninstallHandler)
EXPORT(WinUsb_Initialize)
EXPORT(WinUsb_Free)
EXPORT(WinUsb_ControlTransfer)
EXPORT(WinUsb_ReadPipe)
EXPORT(WinUsb_WritePipe)
EXPORT(WinUsb_AbortPipe)
EXPORT(WinUsb_ResetPipe)
#ifndef WITHOUT_FLUSH_PIPE
EXPORT(WinUsb_FlushPipe)
#endif
