// The SENSe:CORRection branch: user correction on and off, clearing a
// channel's calibration, the correction type a trace gets, the channel's
// port extensions, the automatic port extension of the calibrator, the
// system impedance and the cable compensation of the distance display.
// Each member calls what the front panel and the SCPI commands call.
//
// Frequencies are Hz for the client and MHz inside.

#include "AutoCalls.h"
#include "AutoHost.h"
#include "AutoMeasure.h"
#include "AutoStimulus.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "Measurement.h"
#include "Range.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <QTimer>

namespace
{

// The getters below multiply by this and the setters scale the other way, so a stored 1500 MHz
// reads as 1.5e9 Hz and a written 300000 Hz is stored as 0.3 MHz.
constexpr double HzPerMHz = 1e6;

// Turns an absent calibrator into error 200, so callers can use the reference without a null test
// of their own.
TCalibrator &CorrectionCalibrator()
{
    if (!Calibrator)
        RaiseAutoError(200);
    return *Calibrator;
}

TScpiHost &CorrectionHost()
{
    if (!AutomationHost)
        RaiseAutoError(200);
    return *AutomationHost;
}

// The loss term (1 or 2) a member addresses; 222 for any other.
bool SecondTerm(std::int32_t term)
{
    if (term != 1 && term != 2)
        RaiseAutoError(222);
    return term == 2;
}

// Fills a copy of the channel's cable settings, so changing the returned struct changes nothing in
// the host; writes go through the host's setters. The setters at the end call it for its checks
// alone: once it returns, the host exists and has answered for the channel.
TScpiHost::TCable CableOf(int channel)
{
    TScpiHost::TCable cable;
    if (!CorrectionHost().GetCable(channel, cable))
        RaiseAutoError(200);
    return cable;
}

} // namespace

// ---- measurements that finish later ----

void MeasureFromEventLoop(std::function<bool()> measure)
{
    // The pending call is taken while the client's call is still running, and the lambda shares
    // its ownership, so the object is still there when the timer fires. The zero timeout runs the
    // measurement once control is back in the event loop, not nested inside the client's call.
    const std::shared_ptr<TAutoPendingCall> call = AutoCalls::Suspend();
    QTimer::singleShot(0, [call, measure = std::move(measure)] {
        // The call may have ended or been dropped between queuing and running; the measurement is
        // then not started at all.
        if (call->Done() || call->Dropped())
            return;
        // A false result is raised as error 200 inside the try, so it reaches the client by the
        // same path as an exception thrown by the measurement. Nothing may escape the lambda,
        // because Qt's event loop is its caller.
        try {
            if (measure())
                call->Finish();
            else
                RaiseAutoError(200);
        } catch (...) {
            call->Fail(std::current_exception());
        }
    });
}

// Channels are 0-based, 0 to 3. The range test comes first, so channel 4 gives 201 even without a
// host, while channel 0 without a host gives 200. A host that has no calibration for the channel
// gives 201 too.
TCalibr &ChannelCalibration(int channel)
{
    TCalibr *cal = channel >= 0 && channel < 4 ? CorrectionHost().GetCalibration(channel) : nullptr;
    if (!cal)
        RaiseAutoError(201);
    return *cal;
}

// Code 4 gives SOLT1; 0 and anything outside 1 to 5, such as 6 or -1, gives NONE, so the table is
// never read out of bounds.
QString MethodKeyword(int code)
{
    static const char *const names[] = {"NONE", "RESPT", "RESPO", "RESPS", "SOLT1", "1PATH"};
    return QLatin1String(code >= 1 && code <= 5 ? names[code] : names[0]);
}

// ---- SENSe:CORRection ----

bool TSCPI_SENSe_CORRectionImpl::get_STATe()
{
    // On while a correction is in force on the channel, as SCPI answers:
    // the switch is on and the channel holds a calibration.
    const int channel = Channel();
    // ChannelCalibration is not used here because it raises 201: a channel out of range or without
    // a calibration has to read as off.
    const TCalibr *cal =
        channel >= 0 && channel < 4 ? CorrectionHost().GetCalibration(channel) : nullptr;
    return !CorrectionCalibrator().UserCorrectionDisabled && cal && cal->GetCalRange() != nullptr;
}

// The stored flag is the inverse of the client's value and sits on the calibrator, not on a
// channel, so get_STATe of each channel sees the change. Writing true does not make a channel
// without a calibration read as on.
void TSCPI_SENSe_CORRectionImpl::put_STATe(bool value)
{
    CorrectionCalibrator().SetUserCorrectionDisabled(!value);
}

void TSCPI_SENSe_CORRectionImpl::CLEar()
{
    // The returned range is not needed; the call stands first so that an error it raises stops the
    // command before the host clears anything.
    ChannelRange(Channel());
    CorrectionHost().ClearCorrection(Channel());
}

