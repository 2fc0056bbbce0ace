#include "TouchstoneWords.h"

namespace {

QString Pick(int index, std::initializer_list<const char *> words)
{
    if (index < 0 || index >= static_cast<int>(words.size()))
        return QString();
    return QString::fromLatin1(words.begin()[index]);
}

} // namespace

QString TouchstoneFormatKeyword(int index) { return Pick(index, {"RI", "MA", "DB"}); }
QString TouchstoneFormatName(int index) { return Pick(index, {"Re/Im", "Mag/Ang", "dB/Ang"}); }
QString SParameterName(int index) { return Pick(index, {"S11", "S21", "S12", "S22"}); }
