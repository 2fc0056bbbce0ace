// Error terms and state files over a private bus, run by a python3-dbus
// client as a user's script would on the running program in demo: the
// terms written and read as "ad", installed with SAVE, and a state stored
// and recalled by name.

#include "AutomationBus.h"
#include "AutomationProgram.h"
#include "Calibr.h"
#include "PrivateBus.h"
#include "Range.h"
#include "RangeViewFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

// The script uses dbus, bus, NAME and check without defining them, so whatever runs it must supply
// these first. Each error term goes over as interleaved pairs: n points give 2n reals, v[0::2] the
// real parts and v[1::2] the imaginary part -0.01. The limit table, the segment table, the start
// frequency and both network names are set or read before the refused loads and compared after
// them, so a loader that applies part of a bad file is caught. Eight loaders with three names each
// make 24 refusals.
const char *FilesBusScript = R"(
import numpy as np
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

def ad(values):
    return dbus.Array([float(v) for v in values], signature='d', variant_level=1)

sense = 'SENSe1/CORRection/COEFficient'
coef = at(sense, 'ISCPI_SENSe_CORRection_COEFficient')
n = len(at('SENSe1/FREQuency', 'ISCPI_SENSe_FREQuency').get_DATA())
at(sense + '/METHod', 'ISCPI_SENSe_CORRection_COEFficient_METHod').put_SOLT1(1)
t = np.linspace(0, 1, n)
terms = {'ED': 0.05 + 0.01 * t, 'ES': 0.1 - 0.02 * t, 'ER': 0.9 + 0.05 * t}
for name, re in terms.items():
    v = np.empty(2 * n)
    v[0::2] = re
    v[1::2] = -0.01
    terms[name] = v
    coef.put_DATA(name, 1, 1, ad(v))
coef.SAVE()
for name, v in terms.items():
    got = coef.get_DATA(name, 1, 1)
    check(getattr(got, 'signature', None) == 'd', '%s read as "ad"' % name)
    check(np.allclose(np.array(got, dtype=float), v, rtol=0, atol=1e-12), '%s reads back' % name)
try:
    coef.get_DATA('ER', 1, 2)
    check(False, 'ER 1,2 refused')
except dbus.DBusException as e:
    check('Parameter error' in str(e), 'ER 1,2 refused: %s' % e)

store = at('MMEMory/STORe', 'ISCPI_MMEMory_STORe')
load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
freq = at('SENSe1/FREQuency', 'ISCPI_SENSe_FREQuency')
start = freq.get_STARt()
store.put_STATe('busstate')
freq.put_STARt(start + 1e6)
load.put_STATe('busstate')
check(freq.get_STARt() == start, 'state recalled by name')
try:
    load.put_STATe('missing')
    check(False, 'missing state refused')
except dbus.DBusException as e:
    check('File name not found' in str(e), 'missing state refused: %s' % e)

