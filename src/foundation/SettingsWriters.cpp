#include "SettingsWriters.h"

#include "FastIni.h"

#include <cmath>
#include <limits>

// A key left out is noted with how a file's text for it is told to read as
// the default: read with two other fallbacks, a text that is no number of
// its kind gives each fallback back, one that reads as the default gives
// the default both times.

bool WriteIntegerIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                           int value, int defaultValue)
{
    if (value == defaultValue) {
        ini.NoteLeftOut(section, ident, [section, ident, value](const TCustomIniFile &laid) {
            const int other = value == 0 ? 1 : 0;
            return laid.ReadInteger(section, ident, value) == value &&
                   laid.ReadInteger(section, ident, other) == value;
        });
        return false;
    }
    ini.WriteInteger(section, ident, value);
    return true;
}

bool WriteBoolIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                        bool value, bool defaultValue)
{
    if (value == defaultValue) {
        ini.NoteLeftOut(section, ident, [section, ident, value](const TCustomIniFile &laid) {
            return laid.ReadBool(section, ident, value) == value &&
                   laid.ReadBool(section, ident, !value) == value;
        });
        return false;
    }
    ini.WriteBool(section, ident, value);
    return true;
}

bool WriteStringIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                          const QString &value, const QString &defaultValue)
{
    if (value == defaultValue) {
        ini.NoteLeftOut(section, ident, [section, ident, value](const TCustomIniFile &laid) {
            return laid.ReadString(section, ident, value) == value;
        });
        return false;
    }
    ini.WriteString(section, ident, value);
    return true;
}

bool WriteFloatIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                         double value, double defaultValue)
{
    if (!(std::fabs(value - defaultValue) > 1e-47)) {
        ini.NoteLeftOut(section, ident, [section, ident, value](const TCustomIniFile &laid) {
            if (!laid.ValueExists(section, ident))
                return true;
            const double read =
                laid.ReadFloat(section, ident, std::numeric_limits<double>::quiet_NaN());
            return !std::isnan(read) && !(std::fabs(read - value) > 1e-47);
        });
        return false;
    }
    ini.WriteFloat(section, ident, value);
    return true;
}
