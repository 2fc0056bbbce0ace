// The MMEMory branch of the automation tree on the running program in demo,
// with a home folder of its own: every kind of file stored and loaded back,
// the names the resolver completes or refuses, failures that reach the
// client, and file copies that never leave a half-written destination.

#include "AutoCalls.h"
#include "AutomationProgram.h"
#include "AutomationTwin.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PythonOracle.h"
#include "Range.h"
#include "RangeViewFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

TAutoValue FileText(const QString &text)
{
    return TAutoValue::Text(text);
}

// Gives back the result code alone. Where the text of the error matters, the tests call Put
// themselves and read its description.
HRESULT PutName(const TAutoRef &node, const char *member, const QString &name)
{
    return Put(node, member, FileText(name)).Hr;
}

// An indexed property takes its index first and the new value last, so the arguments are built by
// hand in that order.
HRESULT PutIndexed(const TAutoRef &node, const char *member, int index, const QString &name)
{
    return Invoke(*node.Get(), QString::fromLatin1(member), TAutoKind::Put,
                  {TAutoValue::I4(index), FileText(name)})
        .Hr;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Tests that need to
// tell these apart ask QFileInfo.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing folders on the way are made first. A short write counts as failure, and the file is
// closed on return, so its bytes are there for the program's next call.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The code behind "File name not found". The tests expect it for a missing file and also for a
// name that leads out of the home folder.
const HRESULT NotFound = AutoResult::FromCode(256);
// The code for a file that was found but could not be used, and for an operation that failed on
// the way.
const HRESULT ExecutionError = AutoResult::FromCode(200);

class AutomationFiles : public TAutomationProgramTest
{
protected:
    // The base goes first because Root and AutomationHost are used right after it. If a node is
    // missing, the ASSERT ends SetUp before Twin is made, and googletest skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        TAutomationProgramTest::SetUp();
        Mmem = Child(Root, "MMEMory");
        Load = Child(Mmem, "LOAD");
        Store = Child(Mmem, "STORe");
        ASSERT_TRUE(Mmem && Load && Store);
        // The twin answers SCPI text queries on the same host, so a test can set a value through
        // the tree and read it back the other way.
        Twin = std::make_unique<TAutomationTwin>(*AutomationHost);
    }
    void TearDown() override
    {
        // The twin was built on the host and the nodes were reached from Root, so both are let go
        // before the base takes its part down. Resetting an empty twin does no harm.
        Twin.reset();
        Mmem = Load = Store = TAutoRef();
        TAutomationProgramTest::TearDown();
    }

    // These three look the object up on each call. Use them afresh after a state load instead of
    // keeping a reference from before it.
    TRange &Range0() { return *Form->GetView(0)->GetRange(); }
    TCalibr &Cal0() { return *Form->GetView(0)->GetCalibration(); }
    TMeasureList &Traces0() { return *Form->GetView(0)->MeasureList; }

    // A full one-port correction from identity terms written as
    // coefficients.
    void InstallCalibration()
    {
        TCalibr &cal = Cal0();
        cal.SetCoefficientMethod(0, 4);
        // One record for each sweep point, sized before the loop writes by index. Each record also
        // takes the frequency of its point.
        cal.Coefficients.resize(static_cast<std::size_t>(Range0().PointCount()));
        for (int i = 0; i < Range0().PointCount(); ++i) {
            ExItems &rec = cal.Coefficients[static_cast<std::size_t>(i)];
            rec.Frequency = Range0().Point(i)->Frequency;
            // Near to an ideal 1, 0 and 0 but not equal to them, so the correction is not a plain
            // identity.
            rec.Terms[0][0] = {0.9, 0.1};
            rec.Terms[1][0] = {0.01, 0};
            rec.Terms[2][0] = {0.02, 0};
        }
        // All three terms are marked as supplied before ApplyCoefficients is called, and the type
        // is checked after it. An ASSERT here leaves only this helper; the calling test goes on.
        cal.CoefficientSupplied[csER] = cal.CoefficientSupplied[csED] =
            cal.CoefficientSupplied[csES] = true;
        cal.ApplyCoefficients();
        ASSERT_EQ(cal.CorrType[0], 4);
    }

    TAutoRef Mmem, Load, Store;
    std::unique_ptr<TAutomationTwin> Twin;
};

} // namespace