# Files that are not of their loader's kind are refused, named with the
# reason, and change nothing; a missing one is named too.
limit = at('CALCulate1/SELected/LIMit', 'ISCPI_CALCulate_SELected_LIMit')
limit.put_DATA(dbus.Array([1, 1, 1e8, 2e8, -10, -10], signature='d', variant_level=1))
table = list(limit.get_DATA())
# The fixture networks in force stay.
fsim = 'CALCulate1/FSIMulator/SENDed/'
users = [at(fsim + 'DEEMbed/PORT1/USER', 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER'),
         at(fsim + 'PMCircuit/PORT2/USER', 'ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER')]
for user in users:
    user.put_FILename('good')
notTouchstone = 'Invalid option line: "Title=a text file".'
loaders = [('State', 'Not a state file', load.put_STATe),
           ('Limit', 'Not a limit file', load.put_LIMit),
           ('Limit', 'Not a ripple limit file', load.put_RLIMit),
           ('Segment', 'Not a segment file', load.put_SEGMent),
           ('CalKit', 'Not a calibration kit file', lambda f: load.put_CKIT(1, f)),
           ('State', 'Not a calibration file', load.put_CALibration)]
loaders += [('FixtureSim', notTouchstone, user.put_FILename, 'The file has no option line.')
            for user in users]
for folder, refusal, put, *empty in loaders:
    for name, text in [('junk.txt', 'Execution error;%s/junk.txt: %s' % (folder, refusal)),
                       ('empty.txt', 'Execution error;%s/empty.txt: %s'
                        % (folder, empty[0] if empty else refusal)),
                       ('none.txt', 'File name not found;%s/none.txt: No such file or directory'
                        % folder)]:
        try:
            put(name)
            check(False, '%s %s refused' % (refusal, name))
        except dbus.DBusException as e:
            check(text in str(e), '%s: %s' % (text, e))
# So is a limit table with a value that cannot be read, naming its key.
try:
    load.put_LIMit('unread.lim')
    check(False, 'unread.lim refused')
except dbus.DBusException as e:
    check('Execution error;Limit/unread.lim: a limit table value that is not a number: '
          'BegValue0=-1O' in str(e), 'unread.lim: %s' % e)
# And a state with a number that cannot be read, naming its section and key.
try:
    load.put_STATe('unread')
    check(False, 'unread state refused')
except dbus.DBusException as e:
    check('Execution error;State/unread.cfg: a state value that is not a number: '
          '[RangeView0Range] CommonIFBW=1OO' in str(e), 'unread state: %s' % e)
segments = at('SENSe1/SEGMent', 'ISCPI_SENSe_SEGMent')
segmentTable = list(segments.get_DATA())
try:
    load.put_SEGMent('unread.seg')
    check(False, 'unread.seg refused')
except dbus.DBusException as e:
    check('Execution error;Segment/unread.seg: a segment table value that is not a number: '
          'SegmentStop0=5OO' in str(e), 'unread.seg: %s' % e)
check(list(segments.get_DATA()) == segmentTable, 'segment table unchanged')
check(freq.get_STARt() == start, 'start unchanged')
check(list(limit.get_DATA()) == table, 'limit table unchanged')
check([u.get_FILename() for u in users] == ['good.s2p', 'good.s2p'], 'networks unchanged')
print('done')
)";

// A state name that ends in a dot is the file of that very name, stored and
// recalled; a recall of a name with no file is refused and changes nothing.
const char *DotNameBusScript = R"(
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

store = at('MMEMory/STORe', 'ISCPI_MMEMory_STORe')
load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
freq = at('SENSe1/FREQuency', 'ISCPI_SENSe_FREQuency')
freq.put_STARt(3e9)
store.put_STATe('z.')
freq.put_STARt(2.2e9)
load.put_STATe('z.')
check(freq.get_STARt() == 3e9, 'z. recalled: %s' % freq.get_STARt())
freq.put_STARt(2.2e9)
try:
    load.put_STATe('w.')
    check(False, 'w. refused')
except dbus.DBusException as e:
    check('File name not found;State/w.: No such file or directory' in str(e), 'w.: %s' % e)
check(freq.get_STARt() == 2.2e9, 'start unchanged: %s' % freq.get_STARt())
print('done')
)";

// Touchstone loads by name over the bus: a name loads the very file it
// means, the one a store completed included; a name that could mean two
// files, and a file with a line that cannot be read, are refused naming
// them.
const char *TouchstoneNamesBusScript = R"(
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

points = at('MMEMory/LOAD/SNP', 'ISCPI_MMEMory_LOAD_SNP')
memory = at('MMEMory/LOAD/SNP/TRACe1', 'ISCPI_MMEMory_LOAD_SNP_TRACe')
at('MMEMory/STORe/SNP', 'ISCPI_MMEMory_STORe_SNP').put_DATA('dut1')
cases = [('t', 'File name not found;Touchstone/t: the name could mean Touchstone/t or '
               'Touchstone/t.s2p'),
         ('u', None),
         ('dut1', None),
         ('bad.s1p', 'Execution error;Touchstone/bad.s1p: line 4: "0.0S" is not a number.')]
