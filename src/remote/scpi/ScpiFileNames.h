// File names that remote clients send. Every one passes this resolver
// before a command touches the disk: a bare name lands in the command's
// folder, a relative one is taken relative to the home folder (never the
// current folder), an absolute one only inside the home folder; with links
// followed the path must stay inside the home folder. Anything else is
// refused with 256 and nothing is touched.

#pragma once

#include <QString>
#include <string>

// 0 with the resolved path, or 256 ("File name not found").
int ResolveClientFileName(const std::string &name, const QString &commandFolder, QString &path);

// Whether a resolved path may be read, replaced or deleted: it is a regular
// file (links followed), or it does not exist yet (for a file to write).
bool IsRegularFileOrAbsent(const QString &path);

// A client's network file name as the fixture loader completes it: ".s2p"
// added where the file part has no extension.
std::string FixtureFileName(const std::string &name);
