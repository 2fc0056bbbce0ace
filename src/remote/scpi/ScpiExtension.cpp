// Port extensions of a channel (delay per port, the loss model of the
// selected extension port), the automatic port extension of the calibrator
// (one for the program, on the active channel), and the cable settings of a
// channel window with the cable list they can be copied from.
//
// Frequencies are Hz on the wire and MHz inside.

#include "ScpiHandlers.h"

#include "CablesDM.h"
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "Range.h"

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    return c.SelectSuffixes(row, command.Suffixes);
}

// The loss-term suffix of "LOSS#", "FREQuency#" and "INCLude#": 1 or 2.
bool SelectTerm(TDeviceFunctions &c, const TScpiCommand &command, bool &second)
{
    const unsigned term = command.Suffixes[2];
    if (term != 1 && term != 2) {
        c.ReportError(ScpiCode::DataOutOfRange);
        return false;
    }
    second = term == 2;
    return true;
}

// The loss commands act on the selected extension port of the channel; the
// port suffix is checked only.
template <class TApply>
void LossCommand(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command,
                 TApply apply)
{
    bool second = false;
    if (Select(c, row, command) && SelectTerm(c, command, second))
        apply(SelectedRange(c), second);
}

TScpiHost::TCable CableOf(const TDeviceFunctions &c)
{
    TScpiHost::TCable cable;
    if (!c.Host().GetCable(c.Channel(), cable))
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return cable;
}

// Copies cable list entry n (from 1) into the channel window. Entry 0 is
// the nameless default cable: it resets the window's cable settings.
void SelectCable(TDeviceFunctions &c, std::uint32_t n)
{
    CableOf(c);
    TCableStd entry;
    if (n > 0) {
        if (!Cables || n > static_cast<std::uint32_t>(Cables->Count())) {
            c.ReportError(ScpiCode::DataOutOfRange);
            return;
        }
        // A cable with a value that could not be read has no number to
        // give the window there.
        if (const QString refusal = Cables->SelectionRefusal(n - 1); !refusal.isEmpty()) {
            c.ReportError(ScpiCode::Execution, "Execution error;" + refusal.toStdString());
            return;
        }
        entry = Cables->List[n - 1];
    }
    TScpiHost &host = c.Host();
    const int channel = c.Channel();
    host.SetCableType(channel, entry.Name.toStdString());
    host.SetVelocityFactor(channel, entry.VelocityFactor);
    host.SetCableLoss(channel, entry.Loss);
    host.SetCableLossFrequency(channel, entry.Frequency);
}

constexpr const char *MethodKeywords[] = {"CSPN", "AMKR", "USPN"};

} // namespace

