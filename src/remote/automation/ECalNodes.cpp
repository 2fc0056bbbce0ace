// The SENSe:CORRection:COLLect:ECAL branch: the calibration module's
// description, port paths, characterization set and automatic orientation,
// and the channel's one-port calibration and confidence check with it.
//
// The module is one object for all channels. Analyzer ports are 1..2 for
// the client and 0-based for the module; other analyzer ports are refused
// before the module is asked anything. The measuring members run from the
// event loop and fail with "Execution error" (200) when the module did
// nothing (no module or instrument, a calibration sweep cancelled, an
// orientation or calibration that failed).

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "AutoMeasure.h"
#include "AutoStimulus.h"
#include "Ecalunit.h"
#include "T20LibClasses.h"

#include <algorithm>

namespace
{

TECal &Module()
{
    if (!ECal)
        RaiseAutoError(200);
    return *ECal;
}

// An analyzer port 1..2, 0-based; 220 otherwise.
int AnalyzerPort(std::int32_t port)
{
    if (port < 1 || port > 2)
        RaiseAutoError(220);
    return port - 1;
}

} // namespace

// ---- ECAL ----

QString TSCPI_SENSe_CORRection_COLLect_ECALImpl::get_INFormation()
{
    return Module().GetInformation();
}

std::int32_t TSCPI_SENSe_CORRection_COLLect_ECALImpl::get_PATH(std::int32_t Cpt)
{
    const int port = AnalyzerPort(Cpt);
    return Module().GetPortPath(port) + 1;
}

// The module keeps the path within its own ports.
void TSCPI_SENSe_CORRection_COLLect_ECALImpl::put_PATH(std::int32_t Cpt, std::int32_t value)
{
    const int port = AnalyzerPort(Cpt);
    Module().SetPortPath(port, std::clamp(value, 1, 64) - 1);
}

void TSCPI_SENSe_CORRection_COLLect_ECALImpl::put_SOLT1(std::int32_t value)
{
    const int port = AnalyzerPort(value);
    const int channel = Channel();
    ChannelRange(channel);
    Module();
    MeasureFromEventLoop(
        [channel, port] { return ECal && ECal->CalibrateSolt1(channel, port, false, port); });
}

QString TSCPI_SENSe_CORRection_COLLect_ECALImpl::get_UCHar()
{
    return Module().GetCharacterizationName();
}

void TSCPI_SENSe_CORRection_COLLect_ECALImpl::put_UCHar(const QString &value)
{
    RequireKeyword(value, "CHAR0|CHAR1|CHAR2|CHAR3|CHAR4|CHAR5");
    Module().SetCharacterizationByName(value);
}

// ---- CHECk ----

void TSCPI_SENSe_CORRection_COLLect_ECAL_CHECkImpl::EXECute()
{
    const int channel = Channel();
    ChannelRange(channel);
    Module();
    MeasureFromEventLoop([channel] { return ECal && ECal->ConfidenceCheck(channel, 0, 0); });
}

// ---- ORIentation ----

bool TSCPI_SENSe_CORRection_COLLect_ECAL_ORIentationImpl::get_STATe()
{
    return Module().AutoOrientation();
}

void TSCPI_SENSe_CORRection_COLLect_ECAL_ORIentationImpl::put_STATe(bool value)
{
    Module().SetAutoOrientation(value);
}

// A found orientation holds from then on: automatic orientation goes off.
void TSCPI_SENSe_CORRection_COLLect_ECAL_ORIentationImpl::EXECute()
{
    Module();
    MeasureFromEventLoop([] {
        if (!ECal || !ECal->RunAutoOrientation(0, 0))
            return false;
        ECal->SetAutoOrientation(false);
        return true;
    });
}
