#include "LanguageDM.h"

TLangModule *LangModule = nullptr;
