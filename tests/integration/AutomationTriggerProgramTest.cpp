// A script drives the built program over a session bus of its own: a
// single bus trigger is answered once its sweep has ended while a second
// client is served meanwhile, and the program, told to terminate, answers
// the call first and then ends normally.

#include "ProgramScript.h"

#include <gtest/gtest.h>

namespace
{

// A Python script starts the program with /Automation as its own child process instead of letting
// the bus start it, so that it can read the exit code at the end. It lengthens the sweep over the
// SCPI socket, selects the BUS source and lets a separate gdbus process make the blocking SINGle
// call. Meanwhile the script's own connection polls the trigger state through WAIT, MEAS and HOLD,
// and finally calls TERMinate. The steps depend on each other: SINGle is fired once WAIT has been
// seen, and the status is read once MEAS has been seen.
const char *TriggerScript = R"(
import os, socket, subprocess, sys, time
import dbus

vorm, home = sys.argv[1], sys.argv[2]
NAME = 'org.vorm.VORM'

def check(cond, what):
    if not cond:
        print('FAILED:', what)
        sys.exit(1)
    print('ok:', what)

def wait_until(test, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if test():
            return True
        time.sleep(0.05)
    return False

# The SCPI socket makes the sweep long enough to be caught while it runs.
with socket.socket() as probe:
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
with open(os.path.join(home, 'VORM', 'System', 'Setup.dat'), 'ab') as f:
    f.write(('[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%d\r\n' % port).encode())

bus = dbus.SessionBus()
daemon = bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
def owner():
    try:
        return daemon.GetNameOwner(NAME, dbus_interface='org.freedesktop.DBus')
    except dbus.DBusException:
        return None

program = subprocess.Popen([vorm, '/Automation'])
try:
    check(wait_until(lambda: owner() is not None, 120), 'the program owns the name')
    factory = bus.get_object(NAME, '/org/vorm/VORM')
    path = factory.CreateObject('VORM.Application', dbus_interface='org.vorm.VORM.ClassFactory',
                                timeout=120)
    app = dbus.Interface(bus.get_object(NAME, path), 'org.vorm.VORM.IVORM')
    check(wait_until(lambda: bool(app.get_Ready()), 60), 'Ready')

    def scpi(text):
        with socket.create_connection(('127.0.0.1', port), timeout=30) as s:
            s.sendall(text.encode() + b'\n*OPC?\n')
            s.recv(100)
    scpi('SENS1:SWE:POIN 100001')

    SEQ = '/org/vorm/VORM/SCPI/TRIGger/SEQuence'
    seq = dbus.Interface(bus.get_object(NAME, SEQ), 'org.vorm.VORM.ISCPI_TRIGger_SEQuence')
    init = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/INITiate1'),
                          'org.vorm.VORM.ISCPI_INITiate')
    init.put_CONTinuous(False)
    seq.put_SOURce('BUS')
    check(wait_until(lambda: seq.get_STATe() == 'WAIT', 30), 'BUS source waits for its trigger')

    # A second client fires the single trigger and waits for its answer.
    single = subprocess.Popen(['gdbus', 'call', '--session', '--timeout', '300', '--dest', NAME,
                               '--object-path', SEQ, '--method',
                               'org.vorm.VORM.ISCPI_TRIGger_SEQuence.SINGle'],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(wait_until(lambda: seq.get_STATe() == 'MEAS', 60), 'the sweep runs')
    oper = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/STATus/OPERation'),
                          'org.vorm.VORM.ISCPI_STATus_OPERation')
    condition = int(oper.get_CONDition())
    check(single.poll() is None, 'a status read is answered while SINGle waits')
    check(condition & 16 == 16, 'the operation condition shows the measurement')
    out, err = single.communicate(timeout=300)
    check(single.returncode == 0, 'SINGle answered: ' + out + err)
    check(seq.get_STATe() == 'HOLD', 'the sweep has ended in HOLD')

    system = dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/SYSTem'),
                            'org.vorm.VORM.ISCPI_SYSTem')
    system.TERMinate()
    check(True, 'TERMinate answered')
    check(program.wait(timeout=120) == 0, 'the program ended with 0')
finally:
    if program.poll() is None:
        program.terminate()
        program.wait(timeout=30)
print('done')
)";

} // namespace

// The sweep gets 100001 points so that the polling, every 0.05 s, can catch it in MEAS. The
// condition is read before single.poll(), so a result of None proves that the read was answered
// while SINGle was still open. In Python, & binds tighter than ==, so the check tests one bit: a
// condition of 48 gives 48 & 16 = 16 and passes.
TEST(AutomationTriggerProgram, SingleAnswersAfterItsSweepAndTerminateAnswersBeforeTheEnd)
{
    // TERMinate has to return normally, since a lost answer would raise an exception before the
    // wait for exit code 0. A failed check leaves through SystemExit, which still runs the finally
    // block, so the child process is not left behind.
    RunProgramScript(TriggerScript);
}
