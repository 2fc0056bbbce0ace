// A script drives the built program over a session bus of its own
// (dbus-run-session), as a user's script would: the program registers its
// service; a call starts it for the client and it ends once the client has
// gone; python3-dbus reads the identity, walks the tree, gets the errors
// named after their HRESULT, follows one bus-triggered sweep through the
// events of an EVENts instance of a second client's, locks demo mode (a
// restart: the successor takes over the bus name) and releases its object,
// after which the program ends.

#include "ProgramScript.h"

#include <gtest/gtest.h>

namespace
{

// Two Python scripts, held as raw string literals, do the testing; each test hands one to
// RunProgramScript, and both take the program's path and the data folder as their two arguments.
// Each script first runs the program with /REGSERVER, so that the bus can start it when a call
// names it. From there the steps share one bus name and whatever the running program has been set
// to, so their order matters. The first script reports each step through check(), which exits with
// 1 on a failure; the second uses plain asserts. A raw literal ends at a closing parenthesis
// directly followed by a double quote, so the Python text must not contain that pair.
const char *Script = R"(
import atexit, os, signal, subprocess, sys, time
import dbus

vorm, home = sys.argv[1], sys.argv[2]
NAME = 'org.vorm.VORM'

def check(cond, what):
    if not cond:
        print('FAILED:', what)
        sys.exit(1)
    print('ok:', what)

bus = dbus.SessionBus()
daemon = bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')

def owner():
    try:
        return daemon.GetNameOwner(NAME, dbus_interface='org.freedesktop.DBus')
    except dbus.DBusException:
        return None

# A program left running by a failed step is ended with the script.
def end_owner():
    try:
        pid = daemon.GetConnectionUnixProcessID(NAME, dbus_interface='org.freedesktop.DBus')
        os.kill(int(pid), signal.SIGTERM)
    except Exception:
        pass
atexit.register(end_owner)

def wait_until(what, test, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if test():
            return True
        time.sleep(0.1)
    return False

# The SCPI socket sets the trigger source, which the tree does not reach.
import socket
with socket.socket() as probe:
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
with open(os.path.join(home, 'VORM', 'System', 'Setup.dat'), 'ab') as f:
    f.write(('[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%d\r\n' % port).encode())

r = subprocess.run([vorm, '/REGSERVER'], capture_output=True, text=True)
check(r.returncode == 0, 'registered: ' + r.stderr)
service = os.path.join(home, 'dbus-1', 'services', NAME + '.service')
text = open(service).read()
check('Exec=' + vorm + ' /Automation' in text, 'service file ' + text)

# A call starts the program; the client leaves; the program ends.
r = subprocess.run(['gdbus', 'call', '--session', '--timeout', '120', '--dest', NAME,
                    '--object-path', '/org/vorm/VORM',
                    '--method', 'org.vorm.VORM.ClassFactory.CreateObject', 'VORM.Application'],
                   capture_output=True, text=True)
check(r.returncode == 0 and '/org/vorm/VORM/obj/' in r.stdout, 'started by a call: ' + r.stdout + r.stderr)
first = owner()
check(first is not None, 'the started program owns the name')
check(wait_until('exit', lambda: owner() is None, 15), 'ends within 15 s after its client left')
settings = open(os.path.join(home, 'VORM', 'System', 'Setup.dat'), 'rb').read()
check(b'DemoMode=1' in settings, 'settings saved at the end')

# python3-dbus as the client.
factory = bus.get_object(NAME, '/org/vorm/VORM')
path = factory.CreateObject('VORM.Application', dbus_interface='org.vorm.VORM.ClassFactory', timeout=120)
# The first calls after activation find channel 1 and the final NAME.
first_count = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/PARameter1'),
                             'org.vorm.VORM.ISCPI_CALCulate_PARameter').get_COUNt()
check(first_count == 1, 'channel 1 at the first call')
app = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.IVORM')
name = app.get_NAME()
check(name.count(', ') == 3, 'NAME ' + name)
check(app.get_SERial() in name, 'SERial within NAME')
check(wait_until('ready', lambda: bool(app.get_Ready()), 60), 'Ready')
check(app.get_NAME() == name, 'NAME as at the first call')
r = subprocess.run(['gdbus', 'call', '--session', '--dest', NAME, '--object-path', '/org/vorm/VORM/SCPI',
                    '--method', 'org.vorm.VORM.ISCPI.get_CALCulate', '9'], capture_output=True, text=True)
check(r.returncode != 0 and 'E800402C9: Channel index out of range' in r.stderr,
      'gdbus shows the message: ' + r.stderr)
check(bool(app.get_Demo()), 'Demo')

scpi = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI'), 'org.vorm.VORM.ISCPI')
try:
    scpi.get_CALCulate(9)
    check(False, 'get_CALCulate(9) fails')
except dbus.DBusException as e:
    check(e.get_dbus_name() == 'org.vorm.VORM.Error.E800402C9', 'error name ' + e.get_dbus_name())
    check(e.get_dbus_message() == 'Channel index out of range', 'error text')
check(str(scpi.get_CALCulate(1)) == '/org/vorm/VORM/SCPI/CALCulate1', 'getters answer paths')

par = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/PARameter1'),
                     'org.vorm.VORM.ISCPI_CALCulate_PARameter')
