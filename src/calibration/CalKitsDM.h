// The calibration-kit store: every kit the analyzer knows (44 built-in kits,
// six user slots and, while an electronic calibration module is in use, its
// pseudo-kit), the active kit and the system reference impedance.
//
// The objects form an owned-object tree: the module's kit list (TCalKits)
// holds the kits (TCalKit), each kit holds its standards (TCalStd) in slot
// order 0 Short, 1 Open, 2 Load, 3 Thru (the module pseudo-kit adds 4 Open2
// and 5 Load2). A slot's role is fixed by its position; the standard's own
// type may differ (a waveguide kit's Open slot holds an offset short).
//
// Every parameter of a standard is kept twice: the current value and the
// built-in default, so that the store can tell a changed kit, restore it and
// write override files only for changed kits. Setters compare first (within
// the tolerance of the value's editor unit) and fire the module's OnChange
// only for a real change.
//
// The kit files (".ckd" and the user override files of the CalKit folder)
// and the standard response model are methods of these classes too; they
// live in CalKitFiles.cpp and CalStdResponse.cpp.

#pragma once

#include "ComplexMath.h"
#include "FStorage.h"
#include "FixtParam.h"
#include "NotifyEvent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TCalKit;
class TCalKits;
class TCalKitsModule;
class TCustomIniFile;

// Standard types; any other value (the foreign import uses -1) is None.
enum : std::int32_t {
    stNone = -1,
    stOpen = 0,
    stShort = 1,
    stLoad = 2,
    stThru = 3,
    stData = 6,
};

// Media of the offset line.
enum : std::int32_t {
    smCoaxial = 0,
    smWaveguide = 1,
};

// The slots of a kit.
enum : int {
    ksShort = 0,
    ksOpen = 1,
    ksLoad = 2,
    ksThru = 3,
    ksOpen2 = 4,
    ksLoad2 = 5,
};

// The limits the store keeps impedances and permittivities in.
constexpr double MinOffsetZ0 = 0.001;
constexpr double MaxOffsetZ0 = 10000.0;
constexpr double MinOffsetEpsilon = 1.0;
constexpr double MaxOffsetEpsilon = 1e6;

// The parameters a standard is built from, in the order of its record
// constructor.
struct TCalStdParams {
    std::int32_t StdType = stNone;
    double C0 = 0, C1 = 0, C2 = 0, C3 = 0;
    double L0 = 0, L1 = 0, L2 = 0, L3 = 0;
    double OffsetDelay = 0;
    double OffsetZ0 = 50;
    double OffsetLoss = 0;
    double Fmin = 0;
    double Fmax = 999e9;
    std::int32_t StdMedia = smCoaxial;
    double HWRatio = 0.5;
    QString Label;
};

// The values of a standard that have a built-in default.
struct TCalStdValues {
    std::int32_t StdType = stOpen;
    QString Name;
    double C0 = 0, C1 = 0, C2 = 0, C3 = 0;
    double L0 = 0, L1 = 0, L2 = 0, L3 = 0;
    double OffsetDelay = 0;      // seconds, one way
    std::int32_t OffsetUnit = 0; // how the editor shows the delay: 0 seconds, 1 meters
    double OffsetEpsilon = 1.000649;
    double OffsetZ0 = 50;
    double OffsetLoss = 0; // ohm per second
    double Fmin = 0;       // Hz; cut-off frequency of a waveguide
    double Fmax = 999e9;
    std::int32_t StdMedia = smCoaxial;
    double HWRatio = 0.5;
};

class TCalStd : public TFObject, public TCalStdValues
{
public:
    // Labels pass through the translation; current and default values are
    // both set from the arguments.
    TCalStd(TCalKit *owner, const QString &label, double c0, double c1, double c2, double c3,
            double l0, double l1, double l2, double l3, double offsetDelay, double offsetZ0,
            double offsetLoss, std::int32_t stdType);
    TCalStd(TCalKit *owner, TCalStdParams params);

    void Initialize() override {}

    // The built-in values, never changed after construction.
    TCalStdValues Default;
    QString TouchstoneFile;
    TFixtParam Data; // measured data of a data-based standard, frequencies in MHz

