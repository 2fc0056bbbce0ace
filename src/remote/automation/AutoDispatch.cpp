#include "AutoDispatch.h"

#include "AutoCalls.h"
#include "AutoHost.h"
#include "Exceptions.h"
#include "ScpiParser.h"
#include "T20LibClasses.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

// What RaiseAutoResult throws: the result itself.
struct EAutoResult {
    HRESULT Hr;
};

// The running member calls, each a frame on the caller's stack linked to
// the one it runs inside, so that a member can suspend its own call.
struct TRunningCall {
    const TAutoInterface *Interface;
    const TAutoMember *Member;
    TAutoCaller Caller;
    std::shared_ptr<TAutoPendingCall> Pending;
    TRunningCall *Outer;
};
TRunningCall *Running = nullptr;

// Member names are ASCII: compared letter by letter, folding case, without
// the cost of a Unicode case-insensitive comparison on every member of the
// interface at every call.
bool SameName(const char *name, const QString &text)
{
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        const char c = name[i];
        if (c == 0 || u >= 0x80)
            return false;
        const auto fold = [](unsigned v) { return v >= 'A' && v <= 'Z' ? v + 32 : v; };
        if (fold(u) != fold(static_cast<unsigned char>(c)))
            return false;
    }
    return name[n] == 0;
}

const TAutoMember *Find(const TAutoInterface &iface, TAutoKind kind, const QString *name,
                        std::int32_t dispId)
{
    for (int i = 0; i < iface.MemberCount; ++i) {
        const TAutoMember &m = iface.Members[i];
        if (m.Name == nullptr || m.Kind != kind)
            continue;
        if (name ? SameName(m.Name, *name) : m.DispId == dispId)
            return &m;
    }
    return nullptr;
}

bool KnownName(const TAutoInterface &iface, const QString &name)
{
    for (int i = 0; i < iface.MemberCount; ++i)
        if (iface.Members[i].Name && SameName(iface.Members[i].Name, name))
            return true;
    return false;
}

bool KnownId(const TAutoInterface &iface, std::int32_t dispId)
{
    for (int i = 0; i < iface.MemberCount; ++i)
        if (iface.Members[i].Name && iface.Members[i].DispId == dispId)
            return true;
    return false;
}

// A member's converted arguments. Only the arguments a member has are
// made: most calls have none or one, and clearing room for three values on
// every call shows in the cost of a walk down the tree.
class TArguments
{
public:
    TArguments() = default;
    TArguments(const TArguments &) = delete;
    TArguments &operator=(const TArguments &) = delete;
    ~TArguments()
    {
        for (int i = 0; i < FCount; ++i)
            Data()[i].~TAutoValue();
    }
    TAutoValue &Add()
    {
        return *new (FRaw + sizeof(TAutoValue) * static_cast<std::size_t>(FCount++)) TAutoValue();
    }
    TAutoValue *Data() { return std::launder(reinterpret_cast<TAutoValue *>(FRaw)); }

private:
    alignas(TAutoValue) unsigned char FRaw[4 * sizeof(TAutoValue)];
    int FCount = 0;
};

// Converts the client's arguments into the member's declared ones, adding
// the defaults of optional arguments left out.
HRESULT PrepareArguments(const TAutoMember &m, const std::vector<TAutoValue> &given,
                         TArguments &out)
{
    int required = 0;
    for (int i = 0; i < m.ArgCount; ++i)
        if (!m.Args[i].Optional)
            ++required;
    const int n = static_cast<int>(given.size());
    if (n < required || n > m.ArgCount)
        return AutoResult::BadParamCount;
    for (int i = 0; i < m.ArgCount; ++i) {
        TAutoValue &arg = out.Add();
        if (i >= n) {
            arg = TAutoValue::I4(m.Args[i].Default);
            continue;
        }
        const HRESULT hr = ConvertTo(given[static_cast<std::size_t>(i)], m.Args[i].Type, arg);
        if (hr != AutoResult::Ok)
            return hr;
    }
    return AutoResult::Ok;
}

// A stub get's fixed answer, in its declared type.
TAutoValue StubAnswer(const TAutoMember &m)
{
    TAutoValue out = TAutoValue::ZeroOf(m.Result);
    if (m.StubValue && *m.StubValue)
        ConvertTo(TAutoValue::Text(QString::fromLatin1(m.StubValue)), m.Result, out);
    return out;
}

