// The file browser as the pages and the soft keys open it, and the
// questions asked before a file is replaced.

#pragma once

#include <QString>

// The file browser of kind under caption (or the hook that stands in for
// it); fileName is cleared first and receives the chosen full name. False
// when it was cancelled or nothing was chosen.
bool BrowseFile(const QString &caption, int kind, QString &fileName);
// "<shownName> already exist." and "Do you want to replace it?", Yes/No;
// true on Yes.
bool AskReplace(const QString &shownName);
// The question before a state is saved under the autosave file's name;
// true on Yes.
bool AskSaveReservedName();
// True when the file part of name, in upper case, is the autosave file's.
bool IsReservedStateName(const QString &name);
