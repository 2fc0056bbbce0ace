/*
 * Translates between D-Bus values and automation values, and between bus names or paths and
 * automation members and nodes. Incoming arguments pass from FromBus into a recursive decoder that
 * picks the narrowest array form fitting the elements; results pass through ToBus, which brings
 * them to their declared type before they are marshalled. Two-dimensional arrays are rows on the
 * bus but are stored with the first index running fastest, so both directions must use the same
 * index formula. Addresses are resolved by starting at a fresh SCPI root and invoking one getter
 * per path element.
 */
#include "AutoBusMapping.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <limits>

namespace
{

// Variants inside variants, arrays inside arrays: deeper than this is no
// value a member takes.
constexpr int MaxDepth = 8;

// Declared ahead because decoding an array decodes its elements, which may be arrays again.
HRESULT Decode(const QVariant &v, TAutoValue &out, int depth);

// A received integer wider than I4, or unsigned: outside its range it
// overflows, as automation's own conversion does.
HRESULT Integer(std::int64_t value, TAutoValue &out)
{
    // 2147483647 still passes, 2147483648 is an overflow. The test must precede the cast, which
    // would otherwise change the value silently.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return AutoResult::Overflow;
    out = TAutoValue::I4(static_cast<std::int32_t>(value));
    return AutoResult::Ok;
}

// Kept apart from Integer because a large unsigned value turned into a signed one could pass its
// range test: 18446744073709551615 would become -1.
HRESULT Unsigned(std::uint64_t value, TAutoValue &out)
{
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return AutoResult::Overflow;
    out = TAutoValue::I4(static_cast<std::int32_t>(value));
    return AutoResult::Ok;
}

// Takes only I4 and R8. MakeArray calls it for rows whose element type is not Variant, and the
// decoder builds such rows from these two types alone.
double Number(const TAutoValue &v)
{
    return v.Type() == TAutoType::I4 ? v.AsI4() : v.AsR8();
}

// An array of elements: all doubles "ad", all integers "ai", equal rows of
// numbers "aad" (first index outside), anything else an array of values.
TAutoValue MakeArray(std::vector<TAutoValue> &items, bool integerSignature)
{
    auto a = std::make_shared<TAutoArray>();
    const std::size_t n = items.size();
    // Each flag starts true and falls at the first element that contradicts it; rows starts false
    // for an empty list.
    bool allR8 = true, allI4 = true, rows = n > 0;
    std::size_t width = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TAutoValue &v = items[i];
        allR8 = allR8 && v.Type() == TAutoType::R8;
        allI4 = allI4 && v.Type() == TAutoType::I4;
        if (rows) {
            // The type is tested first, so AsArray is asked only of a value that is an array.
            if (v.Type() != TAutoType::Array || v.AsArray().Dims != 1) {
                rows = false;
                continue;
            }
            const TAutoArray &row = v.AsArray();
            // The first row sets the width and later ones must match it. {1,2},{3,4} stays a table
            // of width 2; {1,2},{3} becomes an array of values, as does a table with a row of
            // mixed elements.
            if (row.Element == TAutoType::Variant || (i > 0 && row.Size() != width))
                rows = false;
            width = row.Size();
        }
    }
    // With no element to tell the type, the signature seen by the caller decides between integers
    // and doubles.
    if (n == 0) {
        a->Element = integerSignature ? TAutoType::I4 : TAutoType::R8;
    } else if (allI4) {
        a->Element = TAutoType::I4;
        a->Count[0] = static_cast<std::uint32_t>(n);
        a->Integers.reserve(n);
        for (const TAutoValue &v : items)
            a->Integers.push_back(v.AsI4());
    } else if (allR8) {
        // Element is not set here or in the branch for rows, so both rely on doubles being the
        // default of a new TAutoArray.
        a->Count[0] = static_cast<std::uint32_t>(n);
        a->Reals.reserve(n);
        for (const TAutoValue &v : items)
            a->Reals.push_back(v.AsR8());
    } else if (rows && width > 0) {
        // Integer rows are widened to doubles, so a table has one element type even if some rows
        // were integers. Rows of width 0 do not get here and stay an array of values.
        a->Dims = 2;
        a->Count[0] = static_cast<std::uint32_t>(n);
        a->Count[1] = static_cast<std::uint32_t>(width);
        a->Reals.resize(n * width);
        // Rows arrive one after the other but are stored with the first index running fastest. In
        // a table of 2 rows and 3 columns, row 1, column 2 goes to 1 + 2 * 2 = 5.
        for (std::size_t i0 = 0; i0 < n; ++i0) {
            const TAutoArray &row = items[i0].AsArray();
            for (std::size_t i1 = 0; i1 < width; ++i1)
                a->Reals[i0 + n * i1] = Number(row.At(i1));
        }
    } else {
        // Mixed numbers such as {1, 2.5} end here too: they keep their own types and are not
        // widened. The caller's items are moved away, so it must not use them afterwards.
        a->Element = TAutoType::Variant;
        a->Count[0] = static_cast<std::uint32_t>(n);
        a->Items = std::move(items);
    }
    return TAutoValue::Array(std::move(a));
}

