/*
 * Implements the typed values of the automation interface: array access, comparison and the
 * conversions between types. ConvertTo picks the conversion for a declared type, and the numeric
 * ones build on each other: ToI4 and ToBool handle their own special cases and leave the rest to
 * ToR8, so texts and empty values are read as numbers by one set of rules. Failures come back as
 * result codes, and the caller's output is written only on success.
 */
#include "AutoValue.h"

#include "AutoObject.h"
#include "Numbers.h"

#include <cmath>
#include <limits>

HRESULT AutoResult::FromCode(int code)
{
    // The mask keeps the sum in the low 16 bits so it cannot disturb the 0x8004 half. Code 201
    // gives 201 + 512 = 713 = 0x2C9, hence 0x800402C9.
    return static_cast<HRESULT>(0x80040000u | (static_cast<std::uint32_t>(code + 512) & 0xFFFFu));
}

std::size_t TAutoArray::Size() const
{
    // The first count is widened before multiplying, so the product is formed in size_t. The
    // second count matters only for two dimensions.
    return static_cast<std::size_t>(Count[0]) * (Dims == 2 ? Count[1] : 1u);
}

TAutoValue TAutoArray::At(std::size_t position) const
{
    // Element decides which of the three vectors holds the data; a position past the end of that
    // vector gives an empty value.
    switch (Element) {
    case TAutoType::R8:
        return position < Reals.size() ? TAutoValue::R8(Reals[position]) : TAutoValue();
    case TAutoType::I4:
        return position < Integers.size() ? TAutoValue::I4(Integers[position]) : TAutoValue();
    default:
        return position < Items.size() ? Items[position] : TAutoValue();
    }
}

TAutoValue TAutoValue::Reals(std::vector<double> values)
{
    auto a = std::make_shared<TAutoArray>();
    a->Element = TAutoType::R8;
    a->Count[0] = static_cast<std::uint32_t>(values.size());
    a->Reals = std::move(values);
    return Array(std::move(a));
}

TAutoValue TAutoValue::ZeroOf(TAutoType type)
{
    switch (type) {
    case TAutoType::I4:
        return I4(0);
    case TAutoType::R8:
        return R8(0.0);
    case TAutoType::Bool:
        return Bool(false);
    case TAutoType::Text:
        return Text(QString(""));
    case TAutoType::Node:
        return Node(TAutoRef());
    case TAutoType::Array:
        return Reals({});
    default:
        return {};
    }
}

bool TAutoValue::operator==(const TAutoValue &other) const
{
    // No conversion takes place here: the integer 1 and the double 1.0 are different values.
    if (Type() != other.Type())
        return false;
    if (Type() != TAutoType::Array)
        return FValue == other.FValue;
    // The variant would compare the shared pointers, so arrays are compared by shape, lower bounds
    // and content instead. Two separately built arrays with the same elements are equal.
    const TAutoArray &a = AsArray(), &b = other.AsArray();
    if (a.Element != b.Element || a.Dims != b.Dims || a.Size() != b.Size() ||
        a.Lower[0] != b.Lower[0] || a.Count[0] != b.Count[0] ||
        (a.Dims == 2 && (a.Lower[1] != b.Lower[1] || a.Count[1] != b.Count[1])))
        return false;
    // Elements go through At and this same operator, so arrays nested in Variant elements are
    // compared by content too, and a NaN element makes the arrays unequal.
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (!(a.At(i) == b.At(i)))
            return false;
    return true;
}

namespace
{

// A text read as a number the way the standard conversion reads it: blanks
// around it allowed, '.' as decimal separator whatever the locale.
bool TextToDouble(const QString &text, double &out)
{
    // Trimming leaves nothing of a blank text, which is refused rather than read as 0, unlike an
    // empty value, which ToR8 takes as 0.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-free (C locale)
    if (!ok)
        return false;
    out = v;
    return true;
}

} // namespace

HRESULT ToR8(const TAutoValue &v, double &out)
{
    switch (v.Type()) {
    case TAutoType::Empty:
        out = 0.0;
        return AutoResult::Ok;
    case TAutoType::I4:
        out = v.AsI4();
        return AutoResult::Ok;
    case TAutoType::R8:
        out = v.AsR8();
        return AutoResult::Ok;
    case TAutoType::Bool:
        out = v.AsBool() ? 1.0 : 0.0;
        return AutoResult::Ok;
    case TAutoType::Text:
        // TextToDouble writes out only when the whole text parsed, so a mismatch leaves it as it
        // was.
        return TextToDouble(v.AsText(), out) ? AutoResult::Ok : AutoResult::TypeMismatch;
    default:
        return AutoResult::TypeMismatch;
    }
}

