// Import of PX2ME/PX4ME kit files, with and without asking the user.

#include "CalKitConverter.h"

#include "CalKitsDM.h"
#include "FastIni.h"

#include <algorithm>

namespace
{

// Copies standards of a foreign kit file into the open, short, load and thru slots of a TCalKit.
// The converter reads the class map and the numbered standards when it is built, lists the
// candidates of each class and preselects the first. Select can then change a choice before
// ApplyTo passes the chosen standards to the kit through a temporary ini store.
// ImportForeignKitInvisibly builds no converter: it takes the first map entry of each class
// straight from the file. Both ways accept the newer and the older form of the map.
const QString KitSection = QStringLiteral("CalKit");
const QString MapSection = QStringLiteral("CLSs");

const char *const ClassNames[] = {"Open", "Short", "Load", "Thru"};
// The kit slot each converter class is copied into.
const int ClassSlots[] = {ksOpen, ksShort, ksLoad, ksThru};
// Map rows: Open, Short and Load have 4, Thru 6; 8 columns each.
const int ClassRows[] = {4, 4, 4, 6};
constexpr int MapColumns = 8;

// A sub-class number of the file as an index; anything outside 1..30 is none.
int SubClassIndex(int number)
{
    // The file counts from 1: 1 gives index 0 and 30 gives 29, while 0, the default read for a
    // missing key, gives -1.
    return number >= 1 && number <= TCalKitConverter::SubClassCount ? number - 1 : -1;
}

// The older form keeps the first entries in section "CalKit".
QString OlderFormKey(int cls, int a)
{
    // Thru has one key without an index; the other classes have rows 0 and 1, such as "Open[1]".
    // An empty key tells the caller that this form has no such entry.
    if (cls == ccThru)
        return a == 0 ? QStringLiteral("Thru") : QString();
    if (a > 1)
        return QString();
    return QStringLiteral("%1[%2]").arg(QLatin1String(ClassNames[cls])).arg(a);
}

} // namespace

QString SubClassSection(int k)
{
    // Turns an index back into the file's number, padded to two digits: 0 gives "STD01", 9 gives
    // "STD10".
    return QStringLiteral("STD%1").arg(k + 1, 2, 10, QLatin1Char('0'));
}

// --- TCalStd ---

void TCalStd::ReadForeignIni(TCustomIniFile &ini, const QString &section)
{
    // Defaults come first, so that a key the section lacks does not leave a value of the previous
    // standard.
    RestoreDefaults();
    FileSection = section;
    Name = ini.ReadString(section, QStringLiteral("Label"), Name);
    // The numbers have the keys of this layout; one that cannot be read is
    // noted as in a file of this layout, not taken for zero.
    ReadNumbers(ini, section);
    // A standard with a data section becomes stData whatever its numbers said, and its label
    // doubles as the Touchstone name.
    if (ReadDataSection(ini, section)) {
        StdType = stData;
        TouchstoneFile = Name;
    }
    Changed();
}

// --- TCalKitConverter ---

