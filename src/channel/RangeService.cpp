// The point lists of the calibrator's service procedures (the T80 IF2
// interpolator sweep, the IF calibration, the LMX2594 VCO calibration) and
// the bookkeeping that turns the instrument's VCO calibration answers into
// updated VCO tables of the synthesizer boards.

#include "DeviceLimits.h"
#include "Range.h"
#include "SynthBoards.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD25.h"
#include "SynthezTDK70.h"

#include <cstdlib>

namespace
{

// Table entries examined per walk of AdjustVcoCoreBoundaries.
constexpr int VcoWalkLength = 61;
// Above this capacitor code a core is near the end of its range.
constexpr int VcoCapBalance = 191;
constexpr int VcoLockLocked = 2;

bool IsT80Family(int model)
{
    return SynthBoardOf(model) == TSynthBoard::T80;
}

// The VCO table a run works on; null for a model without one.
TVCO_CAL *VcoTableOf(int model, bool rfTable)
{
    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX55:
        return SynthLX55 ? SynthLX55->VcoCal.get() : nullptr;
    case TSynthBoard::T80:
        if (!SynthT80)
            return nullptr;
        return rfTable ? SynthT80->RfVcoCal.get() : SynthT80->LoVcoCal.get();
    default:
        return nullptr;
    }
}

// The IF-calibration set-up of the TD25 and TDK70 boards, which share their
// operations.
template <class TBoard>
bool StwServiceSetup(const TBoard &board, double frequency, double &actualFrequency,
                     TPointSetup &setup, std::int32_t refSelect, std::int32_t ifSelect)
{
    if (!board.CalcSignalFields(refSelect, ifSelect, setup.SignalStw, frequency))
        return false;
    actualFrequency = board.FieldsToFrequency(refSelect, setup.SignalStw);
    const double h = actualFrequency + board.GetIfFrequency(ifSelect);
    if (!board.CalcHeterodyneFieldsFromSignal(refSelect, ifSelect, setup.HeterodyneStw,
                                              setup.SignalStw, h))
        return false;
    setup.IfSelect = ifSelect;
    setup.RefSelect = refSelect;
    return true;
}

// |cap(F, k) - (191 - cap(F, k + 1))|: how far the two cores' codes are
// from balancing at F.
int CapImbalance(const TVCO_CAL &table, int k, double f)
{
    return std::abs(int(table.GetCapCode(k + 1, f)) -
                    (VcoCapBalance - int(table.GetCapCode(k + 2, f))));
}

} // namespace

void TRange::BuildSynthServicePoints()
{
    Rebuilding = true;
    LastPoint = 0;
    AverageCount = 0;
    Clear();

    SweepMode = SweepLin;
    CommonIFBW = 10000;
    MinFrequency = 9.4;
    MaxFrequency = 9.8;

    if (IsT80Family(ConnectedModelIndex()) && SynthT80) {
        TPointSetup setup;
        double actual = 0;
        for (int i = 0; i <= 200; ++i) {
            // Below 10 MHz the stimulus comes from the IF2 divider, so each
            // group carries the set-up for its own second IF.
            SynthT80->SetIf2Frequency(600 + 5.0 * i);
            for (int j = 0; j < 100; ++j) {
                const double f = 9.4 + (9.8 - 9.4) * j / 99;
                if (ComputePointSetup(f, actual, setup, 10000))
                    AppendPoint(f, OutputPower, CommonIFBW, setup, actual);
            }
        }
    }
    NPoints = PointCount();

    FinishPointList();
    Rebuilding = false;
}

