// The values that cross the automation interface.
//
// A member's arguments and results are typed values: nothing, a 32-bit
// integer, a double, a switch, a text, a node of the object tree, or an array
// of numbers or of values. Clients may hand in any of them; the dispatcher
// converts each argument to the type the member declares, with the standard
// automation conversion rules, and reports a value it cannot convert as a
// type mismatch or an overflow instead of guessing.

#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

using HRESULT = std::int32_t;

// Result codes of the automation layer (the values COM clients know).
namespace AutoResult
{
constexpr HRESULT Ok = 0;
constexpr HRESULT NotImplemented = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT Unexpected = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT OutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT MemberNotFound = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT TypeMismatch = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT UnknownName = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT Exception = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT Overflow = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT BadParamCount = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT ParamNotOptional = static_cast<HRESULT>(0x8002000Fu);
// The HRESULT of an internal error code: 0x80040000 | (code + 512).
HRESULT FromCode(int code);
} // namespace AutoResult

class TAutoObject;

// A counted reference to a node; copying it adds a reference, dropping it
// releases one.
class TAutoRef
{
public:
    TAutoRef() = default;
    inline explicit TAutoRef(TAutoObject *object); // adds a reference
    inline TAutoRef(const TAutoRef &other);
    TAutoRef(TAutoRef &&other) noexcept : FObject(other.FObject) { other.FObject = nullptr; }
    TAutoRef &operator=(TAutoRef other) noexcept
    {
        std::swap(FObject, other.FObject);
        return *this;
    }
    inline ~TAutoRef();

    TAutoObject *Get() const { return FObject; }
    TAutoObject *operator->() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    bool operator==(const TAutoRef &other) const { return FObject == other.FObject; }

private:
    TAutoObject *FObject = nullptr;
};

// The kinds of value, and the declared types of arguments and results.
enum class TAutoType : std::uint8_t {
    Empty,
    I4,
    R8,
    Bool,
    Text,
    Node,
    Array,
    Variant, // declared only: any value, passed unchanged
};

class TAutoValue;

// An array of one or two dimensions, each with its own lower bound. Element
// i of a two-dimensional array lies at (i0 - lower0) + count0 * (i1 - lower1),
// the first index running fastest, as automation arrays store it.
struct TAutoArray {
    TAutoType Element = TAutoType::R8; // R8, I4 or Variant
    int Dims = 1;
    std::int32_t Lower[2] = {0, 0};
    std::uint32_t Count[2] = {0, 1};
    std::vector<double> Reals;          // Element R8
    std::vector<std::int32_t> Integers; // Element I4
    std::vector<TAutoValue> Items;      // Element Variant

    std::size_t Size() const;
    // The element at a linear position below Size().
    TAutoValue At(std::size_t position) const;
};

class TAutoValue
{
public:
    TAutoValue() = default;
    // Each value is made in place: going through a temporary variant makes
    // GCC's optimiser see the moves of every alternative and warn about them.
    static TAutoValue I4(std::int32_t v) { return Make<std::int32_t>(v); }
    static TAutoValue R8(double v) { return Make<double>(v); }
    static TAutoValue Bool(bool v) { return Make<bool>(v); }
    static TAutoValue Text(const QString &v) { return Make<QString>(v.isNull() ? QString("") : v); }
    static TAutoValue Node(TAutoRef v) { return Make<TAutoRef>(std::move(v)); }
    static TAutoValue Array(std::shared_ptr<const TAutoArray> v)
    {
        return Make<std::shared_ptr<const TAutoArray>>(std::move(v));
    }
    // A one-dimensional array of doubles from index 0, as results are given.
    static TAutoValue Reals(std::vector<double> values);
    // The zero of a declared type: 0, 0.0, false, "", no node, an empty
    // array of doubles, or nothing.
    static TAutoValue ZeroOf(TAutoType type);

    TAutoType Type() const { return static_cast<TAutoType>(FValue.index()); }
    bool IsEmpty() const { return Type() == TAutoType::Empty; }
    // The stored value of the value's own kind (undefined for another kind).
    std::int32_t AsI4() const { return std::get<std::int32_t>(FValue); }
    double AsR8() const { return std::get<double>(FValue); }
    bool AsBool() const { return std::get<bool>(FValue); }
    const QString &AsText() const { return std::get<QString>(FValue); }
    const TAutoRef &AsNode() const { return std::get<TAutoRef>(FValue); }
    const TAutoArray &AsArray() const
    {
        return *std::get<std::shared_ptr<const TAutoArray>>(FValue);
    }

    bool operator==(const TAutoValue &other) const;

private:
    using Store = std::variant<std::monostate, std::int32_t, double, bool, QString, TAutoRef,
                               std::shared_ptr<const TAutoArray>>;
    template <class T, class A> static TAutoValue Make(A &&v)
    {
        TAutoValue r;
        r.FValue.template emplace<T>(std::forward<A>(v));
        return r;
    }
    Store FValue;
};

// The standard conversions. Each returns Ok and sets out, or returns
// TypeMismatch (a node, an array, or a text that is not a number where a
// number is wanted) or Overflow (a number the target cannot hold), leaving
// out unchanged.
//
// To I4 a double is rounded half to even; NaN, the infinities and values
// outside the 32-bit range overflow (never a cast, whose result would be
// undefined). A switch counts as 1 or 0. Texts are read locale-free.
HRESULT ToI4(const TAutoValue &v, std::int32_t &out);
HRESULT ToR8(const TAutoValue &v, double &out);
// Any non-zero number is true; texts "true"/"false" (any case) or numbers.
HRESULT ToBool(const TAutoValue &v, bool &out);
HRESULT ToText(const TAutoValue &v, QString &out);
// Converts to a declared type (Variant: unchanged).
HRESULT ConvertTo(const TAutoValue &v, TAutoType type, TAutoValue &out);

// The node class, and the counting of TAutoRef, which every walk down the
// tree does at each level and so is kept inline.
#include "AutoObject.h"