    // A value ReadIni found in its file but could not read: the file's text
    // and what the field was given for it.
    struct TUnreadValue {
        QString Text;
        double Given;
    };
    // By key, in the order of the file; emptied by ReadIni and
    // RestoreDefaults. While a field still holds what it was given, WriteIni
    // writes the file's own text back, so that no save puts a value the
    // file did not hold in its place.
    std::vector<std::pair<QString, TUnreadValue>> UnreadValues;
    // The lines of the "\Data" section as the file laid them, kept when one
    // of them could not be read (Line, from 1, is the first such), or when
    // they were read whole but give fewer than the two points a data-based
    // standard needs (Line 0): the data set then holds no point, and
    // WriteIni writes the lines back as they are until data is set again.
    // Empty when the section was read whole.
    struct TUnreadData {
        QStringList Lines;
        int Line = 0;
    };
    TUnreadData UnreadData;
    // Where the file said the standard's data come from, when ReadIni could
    // not get them there: Key "TouchstoneFile" with the file's name as the
    // file gave it (kept in TouchstoneFile, so that a save writes the
    // reference back) and Reason "missing" or what the Touchstone reader
    // found (naming the line); or Key "StdType" for a data-based type with
    // no data at all. Emptied when data is set, and by RestoreDefaults.
    struct TUnreadSource {
        QString Key;
        QString Text;
        QString Reason;
    };
    TUnreadSource UnreadSource;
    // The section of the file of the other layout ("STD02") the standard
    // was read from; empty for this layout's. A value of it that cannot be
    // read is named where the user finds it in that file.
    QString FileSection;

    // The file's text for the value of key while the field still holds what
    // it was given for it (empty for an empty value); none otherwise.
    std::optional<QString> UnreadText(const QString &key) const;
    // The first value or data line of the file that the standard's fields
    // hold unread still, "[<section>] <key>=<text>" or "[<section>\Data]
    // line <n>: <text>", or the lines or source of data that gave a
    // data-based standard none ("[<section>\Data] <line>: 1 point, 2 at
    // least needed", "[<section>] TouchstoneFile=<name>: <reason>",
    // "[<section>] StdType=6: no data points"); empty when there is none. A
    // calibration with such a standard would rest on a number the program
    // could not read.
    QString StillUnread(const QString &section) const;

    void SetStdType(std::int32_t value);
    void SetC0(double value);
    void SetC1(double value);
    void SetC2(double value);
    void SetC3(double value);
    void SetL0(double value);
    void SetL1(double value);
    void SetL2(double value);
    void SetL3(double value);
    void SetOffsetDelay(double value);
    void SetOffsetZ0(double value);
    void SetOffsetLoss(double value);
    void SetFmin(double value);
    void SetFmax(double value);
    void SetHWRatio(double value);
    void SetOffsetEpsilon(double value);
    void SetStdMedia(std::int32_t value);
    void SetOffsetUnit(std::int32_t value);
    double GetOffsetDelay() const { return OffsetDelay; }

    // A ".s1p" file (extension compared without case) is read as one-port,
    // anything else as two-port. Success makes the standard data-based; a
    // file that cannot be read whole leaves the standard as it was, its
    // file name and data included, and gives false (TouchstoneError says
    // why). Fires OnChange either way.
    bool LoadTouchstone(const QString &fileName);
    // Why the last LoadTouchstone failed: "missing" for a file that is not
    // there, else the system's or the reader's words (the latter naming
    // the line).
    QString TouchstoneError() const;
    // Hand measured data over (frequencies in Hz) and make the standard
    // data-based; no event.
    void SetOnePortData(const std::vector<double> &frequenciesHz, bool port2,
                        const std::vector<TComplex> &values);
    void SetTwoPortData(const std::vector<double> &frequenciesHz, const std::vector<TComplex> &s11,
                        const std::vector<TComplex> &s21, const std::vector<TComplex> &s12,
                        const std::vector<TComplex> &s22);

    void RestoreDefaults();
    // OffsetUnit, TouchstoneFile and the data take no part.
    bool EqualsDefaults() const;

    QString TypeName() const;
    QString TypeKeyword() const;
    // Raises EAbort "Invalid standard type specifier" (216) for a text that
    // starts with none of the keywords.
    void SetTypeByKeyword(const QString &text);

