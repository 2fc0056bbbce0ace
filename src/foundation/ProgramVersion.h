// The version of the program file, as the identification string, the main
// window's caption and the About box show it.

#pragma once

#include <QString>

// The file version ("1.0.0.0") and the name of the language it is stored
// under, for the program's own file (an empty name means the same). Any
// other file has no version information: false, and both texts stay as
// they were.
bool GetFileVersionText(const QString &fileName, QString &version, QString &language);