for verb, put in (('points', points.put_DATA), ('memory', memory.put_MEMory)):
    for name, error in cases:
        what = '%s %r' % (verb, name)
        try:
            put(name)
            check(error is None, '%s answered success' % what)
        except dbus.DBusException as e:
            check(error is not None and error in str(e), '%s: %s' % (what, e))
print('done')
)";

// Networks over the bus as a state holds them: a name with blanks at its
// ends, beside a twin of the trimmed name that is no network, comes back
// from a recalled state with its blanks, and a bare name reads back as the
// file's name, as SCPI answers it; the plain name is the control. A
// switched-off network whose file is gone does not stop the recall, and
// switching it on is refused naming the file; switched on, the same state
// is refused.
const char *NetworkNamesBusScript = R"(
import os
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

fsim = 'CALCulate1/FSIMulator/SENDed/DEEMbed/PORT1'
user = at(fsim + '/USER', 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER')
port = at(fsim, 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT')
store = at('MMEMory/STORe', 'ISCPI_MMEMory_STORe')
load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
for name, back in [(' lead.s2p', ' lead.s2p'), ('y.s2p ', 'y.s2p '), (' both.s2p ', ' both.s2p '),
                   ('plain.s2p', 'plain.s2p'), ('net', 'net.s2p')]:
    user.put_FILename(name)
    check(user.get_FILename() == back, '%r loaded as %r' % (name, user.get_FILename()))
    store.put_STATe('b')
    user.put_FILename('other')
    try:
        load.put_STATe('b')
    except dbus.DBusException as e:
        check(False, '%r recalled: %s' % (name, e))
    check(user.get_FILename() == back, '%r recalled as %r' % (name, user.get_FILename()))
    check(port.get_STATe() == 1, '%r on' % name)

off = os.environ['XDG_DATA_HOME'] + '/VORM/FixtureSim/off.s2p'
with open(off, 'w') as f:
    f.write('# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n')
user.put_FILename('off')
store.put_STATe('on')
port.put_STATe(False)
store.put_STATe('off')
os.remove(off)
user.put_FILename('other')
try:
    load.put_STATe('on')
    check(False, 'the state using the gone file refused')
except dbus.DBusException as e:
    check('DeembFile0=off.s2p (No such file or directory)' in str(e), 'on: %s' % e)
load.put_STATe('off')
check(user.get_FILename() == 'off.s2p', 'off kept as %r' % user.get_FILename())
check(port.get_STATe() == 0, 'off stays off')
try:
    port.put_STATe(True)
    check(False, 'switching the gone file on refused')
except dbus.DBusException as e:
    check('File name not found;FixtureSim/off.s2p: No such file or directory' in str(e),
          'switched on: %s' % e)
check(port.get_STATe() == 0, 'still off')
print('done')
)";

// Names and titles over the bus: a network in the home's top folder,
// beside its twin in the fixture folder, is named "./x.s2p" and comes back
// from a stored state as that file; a network name, state name or title
// with a line feed, a carriage return or a byte 1 is refused as it is
// given and nothing changes; a tab is taken, and plain names are the
// controls.
const char *ControlNamesBusScript = R"(
import os
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

fsim = 'CALCulate1/FSIMulator/SENDed/DEEMbed/PORT1'
user = at(fsim + '/USER', 'ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER')
store = at('MMEMory/STORe', 'ISCPI_MMEMory_STORe')
load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
title = at('DISPlay/WINDow1/TITLe', 'ISCPI_DISPlay_WINDow_TITLe')
system = at('SYSTem', 'ISCPI_SYSTem')

user.put_FILename('./x')
check(user.get_FILename() == './x.s2p', 'top folder named %r' % user.get_FILename())
store.put_STATe('top')
system.PRESet()
load.put_STATe('top')
check(user.get_FILename() == './x.s2p', 'top folder recalled as %r' % user.get_FILename())
user.put_FILename(user.get_FILename())
check(user.get_FILename() == './x.s2p', 'the answered name loads the same file')

user.put_FILename('plain')
title.put_DATA('Plain')
for c in ['\n', '\r', '\x01']:
    name = 'g' + c + 'h'
    for what, put in [('network', user.put_FILename), ('state', store.put_STATe)]:
        try:
            put(name)
            check(False, '%s %r refused' % (what, name))
        except dbus.DBusException as e:
            check('File name not found;' in str(e) and 'not a file name' in str(e),
                  '%s %r: %s' % (what, name, e))
    try:
        title.put_DATA(name)
        check(False, 'title %r refused' % name)
    except dbus.DBusException as e:
        check('a title that holds a control character' in str(e), 'title %r: %s' % (name, e))
    check(user.get_FILename() == 'plain.s2p', 'network stays: %r' % user.get_FILename())
    check(title.get_DATA() == 'Plain', 'title stays: %r' % title.get_DATA())
check(sorted(os.listdir(os.environ['XDG_DATA_HOME'] + '/VORM/State')) == ['top.cfg'],
      'no state stored')

user.put_FILename('t\tb')
title.put_DATA('T\tb')
store.put_STATe('tab')
system.PRESet()
load.put_STATe('tab')
check(user.get_FILename() == 't\tb.s2p', 'tab name: %r' % user.get_FILename())
check(title.get_DATA() == 'T\tb', 'tab title: %r' % title.get_DATA())
print('done')
)";