// Reads one array off the argument; structures and maps are refused. The output is set only on
// success.
HRESULT DecodeArray(const QDBusArgument &arg, TAutoValue &out, int depth)
{
    if (arg.currentType() != QDBusArgument::ArrayType)
        return AutoResult::TypeMismatch;
    // Taken before beginArray, while the argument still stands at the array itself. It matters
    // only for an empty array, where MakeArray has no elements to go by.
    const bool integers = arg.currentSignature() == QLatin1String("ai");
    // Doubles, the common case of trace data, are read in one go: no value
    // per element.
    if (arg.currentSignature() == QLatin1String("ad")) {
        QList<double> reals;
        arg >> reals;
        auto a = std::make_shared<TAutoArray>();
        a->Count[0] = static_cast<std::uint32_t>(reals.size());
        a->Reals.assign(reals.cbegin(), reals.cend());
        out = TAutoValue::Array(std::move(a));
        return AutoResult::Ok;
    }
    std::vector<TAutoValue> items;
    arg.beginArray();
    HRESULT hr = AutoResult::Ok;
    while (!arg.atEnd()) {
        TAutoValue item;
        // The first failure is kept and later elements are no longer decoded, but the loop runs on
        // so that endArray is reached with the array used up.
        if (hr == AutoResult::Ok)
            hr = Decode(arg.asVariant(), item, depth + 1);
        else
            arg.asVariant(); // read past the rest
        if (hr == AutoResult::Ok)
            items.push_back(std::move(item));
    }
    arg.endArray();
    if (hr != AutoResult::Ok)
        return hr;
    out = MakeArray(items, integers);
    return AutoResult::Ok;
}

HRESULT Decode(const QVariant &v, TAutoValue &out, int depth)
{
    // The outermost value has depth 0, so depth 8 is still decoded and 9 is refused. Unwrapping a
    // variant and entering an array element each add one, which bounds the recursion a client can
    // cause.
    if (depth > MaxDepth)
        return AutoResult::TypeMismatch;
    switch (v.metaType().id()) {
    case QMetaType::Int:
        out = TAutoValue::I4(v.toInt());
        return AutoResult::Ok;
    case QMetaType::UInt:
        return Unsigned(v.toUInt(), out);
    case QMetaType::LongLong:
        return Integer(v.toLongLong(), out);
    case QMetaType::ULongLong:
        return Unsigned(v.toULongLong(), out);
    // The 16-bit and 8-bit types fit into I4 whatever their value, so they need no range test.
    case QMetaType::Short:
        out = TAutoValue::I4(v.value<short>());
        return AutoResult::Ok;
    case QMetaType::UShort:
        out = TAutoValue::I4(v.value<ushort>());
        return AutoResult::Ok;
    case QMetaType::UChar:
        out = TAutoValue::I4(v.value<uchar>());
        return AutoResult::Ok;
    case QMetaType::Double:
        out = TAutoValue::R8(v.toDouble());
        return AutoResult::Ok;
    case QMetaType::Bool:
        out = TAutoValue::Bool(v.toBool());
        return AutoResult::Ok;
    case QMetaType::QString:
        out = TAutoValue::Text(v.toString());
        return AutoResult::Ok;
    case QMetaType::QByteArray: {
        std::vector<TAutoValue> items;
        // Goes through unsigned char because plain char may be signed: the byte 0xFF must give
        // 255, not -1.
        for (char c : v.toByteArray())
            items.push_back(TAutoValue::I4(static_cast<unsigned char>(c)));
        out = MakeArray(items, true);
        return AutoResult::Ok;
    }
    case QMetaType::QStringList: {
        std::vector<TAutoValue> items;
        for (const QString &s : v.toStringList())
            items.push_back(TAutoValue::Text(s));
        // Texts are neither integers nor doubles, so a filled list becomes an array of values; an
        // empty one becomes an empty array of doubles.
        out = MakeArray(items, false);
        return AutoResult::Ok;
    }
    default:
        break;
    }
    // These two types get their ids at run time, so they cannot be case labels and are compared
    // after the switch.
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return Decode(v.value<QDBusVariant>().variant(), out, depth + 1);
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return DecodeArray(v.value<QDBusArgument>(), out, depth);
    return AutoResult::TypeMismatch;
}

