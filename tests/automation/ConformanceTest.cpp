// Every row of the type library, called on a real tree: each member of each
// interface reached from the root answers by name in any letter case and by
// DISPID, gives a result of its declared type and fails only with the codes
// its row names; every checked getter refuses the indices just outside its
// range without making a node, and otherwise makes the named interface
// holding its parent's indices and its own. A get whose SCPI twin is wired
// answers what the twin answers on the same host.

#include "AutoFixture.h"
#include "CalibratorDM.h"
#include "Gpib.h"
#include "ScpiFixture.h"
#include "ScpiTableRows.h"
#include "T20LibClasses.h"
#include "ViewPropertiesDM.h"

#include <QRegularExpression>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

std::string Where(const TAutoInterface &f, const TAutoMember &m)
{
    static const char *kinds[] = {"get", "put", "method"};
    return std::string(f.Name) + "." + m.Name + " " + kinds[static_cast<int>(m.Kind)];
}

bool AllowedFailure(const TAutoMember &m, HRESULT hr)
{
    if (hr == AutoResult::FromCode(0))
        return true;
    for (int i = 0; i < m.CodeCount; ++i)
        if (hr == AutoResult::FromCode(m.Codes[i]))
            return true;
    return false;
}

// A number as a SCPI answer carries it: ten significant digits.
double AsScpiPrints(double d)
{
    return QString::number(d, 'E', 9).toDouble();
}

const TAutoMember *Partner(const TAutoInterface &f, const TAutoMember &m, TAutoKind kind)
{
    return FindMember(f, QString::fromLatin1(m.Name), kind);
}

// The index a getter with a check accepts at most.
int Maximum(const TAutoMember &m, const TAutoObject &parent)
{
    switch (m.Check) {
    case TAutoCheck::Channel:
    case TAutoCheck::ChannelRange:
        return AutomationChannelCount();
    case TAutoCheck::Trace:
        return AutomationTraceCount(parent.Channel());
    case TAutoCheck::ActiveTrace:
        return AutomationTraceCount(AutomationActiveChannel());
    case TAutoCheck::Marker:
        return 16;
    default:
        return m.High;
    }
}

// The SCPI command of a twin pattern for a node: optional parts left out,
// each suffix the node's next index.
QString TwinCommand(const char *pattern, const TAutoObject &node)
{
    QString text = QString::fromLatin1(pattern);
    text.remove(QRegularExpression("\\[[^\\]]*\\]"));
    int next = 0;
    QString out;
    for (QChar c : text)
        out += c == '#' ? QString::number(node.Index(next++) + 1) : QString(c);
    return out;
}

class TConformance
{
public:
    explicit TConformance(TAutoHostFixture &host) : FHost(host), FConnection(FClient, host)
    {
        // The status queries read the shared model through their connection.
        if (AutomationGpib)
            AutomationGpib->AddConnection(&FConnection);
    }
    ~TConformance()
    {
        if (AutomationGpib)
            AutomationGpib->RemoveConnection(&FConnection);
    }
    TConformance(const TConformance &) = delete;
    TConformance &operator=(const TConformance &) = delete;

    void Visit(const TAutoRef &node)
    {
        const TAutoInterface &f = node->Interface();
        if (!FSeen.insert(f.Name).second)
            return;
        for (int i = 0; i < f.MemberCount; ++i)
            Row(node, f, f.Members[i]);
    }

    std::set<std::string> FSeen;
    int Twins = 0;

private:
    void Row(const TAutoRef &node, const TAutoInterface &f, const TAutoMember &m)
    {
        SCOPED_TRACE(Where(f, m));
        std::vector<TAutoValue> args;
        if (m.Kind == TAutoKind::Put) {
            // Index arguments before the value get the zero of their type.
            for (int i = 0; i + 1 < m.ArgCount && !m.Args[i].Optional; ++i)
                args.push_back(TAutoValue::ZeroOf(m.Args[i].Type));
            // The value the property has, where it can be read.
            const TAutoMember *get = Partner(f, m, TAutoKind::Get);
            const TAutoCallResult now =
                get ? Invoke(*node.Get(), get->DispId, TAutoKind::Get, args) : TAutoCallResult{};
            args.push_back(get && now.Hr == AutoResult::Ok
                               ? now.Value
                               : TAutoValue::ZeroOf(m.Args[m.ArgCount - 1].Type));
        } else if (m.Family == TAutoFamily::Node && m.Check != TAutoCheck::None) {
            args.push_back(TAutoValue::I4(m.Check == TAutoCheck::Range ? m.Low : 1));
        } else {
            // A required argument gets the zero of its type.
            for (int i = 0; i < m.ArgCount && !m.Args[i].Optional; ++i)
                args.push_back(TAutoValue::ZeroOf(m.Args[i].Type));
        }

        const QString name = QString::fromLatin1(m.Name);
        TAutoCallResult first;
        // Each form meets the program as the first did: a member that
        // starts a sweep from Hold would refuse the next form otherwise.
        const std::int32_t mode = FHost.Scanner->TriggerMode;
        for (int form = 0; form < 4; ++form) {
            if (FHost.Scanner->TriggerMode != mode)
                FHost.Scanner->SetTriggerMode(mode);
            const TAutoCallResult r =
                form == 0   ? Invoke(*node.Get(), name, m.Kind, args)
                : form == 1 ? Invoke(*node.Get(), name.toLower(), m.Kind, args)
                : form == 2 ? Invoke(*node.Get(), name.toUpper(), m.Kind, args)
                            : Invoke(*node.Get(), m.DispId, m.Kind, args);
            Check(f, m, r);
            if (form == 0)
                first = r;
            else
                EXPECT_EQ(r.Hr, first.Hr) << "form " << form;
        }
        if (m.Family == TAutoFamily::Node && first.Hr == AutoResult::Ok)
            Getter(node, m, first.Value.AsNode());
        // A stub get without a fixed answer leaves its result unset by
        // design, while its SCPI twin answers a constant: nothing to compare.
        const bool unsetStub = m.Family == TAutoFamily::Stub && (!m.StubValue || !*m.StubValue);
        if (m.Kind == TAutoKind::Get && m.Twin && first.Hr == AutoResult::Ok && !unsetStub)
            Twin(*node.Get(), m, first.Value);
    }

