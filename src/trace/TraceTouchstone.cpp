// The Touchstone export of the trace side: the S-parameters of a trace's
// channel, optionally through the trace's own processing, and the stored
// data of a memory trace. Both write the channel model's layout (comment
// lines, option line, one line per point) with '.' as decimal separator
// whatever the locale, and replace the file in one step.

#include "Measurement.h"

#include "ChannelServices.h"
#include "DeviceDM.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "MemoryList.h"
#include "Touchstone.h"
#include "TraceServices.h"

#include <QStringList>
#include <array>

namespace
{

QString Identification()
{
    return Device ? Device->GetIdentification() : QString();
}

void WriteExport(const QString &fileName, const QByteArray &text)
{
    try {
        ReplaceFile(fileName, text);
    } catch (const EFCreateError &e) {
        RaiseFileAbort(e, QStringLiteral("Can not write file \"%1\"").arg(fileName), 200);
    }
}

// Four numbers of up to 16 characters and their separators per value.
qsizetype ExportSize(int points, int columns)
{
    return static_cast<qsizetype>(points) * (20 + columns * 40);
}

} // namespace

// ---- the trace's channel ----

void TMeasurement::ProcessExportData(std::vector<TComplex> &v, const std::vector<TComplex> &memory)
{
    const std::size_t n = std::min(v.size(), static_cast<std::size_t>(PointCount()));
    const TStage1Terms terms(PhaseOffset, ElectricalDelay);
    const bool math = memory.size() == v.size() && DataMath != MathNorm;
    for (std::size_t i = 0; i < n; ++i) {
        TComplex x = terms.Apply(v[i], FRange->Point(static_cast<int>(i))->Frequency);
        v[i] = math ? ApplyDataMath(DataMath, x, memory[i]) : x;
    }
    if (EnableGating) {
        std::vector<TComplex> gated(v.size());
        GateSweep(v, gated);
        v.swap(gated);
    }
    SmoothWholeArray(v, SmoAperture);
}

QByteArray TMeasurement::TouchstoneText(int type, int format, int unit, bool includeProcessing,
                                        const QString &identification, const QString &dateText)
{
    const int n = PointCount();
    const bool twoPort = type == 1;
    const int columns = twoPort ? 4 : 1;
    // Corrected[row][column] of S11, S21, S12, S22.
    static constexpr std::array<std::array<int, 2>, 4> Entries = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    std::array<int, 4> parameters = {0, 1, 2, 3};
    if (!twoPort)
        parameters[0] = IsPort2Source() ? 3 : 0;
    std::array<std::vector<TComplex>, 4> data;
    for (int k = 0; k < columns; ++k) {
        const auto &e = Entries[static_cast<std::size_t>(parameters[static_cast<std::size_t>(k)])];
        std::vector<TComplex> &column = data[static_cast<std::size_t>(k)];
        column.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            column[static_cast<std::size_t>(i)] = FRange->Point(i)->Corrected[e[0]][e[1]];
    }
    if (includeProcessing) {
        // Data math needs one parameter beside its memory: the two-port file
        // has four, so it takes none.
        std::vector<TComplex> memory;
        if (!twoPort && HasCompatibleMemory())
            memory = Memories->GetActive()->RawData();
        for (int k = 0; k < columns; ++k)
            ProcessExportData(data[static_cast<std::size_t>(k)], memory);
    }

    const TCalRange *calibration = FWindow ? FWindow->CalibrationRange() : nullptr;
    QStringList titles;
    for (int k = 0; k < columns; ++k) {
        const int parameter = parameters[static_cast<std::size_t>(k)];
        // Port 0 is the S11 column, port 1 the S21 column of a two-port
        // file and the S22 column of a one-port file.
        int port = -1;
        if (twoPort && (parameter == 0 || parameter == 1))
            port = parameter;
        else if (!twoPort)
            port = parameter == 3 ? 1 : 0;
        const QString kind = calibration && port >= 0 ? calibration->CalKindName(port) : QString();
        titles << TouchstoneColumnTitle(parameter, format, kind);
    }
    QByteArray out = TouchstoneHeader(identification, dateText, titles, unit, format, SystemZ0());
    out.reserve(out.size() + ExportSize(n, columns));
    std::array<TComplex, 4> values;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < columns; ++k)
            values[static_cast<std::size_t>(k)] =
                data[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
        AppendTouchstoneDataLine(out, FRange->Point(i)->Frequency, values.data(), columns, unit,
                                 format);
    }
    return out;
}

void TMeasurement::SaveTouchstone(const QString &fileName, int type, int format, int unit,
                                  bool includeProcessing)
{
    WriteExport(fileName, TouchstoneText(type, format, unit, includeProcessing, Identification(),
                                         TraceDateText()));
}

// ---- a memory trace ----

void TMemoryTrace::ProcessExportData(std::vector<TComplex> &data)
{
    const std::size_t n = std::min(data.size(), static_cast<std::size_t>(FRange->Count()));
    const TStage1Terms terms(PhaseOffset, ElectricalDelay);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = terms.Apply(data[i], FRange->PointFrequency(static_cast<int>(i)));
    if (EnableGating) {
        std::vector<TComplex> gated(data.size());
        FTrace->GateSweep(MakeTimeDomainSource(), data, gated);
        data.swap(gated);
    }
    SmoothWholeArray(data, SmoAperture);
}

QByteArray TMemoryTrace::TouchstoneText(int type, int format, int unit, bool includeProcessing,
                                        const QString &identification, const QString &dateText)
{
    // A memory holds the values of one parameter: a file of it is a
    // one-port file of a reflection, never columns it did not measure.
    if (type == 1 || (MeasMode != MeasS11 && MeasMode != MeasS22))
        throw EAbort(QStringLiteral("Only a memory of S11 or S22 can be saved as a one-port file"),
                     200);
    const int n = FRange->Count();
    std::vector<TComplex> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values[static_cast<std::size_t>(i)] = FRange->Point(i)->Value;
    if (includeProcessing)
        ProcessExportData(values);
    const QStringList titles = {
        TouchstoneColumnTitle(MeasMode == MeasS22 ? 3 : 0, format, QString())};
    QByteArray out =
        TouchstoneHeader(identification, dateText, titles, unit, format, SystemZ0(), false);
    out.reserve(out.size() + ExportSize(n, 1));
    for (int i = 0; i < n; ++i)
        AppendTouchstoneDataLine(out, FRange->PointFrequency(i),
                                 &values[static_cast<std::size_t>(i)], 1, unit, format);
    return out;
}

void TMemoryTrace::SaveTouchstone(const QString &fileName, int type, int format, int unit,
                                  bool includeProcessing)
{
    WriteExport(fileName, TouchstoneText(type, format, unit, includeProcessing, Identification(),
                                         TraceDateText()));
}
