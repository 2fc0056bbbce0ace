/*
 * Supplies the default service behaviour, passing requests to a search hook or capture channel
 * when one is set, and picks the service object in force.
 */
#include "SweepServices.h"

#include "SAChannel.h"

#include <QTimer>

TSweepServices *SweepServices = nullptr;
std::function<void()> CalibrationModuleSearch;

void TSweepServices::StartCalibrationModuleSearch()
{
    // Calling an empty std::function throws std::bad_function_call, so an unset search is skipped.
    if (CalibrationModuleSearch)
        CalibrationModuleSearch();
}

void TSweepServices::StartWarmupTimer(int ms, std::function<void()> handler)
{
    QTimer::singleShot(ms, std::move(handler));
}

std::int32_t TSweepServices::RawCaptureRecordSize() const
{
    return CaptureChannel ? CaptureChannel->RecordSize() : 0;
}

std::uint8_t TSweepServices::RawCaptureReceiver() const
{
    return CaptureChannel ? static_cast<std::uint8_t>(CaptureChannel->Receiver()) : 0;
}

void TSweepServices::AddCaptureReply(int index, const TReply &reply)
{
    if (CaptureChannel)
        CaptureChannel->AddReply(index, reply);
}

TSweepServices &Sweep()
{
    static TSweepServices defaults;
    // Read at every call, so an object plugged in later takes over from the next call.
    return SweepServices ? *SweepServices : defaults;
}