QVariant Plain(const TAutoValue &v, const QString &nodePath);

QVariant ArrayToBus(const TAutoArray &a, const QString &nodePath)
{
    // Tables of numbers go out as lists of rows of doubles, integers included. A two-dimensional
    // array of values does not match and is sent as a flat list further down.
    if (a.Dims == 2 && a.Element != TAutoType::Variant) {
        QList<QList<double>> rows;
        rows.reserve(static_cast<qsizetype>(a.Count[0]));
        for (std::uint32_t i0 = 0; i0 < a.Count[0]; ++i0) {
            QList<double> row;
            row.reserve(static_cast<qsizetype>(a.Count[1]));
            for (std::uint32_t i1 = 0; i1 < a.Count[1]; ++i1) {
                // The inverse of the storing loop in MakeArray. The product is formed in size_t so
                // that two 32-bit counts cannot overflow it.
                const std::size_t at = i0 + static_cast<std::size_t>(a.Count[0]) * i1;
                row.push_back(a.Element == TAutoType::I4 ? a.Integers[at] : a.Reals[at]);
            }
            rows.push_back(std::move(row));
        }
        return QVariant::fromValue(rows);
    }
    const std::size_t n = a.Size();
    if (a.Element == TAutoType::R8)
        return QVariant::fromValue(QList<double>(a.Reals.begin(), a.Reals.begin() + n));
    if (a.Element == TAutoType::I4)
        return QVariant::fromValue(QList<int>(a.Integers.begin(), a.Integers.begin() + n));
    QVariantList items;
    items.reserve(static_cast<qsizetype>(n));
    // Nodes inside the array all receive the same nodePath.
    for (std::size_t i = 0; i < n; ++i)
        items.push_back(Plain(a.Items[i], nodePath));
    return items;
}

// A value as its own type on the bus (inside a variant).
QVariant Plain(const TAutoValue &v, const QString &nodePath)
{
    switch (v.Type()) {
    case TAutoType::I4:
        return v.AsI4();
    case TAutoType::R8:
        return v.AsR8();
    case TAutoType::Bool:
        return v.AsBool();
    case TAutoType::Text:
        return v.AsText();
    case TAutoType::Node:
        // An object path may not be empty on D-Bus, so the root path stands in when none is given.
        return QVariant::fromValue(QDBusObjectPath(nodePath.isEmpty() ? QString::fromLatin1("/")
                                                                      : nodePath));
    case TAutoType::Array:
        return ArrayToBus(v.AsArray(), nodePath);
    default:
        // Nothing: an empty array of values.
        return QVariantList();
    }
}

void RegisterTypes()
{
    // The static initializer runs once, however often ToBus calls this. Qt can marshal the nested
    // list only after its type has been registered.
    static const bool done = [] {
        qDBusRegisterMetaType<QList<QList<double>>>();
        qDBusRegisterMetaType<QList<double>>();
        return true;
    }();
    (void)done;
}

// Both prefixes have four characters, and FindBusMember cuts off exactly four; a prefix of another
// length needs a change there too.
const QLatin1String GetPrefix("get_"), PutPrefix("put_");

} // namespace

QString AutoBus::ServiceName(int configuration)
{
    QString name = QString::fromLatin1("org.vorm.VORM");
    // Configuration 3 adds \".Conf3\"; a number outside 1 to 16 gives the plain name without an
    // error.
    if (configuration >= 1 && configuration <= 16)
        name += QString::fromLatin1(".Conf%1").arg(configuration);
    return name;
}

QString AutoBus::Signature(TAutoType type)
{
    switch (type) {
    case TAutoType::I4:
        return QStringLiteral("i");
    case TAutoType::R8:
        return QStringLiteral("d");
    case TAutoType::Bool:
        return QStringLiteral("b");
    case TAutoType::Text:
        return QStringLiteral("s");
    case TAutoType::Node:
        return QStringLiteral("o");
    case TAutoType::Variant:
    case TAutoType::Array:
        return QStringLiteral("v");
    // Types without a bus code give an empty string, so a caller has to leave such an argument
    // out, as IntrospectInterface does for an Empty result.
    default:
        return QString();
    }
}

