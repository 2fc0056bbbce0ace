#include "SweepServices.h"

TSweepServices *SweepServices = nullptr;

TSweepServices &Sweep()
{
    static TSweepServices defaults;
    return SweepServices ? *SweepServices : defaults;
}