check(par.get_COUNt() == 1, 'COUNt')
par.put_COUNt(2)
check(par.get_COUNt() == 2, 'COUNt written')
par2 = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/PARameter2'),
                      'org.vorm.VORM.ISCPI_CALCulate_PARameter')
par2.put_DEFine('S21')
check(par2.get_DEFine() == 'S21', 'DEFine')
sel = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/SELected'),
                     'org.vorm.VORM.ISCPI_CALCulate_SELected')
sel.put_FORMat('PHAS')
check(sel.get_FORMat() == 'PHAS', 'FORMat')
scpi.ABORt()
check(True, 'ABORt')

# The limit table crosses as an array of doubles; a refused table leaves
# the table as it was; markers count up to 15; a marker that is not on fails.
SEL = '/org/vorm/VORM/SCPI/CALCulate1/SELected/'
lim = dbus.Interface(bus.get_object(NAME, SEL + 'LIMit'), 'org.vorm.VORM.ISCPI_CALCulate_SELected_LIMit')
table = [1.0, 1.0, 1e9, 2e9, -3.0, -3.0]
lim.put_DATA(dbus.Array(table, signature='d'))
got = lim.get_DATA()
check(got.signature == 'd' and [float(x) for x in got] == table, 'limit table as ad: ' + repr(got))
try:
    lim.put_DATA(dbus.Array([1.0, 3.0, 1e9, 2e9, 0.0, 0.0], signature='d'))
    check(False, 'a bad segment type fails')
except dbus.DBusException as e:
    check(e.get_dbus_name() == 'org.vorm.VORM.Error.E800402D6', 'bad type ' + e.get_dbus_name())
check([float(x) for x in lim.get_DATA()] == table, 'table unchanged after the refusal')
mk = dbus.Interface(bus.get_object(NAME, SEL + 'MARKer1'), 'org.vorm.VORM.ISCPI_CALCulate_SELected_MARKer')
mk.put_COUNt(2147483647)
check(mk.get_COUNt() == 15, 'COUNt clamped to 15')
mk.put_COUNt(0)
try:
    mk.get_X()
    check(False, 'X of a marker that is not on fails')
except dbus.DBusException as e:
    check(e.get_dbus_name() == 'org.vorm.VORM.Error.E800402CC', 'marker not active ' + e.get_dbus_name())

