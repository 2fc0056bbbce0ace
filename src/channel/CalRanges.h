// The per-point lists a channel owns besides its own points: a calibration's
// error terms on the channel grid, a memory trace's stimulus snapshot, a
// fixture network resampled onto the grid, and the power-adjust table. Each
// is a container of point records.

#pragma once

#include "FPoint.h"
#include "FStorage.h"
#include "Segment.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TCustomIniFile;
class TRange;

// Owned objects of the object tree, freed the tree's way.
struct TFObjectDeleter {
    void operator()(TFObject *obj) const { TFObject::Destroy(obj); }
};
template <class T> using TOwned = std::unique_ptr<T, TFObjectDeleter>;

// The five error terms of one frequency: ER, ED and ES of port 0, ET and
// Spare of port 1.
struct TCalTerms {
    TComplex ER{1, 0};
    TComplex ED{0, 0};
    TComplex ES{0, 0};
    TComplex ET{1, 0};
    TComplex Spare{0, 0};
};

class TCalRange : public TFContainer
{
public:
    // Without points; the creator appends them.
    TCalRange(TFObject *owner, int kind0, int kind1) : TFContainer(owner), Kind{kind0, kind1} {}
    // One identity point per point of source, at the point's frequency.
    TCalRange(TFObject *owner, int kind0, const TRange &source, int kind1);
    // One identity point per frequency (MHz), in list order.
    TCalRange(TFObject *owner, int kind0, const std::vector<double> &frequencies, int kind1);
    static TOwned<TCalRange>
    CreateFromFrequencies(int kind0, const std::vector<double> &frequencies, int kind1);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    int Kind[2]; // the calibration kinds of port 0 and port 1
    TCalPoint *Point(int i) const { return static_cast<TCalPoint *>(Items(i)); }
    int CalKind(int port) const { return Kind[port == 1 ? 1 : 0]; }
    // The short name of a port's kind, as Touchstone column titles show it.
    QString CalKindName(int port) const;

    // Index of the lower point of the interval that holds f (MHz); a point
    // exactly on an inner frequency belongs to the interval below it. With
    // fewer than two points there is no interval and the answer is 0.
    int FindInterval(double f) const;
    // The terms at f (MHz), interpolated between the points around f and
    // extrapolated from the end intervals outside them; a port without a
    // calibration kind keeps the identity terms. With fewer than two points
    // there is no interval: a single point's terms hold at every frequency,
    // and no point at all gives the identity terms.
    TCalTerms InterpolateTerms(double f) const;
    // ER, ED and ES of port 0 alone, by the same rules.
    void InterpolateOnePortTerms(double f, TComplex &er, TComplex &ed, TComplex &es) const;
    // Sets ER, ED and ES of port 0 of every point of target to this table's
    // terms at the point's frequency, as InterpolateOnePortTerms gives them;
    // target's other terms stay. Done in one pass: a target on this table's
    // own frequencies (rising, no two the same) takes the terms as they are
    // stored, and target frequencies in rising order walk this table once.
    // With at, point i of target takes the terms at at[i] instead of at its
    // own frequency (a channel's terms belong where its source really is).
    void ResampleOnePortOnto(TCalRange &target, const double *at = nullptr) const;

private:
    TCalTerms Terms(double f, bool withPort1) const;
    // Whether the count frequencies of at are this table's, each above the
    // one before by more than the interpolation tells apart.
    bool IsOwnGrid(int count, const std::function<double(int)> &at) const;
};

// The stimulus a memory trace was captured with; meanings and units as in
// the channel.
struct TMemoStimulus {
    std::int32_t SweepMode = 0;
    std::int32_t NPoints = 201;
    std::int32_t CommonIFBW = 10000;
    double CommonDelay = 0;
    double MinFrequency = 0;
    double MaxFrequency = 0;
    double OutputPower = 0;
    double PowerSlope = 0;
    double MinPower = 0;
    double MaxPower = 0;
    double FixedFreq = 0;
    bool SegmentListIFBW = false;
    bool SegmentListPower = false;
    bool SegmentListDelay = false;
};

