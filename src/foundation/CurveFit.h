// Small numeric helpers for trace analysis and the service calibrations:
// straight-line and quadratic least-squares fits, linear interpolation in a
// table sampled on an evenly spaced grid, and equality within a relative
// tolerance.

#pragma once

#include <vector>

// Least-squares line y = slope x + intercept over the points of x (and only as
// many as y also has). No points, or all x equal, give NaN or infinities.
void LinearFit(const std::vector<double> &x, const std::vector<double> &y, double &intercept,
               double &slope);

// y = a x^2 + b x + c: exact through three points, least squares for four or
// more; all three 0 for fewer than three points or when x and y differ in
// length. Repeated abscissas divide by zero.
void QuadraticFit(const std::vector<double> &x, const std::vector<double> &y, double &a, double &b,
                  double &c);

// The table holds values at evenly spaced points from start to stop (first
// and last entry on them). Clamps to the end values outside the range; a
// single value is returned as it is, and an empty table gives 0.
double InterpolateOnEvenGrid(const std::vector<double> &values, double x, double start,
                             double stop);

// |a - b| within max(min(|a|, |b|) * 1e-14, 1e-18).
bool SameValueRelative(double a, double b);
