/*
 * Answers limit queries about the connected analyzer, looking up the model or board anew on a
 * call, so results follow a change of Device or of a board pointer. Frequency range, resolution
 * and delay go through WithBoard to the synthesizer object that SynthBoardOf picks; power,
 * bandwidth count, overhead and grid size are chosen by the model index itself. With no Device the
 * index is 0, so callers get model 0's values instead of an error.
 */
#include "DeviceLimits.h"

#include "DeviceDM.h"
#include "SynthBoards.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

int ConnectedModelIndex() { return Device ? Device->ModelIndex : 0; }

namespace {

// Calls f with the connected model's board, or returns fallback when the
// model has none or the board does not exist yet.
template <class F> double WithBoard(double fallback, F &&f)
{
    // f is instantiated for each of the eight board classes, so a callable passed here must
    // compile for all of them, whichever one is connected.
    switch (SynthBoardOf(ConnectedModelIndex())) {
    case TSynthBoard::LX: return SynthLX ? f(*SynthLX) : fallback;
    case TSynthBoard::LX50: return SynthLX50 ? f(*SynthLX50) : fallback;
    case TSynthBoard::TD10: return SynthTD10 ? f(*SynthTD10) : fallback;
    case TSynthBoard::TD70: return SynthTD70 ? f(*SynthTD70) : fallback;
    case TSynthBoard::TD25: return SynthTD25 ? f(*SynthTD25) : fallback;
    case TSynthBoard::TDK70: return SynthTDK70 ? f(*SynthTDK70) : fallback;
    case TSynthBoard::LX55: return SynthLX55 ? f(*SynthLX55) : fallback;
    case TSynthBoard::T80: return SynthT80 ? f(*SynthT80) : fallback;
    case TSynthBoard::None: break;
    }
    return fallback;
}

struct TPowerLimits
{
    double Min, Default, Max;
};

TPowerLimits PowerLimits()
{
    // Models without a case get 0 for all three, which leaves a range of the single value 0 dBm.
    switch (ConnectedModelIndex()) {
    case 4: return {-15, 0, 0};
    case 5: return {-39, -5, -3};
    case 6: return {-37, 0, 0};
    case 7: return {-40, 0, 0};
    case 8: case 9: return {-15, 0, 0};
    case 16: return {-20, -3, 0};
    case 17: return {-25, -3, 0};
    default: return {0, 0, 0};
    }
}

} // namespace

double DeviceMinFrequency()
{
    return WithBoard(0.0, [](const auto &board) { return board.MinFrequency; });
}

double DeviceMaxFrequency()
{
    return WithBoard(0.0, [](const auto &board) { return board.MaxFrequency; });
}

double DeviceFrequencyResolution(double f)
{
    return WithBoard(0.0, [f](const auto &board) {
        // Decided per board class at compile time: a tolerance that depends on frequency receives
        // f, otherwise the call takes no argument.
        if constexpr (requires { board.GetFrequencyTolerance(f); })
            return board.GetFrequencyTolerance(f);
        else
            return board.GetFrequencyTolerance();
    });
}

double DeviceSynthTime()
{
    // A board delay of 100 becomes 1e-4 s, equal to the fallback.
    return WithBoard(1e-4, [](const auto &board) {
        if constexpr (requires { board.GetMeasureDelay(); })
            return board.GetMeasureDelay() * 1e-6;
        else
            return board.MeasureDelay * 1e-6;
    });
}

double DeviceSynthFrequency(int kind)
{
    // Only TD70, TD25 and TDK70 receive kind unchanged; T80 merely tells zero from non-zero, and
    // the others ignore it.
    switch (SynthBoardOf(ConnectedModelIndex())) {
    case TSynthBoard::LX: return SynthLX ? SynthLX->GetIfFrequency() : 0;
    case TSynthBoard::LX50: return SynthLX50 ? SynthLX50->GetIfFrequencyAt(0) : 0;
    case TSynthBoard::TD10: return SynthTD10 ? SynthTD10->GetIfFrequency() : 0;
    case TSynthBoard::TD70: return SynthTD70 ? SynthTD70->GetIfFrequency(kind) : 0;
    case TSynthBoard::TD25: return SynthTD25 ? SynthTD25->GetIfFrequency(kind) : 0;
    case TSynthBoard::TDK70: return SynthTDK70 ? SynthTDK70->GetIfFrequency(kind) : 0;
    case TSynthBoard::LX55: return SynthLX55 ? SynthLX55->GetIfFrequency(0) : 0;
    case TSynthBoard::T80: return SynthT80 ? SynthT80->GetIfFrequency(kind != 0) : 0;
    case TSynthBoard::None: break;
    }
    return 0;
}

double DeviceMinIFBandwidth() { return 1; }

int AllowedIFBandwidthCount()
{
    const int model = ConnectedModelIndex();
    if (model >= 4 && model <= 9)
        return 12;
    if (model >= 11 && model <= 17)
        return 13;
    return 11;
}

// The count includes the table's leading 0, so count - 1 is the highest allowed index: 11 gives
// 30000 Hz, 13 gives 300000 Hz. A count above 13 would read past the table.
double DeviceMaxIFBandwidth() { return IFBandwidthTable[AllowedIFBandwidthCount() - 1]; }

double DeviceMinPower() { return PowerLimits().Min; }
double DeviceDefaultPower() { return PowerLimits().Default; }
double DeviceMaxPower() { return PowerLimits().Max; }

int MinPointCount() { return Device ? Device->MinPoints : 2; }

int MaxPointCount()
{
    if (Device)
        return Device->MaxPoints;
    return 100001;
}

double DevicePointOverhead()
{
    // With no Device this is model 0, so the result is 0.164, not 0.
    const int model = ConnectedModelIndex();
    if ((model >= 0 && model <= 3) || model == 10)
        return 0.164;
    if (model >= 4 && model <= 9)
        return 0.09;
    if (model >= 11 && model <= 17)
        return 0.165;
    return 0;
}

int CalibrationGridSize()
{
    static const int sizes[18] = {893, 847, 536, 897, 771, 656,  656,  656,  1174,
                                  1174, 1036, 1038, 1038, 1038, 1038, 1038, 1420, 1420};
    const int model = ConnectedModelIndex();
    // The bound must change together with the array when a model is added.
    return model >= 0 && model < 18 ? sizes[model] : 0;
}
