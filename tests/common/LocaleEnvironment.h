// Sets the locale variables that name the language of messages (LC_ALL,
// LC_MESSAGES, LANG) for the life of one object and gives the earlier values
// back. Only the variables change: the process's C locale, chosen when the
// application started, stays as it is.

#pragma once

#include <QByteArray>
#include <array>

class TLocaleEnvironment
{
public:
    // A null value leaves the variable unset.
    TLocaleEnvironment(const char *lcAll, const char *lcMessages, const char *lang)
    {
        const char *values[] = {lcAll, lcMessages, lang};
        for (std::size_t i = 0; i < Names.size(); ++i) {
            FWasSet[i] = qEnvironmentVariableIsSet(Names[i]);
            FSaved[i] = qgetenv(Names[i]);
            if (values[i])
                qputenv(Names[i], values[i]);
            else
                qunsetenv(Names[i]);
        }
    }
    // Only LANG set: the plainest way a locale is given.
    explicit TLocaleEnvironment(const char *lang) : TLocaleEnvironment(nullptr, nullptr, lang) {}
    ~TLocaleEnvironment()
    {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (FWasSet[i])
                qputenv(Names[i], FSaved[i]);
            else
                qunsetenv(Names[i]);
        }
    }
    TLocaleEnvironment(const TLocaleEnvironment &) = delete;
    TLocaleEnvironment &operator=(const TLocaleEnvironment &) = delete;

private:
    static constexpr std::array<const char *, 3> Names = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::array<bool, 3> FWasSet{};
    std::array<QByteArray, 3> FSaved;
};
