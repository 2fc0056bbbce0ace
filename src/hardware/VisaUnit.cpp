/*
 * Fills the VISA function pointers at run time from the first candidate library that binds, and
 * remembers that success in Bound; Visa starts out null, so it needs a TVisa object before use.
 */
#include "VisaUnit.h"

#include "LibraryBinder.h"

TVisa *Visa = nullptr;

bool TVisa::Bind()
{
    if (Bound)
        return true;
    // The list order sets the preference: if libvisa.so.0 fails and libvisa.so binds, librsvisa.so
    // is not tried. An empty list returns false.
    for (const QString &name : LibraryNames) {
        Bound = BindLibrary(Module, name.toLocal8Bit().constData(),
                            {{&viOpenDefaultRM, "viOpenDefaultRM"},
                             {&viOpen, "viOpen"},
                             {&viWrite, "viWrite"},
                             {&viRead, "viRead"},
                             {&viClose, "viClose"},
                             {&viQueryf, "viQueryf"},
                             {&viFindRsrc, "viFindRsrc"},
                             {&viFindNext, "viFindNext"},
                             {&viSetAttribute, "viSetAttribute"},
                             {&viStatusDesc, "viStatusDesc"},
                             {&viGpibControlREN, "viGpibControlREN"},
                             {&viFlush, "viFlush"},
                             {&viClear, "viClear"},
                             {&viPrintf, "viPrintf"},
                             {&viScanf, "viScanf"},
                             {&viSetBuf, "viSetBuf"},
                             {&viEnableEvent, "viEnableEvent"},
                             {&viDisableEvent, "viDisableEvent"},
                             {&viInstallHandler, "viInstallHandler"},
                             {&viUninstallHandler, "viUninstallHandler"}});
        // Without this stop, the next name would overwrite Bound, and its failure would hide the
        // success.
        if (Bound)
            break;
    }
    return Bound;
}
