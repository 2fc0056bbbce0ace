// Values from automation clients: whatever a client hands in (any kind, any
// array shape and bounds, any text) goes through the standard conversions
// and the array reader without a crash; a converted integer is the double
// rounded half to even, a switch 1 or 0. The same values as arguments of
// calls down the tree (members named by the input) never let an exception
// out of a call.

#include "AutoDispatch.h"
#include "AutoValue.h"
#include "Exceptions.h"
#include "Matlabhelper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

struct TReader {
    const unsigned char *Data;
    std::size_t Size;
    std::size_t Pos = 0;

    unsigned Byte() { return Pos < Size ? Data[Pos++] : 0; }
    double Real()
    {
        double d = 0;
        unsigned char b[8] = {};
        for (unsigned char &c : b)
            c = static_cast<unsigned char>(Byte());
        std::memcpy(&d, b, sizeof d);
        return d;
    }
    QString Text()
    {
        const std::size_t n = std::min<std::size_t>(Byte() % 16, Size - std::min(Pos, Size));
        const QString s =
            QString::fromLatin1(reinterpret_cast<const char *>(Data + Pos), qsizetype(n));
        Pos += n;
        return s;
    }
    TAutoValue Value(int depth = 0)
    {
        switch (Byte() % 7) {
        case 1:
            return TAutoValue::I4(static_cast<std::int32_t>(Byte() << 24 | Byte() << 16 | Byte()));
        case 2:
            return TAutoValue::R8(Real());
        case 3:
            return TAutoValue::Bool(Byte() & 1);
        case 4:
            return TAutoValue::Text(Text());
        case 5:
        case 6: {
            if (depth > 1)
                return {};
            auto a = std::make_shared<TAutoArray>();
            a->Element = Byte() % 3 == 0 ? TAutoType::R8
                         : Byte() % 2    ? TAutoType::I4
                                         : TAutoType::Variant;
            a->Dims = static_cast<int>(Byte() % 4);
            a->Lower[0] = static_cast<std::int8_t>(Byte());
            a->Lower[1] = static_cast<std::int8_t>(Byte());
            a->Count[0] = Byte() % 9;
            a->Count[1] = Byte() % 9;
            const unsigned n = Byte() % 12; // may disagree with the counts
            for (unsigned i = 0; i < n; ++i) {
                if (a->Element == TAutoType::R8)
                    a->Reals.push_back(Real());
                else if (a->Element == TAutoType::I4)
                    a->Integers.push_back(static_cast<std::int32_t>(Byte()));
                else
                    a->Items.push_back(Value(depth + 1));
            }
            return TAutoValue::Array(a);
        }
        default:
            return {};
        }
    }
};

void Conversions(const TAutoValue &v)
{
    double d = 0;
    std::int32_t i = 0;
    if (ToR8(v, d) == AutoResult::Ok && ToI4(v, i) == AutoResult::Ok) {
        if (!std::isfinite(d) || std::fabs(static_cast<double>(i) - d) > 0.5 ||
            static_cast<double>(i) != std::nearbyint(d))
            std::abort();
    }
    bool b = false;
    ToBool(v, b);
    QString s;
    ToText(v, s);
    for (TAutoType t : {TAutoType::I4, TAutoType::R8, TAutoType::Bool, TAutoType::Text,
                        TAutoType::Node, TAutoType::Array, TAutoType::Variant}) {
        TAutoValue out;
        if (ConvertTo(v, t, out) == AutoResult::Ok && t != TAutoType::Variant && out.Type() != t)
            std::abort();
    }
    std::vector<double> values;
    try {
        VariantToDoubleVector(v, values);
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    TReader in{data, size};
    const TAutoValue v = in.Value();
    Conversions(v);

    // A walk down the tree with the input's names and arguments; without a
    // program behind it every member fails, but through an HRESULT.
    TAutoRef node = NewScpiRoot();
    for (int step = 0; step < 6 && in.Pos < in.Size && node; ++step) {
        const QString name = in.Text();
        const TAutoKind kind = static_cast<TAutoKind>(in.Byte() % 3);
        std::vector<TAutoValue> args;
        for (unsigned n = in.Byte() % 3; n > 0; --n)
            args.push_back(in.Value());
        const TAutoCallResult r =
            in.Byte() & 1 ? Invoke(*node.Get(), name, kind, args)
                          : Invoke(*node.Get(), 200 + static_cast<int>(in.Byte() % 20), kind, args);
        if (r.Hr == AutoResult::Ok && r.Value.Type() == TAutoType::Node)
            node = r.Value.AsNode();
    }
    return 0;
}
