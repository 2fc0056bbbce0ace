// Four channel windows on a demo instrument record a Single sweep: each
// window writes one ".s1p" file of its channel, and scikit-rf reads each
// file back as that channel's S11 at its frequencies.

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "DisplayServices.h"
#include "HomeFolder.h"
#include "PythonOracle.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

// One line per point: the frequency in Hz, the real and imaginary part of
// S11.
QStringList ReadS11(const QString &file)
{
    // The assert accepts one-port files and nothing else. %r prints each float with enough digits
    // to read back the same double, so the text between the two processes costs no precision.
    const QString script =
        QStringLiteral("import sys, skrf\n"
                       "n = skrf.Network(sys.argv[1])\n"
                       "assert n.s.shape[1] == 1\n"
                       "for k, f in enumerate(n.f):\n"
                       "    s = n.s[k, 0, 0]\n"
                       "    print('ROW %r %r %r' % (float(f), float(s.real), float(s.imag)))\n");
    QProcess p;
    p.start(OraclePython, {QStringLiteral("-c"), script, file});
    // A Python that does not start, runs past 60 s or exits with an error is recorded as a failure
    // here. The empty list then stops the caller at its row count check, before any row is
    // indexed.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    QStringList rows;
    // Lines without the ROW mark, such as a library's own output, are skipped. The mark's four
    // characters are cut off, leaving three numbers separated by single spaces.
    for (const QString &line :
         QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("ROW ")))
            rows << line.mid(4).trimmed();
    return rows;
}

// Real and imaginary parts, Hz.
class TRecorderDisplay : public TDisplayServices
{
public:
    int TouchstoneFormat() const override { return 0; }
    int TouchstoneUnit() const override { return 0; }
};

} // namespace

TEST(ChannelWindowRecord, SingleSweepWritesOneTouchstoneFilePerChannel)
{
    if (!PythonImports(QStringLiteral("skrf")))
        GTEST_SKIP() << "scikit-rf is not installed";
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.MaxPoints = 100001;
    device.DemoMode = true;
    Device = &device;
    CreateSynthBoards();
    DemoResetForTests();
    DemoSeed(20261214);
    // The two sleep hooks outlive this test, so their values are kept and put back at the end. The
    // empty replacements let the sweep run without the waits.
    const auto savedSleep = DemoSleep;
    const auto savedRequestSleep = DeviceRequestSleep;
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;
    TRecorderDisplay display;
    DisplayServices = &display;

    {
        // The inner block destroys the module before the boards and the device are taken down
        // below.
        auto module = std::make_unique<TScannerModule>();
        ScannerModule = module.get();
        TScanner *scanner = module->Scanner;
        scanner->TriggerMode = TriggerSingle;
        std::vector<std::unique_ptr<TRangeView>> views;
        // Each channel gets its own size and band, so a file with another channel's data cannot
        // pass: tag 0 has 31 points from 100 to 3000, tag 3 has 31 + 30 = 61 points from 400 to
        // 4500.
        for (int tag = 0; tag < 4; ++tag) {
            auto view = std::make_unique<TRangeView>();
            view->Tag = tag;
            TRange *range = view->GetRange();
            range->ChannelNumber = tag + 1;
            range->SetPointCount(31 + 10 * tag);
            range->SetStartFrequency(100 + 100 * tag);
            range->SetStopFrequency(3000 + 500 * tag);
            range->Active = true;
            view->RecordState = true;
            view->RecordFileType = 1;
            views.push_back(std::move(view));
        }
        int sweeps = 0;
        // Both handlers are set before Connect, and the scan list is rebuilt before the sweep
        // starts, as the ranges were set up beforehand.
        scanner->OnConnected = [scanner](void *) {
            scanner->RebuildScanList();
            scanner->Start(0);
        };
        scanner->OnAfterSweep = [&](void *) { ++sweeps; };
        module->Connect();
        ASSERT_TRUE(module->IsConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return sweeps >= 1; }, 120000));

        const QString folder = GetHomeSubfolder(QStringLiteral("Record/S1P"), false);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
        for (const auto &view : views) {
            SCOPED_TRACE(view->Tag);
            // File names count from the tag, not from ChannelNumber: channel 1 has tag 0 and
            // writes ch0_00000.s1p.
            const QString file = folder + QString::asprintf("ch%d_00000.s1p", view->Tag);
            ASSERT_TRUE(QFile::exists(file));
            const TRange &range = *view->GetRange();
            const QStringList rows = ReadS11(file);
            ASSERT_EQ(rows.size(), range.PointCount());
            for (int i = 0; i < range.PointCount(); ++i) {
                const QStringList v = rows[i].split(QLatin1Char(' '));
                // Frequency is held in MHz, hence the factor 1e6 to compare with the Hz of the
                // file.
                const TFPoint &p = *range.Point(i);
                // Nine significant digits of Hz.
                EXPECT_NEAR(v[0].toDouble(), p.Frequency * 1e6, 1e-8 * p.Frequency * 1e6) << i;
                EXPECT_NEAR(v[1].toDouble(), p.Corrected[0][0].Re, 1e-6) << i;
                EXPECT_NEAR(v[2].toDouble(), p.Corrected[0][0].Im, 1e-6) << i;
            }
            // Recording stays switched on after the file has been written.
            EXPECT_TRUE(view->RecordState);
        }
        // The windows give their channels back before the scanner goes.
        views.clear();
        ScannerModule = nullptr;
    }
    DisplayServices = nullptr;
    DestroySynthBoards();
    Device = nullptr;
    DemoSleep = savedSleep;
    DeviceRequestSleep = savedRequestSleep;
}
