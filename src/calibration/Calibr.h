// The one-port calibration of a channel (and the calibrator's two factory
// calibrations): the raw standards measured or delivered remotely, the
// stimulus they were taken with, and the error-term table that the channel's
// correction path resamples onto its points and applies to every reading.
//
// Standards are indexed 0 thru transmission, 1 Short, 2 Open, 3 Load, 4 the
// module's second open, 5 its second load, 6 reflection with the thru; each
// in port slot 0 or 1. Correction types: 0 none, 1 "RT", 2 "RO", 3 "RS",
// 4 "F1", 5 "OP", 6 "RO+S".
//
// Error model: m = ED + ER·Γ / (1 − ES·Γ); the channel inverts it with
// Γ = (m − ED) / (ER + ES·(m − ED)).

#pragma once

#include "CalRanges.h"
#include "ComplexMath.h"
#include "NotifyEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TRange;

using TSxData = std::vector<TComplex>;

// The calibration stream's header as the object keeps its image.
#pragma pack(push, 1)
struct TCalHeader {
    char Date[20];
    char KitLabel[20];
    double StartFreq; // MHz
    double StopFreq;  // MHz
    std::int32_t IFBW;
    std::int32_t Points;
    std::int32_t SweepMode;
    std::int32_t CorrType[2];
    char Spare[2];
    std::int32_t RecordCount;
};
#pragma pack(pop)
static_assert(sizeof(TCalHeader) == 82, "the stream header is 82 bytes");

// One record of remotely written error terms: the frequency (MHz) and the
// terms ER, ED, ES, ET, each for port slot 0 and 1.
struct ExItems {
    double Frequency = 0;
    TComplex Terms[4][2]{};
};
using TExItems = std::vector<ExItems>;

// Sizes of the calibration stream: header, one record per point, the CRC of
// both, and (outside the factory sweep mode 3) a trailer of the value 3 and
// a CRC of everything before it.
constexpr std::int64_t CalStreamHeaderSize = 82;
constexpr std::int64_t CalStreamRecordSize = 136;
constexpr std::int32_t CalStreamFactorySweepMode = 3;
// The largest stream any analyzer writes; longer files are not read.
constexpr std::int64_t CalStreamMaxSize =
    CalStreamHeaderSize + 4 + 8 + CalStreamRecordSize * 100001;

// Set by reading a factory-mode stream: whether it is the calibration of a
// model-3 analyzer (its 897-point grid, or a connected model 3). The
// analyzer selector page reads it.
extern bool Model3CalibrationSeen;

// Which term arrays a remote writer has written since the last save.
enum : int { csER = 0, csED = 1, csES = 2, csET = 3, csEL = 4, csEX = 5 };

class TCalibr
{
public:
    static constexpr int StandardCount = 7;
    static constexpr int PortCount = 2;

    TCalibr();
    ~TCalibr();
    TCalibr(const TCalibr &) = delete;
    TCalibr &operator=(const TCalibr &) = delete;

    // Where "now" comes from when a calibration is dated.
    static std::function<QDateTime()> Clock;
    // Dates always read "dd/MM/yyyy hh:mm" with '/' and ':', whatever the
    // locale, so that stored calibrations read the same everywhere.
    static QString Now();

    TOwned<TCalRange> CalRange;
    double Temperature = 0; // degrees Celsius
    QString DateText;
    TCalHeader Header{};
    std::vector<double> Frequencies; // MHz
    TExItems Coefficients;
    std::array<bool, 6> CoefficientSupplied{};
    TSxData Standards[StandardCount][PortCount];
    bool ModuleStandards = false;
    QString KitLabel;
    std::int32_t CorrType[PortCount]{};
    std::int32_t Method[PortCount]{};
    std::int32_t SelectedPort = 0;
    bool Measured[StandardCount][PortCount]{};
    bool Present[StandardCount][PortCount]{};
    TNotifyEvent OnChange;

    TCalRange *GetCalRange() const { return CalRange.get(); }

    // Drops the terms, the standards, both flag arrays, both types and the
    // frequencies; fires OnChange.
    void Clear();
    // Drops the standards' values and the Measured flags; fires OnChange.
    void ClearStandards();
    // Stamps the standards being collected with the date, the temperature
    // and the range's stimulus; a stimulus other than the one the standards
    // were taken with discards them all. The calibration in force (its
    // types, date, temperature and header) takes the stamp only when a new
    // calibration is computed from the standards.
    void SetStimulus(const TRange &range);
    // The range's measured S11 as the standard (for the thru: S21, with S11
    // into standard 6). Invalid indexes store nothing.
    void StoreStandard(int standard, int port, const TRange &range);
    bool IsStandardMeasured(int standard, int port) const;
    // Fires OnChange only on a change; invalid indexes do nothing.
    void SetStandardMeasured(int standard, int port, bool value);
    bool HasStandardData(int standard, int port) const;

    // --- Error terms ---