// A node getter: checks the index, then makes the child holding the
// parent's indices and, for an index getter, its own (0-based).
TAutoValue MakeChild(TAutoObject &self, const TAutoMember &m, const TAutoValue *args)
{
    const std::int32_t index = m.Check == TAutoCheck::None ? 0 : args[0].AsI4();
    switch (m.Check) {
    case TAutoCheck::Channel:
        if (index < 1 || index > AutomationChannelCount())
            RaiseAutoError(201);
        break;
    case TAutoCheck::Trace:
        if (index < 1 || index > AutomationTraceCount(self.Channel()))
            RaiseAutoError(202);
        break;
    case TAutoCheck::ActiveTrace:
        if (index < 1 || index > AutomationTraceCount(AutomationActiveChannel()))
            RaiseAutoError(202);
        break;
    case TAutoCheck::Marker:
        if (index < 1 || index > 16)
            RaiseAutoError(203);
        break;
    case TAutoCheck::Range:
        if (index < m.Low || index > m.High)
            RaiseAutoError(m.Code);
        break;
    case TAutoCheck::ChannelRange:
        if (index < 1 || index > AutomationChannelCount())
            RaiseAutoError(m.Code);
        break;
    default:
        break;
    }
    if (!m.Child || !m.Child->Create)
        RaiseAutoError(200);
    TAutoObject *child = m.Child->Create();
    TAutoRef ref(child); // from here on the child is released on every path
    const bool indexed = m.Check != TAutoCheck::None;
    const int copied = std::max(0, std::min(self.IndexCount(), m.Child->Holds - (indexed ? 1 : 0)));
    int indices[TAutoObject::MaxIndices] = {};
    for (int i = 0; i < copied; ++i)
        indices[i] = self.Index(i);
    child->SetIndices(indices, copied);
    if (indexed)
        child->AppendIndex(index - 1);
    return TAutoValue::Node(std::move(ref));
}

void RunMember(TAutoObject &self, const TAutoMember &m, const TAutoValue *args, TAutoValue &result)
{
    switch (m.Family) {
    case TAutoFamily::Node:
        result = MakeChild(self, m, args);
        break;
    case TAutoFamily::Stub:
        if (m.Kind == TAutoKind::Get)
            result = StubAnswer(m);
        break;
    case TAutoFamily::Impl:
        m.Call(self, args, result);
        break;
    default:
        break;
    }
}

TAutoCallResult Call(TAutoObject &object, const TAutoMember *m, bool known, TAutoKind kind,
                     const std::vector<TAutoValue> &given, TAutoCaller caller)
{
    TAutoCallResult r;
    const TAutoInterface &iface = object.Interface();
    if (!m) {
        // A name the interface has, but not as this kind of access.
        r.Hr = known ? AutoResult::MemberNotFound : AutoResult::UnknownName;
        return r;
    }
    // Members whose subsystem is not built yet all answer here, before
    // looking at their arguments.
    if (m->Family == TAutoFamily::Later || m->Family == TAutoFamily::Declared ||
        (m->Family == TAutoFamily::Impl && !m->Call)) {
        r.Hr = AutoResult::NotImplemented;
        return r;
    }
    TArguments args;
    r.Hr = PrepareArguments(*m, given, args);
    if (r.Hr != AutoResult::Ok)
        return r;
    // A real that is no number or infinite never reaches a setting or an
    // action: refused before anything changes, as a number too large for
    // its target is (the SCPI parser refuses both alike).
    if (kind != TAutoKind::Get)
        for (int i = 0; i < m->ArgCount; ++i)
            if (const TAutoValue &a = args.Data()[i];
                a.Type() == TAutoType::R8 && !std::isfinite(a.AsR8())) {
                r.Hr = AutoResult::Overflow;
                return r;
            }
    // Every result starts as the zero of its type (a node getter's is its
    // new node, made below or not at all).
    if (kind == TAutoKind::Get && m->Family != TAutoFamily::Node)
        r.Value = TAutoValue::ZeroOf(m->Result);

    TRunningCall frame{&iface, m, caller, nullptr, Running};
    Running = &frame;
    try {
        RunMember(object, *m, args.Data(), r.Value);
    } catch (...) {
        if (m->NoWrap) {
            // These members promise S_OK; a failure inside them must still
            // not leave the call as an exception.
            r.Hr = AutoResult::Unexpected;
            r.SetError().Interface = QString::fromLatin1(iface.Name);
        } else {
            r.Hr = ExceptionToComError(std::current_exception(), iface, r.SetError());
        }
        r.Value = kind == TAutoKind::Get ? TAutoValue::ZeroOf(m->Result) : TAutoValue();
    }
    Running = frame.Outer;
    r.Pending = std::move(frame.Pending);
    if (r.Pending && r.Hr != AutoResult::Ok) {
        // The member failed after suspending: the call ends here.
        DropPending(*r.Pending);
        r.Pending.reset();
    }
    // A declared result type holds whatever the member stored converted to
    // it (a member storing nothing leaves the zero of the type).
    if (kind == TAutoKind::Get && r.Hr == AutoResult::Ok && m->Result != TAutoType::Variant &&
        r.Value.Type() != m->Result) {
        TAutoValue converted = TAutoValue::ZeroOf(m->Result);
        ConvertTo(r.Value, m->Result, converted);
        r.Value = converted;
    }
    return r;
}

} // namespace

