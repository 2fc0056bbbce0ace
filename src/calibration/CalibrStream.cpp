// The calibration's binary stream: the fixed header, one record per point
// and the CRC-32 of both, plus the trailer outside the factory sweep mode.
// The same bytes are a channel's saved "CalData", a ".cal" file, the remote
// transfer payload and each calibration of the factory EEPROM image, so the
// layout is fixed to the byte.

#include "AnsiText.h"
#include "Calibr.h"
#include "Crc32.h"
#include "DeviceLimits.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "RegularFile.h"
#include "SynthezLX55.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

bool Model3CalibrationSeen = false;

namespace
{

static_assert(sizeof(ExItems) == CalStreamRecordSize, "a point record is 136 bytes");

void PutText(char (&field)[20], const QString &text)
{
    std::memset(field, 0, sizeof field);
    const QByteArray bytes = ToAnsiText(text);
    std::memcpy(field, bytes.constData(),
                std::min<std::size_t>(sizeof field, static_cast<std::size_t>(bytes.size())));
}

QString GetText(const char (&field)[20])
{
    const auto *end = static_cast<const char *>(std::memchr(field, 0, sizeof field));
    return FromAnsiText(QByteArray(field, end ? end - field : qsizetype(sizeof field)));
}

template <class T> void Append(QByteArray &stream, const T &value)
{
    stream.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}

std::uint32_t CrcOf(const QByteArray &stream, std::int64_t length)
{
    return Crc32(0, stream.constData(), static_cast<std::uint32_t>(length));
}

bool SameFrequency(double a, double b)
{
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

} // namespace

bool TCalibr::WriteToStream(QByteArray &stream)
{
    TCalHeader header = Header;
    PutText(header.Date, DateText);
    PutText(header.KitLabel, KitLabel);
    header.CorrType[0] = CorrType[0];
    header.CorrType[1] = CorrType[1];
    header.Spare[0] = header.Spare[1] = 0;
    const int n = CalRange ? CalRange->Count() : 0;
    header.RecordCount = n;

    Coefficients.assign(static_cast<std::size_t>(n), ExItems{});
    for (int i = 0; i < n; ++i) {
        const TCalPoint &p = *CalRange->Point(i);
        ExItems &rec = Coefficients[static_cast<std::size_t>(i)];
        rec.Frequency = p.Frequency;
        for (int e = 0; e < 2; ++e) {
            rec.Terms[0][e] = p.ER[static_cast<std::size_t>(e)];
            rec.Terms[1][e] = p.ED[static_cast<std::size_t>(e)];
            rec.Terms[2][e] = p.ES[static_cast<std::size_t>(e)];
            rec.Terms[3][e] = p.ET[static_cast<std::size_t>(e)];
        }
    }

    stream.clear();
    stream.reserve(qsizetype(CalStreamHeaderSize + 12 + CalStreamRecordSize * n));
    Append(stream, header);
    if (n > 0)
        stream.append(reinterpret_cast<const char *>(Coefficients.data()),
                      qsizetype(CalStreamRecordSize * n));
    const std::uint32_t crc = CrcOf(stream, stream.size());
    Append(stream, crc);
    if (header.SweepMode != CalStreamFactorySweepMode) {
        // The trailer's CRC covers everything before it; it continues the
        // first one over the 8 bytes since, instead of going over the points
        // again.
        const std::int32_t three = 3;
        Append(stream, three);
        Append(stream, Crc32(Crc32(crc, &crc, 4), &three, 4));
    }
    TExItems().swap(Coefficients);
    return n > 0;
}

namespace
{

// The header and the point records of a valid stream, read aside; false
// for any stream the calibration must not take.
bool ReadStreamRecords(const QByteArray &stream, TCalHeader &header, TExItems &records)
{
    const std::int64_t size = stream.size();
    if (size < CalStreamHeaderSize)
        return false;
    std::memcpy(&header, stream.constData(), sizeof header);
    const std::int64_t n = header.RecordCount;
    if (n < 1 || n > MaxPointCount())
        return false;
    const std::int64_t body = CalStreamHeaderSize + CalStreamRecordSize * n;
    if (size < body + 4)
        return false;
    std::uint32_t crc;
    const QByteArrayView tail = QByteArrayView(stream).sliced(body, sizeof crc);
    std::memcpy(&crc, tail.data(), sizeof crc);
    if (crc != CrcOf(stream, body))
        return false;

    // A frequency that is not a number would break every interpolation of
    // the terms.
    records.assign(static_cast<std::size_t>(n), ExItems{});
    std::memcpy(records.data(), stream.constData() + CalStreamHeaderSize,
                static_cast<std::size_t>(CalStreamRecordSize * n));
    return std::all_of(records.begin(), records.end(),
                       [](const ExItems &rec) { return std::isfinite(rec.Frequency); });
}

} // namespace

bool TCalibr::IsWholeStream(const QByteArray &stream)
{
    TCalHeader header;
    TExItems records;
    if (!ReadStreamRecords(stream, header, records))
        return false;
    // The writer's length to the byte: the reader stops at the first
    // checksum, so a stream cut inside the trailer would read as whole.
    const std::int64_t body =
        CalStreamHeaderSize + CalStreamRecordSize * std::int64_t{header.RecordCount} + 4;
    return stream.size() == (header.SweepMode == CalStreamFactorySweepMode ? body : body + 8);
}

bool TCalibr::ReadFromStream(const QByteArray &stream)
{
    // Checked before anything changes.
    TCalHeader header;
    TExItems records;
    if (!ReadStreamRecords(stream, header, records))
        return false;
    const std::int64_t n = header.RecordCount;

    Header = header;
    DateText = GetText(header.Date);
    if (DateText.isEmpty())
        DateText = Now();
    KitLabel = GetText(header.KitLabel);
    CorrType[0] = header.CorrType[0];
    CorrType[1] = header.CorrType[1];

    Coefficients = std::move(records);
    Frequencies.clear();
    Frequencies.reserve(Coefficients.size());
    for (const ExItems &rec : Coefficients)
        Frequencies.push_back(rec.Frequency);
    CalRange.reset();
    CalRange = TCalRange::CreateFromFrequencies(CorrType[0], Frequencies, CorrType[1]);
    for (std::size_t i = 0; i < Coefficients.size(); ++i) {
        TCalPoint &p = *CalRange->Point(static_cast<int>(i));
        const ExItems &rec = Coefficients[i];
        for (int e = 0; e < 2; ++e) {
            p.SetTerm0(e, rec.Terms[0][e]);
            p.SetTerm1(e, rec.Terms[1][e]);
            p.SetTerm2(e, rec.Terms[2][e]);
            p.SetTerm3(e, rec.Terms[3][e]);
        }
    }
    TExItems().swap(Coefficients);

    if (header.SweepMode == CalStreamFactorySweepMode) {
        const int model = ConnectedModelIndex();
        Model3CalibrationSeen = n == 897 || model == 3;
        if (model >= 11 && model <= 15 && SynthLX55 && Frequencies.size() > 515 &&
            SameFrequency(Frequencies[515], 4810.0))
            SynthLX55->MultiplierX3Edge = 5000.0;
    }
    FireEvent(OnChange, this);
    return true;
}

bool TCalibr::SaveToFile(const QString &fileName)
{
    QByteArray stream;
    if (!WriteToStream(stream))
        return false;
    ReplaceFile(fileName, stream);
    return true;
}

bool TCalibr::LoadFromFile(const QString &fileName)
{
    // Nothing longer than the largest stream is a calibration: a file put
    // in its place must not be pulled into memory whole. Only a regular
    // file is read; a FIFO or device is refused without waiting for it.
    QByteArray stream;
    const int code = ReadRegularFile(fileName, stream, CalStreamMaxSize);
    if (code == ENOENT)
        return false;
    if (code != 0)
        throw EFileOpenFailure(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, RegularFileErrorText(code)),
            fileName, RegularFileErrorText(code));
    if (stream.size() > CalStreamMaxSize)
        return false;
    return ReadFromStream(stream);
}
