// The circular grids of the channel window's Smith and polar traces.

#include "CircleChart.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "Measurement.h"
#include "ViewPropertiesDM.h"

void TDrawingPlane::DrawSmithGrid(TCanvas &canvas, TMeasurement *trace)
{
    // Relies on the Smith formats being consecutive enumerators, FormatSlin and FormatSadm
    // included; any other format returns before the canvas is touched.
    if (trace->TraceFormat < FormatSlin || trace->TraceFormat > FormatSadm)
        return;
    canvas.Pen = TPen{Look().GetGridColor(), GridPenWidth, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    // The last argument is true for FormatSadm alone.
    DrawSmithGridLines(canvas, GridPenWidth, TCircleChart(ChartOf(trace), trace->GetFullScale()),
                       trace->TraceFormat == FormatSadm);
}

void TDrawingPlane::DrawPolarGrid(TCanvas &canvas, TMeasurement *trace)
{
    // Both end formats count as polar, so a new polar format must be numbered between them to get
    // a grid.
    if (trace->TraceFormat < FormatPlin || trace->TraceFormat > FormatPolar)
        return;
    canvas.Pen = TPen{Look().GetGridColor(), GridPenWidth, TPenStyle::Solid};
    // Pen and brush stay changed on return.
    canvas.Brush.Style = TBrushStyle::Clear;
    DrawPolarGridLines(canvas, GridPenWidth, TCircleChart(ChartOf(trace), trace->GetFullScale()));
}
