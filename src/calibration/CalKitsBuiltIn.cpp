// The built-in kit list: 44 defined kits read from the data table compiled
// into the program (resource "CalKits", one line per kit and per standard),
// then six empty user slots. The values built here are every kit's built-in
// defaults: what restoring brings back and what a kit is compared against to
// decide whether it needs an override file.

#include "CalKitsDM.h"

#include "Exceptions.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "ResourceFile.h"

#include <QStringList>

namespace
{

constexpr int BuiltInKitCount = 44;
constexpr int UserSlotCount = 6;

bool TypeFromName(const QString &name, std::int32_t &type)
{
    static const struct {
        const char *Name;
        std::int32_t Type;
    } types[] = {{"Open", stOpen}, {"Short", stShort}, {"Load", stLoad}, {"Thru", stThru}};
    for (const auto &t : types)
        if (name == QLatin1String(t.Name)) {
            type = t.Type;
            return true;
        }
    return false;
}

// "name=value" pairs over the defaults of params.
void ApplyParameters(const QString &text, TCalStdParams &params)
{
    const struct {
        const char *Name;
        double TCalStdParams::*Field;
    } fields[] = {{"C0", &TCalStdParams::C0},
                  {"C1", &TCalStdParams::C1},
                  {"C2", &TCalStdParams::C2},
                  {"C3", &TCalStdParams::C3},
                  {"L0", &TCalStdParams::L0},
                  {"L1", &TCalStdParams::L1},
                  {"L2", &TCalStdParams::L2},
                  {"L3", &TCalStdParams::L3},
                  {"OffsetDelay", &TCalStdParams::OffsetDelay},
                  {"OffsetZ0", &TCalStdParams::OffsetZ0},
                  {"OffsetLoss", &TCalStdParams::OffsetLoss},
                  {"Fmin", &TCalStdParams::Fmin},
                  {"Fmax", &TCalStdParams::Fmax},
                  {"HWRatio", &TCalStdParams::HWRatio}};
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = pair.left(eq);
        double value;
        try {
            value = ParseFloat(pair.mid(eq + 1));
        } catch (const EConvertError &) {
            continue;
        }
        if (name == QLatin1String("StdMedia")) {
            params.StdMedia = static_cast<std::int32_t>(value);
            continue;
        }
        for (const auto &f : fields)
            if (name == QLatin1String(f.Name))
                params.*f.Field = value;
    }
}

// Fills the slots a kit's table rows left out with default standards of the
// slot's role, so every kit has its four slots.
void CompleteSlots(TCalKit *kit)
{
    static const struct {
        const char *Label;
        std::int32_t Type;
    } slotRows[] = {{"Short", stShort}, {"Open", stOpen}, {"Load", stLoad}, {"Thru", stThru}};
    for (int slot = kit->Count(); slot <= ksThru; ++slot) {
        TCalStdParams params;
        params.StdType = slotRows[slot].Type;
        params.Label = QString::fromLatin1(slotRows[slot].Label);
        TFObject::Create<TCalStd>(kit, params);
    }
}

} // namespace

void TCalKitsModule::BuildBuiltInKits()
{
    if (Kits)
        return;
    Kits = TFObject::Create<TCalKits>(this);

    TResourceFile table("CalKits");
    QByteArray raw;
    TCalKit *kit = nullptr;
    while (table.ReadLineA(raw) > 0) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() == 4 && parts[0] == QLatin1String("kit")) {
            if (kit)
                CompleteSlots(kit);
            if (Kits->Count() == BuiltInKitCount)
                break;
            // The two undefined kits are shown in the language of the start.
            const QString label = Kits->Count() < 2 ? Translate(parts[2]) : parts[2];
            kit = TFObject::Create<TCalKit>(Kits, label, parts[3]);
            continue;
        }
        TCalStdParams params;
        if (!kit || parts.size() != 3 || kit->Count() > ksThru ||
            !TypeFromName(parts[0], params.StdType))
            continue;
        params.Label = parts[1];
        ApplyParameters(parts[2], params);
        TFObject::Create<TCalStd>(kit, params);
    }
    if (kit)
        CompleteSlots(kit);
    // The user slots: the rest of the built-in count (only should the table
    // ever come up short), then the six empty ones.
    while (Kits->Count() < BuiltInKitCount + UserSlotCount) {
        kit = TFObject::Create<TCalKit>(Kits, QString(), QString());
        CompleteSlots(kit);
    }
}