    // The reflection coefficient at frequency (Hz); ideal is what a type
    // without a model gives (the slot's role). Allocates nothing.
    TComplex ResponseAt(TComplex ideal, double frequency, bool port2) const;
    // Gamma_t seen through the offset line of the given parameters.
    static TComplex OffsetLineResponse(std::int32_t media, double frequency, TComplex gammaT,
                                       double tau, double zOff, double offsetLoss, double z0,
                                       double hwRatio, double fMin);

    void WriteIni(TCustomIniFile &ini, const QString &section) const;
    void ReadIni(TCustomIniFile &ini, const QString &section);
    // Reads the "\Data" section of section into the data set when it exists
    // and makes the standard data-based; false when there is no such section.
    bool ReadDataSection(TCustomIniFile &ini, const QString &section);
    // A sub-class section of the other program family's kit files: the
    // fields of the same meaning, taken without conversion; a "\Data"
    // section makes the standard data-based, named after its label.
    void ReadForeignIni(TCustomIniFile &ini, const QString &section);

    // The module this standard belongs to (the global one for a standard
    // outside the tree).
    TCalKitsModule *Module() const;

protected:
    ~TCalStd() override = default;

private:
    void Changed();
    // The numbers of a section, either layout: a value that cannot be read
    // is noted in UnreadValues.
    void ReadNumbers(TCustomIniFile &ini, const QString &section);
    // After ReadIni: a data-based type that got no data and no other note
    // of why is noted in UnreadSource.
    void NoteTypeWithoutData(TCustomIniFile &ini, const QString &section);
};

class TCalKit : public TFContainer
{
public:
    TCalKit(TCalKits *owner, const QString &name, const QString &description);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    QString Name;
    QString Description;
    QString DefaultName;
    QString DefaultDescription;
    // Set by RestoreBuiltIn: the user asked for the built-in kit, so its
    // override file goes even where the start could not read it.
    bool RestoredBuiltIn = false;
    // Where the file ReadIni read last could not be read whole ("<file>:
    // line <n>: <reason>", as a line that is no key): the kit holds what
    // could be placed, and a calibration with it is refused while this is
    // set. Emptied by ReadIni of a whole file and by RestoreBuiltIn.
    QString UnreadLines;
    // The file ReadIni (or the start's import of the other layout) read
    // last: a value of it the kit holds unread is named with it.
    QString SourceFile;
    // Where the start refused the kit's override file ("<file>: <reason>":
    // cut short, not readable, no kit in it): the kit holds the built-in
    // values in place of the user's kit, and RefusedFileInForce names the
    // file while the kit stays as the start left it (RefusedAs, as it would
    // be written). A reset or a load of a kit file ends it, any other change
    // of the kit too.
    QString RefusedFile;
    QByteArray RefusedAs;

    TCalStd *Std(int slot) const { return static_cast<TCalStd *>(Items(slot)); }

    // Both fire OnChange even when the text is unchanged.
    void SetName(const QString &value);
    void SetDescription(const QString &value);

    bool EqualsBuiltIn() const;
    void RestoreBuiltIn();

    TComplex ShortResponseAt(bool port2, double frequency) const;
    TComplex OpenResponseAt(bool port2, double frequency) const;
    TComplex LoadResponseAt(bool port2, double frequency) const;

    void WriteIni(TCustomIniFile &ini) const;
    // A file of the other layout goes through ForeignKitReader where
    // askUser is set and the program shows its window; else it is taken
    // without a box. False when the other layout's file gave no standard.
    bool ReadIni(TCustomIniFile &ini, bool askUser = true);
    // The values of its standards that ReadIni could not read, each as
    // "[<section>] <key>=<the file's text>", with the data lines and sources
    // of data as TCalStd::StillUnread names them; empty when it read them
    // all.
    QStringList UnreadValues() const;
    // TCalStd::StillUnread of the standard in slot.
    QString StillUnread(int slot) const;
    // While the kit is as the start left it, the text that says so, naming
    // the kit's number and RefusedFile; empty otherwise. A calibration with
    // the kit, and a remote query of it, is refused with it, so the
    // built-in kit never stands in for the user's unsaid.
    QString RefusedFileInForce() const;
    // Raises EAbort (code 200) with RefusedFileInForce while there is one:
    // for the remote queries of the kit's values.
    void RequireOwnValues() const;
    // A bare name (no '/') lives in the CalKit folder; ".ckd" is added to a
    // name without extension. The old file is replaced in one step. A
    // missing file loads nothing; one that is no kit file raises, the kit
    // unchanged.
    // askUser: a kit of the other layout goes through ForeignKitReader (the
    // GUI's box and converter); a remote client's load passes false and
    // takes it as the start does, without a box, and a file of that layout
    // with no standard to take is refused (EFileAbort, code 200), the kit
    // unchanged.
    void SaveToFile(const QString &fileName) const;
    void LoadFromFile(const QString &fileName, bool askUser = true);
    // LoadFromFile for a user's request: a file that held values it could
    // not read is loaded, the kit keeping their text, and then raises
    // (EFileAbort, code 200) naming the file and the first of them.
    void LoadFromFileNamingUnread(const QString &fileName, bool askUser = true);

