// The file browser as the pages and the soft keys open it, the questions
// asked before a file is replaced, and the error box of a file that could
// not be recalled.

#pragma once

#include <QString>

#include <exception>

// The file browser of kind under caption (or the hook that stands in for
// it); fileName is cleared first and receives the chosen full name. False
// when it was cancelled or nothing was chosen.
bool BrowseFile(const QString &caption, int kind, QString &fileName);
// "<shownName> already exist." and "Do you want to replace it?", Yes/No;
// true on Yes. The name is shown as the user chose it.
bool AskReplace(const QString &shownName);
// The question before a state is saved under the autosave file's name;
// true on Yes.
bool AskSaveReservedName();
// True when the file part of name, in upper case, is the autosave file's.
bool IsReservedStateName(const QString &name);
// Whether the file chosen for a recall is there to be read (a regular
// file); else the error box names it and says why, and the caller recalls
// nothing.
bool RecallFileThere(const QString &fileName);
// The chosen name made the file it means for a save (FileOfName: cleaned,
// extension added where its file part holds no dot; a name that names no
// file stays as it is), and whether that file may be written
// (StoreFileReplaceable).
bool FileForSave(QString &name, const QString &extension);
// Whether the file chosen for a save may be written: it names a file, and
// nothing is there or a regular file of the user's that the user may
// write. Else the error box names it and says why (not a file name, a
// folder, a file made read-only or another user's), and the caller saves
// nothing.
bool StoreFileReplaceable(const QString &fileName);
// RecallFileThere for a state file; where the file is not there but the one
// an earlier version stored under its name is ("y." as "y..cfg"), the box
// also names that one, which the user can pick or type.
bool RecallStateFileThere(const QString &fileName);
// The error box of a failed file action: a failure of one file as "<file>:
// <reason>" with the reason translated, any other failure its message
// translated.
void ShowFileActionError(const std::exception &e);