// Each kind lands in its folder with its extension and loads back.
TEST_F(AutomationFiles, EveryKindStoresAndLoadsBack)
{
    // A calibration without points is refused by the store, as the "empty" case of
    // FailuresReachTheClient shows, so one is installed before the table runs.
    InstallCalibration();
    const struct {
        const char *Store, *Load;
        int Kit; // 0: the member takes the name alone
        const char *Name;
        // Where the name must land. A bare "cal1" gets the folder and extension of its kind,
        // "cal1.bin" keeps its own extension, and "sub/cal2" has a folder already, so it is taken
        // from Home and not from State.
        const char *File;
    } kinds[] = {
        {"STATe", "STATe", 0, "s1", "State/s1.cfg"},
        {"CALibration", "CALibration", 0, "cal1", "State/cal1.cal"},
        {"CALibration", "CALibration", 0, "cal1.bin", "State/cal1.bin"},
        {"CALibration", "CALibration", 0, "sub/cal2", "sub/cal2.cal"},
        {"CKIT", "CKIT", 1, "k1", "CalKit/k1.ckd"},
        {"LIMit", "LIMit", 0, "l1", "Limit/l1.lim"},
        {"RLIMit", "RLIMit", 0, "r1", "Limit/r1.rlm"},
        {"SEGMent", "SEGMent", 0, "g1", "Segment/g1.seg"},
    };
    QDir().mkpath(Home + QStringLiteral("sub"));
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Name);
        const QString name = QString::fromLatin1(k.Name);
        const QString file = Home + QString::fromLatin1(k.File);
        const HRESULT stored =
            k.Kit ? PutIndexed(Store, k.Store, k.Kit, name) : PutName(Store, k.Store, name);
        // An ASSERT, since loading back would say nothing if the file had not been stored.
        ASSERT_EQ(stored, AutoResult::Ok);
        ASSERT_TRUE(QFileInfo(file).isFile());
        const HRESULT loaded =
            k.Kit ? PutIndexed(Load, k.Load, k.Kit, name) : PutName(Load, k.Load, name);
        EXPECT_EQ(loaded, AutoResult::Ok);
    }
    // The calibration read back is in force.
    Cal0().Clear();
    // The correction was cleared just before, so the type 4 checked next can only come from the
    // file. The neighbour cal1.bin does not disturb the bare name.
    ASSERT_EQ(PutName(Load, "CALibration", QStringLiteral("cal1")), AutoResult::Ok);
    EXPECT_EQ(Cal0().CorrType[0], 4);

    // A state recalled by name brings its stimulus back.
    const double start = Range0().MinFrequency;
    // Moves the start away from the stored value; otherwise a recall that did nothing would pass
    // too.
    Range0().SetStartFrequency(start + 100);
    ASSERT_EQ(PutName(Load, "STATe", QStringLiteral("s1")), AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Form->GetView(0)->GetRange()->MinFrequency, start);

    // The CSV file of the active trace: one line per point.
    ASSERT_EQ(PutName(Store, "FDATa", QStringLiteral("d1")), AutoResult::Ok);
    // Trimming takes off the last line end. Without it, split would add an empty element: 3 lines
    // would count as 4. The match with the point count also means the file has no heading line.
    const QList<QByteArray> lines =
        FileBytes(Home + QStringLiteral("CSV/d1.csv")).trimmed().split('\n');
    EXPECT_EQ(lines.size(), Form->GetView(0)->GetRange()->PointCount());

    // A screenshot named .png is a PNG image.
    ASSERT_EQ(PutName(Store, "IMAGe", QStringLiteral("shot.png")), AutoResult::Ok);
    // QImage is null for a file that is missing or cannot be decoded, so one check covers both.
    QImage shot(Home + QStringLiteral("Image/shot.png"));
    EXPECT_FALSE(shot.isNull());

    // Kits exist 1..count only.
    const int kits = CalKitsModule->Kits->Count();
    // The two numbers just outside the range, 0 and one past the last kit. The load asks for k1,
    // which exists by now, so its refusal is about the number and not the file.
    for (int bad : {0, kits + 1}) {
        EXPECT_EQ(PutIndexed(Store, "CKIT", bad, QStringLiteral("k2")), AutoResult::FromCode(114));
        EXPECT_EQ(PutIndexed(Load, "CKIT", bad, QStringLiteral("k1")), AutoResult::FromCode(114));
    }
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("CalKit/k2.ckd")));
    // Load comes first, before this test has stored anything named "x", and still answers Ok.
    for (const TAutoRef &node : {Load, Store})
        EXPECT_EQ(PutIndexed(node, "PLOSs", 7, QStringLiteral("x")), AutoResult::Ok);
}