// The empty subclass gives these tests a suite name of their own and keeps the SetUp and TearDown
// of the base fixture unchanged.
class AutomationFilesBus : public TAutomationProgramTest
{
};

} // namespace

// Files are laid out first, then the script drives the running program over the bus, and last the
// test looks inside the program for what the client has no call to ask: the correction type in
// force and the networks switched on. The texts of the files and the messages the script expects
// belong together, so change them as a pair.
TEST_F(AutomationFilesBus, APythonClientWritesTermsAndRecallsAState)
{
    // Declared ahead of the server, so the bus is still there when the server in the inner block
    // is destroyed.
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    // These are the folders named in the script's loaders list. Each gets a junk.txt and an
    // empty.txt but no none.txt, because the script needs that third name to be missing.
    for (const char *folder : {"State", "Limit", "Segment", "CalKit", "FixtureSim"}) {
        const QString at = Home + QLatin1String(folder) + QLatin1Char('/');
        // The folder has to come first: opening a QFile for writing creates the file but no folder
        // above it. mkpath also succeeds when the folder is already there.
        QDir().mkpath(at);
        QFile junk(at + QStringLiteral("junk.txt"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // The script's notTouchstone text quotes this very line as the invalid option line, so new
        // wording here needs the same change there.
        junk.write("Title=a text file\n");
        QFile empty(at + QStringLiteral("empty.txt"));
        // Opening for writing is enough to leave a file of zero bytes. The network loader answers
        // it with a reason of its own, "The file has no option line.", while the other loaders
        // give the same refusal as for junk.txt.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    QFile unread(Home + QStringLiteral("Limit/unread.lim"));
    ASSERT_TRUE(unread.open(QIODevice::WriteOnly));
    // BegValue0 is -1O with a capital letter O at its end, not a zero. The other values are plain
    // numbers, so the refusal has one key to name, and the script expects exactly "BegValue0=-1O".
    unread.write("[LimitLineData]\r\nLimitTest=1\r\nSegmentCount=1\r\nBegArgument0=100\r\n"
                 "EndArgument0=200\r\nBegValue0=-1O\r\nEndValue0=-10\r\nLimitType0=1\r\n");
    // The close is needed here: this QFile lives until the test ends, so without it the text could
    // still sit in its buffer while the program reads the file. The files made in the loop above
    // are closed by their destructors on each pass.
    unread.close();
    QFile state(Home + QStringLiteral("State/unread.cfg"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // CommonIFBW is a 1 followed by two letters O. The readable MinFrequency=500 stands before it,
    // which gives a half-applied load something to change; the script's last look at the start
    // frequency is there to notice that.
    state.write("[Network analyzer]\r\n[RangeView0Range]\r\nMinFrequency=500\r\n"
                "CommonIFBW=1OO\r\n");
    state.close();
    QFile unreadSegments(Home + QStringLiteral("Segment/unread.seg"));
    ASSERT_TRUE(unreadSegments.open(QIODevice::WriteOnly));
    // SegmentStop0 is a 5 followed by two letters O, after a start value that can be read. The
    // script takes the segment table before this load and compares it after the refusal.
    unreadSegments.write("[SegmentSweepData]\r\nSegmentStart0=100\r\nSegmentStop0=5OO\r\n");
    unreadSegments.close();
    QFile good(Home + QStringLiteral("FixtureSim/good.s2p"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // An ideal through line: S11 and S22 are 0, S21 and S12 are 1, given as real and imaginary
    // pairs at 1 MHz and 10000 MHz. The script loads it as the network of port 1 and of port 2 and
    // expects both names to stay through the refused loads.
    good.write("# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n");
    good.close();
    {
        // The inner block ends the server's life before its connection is dropped by name below.
        // The name given to Connect must be the one given to Disconnect.
        TAutomationBus server(bus.Connect(QStringLiteral("filesserver")));
        // The script's interface names start with this same service name. Without a started server
        // each of its calls would fail, so the test stops here instead of reporting a long list of
        // them.
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        std::string log;
        EXPECT_TRUE(RunBusClient(bus, FilesBusScript, log)) << log;
        // The script prints "done" as its last act, so finding it shows that the run reached the
        // end and did not stop halfway. The line feed in the pattern means the word must begin a
        // line after some earlier output.
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("filesserver"));
    // The script stored the state as "busstate"; the extension .cfg was added by the program.
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("State/busstate.cfg")).isFile());
    // The script chose the method with put_SOLT1(1) and installed the terms with SAVE. As this is
    // read after the state recall and after the refused loads, including the refused calibration
    // files, it also shows that those left the correction in force.
    EXPECT_EQ(Form->GetView(0)->GetCalibration()->CorrType[0], 4);
    // Ports count from 1 on the bus and from 0 here, so PORT1 is index 0 and PORT2 in the next
    // check is index 1. The script never switches a network on; giving its file name is what did
    // it.
    EXPECT_TRUE(Form->GetView(0)->GetRange()->DeembEnabled[0]);
    EXPECT_TRUE(Form->GetView(0)->GetRange()->EmbEnabled[1]);
}

// The script stores with the start at 3e9, moves it to 2.2e9 and recalls, so the start can only
// return to 3e9 through the file. It then tries "w.", which was never stored, and expects the
// start to stay where it was.
TEST_F(AutomationFilesBus, AStateNameEndingInADotIsTheFileStoredAndRecalled)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    {
        TAutomationBus server(bus.Connect(QStringLiteral("dotserver")));
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        std::string log;
        EXPECT_TRUE(RunBusClient(bus, DotNameBusScript, log)) << log;
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("dotserver"));
    // Reading the state back is not enough, because a store and a load that both turned "z." into
    // "z..cfg" would agree with each other. These two checks on the disk tell the cases apart.
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("State/z.")).isFile());
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("State/z..cfg")));
}

