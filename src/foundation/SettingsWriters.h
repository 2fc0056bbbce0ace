// Writers that store a key only when its value differs from the key's
// default, so settings files stay sparse and a reader passing the same
// default gets the same value back. Each returns true when it wrote.
// Together with the store's append-only writing, owners erase their section
// (or start from an empty store) before writing it.

#pragma once

#include <QString>

class TCustomIniFile;

bool WriteIntegerIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                           int value, int defaultValue);
bool WriteBoolIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                        bool value, bool defaultValue);
// Texts are compared exactly, case included.
bool WriteStringIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                          const QString &value, const QString &defaultValue);
// Written when the values differ by more than 1e-47: for all ordinary values
// an exact comparison.
bool WriteFloatIfChanged(TCustomIniFile &ini, const QString &section, const QString &ident,
                         double value, double defaultValue);
