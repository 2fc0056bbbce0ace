/*
 * Loads the power sensor library at run time and resolves its entry points into the members of
 * TRsnrpz, which owns the module handle and closes it on destruction.
 */
#include "RsnrpzUnit.h"

#include "LibraryBinder.h"

#include <dlfcn.h>

TRsnrpz *Rsnrpz = nullptr;

TRsnrpz::~TRsnrpz()
{
    if (Module)
        ::dlclose(Module);
}

// Tries the names in order and stops at the first that binds. Success is remembered, so later
// calls return at once; after a failure the next call goes through the names again.
bool TRsnrpz::Bind()
{
    if (Bound)
        return true;
    for (const QString &name : LibraryNames) {
        if (Module) {
            // A library that lacked an entry stays loaded; the next name gets
            // a module of its own.
            ::dlclose(Module);
            Module = nullptr;
        }
        Bound = BindLibrary(
            Module, name.toLocal8Bit().constData(),
            {{&rsnrpz_init, "rsnrpz_init"},
             {&rsnrpz_chan_info, "rsnrpz_chan_info"},
             {&rsnrpz_avg_configureAvgAuto, "rsnrpz_avg_configureAvgAuto"},
             {&rsnrpz_close, "rsnrpz_close"},
             {&rsnrpz_chan_setCorrectionFrequency, "rsnrpz_chan_setCorrectionFrequency"},
             {&rsnrpz_chans_initiate, "rsnrpz_chans_initiate"},
             {&rsnrpz_chan_isMeasurementComplete, "rsnrpz_chan_isMeasurementComplete"},
             {&rsnrpz_meass_fetchMeasurement, "rsnrpz_meass_fetchMeasurement"},
             {&rsnrpz_chans_zero, "rsnrpz_chans_zero"},
             {&rsnrpz_chans_isZeroingComplete, "rsnrpz_chans_isZeroingComplete"}});
        if (Bound)
            break;
    }
    // False when no name could be bound, including an empty list.
    return Bound;
}