void TRange::BuildReceiverServicePoints()
{
    Rebuilding = true;
    LastPoint = 0;
    AverageCount = 0;
    Clear();

    NPoints = 60;
    SweepMode = SweepLin;
    CommonIFBW = 100;
    MinFrequency = MaxFrequency = 2.6;
    if (IsT80Family(ConnectedModelIndex())) {
        MinFrequency = MaxFrequency = 20.0;
        NPoints = 120;
    }

    TPointSetup setup;
    double actual = 0;
    const double f = MinFrequency;
    for (std::int32_t ifSelect = 0; ifSelect <= 1; ++ifSelect)
        for (std::int32_t i = 0; i < NPoints / 2; ++i)
            if (ServicePointSetup(f, actual, setup, 0, ifSelect))
                AppendPoint(f, OutputPower, CommonIFBW, setup, actual);

    FinishPointList();
    Rebuilding = false;
}

bool TRange::ServicePointSetup(double frequency, double &actualFrequency, TPointSetup &setup,
                               std::int32_t refSelect, std::int32_t ifSelect) const
{
    setup = TPointSetup::Zeroed();
    const int model = ConnectedModelIndex();
    switch (SynthBoardOf(model)) {
    case TSynthBoard::TD25:
        // Only model index 7 has the selectable reference and IF.
        if (model != 7 || !SynthTD25)
            return false;
        return StwServiceSetup(*SynthTD25, frequency, actualFrequency, setup, refSelect, ifSelect);
    case TSynthBoard::TDK70:
        if (!SynthTDK70)
            return false;
        return StwServiceSetup(*SynthTDK70, frequency, actualFrequency, setup, refSelect, ifSelect);
    case TSynthBoard::T80: {
        if (!SynthT80)
            return false;
        const TSynthT80 &board = *SynthT80;
        const double o = board.GetIfFrequency(ifSelect != 0);
        if (!board.CalcSignalFields(setup.SignalLmx, 0, frequency))
            return false;
        actualFrequency = board.FieldsToSignalFrequency(setup.SignalLmx);
        if (!board.CalcHeterodyneFields(setup.HeterodyneLmx, 0, actualFrequency + o))
            return false;
        setup.IfSelect = ifSelect;
        return true;
    }
    default:
        return false;
    }
}

void TRange::BuildVcoCalibrationPoints(bool rfTable)
{
    Rebuilding = true;
    LastPoint = 0;
    AverageCount = 0;
    Clear();

    SweepMode = SweepLin;
    MinFrequency = 7500;
    MaxFrequency = 15000;

    if (const TVCO_CAL *table = VcoTableOf(ConnectedModelIndex(), rfTable)) {
        TPointSetup setup;
        double actual = 0;
        for (int core = 0; core < VcoCoreCount; ++core) {
            for (int e = 0; e < table->GetEntryCount(core); ++e) {
                double f = 0;
                if (!table->GetEntry(core, e, f))
                    continue;
                if (VcoPointSetup(f, actual, setup, core, rfTable))
                    AppendPoint(f, OutputPower, CommonIFBW, setup, actual);
            }
        }
    }
    NPoints = PointCount();

    FinishPointList();
    Rebuilding = false;
}

bool TRange::VcoPointSetup(double frequency, double &actualFrequency, TPointSetup &setup,
                           std::int32_t core, bool rfTable) const
{
    setup = TPointSetup::Zeroed();
    if (core < 0 || core >= VcoCoreCount)
        return false;
    // The tables number forced cores from 1.
    const int forced = core + 1;
    switch (SynthBoardOf(ConnectedModelIndex())) {
    case TSynthBoard::LX55: {
        if (!SynthLX55)
            return false;
        const TSynthLX55 &board = *SynthLX55;
        const double o = board.GetIfFrequency(frequency);
        // The heterodyne only has to be somewhere harmless while the signal
        // synthesizer is calibrated.
        if (!board.CalcHeterodyneFields(setup.HeterodyneRffc, frequency + o, frequency))
            (void)board.CalcHeterodyneFields(setup.HeterodyneRffc, 85.0 + o, 85.0);
        if (!board.CalcSignalFields(setup.SignalLmx, forced, frequency))
            return false;
        actualFrequency = board.FieldsToSignalFrequency(setup.SignalLmx);
        setup.IfSelect = 0;
        return true;
    }
    case TSynthBoard::T80: {
        if (!SynthT80)
            return false;
        const TSynthT80 &board = *SynthT80;
        const double o = board.GetIfFrequency(false);
        if (rfTable) {
            if (!board.CalcSignalFields(setup.SignalLmx, forced, frequency))
                return false;
            actualFrequency = board.FieldsToSignalFrequency(setup.SignalLmx);
            if (!board.CalcHeterodyneFields(setup.HeterodyneLmx, 0, frequency + o))
                return false;
        } else {
            if (!board.CalcSignalFields(setup.SignalLmx, 0, frequency - o))
                return false;
            if (!board.CalcHeterodyneFields(setup.HeterodyneLmx, forced, frequency))
                return false;
            actualFrequency = board.FieldsToHeterodyneFrequency(setup.HeterodyneLmx);
        }
        setup.IfSelect = 0;
        return true;
    }
    default:
        return false;
    }
}

