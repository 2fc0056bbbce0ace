// The VISA library, bound when first needed so that the program runs
// without it. External power meters and the second-analyzer client talk to
// their instruments through it; every user calls TVisa::Bind first and uses
// VISA only when that returns true.

#pragma once

#include <QStringList>
#include <cstdint>

// The VISA types of the entry points, as the VISA standard defines them for
// 64-bit platforms.
using ViStatus = std::int32_t;
using ViUInt16 = std::uint16_t;
using ViUInt32 = std::uint32_t;
using ViUInt64 = std::uint64_t;
using ViObject = ViUInt32;
using ViSession = ViObject;
using ViFindList = ViObject;
using ViEvent = ViObject;
using ViEventType = ViUInt32;
using ViEventFilter = ViUInt32;
using ViAccessMode = ViUInt32;
using ViAttr = ViUInt32;
using ViAttrState = ViUInt64;
using ViChar = char;
using ViString = char *;
using ViRsrc = char *;
using ViBuf = unsigned char *;
using ViAddr = void *;
using ViHndlr = ViStatus (*)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

class TVisa
{
public:
    // True when the library and all twenty entry points are there. A failed
    // attempt is repeated at the next call, so a library installed while the
    // program runs is found the next time a VISA feature is used.
    bool Bind();

    // The library files tried in turn.
    QStringList LibraryNames = {QStringLiteral("libvisa.so.0"), QStringLiteral("libvisa.so"),
                                QStringLiteral("librsvisa.so")};

    void *Module = nullptr;
    bool Bound = false;

    ViStatus (*viOpenDefaultRM)(ViSession *vi) = nullptr;
    ViStatus (*viOpen)(ViSession sesn, ViRsrc name, ViAccessMode mode, ViUInt32 timeout,
                       ViSession *vi) = nullptr;
    ViStatus (*viWrite)(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32 *retCount) = nullptr;
    ViStatus (*viRead)(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32 *retCount) = nullptr;
    ViStatus (*viClose)(ViObject vi) = nullptr;
    ViStatus (*viQueryf)(ViSession vi, ViString writeFormat, ViString readFormat, ...) = nullptr;
    ViStatus (*viFindRsrc)(ViSession sesn, ViString expr, ViFindList *vi, ViUInt32 *retCount,
                           ViChar desc[]) = nullptr;
    ViStatus (*viFindNext)(ViFindList vi, ViChar desc[]) = nullptr;
    ViStatus (*viSetAttribute)(ViObject vi, ViAttr attribute, ViAttrState value) = nullptr;
    ViStatus (*viStatusDesc)(ViObject vi, ViStatus status, ViChar desc[]) = nullptr;
    ViStatus (*viGpibControlREN)(ViSession vi, ViUInt16 mode) = nullptr;
    ViStatus (*viFlush)(ViSession vi, ViUInt16 mask) = nullptr;
    ViStatus (*viClear)(ViSession vi) = nullptr;
    ViStatus (*viPrintf)(ViSession vi, ViString writeFormat, ...) = nullptr;
    ViStatus (*viScanf)(ViSession vi, ViString readFormat, ...) = nullptr;
    ViStatus (*viSetBuf)(ViSession vi, ViUInt16 mask, ViUInt32 size) = nullptr;
    ViStatus (*viEnableEvent)(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                              ViEventFilter context) = nullptr;
    ViStatus (*viDisableEvent)(ViSession vi, ViEventType eventType, ViUInt16 mechanism) = nullptr;
    ViStatus (*viInstallHandler)(ViSession vi, ViEventType eventType, ViHndlr handler,
                                 ViAddr userHandle) = nullptr;
    ViStatus (*viUninstallHandler)(ViSession vi, ViEventType eventType, ViHndlr handler,
                                   ViAddr userHandle) = nullptr;
};

extern TVisa *Visa;
