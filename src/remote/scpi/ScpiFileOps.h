// The file operations the remote front ends share: a client's file name
// resolved for its kind, an owner's load or save run on the resolved path
// with its failure turned into a code, files copied, deleted and folders
// made, and the Touchstone and CSV operations on the active channel.
//
// Every function answers 0 on success or the code of the failure: 256
// ("File name not found") for a name the resolver refuses or a file that is
// missing, 200 ("Execution error") for a file that cannot be read or
// written, or the code an owner raised.

#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <string>

class TMeasurement;
class TRange;
class TScpiHost;

// A file kind: its folder under the home folder (nullptr: the home folder)
// and its extension ("": none is added).
struct TFileKind {
    const char *Folder;
    const char *Extension;
};

namespace FileKinds
{
constexpr TFileKind State{"State", ".cfg"};
constexpr TFileKind Image{"Image", ".bmp"};
constexpr TFileKind Kit{"CalKit", ".ckd"};
constexpr TFileKind Limit{"Limit", ".lim"};
constexpr TFileKind Ripple{"Limit", ".rlm"};
constexpr TFileKind Segment{"Segment", ".seg"};
constexpr TFileKind Cable{"Cable", ".cbl"};
constexpr TFileKind Csv{"CSV", ".csv"};
constexpr TFileKind Touchstone{"Touchstone", ""};
constexpr TFileKind Calibration{"State", ".cal"};
constexpr TFileKind Plain{nullptr, ""};
} // namespace FileKinds

// The client's name resolved for a kind into path. A name without
// extension gets the kind's, so that the owner works on the very file that
// was checked; the path must be a regular file or not exist yet.
int ResolveFileOfKind(const std::string &name, const TFileKind &kind, QString &path);

// An owner of a file: works on the resolved path, answers a code.
using TFileOwner = std::function<int(const QString &)>;

// An owner that reports by exception: what it raises becomes its code (200
// when it has none of its own).
TFileOwner ThrowingOwner(std::function<void(const QString &)> owner);
// An owner that answers a code and may raise as well.
TFileOwner CodeOwner(std::function<int(const QString &)> owner);
// An owner of the host that answers its code for a path as text.
TFileOwner HostOwner(std::function<int(const std::string &)> owner);

// Raises "Execution error" (200) when the INI file at path has none of the
// sections: the kit, segment and cable owners read such a file as an empty
// one and say nothing, so it is refused before they change anything.
void RequireIniSection(const QString &path, std::initializer_list<const char *> sections);

// Whether a regular file is there to load (checked on the opened file; a
// FIFO, device or folder is not one).
bool IsRegularFileThere(const QString &path);
// A load: the file must be there (else 256); the owner reads it.
int LoadFilePath(const QString &path, const TFileOwner &owner);
// A store: the owner writes the file; no file there afterwards is 200.
int StoreFilePath(const QString &path, const TFileOwner &owner);
// Resolve, then load or store.
int LoadFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner);
int StoreFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner);

// Copies a client's file over another (both resolved in the home folder):
// a missing source is 256; the copy goes through a temporary file, so one
// that fails midway leaves the old destination.
int CopyClientFile(const std::string &source, const std::string &destination);
// Deletes a client's regular file: 256 when there is none.
int DeleteClientFile(const std::string &name);
// Makes a client's folder (one level): nothing when it exists, 200 when it
// cannot be made.
int MakeClientFolder(const std::string &name);

// An instrument state recalled from a client's file (an empty name: the
// default state).
int LoadStateFile(TScpiHost &host, const std::string &name);
// The active channel's Touchstone file; a name without extension gets the
// one of the selected Touchstone type.
int StoreTouchstoneFile(TScpiHost &host, const std::string &name);

// The active channel's stimulus and active trace of the host; "Execution
// error" (EAbort 200) when it has none.
TRange &HostActiveRange(const TScpiHost &host);
TMeasurement &HostActiveTrace(const TScpiHost &host);

// The active channel's points replaced by a Touchstone file; the sweep is
// held first. 200 when the file cannot be read.
int LoadTouchstonePoints(TScpiHost &host, const QString &path);
// The trace's memory list replaced by a memory trace from a Touchstone
// file; 200 (and an empty list) when it cannot be loaded.
int LoadTouchstoneMemory(TScpiHost &host, TMeasurement &trace, const QString &path);
// The active channel's active trace as CSV: the stimulus column, no
// header lines, formatted data.
void SaveActiveTraceCsv(const TScpiHost &host, const QString &path);
