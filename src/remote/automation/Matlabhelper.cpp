#include "Matlabhelper.h"

#include "AutoDispatch.h"
#include "AutoValue.h"
#include "Exceptions.h"

namespace
{

void Append(const TAutoArray &a, std::size_t position, std::vector<double> &values)
{
    double d = 0;
    if (ToR8(a.At(position), d) != AutoResult::Ok)
        throw EConvertError(QString("Could not convert variant to double"));
    values.push_back(d);
}

} // namespace

void VariantToDoubleVector(const TAutoValue &value, std::vector<double> &values)
{
    values.clear();
    // A copy, so that the caller's value stays as it was whatever happens.
    const TAutoValue copy = value;
    if (copy.Type() != TAutoType::Array)
        RaiseAutoError(220);
    const TAutoArray &a = copy.AsArray();
    // Doubles of one dimension, one row or one column lie in order already.
    const bool line = a.Dims == 1 || (a.Dims == 2 && (a.Count[0] == 1 || a.Count[1] == 1));
    if (line && a.Element == TAutoType::R8 && a.Reals.size() >= a.Size()) {
        values.assign(a.Reals.begin(), a.Reals.begin() + static_cast<std::ptrdiff_t>(a.Size()));
        return;
    }
    if (a.Dims == 1) {
        values.reserve(a.Count[0]);
        for (std::size_t i = 0; i < a.Count[0]; ++i)
            Append(a, i, values);
        return;
    }
    if (a.Dims != 2)
        RaiseAutoError(220);
    // The first index runs fastest: element (i, j) lies at i + rows * j.
    const std::size_t rows = a.Count[0], columns = a.Count[1];
    if (columns == 1) {
        for (std::size_t i = 0; i < rows; ++i)
            Append(a, i, values);
    } else if (rows == 1) {
        for (std::size_t j = 0; j < columns; ++j)
            Append(a, j, values);
    } else {
        values.clear();
        RaiseAutoError(220);
    }
}