void TRange::StoreVcoCalibrationResult(std::int32_t pointIndex,
                                       const std::array<std::uint8_t, 4> &status)
{
    // The status word comes from the instrument: anything that does not
    // name a point of this list and a core is dropped.
    if (pointIndex < 0 || pointIndex >= PointCount())
        return;
    const int vco = status[1] & 0x07;
    if (vco == 0)
        return;
    TVCO_CAL *table = VcoTableOf(ConnectedModelIndex(), VcoCalibrationMode);
    if (!table)
        return;

    const int core = vco - 1;
    const int lock = (status[1] >> 3) & 0x03;
    const std::uint8_t cap = status[0];
    const auto dac = static_cast<std::uint16_t>(status[2] | ((status[3] & 0x01) << 8));
    const double f = Point(pointIndex)->Frequency;
    if (lock == VcoLockLocked) {
        table->SetCalibrated(core, true, f);
        table->SetDacCode(core, dac, f);
        table->SetCapCode(core, cap, f);
    } else {
        table->SetCalibrated(core, false, f);
    }
}

void TRange::AdjustVcoCoreBoundaries()
{
    TVCO_CAL *table = VcoTableOf(ConnectedModelIndex(), VcoCalibrationMode);
    if (!table)
        return;
    const int last = VcoCoreCount - 1;
    double f = 0;

    // The lowest core starts at its first calibrated entry with room left
    // in the capacitor bank.
    const int lowCount = table->GetEntryCount(0);
    for (int i = 0; i < lowCount && i < VcoWalkLength; ++i) {
        if (table->GetEntry(0, i, f) && table->IsCalibratedAt(1, f) &&
            table->GetCapCode(1, f) <= VcoCapBalance) {
            table->SetCoreMinFrequency(0, f);
            break;
        }
    }

    // The highest core ends at its last calibrated entry.
    const int highCount = table->GetEntryCount(last);
    for (int j = 0; j < highCount && j < VcoWalkLength; ++j) {
        if (table->GetEntry(last, highCount - 1 - j, f) && table->IsCalibratedAt(last + 1, f)) {
            table->SetCoreMaxFrequency(last, f);
            break;
        }
    }

    // Between neighbouring cores: the highest entry of the lower core where
    // the two capacitor codes balance better than one entry further down.
    for (int k = 0; k < last; ++k) {
        const int count = table->GetEntryCount(k);
        for (int j = 0; j < VcoWalkLength - 1; ++j) {
            const int i = count - 1 - j;
            if (i < 1)
                break; // the next lower entry would lie before the first
            double f2 = 0;
            if (!table->GetEntry(k, i, f) || !table->GetEntry(k, i - 1, f2))
                break;
            if (!table->IsCalibratedAt(k + 1, f) || !table->IsCalibratedAt(k + 2, f) ||
                table->GetCapCode(k + 2, f) > VcoCapBalance)
                continue;
            if (CapImbalance(*table, k, f2) > CapImbalance(*table, k, f)) {
                table->SetCoreMaxFrequency(k, f);
                table->SetCoreMinFrequency(k + 1, f);
                break;
            }
        }
    }
}