// The script sends each of its four names down two paths, the load into the channel and the load
// into the memory of trace 1, and expects the same answer from both. The file for "dut1" is not
// laid out here; the script has the program store it first.
TEST_F(AutomationFilesBus, TouchstoneNamesLoadTheFileTheyMean)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    const QString folder = Home + QStringLiteral("Touchstone/");
    QDir().mkpath(folder);
    const std::pair<const char *, const char *> files[] = {
        {"t", "# MHZ S RI R 50\n100 0.1 0\n200 0.1 0\n"},
        {"t.s2p", "# MHZ S RI R 50\n300 0 0 1 0 1 0 0 0\n400 0 0 1 0 1 0 0 0\n"},
        {"u", "# MHZ S RI R 50\n100 0.1 0\n200 0.1 0\n"},
        {"bad.s1p", "! bad\n# MHZ S RI R 50\n100 0.1 0\n200 0.1 0.0S\n300 0.1 0\n"},
    };
    for (const auto &[name, text] : files) {
        // The file is local to the loop, so it is flushed and closed on each pass, before the
        // server starts.
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    {
        TAutomationBus server(bus.Connect(QStringLiteral("snpserver")));
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        std::string log;
        EXPECT_TRUE(RunBusClient(bus, TouchstoneNamesBusScript, log)) << log;
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("snpserver"));
}

