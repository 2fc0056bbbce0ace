// Build-time tool: checks the SCPI command table text and writes it out as
// constexpr rows.
//
//   ScpiTableGen TABLE.txt OUT.h ROWCOUNT
//
// Any fault (a malformed line, an unknown descriptor, family, role or answer
// form, a duplicate pattern, a row count other than ROWCOUNT) is printed with
// its line number and fails the build.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    std::fprintf(stderr, "ScpiCommands.txt:%d: %s\n", Line, what.c_str());
    Failed = true;
}

std::string Trim(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(Trim(cur));
    return out;
}

// The families whose rows name their handler: the table word and the
// family's name in the code.
const char *HandlerFamily(const std::string &word)
{
    static const std::pair<const char *, const char *> families[] = {
        {"stimulus", "Stimulus"},     {"trigger", "Trigger"}, {"data", "Data"},
        {"system", "System"},         {"service", "Service"}, {"trace", "TraceData"},
        {"marker", "Marker"},         {"limit", "Limit"},     {"tdomain", "TimeDomain"},
        {"correction", "Correction"}, {"calkit", "CalKit"},   {"extension", "Extension"},
        {"display", "Display"},       {"file", "File"},       {"ecal", "ECal"}};
    for (const auto &f : families)
        if (word == f.first)
            return f.second;
    return nullptr;
}