HRESULT AutoBus::FromBus(const QVariant &argument, TAutoValue &out)
{
    // Decoded into a local value first, so the caller's value stays as it was when decoding fails.
    TAutoValue value;
    const HRESULT hr = Decode(argument, value, 0);
    if (hr == AutoResult::Ok)
        out = std::move(value);
    return hr;
}

std::size_t AutoBus::ArgumentBytes(const TAutoValue &value)
{
    switch (value.Type()) {
    case TAutoType::Text:
        return static_cast<std::size_t>(value.AsText().size());
    // Adds up the numbers held directly and then the items one by one: 201 doubles count 1608, and
    // an array of values holding an integer and a double counts 16, since a scalar counts as one
    // double.
    case TAutoType::Array: {
        const TAutoArray &a = value.AsArray();
        std::size_t bytes =
            a.Reals.size() * sizeof(double) + a.Integers.size() * sizeof(std::int32_t);
        for (const TAutoValue &item : a.Items)
            bytes += ArgumentBytes(item);
        return bytes;
    }
    default:
        return sizeof(double);
    }
}

// A member declared Variant sends the value in its own type inside a bus variant. Any other
// declared type is enforced by conversion, so that the reply agrees with what the member
// announces.
QVariant AutoBus::ToBus(const TAutoValue &value, TAutoType declared, const QString &nodePath)
{
    RegisterTypes();
    switch (declared) {
    case TAutoType::Empty:
        return QVariant();
    case TAutoType::Variant:
        return QVariant::fromValue(QDBusVariant(Plain(value, nodePath)));
    default: {
        // The dispatcher hands results in their declared type.
        TAutoValue typed = TAutoValue::ZeroOf(declared);
        if (value.Type() == declared)
            typed = value;
        else
            ConvertTo(value, declared, typed);
        return Plain(typed, nodePath);
    }
    }
}

QString AutoBus::ErrorName(HRESULT hr)
{
    // The cast makes the number unsigned, so a negative result code appears as its bit pattern,
    // such as 80020005. Small codes are padded to eight digits, and only the digits are put in
    // capitals, not the prefix.
    return QString::fromLatin1(ErrorPrefix) +
           QString::number(static_cast<std::uint32_t>(hr), 16).toUpper().rightJustified(8, u'0');
}

// The prefix keeps reading and writing of one property apart, since both members carry the same
// name. FindBusMember undoes this and must change together with it.
QString AutoBus::BusMember(const TAutoMember &member)
{
    const QString name = QString::fromLatin1(member.Name);
    switch (member.Kind) {
    case TAutoKind::Get:
        return GetPrefix + name;
    case TAutoKind::Put:
        return PutPrefix + name;
    default:
        return name;
    }
}

const TAutoMember *AutoBus::FindBusMember(const TAutoInterface &iface, const QString &busName)
{
    // A name with either prefix is looked up only as a property, never as a method.
    if (busName.startsWith(GetPrefix))
        return FindMember(iface, busName.mid(4), TAutoKind::Get);
    if (busName.startsWith(PutPrefix))
        return FindMember(iface, busName.mid(4), TAutoKind::Put);
    return FindMember(iface, busName, TAutoKind::Method);
}

QString AutoBus::IntrospectInterface(const TAutoInterface &iface)
{
    QString xml = QString::fromLatin1("  <interface name=\"%1%2\">\n")
                      .arg(QLatin1String(InterfacePrefix), QLatin1String(iface.Name));
    for (int i = 0; i < iface.MemberCount; ++i) {
        const TAutoMember &m = iface.Members[i];
        // Table entries without a name get no bus method and are left out.
        if (!m.Name)
            continue;
        xml += QString::fromLatin1("    <method name=\"%1\">\n").arg(BusMember(m));
        for (int a = 0; a < m.ArgCount; ++a) {
            // An argument with a null or empty name is announced as \"value\".
            const char *name = m.Args[a].Name;
            xml += QString::fromLatin1("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                       .arg(QLatin1String(name && *name ? name : "value"),
                            Signature(m.Args[a].Type));
        }
        // Only getters announce a result; a method's result type is not shown.
        if (m.Kind == TAutoKind::Get && m.Result != TAutoType::Empty)
            xml += QString::fromLatin1("      <arg name=\"result\" type=\"%1\" direction=\"out\"/>\n")
                       .arg(Signature(m.Result));
        xml += QLatin1String("    </method>\n");
    }
    xml += QLatin1String("  </interface>\n");
    return xml;
}

