// The fixture simulator of a channel in the automation tree: port impedance
// conversion, and de-embedding (DEEMbed) or embedding (PMCircuit) of a
// two-port Touchstone network per port. Every member works on the channel's
// stimulus range, found at the call; port nodes carry the 0-based port.
//
// A network file name from the client passes the same resolver and loader
// as the SCPI file commands: a bare name lies in the fixture folder (".s2p"
// added as the loader does), a relative one is taken relative to the home
// folder, links are followed and must stay inside it, and only a regular
// file is opened (a FIFO would block the program). A refused name or a
// missing file fails with 256, a file that gives no network with 200, each
// naming the file and why, and neither changes anything.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "AutoStimulus.h"
#include "Range.h"
#include "ScpiFileOps.h"
#include "T20LibClasses.h"

namespace
{

TRange &RangeOf(const TAutoObject &node)
{
    return ChannelRange(node.Channel());
}

std::size_t PortOf(const TAutoObject &node)
{
    return static_cast<std::size_t>(node.Index(1));
}

// Loads the port's network from the client's file, as the SCPI command
// does; empty text unloads it. A bare name goes to the loader as written
// (it looks the file up in the fixture folder and keeps the name the client
// wrote). A file that gives no network fails naming it and why, and leaves
// the network in force.
void LoadNetwork(const TAutoObject &node, bool deembedding, const QString &text)
{
    TRange &range = RangeOf(node);
    if (text.isEmpty()) {
        if (deembedding)
            range.LoadDeembeddingFile(node.Index(1), text);
        else
            range.LoadEmbeddingFile(node.Index(1), text);
        return;
    }
    CheckFileResult(LoadFixtureNetwork(range, node.Index(1), deembedding, text));
}

} // namespace

// ---- ZCONversion ----

bool TSCPI_CALCulate_FSIMulator_SENDed_ZCONversionImpl::get_STATe()
{
    return RangeOf(*this).ZConvEnabled;
}

void TSCPI_CALCulate_FSIMulator_SENDed_ZCONversionImpl::put_STATe(bool value)
{
    RangeOf(*this).SetZConversionEnabled(value);
}

double TSCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0Impl::get_R()
{
    return RangeOf(*this).ZConversionValue(Index(1));
}

// Clamped by the range to 0.001..10000 ohm.
void TSCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0Impl::put_R(double value)
{
    RangeOf(*this).SetZConversionValue(Index(1), value);
}

// ---- DEEMbed ----

bool TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORTImpl::get_STATe()
{
    return RangeOf(*this).DeembEnabled[PortOf(*this)];
}

// A port without a network stays off; one kept by name only is read, or
// refused naming its file.
void TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORTImpl::put_STATe(bool value)
{
    CheckFileResult(SwitchFixtureNetwork(RangeOf(*this), Index(1), true, value));
}

QString TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USERImpl::get_FILename()
{
    return RangeOf(*this).DeembFile[PortOf(*this)];
}

void TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USERImpl::put_FILename(const QString &value)
{
    LoadNetwork(*this, true, value);
}

// ---- PMCircuit ----

bool TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORTImpl::get_STATe()
{
    return RangeOf(*this).EmbEnabled[PortOf(*this)];
}

void TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORTImpl::put_STATe(bool value)
{
    CheckFileResult(SwitchFixtureNetwork(RangeOf(*this), Index(1), false, value));
}

QString TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USERImpl::get_FILename()
{
    return RangeOf(*this).EmbFile[PortOf(*this)];
}

void TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USERImpl::put_FILename(const QString &value)
{
    LoadNetwork(*this, false, value);
}
