// Reading a client's array of numbers.

#pragma once

#include <vector>

class TAutoValue;

// Fills values from an array of numbers: a one-dimensional array in index
// order, or a two-dimensional one that is a single column or a single row
// (a 1 x 1 array is a column). Anything else (not an array, another shape,
// three or more dimensions) raises EAbort "Parameter error" (220); an
// element that is no number raises the conversion's EConvertError (code 0).
// The length is the caller's to check. values is cleared first.
void VariantToDoubleVector(const TAutoValue &value, std::vector<double> &values);
