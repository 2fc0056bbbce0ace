// File names that remote clients send. Every one passes this resolver
// before a command touches the disk: a bare name lands in the command's
// folder, a relative one is taken relative to the home folder (never the
// current folder), an absolute one only inside the home folder; with links
// followed the path must stay inside the home folder. A name is text in
// UTF-8: one that is not (a Latin-1 "Mess\xe4") is no name, since reading
// its stray bytes as U+FFFD would give many names one file; nor is one
// with a control character but the tab, which no stored state or answer
// could give back on its one line. Anything else is refused with 256 and
// nothing is touched.

#pragma once

#include <QString>
#include <string>

// 0 with the resolved path, or 256 ("File name not found").
int ResolveClientFileName(const std::string &name, const QString &commandFolder, QString &path);
// The same for a file of a kind: the name must name a file, and becomes it
// by the program's one rule (FileOfName: cleaned, then the extension added
// where the file part holds no dot) before the path is checked, so that
// the file checked is the file the command works on.
int ResolveClientFile(const std::string &name, const QString &commandFolder,
                      const QString &extension, QString &path);
// Whether the name's bytes are UTF-8 text.
bool IsUtf8Name(const std::string &name);
// Whether the name is one a client may give: UTF-8 text on one line.
bool IsClientName(const std::string &name);

// Whether a resolved path may be read, replaced or deleted: it is a regular
// file (links followed), or it does not exist yet (for a file to write).
bool IsRegularFileOrAbsent(const QString &path);

// A client's network file name as the fixture loader completes it: ".s2p"
// added where the file part has no extension.
std::string FixtureFileName(const std::string &name);