    void Check(const TAutoInterface &f, const TAutoMember &m, const TAutoCallResult &r)
    {
        if (m.Family == TAutoFamily::Later) {
            EXPECT_EQ(r.Hr, AutoResult::NotImplemented);
            return;
        }
        if (r.Hr != AutoResult::Ok) {
            EXPECT_TRUE(AllowedFailure(m, r.Hr)) << std::hex << r.Hr;
            EXPECT_EQ(r.Error().Interface, f.Name);
            EXPECT_EQ(r.Error().Source, f.ProgId ? f.ProgId : "");
            return;
        }
        if (m.Kind != TAutoKind::Get) {
            EXPECT_TRUE(r.Value.IsEmpty());
            return;
        }
        switch (m.Result) {
        case TAutoType::Variant:
            if (r.Value.Type() == TAutoType::Array) {
                EXPECT_EQ(r.Value.AsArray().Dims, 1);
                EXPECT_EQ(r.Value.AsArray().Lower[0], 0);
            }
            break;
        case TAutoType::Node:
            ASSERT_EQ(r.Value.Type(), TAutoType::Node);
            ASSERT_TRUE(r.Value.AsNode());
            EXPECT_EQ(&r.Value.AsNode()->Interface(), m.Child);
            break;
        default:
            EXPECT_EQ(r.Value.Type(), m.Result);
        }
    }

    // A getter's indices: refused just outside the range without a node,
    // else copied from the parent with the getter's own appended.
    void Getter(const TAutoRef &node, const TAutoMember &m, const TAutoRef &child)
    {
        const int indexed = m.Check == TAutoCheck::None ? 0 : 1;
        ASSERT_EQ(child->IndexCount(), m.Child->Holds);
        const int copied = child->IndexCount() - indexed;
        for (int i = 0; i < copied; ++i)
            EXPECT_EQ(child->Index(i), node->Index(i));
        if (indexed) {
            EXPECT_EQ(child->Index(copied), m.Check == TAutoCheck::Range ? m.Low - 1 : 0);
        }
        if (m.Check != TAutoCheck::None && m.Check != TAutoCheck::Unchecked) {
            const int low = m.Check == TAutoCheck::Range ? m.Low : 1;
            for (int bad : {low - 1, Maximum(m, *node.Get()) + 1}) {
                const int before = AutoServer::ActiveObjects();
                const TAutoCallResult r =
                    Invoke(*node.Get(), m.DispId, TAutoKind::Get, {TAutoValue::I4(bad)});
                EXPECT_EQ(r.Hr, AutoResult::FromCode(m.CodeCount ? m.Codes[0] : 200)) << bad;
                EXPECT_EQ(AutoServer::ActiveObjects(), before);
            }
        }
        const int before = AutoServer::ActiveObjects();
        {
            const TAutoRef again = Child(node, m.Name,
                                         indexed ? std::vector<TAutoValue>{TAutoValue::I4(
                                                       m.Check == TAutoCheck::Range ? m.Low : 1)}
                                                 : std::vector<TAutoValue>{});
            ASSERT_TRUE(again);
            EXPECT_NE(again.Get(), child.Get());
            EXPECT_EQ(AutoServer::ActiveObjects(), before + 1);
        }
        EXPECT_EQ(AutoServer::ActiveObjects(), before);
        Visit(child);
    }

