// Build-time tool: checks the automation type library text and generates
// its member tables and node classes.
//
//   T20LibGen T20Lib.txt ScpiCommands.txt OUTDIR INTERFACES COCLASSES
//
// Checks: every line well formed; member names unique per interface
// ignoring case, a get and its put sharing one DISPID and no two names
// sharing one; known types; every child interface declared; every node
// interface reachable from the root through getters except the three
// declared-only ones; the interface and coclass totals; every SCPI twin a
// pattern of the SCPI command table. Any fault is printed with its line
// number and fails the build.
//
// Writes OUTDIR/T20LibClasses.h (a class per served interface with a method
// per hand-written member) and OUTDIR/T20LibTables.cpp (the tables, the
// calls of the hand-written members and the node factories). A member
// marked impl whose method nobody writes fails the link.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

int Line = 0;
bool Failed = false;

void Fault(const std::string &what)
{
    std::fprintf(stderr, "T20Lib.txt:%d: %s\n", Line, what.c_str());
    Failed = true;
}

std::string Trim(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : s) {
        if (c == '"')
            quoted = !quoted;
        if (c == sep && !quoted) {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(Trim(cur));
    return out;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Quote(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool IsIdentifier(const std::string &s)
{
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

const char *const ScalarTypes[] = {"I4", "R8", "BSTR", "BOOL", "VARIANT"};

bool IsScalar(const std::string &t)
{
    for (const char *s : ScalarTypes)
        if (t == s)
            return true;
    return false;
}

std::string TypeEnum(const std::string &t)
{
    if (t == "I4")
        return "TAutoType::I4";
    if (t == "R8")
        return "TAutoType::R8";
    if (t == "BSTR")
        return "TAutoType::Text";
    if (t == "BOOL")
        return "TAutoType::Bool";
    if (t == "VARIANT")
        return "TAutoType::Variant";
    if (t == "-")
        return "TAutoType::Empty";
    return "TAutoType::Node";
}

std::string CppType(const std::string &t, bool argument)
{
    if (t == "I4")
        return "std::int32_t";
    if (t == "R8")
        return "double";
    if (t == "BSTR")
        return argument ? "const QString &" : "QString";
    if (t == "BOOL")
        return "bool";
    if (t == "VARIANT")
        return argument ? "const TAutoValue &" : "TAutoValue";
    return "TAutoRef";
}

std::string Access(const std::string &t, int i)
{
    const std::string a = "args[" + std::to_string(i) + "]";
    if (t == "I4")
        return a + ".AsI4()";
    if (t == "R8")
        return a + ".AsR8()";
    if (t == "BSTR")
        return a + ".AsText()";
    if (t == "BOOL")
        return a + ".AsBool()";
    return a;
}

std::string Wrap(const std::string &t, const std::string &expr)
{
    if (t == "I4")
        return "TAutoValue::I4(" + expr + ")";
    if (t == "R8")
        return "TAutoValue::R8(" + expr + ")";
    if (t == "BSTR")
        return "TAutoValue::Text(" + expr + ")";
    if (t == "BOOL")
        return "TAutoValue::Bool(" + expr + ")";
    if (t == "VARIANT")
        return expr;
    return "TAutoValue::Node(" + expr + ")";
}

struct Arg {
    std::string Name, Type;
    bool Optional = false;
    int Default = 0;
};

struct Member {
    int LineNo = 0;
    std::string Name, Kind;
    int DispId = 0;
    std::vector<Arg> Args;
    std::string Result, Family, Check = "None", StubValue;
    int Low = 0, High = 0, Code = 0;
    std::vector<int> Codes;
    bool NoWrap = false;
    std::string Twin;
};

struct Interface {
    int LineNo = 0;
    std::string Name, Coclass, Class, Help, CoHelp, ProgId;
    int Holds = 0;
    std::set<std::string> Flags;
    std::vector<Member> Members;
};

std::string Unquote(const std::string &s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    if (s != "-")
        Fault("a text in double quotes expected: " + s);
    return "";
}

void ParseInterface(const std::string &text, Interface &in)
{
    in.LineNo = Line;
    for (const std::string &field : Split(text, ';')) {
        const std::size_t blank = field.find(' ');
        const std::string key = field.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : Trim(field.substr(blank + 1));
        if (key == "interface")
            in.Name = value;
        else if (key == "coclass")
            in.Coclass = value == "-" ? "" : value;
        else if (key == "class")
            in.Class = value == "-" ? "" : value;
        else if (key == "holds")
            in.Holds = std::atoi(value.c_str());
        else if (key == "flags") {
            for (const std::string &f : Split(value, ',')) {
                static const std::set<std::string> known = {"dual",     "dispatch",  "declared",
                                                            "stateful", "cancreate", "application"};
                if (!known.count(f))
                    Fault("unknown flag '" + f + "'");
                in.Flags.insert(f);
            }
        } else if (key == "help")
            in.Help = Unquote(value);
        else if (key == "cohelp")
            in.CoHelp = Unquote(value);
        else if (key == "progid")
            in.ProgId = value == "-" ? "" : value;
        else
            Fault("unknown interface field '" + key + "'");
    }
    if (!IsIdentifier(in.Name) || in.Name[0] != 'I')
        Fault("bad interface name '" + in.Name + "'");
    if (in.Holds < 0 || in.Holds > 3)
        Fault("a node holds 0 to 3 indices");
    if (!in.Class.empty() && !IsIdentifier(in.Class))
        Fault("bad class name '" + in.Class + "'");
    if (in.Flags.count("declared") && !in.Class.empty())
        Fault("a declared-only interface has no class");
    if (!in.Coclass.empty() && in.Coclass != in.Name.substr(1))
        Fault("the coclass is the interface's name without its 'I'");
}

void ParseMember(const std::string &text, Member &m)
{
    m.LineNo = Line;
    const std::vector<std::string> f = Split(text, ';');
    if (f.size() != 9) {
        Fault("a member line has nine fields");
        return;
    }
    m.Name = f[0];
    m.Kind = f[1];
    m.DispId = std::atoi(f[2].c_str());
    if (!IsIdentifier(m.Name))
        Fault("bad member name '" + m.Name + "'");
    if (m.Kind != "get" && m.Kind != "put" && m.Kind != "method")
        Fault("unknown kind '" + m.Kind + "'");
    if (f[2].find_first_not_of("0123456789") != std::string::npos || m.DispId < 1)
        Fault("bad DISPID '" + f[2] + "'");
    if (f[3] != "-") {
        for (const std::string &a : Split(f[3], ',')) {
            std::istringstream s(a);
            std::vector<std::string> w;
            std::string word;
            while (s >> word)
                w.push_back(word);
            Arg arg;
            if (w.size() == 1) {
                arg.Type = w[0];
            } else if (w.size() == 2 || (w.size() == 4 && w[2] == "opt")) {
                arg.Name = w[0];
                arg.Type = w[1];
                if (w.size() == 4) {
                    arg.Optional = true;
                    arg.Default = std::atoi(w[3].c_str());
                    if (arg.Type != "I4")
                        Fault("only I4 arguments may be optional");
                }
            } else {
                Fault("bad argument '" + a + "'");
                continue;
            }
            if (!IsScalar(arg.Type))
                Fault("unknown argument type '" + arg.Type + "'");
            if (!arg.Name.empty() && !IsIdentifier(arg.Name))
                Fault("bad argument name '" + arg.Name + "'");
            if (arg.Name.empty() && m.Kind != "put")
                Fault("only a put's value is unnamed");
            m.Args.push_back(arg);
        }
    }
    if (m.Args.size() > 4)
        Fault("at most four arguments");
    bool optionalSeen = false;
    for (const Arg &a : m.Args) {
        if (optionalSeen && !a.Optional)
            Fault("a required argument after an optional one");
        optionalSeen = optionalSeen || a.Optional;
    }
    if (m.Kind == "put" && (m.Args.empty() || !m.Args.back().Name.empty()))
        Fault("a put takes its value as its last, unnamed argument");
    m.Result = f[4];
    if (m.Kind == "get" && m.Result == "-")
        Fault("a get has a result");
    if (m.Kind != "get" && m.Result != "-")
        Fault("only a get has a result");

    std::istringstream fam(f[5]);
    std::vector<std::string> w;
    std::string word;
    while (fam >> word)
        w.push_back(word);
    m.Family = w.empty() ? "" : w[0];
    if (m.Family == "node") {
        const std::string c = w.size() > 1 ? w[1] : "";
        if (c == "none" && w.size() == 2)
            m.Check = "None";
        else if (c == "chan" && w.size() == 2)
            m.Check = "Channel";
        else if (c == "trace" && w.size() == 2)
            m.Check = "Trace";
        else if (c == "marker" && w.size() == 2)
            m.Check = "Marker";
        else if (c == "unchecked" && w.size() == 2)
            m.Check = "Unchecked";
        else if (c == "activetrace" && w.size() == 2)
            m.Check = "ActiveTrace";
        else if (c == "range" && w.size() == 5) {
            m.Check = "Range";
            m.Low = std::atoi(w[2].c_str());
            m.High = std::atoi(w[3].c_str());
            m.Code = std::atoi(w[4].c_str());
        } else if (c == "chanrange" && w.size() == 3) {
            m.Check = "ChannelRange";
            m.Code = std::atoi(w[2].c_str());
        } else
            Fault("unknown node check '" + f[5] + "'");
        if (m.Kind != "get")
            Fault("a node getter is a get");
        const bool indexed = m.Check != "None";
        if (indexed != (m.Args.size() == 1 && m.Args[0].Type == "I4" && m.Args[0].Optional))
            Fault("a getter with an index check takes one optional I4 index, others none");
        if (!indexed && !m.Args.empty())
            Fault("a getter without an index takes no argument");
    } else if (m.Family == "stub") {
        m.StubValue = w.size() > 1 ? w[1] : "";
        if (w.size() > 2)
            Fault("a stub has at most one value");
        if (!m.StubValue.empty() && m.Kind != "get")
            Fault("only a stub get has a value");
    } else if (m.Family == "impl" || m.Family == "later" || m.Family == "declared") {
        if (w.size() != 1)
            Fault("unexpected words after the family");
    } else {
        Fault("unknown family '" + f[5] + "'");
    }
    if (f[6] != "-") {
        for (const std::string &c : Split(f[6], ',')) {
            const int v = std::atoi(c.c_str());
            if (c.find_first_not_of("0123456789") != std::string::npos || v < 100 || v > 499)
                Fault("bad code '" + c + "'");
            m.Codes.push_back(v);
        }
    }
    if (m.Codes.size() > 6)
        Fault("at most six codes");
    if (f[7] == "nowrap")
        m.NoWrap = true;
    else if (f[7] != "wrap")
        Fault("wrap or nowrap expected");
    m.Twin = f[8] == "-" ? "" : f[8];
}

std::set<std::string> ReadScpiPatterns(const char *path)
{
    std::set<std::string> out;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    std::string text;
    while (std::getline(in, text)) {
        text = Trim(text);
        if (text.empty() || text.rfind("//", 0) == 0)
            continue;
        out.insert(Trim(text.substr(0, text.find(';'))));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: T20LibGen T20Lib.txt ScpiCommands.txt OUTDIR INTERFACES COCLASSES\n");
        return 2;
    }
    const std::set<std::string> scpi = ReadScpiPatterns(argv[2]);
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Interface> ifaces;
    std::string text;
    while (std::getline(in, text)) {
        ++Line;
        const bool indented = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        text = Trim(text);
        if (text.empty() || text.rfind("//", 0) == 0)
            continue;
        if (!indented) {
            if (text.rfind("interface ", 0) != 0) {
                Fault("an interface line or an indented member line expected");
                continue;
            }
            ifaces.emplace_back();
            ParseInterface(text, ifaces.back());
        } else if (ifaces.empty()) {
            Fault("a member before the first interface");
        } else {
            ifaces.back().Members.emplace_back();
            ParseMember(text, ifaces.back().Members.back());
        }
    }

    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < ifaces.size(); ++i) {
        Line = ifaces[i].LineNo;
        if (!index.emplace(ifaces[i].Name, i).second)
            Fault("interface " + ifaces[i].Name + " declared twice");
    }
    int coclasses = 0, declaredOnly = 0;
    for (const Interface &f : ifaces) {
        Line = f.LineNo;
        coclasses += f.Coclass.empty() ? 0 : 1;
        if (f.Flags.count("declared") && !f.Flags.count("application"))
            ++declaredOnly;
        std::map<std::string, std::string> spelling; // lower-case name -> name
        std::map<std::string, int> dispOfName;
        std::map<int, std::string> nameOfDisp;
        std::set<std::string> kinds;
        for (const Member &m : f.Members) {
            Line = m.LineNo;
            const std::string low = Lower(m.Name);
            if (spelling.count(low) && spelling[low] != m.Name)
                Fault("member " + m.Name + " differs from " + spelling[low] + " only in case");
            spelling[low] = m.Name;
            if (!kinds.insert(low + " " + m.Kind).second)
                Fault("member " + m.Name + " " + m.Kind + " twice");
            if (dispOfName.count(low) && dispOfName[low] != m.DispId)
                Fault("the get and put of " + m.Name + " do not share one DISPID");
            dispOfName[low] = m.DispId;
            if (nameOfDisp.count(m.DispId) && nameOfDisp[m.DispId] != low)
                Fault("DISPID " + std::to_string(m.DispId) + " given to two names");
            nameOfDisp[m.DispId] = low;
            const bool eventIface = f.Flags.count("dispatch") > 0;
            if (!eventIface && m.DispId < 201)
                Fault("DISPIDs of dual interfaces start at 201");
            if (m.Result != "-" && !IsScalar(m.Result) && !index.count(m.Result))
                Fault("unknown result type " + m.Result);
            if (m.Family == "node" && IsScalar(m.Result))
                Fault("a node getter returns an interface");
            if ((m.Family == "impl" || m.Family == "stub" || m.Family == "later") &&
                f.Class.empty())
                Fault("a member served by a class on an interface without one");
            if (m.Family == "declared" && !f.Flags.count("declared") && !eventIface)
                Fault("declared members belong to declared interfaces");
            if (m.Family == "stub" && !m.StubValue.empty() &&
                (m.Result == "I4" || m.Result == "R8" || m.Result == "BOOL") &&
                m.StubValue.find_first_not_of("-0123456789.") != std::string::npos)
                Fault("a numeric stub value expected");
            if (!m.Twin.empty() && !scpi.count(m.Twin))
                Fault("twin '" + m.Twin + "' is no pattern of the SCPI command table");
        }
    }

    // Reachability: every served node interface is reached from the root.
    Line = 0;
    std::set<std::string> reached;
    std::vector<std::string> work = {"ISCPI"};
    if (!index.count("ISCPI"))
        Fault("no root interface ISCPI");
    while (!work.empty()) {
        const std::string name = work.back();
        work.pop_back();
        if (!reached.insert(name).second || !index.count(name))
            continue;
        for (const Member &m : ifaces[index[name]].Members)
            if (m.Family == "node")
                work.push_back(m.Result);
    }
    for (const Interface &f : ifaces) {
        Line = f.LineNo;
        const bool special =
            f.Flags.count("declared") || f.Flags.count("application") || f.Flags.count("dispatch");
        if (!special && !reached.count(f.Name))
            Fault("interface " + f.Name + " is reached by no getter");
        if (f.Flags.count("declared") && reached.count(f.Name))
            Fault("declared-only interface " + f.Name + " is reached by a getter");
    }
    Line = 0;
    if (declaredOnly != 3)
        Fault("expected three declared-only interfaces, found " + std::to_string(declaredOnly));
    if (static_cast<int>(ifaces.size()) != std::atoi(argv[4]))
        Fault("the library has " + std::to_string(ifaces.size()) + " interfaces, expected " +
              argv[4]);
    if (coclasses != std::atoi(argv[5]))
        Fault("the library has " + std::to_string(coclasses) + " coclasses, expected " + argv[5]);
    if (Failed)
        return 1;

    // ---- the classes ----
    std::ostringstream h;
    h << "// Generated by T20LibGen from T20Lib.txt; do not edit.\n#pragma once\n\n"
         "#include \"AutoObject.h\"\n\n#include <QString>\n#include <cstdint>\n\n"
         "inline constexpr int T20InterfaceCount = "
      << ifaces.size() << ";\ninline constexpr int T20CoclassCount = " << coclasses
      << ";\nextern const TAutoInterface T20Interfaces[T20InterfaceCount];\n\n"
         "// The position of each interface in T20Interfaces.\nnamespace T20\n{\nenum Iface : int "
         "{\n";
    for (std::size_t i = 0; i < ifaces.size(); ++i)
        h << "    " << ifaces[i].Name << " = " << i << ",\n";
    h << "};\n} // namespace T20\n\n";
    for (const Interface &f : ifaces) {
        if (f.Class.empty())
            continue;
        h << "class " << f.Class << " final : public TAutoObject\n{\npublic:\n    " << f.Class
          << "();\n";
        for (const Member &m : f.Members) {
            if (m.Family != "impl")
                continue;
            std::string params;
            for (std::size_t i = 0; i < m.Args.size(); ++i) {
                const Arg &a = m.Args[i];
                std::string t = CppType(a.Type, true);
                params += (i ? ", " : "") + t + (t.back() == '&' ? "" : " ") +
                          (a.Name.empty() ? "value" : a.Name);
            }
            if (m.Kind == "get")
                h << "    " << CppType(m.Result, false) << " get_" << m.Name << "(" << params
                  << ");\n";
            else if (m.Kind == "put")
                h << "    void put_" << m.Name << "(" << params << ");\n";
            else
                h << "    void " << m.Name << "(" << params << ");\n";
        }
        if (f.Flags.count("stateful"))
            h << "    ~" << f.Class
              << "() override;\n\n    // What the node keeps besides its indices, written by "
                 "hand;\n    // made when first needed, owned by the node.\n    struct TState;\n"
                 "    TState *State = nullptr;\n";
        h << "};\n\n";
    }

    // ---- the tables ----
    std::ostringstream c;
    c << "// Generated by T20LibGen from T20Lib.txt; do not edit.\n#include \"T20LibClasses.h\"\n\n"
         "namespace\n{\n";
    for (const Interface &f : ifaces) {
        for (const Member &m : f.Members) {
            if (m.Family != "impl")
                continue;
            const std::string fn = "Call_" + f.Name + "_" + m.Name + "_" + m.Kind;
            std::string call;
            for (std::size_t i = 0; i < m.Args.size(); ++i)
                call += (i ? ", " : "") + Access(m.Args[i].Type, static_cast<int>(i));
            const std::string self = "static_cast<" + f.Class + " &>(self).";
            c << "void " << fn
              << "(TAutoObject &self, [[maybe_unused]] const TAutoValue *args, "
                 "[[maybe_unused]] TAutoValue &result)\n{\n";
            if (m.Kind == "get")
                c << "    result = " << Wrap(m.Result, self + "get_" + m.Name + "(" + call + ")")
                  << ";\n";
            else if (m.Kind == "put")
                c << "    " << self << "put_" << m.Name << "(" << call << ");\n";
            else
                c << "    " << self << m.Name << "(" << call << ");\n";
            c << "}\n";
        }
        if (!f.Class.empty())
            c << "TAutoObject *Create_" << f.Name << "()\n{\n    return new " << f.Class
              << "();\n}\n";
        c << "const TAutoMember Members_" << f.Name << "[] = {\n";
        for (const Member &m : f.Members) {
            const std::string kind = m.Kind == "get"   ? "TAutoKind::Get"
                                     : m.Kind == "put" ? "TAutoKind::Put"
                                                       : "TAutoKind::Method";
            const std::string family = m.Family == "node"    ? "Node"
                                       : m.Family == "stub"  ? "Stub"
                                       : m.Family == "impl"  ? "Impl"
                                       : m.Family == "later" ? "Later"
                                                             : "Declared";
            c << "    {" << Quote(m.Name) << ", " << kind << ", " << m.DispId << ", "
              << m.Args.size() << ", {";
            for (std::size_t i = 0; i < m.Args.size(); ++i)
                c << (i ? ", " : "") << "{" << Quote(m.Args[i].Name) << ", "
                  << TypeEnum(m.Args[i].Type) << ", " << (m.Args[i].Optional ? "true" : "false")
                  << ", " << m.Args[i].Default << "}";
            c << "}, " << (m.Result == "-" ? "TAutoType::Empty" : TypeEnum(m.Result)) << ", ";
            if (!IsScalar(m.Result) && m.Result != "-")
                c << "&T20Interfaces[T20::" << m.Result << "]";
            else
                c << "nullptr";
            c << ", TAutoFamily::" << family << ", TAutoCheck::" << m.Check << ", " << m.Low << ", "
              << m.High << ", " << m.Code << ", "
              << (m.Family == "stub" && m.Kind == "get" ? Quote(m.StubValue) : "nullptr") << ", "
              << (m.NoWrap ? "true" : "false") << ", " << m.Codes.size() << ", {";
            for (std::size_t i = 0; i < m.Codes.size(); ++i)
                c << (i ? ", " : "") << m.Codes[i];
            c << "}, " << (m.Twin.empty() ? "nullptr" : Quote(m.Twin)) << ", ";
            if (m.Family == "impl")
                c << "Call_" << f.Name << "_" << m.Name << "_" << m.Kind;
            else
                c << "nullptr";
            c << "},\n";
        }
        if (f.Members.empty())
            c << "    {}, // none\n";
        c << "};\n";
    }
    c << "} // namespace\n\nconst TAutoInterface T20Interfaces[T20InterfaceCount] = {\n";
    for (const Interface &f : ifaces) {
        std::string flags;
        auto add = [&](const char *flag, const char *name) {
            if (f.Flags.count(flag))
                flags += std::string(flags.empty() ? "" : " | ") + name;
        };
        add("dual", "IfDual");
        add("dispatch", "IfDispatchOnly");
        add("declared", "IfDeclaredOnly");
        add("stateful", "IfStateful");
        add("cancreate", "IfCanCreate");
        add("application", "IfApplication");
        if (f.Coclass.empty())
            flags += std::string(flags.empty() ? "" : " | ") + "IfNoCoclass";
        c << "    {" << Quote(f.Name) << ", " << (f.Coclass.empty() ? "nullptr" : Quote(f.Coclass))
          << ", " << (f.Class.empty() ? "nullptr" : Quote(f.Class)) << ", " << Quote(f.Help) << ", "
          << (f.CoHelp.empty() ? "nullptr" : Quote(f.CoHelp)) << ", "
          << (f.ProgId.empty() ? "nullptr" : Quote(f.ProgId)) << ", "
          << (flags.empty() ? "0" : flags) << ", " << f.Holds << ", Members_" << f.Name << ", "
          << f.Members.size() << ", " << (f.Class.empty() ? "nullptr" : "Create_" + f.Name)
          << "},\n";
    }
    c << "};\n\n";
    for (const Interface &f : ifaces)
        if (!f.Class.empty())
            c << f.Class << "::" << f.Class << "() : TAutoObject(T20Interfaces[T20::" << f.Name
              << "])\n{\n}\n";

    const std::string dir = argv[3];
    std::ofstream oh(dir + "/T20LibClasses.h", std::ios::binary);
    oh << h.str();
    std::ofstream oc(dir + "/T20LibTables.cpp", std::ios::binary);
    oc << c.str();
    return oh && oc ? 0 : 1;
}