// What cannot be done reaches the client; nothing outside the home folder
// is touched.
TEST_F(AutomationFiles, FailuresReachTheClient)
{
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("State/bad.cal"), QByteArray(300, 'x')));
    // Files of no kit or segment table: read as empty, they would wipe them.
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("Segment/junk.seg"), "[Other]\nA=1\n"));
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("CalKit/junk.ckd"), "[Other]\nA=1\n"));
    // Bad files give ExecutionError, and names that are missing or lead outside give NotFound.
    // Node points to the fixture's own reference, so one table serves both the load and the store
    // side.
    const struct {
        const TAutoRef *Node;
        const char *Member;
        const char *Name;
        HRESULT Hr;
    } cases[] = {
        {&Load, "STATe", "nope", NotFound},
        {&Load, "CALibration", "nope", NotFound},
        {&Load, "LIMit", "nope", NotFound},
        {&Load, "RLIMit", "nope", NotFound},
        {&Load, "SEGMent", "nope", NotFound},
        {&Load, "CALibration", "bad", ExecutionError},
        {&Load, "SEGMent", "junk", ExecutionError},
        {&Load, "STATe", "../x", NotFound},
        {&Load, "STATe", "/etc/passwd", NotFound},
        {&Store, "STATe", "../x", NotFound},
        {&Store, "LIMit", "/tmp/l1", NotFound},
        // No calibration points: nothing written.
        {&Store, "CALibration", "empty", ExecutionError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Member << ' ' << c.Name);
        EXPECT_EQ(PutName(*c.Node, c.Member, QString::fromLatin1(c.Name)), c.Hr);
    }
    // Kept to compare after the refused load: the kit in the program must still have its name.
    const QString label = CalKitsModule->Kits->Kit(0)->Name;
    EXPECT_EQ(PutIndexed(Load, "CKIT", 1, QStringLiteral("junk")), ExecutionError);
    EXPECT_EQ(CalKitsModule->Kits->Kit(0)->Name, label);
    // The description names the file the program looked for, with folder and extension added, and
    // not the bare "nope" the client sent.
    EXPECT_EQ(Put(Load, "STATe", FileText(QStringLiteral("nope"))).Error().Description,
              QStringLiteral("File name not found;State/nope.cfg: No such file or directory"));
    EXPECT_EQ(Put(Store, "STYPe", FileText(QStringLiteral("x"))).Error().Description,
              QStringLiteral("Data type error"));
    // A refused store must not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("State/empty.cal")));
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("State")).isDir());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Home).dir().path() + QStringLiteral("/x.cfg")));
    EXPECT_EQ(Put(Child(Load, "SNP"), "DATA", FileText(QStringLiteral("nope.s1p"))).Hr, NotFound);
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("Touchstone/junk.s1p"), "not touchstone\n"));
    // The file is there this time, so the answer changes from NotFound to ExecutionError.
    EXPECT_EQ(Put(Child(Load, "SNP"), "DATA", FileText(QStringLiteral("junk.s1p"))).Hr,
              ExecutionError);
}

