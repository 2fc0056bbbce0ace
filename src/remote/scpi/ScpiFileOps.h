// The file operations the remote front ends share: a client's file name
// resolved for its kind, an owner's load or save run on the resolved path
// with its failure turned into a code, files copied, deleted and folders
// made, and the Touchstone and CSV operations on the active channel.
//
// Every function answers a result: code 0 on success or the code of the
// failure, 256 ("File name not found") for a name the resolver refuses or a
// file that is missing, 200 ("Execution error") for a file that cannot be
// read or written or is not of its kind, or the code an owner raised; with
// the failure, the detail that says which file and why.

#pragma once

#include <QString>

#include <functional>
#include <string>
#include <utility>

class TMeasurement;
class TRange;
class TScpiHost;

// A file operation's outcome: 0 or the failure's code, and for a failure
// the detail "<file>: <reason>" (the file as the client names it: relative
// to the home folder), empty where nothing more is known. The error a
// client reads is the code's text, then ";" and the detail.
struct TFileResult {
    int Code = 0;
    std::string Detail;

    TFileResult() = default;
    // A bare code is a result without detail.
    TFileResult(int code, std::string detail = {}) : Code(code), Detail(std::move(detail)) {}
    explicit operator bool() const { return Code != 0; }
};

// The error text of a failed result: the code's own text, with the detail
// after a ";" when there is one.
std::string FileErrorText(const TFileResult &result, const char *codeText);

// A path as a client names it: relative to the home folder when inside it.
QString ClientFileName(const QString &path);

// A file kind: its folder under the home folder (nullptr: the home folder)
// and its extension ("": none is added). Where a kind's stores complete a
// name with one of several extensions, Completions lists them (each after
// a blank): a load's name without a dot may mean any of them.
struct TFileKind {
    const char *Folder;
    const char *Extension;
    const char *Completions = nullptr;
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
constexpr TFileKind Touchstone{"Touchstone", "", " .s1p .s2p"};
constexpr TFileKind Calibration{"State", ".cal"};
constexpr TFileKind Fixture{"FixtureSim", ".s2p"};
constexpr TFileKind Plain{nullptr, ""};
} // namespace FileKinds

// The client's name resolved for a kind into path, by the one rule of
// every file name (FileOfName): cleaned, then the kind's extension added
// where the file part holds no dot, so that the owner works on the very
// file that was checked. A name that is not UTF-8, or whose last part is
// empty, "." or "..", is no file name (256 "<name>: not a file name").
TFileResult ResolveFileOfKind(const std::string &name, const TFileKind &kind, QString &path);

// The same for a load: where the kind lists completions and the name's
// file part holds no dot, the file is the one of the name as written, or
// else the one a store completed; where more than one of them is there, the
// name is refused naming them (256), rather than one picked.
TFileResult ResolveLoadOfKind(const std::string &name, const TFileKind &kind, QString &path);

// An owner of a file: works on the resolved path, answers a result.
using TFileOwner = std::function<TFileResult(const QString &)>;

// An owner that reports by exception: what it raises becomes its code (200
// when it has none of its own), the file and reason it names the detail.
TFileOwner ThrowingOwner(std::function<void(const QString &)> owner);
// An owner that answers a code or result and may raise as well.
TFileOwner CodeOwner(std::function<TFileResult(const QString &)> owner);
// An owner of the host that answers its code for a path as text.
TFileOwner HostOwner(std::function<int(const std::string &)> owner);

// Whether a regular file is there to load (checked on the opened file; a
// FIFO, device or folder is not one).
bool IsRegularFileThere(const QString &path);
// A load: the file must be there (else 256); the owner reads it.
TFileResult LoadFilePath(const QString &path, const TFileOwner &owner);
// A store: the owner writes the file; no file there afterwards is 200. What
// a store may not replace (a folder, a FIFO, a file made read-only or
// another user's: ReplaceableFileError) fails it before the owner runs
// (200, with the reason).
TFileResult StoreFilePath(const QString &path, const TFileOwner &owner);
// Resolve, then load or store.
TFileResult LoadFileOfKind(const std::string &name, const TFileKind &kind, const TFileOwner &owner);
TFileResult StoreFileOfKind(const std::string &name, const TFileKind &kind,
                            const TFileOwner &owner);

// Copies a client's file over another (both resolved in the home folder):
// a missing source is 256, a destination a store may not replace 200; the copy goes through a
// temporary file, so one that fails midway leaves the old destination.
TFileResult CopyClientFile(const std::string &source, const std::string &destination);
// Deletes a client's regular file: 256 when there is none.
TFileResult DeleteClientFile(const std::string &name);
// Makes a client's folder (one level): nothing when it exists, 200 when it
// cannot be made.
TFileResult MakeClientFolder(const std::string &name);

// An instrument state recalled from a client's file (an empty name: the
// default state).
TFileResult LoadStateFile(TScpiHost &host, const std::string &name);
// The active channel's Touchstone file; a name without extension gets the
// one of the selected Touchstone type.
TFileResult StoreTouchstoneFile(TScpiHost &host, const std::string &name);

// The active channel's stimulus and active trace of the host; "Execution
// error" (EAbort 200) when it has none.
TRange &HostActiveRange(const TScpiHost &host);
TMeasurement &HostActiveTrace(const TScpiHost &host);

// A port's fixture network, de-embedding or embedding, from a client's
// two-port Touchstone file (a bare name in the fixture folder). The port
// keeps a bare name as given (".s2p" added where the rule adds it), and any
// other as its name inside the home folder, so that a saved state finds the
// file again in the home it is recalled in, and every client reads the same
// name back. A file that gives no network is refused with the reader's
// reason and leaves the network in force.
TFileResult LoadFixtureNetwork(TRange &range, int port, bool deembedding, const QString &name);
// Switches the port's network on or off. A network kept by name only (off
// in a recalled state, its file gone) is read as it is switched on; a file
// that gives none is refused as a load refuses it, and the port stays off.
TFileResult SwitchFixtureNetwork(TRange &range, int port, bool deembedding, bool on);

// The active channel's points replaced by a Touchstone file; the sweep is
// held first. 200 with the reader's reason when the file cannot be read.
TFileResult LoadTouchstonePoints(TScpiHost &host, const QString &path);
// The trace's memory list replaced by a memory trace from a Touchstone
// file; 200 with the reader's reason, and the list as it was, when it
// cannot be read.
TFileResult LoadTouchstoneMemory(TScpiHost &host, TMeasurement &trace, const QString &path);
// The active channel's active trace as CSV: the stimulus column, no
// header lines, formatted data.
void SaveActiveTraceCsv(const TScpiHost &host, const QString &path);