    // Builds the error terms of type (2 RO, 3 RS, 4 F1, 6 RO+S) from the
    // collected standards and the active kit. The type is checked against
    // the standards first; a type that is 0, is not computed here, or lacks
    // its standards changes nothing at all and answers false. Otherwise the
    // terms replace the old ones, the standards are consumed, user
    // correction is switched on, averaging restarts, and the answer is true.
    // Standards that measured alike at most points cannot determine the
    // terms: the computation is refused as if the type lacked its standards,
    // and refusal (when given) receives the reason in English.
    bool ComputeErrorTerms(int type, bool normalizeOnly, QString *refusal = nullptr);
    // The electronic module's full one-port recomputation: no label, no
    // switches, no averaging restart.
    void ComputeECalErrorTerms();

    // --- The calibration stream and ".cal" files ---

    // Replaces stream with the calibration's stream; answers whether it holds
    // at least one point record. Empties Coefficients.
    bool WriteToStream(QByteArray &stream);
    // Takes the terms of a valid stream and answers true; any invalid stream
    // (short, point count outside 1..the analyzer's maximum, checksum
    // mismatch, a frequency that is not finite) changes nothing and answers
    // false.
    bool ReadFromStream(const QByteArray &stream);
    // Whether ReadFromStream would take the stream, and it is as long as
    // its writer makes it (with the trailer outside the factory sweep
    // mode): a stored stream cut anywhere is not whole. Reads into scratch
    // records; no calibration changes.
    static bool IsWholeStream(const QByteArray &stream);
    // Writes the stream to the file (replaced in one step) when it holds at
    // least one point; answers whether a file was written. Raises
    // EFCreateError when the file cannot be written.
    bool SaveToFile(const QString &fileName);
    // Reads the file with ReadFromStream and answers whether its terms were
    // taken. A missing file, or one longer than any stream, changes nothing;
    // an unreadable existing file raises EFOpenError.
    bool LoadFromFile(const QString &fileName);

    // --- INI export for the performance-test program ---

    // Writes the port-slot-0 terms ER, ED, ES with their frequencies, the
    // correction type, date and kit label under section (and its "\Data"
    // section); the file is replaced in one step. Raises EFCreateError.
    void ExportToIni(const QString &fileName, const QString &section, const QString &power);
    // Rebuilds the table from the first of the sections "Channel0\Correction\11"
    // to "Channel3\Correction\11"; the data lines are taken up to the first
    // that is not seven finite numbers. A missing file or section changes
    // nothing and answers false.
    bool ImportFromIni(const QString &fileName);

    // --- Remote coefficients ---

    // Turns the staging buffer into the error-term table by the method of
    // the selected port, empties the buffer, fires OnChange, switches user
    // correction on and restarts averaging.
    void ApplyCoefficients();

    // --- Names, methods and standard data ---

    QString CorrectionTypeName(int slot) const;
    void SetCoefficientMethod(int slot, int method);
    void SetPointFrequency(int index, double frequency);

    // Raise EAbort "Data out of range" (222) for a slot other than 0 or 1.
    TSxData &ShortData(int slot);
    TSxData &OpenData(int slot);
    TSxData &LoadData(int slot);
    TSxData &ThruData(int slot);
    TSxData &ThruReflectionData(int slot);

    // Store remote values (one per point of range) as a measured standard.
    // Refused, changing nothing and answering false: an index out of range
    // or fewer values than the range has points.
    bool SetShortData(int slot, const TRange &range, const std::vector<TComplex> &values);
    bool SetOpenData(int slot, const TRange &range, const std::vector<TComplex> &values);
    bool SetLoadData(int slot, const TRange &range, const std::vector<TComplex> &values);
    bool SetThruData(int slot, const TRange &range, const std::vector<TComplex> &values);
    bool SetThruReflectionData(int slot, const TRange &range, const std::vector<TComplex> &values);
    bool SetStandardData(int standard, int slot, const std::vector<TComplex> &values,
                         const TRange &range);
    // A standard another analyzer measured, into slot 0. Refused like the
    // setters, and also for empty or unequal vectors.
    bool StoreExternalStandard(int standard, const std::vector<double> &frequencies,
                               const std::vector<TComplex> &values);

private:
    static bool ValidIndex(int standard, int port)
    {
        return standard >= 0 && standard < StandardCount && port >= 0 && port < PortCount;
    }
    TSxData &DataOf(int standard, int slot);
    void DiscardAllStandards();
    // The stamp of the standards being collected, kept apart from the
    // calibration in force: measuring a standard, cancelling the collection
    // or a refused computation must leave what a state stores of the
    // calibration in force as it was.
    struct TStandardsStamp {
        bool Stamped = false;
        // The standards were taken on another grid than those before: the
        // calibration computed from them starts without the old types.
        bool NewGrid = false;
        QString Date;
        double Temperature = 0;
        double StartFreq = 0, StopFreq = 0;
        std::int32_t IFBW = 0, Points = 0, SweepMode = 0;
    };
    TStandardsStamp FStandardsStamp;
    void StampStandards(bool newGrid);
    // The collection's stamp becomes the calibration's own, as a new
    // calibration is computed from the standards.
    void TakeStandardsStamp();
    void ComputePoints(bool normalizeOnly);
    bool StandardsTooAlike(int type, bool normalizeOnly) const;
    // The module's weighted least squares at every point.
    void ComputeModulePoints();
    static void FinishComputation();
};
