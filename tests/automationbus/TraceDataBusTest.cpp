// Trace data over a private bus, called by a python3-dbus client as a
// user's script would: complex data written as "ad" and as a single "aad"
// row and read back bit-equal, the statistics and analysis results against
// numpy on the formatted values, and a wrong length refused by its name.

#include "AutoFixture.h"
#include "AutomationBus.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>

namespace
{

// The script does its checks on the client's side of the bus, and the test below supplies the
// server and judges the run by its result and log. Its steps build on each other: the second array
// written, w, must survive the refused puts, because the formatted values are checked against it.
// Those values, y, are then the common input of the numpy references for the statistics and for
// each analysis type. The NaN is written last, since it would spoil all of these results.
const char *Script = R"(
import numpy as np

def close(a, b):
    return np.allclose(np.asarray(a, dtype=float), np.asarray(b, dtype=float),
                       rtol=1e-9, atol=1e-12)

data = node('SELected/DATA', 'ISCPI_CALCulate_SELected_DATA')
n = len(data.get_XAXis())
check(n > 10, 'points %d' % n)
rng = np.random.default_rng(67)
v = rng.uniform(-0.9, 0.9, 2 * n)
data.put_SDATa(dbus.Array(v.tolist(), signature='d', variant_level=1))
got = np.array(data.get_SDATa(), dtype=float)
check(got.tobytes() == v.tobytes(), 'SDATa as "ad" reads back bit-equal')

w = rng.uniform(-0.9, 0.9, 2 * n)
row = dbus.Array([dbus.Array(w.tolist(), signature='d')], signature='ad', variant_level=1)
data.put_SDATa(row)
got = np.array(data.get_SDATa(), dtype=float)
check(got.tobytes() == w.tobytes(), 'SDATa as a 1 x 2N "aad" reads back bit-equal')

for count in (2 * n - 2, 2 * n + 2):
    try:
        data.put_SDATa(dbus.Array([0.5] * count, signature='d', variant_level=1))
        check(False, 'a put of %d values fails' % count)
    except dbus.DBusException as e:
        check(e.get_dbus_name() == 'org.vorm.VORM.Error.E800402DC', 'length %d: %s'
              % (count, e.get_dbus_name()))
got = np.array(data.get_SDATa(), dtype=float)
check(got.tobytes() == w.tobytes(), 'a refused put changes nothing')

y = np.array(data.get_FDATa(), dtype=float)[0::2]
x = np.array(data.get_XAXis(), dtype=float)
check(close(y, 20 * np.log10(np.hypot(w[0::2], w[1::2]))), 'FDATa in MLOG')

stats = node('SELected/MSTatistics', 'ISCPI_CALCulate_SELected_MSTatistics')
stats.put_STATe(True)
s = np.array(stats.get_DATA(), dtype=float)
check(close(s, [np.mean(y), np.std(y, ddof=1), np.ptp(y)]), 'MSTatistics DATA %s' % s)

func = node('SELected/FUNCtion', 'ISCPI_CALCulate_SELected_FUNCtion')
expected = {
    'MEAN': [np.mean(y), 0],
    'STDEV': [np.std(y, ddof=1), 0],
    'PTP': [np.ptp(y), 0],
    'MAX': [np.max(y), x[np.argmax(y)]],
    'MIN': [np.min(y), x[np.argmin(y)]],
}
for kind, want in expected.items():
    func.put_TYPE(kind)
    func.EXECute()
    d = np.array(func.get_DATA(), dtype=float)
    check(func.get_POINts() == 1 and close(d, want), 'FUNCtion %s %s' % (kind, d))

# Not-a-number crosses as it is.
v[3] = float('nan')
data.put_SDATa(dbus.Array(v.tolist(), signature='d', variant_level=1))
got = np.array(data.get_SDATa(), dtype=float)
check(got.tobytes() == v.tobytes(), 'NaN crosses unchanged')
print('done')
)";

} // namespace

// Only the bus, the channel and the server are set up here; the trace itself is written by the
// script.
TEST(AutoTraceDataBus, APythonClientReadsWritesAndAnalysesTraceData)
{
    TPrivateBus bus;
    // Without a bus daemon nothing below can work, so the test stops here with the reason.
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    TAutoHostFixture host({1, 1, 1, 1});
    TAutomationBus server(bus.Connect(QStringLiteral("server")));
    // The service must be up before the script starts, because its first calls already address the
    // nodes.
    ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));

    std::string log;
    EXPECT_TRUE(RunBusClient(bus, Script, log)) << log;
    // The script prints done as its last statement, so this catches a run that ended early without
    // reporting failure. The leading newline asks for the word at the start of a line, after
    // earlier output.
    EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
}