    TCalKitsModule *Module() const;

protected:
    ~TCalKit() override = default;
};

class TCalKits : public TFContainer
{
public:
    explicit TCalKits(TCalKitsModule *module);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    std::int32_t ActiveKitIndex = 0;
    std::int32_t SavedKitIndex = 0;
    TCalKit *ModuleKit = nullptr;

    TCalKit *Kit(int index) const { return static_cast<TCalKit *>(Items(index)); }
    TCalKit *ActiveKit() const;

    void SelectKit(int index);
    TCalKit *AddModuleKit(const QString &name, double moduleZ0);
    void RemoveModuleKit();

    TCalKitsModule *Module() const { return FModule; }

protected:
    ~TCalKits() override = default;

private:
    TCalKitsModule *FModule;
};

// Reads a kit file of the other program family's layout into a kit: the GUI
// installs the import that warns and asks. Unset, or when the program runs
// invisibly, the first sub-class of every class is taken without asking.
using TForeignKitReader = std::function<void(TCalKit &kit, TCustomIniFile &ini)>;
extern TForeignKitReader ForeignKitReader;

class TCalKitsModule
{
public:
    // No kits yet; DataModuleCreate builds them.
    TCalKitsModule();
    ~TCalKitsModule();

    TCalKitsModule(const TCalKitsModule &) = delete;
    TCalKitsModule &operator=(const TCalKitsModule &) = delete;

    TCalKits *Kits = nullptr;
    double SystemZ0 = 50.0;
    TNotifyEvent OnChange;

    // The start-up step: the built-in kits, then the user's override files.
    void DataModuleCreate();

    void SetSystemZ0(double value);
    void RestoreActiveKit();
    void SaveUserKits();

    void BuildBuiltInKits();
    // Each kit on its own: a changed kit's file is written, an unchanged
    // kit's removed, except the file of a kit its start could not read,
    // which is never removed and, when the kit was changed, kept aside
    // before it is written. A kit file the run did not change is left as it
    // is; one holding lines the program does not write is kept aside before
    // it is first written over or removed. Failures name their kit's file
    // and are raised together once every kit had its turn.
    void WriteUserKitFiles();
    // A file that cannot be read, or not whole, or holds no kit is named on
    // standard error (UnreadFiles.h) and its kit remembered as unread.
    void ReadUserKitFiles();

    void Changed(void *sender) { FireEvent(OnChange, sender); }

private:
    // Indexes of the kits whose files ReadUserKitFiles could not read.
    std::vector<int> FUnreadKits;
    // A kit file of this layout the start read whole (values it could not
    // read included), or in part (TCalKit::UnreadLines): the kit as read,
    // as it would be written, so that the end writes the kit only when it
    // was changed since and a file the run did not change stays byte for
    // byte; and the file's lines that the program's form of the kit does
    // not hold (comments, keys it does not read), the first of them named,
    // so that the first write keeps the file as laid aside.
    struct TReadKit {
        int Index = 0;
        QByteArray AsRead;
        QString NotWritten;
    };
    std::vector<TReadKit> FReadKits;
    // Set when the CalKit folder is there but could not be reached at the
    // start: no kit file is written or removed in this run.
    bool FFolderUnreached = false;
};

// The one kit module; null before start-up made it.
extern TCalKitsModule *CalKitsModule;

// Same value: within max(min(|a|, |b|) * 1e-12, 1e-12).
bool SameCalValue(double a, double b);

// The folder of the override files and of bare kit-file names, with a
// trailing '/'.
QString CalKitFolder(bool create);
// The override file of kit index ("CalKit01.dat" for kit 0).
QString UserKitFileName(int index);
