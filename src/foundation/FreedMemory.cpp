/*
 * An unlocked static flag folds repeated calls into one queued trim, so callers share one
 * event-loop thread.
 */
#include "FreedMemory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreedMemory()
{
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}
