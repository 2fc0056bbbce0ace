// The limit (".lim") and ripple (".rlm") table files of a trace: the
// trace's three switches of the kind and the line's table, in one section.

#include "Measurement.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "LimitLine.h"
#include "RegularFile.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <cerrno>
#include <memory>

namespace
{

const QString LimitSection = QStringLiteral("LimitLineData");
const QString RippleSection = QStringLiteral("RippleLineData");

// The store goes beside the old file and is renamed over it: a write that
// fails (full disk, no permission) leaves the old file whole. Framed, so
// that a copy of it cut short is refused, not loaded with defaults for the
// keys it lost.
void WriteTableFile(const QString &path, const TFastIni &ini)
{
    try {
        ReplaceFile(path, MarkAsWhole(ini.Render()));
    } catch (const EFCreateError &e) {
        RaiseFileAbort(e, QStringLiteral("Can not write file \"%1\"").arg(path), 200);
    }
}

// The store of an existing, readable file; anything else is reported
// before the trace changes.
std::unique_ptr<const TFastIni> ReadTableFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!fileName.isEmpty() && info.isFile() && info.isReadable()) {
        try {
            return std::make_unique<const TFastIni>(fileName);
        } catch (const EFOpenError &e) {
            RaiseFileAbort(e, QStringLiteral("File name not found"), 256);
        }
    }
    throw EFileAbort(QStringLiteral("File name not found"), 256,
                     TFileFailure(fileName, RegularFileErrorText(ENOENT)));
}

struct TSwitchKeys {
    const char *Test;
    const char *Show;
    const char *FailSign;
};

void WriteSwitches(TFastIni &ini, const QString &section, const TSwitchKeys &keys, bool test,
                   bool show, bool failSign)
{
    WriteBoolIfChanged(ini, section, QLatin1String(keys.Test), test, false);
    WriteBoolIfChanged(ini, section, QLatin1String(keys.Show), show, false);
    WriteBoolIfChanged(ini, section, QLatin1String(keys.FailSign), failSign, false);
}

void ReadSwitches(const TFastIni &ini, const QString &section, const TSwitchKeys &keys, bool &test,
                  bool &show, bool &failSign)
{
    test = ini.ReadBool(section, QLatin1String(keys.Test), false);
    show = ini.ReadBool(section, QLatin1String(keys.Show), false);
    failSign = ini.ReadBool(section, QLatin1String(keys.FailSign), false);
}

const TSwitchKeys LimitKeys{"LimitTest", "ShowLimit", "ShowFailSign"};
const TSwitchKeys RippleKeys{"RippleTest", "ShowRippleLimit", "ShowRippleFailSign"};

// A switch or a table value that is there but is no number (or empty) would read as
// its default, and the test would judge against a line the file does not
// hold: such a file is refused, naming it and the key, before the trace
// changes.
void RequireReadValues(const TFastIni &ini, const QString &section, const TSwitchKeys &keys,
                       const QStringList &tableValues, const char *what)
{
    // So is one whose lines could not all be placed: a key that lost its
    // '=' reads as missing.
    const QString place = ini.UnreadPlace(true);
    if (!place.isEmpty())
        RaiseFileKindError(ini.FileName(), place);
    QStringList unread;
    for (const char *key : {keys.Test, keys.Show, keys.FailSign})
        NoteUnreadNumber(ini, section, QLatin1String(key), true, unread);
    unread += tableValues;
    if (!unread.isEmpty())
        RaiseFileKindError(ini.FileName(), UnreadValuesReason(QLatin1String(what), unread));
}

// A table that lacks a segment its count promises (missing, as MissingKey
// says) is refused, naming the file and the key, before the trace changes.
void RequireWholeTable(const TFastIni &ini, const QString &missing)
{
    if (!missing.isEmpty())
        RaiseFileKindError(ini.FileName(), missing);
}

// An empty set-up still writes its (empty) section: the user asked for a
// file, and reading it back gives the same empty set-up.
void EnsureSection(TFastIni &ini, const QString &section)
{
    if (!ini.SectionExists(section))
        ini.WriteRawString(section, QString());
}

} // namespace

void TMeasurement::SaveLimitFile(const QString &fileName)
{
    const QString path =
        MakeHomeFileName(QStringLiteral("Limit"), fileName, QStringLiteral(".lim"), true);
    TFastIni ini{QString()};
    WriteSwitches(ini, LimitSection, LimitKeys, LimitTest, ShowLimit, ShowFailSign);
    LimitLine->Save(ini, LimitSection);
    EnsureSection(ini, LimitSection);
    WriteTableFile(path, ini);
}

void TMeasurement::SaveRippleFile(const QString &fileName)
{
    const QString path =
        MakeHomeFileName(QStringLiteral("Limit"), fileName, QStringLiteral(".rlm"), true);
    TFastIni ini{QString()};
    WriteSwitches(ini, RippleSection, RippleKeys, RippleTest, ShowRippleLimit, ShowRippleFailSign);
    RippleLine->Save(ini, RippleSection);
    EnsureSection(ini, RippleSection);
    WriteTableFile(path, ini);
}

// The switches are stored directly, without their setters: nothing is
// evaluated until the next sweep end or recalculation.
void TMeasurement::LoadLimitFile(const QString &fileName)
{
    const std::unique_ptr<const TFastIni> ini = ReadTableFile(fileName);
    RequireIniSections(*ini, {LimitSection}, "Not a limit file");
    RequireReadValues(*ini, LimitSection, LimitKeys, TLimitLine::UnreadValues(*ini, LimitSection),
                      "limit table value");
    RequireWholeTable(*ini, TLimitLine::MissingKey(*ini, LimitSection));
    ReadSwitches(*ini, LimitSection, LimitKeys, LimitTest, ShowLimit, ShowFailSign);
    LimitLine->Load(*ini, LimitSection);
    Changed();
}

void TMeasurement::LoadRippleFile(const QString &fileName)
{
    const std::unique_ptr<const TFastIni> ini = ReadTableFile(fileName);
    RequireIniSections(*ini, {RippleSection}, "Not a ripple limit file");
    RequireReadValues(*ini, RippleSection, RippleKeys,
                      TRippleLine::UnreadValues(*ini, RippleSection), "ripple limit table value");
    RequireWholeTable(*ini, TRippleLine::MissingKey(*ini, RippleSection));
    ReadSwitches(*ini, RippleSection, RippleKeys, RippleTest, ShowRippleLimit, ShowRippleFailSign);
    RippleLine->Load(*ini, RippleSection);
    Changed();
}
