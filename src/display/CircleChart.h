// The circular charts of the Smith and polar formats: where a complex value
// lands on them, their grids, and the circle figures the grids are made of.
//
// A circular chart is inscribed in the chart rectangle; its rim stands for
// the full scale. Values beyond the full scale are pushed onto the square
// around the rim, each coordinate limited on its own, so that a wild point
// still shows at the edge instead of leaving the chart.
//
// The grid circles are drawn with the canvas arc (bounding box and two
// points on rays from its centre, counter-clockwise on screen) and clipped to
// the display circle by working out where two circles cross. All figures go
// through the thick-line primitives, so grid widths 1 to 4 look like every
// other plot line.

#pragma once

#include "Canvas.h"
#include "ComplexMath.h"
#include "TraceServices.h"

#include <QPoint>

class TCircleChart
{
public:
    TCircleChart() = default;
    // chart: the chart rectangle; fullScale: the magnitude shown at the rim.
    TCircleChart(const TPlotRect &chart, double fullScale);

    // The point of a complex value; a value with a NaN part is a gap
    // (PlotGap) and breaks the curve.
    QPoint Place(TComplex z) const;
    // A full scale that is not above 0 or not finite places no curve.
    bool HasScale() const { return FHasScale; }

    int Radius() const { return FRadius; }
    int CenterX() const { return FCenterX; }
    int CenterY() const { return FCenterY; }
    double FullScale() const { return FFullScale; }

private:
    int FRadius = 0;
    int FCenterX = 0;
    int FCenterY = 0;
    double FFullScale = 1;
    bool FHasScale = false;
};

// The whole circle of radius r around (cx, cy).
void DrawCircle(TCanvas &canvas, int width, int cx, int cy, int r);
// The part of circle A (ax, ay, ar) that lies inside circle B (bx, by, br).
void DrawArcInCircle(TCanvas &canvas, int width, int ax, int ay, int ar, int bx, int by, int br);
// The part of the segment (x1, y1)-(x2, y2) inside the circle (cx, cy, r).
void DrawSegmentInCircle(TCanvas &canvas, int width, int x1, int y1, int x2, int y2, int cx, int cy,
                         int r);

// The impedance chart, or mirrored left to right the admittance chart: the
// resistance circles, the reactance arcs, the pole line and the magnitude-1
// circles of a zoomed-out chart, the axis and the rim. Pen colour and style
// are the caller's.
void DrawSmithGridLines(TCanvas &canvas, int width, const TCircleChart &chart, bool admittance);
// Three rings at quarters of the radius with 4, 8 and 16 spokes out to the
// rim, the two diameters, the magnitude-1 circle when the full scale is
// above 1, and the rim.
void DrawPolarGridLines(TCanvas &canvas, int width, const TCircleChart &chart);
