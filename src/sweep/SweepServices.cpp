#include "SweepServices.h"

#include <QTimer>

TSweepServices *SweepServices = nullptr;

void TSweepServices::StartWarmupTimer(int ms, std::function<void()> handler)
{
    QTimer::singleShot(ms, std::move(handler));
}

TSweepServices &Sweep()
{
    static TSweepServices defaults;
    return SweepServices ? *SweepServices : defaults;
}
