// The time domain and the fixture simulator over a private bus, called by a
// python3-dbus client: the transform's range in metres written and read
// back, a network loaded by its bare file name, and a port outside the
// channel's two refused by its error name.

#include "AutoFixture.h"
#include "AutomationBus.h"
#include "HomeFolder.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>

namespace
{

const char *TimeDomainScript = R"(
dist = node('SELected/TRANsform/DISTance', 'ISCPI_CALCulate_SELected_TRANsform_DISTance')
time = node('SELected/TRANsform/TIME', 'ISCPI_CALCulate_SELected_TRANsform_TIME')
dist.put_UNIT('MET')
check(time.get_UNIT() == 'MET', 'UNIT reads MET')
time.put_STARt(0.0)
start = float(time.get_STOP()) / 4
dist.put_MINimum(start)
check(abs(float(time.get_STARt()) - start) <= 1e-9 * start, 'STARt in metres %g' % start)

port = node('FSIMulator/SENDed/DEEMbed/PORT1', 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT')
user = node('FSIMulator/SENDed/DEEMbed/PORT1/USER',
            'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER')
user.put_FILename('atten')
check(port.get_STATe() == 1, 'de-embedding on')
check(user.get_FILename() == 'atten.s2p', 'name as the file is named')

deemb = node('FSIMulator/SENDed/DEEMbed', 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed')
try:
    deemb.get_PORT(3)
    check(False, 'PORT 3 fails')
except dbus.DBusException as e:
    check(e.get_dbus_name() == 'org.vorm.VORM.Error.E80040272', 'PORT 3: ' + e.get_dbus_name())
print('done')
)";

} // namespace

TEST(TimeDomainBus, APythonClientSetsTheRangeInMetresAndLoadsANetwork)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    TAutoHostFixture host;
    const TRange &range = *host.GetRange(0);
    ASSERT_FALSE(WriteMatchedAttenuator(range, GetFixtureSimFolder(true),
                                        QStringLiteral("atten.s2p"), 0.5, range.PointCount())
                     .isEmpty());
    TAutomationBus server(bus.Connect(QStringLiteral("server")));
    ASSERT_TRUE(server.Start(Service));

    std::string log;
    EXPECT_TRUE(RunBusClient(bus, TimeDomainScript, log)) << log;
    EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    EXPECT_EQ(host.List(0)->GetActive()->MetricSystem, 1);
    EXPECT_TRUE(range.DeembEnabled[0]);
}