TCalKitConverter::TCalKitConverter(TCustomIniFile &ini)
{
    Label = ini.ReadString(KitSection, QStringLiteral("Label"), QString());
    Description = ini.ReadString(KitSection, QStringLiteral("Description"), QString());

    // The presence of the map section alone decides the form, for all four classes.
    const bool newerForm = ini.SectionExists(MapSection);
    for (int cls = ccOpen; cls <= ccThru; ++cls) {
        TClass &c = FClasses[static_cast<std::size_t>(cls)];
        // All cells start at -1, so those the older form skips below count as empty.
        c.Rows = ClassRows[cls];
        for (auto &row : c.Map)
            row.fill(-1);
        for (int a = 0; a < c.Rows; ++a) {
            for (int b = 0; b < MapColumns; ++b) {
                QString section = MapSection;
                QString key =
                    QStringLiteral("%1[%2][%3]").arg(QLatin1String(ClassNames[cls])).arg(a).arg(b);
                if (!newerForm) {
                    section = KitSection;
                    // The older form can fill column 0 only.
                    key = b == 0 ? OlderFormKey(cls, a) : QString();
                    if (key.isEmpty())
                        continue;
                }
                // "Open[0][1]=3" stores 2 in row 0, column 1, the index of "STD03".
                c.Map[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
                    SubClassIndex(ini.ReadInteger(section, key, 0));
            }
        }
    }

    for (int k = 0; k < SubClassCount; ++k) {
        const QString section = SubClassSection(k);
        if (!ini.SectionExists(section))
            continue;
        TCalStdParams params; // StdType None, Fmax 999e9, OffsetZ0 50, HWRatio 0.5
        // Created with no kit; the converter owns it and destroys it in its destructor.
        TCalStd *std = TFObject::Create<TCalStd>(static_cast<TCalKit *>(nullptr), params);
        FSubClasses[static_cast<std::size_t>(k)] = std;
        std->ReadForeignIni(ini, section);
    }

    // Candidates column by column, each sub-class once.
    for (TClass &c : FClasses) {
        // With rows {4, 7} and {5, 4}, column 0 gives 4 and 5, then column 1 adds 7 and drops the
        // second 4.
        for (int b = 0; b < MapColumns; ++b) {
            for (int a = 0; a < c.Rows; ++a) {
                const int index = c.Map[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
                // The search stops at the entries filled so far, as what lies behind them is no
                // candidate.
                const auto end = c.Candidates.begin() + c.Count;
                if (index < 0 || std::find(c.Candidates.begin(), end, index) != end)
                    continue;
                c.Candidates[static_cast<std::size_t>(c.Count++)] = index;
            }
        }
        c.Selected = c.Count > 0 ? 0 : -1;
    }
}

TCalKitConverter::~TCalKitConverter()
{
    for (TCalStd *std : FSubClasses)
        if (std)
            TFObject::Destroy(std);
}

TCalStd *TCalKitConverter::SubClass(int k) const
{
    // An index of -1, meaning no sub-class, gives null here instead of reaching the array.
    if (k < 0 || k >= SubClassCount)
        return nullptr;
    return FSubClasses[static_cast<std::size_t>(k)];
}

QString TCalKitConverter::SubClassName(int k) const
{
    const TCalStd *std = SubClass(k);
    return std ? std->Name : QString();
}

int TCalKitConverter::CandidateCount(int cls) const
{
    // An unknown class has no candidates, which makes Candidate and Select refuse it as well.
    return cls >= ccOpen && cls <= ccThru ? FClasses[static_cast<std::size_t>(cls)].Count : 0;
}

int TCalKitConverter::Candidate(int cls, int i) const
{
    if (i < 0 || i >= CandidateCount(cls))
        return -1;
    return FClasses[static_cast<std::size_t>(cls)].Candidates[static_cast<std::size_t>(i)];
}

int TCalKitConverter::Selected(int cls) const
{
    return cls >= ccOpen && cls <= ccThru ? FClasses[static_cast<std::size_t>(cls)].Selected : -1;
}

void TCalKitConverter::Select(int cls, int i)
{
    // A negative index would leave a class with candidates unselected.
    if (i < 0 || i >= CandidateCount(cls))
        return;
    // This is a position in the candidate list, not a sub-class index.
    FClasses[static_cast<std::size_t>(cls)].Selected = i;
}

int TCalKitConverter::MapEntry(int cls, int a, int b) const
{
    if (cls < ccOpen || cls > ccThru || a < 0 || b < 0 || b >= MapColumns)
        return -1;
    const TClass &c = FClasses[static_cast<std::size_t>(cls)];
    // The row limit depends on the class: row 4 exists for Thru but gives -1 for Open.
    return a < c.Rows ? c.Map[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] : -1;
}

bool TCalKitConverter::ApplyTo(TCalKit &kit) const
{
    TFastIni store{QString()};
    bool copied = false;
    for (int cls : {ccShort, ccOpen, ccLoad, ccThru}) {
        const TCalStd *std = SubClass(SelectedSubClass(cls));
        const int slot = ClassSlots[cls];
        // A class without a chosen standard, or whose slot the kit lacks, leaves the kit's
        // standard as it is.
        if (!std || slot >= kit.Count())
            continue;
        const QString section = QLatin1String(ClassNames[cls]);
        std->WriteIni(store, section);
        kit.Std(slot)->ReadIni(store, section);
        // Set after ReadIni, so that the slot ends up with the file's section, such as "STD03",
        // and not the store's "Open".
        kit.Std(slot)->FileSection = std->FileSection;
        copied = true;
    }
    // When nothing was copied, the kit keeps its name and description too.
    if (copied) {
        kit.SetName(Label);
        kit.SetDescription(Description);
        if (TCalKitsModule *module = kit.Module())
            module->Changed(&kit);
    }
    return copied;
}

// --- Import without dialog ---

bool ImportForeignKitInvisibly(TCalKit &kit, TCustomIniFile &ini)
{
    const bool newerForm = ini.SectionExists(MapSection);
    QString sections[4];
    bool any = false;
    for (int cls = ccOpen; cls <= ccThru; ++cls) {
        const QString key = newerForm
                                ? QStringLiteral("%1[0][0]").arg(QLatin1String(ClassNames[cls]))
                                : OlderFormKey(cls, 0);
        const int first =
            SubClassIndex(ini.ReadInteger(newerForm ? MapSection : KitSection, key, 0));
        if (first < 0 || ClassSlots[cls] >= kit.Count())
            continue;
        const QString section = SubClassSection(first);
        // A section without this key counts as no standard, even if it holds other values.
        if (!ini.ValueExists(section, QStringLiteral("StdType")))
            continue;
        // This pass only notes the sections; the kit is changed once at least one is found.
        sections[cls] = section;
        any = true;
    }
    // A file without one standard to take is no kit: the kit stays as it was.
    if (!any)
        return false;
    // A missing label keeps the kit's own name, whereas the converter would read an empty one.
    kit.Name = ini.ReadString(KitSection, QStringLiteral("Label"), kit.Name);
    kit.Description = ini.ReadString(KitSection, QStringLiteral("Description"), kit.Description);
    for (int cls = ccOpen; cls <= ccThru; ++cls)
        if (!sections[cls].isEmpty())
            kit.Std(ClassSlots[cls])->ReadForeignIni(ini, sections[cls]);
    return true;
}
