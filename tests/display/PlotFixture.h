// A painted channel window of 400 x 300 pixels with its first trace at
// hand: the trace is filled with known values, the window painted, and the
// back buffer read pixel by pixel. Rows and columns are worked out from the
// mapping rules: value rows k = (B - T - P) / full scale with 0.5 added
// before truncation and P div 4 below the top, limited to one pixel outside
// the chart; columns (s - s0) (R - L) / (sN - s0) + 0.5, truncated.

#pragma once

#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ViewFixture.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

class PlotTraceTest : public TViewTest
{
protected:
    void SetUp() override
    {
        TViewTest::SetUp();
        Properties->SetFontSize(11);
        Plane = View->GetDrawingPlane();
        View->resize(400, 300);
        Plane->setGeometry(0, 0, 400, 300);
        Trace = View->GetSubView(0).GetTrace(0);
    }

    // The values on n points from 100 to 200 MHz, the trace in the real
    // format scaled 0.1 per division with 0 in the middle row: top value
    // 0.5, full scale 1.
    void Fill(const std::vector<double> &values)
    {
        const int n = static_cast<int>(values.size());
        TRange *range = View->GetRange();
        range->SetPointCount(n);
        range->SetStartFrequency(100);
        range->SetStopFrequency(200);
        Trace->SetFormat(FormatReal);
        Trace->SetScaleDiv(0.1);
        Trace->SetRefValue(0);
        Trace->SetRefPosition(5);
        std::vector<TComplex> data(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            data[i] = TComplex{values[i], 0};
        Trace->SetPartialData(data, 0, n);
    }

    TColor At(int x, int y) const { return FromQColor(Plane->BackBuffer().pixelColor(x, y)); }
    TPlotRect Chart() const { return View->GetSubView(0).ChartRect; }

    // The row of a value in the chart, data width pen.
    int Row(double value, int pen = 1) const
    {
        const TPlotRect c = Chart();
        const double k = (c.Bottom - c.Top - pen) / 1.0;
        const int y = static_cast<int>(std::trunc((0.5 - value) * k + 0.5)) + c.Top + pen / 4;
        return std::clamp(y, c.Top - 1, c.Bottom + 1);
    }
    // The column of a stimulus (MHz) on the 100..200 MHz sweep.
    int Column(double mhz) const
    {
        const TPlotRect c = Chart();
        if (mhz <= 100)
            return c.Left;
        if (mhz >= 200)
            return c.Right;
        return static_cast<int>(std::trunc((mhz - 100) * (c.Right - c.Left) / 100.0 + 0.5)) +
               c.Left;
    }
    // Pixels of the colour in the rectangle (right and bottom exclusive).
    int Count(TColor colour, int left, int top, int right, int bottom) const
    {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, Plane->BackBuffer().height()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, Plane->BackBuffer().width()); ++x)
                n += At(x, y) == colour;
        return n;
    }

    TDrawingPlane *Plane = nullptr;
    TMeasurement *Trace = nullptr;
};
