// Requests of session-bus clients: any object path is walked down the tree
// (getter names in any case, any index, any depth) without a crash and
// without a node left behind; any argument value a client can send (basic
// values of every bus type, variants in variants, arrays and rows of them)
// becomes an automation value or a type mismatch or an overflow, and any
// value goes back out in the bus's types.

#include "AutoBusMapping.h"
#include "AutoHost.h"
#include "ScpiHost.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstring>

namespace
{

// Four channels of four traces: enough for every index check to pass and
// to fail.
class TCountingHost : public TScpiHost
{
public:
    int ChannelCount() const override { return 4; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return nullptr; }
    int TraceCount(int) const override { return 4; }
};

struct TReader {
    const unsigned char *Data;
    std::size_t Size;
    std::size_t Pos = 0;

    unsigned Byte() { return Pos < Size ? Data[Pos++] : 0; }
    std::uint64_t Bits64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | Byte();
        return v;
    }
    QString Text()
    {
        const std::size_t n = std::min<std::size_t>(Byte() % 24, Size - std::min(Pos, Size));
        const QString s =
            QString::fromLatin1(reinterpret_cast<const char *>(Data + Pos), qsizetype(n));
        Pos += n;
        return s;
    }
    QVariant Value(int depth = 0)
    {
        const unsigned kind = Byte() % (depth > 4 ? 11 : 15);
        switch (kind) {
        case 0:
            return static_cast<int>(Bits64());
        case 1:
            return static_cast<uint>(Bits64());
        case 2:
            return static_cast<qlonglong>(Bits64());
        case 3:
            return static_cast<qulonglong>(Bits64());
        case 4: {
            double d;
            const std::uint64_t bits = Bits64();
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 5:
            return (Byte() & 1) != 0;
        case 6:
            return Text();
        case 7:
            return QVariant::fromValue(static_cast<uchar>(Byte()));
        case 8:
            return QVariant::fromValue(static_cast<short>(Bits64()));
        case 9:
            return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a")));
        case 10:
            return Text().toUtf8();
        case 11:
            return QVariant::fromValue(QDBusVariant(Value(depth + 1)));
        case 12: {
            QVariantList list;
            for (unsigned n = Byte() % 6; n > 0; --n)
                list.push_back(Value(depth + 1));
            return list;
        }
        case 13: {
            QStringList list;
            for (unsigned n = Byte() % 4; n > 0; --n)
                list.push_back(Text());
            return list;
        }
        default: {
            QList<double> list;
            for (unsigned n = Byte() % 6; n > 0; --n)
                list.push_back(static_cast<double>(Byte()));
            return QVariant::fromValue(list);
        }
        }
    }
};

const TAutoType Declared[] = {TAutoType::I4,   TAutoType::R8,   TAutoType::Bool,
                              TAutoType::Text, TAutoType::Node, TAutoType::Variant};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static TCountingHost host;
    AutomationHost = &host;

    // The path: the input up to its first zero byte.
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    const std::size_t pathSize = end ? static_cast<std::size_t>(end - data) : size;
    const QString path = QString::fromLatin1(AutoBus::ScpiPath) +
                         QString::fromLatin1(reinterpret_cast<const char *>(data),
                                             static_cast<qsizetype>(pathSize));
    const int before = AutoServer::ActiveObjects();
    {
        const AutoBus::TWalk walk = AutoBus::WalkAddress(path);
        if (walk.State == AutoBus::TWalk::Found && !walk.Node)
            std::abort();
        if (walk.State == AutoBus::TWalk::Failed && walk.Failure.Hr == AutoResult::Ok)
            std::abort();
    }
    if (AutoServer::ActiveObjects() != before)
        std::abort();

    // The arguments: the rest.
    TReader in{data, size, end ? pathSize + 1 : size};
    while (in.Pos < in.Size) {
        const QVariant argument = in.Value();
        TAutoValue value = TAutoValue::I4(-7);
        const HRESULT hr = AutoBus::FromBus(argument, value);
        if (hr != AutoResult::Ok) {
            if (hr != AutoResult::TypeMismatch && hr != AutoResult::Overflow)
                std::abort();
            if (!(value == TAutoValue::I4(-7)))
                std::abort(); // a failed decoding leaves the value alone
            continue;
        }
        const TAutoType type = Declared[in.Byte() % 6];
        const QVariant out = AutoBus::ToBus(value, type, QStringLiteral("/org/vorm/VORM/SCPI"));
        if (!out.isValid())
            std::abort();
    }
    AutomationHost = nullptr;
    return 0;
}