HRESULT ToI4(const TAutoValue &v, std::int32_t &out)
{
    // An integer needs no detour through double and no range check.
    if (v.Type() == TAutoType::I4) {
        out = v.AsI4();
        return AutoResult::Ok;
    }
    double d = 0;
    const HRESULT hr = ToR8(v, d);
    if (hr != AutoResult::Ok)
        return hr;
    // Round half to even first, then range-check the whole number, so that
    // 2147483647.4 still fits and 2147483647.5 does not.
    if (!std::isfinite(d))
        return AutoResult::Overflow;
    const double r = std::nearbyint(d); // the default rounding mode: to nearest, ties to even
    // NaN must be gone by now: both comparisons are false for it, and it would reach the cast.
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return AutoResult::Overflow;
    out = static_cast<std::int32_t>(r);
    return AutoResult::Ok;
}

HRESULT ToBool(const TAutoValue &v, bool &out)
{
    // The two words are tried first; any other text must be a number. "0" gives false, "2" gives
    // true and "yes" ends as a type mismatch.
    if (v.Type() == TAutoType::Text) {
        const QString t = v.AsText().trimmed();
        if (t.compare("true", Qt::CaseInsensitive) == 0) {
            out = true;
            return AutoResult::Ok;
        }
        if (t.compare("false", Qt::CaseInsensitive) == 0) {
            out = false;
            return AutoResult::Ok;
        }
    }
    double d = 0;
    const HRESULT hr = ToR8(v, d);
    if (hr != AutoResult::Ok)
        return hr;
    out = d != 0.0; // NaN is non-zero, hence true, as the standard conversion has it
    return AutoResult::Ok;
}

HRESULT ToText(const TAutoValue &v, QString &out)
{
    switch (v.Type()) {
    case TAutoType::Empty:
        out = QString("");
        return AutoResult::Ok;
    case TAutoType::I4:
        out = QString::number(v.AsI4());
        return AutoResult::Ok;
    case TAutoType::R8:
        out = FormatFloatGeneral(v.AsR8());
        return AutoResult::Ok;
    case TAutoType::Bool:
        out = v.AsBool() ? QString("True") : QString("False");
        // ToBool ignores case, so these words convert back to the same switch.
        return AutoResult::Ok;
    case TAutoType::Text:
        out = v.AsText();
        return AutoResult::Ok;
    default:
        return AutoResult::TypeMismatch;
    }
}

HRESULT ConvertTo(const TAutoValue &v, TAutoType type, TAutoValue &out)
{
    HRESULT hr = AutoResult::Ok;
    // A value already of the declared type is copied as it is, which is how nodes and arrays get
    // through. No value has the type Variant, so that target falls to the default case below.
    if (v.Type() == type) {
        out = v;
        return hr;
    }
    switch (type) {
    case TAutoType::I4: {
        // Converting into a local first keeps out untouched when the conversion fails; the cases
        // below do the same.
        std::int32_t i = 0;
        if ((hr = ToI4(v, i)) == AutoResult::Ok)
            out = TAutoValue::I4(i);
        return hr;
    }
    case TAutoType::R8: {
        double d = 0;
        if ((hr = ToR8(v, d)) == AutoResult::Ok)
            out = TAutoValue::R8(d);
        return hr;
    }
    case TAutoType::Bool: {
        bool b = false;
        if ((hr = ToBool(v, b)) == AutoResult::Ok)
            out = TAutoValue::Bool(b);
        return hr;
    }
    case TAutoType::Text: {
        QString s;
        if ((hr = ToText(v, s)) == AutoResult::Ok)
            out = TAutoValue::Text(s);
        return hr;
    }
    case TAutoType::Node:
        if (v.Type() != TAutoType::Node)
            return AutoResult::TypeMismatch;
        out = v;
        return hr;
    case TAutoType::Array:
        if (v.Type() != TAutoType::Array)
            return AutoResult::TypeMismatch;
        out = v;
        return hr;
    default:
        out = v;
        return hr;
    }
}
