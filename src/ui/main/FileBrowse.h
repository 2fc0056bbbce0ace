// The file questions the main window and its pages ask.

#pragma once

#include <QString>

// The overwrite question for shownName (the name without its folder);
// true when answered Yes.
bool AskReplace(const QString &shownName);
// The file browser (or the hook that stands in for it); false when it was
// cancelled. The browser translates the caption itself.
bool BrowseFile(const QString &caption, int kind, QString &fileName);
