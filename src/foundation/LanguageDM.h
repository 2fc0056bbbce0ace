// Translation of user-visible texts by their English wording.
//
// Every text the program shows goes through TLangModule::Translate. Until a
// language table is loaded the lookup answers each text unchanged.

#pragma once

#include <QString>

class TLangModule
{
public:
    QString Translate(const QString &text) const { return text; }
};

// The one language module, created first at start-up; null before that.
extern TLangModule *LangModule;

// Translate through the language module, or unchanged while there is none.
inline QString Translate(const QString &text)
{
    return LangModule ? LangModule->Translate(text) : text;
}
