#include "SettingsWriters.h"

#include "FastIni.h"

#include <cmath>

bool WriteIntegerIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                           int value, int defaultValue)
{
    if (value == defaultValue)
        return false;
    ini.WriteInteger(section, ident, value);
    return true;
}

bool WriteBoolIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                        bool value, bool defaultValue)
{
    if (value == defaultValue)
        return false;
    ini.WriteBool(section, ident, value);
    return true;
}

bool WriteStringIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                          const QString &value, const QString &defaultValue)
{
    if (value == defaultValue)
        return false;
    ini.WriteString(section, ident, value);
    return true;
}

bool WriteFloatIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                         double value, double defaultValue)
{
    if (!(std::fabs(value - defaultValue) > 1e-47))
        return false;
    ini.WriteFloat(section, ident, value);
    return true;
}