TAutoValue TSCPI_SENSe_CORRectionImpl::get_TYPE(std::int32_t Tr)
{
    // Trace numbers are 1-based for the client, hence the Tr - 1 below; with two traces, 0 and 3
    // both give 202.
    if (Tr < 1 || Tr > AutomationTraceCount(Channel()))
        RaiseAutoError(202);
    const TMeasurement &trace = TraceAt(Channel(), Tr - 1);
    const std::int32_t receiver = trace.IsPort2Receiver() ? 2 : 1;
    const std::int32_t source = trace.IsPort2Source() ? 2 : 1;
    const TCalibr &cal = ChannelCalibration(Channel());
    // The type is looked up by source port alone. With receiver 2, source 1 and CorrType[0] equal
    // to 4 the answer is SOLT1, 2, 1; while correction is switched off the name becomes NONE and
    // the ports stay.
    const QString name = CorrectionCalibrator().UserCorrectionDisabled
                             ? MethodKeyword(0)
                             : MethodKeyword(cal.CorrType[source - 1]);
    // The elements are variants because text and integers are mixed. Count[0] has to match the
    // number of items.
    auto array = std::make_shared<TAutoArray>();
    array->Element = TAutoType::Variant;
    array->Count[0] = 3;
    array->Items = {TAutoValue::Text(name), TAutoValue::I4(receiver), TAutoValue::I4(source)};
    return TAutoValue::Array(std::move(array));
}

// ---- EXTension ----

bool TSCPI_SENSe_CORRection_EXTensionImpl::get_STATe()
{
    return ChannelRange(Channel()).PortExtensionsEnabled;
}

void TSCPI_SENSe_CORRection_EXTensionImpl::put_STATe(bool value)
{
    ChannelRange(Channel()).SetPortExtensionsEnabled(value);
}

// The port of the node is checked by the channel model: 200 for a port
// other than the first two.
double TSCPI_SENSe_CORRection_EXTension_PORTImpl::get_TIME()
{
    return ChannelRange(Channel()).PortExtension(Index(1));
}

void TSCPI_SENSe_CORRection_EXTension_PORTImpl::put_TIME(double value)
{
    ChannelRange(Channel()).SetPortExtension(Index(1), value);
}

double TSCPI_SENSe_CORRection_EXTension_PORTImpl::get_LDC()
{
    return ChannelRange(Channel()).SelectedExtLossAtDC();
}

void TSCPI_SENSe_CORRection_EXTension_PORTImpl::put_LDC(double value)
{
    ChannelRange(Channel()).SetExtLossAtDC(value);
}

// The node's port index is not passed on: the value is the channel's selected loss, whichever port
// node is asked.
double TSCPI_SENSe_CORRection_EXTension_PORTImpl::get_LOSS(std::int32_t Ls)
{
    const TRange &range = ChannelRange(Channel());
    return SecondTerm(Ls) ? range.SelectedExtLoss2() : range.SelectedExtLoss1();
}

void TSCPI_SENSe_CORRection_EXTension_PORTImpl::put_LOSS(std::int32_t Ls, double value)
{
    TRange &range = ChannelRange(Channel());
    // SecondTerm is evaluated before either setter, so a term other than 1 or 2 raises 222 and
    // changes nothing.
    SecondTerm(Ls) ? range.SetExtLoss2(value) : range.SetExtLoss1(value);
}

double TSCPI_SENSe_CORRection_EXTension_PORTImpl::get_FREQuency(std::int32_t Fq)
{
    const TRange &range = ChannelRange(Channel());
    return (SecondTerm(Fq) ? range.SelectedExtFreq2() : range.SelectedExtFreq1()) * HzPerMHz;
}

void TSCPI_SENSe_CORRection_EXTension_PORTImpl::put_FREQuency(std::int32_t Fq, double value)
{
    TRange &range = ChannelRange(Channel());
    const double mhz = value * 1e-6;
    SecondTerm(Fq) ? range.SetExtFreq2(mhz) : range.SetExtFreq1(mhz);
}

bool TSCPI_SENSe_CORRection_EXTension_PORT_INCLudeImpl::get_STATe()
{
    // The node index is 0-based and SecondTerm expects 1 or 2: index 0 addresses the first loss,
    // index 1 the second, and index 2 becomes 3 and gives 222.
    const bool second = SecondTerm(Index(2) + 1);
    const TRange &range = ChannelRange(Channel());
    return second ? range.SelectedExtLoss2Enabled() : range.SelectedExtLoss1Enabled();
}

