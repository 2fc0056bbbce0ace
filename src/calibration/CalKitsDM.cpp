/*
 * Keeps the calibration kits' current values beside their built-in defaults and tells listeners
 * when a value changes. A setter on a standard compares, stores and then calls Changed, which
 * climbs from standard to kit to kit list to reach the module and its OnChange event. Restoring
 * and handing over measured data work on the fields directly and fire nothing, so their callers do
 * the telling. Selecting a kit, or adding the module pseudo-kit, also moves the system reference
 * impedance. DataModuleCreate has to run before the kit list can be used, since Kits is null until
 * then.
 */
#include "CalKitsDM.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "LanguageDM.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

TCalKitsModule *CalKitsModule = nullptr;
TForeignKitReader ForeignKitReader;

// The tolerance follows the smaller magnitude but never drops below 1e-12: two values near 50 may
// differ by about 5e-11. With that floor, 50e-15 and 80e-15 count as the same, so capacitances,
// inductances and delays are compared through Within instead.
bool SameCalValue(double a, double b)
{
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

namespace
{

// An absolute comparison, limit included. A NaN on either side gives false and so counts as a
// change.
bool Within(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// The tolerances are a thousandth of the unit the kit editor shows each
// value in (1e-15 F for C0, 1e-27 F/Hz for C1, ..., 1e-42 H/Hz^3 for L3,
// picoseconds for the delay), so a value typed again in the editor never
// counts as a change.
constexpr double TolC0 = 1e-18, TolC1 = 1e-30, TolC2 = 1e-39, TolC3 = 1e-48;
constexpr double TolL0 = 1e-15, TolL1 = 1e-27, TolL2 = 1e-36, TolL3 = 1e-45;
constexpr double TolDelay = 1e-15;
constexpr double TolZ0 = 0.001;

} // namespace

// --- TCalStd ---

TCalStd::TCalStd(TCalKit *owner, const QString &label, double c0, double c1, double c2, double c3,
                 double l0, double l1, double l2, double l3, double offsetDelay, double offsetZ0,
                 double offsetLoss, std::int32_t stdType)
    : TFObject(owner)
{
    StdType = stdType;
    Name = Translate(label);
    C0 = c0;
    C1 = c1;
    C2 = c2;
    C3 = c3;
    L0 = l0;
    L1 = l1;
    L2 = l2;
    L3 = l3;
    OffsetDelay = offsetDelay;
    OffsetZ0 = offsetZ0;
    OffsetLoss = offsetLoss;
    // Has to come last: it copies the TCalStdValues part of this object, translated name included,
    // as the built-in state. Fields this constructor takes no argument for, such as Fmin, Fmax and
    // HWRatio, enter the default with their initial values.
    Default = *this;
}

TCalStd::TCalStd(TCalKit *owner, TCalStdParams params) : TFObject(owner)
{
    StdType = params.StdType;
    // The translated text becomes the default name too, so EqualsDefaults compares names in the
    // language used at construction.
    Name = Translate(params.Label);
    C0 = params.C0;
    C1 = params.C1;
    C2 = params.C2;
    C3 = params.C3;
    L0 = params.L0;
    L1 = params.L1;
    L2 = params.L2;
    L3 = params.L3;
    OffsetDelay = params.OffsetDelay;
    OffsetZ0 = params.OffsetZ0;
    OffsetLoss = params.OffsetLoss;
    Fmin = params.Fmin;
    Fmax = params.Fmax;
    StdMedia = params.StdMedia;
    HWRatio = params.HWRatio;
    Default = *this;
}

// The cast relies on the owner of a standard being a TCalKit; the constructors accept no other
// type.
TCalKitsModule *TCalStd::Module() const
{
    const auto *kit = static_cast<const TCalKit *>(Owner());
    return kit ? kit->Module() : CalKitsModule;
}

void TCalStd::Changed()
{
    if (TCalKitsModule *module = Module())
        module->Changed(this);
}

namespace
{

// The setters' common shape: nothing when unchanged, else store and tell.
template <class T, class TUnchanged> bool StoreIfChanged(T &field, T value, TUnchanged unchanged)
{
    // The comparison is with the stored value, which stays as it was when the difference is within
    // tolerance. Repeated tiny steps therefore cannot creep the field away unnoticed.
    if (unchanged(field, value))
        return false;
    field = value;
    return true;
}

// The tolerance is captured by value, so the returned comparison stays valid after this call ends.
auto WithinOf(double tolerance)
{
    return [tolerance](double a, double b) { return Within(a, b, tolerance); };
}

const auto Equal = [](auto a, auto b) { return a == b; };

} // namespace

void TCalStd::SetStdType(std::int32_t value)
{
    if (StoreIfChanged(StdType, value, Equal))
        Changed();
}

void TCalStd::SetC0(double value)
{
    // With 50e-15 stored, 50.0005e-15 is 5e-19 away and is ignored, while 50.002e-15 is 2e-18
    // away, above TolC0, and is stored and reported.
    if (StoreIfChanged(C0, value, WithinOf(TolC0)))
        Changed();
}

void TCalStd::SetC1(double value)
{
    if (StoreIfChanged(C1, value, WithinOf(TolC1)))
        Changed();
}

void TCalStd::SetC2(double value)
{
    if (StoreIfChanged(C2, value, WithinOf(TolC2)))
        Changed();
}

void TCalStd::SetC3(double value)
{
    if (StoreIfChanged(C3, value, WithinOf(TolC3)))
        Changed();
}

void TCalStd::SetL0(double value)
{
    if (StoreIfChanged(L0, value, WithinOf(TolL0)))
        Changed();
}

void TCalStd::SetL1(double value)
{
    if (StoreIfChanged(L1, value, WithinOf(TolL1)))
        Changed();
}

void TCalStd::SetL2(double value)
{
    if (StoreIfChanged(L2, value, WithinOf(TolL2)))
        Changed();
}

void TCalStd::SetL3(double value)
{
    if (StoreIfChanged(L3, value, WithinOf(TolL3)))
        Changed();
}

void TCalStd::SetOffsetDelay(double value)
{
    if (StoreIfChanged(OffsetDelay, value, WithinOf(TolDelay)))
        Changed();
}

void TCalStd::SetOffsetZ0(double value)
{
    // Limited before the comparison, so asking for 20000 while the field already holds 10000
    // changes nothing and fires no event.
    value = std::clamp(value, MinOffsetZ0, MaxOffsetZ0);
    if (StoreIfChanged(OffsetZ0, value, WithinOf(TolZ0)))
        Changed();
}

void TCalStd::SetOffsetLoss(double value)
{
    if (StoreIfChanged(OffsetLoss, value, SameCalValue))
        Changed();
}

void TCalStd::SetFmin(double value)
{
    if (StoreIfChanged(Fmin, value, SameCalValue))
        Changed();
}

void TCalStd::SetFmax(double value)
{
    if (StoreIfChanged(Fmax, value, SameCalValue))
        Changed();
}

void TCalStd::SetHWRatio(double value)
{
    if (StoreIfChanged(HWRatio, value, SameCalValue))
        Changed();
}

void TCalStd::SetOffsetEpsilon(double value)
{
    value = std::clamp(value, MinOffsetEpsilon, MaxOffsetEpsilon);
    if (StoreIfChanged(OffsetEpsilon, value, Equal))
        Changed();
}

void TCalStd::SetStdMedia(std::int32_t value)
{
    if (StoreIfChanged(StdMedia, value, Equal))
        Changed();
}

void TCalStd::SetOffsetUnit(std::int32_t value)
{
    // The unit takes no part in EqualsDefaults: changing it reaches the listeners but does not
    // make the kit differ from its built-in state.
    if (StoreIfChanged(OffsetUnit, value, Equal))
        Changed();
}

bool TCalStd::LoadTouchstone(const QString &fileName)
{
    // The data set keeps what it holds until a file is read whole, and then
    // replaces all of it: a file that cannot be read costs the standard
    // nothing, not even the name of the file it holds.
    const bool onePort = fileName.right(4).toUpper() == QStringLiteral(".S1P");
    // An empty name counts as a failed load without the data set being asked to read anything.
    const bool loaded =
        !fileName.isEmpty() && (onePort ? Data.LoadOnePort(fileName) : Data.LoadTwoPort(fileName));
    if (loaded) {
        TouchstoneFile = fileName;
        // The notes about unreadable data describe what the new data has just replaced; left in
        // place, they would still mark the standard as unread.
        UnreadData = {};
        UnreadSource = {};
        StdType = stData;
    }
    // StdType was assigned directly above, so this is the only event of the load.
    Changed();
    return loaded;
}

QString TCalStd::TouchstoneError() const
{
    return Data.LastLoadOpenError() == ENOENT ? QStringLiteral("missing") : Data.LastLoadError();
}

void TCalStd::SetOnePortData(const std::vector<double> &frequenciesHz, bool port2,
                             const std::vector<TComplex> &values)
{
    Data.AssignOnePort(frequenciesHz, values, port2);
    UnreadData = {};
    UnreadSource = {};
    // Assigned directly because SetStdType would fire the event; a caller whose listeners must
    // know has to notify them itself.
    StdType = stData;
}

void TCalStd::SetTwoPortData(const std::vector<double> &frequenciesHz,
                             const std::vector<TComplex> &s11, const std::vector<TComplex> &s21,
                             const std::vector<TComplex> &s12, const std::vector<TComplex> &s22)
{
    Data.AssignTwoPort(frequenciesHz, s11, s21, s12, s22);
    UnreadData = {};
    UnreadSource = {};
    StdType = stData;
}

void TCalStd::RestoreDefaults()
{
    // The cast limits the assignment to the values that have defaults; the file names, unread
    // notes and measured data are not part of them and are cleared one by one below.
    static_cast<TCalStdValues &>(*this) = Default;
    UnreadValues.clear();
    UnreadData = {};
    UnreadSource = {};
    FileSection.clear();
    TouchstoneFile.clear();
    Data.Clear();
    Data.TwoPort = false;
}

bool TCalStd::EqualsDefaults() const
{
    const TCalStdValues &d = Default;
    // Uses the setters' tolerances for the C, L, delay and impedance values, so a difference a
    // setter would ignore does not make the kit count as changed. Measured data is not compared,
    // but loading it sets the type to stData, which no row of the built-in table can give, and
    // that shows up here.
    return Name == d.Name && Within(C0, d.C0, TolC0) && Within(C1, d.C1, TolC1) &&
           Within(C2, d.C2, TolC2) && Within(C3, d.C3, TolC3) && Within(L0, d.L0, TolL0) &&
           Within(L1, d.L1, TolL1) && Within(L2, d.L2, TolL2) && Within(L3, d.L3, TolL3) &&
           Within(OffsetDelay, d.OffsetDelay, TolDelay) && Within(OffsetZ0, d.OffsetZ0, TolZ0) &&
           SameCalValue(OffsetLoss, d.OffsetLoss) && SameCalValue(OffsetEpsilon, d.OffsetEpsilon) &&
           SameCalValue(Fmin, d.Fmin) && SameCalValue(Fmax, d.Fmax) &&
           SameCalValue(HWRatio, d.HWRatio) && StdMedia == d.StdMedia && StdType == d.StdType;
}

QString TCalStd::TypeName() const
{
    switch (StdType) {
    case stOpen:
        return Translate(QStringLiteral("Open"));
    case stShort:
        return Translate(QStringLiteral("Short"));
    case stLoad:
        return Translate(QStringLiteral("Load"));
    case stThru:
        return Translate(QStringLiteral("Thru"));
    case stData:
        return Translate(QStringLiteral("Data-Based"));
    // Takes stNone and every other value without a case of its own.
    default:
        return QStringLiteral("None");
    }
}

QString TCalStd::TypeKeyword() const
{
    switch (StdType) {
    case stOpen:
        return QStringLiteral("OPEN");
    case stShort:
        return QStringLiteral("SHORt");
    case stLoad:
        return QStringLiteral("LOAD");
    case stThru:
        return QStringLiteral("THRU");
    case stData:
        return QStringLiteral("DATA");
    default:
        return QStringLiteral("NONE");
    }
}

void TCalStd::SetTypeByKeyword(const QString &text)
{
    // Only the start of the text is compared, without case, so "shor", "SHORt" and "Short" all
    // give stShort. "NONE" has no entry and raises like any unknown word.
    static const struct {
        const char *Prefix;
        std::int32_t Type;
    } keywords[] = {
        {"OPEN", stOpen}, {"SHOR", stShort}, {"LOAD", stLoad}, {"THRU", stThru}, {"DATA", stData}};
    for (const auto &k : keywords)
        if (text.startsWith(QLatin1String(k.Prefix), Qt::CaseInsensitive)) {
            SetStdType(k.Type);
            return;
        }
    throw EAbort(QStringLiteral("Invalid standard type specifier"), 216);
}

// --- TCalKit ---

TCalKit::TCalKit(TCalKits *owner, const QString &name, const QString &description)
    : TFContainer(owner), Name(name), Description(description), DefaultName(name),
      DefaultDescription(description)
{
}

TCalKitsModule *TCalKit::Module() const
{
    const auto *kits = static_cast<const TCalKits *>(Owner());
    return kits ? kits->Module() : CalKitsModule;
}

void TCalKit::SetName(const QString &value)
{
    Name = value;
    if (TCalKitsModule *module = Module())
        module->Changed(this);
}

void TCalKit::SetDescription(const QString &value)
{
    Description = value;
    if (TCalKitsModule *module = Module())
        module->Changed(this);
}

bool TCalKit::EqualsBuiltIn() const
{
    if (Name != DefaultName || Description != DefaultDescription)
        return false;
    // The bound on Count guards kits with fewer standards. Slots 4 and 5 of the module pseudo-kit
    // are not looked at.
    for (int slot = ksShort; slot <= ksThru && slot < Count(); ++slot)
        if (!Std(slot)->EqualsDefaults())
            return false;
    return true;
}

// Fires no event; RestoreActiveKit sends one after the whole kit is back.
void TCalKit::RestoreBuiltIn()
{
    Name = DefaultName;
    Description = DefaultDescription;
    RestoredBuiltIn = true;
    UnreadLines.clear();
    RefusedFile.clear();
    for (int slot = ksShort; slot <= ksThru && slot < Count(); ++slot)
        Std(slot)->RestoreDefaults();
}

// --- TCalKits ---

TCalKits::TCalKits(TCalKitsModule *module) : TFContainer(nullptr), FModule(module) {}

TCalKit *TCalKits::ActiveKit() const
{
    return ActiveKitIndex >= 0 && ActiveKitIndex < Count() ? Kit(ActiveKitIndex) : nullptr;
}

void TCalKits::SelectKit(int index)
{
    // An unnamed kit is an empty user slot and cannot become active; such a request is ignored and
    // the active kit stays.
    if (index < 0 || index >= Count() || Kit(index)->Name.isEmpty())
        return;
    ActiveKitIndex = index;
    if (FModule) {
        // More than ksLoad standards means slot 2 exists. The index is already set at this point,
        // so listeners called by SetSystemZ0 see the new kit; when the impedance really changes, a
        // second event follows from the list.
        if (Kit(index)->Count() > ksLoad)
            FModule->SetSystemZ0(Kit(index)->Std(ksLoad)->OffsetZ0);
        FModule->Changed(this);
    }
}

TCalKit *TCalKits::AddModuleKit(const QString &name, double moduleZ0)
{
    // Only one module kit exists at a time; a second call returns it and ignores the new name and
    // impedance.
    if (ModuleKit)
        return ModuleKit;
    const double systemZ0 = FModule ? FModule->SystemZ0 : 50.0;
    // Chooses the kit RemoveModuleKit goes back to. With the system at 50, a 50 ohm module returns
    // to the kit active now and a 75 ohm module to index 1; for other impedances the saved index
    // stays as it was, 0 unless set before.
    if (SameCalValue(moduleZ0, systemZ0))
        SavedKitIndex = ActiveKitIndex;
    else if (SameCalValue(moduleZ0, 75.0))
        SavedKitIndex = 1;
    ModuleKit =
        TFObject::Create<TCalKit>(this, name, QStringLiteral("Automatic Calibration Module"));
    // The row order must match the ks slot numbers, as a standard's position decides its role.
    static const struct {
        const char *Label;
        std::int32_t Type;
    } slotRows[] = {{"Short", stShort}, {"Open", stOpen},  {"Load", stLoad},
                    {"Thru", stThru},   {"Open2", stOpen}, {"Load2", stLoad}};
    // The nine zeros are C0 to C3, L0 to L3 and the delay; only the impedance and the type carry
    // information.
    for (const auto &s : slotRows)
        TFObject::Create<TCalStd>(ModuleKit, QString::fromLatin1(s.Label), 0.0, 0.0, 0.0, 0.0, 0.0,
                                  0.0, 0.0, 0.0, 0.0, moduleZ0, 0.0, s.Type);
    // Relies on the new kit having been added at the end of the list.
    ActiveKitIndex = Count() - 1;
    if (FModule) {
        FModule->SetSystemZ0(moduleZ0);
        FModule->Changed(this);
    }
    return ModuleKit;
}

void TCalKits::RemoveModuleKit()
{
    if (!ModuleKit)
        return;
    TFObject::Destroy(ModuleKit);
    // Cleared so that the next AddModuleKit builds a new kit instead of returning the destroyed
    // one.
    ModuleKit = nullptr;
    ActiveKitIndex = SavedKitIndex;
    SavedKitIndex = 0;
    if (FModule)
        FModule->Changed(this);
}

// --- TCalKitsModule ---

TCalKitsModule::TCalKitsModule() = default;

TCalKitsModule::~TCalKitsModule()
{
    TFObject::Destroy(Kits);
}

void TCalKitsModule::DataModuleCreate()
{
    // The kits must exist first: the override files are read into them, and their defaults are
    // taken at construction, before a file can alter the current values.
    BuildBuiltInKits();
    ReadUserKitFiles();
}

void TCalKitsModule::SetSystemZ0(double value)
{
    // A NaN is never the same as the stored value, so it gets past this check and is caught by the
    // limits below.
    if (SameCalValue(value, SystemZ0))
        return;
    // A NaN compares false with both limits; the lower one keeps the
    // impedance usable as a divisor.
    if (!(value > MinOffsetZ0))
        value = MinOffsetZ0;
    else if (value > MaxOffsetZ0)
        value = MaxOffsetZ0;
    SystemZ0 = value;
    Changed(this);
}

void TCalKitsModule::RestoreActiveKit()
{
    if (!Kits)
        return;
    if (TCalKit *kit = Kits->ActiveKit())
        kit->RestoreBuiltIn();
    // Indexes 0 to 43 are the built-in kits. A user slot, 44 to 49, has an empty built-in name, so
    // once restored it could not be selected; the first kit takes over, bringing its Load
    // impedance with it.
    if (Kits->ActiveKitIndex > 43)
        Kits->SelectKit(0);
    Changed(this);
}

void TCalKitsModule::SaveUserKits()
{
    WriteUserKitFiles();
}
