// Text measures of the plot, remembered.
//
// A paint measures the same few texts (the annotation items, the labels,
// "H" and the space) many times over, and every measurement through the
// canvas resolves the font and lays the text out anew. The measures depend
// on the text and the font's face, size and style alone, and the program
// installs no fonts while it runs, so each is worked out once.

#pragma once

#include "Canvas.h"

#include <QString>

// canvas.TextWidth(text), for the canvas's current font.
int PlotTextWidth(TCanvas &canvas, const QString &text);
// canvas.TextHeight(...), the line height of the canvas's current font.
int PlotTextHeight(TCanvas &canvas);