TEST_F(AutomationFiles, FilesAreCopiedDeletedAndFoldersMade)
{
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("a.txt"), "alpha"));
    const auto copy = [&](const char *from, const char *to) {
        return Invoke(*Mmem.Get(), QStringLiteral("COPY"), TAutoKind::Method,
                      {FileText(QString::fromLatin1(from)), FileText(QString::fromLatin1(to))})
            .Hr;
    };
    const auto remove = [&](const QString &name) {
        return Invoke(*Mmem.Get(), QStringLiteral("DELete"), TAutoKind::Method, {FileText(name)})
            .Hr;
    };
    // Bare and relative names are in the home folder, never the current one.
    ASSERT_EQ(copy("a.txt", "b.txt"), AutoResult::Ok);
    EXPECT_EQ(FileBytes(Home + QStringLiteral("b.txt")), "alpha");
    ASSERT_EQ(PutName(Mmem, "MDIRectory", QStringLiteral("sub")), AutoResult::Ok);
    // The same folder a second time: one that already exists is no error.
    ASSERT_EQ(PutName(Mmem, "MDIRectory", QStringLiteral("sub")), AutoResult::Ok);
    ASSERT_EQ(copy("a.txt", "sub/c.txt"), AutoResult::Ok);
    EXPECT_EQ(FileBytes(Home + QStringLiteral("sub/c.txt")), "alpha");
    // Only the last folder of a path is made. As "no" does not exist, the call fails, and the next
    // check sees that "no" was not created on the way.
    EXPECT_EQ(PutName(Mmem, "MDIRectory", QStringLiteral("no/such")), ExecutionError);
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("no")));

    // Each row has one fault: a source that is missing, a destination above the home folder, a
    // source outside it, and a folder as the source. None may leave a d.txt.
    const struct {
        const char *From, *To;
        HRESULT Hr;
    } copies[] = {{"missing.txt", "d.txt", NotFound},
                  {"a.txt", "../d.txt", NotFound},
                  {"/etc/passwd", "d.txt", NotFound},
                  {"sub", "d.txt", NotFound}};
    for (const auto &c : copies)
        EXPECT_EQ(copy(c.From, c.To), c.Hr) << c.From << ' ' << c.To;
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("d.txt")));

    // A copy cut short by the file-size limit keeps the old destination.
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("big.bin"), QByteArray(200000, 'z')));
    ASSERT_TRUE(WriteBytes(Home + QStringLiteral("old.bin"), "old"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, and the copy can report it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. The 200000 bytes of
    // big.bin do not fit in 100000, so the copy breaks off partway.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is back, because the limit holds for the
    // whole process and not for the copy alone.
    const HRESULT cut = copy("big.bin", "old.bin");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so there is no moment with the low limit and the default signal
    // action together.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(cut, ExecutionError);
    EXPECT_EQ(FileBytes(Home + QStringLiteral("old.bin")), "old");

    // Only regular files are deleted.
    ASSERT_EQ(::mkfifo((Home + QStringLiteral("fifo")).toLocal8Bit().constData(), 0600), 0);
    // Something exists under this name, but it is no regular file, so it is answered like a
    // missing one and stays. The folder "sub" is treated the same way.
    EXPECT_EQ(remove(QStringLiteral("fifo")), NotFound);
    EXPECT_TRUE(QFileInfo::exists(Home + QStringLiteral("fifo")));
    EXPECT_EQ(remove(QStringLiteral("sub")), NotFound);
    EXPECT_EQ(remove(QStringLiteral("missing.txt")), NotFound);
    ASSERT_EQ(remove(QStringLiteral("b.txt")), AutoResult::Ok);
    EXPECT_FALSE(QFileInfo::exists(Home + QStringLiteral("b.txt")));
}

// Touchstone files: written by the selected type and format, read by
// scikit-rf, loaded into the channel and as a trace's memory.
TEST_F(AutomationFiles, TouchstoneFilesAndOptions)
{
    const TAutoRef snp = Child(Store, "SNP");
    const TAutoRef type = Child(snp, "TYPE");
    ASSERT_TRUE(snp && type);
    // A whole keyword in any case; another word is refused and changes
    // nothing.
    const struct {
        const char *Set;
        HRESULT Hr;
        // What reads back after the row. The rows build on each other: "MAG" is refused, so the
        // "MA" of the row before it must still stand.
        const char *After;
    } formats[] = {{"ma", AutoResult::Ok, "MA"},
                   {"MAG", AutoResult::FromCode(104), "MA"},
                   {"db", AutoResult::Ok, "DB"},
                   {"R", AutoResult::FromCode(104), "DB"},
                   {"RI", AutoResult::Ok, "RI"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.Set);
        ASSERT_EQ(Put(snp, "FORMat", FileText(QString::fromLatin1(f.Set))).Hr, f.Hr);
        EXPECT_EQ(Get(snp, "FORMat").Value.AsText(), f.After);
        EXPECT_EQ(Twin->Query("MMEM:STOR:SNP:FORM?"), f.After);
    }
    // Port 2 is refused for a one-port file and the selection stays at port 1.
    EXPECT_EQ(Put(type, "S1P", TAutoValue::I4(2)).Hr, AutoResult::FromCode(222));
    EXPECT_EQ(Get(type, "S1P").Value.AsI4(), 1);
    ASSERT_EQ(Put(type, "S2P", TAutoValue::I4(0)).Hr, AutoResult::Ok);
    // After S2P is selected, S1P answers 2, and S2P answers the port pair 1 and 2. Selecting S1P
    // again below brings the answer back to 1.
    EXPECT_EQ(Get(type, "S1P").Value.AsI4(), 2);
    EXPECT_EQ(Twin->Query("MMEM:STOR:SNP:TYPE:S1P?"), "2");
    const TAutoCallResult ports = Get(type, "S2P");
    ASSERT_EQ(ports.Value.Type(), TAutoType::Array);
    EXPECT_EQ(ports.Value.AsArray().Reals, (std::vector<double>{1.0, 2.0}));
    // Back to one port before storing, since the selected type decides the extension: "t1" becomes
    // t1.s1p.
    ASSERT_EQ(Put(type, "S1P", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(type, "S1P").Value.AsI4(), 1);

    ASSERT_EQ(PutName(snp, "DATA", QStringLiteral("t1")), AutoResult::Ok);
    const QString file = Home + QStringLiteral("Touchstone/t1.s1p");
    ASSERT_TRUE(QFileInfo(file).isFile());
    // This check depends on a Python that has scikit-rf; without it the rest of the test still
    // runs.
    if (PythonImports(QStringLiteral("skrf"))) {
        QProcess p;
        // The path goes in as an argument, not inside the program text, so it needs no quoting.
        // The output is the number of points and of ports, "POINTS 201 1" for a sweep of 201
        // points.
        p.start(OraclePython, {QStringLiteral("-c"),
                               QStringLiteral("import sys, skrf\nn = skrf.Network(sys.argv[1])\n"
                                              "print('POINTS', n.s.shape[0], n.s.shape[1])\n"),
                               file});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_TRUE(QString::fromLatin1(p.readAllStandardOutput())
                        .contains(QStringLiteral("POINTS %1 1").arg(Range0().PointCount())))
            << p.readAllStandardError().toStdString();
    }
    const TAutoRef loadSnp = Child(Load, "SNP");
    EXPECT_EQ(PutName(loadSnp, "DATA", QStringLiteral("t1.s1p")), AutoResult::Ok);

    // Memory traces: the trace is one of the active channel's.
    ASSERT_EQ(Twin->Query("CALC1:PAR:COUN 2"), "");
    ASSERT_EQ(Traces0().Count(), 2);
    // With two traces, 0 and 3 are the nearest numbers outside the range.
    for (int bad : {0, 3})
        EXPECT_EQ(Get(loadSnp, "TRACe", {TAutoValue::I4(bad)}).Hr, AutoResult::FromCode(202));
    const TAutoRef second = Child(loadSnp, "TRACe", {TAutoValue::I4(2)});
    ASSERT_TRUE(second);
    ASSERT_EQ(PutName(second, "MEMory", QStringLiteral("t1.s1p")), AutoResult::Ok);
    // Trace 2 on the bus is item 1 in the list. The other trace must have gained no memory.
    EXPECT_EQ(Traces0().GetItem(1)->Memories->Count(), 1);
    EXPECT_EQ(Traces0().GetItem(0)->Memories->Count(), 0);
    EXPECT_EQ(PutName(second, "MEMory", QStringLiteral("nope.s1p")), NotFound);
    // The trace is gone: refused like an index out of range.
    ASSERT_EQ(Twin->Query("CALC1:PAR:COUN 1"), "");
    // The node was taken while trace 2 existed and is still held, so the trace has to be looked
    // for at the time of the call.
    EXPECT_EQ(PutName(second, "MEMory", QStringLiteral("t1.s1p")), AutoResult::FromCode(202));
}

TEST_F(AutomationFiles, SaveTypeAndChannelSlots)
{
    // Case does not matter, and the long form "STATE" reads back as "STAT". "cdstx" shows that a
    // word which only begins with a keyword is refused. After a refusal the choice of the row
    // before stays.
    const struct {
        const char *Set;
        HRESULT Hr;
        const char *After;
    } types[] = {{"cdst", AutoResult::Ok, "CDST"},
                 {"xyz", AutoResult::FromCode(104), "CDST"},
                 {"cdstx", AutoResult::FromCode(104), "CDST"},
                 {"STATE", AutoResult::Ok, "STAT"},
                 {"dst", AutoResult::Ok, "DST"}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.Set);
        EXPECT_EQ(PutName(Store, "STYPe", QString::fromLatin1(t.Set)), t.Hr);
        EXPECT_EQ(Get(Store, "STYPe").Value.AsText(), t.After);
        EXPECT_EQ(Twin->Query("MMEM:STOR:STYP?"), t.After);
    }

    const TAutoRef slotNode = Child(Store, "CHANnel");
    const TAutoRef recall = Child(Load, "CHANnel");
    const double start = Range0().MinFrequency;
    // Stored as "a" and recalled below as "A": the letter of the slot may be in either case.
    ASSERT_EQ(PutName(slotNode, "STATe", QStringLiteral("a")), AutoResult::Ok);
    // A slot that is none of A..D is refused: nothing stored or recalled.
    EXPECT_EQ(PutName(slotNode, "STATe", QStringLiteral("E")), AutoResult::FromCode(104));
    EXPECT_EQ(PutName(recall, "STATe", QStringLiteral("E")), AutoResult::FromCode(104));
    // Moved after the refused calls and before the good recall, so the return to the old start
    // shows that slot A held it.
    Range0().SetStartFrequency(start + 100);
    ASSERT_EQ(PutName(recall, "STATe", QStringLiteral("A")), AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Form->GetView(0)->GetRange()->MinFrequency, start);
    EXPECT_EQ(Call(slotNode, "CLEar").Hr, AutoResult::Ok);
}
