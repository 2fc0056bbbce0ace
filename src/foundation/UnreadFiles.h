// Stored files the program read at its start but could not read whole.
//
// The stores that are read at the start and written back whole at the end
// (the settings file's sections, the cable list, the user's kit files) write
// only what their reader could place. A file that could not be read whole
// (damaged, of a layout this program does not know, or not readable at all)
// would lose the rest of its contents, unsaid, at its first save. Its owner
// notes it here instead: the user is told once, and before the file is first
// replaced or removed in this process its old file is kept aside beside it,
// so its bytes stay on the disk whatever the program writes.
//
// ReplaceFile and TFastIni::UpdateFile consult the record, so every owner's
// write keeps the old file without code of its own.

#pragma once

#include <QString>

// Notes the file as read but not whole, for reason (a few words, such as
// "lines before the first section"). The first note of a file in the
// process says so in one line on standard error, naming the file, the
// reason and the name its old file will be kept under.
void NoteUnreadFile(const QString &fileName, const QString &reason);

// NoteUnreadFile for a file whose old text is kept already, in copy (a
// copy an earlier run kept aside): the line names that copy, and no save
// keeps another one.
void NoteUnreadFileKeptAs(const QString &fileName, const QString &reason, const QString &copy);

// For a store whose file holds many values, each read on its own (the
// settings file): notes the file as NoteUnreadFile does, for one value it
// could not read, the key's text in the section (reason names it, as "a
// setting that is not a number: [GPIBSetup] SocketPort=5O25"). Each value
// is named once in the process, in a line of its own, with the name its
// old file is (or will be) kept under. Where a copy an earlier run kept
// aside of the file (UnreadCopyName's names) holds that text in that
// section already, and nothing else of the file is unkept, the line names
// that copy and no save keeps another one: a file laid again as it was
// gathers no copies run after run.
void NoteUnreadFileValue(const QString &fileName, const QString &section, const QString &key,
                         const QString &text, const QString &reason);

// Whether the file is noted in this process.
bool IsUnreadFile(const QString &fileName);

// Before a file is replaced or removed: a noted file whose old file has not
// been kept aside yet gets a second name beside it (UnreadCopyName), a hard
// link, so that the old bytes stay whole even when the write then fails.
// Where the system refuses the link (a file of another user, or one that
// may not be read), its bytes are copied there; only a file that cannot be
// read or copied is renamed to it (PutUnreadFileBack undoes that). None of
// these ever replaces an existing file, and a folder in the file's place
// is left where it is. A file that is no longer there has nothing to keep.
// Raises EFileCreateFailure naming the file when the old file cannot be
// kept, so that the caller leaves it alone. True when the old file was
// kept aside by this call.
bool KeepUnreadFileAside(const QString &fileName);

// Before a store first writes over or removes a file it read whole, but
// whose text its own form does not hold (a comment line, a key it does not
// read; line names the first): the file is noted as NoteUnreadFile does,
// without a word, and kept aside at once by KeepUnreadFileAside. Where it
// is kept by this call, one line on standard error names the file, line
// and the copy. A file noted already is kept by its own note. Raises as
// KeepUnreadFileAside does.
void KeepFileAsLaid(const QString &fileName, const QString &line);

// A store's file the user may lay out by hand (comments, keys at their
// defaults) and that is written back at every end, as the settings file:
// its TFastIni leaves it byte for byte while what it would write reads as
// the file does, and keeps it as laid (KeepFileAsLaid) before a change
// replaces it with the program's form.
void KeepAsLaidWhileUnchanged(const QString &fileName);
bool IsKeptAsLaidWhileUnchanged(const QString &fileName);

// After a failed save: a file KeepUnreadFileAside renamed goes back to its
// name, where nothing has taken it meanwhile, and is kept aside again by
// the next save.
void PutUnreadFileBack(const QString &fileName);

// At the start, for a store's file that is not there: where the newest
// copy kept aside of it is one the program renamed (a file of another
// user's), so that the file went with it when a save was cut short, one
// line names the copy.
void NameCopyOfMissingFile(const QString &fileName);

// At the start, for a store's folder that is there but cannot be reached
// (UnreachableFolderReason): one line names the folder, the system's reason
// and what follows for the run (consequence, a few words), and true is
// returned; its owner then neither reads nor writes nor removes its files
// in this run. False, and nothing said, where the folder can be reached or
// is not there.
bool NameUnreachableFolder(const QString &folder, const QString &consequence);

// The name the old file is kept under: "<file>.not-read", or where that
// name is taken "<file>.not-read-2", "<file>.not-read-3", ...
QString UnreadCopyName(const QString &fileName);

// Forgets every note, for tests that run the program's stores repeatedly
// within one process.
void ForgetUnreadFiles();