// Measured-parameter codes of a trace.
enum : int {
    MeasS11 = 0,
    MeasS21 = 1,
    MeasA = 2,
    MeasB = 3,
    MeasPower = 4,
    MeasNone = 5,
    MeasR = 6,
    MeasS12 = 7,
    MeasS22 = 8
};

// A memory trace's snapshot: the channel's stimulus and segment table when
// it was captured, and one point per channel point with its stimulus value
// and the measured parameter's complex value.
class TMemoRange : public TFContainer
{
public:
    // Empty, for a snapshot that is read back from a state file.
    explicit TMemoRange(TFObject *owner) : TFContainer(owner) {}
    // The snapshot of parameter (a measured-parameter code) on source.
    TMemoRange(TFObject *owner, int parameter, const TRange &source);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TMemoPoint *Point(int i) const { return static_cast<TMemoPoint *>(Items(i)); }
    // Frequency of memory point i, MHz: the CW frequency in a power sweep.
    double PointFrequency(int i) const;

    void WriteSettings(TCustomIniFile &ini, const QString &section) const;
    void ReadSettings(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);
    void WriteSegments(TCustomIniFile &ini, const QString &section) const;
    void ReadSegments(const TCustomIniFile &ini, const QString &section);
    // Replaces the points by the records of stream ("RawData"): format 1
    // holds 12-byte single-precision records, any other format 16-byte ones
    // with a double stimulus. A trailing partial record is ignored.
    void LoadStream(QIODevice &stream, int format);
    // Whether the stream of that format is whole records, at least one: a
    // partial record is what a stream cut short leaves.
    static bool IsWholeStream(const QByteArray &stream, int format);

    TMemoStimulus Stimulus;
    std::vector<TSegment> Segments;
};

class TFixtRange : public TFContainer
{
public:
    explicit TFixtRange(TFObject *owner) : TFContainer(owner) {}
    // One fixture point per point of source, at the point's frequency, with
    // all S-parameters 0.
    TFixtRange(TFObject *owner, const TRange &source);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TFixtPoint *Point(int i) const { return static_cast<TFixtPoint *>(Items(i)); }
};

// The result of a user power calibration: per frequency, the difference in
// dB between the power the meter measured and the power that was set.
class TPowerAdjust : public TFContainer
{
public:
    explicit TPowerAdjust(TFObject *owner) : TFContainer(owner) {}
    // One entry per point of range at the point's frequency, correction 0,
    // dated now.
    static TOwned<TPowerAdjust> CreateForRange(const TRange &range);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    double Temperature = 0; // degrees Celsius at capture
    QString Date;           // "dd/mm/yyyy hh:mm"
    bool HasData = false;

    TPowerAdjPoint *Point(int i) const { return static_cast<TPowerAdjPoint *>(Items(i)); }
    // Index accessors: reads beyond the table give 0, writes are ignored.
    double Correction(int i) const;
    void SetCorrection(int i, double db);
    double Frequency(int i) const;

    // Rebuilds the table from the sweep range has just measured.
    void Capture(const TRange &range, double temperature);
    // Index of the lower entry of the interval that holds f (MHz); 0 with
    // fewer than two entries.
    int FindInterval(double f) const;
    // The correction at f (MHz), linear between entries; the end values hold
    // outside the table, and an empty table corrects by 0.
    double CorrectionAt(double f) const;
    // Deletes the entries; no data, temperature 0.
    void Clear() override;

    // The "PowerAdjust" blob: a 32-byte header (date, version 1, reserved,
    // count), the entries as pairs of doubles, and the CRC-32 of all that.
    void WriteStream(QIODevice &stream);
    // Takes the blob's table when the blob is whole and sound, and says so;
    // a rejected blob leaves the table as it was.
    bool ReadStream(QIODevice &stream);
    // Whether ReadStream would take the blob, read into a scratch table.
    static bool IsWholeBlob(const QByteArray &blob);

    // Where "now" comes from when a table is dated.
    static std::function<QDateTime()> Clock;

private:
    void Stamp();
};
