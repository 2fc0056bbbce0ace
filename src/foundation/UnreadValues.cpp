#include "UnreadValues.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "Numbers.h"
#include "UnreadFiles.h"

#include <cctype>
#include <cmath>
#include <limits>

std::optional<QString> UnreadNumberText(const TCustomIniFile &ini, const QString &section,
                                        const QString &key, bool integer)
{
    if (!ini.ValueExists(section, key))
        return std::nullopt;
    const QString text = ini.ReadString(section, key, QString());
    // A key with no value is no number either: taken for a missing one, it
    // would silently give its default in place of what the user stored.
    if (text.isEmpty())
        return text;
    if (integer) {
        int value = 0;
        return TryParseInt32(text, value) ? std::nullopt : std::optional<QString>(text);
    }
    // The number reader refuses infinities, NaN and what overflows: none of
    // them is a value a file can mean.
    try {
        static_cast<void>(ParseFloat(text));
        return std::nullopt;
    } catch (const EConvertError &) {
        return text;
    }
}

void NoteUnreadNumber(const TCustomIniFile &ini, const QString &section, const QString &key,
                      bool integer, QStringList &unread)
{
    if (const auto text = UnreadNumberText(ini, section, key, integer))
        unread << key + QLatin1Char('=') + *text;
}

void NoteUnreadNumberIn(const TCustomIniFile &ini, const QString &section, const QString &key,
                        bool integer, QStringList &unread)
{
    if (const auto text = UnreadNumberText(ini, section, key, integer))
        unread << QStringLiteral("[%1] %2=%3").arg(section, key, *text);
}

void NoteUnreadNumbersIn(const TCustomIniFile &ini, const QString &section,
                         std::initializer_list<const char *> keys, bool integer,
                         QStringList &unread)
{
    for (const char *key : keys)
        NoteUnreadNumberIn(ini, section, QLatin1String(key), integer, unread);
}

void NoteUnreadInSection(const QString &section, const QStringList &values, QStringList &unread)
{
    for (const QString &value : values)
        unread << QStringLiteral("[%1] %2").arg(section, value);
}

void NoteUnreadBlob(const TCustomIniFile &ini, const QString &section, const QString &key,
                    QStringList &unread)
{
    const QString text = ini.ReadString(section, key, QString());
    qsizetype i = 0;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i].toLatin1())) &&
           text[i].unicode() < 0x80)
        ++i;
    if (i == text.size() && i % 2 == 0)
        return;
    // An odd last digit is no byte either; every character being a digit,
    // the count is what is wrong, not a character.
    if (i == text.size()) {
        unread << QStringLiteral("[%1] %2: an odd count of hexadecimal digits (%3)")
                      .arg(section, key)
                      .arg(i);
        return;
    }
    if (i % 2 != 0)
        --i;
    unread << QStringLiteral("[%1] %2: not hexadecimal from character %3")
                  .arg(section, key)
                  .arg(i + 1);
}

void NoteUnreadBlock(const TCustomIniFile &ini, const QString &section, const QString &key,
                     const QString &what, const std::function<bool(const QByteArray &)> &reads,
                     QStringList &unread)
{
    // The writers never write a block empty: one that is there with no
    // text cannot be read, as an empty number cannot, and its reader would
    // go on without it.
    if (ini.ValueExists(section, key) && ini.ReadString(section, key, QString()).isEmpty()) {
        unread << QStringLiteral("[%1] %2: %3 that is empty").arg(section, key, what);
        return;
    }
    const qsizetype noted = unread.size();
    NoteUnreadBlob(ini, section, key, unread);
    if (unread.size() != noted)
        return;
    // Whole pairs: the bytes are what the recall's reader would be given.
    const QByteArray bytes =
        QByteArray::fromHex(ini.ReadString(section, key, QString()).toLatin1());
    if (!bytes.isEmpty() && !reads(bytes))
        unread << QStringLiteral("[%1] %2: %3 cut short or damaged").arg(section, key, what);
}

void ReadFloatKeepingText(const TCustomIniFile &ini, const QString &section, const QString &key,
                          double &value, TUnreadValues &unread)
{
    if (!ini.ValueExists(section, key))
        return;
    const QString text = ini.ReadString(section, key, QString());
    try {
        value = ParseFloat(text);
    } catch (const EConvertError &) {
        value = std::numeric_limits<double>::quiet_NaN();
        unread.push_back({key, TUnreadValue{text, value}});
    }
}

namespace
{

// Whether the key reads as its number (or is not there); names it where
// not.
bool SettingReads(const TCustomIniFile &ini, const QString &section, const QString &key,
                  bool integer)
{
    const auto text = UnreadNumberText(ini, section, key, integer);
    if (!text)
        return true;
    NoteUnreadFileValue(
        ini.FileName(), section, key, *text,
        UnreadValuesReason(QStringLiteral("setting"),
                           {QStringLiteral("[%1] %2=%3").arg(section, key, *text)}));
    return false;
}

} // namespace

int ReadSettingInteger(const TCustomIniFile &ini, const QString &section, const QString &key,
                       int defaultValue)
{
    return SettingReads(ini, section, key, true) ? ini.ReadInteger(section, key, defaultValue)
                                                 : defaultValue;
}

bool ReadSettingBool(const TCustomIniFile &ini, const QString &section, const QString &key,
                     bool defaultValue)
{
    return SettingReads(ini, section, key, true) ? ini.ReadBool(section, key, defaultValue)
                                                 : defaultValue;
}

double ReadSettingFloat(const TCustomIniFile &ini, const QString &section, const QString &key,
                        double defaultValue)
{
    return SettingReads(ini, section, key, false) ? ini.ReadFloat(section, key, defaultValue)
                                                  : defaultValue;
}

const QString *UnreadTextOf(const TUnreadValues &unread, const QString &key, double value)
{
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const auto &[unreadKey, given] : unread)
        if (unreadKey == key && same(value, given.Given))
            return &given.Text;
    return nullptr;
}

QString UnreadValuesReason(const QString &what, const QStringList &values)
{
    return UnreadListReason(QStringLiteral("a %1 that is not a number").arg(what), values);
}

QString UnreadListReason(const QString &what, const QStringList &values)
{
    if (values.isEmpty())
        return QString();
    QString reason = what + QStringLiteral(": ") + values.first();
    if (values.size() > 1)
        reason += QStringLiteral(" and %1 more").arg(values.size() - 1);
    return reason;
}
