// SERVice: the fixed facts of the connected analyzer, the active channel
// and trace, the USB vendor choice and, on model index 7, the power control
// of its source.

#include "ScpiHandlers.h"

#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "HomeFolder.h"
#include "ScannerUnit.h"
#include "ScpiFileNames.h"
#include "SynthezTD25.h"

#include <QDir>
#include <QFileInfo>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;
using TMode = TSynthTD25::TAttenuatorMode;

// Throws instead of returning null, so the cases below use the reference unchecked and a missing
// device ends the command before an answer is appended.
TDevice &Registry()
{
    if (!Device)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *Device;
}

// The source power control is model 7's only.
TSynthTD25 *PowerBoard()
{
    // The result is null for another model, and also while SynthTD25 itself is null, so callers
    // must test it.
    return ConnectedModelIndex() == 7 ? SynthTD25 : nullptr;
}

// A power-control change reaches the instrument through new packets.
template <class F> void ChangePowerControl(TDeviceFunctions &c, F change)
{
    TSynthTD25 *board = PowerBoard();
    // Without the board the command is accepted in silence: the sweep is not stopped and no error
    // is reported.
    if (!board)
        return;
    TScanner &s = ScannerOf(c);
    // The order matters: the sweep stops before the setting changes, the ranges and the scan list
    // are rebuilt from the new setting, and the sweep starts again last.
    s.Stop();
    change(*board);
    s.ReinitRanges();
    s.RebuildScanList();
    s.Start(0);
}

// Runs parallel to ModeWords, and the client's choice index selects from it too. Choice 2 stores
// rbAttMeandr and reads back as MEAN, so both lists must keep the same order and length.
constexpr TMode Modes[] = {TMode::rbStandartCalibration, TMode::rbConstantCode, TMode::rbAttMeandr,
                           TMode::rbAttRamp, TMode::rb10dBMeandr};
constexpr const char *ModeWords[] = {"AUTO", "CONS", "MEAN", "RAMP", "R10DB"};

} // namespace

void RunService(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row,
                const TScpiCommand &command)
{
    // Bound before the switch, for queries as well, so command.Params must always have a first
    // element.
    const ScpiParam &p0 = command.Params[0];
    TScpiHost &host = c.Host();
    switch (h) {
    case TH::ChannelCountQ:
    case TH::TraceCountQ:
        c.AppendInt(4);
        break;
    case TH::PortCountQ:
        c.AppendInt(1);
        break;
    case TH::ActiveChannelQ:
        // The host counts channels from 0 and clients from 1, so index 0 is answered as 1.
        c.AppendInt(host.ActiveChannel() + 1);
        break;
    case TH::ActiveTraceQ:
        // The suffixes choose the channel, so c.Channel() is read only after they were accepted.
        if (c.SelectSuffixes(row, command.Suffixes))
            c.AppendInt(host.ActiveTrace(c.Channel()) + 1);
        break;
    case TH::MinFrequencyQ:
        // The limit is kept in MHz and answered in Hz: 0.3 becomes 300000.
        c.AppendReal(DeviceMinFrequency() * 1e6);
        break;
    case TH::MaxFrequencyQ:
        c.AppendReal(DeviceMaxFrequency() * 1e6);
        break;
    case TH::MaxPointsQ:
        c.AppendInt(MaxPointCount());
        break;
    case TH::MinPowerQ:
        c.AppendReal(DeviceMinPower());
        break;
    case TH::MaxPowerQ:
        c.AppendReal(DeviceMaxPower());
        break;
    case TH::MemoryBackup: {
        std::string name;
        if (!c.ReadString(p0, name))
            return;
        QString path;
        // A nonzero result is itself the error code for the client, and path is used only when it
        // is 0.
        if (const int code = ResolveClientFileName(name, GetHomeDirectory(), path)) {
            c.ReportError(code);
            return;
        }
        // Only the folder part is made; no file is written.
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath also creates missing parent folders and succeeds when the folder is already
        // there, so repeating the command is no error.
        if (!QDir().mkpath(folder))
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::OptionSet: {
        std::uint32_t unused = 0;
        // The parameter is read for its check alone; the number is dropped and OptionQ answers 0
        // whatever was sent.
        ReadUnsigned(c, p0, unused);
        break;
    }
    case TH::OptionQ:
        c.AppendInt(0);
        break;
    case TH::UsbVid: {
        int k = 0;
        // The index of the chosen word is stored as the vendor number, which UsbVidQ uses as an
        // index into its own words.
        if (ReadChoice(c, p0, k))
            Registry().SetUsbVendorChoice(static_cast<std::uint32_t>(k));
        break;
    }
    case TH::UsbVidQ: {
        static const char *const words[] = {"COMM", "BRIS", "KSW", "WYRT"};
        const std::uint32_t k = Registry().UsbVendorChoice;
        // A stored number of 4 or more would run past the table, so it is answered as COMM; 2
        // gives KSW.
        c.AppendText(words[k < 4 ? k : 0]);
        break;
    }
    case TH::UsbBrisko: {
        bool on = false;
        if (!c.ReadBoolean(p0, on))
            return;
        TDevice &d = Registry();
        // Off acts only when the choice is 1. With choice 2 stored, off leaves 2 in place, while
        // on replaces it with 1.
        if (on && d.UsbVendorChoice != 1)
            d.SetUsbVendorChoice(1);
        else if (!on && d.UsbVendorChoice == 1)
            d.SetUsbVendorChoice(0);
        break;
    }
    case TH::UsbBriskoQ:
        c.AppendBool(Registry().UsbVendorChoice == 1);
        break;
    case TH::PowerMode: {
        int k = 0;
        if (!ReadChoice(c, p0, k) || !c.SelectSuffixes(row, command.Suffixes))
            return;
        // Guards the index into Modes; a choice outside 0 to 4 changes nothing.
        if (k >= 0 && k < 5)
            ChangePowerControl(c, [k](TSynthTD25 &b) { b.AttenuatorMode = Modes[k]; });
        break;
    }
    case TH::PowerModeQ: {
        if (!c.SelectSuffixes(row, command.Suffixes))
            return;
        // Stays 0, answered as AUTO, when there is no board or its mode is not in the list.
        int k = 0;
        if (const TSynthTD25 *b = PowerBoard())
            for (int i = 0; i < 5; ++i)
                if (Modes[i] == b->AttenuatorMode)
                    k = i;
        c.AppendText(ModeWords[k]);
        break;
    }
    case TH::Attenuator:
    case TH::Dac: {
        std::uint32_t value = 0;
        // Both the value and the suffixes must be accepted before the sweep is disturbed. Any
        // nonzero value switches the attenuator on, while the DAC code is first brought into the
        // signed range, since 3000000000 would not fit there.
        if (!ReadUnsigned(c, p0, value) || !c.SelectSuffixes(row, command.Suffixes))
            return;
        if (h == TH::Attenuator)
            ChangePowerControl(c, [value](TSynthTD25 &b) { b.cbAttenuator10dB = value != 0; });
        else
            ChangePowerControl(c, [value](TSynthTD25 &b) {
                b.AttenuatorCode = ClampToInt32(static_cast<double>(value));
            });
        break;
    }
    case TH::AttenuatorQ:
    case TH::DacQ: {
        if (!c.SelectSuffixes(row, command.Suffixes))
            return;
        const TSynthTD25 *b = PowerBoard();
        // Without the board both queries still answer, with 0.
        if (h == TH::AttenuatorQ)
            c.AppendInt(b && b->cbAttenuator10dB ? 1 : 0);
        else
            c.AppendInt(b ? b->AttenuatorCode : 0);
        break;
    }
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
