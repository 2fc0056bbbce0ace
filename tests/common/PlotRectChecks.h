// Checks on the rectangles the plot stores of what it drew: whether two
// overlap, whether one lies within another, and how a failure shows them.

#pragma once

#include "TraceServices.h"

#include <string>

inline bool RectsOverlap(const TPlotRect &a, const TPlotRect &b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

inline bool RectWithin(const TPlotRect &inner, const TPlotRect &outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of a
// literal put before a temporary string.
inline std::string RectText(const TPlotRect &r)
{
    std::string text = "(";
    text += std::to_string(r.Left);
    text += ", ";
    text += std::to_string(r.Top);
    text += ", ";
    text += std::to_string(r.Right);
    text += ", ";
    text += std::to_string(r.Bottom);
    text += ")";
    return text;
}
