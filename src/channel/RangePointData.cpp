// Point data that does not come from the instrument: Touchstone files, the
// electronic calibration module's arrays, the second analyzer of the link,
// and the point-data blob of the channel window's saved state.

#include "ChannelRules.h"
#include "DeviceLimits.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "Range.h"

#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace
{

// Exactly the file named: the caller has checked that very file, so no
// extension may be added to its name here.
bool ReadTouchstoneSet(const QString &fileName, TFixtParam &dataSet)
{
    return dataSet.LoadFile(fileName);
}

struct TFileGrid {
    int Count = 0;
    double Start = 0;
    double Stop = 0;
    bool Logarithmic = false;
};

// The grid is logarithmic when the first points (up to nine after the start)
// lie where a logarithmic grid over the file's range would put them. A
// two-point file fits both grids; it is taken as linear, the channel's usual
// sweep. A start at 0 gives no finite expected value, so never logarithmic.
TFileGrid FileGrid(const TFixtParam &dataSet)
{
    TFileGrid g;
    g.Count = dataSet.ValidCount();
    if (g.Count < 2)
        return g;
    const auto &f = dataSet.Frequencies;
    g.Start = f.front();
    g.Stop = f[static_cast<std::size_t>(g.Count - 1)];
    const int checked = std::min(9, g.Count - 1);
    g.Logarithmic = g.Count > 2;
    for (int i = 1; i <= checked && g.Logarithmic; ++i) {
        const double expected =
            g.Start * std::pow(g.Stop / g.Start, static_cast<double>(i) / (g.Count - 1));
        g.Logarithmic = std::isfinite(expected) &&
                        std::fabs(f[static_cast<std::size_t>(i)] - expected) <= 0.00001;
    }
    return g;
}

[[noreturn]] void ParameterError()
{
    throw EAbort(QStringLiteral("Parameter error"), 220);
}

// A run from the link must fit the point list and every vector it reads;
// checked in 64 bits so that no start and count can wrap into range.
void CheckRun(std::int32_t start, std::int32_t count, int points, std::size_t vectorLength)
{
    const std::int64_t end = std::int64_t(start) + count;
    if (start < 0 || count < 0 || end > points || std::uint64_t(end) > vectorLength)
        ParameterError();
}

void PutFloat(QByteArray &record, int offset, double v)
{
    const float f = static_cast<float>(v);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    qToLittleEndian(bits, record.data() + offset);
}

double GetFloat(const QByteArray &record, int offset)
{
    const quint32 bits = qFromLittleEndian<quint32>(record.constData() + offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int RecordSize(std::int32_t version)
{
    return version == 2 ? 48 : 32;
}

} // namespace

void TRange::AdoptTouchstoneGrid(const TFixtParam &dataSet)
{
    const TFileGrid g = FileGrid(dataSet);
    BeginUpdate();
    SetSweepType(g.Logarithmic ? SweepLog : SweepLin);
    // The point count goes first: the frequency setters shrink a span that
    // cannot hold the current number of points to zero, so a narrow file
    // would otherwise collapse. It is set again afterwards, since the
    // count's own limit depends on the span it finds.
    SetPointCount(g.Count);
    SetStartFrequency(g.Start);
    SetStopFrequency(g.Stop);
    SetPointCount(g.Count);
    EndUpdate();
}

bool TRange::ReadTouchstoneData(const QString &fileName, TFixtParam &dataSet, bool adoptGrid)
{
    QString path = fileName;
    if (!path.contains(QLatin1Char('/')))
        path = GetHomeSubfolder(QStringLiteral("Touchstone"), true) + path;
    if (!ReadTouchstoneSet(path, dataSet))
        return false;
    if (adoptGrid)
        AdoptTouchstoneGrid(dataSet);
    return true;
}

bool TRange::ImportTouchstoneInteractive(const QString &fileName, TFixtParam &dataSet)
{
    if (!ReadTouchstoneSet(fileName, dataSet)) {
        TMessageBoxRequest error;
        // What the reader found (the line it could not read) follows, so
        // that the user can mend the file.
        QString reason = Translate(QStringLiteral("Invalid Touchstone File Format"));
        if (!dataSet.LastLoadError().isEmpty())
            reason += QLatin1Char('\n') + dataSet.LastLoadError();
        error.Text = FileFailureText(fileName, reason);
        error.Caption = Translate(QStringLiteral("Error"));
        error.Buttons = mbOk;
        error.Icon = miError;
        ShowMessageBox(error);
        return false;
    }
    const TFileGrid g = FileGrid(dataSet);
    const char *const boundsLines[] = {
        "The frequency bounds of the TouchStone file exceeds the analyzer capability.",
        "Change the analyzer settings as possible?",
        ("Press YES to change the analyzer settings as possible and load the TouchStone file "
         "data partially."),
        "Press NO to load the TouchStone file data partially."};
    const char *const gridLines[] = {
        "The frequency grid of the TouchStone file differ from the analyzer settings.",
        "Change the analyzer settings?", "Press YES to change the analyzer settings.",
        "Press NO to interpolate the TouchStone file data."};

    const char *const *lines = nullptr;
    if (g.Start < DeviceMinFrequency() || g.Stop > DeviceMaxFrequency())
        lines = boundsLines;
    else if (!SameValue(MinFrequency, g.Start) || !SameValue(MaxFrequency, g.Stop) ||
             SweepMode != (g.Logarithmic ? SweepLog : SweepLin))
        lines = gridLines;
    if (!lines)
        return true; // the grid matches: the points take the data as they are

    TMessageBoxRequest question;
    QStringList text;
    for (int i = 0; i < 4; ++i)
        text << Translate(QString::fromLatin1(lines[i]));
    question.Text = text.join(QStringLiteral("\n\r"));
    question.Caption = Translate(QStringLiteral("Warning"));
    question.Buttons = mbYesNoCancel;
    question.Icon = miWarning;
    question.DefaultAnswer = idCancel;
    const TMessageAnswer answer = ShowMessageBox(question);
    if (answer == idYes) {
        AdoptTouchstoneGrid(dataSet);
        return true;
    }
    return answer == idNo;
}

bool TRange::ImportTouchstoneFile(const QString &fileName)
{
    TFixtParam dataSet;
    if (!ReadTouchstoneSet(fileName, dataSet))
        return false;
    LoadPointsFromDataSet(dataSet);
    return true;
}

void TRange::LoadPointsFromDataSet(const TFixtParam &dataSet)
{
    for (int i = 0; i < PointCount(); ++i) {
        TFPoint &p = *Point(i);
        dataSet.Interpolate(p.Frequency, p.Measured[0][0], p.Measured[1][0], p.Measured[0][1],
                            p.Measured[1][1]);
    }
    RecomputeCorrectedData();
}

bool TRange::LoadPointsFromArrays(const std::array<std::vector<TComplex>, 4> &arrays,
                                  const std::vector<double> &frequencies)
{
    const std::size_t n = frequencies.size();
    if (n == 0)
        return false;
    for (const auto &v : arrays)
        if (v.size() != n)
            return false;
    // arrays are S11, S12, S21, S22, stored at (0,0), (0,1), (1,0), (1,1).
    for (int i = 0; i < PointCount(); ++i) {
        TFPoint &p = *Point(i);
        const double f = p.Frequency;
        TComplex s[4];
        if (f <= frequencies.front()) {
            for (int m = 0; m < 4; ++m)
                s[m] = arrays[m].front();
        } else if (f >= frequencies.back()) {
            for (int m = 0; m < 4; ++m)
                s[m] = arrays[m].back();
        } else {
            std::size_t k = 0;
            while (k + 1 < n - 1 && frequencies[k + 1] <= f)
                ++k;
            const std::size_t j = k + 1;
            const double fk = frequencies[k], fj = frequencies[j];
            const double t = SameValue(fk, fj) ? 0 : (f - fk) / (fj - fk);
            for (int m = 0; m < 4; ++m)
                s[m] = InterpolateComplexPolar(arrays[m][k], arrays[m][j], t);
        }
        p.Measured[0][0] = s[0];
        p.Measured[0][1] = s[1];
        p.Measured[1][0] = s[2];
        p.Measured[1][1] = s[3];
    }
    RecomputeCorrectedData();
    return true;
}

void TRange::StorePointReadings(const std::vector<TComplex> &first,
                                const std::vector<TComplex> &second, std::int32_t start,
                                std::int32_t count)
{
    CheckRun(start, count, PointCount(), std::min(first.size(), second.size()));
    for (int k = start; k < start + count; ++k) {
        SetPointReceiverB(k, first[static_cast<std::size_t>(k)]);
        SetPointReceiverA(k, second[static_cast<std::size_t>(k)]);
    }
}

void TRange::StorePointRatios(const std::vector<TComplex> &first,
                              const std::vector<TComplex> &second, std::int32_t start,
                              std::int32_t count)
{
    CheckRun(start, count, PointCount(), std::min(first.size(), second.size()));
    for (int k = start; k < start + count; ++k) {
        const auto u = static_cast<std::size_t>(k);
        SetPointRatio(k, first[u]);
        SetPointMeasuredValue(0, 0, second[u], k);
        SetPointCorrectedValue(0, 0, second[u], k);
    }
}

void TRange::NotifyPointsUpdated(std::int32_t start, std::int32_t count, bool sweepDone)
{
    CheckRun(start, count, PointCount(), static_cast<std::size_t>(PointCount()));
    for (int k = start; k < start + count; ++k) {
        LastPoint = k;
        if (!Rebuilding)
            FireEvent(OnPointUpdated, this);
    }
    if (sweepDone)
        FireEvent(OnSweepComplete, this);
    FireEvent(OnDataRefreshed, this);
}

void TRange::TakeNewPointsInfo(TNewData &info)
{
    info = NewData;
    NewData.FirstNewPoint += NewData.NewPointCount;
    if (static_cast<std::uint32_t>(NewData.FirstNewPoint) >=
        static_cast<std::uint32_t>(PointCount()))
        NewData.FirstNewPoint = 0;
    NewData.NewPointCount = 0;
    if (NewData.SweepComplete == 1) {
        NewData.FirstNewPoint = 0;
        NewData.SweepComplete = 0;
    }
}

void TRange::WriteRangeData(QIODevice &stream, std::int32_t version) const
{
    stream.seek(0);
    const int size = RecordSize(version);
    QByteArray record(size, '\0');
    for (int i = 0; i < PointCount(); ++i) {
        const TFPoint &p = *Point(i);
        const TComplex *const order2[] = {&p.Corrected[0][0], &p.Corrected[1][0],
                                          &p.Corrected[0][1], &p.Corrected[1][1]};
        const int values = version == 2 ? 4 : 2;
        for (int m = 0; m < values; ++m) {
            PutFloat(record, 8 * m, order2[m]->Re);
            PutFloat(record, 8 * m + 4, order2[m]->Im);
        }
        const int tail = 8 * values;
        PutFloat(record, tail, ComplexAbs(p.ReceiverA));
        PutFloat(record, tail + 4, ComplexAbs(p.ReceiverA));
        PutFloat(record, tail + 8, ComplexAbs(p.ReceiverB));
        PutFloat(record, tail + 12, p.MeasuredPower);
        stream.write(record);
    }
}

bool TRange::IsWholeRangeData(const QByteArray &blob, std::int32_t version)
{
    return !blob.isEmpty() && blob.size() % RecordSize(version) == 0;
}

void TRange::ReadRangeData(QIODevice &stream, std::int32_t version)
{
    const int size = RecordSize(version);
    // The blob has no header: its size is the only check that it belongs to
    // this point list, and a stranger is left alone.
    if (!stream.seek(0) || stream.size() / size != PointCount())
        return;
    // Read whole before any point changes, so a device that gives less than
    // its size claims leaves every point as it was.
    const QByteArray blob = stream.read(qint64(size) * PointCount());
    if (blob.size() != qint64(size) * PointCount())
        return;
    const int values = version == 2 ? 4 : 2;
    for (int i = 0; i < PointCount(); ++i) {
        const QByteArray record = blob.mid(qsizetype(i) * size, size);
        TFPoint &p = *Point(i);
        TComplex *const measured[] = {&p.Measured[0][0], &p.Measured[1][0], &p.Measured[0][1],
                                      &p.Measured[1][1]};
        TComplex *const corrected[] = {&p.Corrected[0][0], &p.Corrected[1][0], &p.Corrected[0][1],
                                       &p.Corrected[1][1]};
        for (int m = 0; m < values; ++m) {
            const TComplex v{GetFloat(record, 8 * m), GetFloat(record, 8 * m + 4)};
            *measured[m] = v;
            *corrected[m] = v;
        }
        const int tail = 8 * values;
        p.Ratio = *corrected[0];
        p.ReceiverA = TComplex{GetFloat(record, tail), 0};
        p.ReceiverB = TComplex{GetFloat(record, tail + 8), 0};
        p.MeasuredPower = GetFloat(record, tail + 12);
        LastPoint = i;
        FireEvent(OnPointUpdated, this);
    }
}
