// The CSV export of a channel's traces: an optional stimulus column, one or
// two columns per trace, and optional comment lines naming the instrument,
// the date and the columns.

#include "MeasureList.h"

#include "AnsiText.h"
#include "DeviceDM.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "Measurement.h"
#include "Numbers.h"
#include "TraceServices.h"

#include <cmath>
#include <numbers>

namespace
{

constexpr int CaptionWidth = 17;

// A caption padded to 17 characters; a longer one is written whole.
QByteArray CaptionCell(const QString &text)
{
    QByteArray cell = ToAnsiText(text);
    if (cell.size() < CaptionWidth)
        cell.append(CaptionWidth - cell.size(), ' ');
    return cell;
}

class TCsvWriter
{
public:
    TCsvWriter(char decimal, char list) : Decimal(decimal) { Separator.append(list).append(' '); }

    // Number text without sign space (the stimulus).
    void Number(double v) { Out += FloatToAnsiExp(v, 9, Decimal); }
    // A trace value: one space before a zero, a positive value or NaN.
    void Value(double v)
    {
        if (!(v < 0)) {
            Out += ' ';
            if (v == 0)
                v = 0; // no "-0" after the sign space
        }
        Number(v);
    }
    void Pair(double a, double b)
    {
        Value(a);
        Out += Separator;
        Value(b);
    }

    char Decimal;
    QByteArray Separator;
    QByteArray Out;
};

} // namespace

QByteArray TMeasureList::CsvText(const TCsvOptions &options) const
{
    const TMeasurement *active = GetActive();
    std::vector<const TMeasurement *> traces;
    if (options.Scope == 0) {
        if (active)
            traces.push_back(active);
    } else {
        for (int t = 0; t < Count(); ++t)
            traces.push_back(GetItem(t));
    }
    char decimal = '.';
    char list = ',';
    if (options.SystemSeparators && LangModule) {
        // A separator outside the code page's ASCII part cannot be written.
        const char d = LangModule->SystemDecimalSeparator.toLatin1();
        const char l = LangModule->SystemListSeparator.toLatin1();
        decimal = d > 0 ? d : '.';
        list = l > 0 ? l : ',';
    }
    TCsvWriter w(decimal, list);
    if (!active)
        return w.Out;

    QByteArray stimulusCaption;
    if (options.Stimulus)
        stimulusCaption = CaptionCell(Translate(QStringLiteral("Stimulus")) + QLatin1Char('(') +
                                      active->GetStimulusUnit() + QLatin1Char(')'));
    if (options.Comment) {
        w.Out += "! " + ToAnsiText(Device ? Device->GetIdentification() : QString()) + "\r\n";
        w.Out += "! Date: " + ToAnsiText(TraceDateText()) + "\r\n";
        w.Out += "! " + stimulusCaption;
        for (const TMeasurement *t : traces) {
            const QString name = t->GetMeasModeName();
            if (options.Format == 0 && !t->IsPolarOrSmithFormat()) {
                w.Out +=
                    CaptionCell(name + QLatin1Char('(') + t->GetResponseUnit() + QLatin1Char(')'));
            } else {
                const int columns = options.Format == 1   ? 15
                                    : options.Format == 2 ? 14
                                                          : t->TraceFormat;
                w.Out += CaptionCell(name + TMeasurement::GetComplexColumnName(columns, 0));
                w.Out += CaptionCell(name + TMeasurement::GetComplexColumnName(columns, 1));
            }
        }
        w.Out += "\r\n";
    }

    const int n = static_cast<int>(active->GetPointCount());
    w.Out.reserve(w.Out.size() +
                  static_cast<qsizetype>(n) * (18 + 34 * static_cast<qsizetype>(traces.size())));
    for (int i = 0; i < n; ++i) {
        if (options.Stimulus)
            w.Number(active->DisplayToStimulus(active->GetStimulus(i)));
        bool first = !options.Stimulus;
        for (const TMeasurement *t : traces) {
            if (!first)
                w.Out += w.Separator;
            first = false;
            switch (options.Format) {
            case 0:
                if (!t->IsPolarOrSmithFormat()) {
                    w.Value(t->GetFormattedComplex(i).Re);
                } else {
                    const auto [a, b] = t->FormatComplexValue(t->GetComplex(i));
                    w.Pair(a, b);
                }
                break;
            case 1: {
                const TComplex z = t->GetStageComplex(i);
                w.Pair(z.Re, z.Im);
                break;
            }
            default: {
                const TComplex z = t->GetStageComplex(i);
                w.Pair(20 * std::log10(std::hypot(z.Re, z.Im)),
                       std::atan2(z.Im, z.Re) * 180 / std::numbers::pi);
                break;
            }
            }
        }
        w.Out += "\r\n";
    }
    return w.Out;
}

void TMeasureList::SaveCsv(const QString &fileName, const TCsvOptions &options) const
{
    const QString path =
        fileName.contains(QLatin1Char('/'))
            ? fileName
            : MakeHomeFileName(QStringLiteral("CSV"), fileName, QStringLiteral(".csv"), true);
    // Written beside the old file and renamed over it: a failed write leaves
    // the old file whole. (QSaveFile is not used: when the write it buffers
    // comes up short at commit, it still renames the cut file over the old.)
    try {
        ReplaceFile(path, CsvText(options));
    } catch (const EFCreateError &e) {
        RaiseFileAbort(e, QStringLiteral("Can not write file \"%1\"").arg(path), 200);
    }
}
