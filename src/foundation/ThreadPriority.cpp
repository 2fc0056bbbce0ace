#include "ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

void SetTimeCriticalPriority(std::thread &thread)
{
    if (!thread.joinable())
        return;
    // Any realtime priority already ranks above every normal thread, which is
    // all the link asks for; the lowest one keeps the kernel's own realtime
    // threads above ours.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}
