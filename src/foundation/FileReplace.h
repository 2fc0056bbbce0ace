// Replacing a file's contents in one step, for the settings and state files.
//
// The bytes go to a temporary file beside the target (".vorm-" + six letters
// or digits, short whatever the target's name), which is flushed to the disk
// and then renamed over the target: the old file stays whole until the new
// one is complete, whatever happens to the program or the disk meanwhile.
// A target that is a symbolic link is followed, so a settings file kept
// elsewhere through a link stays there.

#pragma once

#include <QByteArray>
#include <QString>

// Replaces (or creates) the file. An existing file keeps its permissions.
// A file noted as unread (UnreadFiles.h) is first kept aside, and its
// replacement can be read and written by its owner; when it cannot be kept
// aside, the file is left as it was and the error names it; one kept
// aside by rename goes back to its name when the write fails.
// Temporary files that killed saves left in the folder are removed
// after a successful replace. Raises EFCreateError "Cannot create file
// "<fileName>". <the system's reason>" (for example "No space left on
// device", "Permission denied", "Not a directory"); the old file is then
// unchanged and no temporary file is left.
void ReplaceFile(const QString &fileName, const QByteArray &bytes);

// Writes all the bytes to the descriptor, again after a short write or a
// signal. False with errno set when a write fails.
bool WriteAllBytes(int fd, const QByteArray &bytes);
