// The SERVice branch: the analyzer's fixed capacities and the current
// selection, read only, answering what the SCPI "SERVice:" queries answer.

#include "AutoHost.h"
#include "DeviceLimits.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

// The active channel, whichever channel the node was made for.
std::int32_t TSCPI_SERVice_CHANnelImpl::get_ACTive()
{
    return AutomationHost ? AutomationHost->ActiveChannel() + 1 : 1;
}

// The active trace of the node's own channel.
std::int32_t TSCPI_SERVice_CHANnel_TRACeImpl::get_ACTive()
{
    return AutomationHost ? AutomationHost->ActiveTrace(Channel()) + 1 : 1;
}

std::int32_t TSCPI_SERVice_SWEepImpl::get_POINts()
{
    return MaxPointCount();
}

double TSCPI_SERVice_SWEep_FREQuencyImpl::get_MAXimum()
{
    return DeviceMaxFrequency() * 1e6;
}

double TSCPI_SERVice_SWEep_FREQuencyImpl::get_MINimum()
{
    return DeviceMinFrequency() * 1e6;
}
