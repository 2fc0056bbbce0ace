// The readable export of a one-port calibration for the separate
// performance-test program, and its import.

#include "Calibr.h"
#include "FastIni.h"
#include "FileReplace.h"
#include "Numbers.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// Export and import share these three keys, so a changed spelling would make the import miss that
// value in files already written.
const QString CorNameKey = QStringLiteral("CorName");
const QString DataTimeKey = QStringLiteral("DataTime");
const QString KitLabelKey = QStringLiteral("KitLabel");

QString DataSection(const QString &section)
{
    return section + QStringLiteral("\\Data");
}

// The correction codes by the names the export writes, in the order the
// import compares them.
int CorrectionCode(const QString &name)
{
    // Whole names are compared, so "RO" does not catch "RO+S". A missing or unknown name ends as
    // 0, which the import stores as the correction type instead of failing.
    static const struct {
        const char *name;
        int code;
    } codes[] = {{"RT", 1}, {"RO", 2}, {"RS", 3}, {"F1", 4}, {"RO+S", 6}, {"OP", 5}};
    for (const auto &c : codes)
        if (name == QLatin1String(c.name))
            return c.code;
    return 0;
}

} // namespace

void TCalibr::ExportToIni(const QString &fileName, const QString &section, const QString &power)
{
    // An existing file is replaced whole; until the new one is complete the
    // old one stays as it was.
    TFastIni ini{QString()};
    ini.WriteString(section, CorNameKey, CorrectionTypeName(0));
    ini.WriteString(section, DataTimeKey, DateText);
    ini.WriteString(section, KitLabelKey, KitLabel);
    ini.WriteInteger(section, QStringLiteral("CalIFBW"), Header.IFBW);
    ini.WriteString(section, QStringLiteral("Power"), power);
    // Without a table only the keys above are written, with no point count and no data section.
    if (CalRange) {
        ini.WriteInteger(section, QStringLiteral("CalPoints"), CalRange->Count());
        const QString data = DataSection(section);
        for (int i = 0; i < CalRange->Count(); ++i) {
            const TCalPoint &p = *CalRange->Point(i);
            // Seven numbers per line: the frequency in Hz (the table keeps MHz, so 4810 becomes
            // 4810000000), then the real and imaginary parts of ER, ED and ES at index 0. The
            // import relies on this order and count.
            const QString line = FormatGeneralDigits(p.Frequency * 1e6, 12) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ER[0].Re, 9) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ER[0].Im, 9) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ED[0].Re, 9) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ED[0].Im, 9) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ES[0].Re, 9) + QLatin1Char(' ') +
                                 FormatGeneralDigits(p.ES[0].Im, 9);
            ini.WriteRawString(data, line);
        }
    }
    ReplaceFile(fileName, ini.Render());
}

bool TCalibr::ImportFromIni(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    const TFastIni ini(fileName);
    QString section;
    // The first of Channel0 to Channel3 that has this section wins and later ones are ignored. An
    // export can be imported only if its caller passed one of these section names.
    for (int n = 0; n < 4 && section.isEmpty(); ++n) {
        const QString name = QStringLiteral("Channel%1\\Correction\\11").arg(n);
        if (ini.SectionExists(name))
            section = name;
    }
    if (section.isEmpty())
        return false;

    // Every line is read before anything changes; the table ends before the
    // first line that is not seven finite numbers.
    QStringList lines;
    ini.ReadSectionValues(DataSection(section), lines);
    std::vector<double> frequencies;
    std::vector<std::array<TComplex, 3>> terms;
    std::vector<double> numbers;
    for (const QString &line : lines) {
        ParseNumberList(line, numbers);
        // A bad third line leaves a table of two points. A bad first line leaves none, and the
        // import still goes on and returns true.
        if (numbers.size() != 7 ||
            !std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
            break;
        // Back from Hz to MHz. Both vectors grow together, so one index serves a frequency and its
        // terms.
        frequencies.push_back(numbers[0] * 1e-6);
        terms.push_back({TComplex{numbers[1], numbers[2]}, TComplex{numbers[3], numbers[4]},
                         TComplex{numbers[5], numbers[6]}});
    }
    const int type = CorrectionCode(ini.ReadString(section, CorNameKey, QString()));
    const QString date = ini.ReadString(section, DataTimeKey, QString());
    const QString label = ini.ReadString(section, KitLabelKey, QString());

    // The last exit that returns false lies above, so a refused file leaves the calibration in
    // force untouched.
    Clear();
    CorrType[0] = type;
    CorrType[1] = 0;
    DateText = date;
    KitLabel = label;
    Frequencies = std::move(frequencies);
    // The table is built from Frequencies, which must therefore be filled first.
    CalRange = TCalRange::CreateFromFrequencies(CorrType[0], Frequencies, 0);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        TCalPoint &p = *CalRange->Point(static_cast<int>(i));
        p.SetTerm0(0, terms[i][0]);
        p.SetTerm1(0, terms[i][1]);
        p.SetTerm2(0, terms[i][2]);
        // The file carries only the three terms above, so the remaining ones are set to zero
        // explicitly.
        p.SetTerm3(0, {0, 0});
        p.SetTerm0(1, {0, 0});
        p.SetTerm1(1, {0, 0});
        p.SetTerm2(1, {0, 0});
        p.SetTerm3(1, {0, 0});
    }
    // Fired last, so that handlers find the finished table.
    FireEvent(OnChange, this);
    return true;
}
