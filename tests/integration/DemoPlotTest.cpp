// A channel window on a demo instrument sweeps once and paints: its S11
// curve (log magnitude) must run through the emulation table, row by row,
// where the plot's own rules put each row (pixel column by the stimulus,
// pixel row by the value, truncated after adding 0.5).

#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "DisplayServices.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"
#include "ViewPropertiesDM.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

TEST(DemoPlot, S11CurveRunsThroughTheEmulationTable)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.MaxPoints = 100001;
    device.DemoMode = true;
    Device = &device;
    CreateSynthBoards();
    DemoResetForTests();
    DemoSeed(20261215);
    const auto savedSleep = DemoSleep;
    const auto savedRequestSleep = DeviceRequestSleep;
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;
    TViewProperties look(false);
    ViewProperties = &look;

    {
        auto module = std::make_unique<TScannerModule>();
        ScannerModule = module.get();
        TScanner *scanner = module->Scanner;
        scanner->TriggerMode = TriggerSingle;
        auto view = std::make_unique<TRangeView>();
        view->resize(900, 500);
        view->GetDrawingPlane()->setGeometry(0, 0, 900, 500);
        TRange *range = view->GetRange();
        // The table's resonance (down to -38 dB near 6.47 GHz) among about a
        // hundred rows, and points dense enough that the polyline cuts no
        // corner of the table (its steep dip included) by a pixel.
        constexpr double start = 5800, stop = 7200;
        range->SetPointCount(20001);
        range->SetStartFrequency(start);
        range->SetStopFrequency(stop);
        range->Active = true;
        TMeasurement *trace = view->MeasureList->GetItem(0);
        ASSERT_EQ(trace->MeasMode, MeasS11);
        // The channel was set while not swept: its trace follows by hand.
        trace->AdaptToRange();
        trace->SetFormat(FormatMlog);
        view->show();

        int sweeps = 0;
        scanner->OnConnected = [scanner](void *) {
            scanner->RebuildScanList();
            scanner->Start(0);
        };
        scanner->OnAfterSweep = [&](void *) { ++sweeps; };
        module->Connect();
        ASSERT_TRUE(module->IsConnected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sweeps >= 1; }, 120000));

        // 5 dB a division from +5 dB at the top: the emulation's noise stays
        // below a pixel.
        trace->SetScaleDiv(5);
        trace->SetRefValue(5);
        trace->SetRefPosition(0);
        ASSERT_DOUBLE_EQ(trace->GetTopValue(), 5);
        TDrawingPlane *plane = view->GetDrawingPlane();
        plane->PaintPlot();
        const QImage image = plane->BackBuffer();
        const TPlotRect c = view->GetSubView(view->GetSubViewIndex(trace)).ChartRect;
        ASSERT_GT(c.Right - c.Left, 600);
        const QRgb colour = QColor(ToQColor(look.GetMainColor(trace->Index))).rgb();
        const double top = trace->GetTopValue(), fullScale = trace->GetFullScale();
        const int width = static_cast<int>(look.GetDataWidth());

        const TDemoState &table = DemoState();
        int rows = 0;
        for (std::size_t j = 0; j < table.Frequency.size(); ++j) {
            const double f = table.Frequency[j], m = table.Magnitude1[j];
            if (!(f > start && f < stop))
                continue;
            ++rows;
            const int x = static_cast<int>(
                              std::trunc((f - start) / (stop - start) * (c.Right - c.Left) + 0.5)) +
                          c.Left;
            const int y = static_cast<int>(std::trunc(
                              (top - m) * (c.Bottom - c.Top - width) / fullScale + 0.5)) +
                          c.Top + width / 4;
            ASSERT_TRUE(y >= c.Top && y <= c.Bottom) << "row " << j << " off the chart";
            bool crossed = false;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    crossed = crossed || image.pixel(x + dx, y + dy) == colour;
            EXPECT_TRUE(crossed) << "table row " << j << ": " << f << " MHz, " << m
                                 << " dB at pixel " << x << ", " << y;
        }
        EXPECT_GE(rows, 5);
        view.reset();
        ScannerModule = nullptr;
    }
    ViewProperties = nullptr;
    DestroySynthBoards();
    Device = nullptr;
    DemoSleep = savedSleep;
    DeviceRequestSleep = savedRequestSleep;
}
