// A one-port calibration over a private bus, run by a python3-dbus client
// as a user's script would on the running program in demo: an ideal kit
// through the standard nodes, standards written alike and refused, the
// standards written as "ad" from chosen error terms, SAVE, the correction
// type read as "av", and the corrected reflection of the next sweeps against
// the inverse error model.

#include "AutomationBus.h"
#include "AutomationProgram.h"
#include "PrivateBus.h"

#include <QElapsedTimer>
#include <QProcess>

namespace
{

// The client stops with exit code 1 at the first failed check and prints "done" as its last act.
// Its standards come from m = ed + er*g/(1 - es*g), and the final check solves that for g. At the
// first point ed is 0.05-0.01j, er 0.9 and es 0.1+0.05j, so the load (g = 0) is written as ed
// itself and the open (g = 1) as about 1.047+0.045j. The kit coefficients are zeroed and both
// impedances set to 50 first, as otherwise the kit's reflections would not be exactly 1, -1 and 0.
const char *CalibrationScript = R"(
import sys, time
import dbus
import numpy as np

bus = dbus.bus.BusConnection(sys.argv[1])
NAME = 'org.vorm.VORM'
BASE = '/org/vorm/VORM/SCPI/SENSe1/'

def node(path, iface):
    return dbus.Interface(bus.get_object(NAME, BASE + path), 'org.vorm.VORM.' + iface)

def check(cond, what):
    if not cond:
        print('FAILED:', what)
        sys.exit(1)
    print('ok:', what)

def ad(values):
    return dbus.Array([float(v) for v in values], signature='d', variant_level=1)

def pairs(c):
    out = np.empty(2 * len(c))
    out[0::2] = c.real
    out[1::2] = c.imag
    return out

n = len(node('FREQuency', 'ISCPI_SENSe_FREQuency').get_DATA())
check(n > 10, 'points %d' % n)
for k in (1, 2, 3):
    stan = node('CORRection/COLLect/CKIT/STAN%d' % k, 'ISCPI_SENSe_CORRection_COLLect_CKIT_STAN')
    for m in ('C0', 'C1', 'C2', 'C3', 'L0', 'L1', 'L2', 'L3', 'Delay', 'LOSS'):
        getattr(stan, 'put_' + m)(0.0)
    stan.put_Z0(50.0)
node('CORRection/IMPedance/INPut', 'ISCPI_SENSe_CORRection_IMPedance_INPut').put_MAGNitude(50.0)

t = np.linspace(0, 1, n)
ed = 0.05 + 0.02 * t - 0.01j
er = 0.9 - 0.1 * t + 0.1j * t
es = 0.1 + 0.05j - 0.03j * t
def measured(g):
    return ed + er * g / (1 - es * g)

method = node('CORRection/COLLect/METHod', 'ISCPI_SENSe_CORRection_COLLect_METHod')
method.put_SOLT1(1)
check(method.get_TYPE() == 'SOLT1', 'method SOLT1')
data = node('CORRection/COLLect/DATA', 'ISCPI_SENSe_CORRection_COLLect_DATA')

# One reflection written as every standard: refused with the reason, nothing
# computed, the method kept for another try.
same = pairs(measured(np.full(n, 0.3 - 0.2j)))
for name in ('OPEN', 'SHORt', 'LOAD'):
    getattr(data, 'put_' + name)(1, ad(same))
try:
    node('CORRection/COLLect', 'ISCPI_SENSe_CORRection_COLLect').SAVE()
    check(False, 'alike standards refused')
except dbus.DBusException as e:
    check('The measured standards are too alike: check the connections and the kit' in str(e),
          'alike standards refused: %s' % e)
check(method.get_TYPE() == 'SOLT1', 'method kept after the refusal')
kind = node('CORRection', 'ISCPI_SENSe_CORRection').get_TYPE(1)
check(str(kind[0]) == 'NONE', 'no correction after the refusal: %r' % (list(kind),))
for name, g in (('OPEN', 1.0), ('SHORt', -1.0), ('LOAD', 0.0)):
    v = pairs(measured(np.full(n, g, dtype=complex)))
    getattr(data, 'put_' + name)(1, ad(v))
    got = np.array(getattr(data, 'get_' + name)(1), dtype=float)
    check(got.tobytes() == v.tobytes(), '%s as "ad" reads back bit-equal' % name)
node('CORRection/COLLect', 'ISCPI_SENSe_CORRection_COLLect').SAVE()
check(method.get_TYPE() == 'NONE', 'method NONE after SAVE')

kind = node('CORRection', 'ISCPI_SENSe_CORRection').get_TYPE(1)
check(getattr(kind, 'signature', None) == 'v', 'TYPE as "av": %r' % (kind,))
check([str(kind[0]), int(kind[1]), int(kind[2])] == ['SOLT1', 1, 1], 'TYPE %r' % (list(kind),))

# One sweep made after SAVE on a bus trigger, the analyzer waiting for the
# next one afterwards: its corrected S11 is the inverse model of its raw S11.
root = '/org/vorm/VORM/SCPI/'
trigger = dbus.Interface(bus.get_object(NAME, root + 'TRIGger/SEQuence'),
                         'org.vorm.VORM.ISCPI_TRIGger_SEQuence')
trigger.put_SOURce('BUS')
dbus.Interface(bus.get_object(NAME, root + 'INITiate1'),
               'org.vorm.VORM.ISCPI_INITiate').put_CONTinuous(True)
for attempt in range(200):
    if trigger.get_STATe() == 'WAIT':
        break
    time.sleep(0.05)
trigger.SINGle(timeout=60)
sense = node('DATA', 'ISCPI_SENSe_DATA')
raw = np.array(sense.get_RAWData('S11'), dtype=float)
cor = np.array(sense.get_CORData('S11'), dtype=float)
m = raw[0::2] + 1j * raw[1::2]
g = (m - ed) / (er + es * (m - ed))
check(len(cor) == 2 * n and np.allclose(cor, pairs(g), rtol=1e-9, atol=1e-9),
      'corrected S11 follows the inverse error model')
print('done')
)";

class AutomationCalibrationBus : public TAutomationProgramTest
{
};

} // namespace

// The client is a process of its own, so arguments and results really pass through D-Bus
// marshalling; that is what makes the "ad" and "av" signatures worth checking.
TEST_F(AutomationCalibrationBus, APythonClientCalibratesOnePort)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    {
        // The inner scope destroys the server and the client process before the connection called
        // "calserver" is closed below.
        TAutomationBus server(bus.Connect(QStringLiteral("calserver")));
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        QProcess client;
        // The script reports failed checks on standard output, while Python writes tracebacks to
        // standard error; merged, both reach the log that the expectations print.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(CalibrationScript), bus.Address});
        ASSERT_TRUE(client.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        // The server lives in this process, so its events have to be handled while the client
        // waits for replies; simply blocking until the client ends would leave its calls
        // unanswered. The limit of 120 s leaves room for the script's own waits: up to 10 s for
        // the trigger state (200 times 0.05 s) and 60 s for the sweep.
        while (client.state() != QProcess::NotRunning && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A client that hangs is killed and waited for, so that its output and exit status are
        // final when read. A killed process does not count as a normal exit, so the timeout shows
        // up as a failure below.
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished();
        }
        const std::string log = client.readAll().toStdString();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << log;
        EXPECT_EQ(client.exitCode(), 0) << log;
        // The leading newline demands "done" at the start of a line after earlier output, so the
        // word inside some other message does not count.
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("calserver"));
}