    void Twin(const TAutoObject &node, const TAutoMember &m, const TAutoValue &value)
    {
        const TScpiRow *row = nullptr;
        for (const TScpiRow &r : ScpiRows)
            if (std::strcmp(r.Pattern, m.Twin) == 0)
                row = &r;
        ASSERT_NE(row, nullptr);
        if (row->Family == TScpiFamily::Later)
            return; // the SCPI side is not wired yet
        ++Twins;
        FClient.Take();
        Feed(FClient, FConnection, TwinCommand(m.Twin, node).toStdString() + "\n");
        QString answer = QString::fromStdString(FClient.Take()).trimmed();
        double d = 0;
        switch (m.Result) {
        case TAutoType::Text:
            if (answer.startsWith('"'))
                answer = answer.mid(1, answer.size() - 2);
            // No network file: the name is empty where the query answers
            // "No Data".
            if (std::strcmp(m.Name, "FILename") == 0 && answer == QLatin1String("No Data"))
                answer.clear();
            EXPECT_EQ(value, TAutoValue::Text(answer)) << answer.toStdString();
            break;
        case TAutoType::Variant: {
            // An array answers the same numbers as the SCPI list, in order.
            ASSERT_EQ(value.Type(), TAutoType::Array);
            const QStringList items = answer.split(',', Qt::SkipEmptyParts);
            ASSERT_EQ(value.AsArray().Size(), static_cast<std::size_t>(items.size()));
            for (qsizetype i = 0; i < items.size(); ++i) {
                ASSERT_EQ(ToR8(value.AsArray().At(static_cast<std::size_t>(i)), d), AutoResult::Ok);
                EXPECT_DOUBLE_EQ(AsScpiPrints(d), items[i].toDouble()) << i;
            }
            break;
        }
        default:
            if (value.Type() == TAutoType::Array) {
                // A list or an ASCII data block: the same numbers in order.
                const QStringList items = answer.split(',', Qt::SkipEmptyParts);
                const TAutoArray &a = value.AsArray();
                ASSERT_EQ(a.Size(), static_cast<std::size_t>(items.size())) << answer.toStdString();
                for (std::size_t i = 0; i < a.Size(); ++i) {
                    ASSERT_EQ(ToR8(a.At(i), d), AutoResult::Ok);
                    EXPECT_DOUBLE_EQ(AsScpiPrints(d), items[static_cast<int>(i)].toDouble()) << i;
                }
                break;
            }
            ASSERT_EQ(ToR8(value, d), AutoResult::Ok);
            EXPECT_DOUBLE_EQ(AsScpiPrints(d), answer.toDouble());
        }
    }

    TAutoHostFixture &FHost;
    TFakeClient FClient;
    TDeviceFunctions FConnection;
};

// The twins reach the sweep engine through the host, as the program's do;
// the status model and the calibrator are the program's shared ones.
class TTwinHost : public TAutoHostFixture
{
public:
    TTwinHost(std::vector<int> traces, int shown) : TAutoHostFixture(std::move(traces), shown)
    {
        FGpib.SetHost(this);
        FGpib.CreateStatusRegisters();
        AutomationGpib = &FGpib;
        Calibrator = &FCalibrator;
        ViewProperties = &FLook;
    }
    ~TTwinHost() override
    {
        AutomationGpib = nullptr;
        Calibrator = nullptr;
        ViewProperties = nullptr;
    }
    TScanner *Scanner() const override { return TAutoHostFixture::Scanner; }
    // The channel windows' display as a new window has it.
    bool GetViewDisplay(int channel, TViewDisplay &view) const override
    {
        if (channel < 0 || channel >= ChannelCount())
            return false;
        view = TViewDisplay();
        return true;
    }

private:
    TGPIB FGpib;
    TCalibrator FCalibrator;
    TViewProperties FLook;
};

} // namespace

TEST(AutoConformance, EveryRowOfEveryReachableInterface)
{
    TTwinHost host({2, 2, 2, 2}, 2);
    const int before = AutoServer::ActiveObjects();
    TConformance walk(host);
    walk.Visit(NewScpiRoot());
    EXPECT_EQ(AutoServer::ActiveObjects(), before);

    // Every interface with a class is reached, except the application
    // objects, which the client creates.
    int served = 0;
    for (const TAutoInterface &f : T20Interfaces)
        if (f.Create && !(f.Flags & IfApplication)) {
            ++served;
            EXPECT_TRUE(walk.FSeen.count(f.Name)) << f.Name;
        }
    EXPECT_EQ(static_cast<int>(walk.FSeen.size()), served);
    EXPECT_EQ(T20InterfaceCount, 167);
    EXPECT_EQ(T20CoclassCount, 166);
}

// The application objects hand out new roots.
TEST(AutoConformance, ApplicationObjectsHandOutRoots)
{
    TAutoHostFixture host;
    for (const char *name : {"IVORM", "IT20"}) {
        const TAutoInterface &f = *FindInterface(name);
        ASSERT_TRUE(f.Create);
        const TAutoRef app(f.Create());
        const TAutoRef a = Child(app, "SCPI"), b = Child(app, "scpi");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_STREQ(a->Interface().Name, "ISCPI");
    }
    EXPECT_EQ(FindInterface("IQ40")->Create, nullptr);
    // SERial has DISPID 207 on IVORM and 205 on IT20.
    EXPECT_EQ(GetIdOfName(*FindInterface("IVORM"), "SERIAL"), 207);
    EXPECT_EQ(GetIdOfName(*FindInterface("IT20"), "serial"), 205);
}