const TAutoErrorInfo &TAutoCallResult::Error() const
{
    static const TAutoErrorInfo none;
    return FError ? *FError : none;
}

TAutoErrorInfo &TAutoCallResult::SetError()
{
    if (!FError)
        FError = std::make_shared<TAutoErrorInfo>();
    return *FError;
}

const TAutoMember *FindMember(const TAutoInterface &iface, const QString &name, TAutoKind kind)
{
    return Find(iface, kind, &name, 0);
}

const TAutoMember *FindMember(const TAutoInterface &iface, std::int32_t dispId, TAutoKind kind)
{
    return Find(iface, kind, nullptr, dispId);
}

std::int32_t GetIdOfName(const TAutoInterface &iface, const QString &name)
{
    for (int i = 0; i < iface.MemberCount; ++i)
        if (iface.Members[i].Name && SameName(iface.Members[i].Name, name))
            return iface.Members[i].DispId;
    return 0;
}

TAutoCallResult Invoke(TAutoObject &object, const QString &name, TAutoKind kind,
                       const std::vector<TAutoValue> &args, TAutoCaller caller)
{
    const TAutoInterface &iface = object.Interface();
    const TAutoMember *m = FindMember(iface, name, kind);
    return Call(object, m, m || KnownName(iface, name), kind, args, caller);
}

TAutoCallResult Invoke(TAutoObject &object, std::int32_t dispId, TAutoKind kind,
                       const std::vector<TAutoValue> &args, TAutoCaller caller)
{
    const TAutoInterface &iface = object.Interface();
    const TAutoMember *m = FindMember(iface, dispId, kind);
    return Call(object, m, m || KnownId(iface, dispId), kind, args, caller);
}

HRESULT ExceptionToComError(std::exception_ptr failure, const TAutoInterface &iface,
                            TAutoErrorInfo &info)
{
    info.Interface = QString::fromLatin1(iface.Name);
    info.Source = iface.ProgId ? QString::fromLatin1(iface.ProgId) : QString();
    try {
        std::rethrow_exception(failure);
    } catch (const EAutoResult &e) {
        info.Description.clear();
        return e.Hr;
    } catch (const EAbort &e) {
        info.Description = e.Message();
        return AutoResult::FromCode(e.Code());
    } catch (const Exception &e) {
        info.Description = e.Message();
        return AutoResult::FromCode(0);
    } catch (const std::exception &e) {
        info.Description = QString::fromUtf8(e.what());
        return AutoResult::Unexpected;
    } catch (...) {
        info.Description.clear();
        return AutoResult::Unexpected;
    }
}

QString AutoCodeMessage(int code)
{
    static const struct {
        int Code;
        const char *Text;
    } texts[] = {
        {104, "Data type error"},
        {114, "Header suffix out of range"},
        {200, "Execution error"},
        {201, "Channel index out of range"},
        {202, "Trace index out of range"},
        {203, "Marker index out of range"},
        {204, "Marker not active"},
        {205, "Invalid save type specifier"},
        {213, "Init ignored"},
        {214, "Invalid limit data"},
        {215, "Invalid segment data"},
        {219, "Invalid Data Type specifier"},
        {220, "Parameter error"},
        {222, "Data out of range"},
        {256, "File name not found"},
        {302, "Status Reporting System Creation Error"},
    };
    for (const auto &t : texts)
        if (t.Code == code)
            return QString::fromLatin1(t.Text);
    return QString::fromLatin1("Execution error");
}