# Colours cross as arrays of doubles, a plain one or a 3 x 1 matrix; the
# main window's position as four integers.
disp = dbus.Interface(bus.get_object(NAME, str(scpi.get_DISPlay())), 'org.vorm.VORM.ISCPI_DISPlay')
color = dbus.Interface(bus.get_object(NAME, str(disp.get_COLor())), 'org.vorm.VORM.ISCPI_DISPlay_COLor')
color.put_BACK(dbus.Array([255.0, 0.0, 0.0], signature='d', variant_level=1))
check([float(c) for c in color.get_BACK()] == [255, 0, 0], 'BACK as ad')
rows = [dbus.Array([float(c)], signature='d') for c in (0, 128, 255)]
color.put_BACK(dbus.Array(rows, signature='ad', variant_level=1))
check([float(c) for c in color.get_BACK()] == [0, 128, 255], 'BACK as a 3 x 1 aad')
disp.put_POSition(dbus.Array([20, 30, 800, 600], signature='i', variant_level=1))
check([int(v) for v in disp.get_POSition()][2:] == [800, 600], 'POSition ' + str(disp.get_POSition()))

# A client of its own advises an EVENts instance, triggers from the bus and
# hears the sweep go by; it then leaves the bus.
events_client = r'''
import socket, sys, time
import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
NAME = 'org.vorm.VORM'
bus = dbus.SessionBus()
scpi = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI'), 'org.vorm.VORM.ISCPI')
path = str(scpi.get_EVENts())
heard = []
bus.add_signal_receiver(lambda *a, **k: heard.append(str(k['member'])),
                        dbus_interface='org.vorm.VORM.ISCPI_EVENtsEvents', path=path,
                        member_keyword='member')
point = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.ConnectionPoint')
events = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.ISCPI_EVENts')
init = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/INITiate1'),
                      'org.vorm.VORM.ISCPI_INITiate')
ieee = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/IEEE4882'),
                      'org.vorm.VORM.ISCPI_IEEE4882')
def pump(until, seconds):
    ctx = GLib.MainContext.default()
    end = time.time() + seconds
    while not until() and time.time() < end:
        ctx.iteration(False)
        time.sleep(0.01)
    return until()
def scpi_command(text):
    with socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10) as s:
        s.sendall(text.encode() + b'\n*OPC?\n')
        s.recv(100)
cookie = int(point.Advise())
scpi_command('TRIG:SOUR BUS')
init.put_CONTinuous(True)
pump(lambda: False, 1.5)
del heard[:]
events.put_STATe(True)
pump(lambda: len(heard) >= 2, 10)
print('switched on:', heard)
if heard[:2] != ['WAIT', 'CONNect']:
    sys.exit(1)
del heard[:]
ieee.TRG()
pump(lambda: len(heard) >= 3, 20)
print('one trigger:', heard)
if heard[:3] != ['MEASure', 'HOLD', 'WAIT']:
    sys.exit(1)
point.Unadvise(cookie)
scpi_command('TRIG:SOUR INT')
'''
r = subprocess.run([sys.executable, '-c', events_client, str(port)], capture_output=True,
                   text=True, timeout=120)
check(r.returncode == 0, 'events of one triggered sweep: ' + r.stdout + r.stderr)
mine = dbus.Interface(bus.get_object(NAME, str(scpi.get_EVENts())), 'org.vorm.VORM.ISCPI_EVENts')
check(wait_until('off', lambda: not bool(mine.get_STATe()), 15),
      'the events stop with the client that switched them on')

# Demo lock: the program restarts out of demo mode; the successor takes the
# name and serves new objects.
before = owner()
app.DemoLock()
check(wait_until('successor', lambda: owner() not in (None, before), 60), 'successor owns the name')
factory = bus.get_object(NAME, '/org/vorm/VORM')
path = factory.CreateObject('VORM.Application', dbus_interface='org.vorm.VORM.ClassFactory', timeout=120)
app = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.IVORM')
check(not bool(app.get_Demo()), 'out of demo mode after the lock')
obj = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.Object')
obj.Release()
check(wait_until('exit', lambda: owner() is None, 15), 'ends after the release')
print('done')
)";