// For each name the script loads the network, stores a state, switches to "other" and recalls, so
// the answer after the recall must come from the state. Five names pass this way; then "off.s2p"
// goes through its own steps with the file deleted in between.
TEST_F(AutomationFilesBus, NetworksComeBackByTheNamesAStateStored)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    const QString folder = Home + QStringLiteral("FixtureSim/");
    // The folder must exist before the script runs, as the script itself writes off.s2p into it.
    // It finds the folder through XDG_DATA_HOME, so that variable has to lead the client to the
    // same place as Home.
    QDir().mkpath(folder);
    const QByteArray thru = "# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n";
    // A loader that trimmed the blanks from " lead.s2p" would open "lead.s2p", meet this text and
    // fail. That turns a silent mix-up of names into a visible refusal.
    const QByteArray junk = "Title=not a network\n";
    // The twins of the trimmed names hold no network.
    const std::pair<const char *, QByteArray> files[] = {
        {" lead.s2p", thru}, {"y.s2p ", thru},  {" both.s2p ", thru},
        {"plain.s2p", thru}, {"net.s2p", thru}, {"other.s2p", thru},
        {"lead.s2p", junk},  {"y.s2p", junk},   {"both.s2p", junk}};
    for (const auto &[name, text] : files) {
        // The name is used as it stands, with its blanks, so " both.s2p " and "both.s2p" become
        // two separate files.
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    {
        TAutomationBus server(bus.Connect(QStringLiteral("netserver")));
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        std::string log;
        EXPECT_TRUE(RunBusClient(bus, NetworkNamesBusScript, log)) << log;
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("netserver"));
}

// Files are made even for the names the script expects to be refused. A refusal then comes from
// the control character in the name and cannot be put down to a missing file.
TEST_F(AutomationFilesBus, NamesAndTitlesReadBackAsTheFilesAndTextsGiven)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    const QByteArray thru = "# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n";
    // This network passes half the amplitude, 0.5 in place of 1. It goes into the top folder as
    // x.s2p beside a through line of the same name in FixtureSim; the script tells the two apart
    // by the answered name, "./x.s2p" for this one.
    const QByteArray half = "# MHz S RI R 50\n1 0 0 0.5 0 0.5 0 0 0\n10000 0 0 0.5 0 0.5 0 0 0\n";
    // "g h.s2p" with a plain blank is there for a program that would replace the control character
    // and go on: it would find a network and the refusal would not come. In "g\x01h" the escape
    // ends at the h, which is no hexadecimal digit; a letter from a to f in that place would be
    // read as part of the escape.
    const std::pair<const char *, QByteArray> files[] = {{"x.s2p", half},
                                                         {"FixtureSim/x.s2p", thru},
                                                         {"FixtureSim/plain.s2p", thru},
                                                         {"FixtureSim/t\tb.s2p", thru},
                                                         {"FixtureSim/g\nh.s2p", thru},
                                                         {"FixtureSim/g\rh.s2p", thru},
                                                         {"FixtureSim/g\x01h.s2p", thru},
                                                         {"FixtureSim/g h.s2p", thru}};
    for (const auto &[name, text] : files) {
        // The names carry their folder, so the path is taken from each: Home itself for "x.s2p",
        // FixtureSim for the others.
        QDir().mkpath(QFileInfo(Home + QLatin1String(name)).path());
        QFile file(Home + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The script lists this folder after the refused names and expects top.cfg alone. Files added
    // to State here would break that check.
    QDir().mkpath(Home + QStringLiteral("State"));
    {
        TAutomationBus server(bus.Connect(QStringLiteral("controlserver")));
        ASSERT_TRUE(server.Start(QStringLiteral("org.vorm.VORM")));
        std::string log;
        EXPECT_TRUE(RunBusClient(bus, ControlNamesBusScript, log)) << log;
        EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    }
    bus.Disconnect(QStringLiteral("controlserver"));
}