void RaiseAutoError(int code)
{
    throw EAbort(AutoCodeMessage(code), code);
}

int RequireKeyword(const QString &text, const char *keywords)
{
    const QByteArray word = text.toUtf8();
    const int index = ScpiChoiceIndex(keywords, word.constData(), std::size_t(word.size()));
    if (index < 0)
        RaiseAutoError(104);
    return index;
}

void RaiseAutoResult(HRESULT hr)
{
    throw EAutoResult{hr};
}

const TAutoInterface *FindInterface(const char *name)
{
    for (const TAutoInterface &f : T20Interfaces)
        if (std::strcmp(f.Name, name) == 0)
            return &f;
    return nullptr;
}

TAutoRef NewScpiRoot()
{
    return TAutoRef(T20Interfaces[T20::ISCPI].Create());
}

// ---- suspended calls ----

namespace
{
std::vector<std::shared_ptr<TAutoPendingCall>> Pending;
} // namespace

TAutoPendingCall::TAutoPendingCall(const TAutoInterface &iface, const TAutoMember &member,
                                   TAutoCaller caller)
    : FInterface(&iface), FMember(&member), FCaller(caller)
{
    FResult.Value =
        member.Kind == TAutoKind::Get ? TAutoValue::ZeroOf(member.Result) : TAutoValue();
}

void TAutoPendingCall::SetOnDone(std::function<void(const TAutoCallResult &)> onDone)
{
    FOnDone = std::move(onDone);
}

void TAutoPendingCall::Finish(const TAutoValue &value)
{
    if (FDone || FDropped)
        return;
    if (FMember->Kind == TAutoKind::Get) {
        TAutoValue converted = TAutoValue::ZeroOf(FMember->Result);
        if (FMember->Result == TAutoType::Variant)
            converted = value;
        else
            ConvertTo(value, FMember->Result, converted);
        FResult.Value = converted;
    }
    FResult.Hr = AutoResult::Ok;
    Complete();
}

void TAutoPendingCall::Fail(std::exception_ptr failure)
{
    if (FDone || FDropped)
        return;
    FResult.Hr = ExceptionToComError(failure, *FInterface, FResult.SetError());
    if (FMember->NoWrap && FResult.Hr != AutoResult::Unexpected)
        FResult.Hr = AutoResult::Unexpected;
    FResult.Value =
        FMember->Kind == TAutoKind::Get ? TAutoValue::ZeroOf(FMember->Result) : TAutoValue();
    Complete();
}

void TAutoPendingCall::Complete()
{
    FDone = true;
    // Keep this record alive while the caller is told, even when the
    // registry lets go of it now.
    std::shared_ptr<TAutoPendingCall> keep;
    for (auto it = Pending.begin(); it != Pending.end(); ++it)
        if (it->get() == this) {
            keep = *it;
            Pending.erase(it);
            break;
        }
    if (FOnDone) {
        auto onDone = std::move(FOnDone);
        onDone(FResult);
    }
}

void DropPending(TAutoPendingCall &call)
{
    call.FDropped = true;
    call.FOnDone = nullptr;
    for (auto it = Pending.begin(); it != Pending.end(); ++it)
        if (it->get() == &call) {
            Pending.erase(it);
            break;
        }
}

std::shared_ptr<TAutoPendingCall> AutoCalls::Suspend()
{
    if (!Running)
        RaiseAutoError(200);
    TRunningCall &call = *Running;
    if (!call.Pending) {
        call.Pending =
            std::make_shared<TAutoPendingCall>(*call.Interface, *call.Member, call.Caller);
        Pending.push_back(call.Pending);
    }
    return call.Pending;
}

int AutoCalls::PendingCount()
{
    return static_cast<int>(Pending.size());
}

void AutoCalls::CallerGone(TAutoCaller caller)
{
    std::vector<std::shared_ptr<TAutoPendingCall>> gone;
    for (const auto &p : Pending)
        if (p->Caller() == caller)
            gone.push_back(p);
    for (const auto &p : gone)
        DropPending(*p);
}

void AutoCalls::Close()
{
    // Finishing a call may start another: take them one at a time.
    while (!Pending.empty()) {
        const std::shared_ptr<TAutoPendingCall> p = Pending.front();
        p->Fail(std::make_exception_ptr(EAbort("Finalized", 0)));
        if (!Pending.empty() && Pending.front() == p)
            DropPending(*p);
    }
}
