// The home folder below which every file of the program lives, and the rules
// that complete bare file names into paths inside it.
//
// The home folder is $XDG_DATA_HOME (default ~/.local/share) + "/VORM", with
// ".N" appended for configuration N, and always ends in '/'. It is computed,
// and created when missing, on every call. A name "has a folder part" when
// it contains '/'.

#pragma once

#include <QString>

// The home folder with a trailing '/'; raises Exception "Can not find home
// directory." or "Can not create directory "VORM" inside home directory."
// followed by "Cannot create folder "<the folder that could not be made>".
// <the system's reason>".
QString GetHomeDirectory();

// home folder + subfolder + '/', created with its parents when create is set.
QString GetHomeSubfolder(const QString &subfolder, bool create);
// The same for a file about to be written there: a folder that cannot be
// made raises EFileCreateFailure "Cannot create folder "<folder>". <the
// system's reason>" naming the folder, where the write into it would only
// find its folder missing and lose why.
QString MakeHomeSubfolder(const QString &subfolder);
QString GetFixtureSimFolder(bool create);
QString GetPerformanceTestFolder(bool create);

// Why a folder that is there cannot be reached: the system's reason where
// the user may not search or read it (a folder of mode 000, or another
// user's), or, for a link to a folder that is not there (a drive that is
// not mounted), ""<folder>" is a link to "<target>", which cannot be
// reached: <the system's reason>".
// Empty where it can be reached, and where nothing of that name is there:
// only a folder that is absent may be taken for absent.
QString UnreachableFolderReason(const QString &folder);

// The settings file "System/Setup.dat"; its folder is created when missing.
QString GetSettingsFileName();

// Gives the path the extension when its file-name part is not empty and has
// none.
void DefaultFileExt(QString &path, const QString &extension);

// The file a name means, by the one rule of every path that takes a file
// name (the pages, the top bar, the remote commands) for every kind of
// file: the name is cleaned first ("a//b/./c" is "a/b/c"), then the
// extension is added once, where the cleaned file part holds no dot ("y."
// and "a.b" are files of those very names). Empty for a name that names no
// file: an empty one, or one whose last part is empty, "." or ".." (a
// folder).
QString FileOfName(const QString &name, const QString &extension);

// Full paths of fixture (".s2p") and protocol (".fct") files: a bare name goes
// into the kind's folder, a name with a folder part stays where it points.
// For writing, the folder is created when missing. An existing file is left
// in place: writers replace it whole when they save.
QString MakeFixtureSimFileName(const QString &name, bool forWriting);
QString MakePerformanceTestFileName(const QString &name, bool forWriting);

// A file in home folder + subfolder, the name made its file by FileOfName
// (the default extension appended where the file part holds no dot); same
// folder and file rules as above.
QString MakeHomeFileName(const QString &subfolder, const QString &name,
                         const QString &defaultExtension, bool forWriting);

// name + "[" + n + "]".
QString IndexedName(const QString &name, int n);

// A name that comes from outside (a device's serial text, a remote client)
// reduced to a plain file name, so that joining it to a folder can never
// point outside that folder: folder parts and control characters are
// dropped, and names that are empty or only dots become "_".
QString PlainFileName(const QString &name);

// The file a name a user gives means inside the home folder, by the rule of
// every such name (the remote commands' and a stored state's): a bare name
// lies in folder, a relative one below the home folder (never the current
// folder), an absolute one only inside the home folder; the name becomes
// its file by FileOfName where extension is given. With links followed the
// path must stay inside the home folder. False, with path empty, for a
// name that names no file there.
bool ResolveHomeName(const QString &name, const QString &folder, const QString *extension,
                     QString &path);

// A path inside the home folder as the name relative to it ("FixtureSim/
// a.s2p"), the way users see it; any other path as it is.
QString NameInHome(const QString &path);
// A file name kept to be read again by ResolveHomeName in the same home:
// a path inside the home folder as its name inside it, where a file of the
// top folder reads "./a.s2p" (its bare name would mean the kind's folder);
// any other name as it is.
QString KeptNameInHome(const QString &path);