// Splits an element into a getter and an optional index: \"TRACe12\" is first sought as a whole,
// then as TRACe with index 12. The step is filled in only when the answer is true.
bool AutoBus::ParseStep(const TAutoInterface &iface, QStringView element, TPathStep &step)
{
    if (element.isEmpty())
        return false;
    const auto getter = [&](QStringView name) -> const TAutoMember * {
        const TAutoMember *m = FindMember(iface, name.toString(), TAutoKind::Get);
        // Only getters that lead to a child interface can be part of an address, and children
        // flagged as stateful are excluded.
        if (!m || !m->Child || (m->Child->Flags & IfStateful))
            return nullptr;
        return m;
    };
    // The whole element first: some getters end in digits of their own.
    if (const TAutoMember *m = getter(element)) {
        step.Getter = m;
        step.Indexed = false;
        step.Index = 0;
        return true;
    }
    qsizetype digits = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' below would give a
    // wrong number; the second test limits them to ASCII.
    while (digits < element.size() && element[element.size() - 1 - digits].isDigit() &&
           element[element.size() - 1 - digits].unicode() < 0x80)
        ++digits;
    // Without digits the whole name has already failed above; with nothing but digits there is no
    // getter name left.
    if (digits == 0 || digits == element.size())
        return false;
    const QStringView number = element.right(digits);
    std::int64_t index = 0;
    for (QChar c : number) {
        index = index * 10 + (c.unicode() - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
        // 2147483647 is accepted, 2147483648 is not.
        if (index > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    const TAutoMember *m = getter(element.left(element.size() - digits));
    // An index is accepted only where the getter takes an argument and has a check for it.
    if (!m || m->Check == TAutoCheck::None || m->ArgCount == 0)
        return false;
    // A written index, 0 included, goes to the getter as a call would pass
    // it: the getter's own checks refuse what it refuses.
    step.Getter = m;
    step.Indexed = true;
    step.Index = static_cast<std::int32_t>(index);
    return true;
}

// Ends in one of three ways: the initial state when the path names no node, Failed with the call's
// result when a getter refuses, or Found with the node. The bare SCPI path finds the root itself.
AutoBus::TWalk AutoBus::WalkAddress(QStringView path, TAutoCaller caller)
{
    TWalk walk;
    const QLatin1String scpi(ScpiPath);
    if (path.size() < scpi.size() || path.left(scpi.size()).compare(scpi, Qt::CaseInsensitive) != 0)
        return walk;
    QStringView rest = path.mid(scpi.size());
    // The prefix must end at a slash or at the end of the path, so a longer name that merely
    // begins with the same letters is not taken for it.
    if (!rest.isEmpty() && rest[0] != u'/')
        return walk;
    TAutoRef node = NewScpiRoot();
    std::vector<TAutoValue> args;
    while (!rest.isEmpty()) {
        // At the top of the loop rest begins with a slash, which is dropped here; the cut below
        // keeps the next one. \"/A1/B\" gives \"A1\" and leaves \"/B\". A trailing slash gives an
        // empty element, which ParseStep refuses.
        rest = rest.mid(1);
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView element = slash < 0 ? rest : rest.left(slash);
        rest = slash < 0 ? QStringView() : rest.mid(slash);
        TPathStep step;
        if (!ParseStep(node->Interface(), element, step))
            return walk;
        args.clear();
        if (step.Indexed)
            args.push_back(TAutoValue::I4(step.Index));
        // Goes through the dispatcher with the caller's identity, so an address is subject to the
        // same getter checks as a call.
        TAutoCallResult r = Invoke(*node.Get(), step.Getter->DispId, TAutoKind::Get, args, caller);
        if (r.Hr != AutoResult::Ok) {
            walk.State = TWalk::Failed;
            walk.Failure = std::move(r);
            return walk;
        }
        // A getter can succeed and still return no node; the address then counts as not found, not
        // as failed.
        if (r.Value.Type() != TAutoType::Node || !r.Value.AsNode())
            return walk;
        node = r.Value.AsNode();
    }
    walk.State = TWalk::Found;
    walk.Node = std::move(node);
    return walk;
}
