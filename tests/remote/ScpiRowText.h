// Texts a client could write for a row of the command table: its header in
// the short, long or mixed form with chosen suffixes, and valid parameters.

#pragma once

#include "ScpiTable.h"

#include <string>

enum TForm { Short, Long, Mixed };

// The header of a row's pattern as a client could write it. suffixes[i] is
// written after the i-th '#' (empty: left out).
inline std::string Header(const char *pattern, TForm form, bool optional,
                          const std::string suffixes[3])
{
    std::string out;
    int suffix = 0, letter = 0;
    for (const char *p = pattern; *p; ++p) {
        const char c = *p;
        if (c == '[') {
            if (!optional)
                while (*p && *p != ']')
                    ++p;
            continue;
        }
        if (c == ']')
            continue;
        if (c == '#') {
            out += suffixes[suffix++];
            continue;
        }
        if (c >= 'a' && c <= 'z' && form == Short)
            continue;
        if (form == Mixed && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            out += (letter++ % 2) ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
        else
            out += c;
    }
    return out;
}

inline std::string FirstAlternative(const char *choices)
{
    std::string out;
    for (const char *p = choices; *p && *p != '|'; ++p)
        if (!(*p >= 'a' && *p <= 'z'))
            out += *p;
    return out;
}

// Valid parameters for a row; wrongFirst puts a quoted string first.
inline std::string Parameters(const TScpiRow &row, bool wrongFirst = false)
{
    std::string out;
    for (int i = 0; i < row.ParamCount; ++i) {
        const TScpiDescriptor &d = row.Params[i];
        std::string v;
        switch (d.Kind) {
        case KindNumber:
            v = "1";
            break;
        case KindBoolean:
            v = "ON";
            break;
        case KindChoice:
            v = FirstAlternative(d.Choices);
            break;
        case KindQuoted:
            v = "'x'";
            break;
        case KindList:
            v = i == row.ParamCount - 1 ? "1,2" : "(1,2)";
            break;
        default:
            break;
        }
        if (i == 0 && wrongFirst)
            v = "'x'";
        out += (i ? ", " : " ") + v;
    }
    return out;
}
