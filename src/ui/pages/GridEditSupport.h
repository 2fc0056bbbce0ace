// What the list editors with an editable grid share: the character a key
// typed on the grid hands to the keypad, and the question before a file is
// replaced.

#pragma once

#include <QChar>
#include <QString>

// A digit, '-', '.' or ',' (main or numeric pad) typed on a grid: true, with
// the keypad's first character in first ('.' for either separator). Any
// other key: false.
bool TypedKeypadKey(int key, QChar &first);

// "<name> already exist." and "Do you want to replace it?" as a Yes/No
// question; true when answered Yes.
bool ConfirmReplaceFile(const QString &name);