bool IsIdentifier(const std::string &s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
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

const char *NumberRecord(const std::string &s)
{
    static const std::pair<const char *, const char *> names[] = {
        {"N", "NumPlain"},    {"N(Hz)", "NumHz"}, {"N(s)", "NumS"}, {"N(Ohm)", "NumOhm"},
        {"N(dB)", "NumDb"},   {"N(F)", "NumF"},   {"N(H)", "NumH"}, {"N(deg)", "NumDeg"},
        {"N(dBm)", "NumDbm"}, {"N(x)", "NumX"},   {"N(y)", "NumY"},
    };
    for (const auto &n : names)
        if (s == n.first)
            return n.second;
    return nullptr;
}

bool IsKeywordText(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return std::isupper(static_cast<unsigned char>(s[0])) ||
           std::isdigit(static_cast<unsigned char>(s[0]));
}

// One descriptor as an initializer of TScpiDescriptor.
std::string Descriptor(std::string d, bool &optional)
{
    optional = false;
    if (d.rfind("opt ", 0) == 0) {
        optional = true;
        d = Trim(d.substr(4));
    }
    const std::string flags = optional ? "1" : "0";
    if (const char *rec = NumberRecord(d))
        return "{" + flags + ", KindNumber, " + rec + ", 0, nullptr, KindAbsent, false, false}";
    if (d == "B")
        return "{" + flags + ", KindBoolean, 0, 0, nullptr, KindAbsent, false, false}";
    if (d == "S")
        return "{" + flags + ", KindQuoted, 0, 0, nullptr, KindAbsent, false, false}";
    if (d == "L")
        return "{" + flags + ", KindList, 0, ListAny, nullptr, KindAbsent, false, false}";
    if (d == "L8")
        return "{" + flags + ", KindList, 0, ListByte, nullptr, KindAbsent, false, false}";
    if (!d.empty() && d[0] == '{') {
        const std::size_t close = d.find('}');
        if (close == std::string::npos) {
            Fault("unclosed choice: " + d);
            return "{}";
        }
        const std::string alts = d.substr(1, close - 1);
        for (const std::string &a : Split(alts, '|'))
            if (!IsKeywordText(a))
                Fault("bad choice alternative '" + a + "'");
        std::string rest = d.substr(close + 1);
        std::string fallback = "KindAbsent", record = "0";
        if (!rest.empty()) {
            if (rest[0] != '|' || !NumberRecord(rest.substr(1))) {
                Fault("bad choice fallback: " + rest);
                return "{}";
            }
            fallback = "KindNumber";
            record = NumberRecord(rest.substr(1));
        }
        return "{" + flags + ", KindChoice, " + record + ", 0, " + Quote(alts) + ", " + fallback +
               ", false, false}";
    }
    Fault("unknown parameter descriptor '" + d + "'");
    return "{}";
}

int CheckPattern(const std::string &p)
{
    int suffixes = 0;
    bool inOptional = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '[') {
            if (inOptional)
                Fault("nested optional part");
            inOptional = true;
        } else if (c == ']') {
            if (!inOptional)
                Fault("']' without '['");
            inOptional = false;
        } else if (c == '#') {
            if (i == 0 || !std::isalpha(static_cast<unsigned char>(p[i - 1])))
                Fault("'#' not after a keyword");
            ++suffixes;
        } else if (c == '?') {
            if (i + 1 != p.size())
                Fault("'?' not at the end");
        } else if (c == '*') {
            if (i != 0)
                Fault("'*' not at the start");
        } else if (c != ':' && !std::isalnum(static_cast<unsigned char>(c))) {
            Fault(std::string("bad character '") + c + "' in pattern");
        }
    }
    if (inOptional)
        Fault("unclosed optional part");
    if (p.empty() || !(std::isupper(static_cast<unsigned char>(p[0])) || p[0] == '*'))
        Fault("a pattern starts with a capital or '*'");
    if (suffixes > 3)
        Fault("more than three suffixes");
    return suffixes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ScpiTableGen TABLE.txt OUT.h ROWCOUNT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int expected = std::atoi(argv[3]);
    std::ostringstream rows;
    std::set<std::string> seen;
    int count = 0;
    std::string text;
    while (std::getline(in, text)) {
        ++Line;
        text = Trim(text);
        if (text.empty() || text.rfind("//", 0) == 0)
            continue;
        const std::vector<std::string> f = Split(text, ';');
        if (f.size() != 6) {
            Fault("expected six fields separated by ';'");
            continue;
        }
        const std::string &pattern = f[0];
        const int suffixes = CheckPattern(pattern);
        if (!seen.insert(pattern).second)
            Fault("duplicate pattern " + pattern);
        const bool query = !pattern.empty() && pattern.back() == '?';

        // Parameters: a descriptor that may be left out may only be
        // followed by others that may.
        std::vector<std::string> params;
        if (f[1] != "-") {
            bool optionalSeen = false;
            for (const std::string &d : Split(f[1], ',')) {
                bool optional;
                params.push_back(Descriptor(d, optional));
                if (optionalSeen && !optional)
                    Fault("a required parameter after an optional one");
                optionalSeen = optionalSeen || optional;
            }
        }
        if (params.size() > 4)
            Fault("more than four parameters");

        // Handler family and argument.
        const std::string handler = f[2];
        const std::size_t blank = handler.find(' ');
        const std::string family = handler.substr(0, blank);
        const std::string arg = blank == std::string::npos ? "" : Trim(handler.substr(blank + 1));
        std::string fam, argument = "0", argText = "nullptr";
        if (family == "later" && arg.empty()) {
            fam = "Later";
        } else if (family == "errnext" && arg.empty()) {
            fam = "ErrorNext";
        } else if (family == "fixed" && !arg.empty()) {
            fam = "Fixed";
            argText = Quote(arg);
        } else if (family == "refuse" && !arg.empty() &&
                   arg.find_first_not_of("0123456789") == std::string::npos) {
            fam = "Refuse";
            argument = arg;
        } else if (family == "wait" && (arg == "0" || arg == "1")) {
            fam = "Wait";
            argument = arg;
        } else if ((family == "common" || family == "status") && !arg.empty() &&
                   arg.find_first_not_of("0123456789") == std::string::npos && arg.size() < 4) {
            fam = family == "common" ? "Common" : "Status";
            argument = arg;
        } else if (const char *name = HandlerFamily(family); name && IsIdentifier(arg)) {
            // The argument names the handler; the generated row refers to it
            // by name, so a name the enumeration lacks fails the build.
            fam = name;
            argument = "static_cast<int>(TScpiHandler::" + arg + ")";
        } else {
            Fault("unknown handler '" + handler + "'");
        }

        // Suffix roles, one per '#'.
        std::vector<std::string> roles;
        if (f[3] != "-") {
            for (const std::string &r : Split(f[3], ',')) {
                static const std::pair<const char *, const char *> names[] = {
                    {"chan", "Channel"}, {"trace", "Trace"}, {"marker", "Marker"},
                    {"port2", "Port2"},  {"port4", "Port4"}, {"any", "Any"}};
                std::string name;
                for (const auto &n : names)
                    if (r == n.first)
                        name = n.second;
                if (name.empty())
                    Fault("unknown suffix role '" + r + "'");
                roles.push_back("TScpiRole::" + (name.empty() ? std::string("Any") : name));
            }
        }
        if (static_cast<int>(roles.size()) != suffixes)
            Fault("the suffix roles do not match the pattern's suffixes");
        while (roles.size() < 3)
            roles.push_back("TScpiRole::Any");

        // Answer form.
        static const std::pair<const char *, const char *> answers[] = {
            {"none", "None"},   {"bool", "Boolean"},   {"int", "Integer"}, {"real", "Real"},
            {"text", "Text"},   {"reals", "RealList"}, {"data", "Data"},   {"bytes", "ByteList"},
            {"block", "Block"}, {"-", "Unknown"}};
        std::string answer;
        for (const auto &a : answers)
            if (f[4] == a.first)
                answer = a.second;
        if (answer.empty())
            Fault("unknown answer form '" + f[4] + "'");
        else if (answer == "Unknown" && fam != "Later")
            Fault("only rows not wired yet may leave their answer form open");
        else if (answer == "None" && query)
            Fault("a query needs an answer form");
        else if (answer != "None" && answer != "Unknown" && !query)
            Fault("a command that is not a query answers nothing");

        // Codes.
        std::vector<std::string> codes;
        if (f[5] != "-") {
            for (const std::string &c : Split(f[5], ',')) {
                const int v = std::atoi(c.c_str());
                if (c.find_first_not_of("0123456789") != std::string::npos || v < 100 || v > 499)
                    Fault("bad code '" + c + "'");
                codes.push_back(c);
            }
        }
        if (codes.size() > 8)
            Fault("more than eight codes");
        if (fam == "Later" && (codes.size() != 1 || codes[0] != "200"))
            Fault("a row not wired yet reports 200 and nothing else");

        rows << "    {" << Quote(pattern) << ", " << pattern.size() << ", '"
             << (pattern.empty() ? ' ' : pattern[0]) << "', " << (query ? "true" : "false") << ", "
             << params.size() << ", {";
        for (std::size_t i = 0; i < params.size(); ++i)
            rows << (i ? ", " : "") << params[i];
        rows << "}, TScpiFamily::" << (fam.empty() ? "Later" : fam) << ", " << argument << ", "
             << argText << ", " << suffixes << ", {" << roles[0] << ", " << roles[1] << ", "
             << roles[2] << "}, TScpiAnswer::" << (answer.empty() ? "Unknown" : answer) << ", "
             << codes.size() << ", {";
        for (std::size_t i = 0; i < codes.size() && i < 8; ++i)
            rows << (i ? ", " : "") << codes[i];
        rows << "}},\n";
        ++count;
    }
    Line = 0;
    if (count != expected)
        Fault("the table has " + std::to_string(count) + " rows, expected " +
              std::to_string(expected));
    if (Failed)
        return 1;

    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated by ScpiTableGen from ScpiCommands.txt; do not edit.\n#pragma once\n\n"
           "#include \"ScpiTable.h\"\n\n"
           "inline constexpr int ScpiRowCount = "
        << count << ";\n\ninline constexpr TScpiRow ScpiRows[ScpiRowCount] = {\n"
        << rows.str() << "};\n";
    return out ? 0 : 1;
}