void RunExtension(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                  const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    // A setter's parameter first, then the suffixes; a query's suffixes.
    auto number = [&](double scale, auto apply) {
        double v = 0;
        if (ReadPlainReal(c, p0, v))
            apply(v * scale);
    };
    auto boolean = [&](auto apply) {
        bool on = false;
        if (ReadBool(c, p0, on))
            apply(on);
    };
    // A window's cable setter, after the channel and the check that the
    // host has cable settings.
    auto cableNumber = [&](double scale, void (TScpiHost::*set)(int, double)) {
        number(scale, [&](double v) {
            if (!Select(c, row, command))
                return;
            CableOf(c);
            (c.Host().*set)(c.Channel(), v);
        });
    };

    switch (h) {
    // ---- port extensions of the channel ----
    case TH::ExtState:
        boolean([&](bool on) {
            if (Select(c, row, command))
                SelectedRange(c).SetPortExtensionsEnabled(on);
        });
        break;
    case TH::ExtStateQ:
        if (Select(c, row, command))
            c.AppendBool(SelectedRange(c).PortExtensionsEnabled);
        break;
    case TH::ExtTime:
        number(1, [&](double v) {
            if (Select(c, row, command))
                SelectedRange(c).SetPortExtension(c.PortOf2(), v);
        });
        break;
    case TH::ExtTimeQ:
        if (Select(c, row, command))
            c.AppendReal(SelectedRange(c).PortExtension(c.PortOf2()));
        break;
    case TH::ExtLoss:
        number(1, [&](double v) {
            LossCommand(c, row, command, [v](TRange &r, bool second) {
                second ? r.SetExtLoss2(v) : r.SetExtLoss1(v);
            });
        });
        break;
    case TH::ExtLossQ:
        LossCommand(c, row, command, [&](TRange &r, bool second) {
            c.AppendReal(second ? r.SelectedExtLoss2() : r.SelectedExtLoss1());
        });
        break;
    case TH::ExtFreq:
        number(1e-6, [&](double mhz) {
            LossCommand(c, row, command, [mhz](TRange &r, bool second) {
                second ? r.SetExtFreq2(mhz) : r.SetExtFreq1(mhz);
            });
        });
        break;
    case TH::ExtFreqQ:
        LossCommand(c, row, command, [&](TRange &r, bool second) {
            c.AppendReal((second ? r.SelectedExtFreq2() : r.SelectedExtFreq1()) * 1e6);
        });
        break;
    case TH::ExtInclude:
        boolean([&](bool on) {
            LossCommand(c, row, command, [on](TRange &r, bool second) {
                second ? r.SetExtLoss2Enabled(on) : r.SetExtLoss1Enabled(on);
            });
        });
        break;
    case TH::ExtIncludeQ:
        LossCommand(c, row, command, [&](TRange &r, bool second) {
            c.AppendBool(second ? r.SelectedExtLoss2Enabled() : r.SelectedExtLoss1Enabled());
        });
        break;
    case TH::ExtLdc:
        number(1, [&](double v) {
            if (Select(c, row, command))
                SelectedRange(c).SetExtLossAtDC(v);
        });
        break;
    case TH::ExtLdcQ:
        if (Select(c, row, command))
            c.AppendReal(SelectedRange(c).SelectedExtLossAtDC());
        break;

    // ---- automatic port extension, on the active channel ----
    case TH::AutoConfig: {
        int index = 0;
        if (ReadChoice(c, p0, index) && Select(c, row, command))
            CalibratorOf().SetAutoExtensionMethodByKeyword(ChoiceKeyword(MethodKeywords, 3, index));
        break;
    }
    case TH::AutoConfigQ:
        if (Select(c, row, command))
            AnswerText(c, CalibratorOf().AutoExtensionMethodKeyword());
        break;
    case TH::AutoLoss:
        boolean([&](bool on) {
            if (Select(c, row, command))
                CalibratorOf().SetAutoExtensionIncludeLoss(on);
        });
        break;
    case TH::AutoLossQ:
        if (Select(c, row, command))
            c.AppendBool(CalibratorOf().AutoExtIncludeLoss);
        break;
    case TH::AutoDcOffset:
        boolean([&](bool on) {
            if (Select(c, row, command))
                CalibratorOf().SetAutoExtensionAdjustMismatch(on);
        });
        break;
    case TH::AutoDcOffsetQ:
        if (Select(c, row, command))
            c.AppendBool(CalibratorOf().AutoExtAdjMismatch);
        break;
    case TH::AutoStart:
        number(1e-6, [&](double mhz) {
            if (Select(c, row, command))
                CalibratorOf().SetAutoExtensionStart(mhz);
        });
        break;
    case TH::AutoStartQ:
        if (Select(c, row, command))
            c.AppendReal(CalibratorOf().AutoExtUserStart * 1e6);
        break;
    case TH::AutoStop:
        number(1e-6, [&](double mhz) {
            if (Select(c, row, command))
                CalibratorOf().SetAutoExtensionStop(mhz);
        });
        break;
    case TH::AutoStopQ:
        if (Select(c, row, command))
            c.AppendReal(CalibratorOf().AutoExtUserStop * 1e6);
        break;
    case TH::AutoMeasure: {
        int index = 0;
        if (!ReadChoice(c, p0, index) || !Select(c, row, command))
            break;
        TCalibrator &calibrator = CalibratorOf();
        // Nothing measured (another measurement runs, the sweep was cut or
        // cancelled) fails.
        const bool measured = index == 0 ? calibrator.MeasureAutoExtensionShort()
                                         : calibrator.MeasureAutoExtensionOpen();
        if (!measured)
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::AutoSave:
        if (Select(c, row, command))
            CalibratorOf().ApplyAutoExtension();
        break;
    case TH::AutoReset:
        if (Select(c, row, command))
            CalibratorOf().ClearAutoExtension();
        break;

    // ---- cable settings of the channel window ----
    case TH::CableSelect: {
        std::uint32_t n = 0;
        if (ReadUnsigned(c, p0, n) && Select(c, row, command))
            SelectCable(c, n);
        break;
    }
    case TH::CableCountQ:
        if (!Cables)
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        c.AppendInt(Cables->Count());
        break;
    case TH::Velocity:
        cableNumber(1, &TScpiHost::SetVelocityFactor);
        break;
    case TH::VelocityQ:
        if (Select(c, row, command))
            c.AppendReal(CableOf(c).VelocityFactor);
        break;
    case TH::CableLoss:
        cableNumber(1, &TScpiHost::SetCableLoss);
        break;
    case TH::CableLossQ:
        if (Select(c, row, command))
            c.AppendReal(CableOf(c).Loss);
        break;
    case TH::CableFreq:
        cableNumber(1e-6, &TScpiHost::SetCableLossFrequency);
        break;
    case TH::CableFreqQ:
        if (Select(c, row, command))
            c.AppendReal(CableOf(c).LossFrequency * 1e6);
        break;
    case TH::CableState:
        boolean([&](bool on) {
            if (!Select(c, row, command))
                return;
            CableOf(c);
            c.Host().SetEnableCableLoss(c.Channel(), on);
        });
        break;
    case TH::CableStateQ:
        if (Select(c, row, command))
            c.AppendBool(CableOf(c).LossEnabled);
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
