// The trace operations remote control reaches through the channel window:
// the gate and transform-window keywords, the correction keyword, and
// values measured elsewhere stored straight into the displayed array.

#include "CorrectionState.h"
#include "Exceptions.h"
#include "Formats.h"
#include "Measurement.h"
#include "TraceServices.h"

#include <array>

namespace
{

// A text names a keyword when it begins with it, case ignored, so "NORMal"
// and "maximum" are understood; a shorter text ("MI") names nothing.
bool NamesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

template <std::size_t N>
int FindKeyword(const QString &text, const std::array<std::pair<const char *, int>, N> &table)
{
    for (const auto &[keyword, value] : table)
        if (NamesKeyword(text, keyword))
            return value;
    return -1;
}

template <std::size_t N> QString KeywordOf(int value, const std::array<const char *, N> &names)
{
    if (value < 0 || value >= static_cast<int>(N))
        return {};
    return QLatin1String(names[static_cast<std::size_t>(value)]);
}

constexpr std::array<const char *, 4> GateShapeNames{"MIN", "NORM", "WIDE", "MAX"};
constexpr std::array<const char *, 2> GateTypeNames{"BPAS", "NOTC"};
constexpr std::array<const char *, 3> WindowNames{"MIN", "NORM", "MAX"};

} // namespace

void TMeasurement::SetGatingShapeKeyword(const QString &text)
{
    static constexpr std::array<std::pair<const char *, int>, 4> table{
        {{"MAX", 3}, {"WIDE", 2}, {"NORM", 1}, {"MIN", 0}}};
    const int shape = FindKeyword(text, table);
    if (shape < 0)
        throw EAbort(QStringLiteral("Invalid gating shape specifier"), 218);
    SetGatingShape(shape);
}

QString TMeasurement::GetGatingShapeKeyword() const
{
    return KeywordOf(GatingShape, GateShapeNames);
}

void TMeasurement::SetGatingTypeKeyword(const QString &text)
{
    static constexpr std::array<std::pair<const char *, int>, 2> table{{{"BPAS", 0}, {"NOTC", 1}}};
    const int type = FindKeyword(text, table);
    if (type < 0)
        throw EAbort(QStringLiteral("Invalid gating type specifier"), 219);
    SetGatingType(type);
}

QString TMeasurement::GetGatingTypeKeyword() const
{
    return KeywordOf(GatingType, GateTypeNames);
}

void TMeasurement::SetTransformWindowKeyword(const QString &text)
{
    static constexpr std::array<std::pair<const char *, int>, 3> table{
        {{"MIN", 0}, {"NORM", 1}, {"MAX", 2}}};
    const int type = FindKeyword(text, table);
    if (type >= 0)
        SetWindowType(type);
}

QString TMeasurement::GetTransformWindowKeyword() const
{
    // A Beta of the user's own (type 3) has no keyword.
    return KeywordOf(GetWindowType(), WindowNames);
}

QString TMeasurement::GetCorrectionStateKeyword() const
{
    // The channel calibration is one-port: it corrects S11 only.
    if (MeasMode != MeasS11)
        return QStringLiteral("NONE");
    switch (FWindow->CorrectionState()) {
    case CorrectionOnGrid:
        return QStringLiteral("COR");
    case CorrectionInterpolated:
        return QStringLiteral("C?");
    case CorrectionExtrapolated:
        return QStringLiteral("C!");
    default:
        return QStringLiteral("NONE");
    }
}

void TMeasurement::SetPartialData(const std::vector<TComplex> &data, std::int64_t first,
                                  std::int64_t count)
{
    // The run is checked before anything is resized: a client's bad run
    // leaves the trace as it was.
    const auto length = static_cast<std::int64_t>(data.size());
    if (first < 0 || count < 0 || first > length - count)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    if (Processed.size() != data.size())
        ResizeWorkingArrays(data.size());
    for (std::int64_t i = first; i < first + count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        Processed[k] = TraceFormat == FormatGDelay ? TComplex{data[k].Re * 1e9, 0} : data[k];
    }
    FWindow->SetLastUpdatedPoint(static_cast<int>(first + count));
}

void TMeasurement::RefreshMarkersAndTests()
{
    if (!FWindow->IsShowing())
        return;
    EvaluateMarkersAndTests();
    RequestRepaint();
}
