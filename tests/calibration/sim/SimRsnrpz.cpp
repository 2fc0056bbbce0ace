// A simulated NRP-Z sensor driver: the ten entry points of the vendor's
// library over one simulated sensor. It logs every call; sim_rsnrpz_*
// let a test read the log and set the sensor up.

#include <cstdint>
#include <cstdio>
#include <string>

// C linkage keeps the names unmangled, so a program that loads the library at run time can look
// them up by plain name. Default visibility keeps them exported even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::string Log;
double Watts = 1e-3;
int PollsToComplete = 0;
// One countdown serves both measuring and zeroing, so starting either restarts the wait of the
// other.
int PollsLeft = 0;
bool FailInit = false;
constexpr std::int32_t Handle = 42;

void Add(const std::string &line)
{
    Log += line;
    Log += '\n';
}

// The entry points log and do their work first and check the handle last, so a call with a wrong
// handle still appears in the log and fills its outputs before it returns -1.
std::int32_t CheckHandle(std::uint32_t handle)
{
    return handle == Handle ? 0 : -1;
}
} // namespace

// The pointer goes stale as soon as another call is logged or the setup clears the log, so a
// caller copies the text first.
EXPORT const char *sim_rsnrpz_log()
{
    return Log.c_str();
}

// A running countdown is left alone; the new poll count takes effect at the next initiate or zero.
EXPORT void sim_rsnrpz_setup(double watts, int polls, int failInit)
{
    Log.clear();
    Watts = watts;
    PollsToComplete = polls;
    FailInit = failInit != 0;
}

EXPORT std::int32_t rsnrpz_init(char *resource, std::uint16_t idQuery, std::uint16_t reset,
                                std::uint32_t *handle)
{
    Add("init " + std::string(resource) + " " + std::to_string(idQuery) + " " +
        std::to_string(reset));
    // A refused init is already in the log, and the caller's handle stays unwritten.
    if (FailInit)
        return -1;
    *handle = Handle;
    return 0;
}

EXPORT std::int32_t rsnrpz_chan_info(std::uint32_t handle, std::int32_t channel, char *type,
                                     std::int32_t size, char *info)
{
    Add("info " + std::to_string(channel) + " " + type + " " + std::to_string(size));
    std::snprintf(info, std::size_t(size), "NRP-Z21");
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_avg_configureAvgAuto(std::uint32_t handle, std::int32_t channel,
                                                std::int32_t resolution)
{
    Add("avg " + std::to_string(channel) + " " + std::to_string(resolution));
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_close(std::uint32_t handle)
{
    Add("close");
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_chan_setCorrectionFrequency(std::uint32_t handle, std::int32_t channel,
                                                       double frequency)
{
    char text[64];
    std::snprintf(text, sizeof text, "freq %d %.6e", channel, frequency);
    Add(text);
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_chans_initiate(std::uint32_t handle)
{
    Add("initiate");
    PollsLeft = PollsToComplete;
    return CheckHandle(handle);
}

// With two polls set up, PollsLeft is 2, 1 and 0 at successive calls, so the answers are 0, 0 and
// then 1.
EXPORT std::int32_t rsnrpz_chan_isMeasurementComplete(std::uint32_t handle, std::int32_t,
                                                      std::uint16_t *complete)
{
    Add("complete?");
    *complete = PollsLeft-- <= 0 ? 1 : 0;
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_meass_fetchMeasurement(std::uint32_t handle, std::int32_t, double *value)
{
    Add("fetch");
    *value = Watts;
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_chans_zero(std::uint32_t handle)
{
    Add("zero");
    PollsLeft = PollsToComplete;
    return CheckHandle(handle);
}

EXPORT std::int32_t rsnrpz_chans_isZeroingComplete(std::uint32_t handle, std::uint16_t *complete)
{
    Add("zeroed?");
    *complete = PollsLeft-- <= 0 ? 1 : 0;
    return CheckHandle(handle);
}