// Started by a call, the program ends on its own once the client's object
// is gone, even when nothing can be saved any more: nobody is there to
// click a box, so the failures go to standard error and the name is freed.
const char *UnwritableHomeScript = R"(
import atexit, os, signal, subprocess, sys, time
import dbus

vorm, home = sys.argv[1], sys.argv[2]
NAME = 'org.vorm.VORM'
r = subprocess.run([vorm, '/REGSERVER'], capture_output=True, text=True)
assert r.returncode == 0, r.stderr
bus = dbus.SessionBus()
factory = bus.get_object(NAME, '/org/vorm/VORM')
path = factory.CreateObject('VORM.Application', dbus_interface='org.vorm.VORM.ClassFactory',
                            timeout=120)
daemon = bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
pid = int(daemon.GetConnectionUnixProcessID(NAME, dbus_interface='org.freedesktop.DBus'))
# A program that failed to end is not left behind.
atexit.register(lambda: bus.name_has_owner(NAME) and os.kill(pid, signal.SIGKILL))
# The home folder becomes a file: every save at the end fails, for root too.
os.rename(os.path.join(home, 'VORM'), os.path.join(home, 'away'))
open(os.path.join(home, 'VORM'), 'w').close()
dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.Object').Release()
end = time.time() + 120
while bus.name_has_owner(NAME) and time.time() < end:
    time.sleep(0.1)
assert not bus.name_has_owner(NAME), 'the program keeps its name'
print('done')
)";

} // namespace

// The socket port has to be in Setup.dat before the first start: a probe bound to port 0 lets the
// system pick a free number, which is written there and later passed to the events client. The
// gdbus call leaves the bus as soon as it is answered, so the name must become free without a
// Release. Limits are checked from both sides: a marker COUNt of 2147483647 reads back as 15, and
// after COUNt 0 reading X must raise an error. In the same way, the refused limit table has to
// leave the six values written before it.
TEST(AutomationBusProgram, AScriptStartsDrivesRestartsAndEndsTheProgram)
{
    // In the events client the list of heard signals is emptied before each phase, so the
    // trigger's MEASure, HOLD, WAIT are not mixed with the earlier WAIT, CONNect. It leaves STATe
    // on when it exits, because the script then polls for the program to switch it off. For the
    // demo lock the old owner is noted first, and the wait accepts neither None nor that owner,
    // since the name may be free for a moment between the two processes. Proxies made by
    // get_object stay bound to the connection that owned the name then, so factory and object are
    // fetched again afterwards.
    RunProgramScript(Script);
}

// The folder is swapped for a file after CreateObject has returned, so the program starts with a
// usable home and loses it while running. Taking away write permission would not do, because root
// ignores permission bits, whereas no path can lead through a plain file. The script stays on the
// bus to the end, so it is the Release call and not a vanished client that lets the program go.
// The process id is read while the name still has an owner, as the bus could not answer
// afterwards, and it serves the SIGKILL at exit if the name is still held.
TEST(AutomationBusProgram, ItsTimedEndWritesWhatCouldNotBeSavedAndFreesTheName)
{
    // The script itself asserts no more than that registration works and that the name is free
    // within 120 s. It does not look at what the program wrote about its failed saves, so that
    // half of the test rests on this text, which has to outlive the call below.
    QString log;
    // Unlike the first test, this one passes a place for the log, because the messages are the
    // subject here. A failed assert in the script raises an uncaught exception, which ends Python
    // with a non-zero status. The program has up to 120 s to end after the Release, so a run can
    // take that long before it fails.
    RunProgramScript(UnwritableHomeScript, &log);
    // One message stands for the failed saves and is matched by its beginning, colon and space
    // included. What follows the colon can therefore change without breaking the test, while a new
    // wording of the prefix needs a change here too. On a mismatch the whole log is printed.
    EXPECT_TRUE(log.contains(QStringLiteral("Remote settings: "))) << log.toStdString();
}