void TSCPI_SENSe_CORRection_EXTension_PORT_INCLudeImpl::put_STATe(bool value)
{
    const bool second = SecondTerm(Index(2) + 1);
    TRange &range = ChannelRange(Channel());
    second ? range.SetExtLoss2Enabled(value) : range.SetExtLoss1Enabled(value);
}

// ---- EXTension:AUTO: one setting for the program, on the active channel ----

QString TSCPI_SENSe_CORRection_EXTension_AUTOImpl::get_CONFig()
{
    return CorrectionCalibrator().AutoExtensionMethodKeyword();
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::put_CONFig(const QString &value)
{
    // The keyword is checked first, so an unknown word is refused before the calibrator is asked
    // for.
    RequireKeyword(value, "CSPN|AMKR|USPN");
    CorrectionCalibrator().SetAutoExtensionMethodByKeyword(value);
}

bool TSCPI_SENSe_CORRection_EXTension_AUTOImpl::get_DCOFfset()
{
    return CorrectionCalibrator().AutoExtAdjMismatch;
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::put_DCOFfset(bool value)
{
    CorrectionCalibrator().SetAutoExtensionAdjustMismatch(value);
}

bool TSCPI_SENSe_CORRection_EXTension_AUTOImpl::get_LOSS()
{
    return CorrectionCalibrator().AutoExtIncludeLoss;
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::put_LOSS(bool value)
{
    CorrectionCalibrator().SetAutoExtensionIncludeLoss(value);
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::SAVE()
{
    CorrectionCalibrator().ApplyAutoExtension();
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::RESet()
{
    CorrectionCalibrator().ClearAutoExtension();
}

double TSCPI_SENSe_CORRection_EXTension_AUTOImpl::get_STARt()
{
    return CorrectionCalibrator().AutoExtUserStart * HzPerMHz;
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::put_STARt(double value)
{
    CorrectionCalibrator().SetAutoExtensionStart(value * 1e-6);
}

double TSCPI_SENSe_CORRection_EXTension_AUTOImpl::get_STOP()
{
    return CorrectionCalibrator().AutoExtUserStop * HzPerMHz;
}

void TSCPI_SENSe_CORRection_EXTension_AUTOImpl::put_STOP(double value)
{
    CorrectionCalibrator().SetAutoExtensionStop(value * 1e-6);
}

// Nothing measured (no link, another measurement came, the wait was
// cancelled) fails with 200.
void TSCPI_SENSe_CORRection_EXTension_AUTO_MEASureImpl::SHORt()
{
    // Looking up the calibrator before the call is suspended makes its absence fail at once with
    // 200, with nothing queued.
    TCalibrator &calibrator = CorrectionCalibrator();
    MeasureFromEventLoop([&calibrator] { return calibrator.MeasureAutoExtensionShort(); });
}

void TSCPI_SENSe_CORRection_EXTension_AUTO_MEASureImpl::OPEN()
{
    TCalibrator &calibrator = CorrectionCalibrator();
    MeasureFromEventLoop([&calibrator] { return calibrator.MeasureAutoExtensionOpen(); });
}

// ---- IMPedance:INPut ----

double TSCPI_SENSe_CORRection_IMPedance_INPutImpl::get_MAGNitude()
{
    // The impedance belongs to the calibration kit module, so the value is shared by all channels.
    if (!CalKitsModule)
        RaiseAutoError(200);
    return CalKitsModule->SystemZ0;
}

void TSCPI_SENSe_CORRection_IMPedance_INPutImpl::put_MAGNitude(double value)
{
    if (!CalKitsModule)
        RaiseAutoError(200);
    CalKitsModule->SetSystemZ0(value);
}

// ---- TRANsform:DISTance: the window's cable compensation ----

bool TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::get_STATe()
{
    return CableOf(Channel()).LossEnabled;
}

void TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::put_STATe(bool value)
{
    // Called for its checks; they make the direct use of AutomationHost on the next line valid.
    CableOf(Channel());
    AutomationHost->SetEnableCableLoss(Channel(), value);
}

double TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::get_RVELocity()
{
    return CableOf(Channel()).VelocityFactor;
}

void TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::put_RVELocity(double value)
{
    CableOf(Channel());
    AutomationHost->SetVelocityFactor(Channel(), value);
}

double TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::get_LOSS()
{
    return CableOf(Channel()).Loss;
}

void TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::put_LOSS(double value)
{
    CableOf(Channel());
    AutomationHost->SetCableLoss(Channel(), value);
}

double TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::get_FREQuency()
{
    return CableOf(Channel()).LossFrequency * HzPerMHz;
}

void TSCPI_SENSe_CORRection_TRANsform_DISTanceImpl::put_FREQuency(double value)
{
    CableOf(Channel());
    AutomationHost->SetCableLossFrequency(Channel(), value / 1000000.0);
}
