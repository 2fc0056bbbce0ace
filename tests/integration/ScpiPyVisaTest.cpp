// A test program drives the demo instrument over the SCPI socket server with
// PyVISA and its pure-Python backend, as it would any instrument: set-up,
// a bus-triggered single sweep waited for with *OPC?, and the frequency and
// point data in ASCII and in the three binary forms.

#include "DemoScannerHost.h"
#include "DeviceFunctions.h"
#include "Gpib.h"
#include "ScpiFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

// The demo host whose channel changes rebuild and restart the sweep, as the
// channel window does.
class TServedDemo : public TDemoScanner
{
public:
    TServedDemo() : TDemoScanner(201)
    {
        Channel->OnChange = [this](void *) {
            S->Stop();
            S->RebuildScanList();
            if (S->TriggerMode != TriggerHold)
                S->Start(0);
        };
    }
    ~TServedDemo() override { Channel->OnChange = nullptr; }
    std::string Identification() const override { return "VORM,Demo,0,1.0"; }
};

const char *VisaScript = R"(
import sys, pyvisa
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP0::127.0.0.1::%s::SOCKET' % sys.argv[1])
inst.read_termination = '\n'
inst.write_termination = '\n'
inst.timeout = 60000
print(inst.query('*IDN?'))
inst.write('SENS1:FREQ:STAR 100 MHZ;STOP 200E6;:SENS1:SWE:POIN 51;:SENS1:BAND 1000')
print(inst.query('SENS1:FREQ:STAR?;STOP?;:SENS1:SWE:POIN?;:SENS1:BAND?'))
inst.write('TRIG:SOUR BUS;:INIT:CONT ON;:TRIG:WAIT WAIT')
inst.write('TRIG:SING')
print(inst.query('*OPC?'))
forms = []
f = inst.query_ascii_values('SENS1:FREQ:DATA?')
s = inst.query_ascii_values('SENS1:DATA:CORR? S11')
forms.append(('ASC', f, s))
for fmt, order, kind, big in (('REAL', 'NORM', 'd', True), ('REAL', 'SWAP', 'd', False),
                              ('REAL32', 'SWAP', 'f', False), ('REAL32', 'NORM', 'f', True)):
    inst.write('FORM:DATA %s;:FORM:BORD %s' % (fmt, order))
    f = inst.query_binary_values('SENS1:FREQ:DATA?', datatype=kind, is_big_endian=big)
    s = inst.query_binary_values('SENS1:DATA:CORR? S11', datatype=kind, is_big_endian=big)
    forms.append((fmt + order, f, s))
print(inst.query('SYST:ERR?'))
for name, f, s in forms:
    print(name, len(f), len(s), ' '.join(repr(v) for v in f + s))
inst.close()
)";

} // namespace

TEST(ScpiPyVisa, SweepAndDataInEveryForm)
{
    TServedDemo demo;
    ASSERT_TRUE(demo.S->IsConnected());
    TGPIB gpib;
    gpib.SetHost(&demo);
    gpib.CreateStatusRegisters(demo.S);
    gpib.SetSocketPort(FreePort());
    gpib.SetEnabled(true);
    ASSERT_TRUE(gpib.GetEnabled());

    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromUtf8(VisaScript), QString::number(gpib.SocketPort())});
    QElapsedTimer t;
    t.start();
    while (python.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        python.waitForFinished(1);
    }
    demo.S->SetTriggerMode(TriggerHold);
    gpib.SetEnabled(false);
    gpib.DestroyStatusRegisters();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    std::istringstream out(python.readAllStandardOutput().toStdString());
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "VORM,Demo,0,1.0");
    std::getline(out, line);
    EXPECT_EQ(line, "+1.000000000E+08;+2.000000000E+08;51;+1.000000000E+03");
    std::getline(out, line);
    EXPECT_EQ(line, "1");
    std::getline(out, line);
    EXPECT_EQ(line, "0,\"No error\"");

    // Every form carries the point list's frequencies and corrected S11: the
    // doubles exactly, the ASCII form to its ten digits, REAL32 to a float's.
    const TRange &r = *demo.Channel;
    ASSERT_EQ(r.PointCount(), 51);
    int forms = 0;
    while (std::getline(out, line)) {
        std::istringstream in(line);
        std::string name;
        std::size_t nf = 0, ns = 0;
        in >> name >> nf >> ns;
        ASSERT_EQ(nf, 51u) << name;
        ASSERT_EQ(ns, 102u) << name;
        const double tolerance = name == "ASC" ? 1e-9 : name.rfind("REAL32", 0) == 0 ? 1e-6 : 0;
        for (int i = 0; i < 51; ++i) {
            double v = 0;
            in >> v;
            const double want = r.Point(i)->Frequency * 1e6;
            EXPECT_NEAR(v, want, want * tolerance) << name << " frequency " << i;
        }
        for (int i = 0; i < 51; ++i) {
            double re = 0, im = 0;
            in >> re >> im;
            const TComplex want = r.Point(i)->Corrected[0][0];
            EXPECT_NEAR(re, want.Re, std::max(tolerance, 1e-300)) << name << " point " << i;
            EXPECT_NEAR(im, want.Im, std::max(tolerance, 1e-300)) << name << " point " << i;
            // The demo recording is a reflection measurement: a passive one.
            EXPECT_LT(std::hypot(re, im), 1.2) << name << " point " << i;
        }
        ++forms;
    }
    EXPECT_EQ(forms, 5);
    EXPECT_DOUBLE_EQ(r.Point(0)->Frequency, 100.0);
    EXPECT_DOUBLE_EQ(r.Point(50)->Frequency, 200.0);
}
