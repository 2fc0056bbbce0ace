// One measurement channel: its stimulus (frequency range, points, IF
// bandwidth, sweep type, power and power sweep, CW frequency, per-point
// delay, frequency offset, segment table), its channel-level correction
// settings (averaging, impedance conversion, embedding and de-embedding,
// port extensions with loss) and its point list, one point record per
// measurement point with the hardware set-up the sweep engine turns into
// command packets.
//
// A range is a child of the scanner, which sweeps its ranges in order; its
// own children are its points. Inside the channel frequencies are in MHz,
// powers in dBm, IF bandwidths in Hz, per-point delays in ms, port-extension
// delays in seconds, impedances in ohm. Port 0 and port 1 are the
// instrument's two ports.
//
// Setters round a value to its grid, pull it into the connected model's
// limits and do nothing when the result equals the stored value; otherwise
// they store it, rebuild the point list where the point frequencies change
// (deferred while the update lock is held) and fire OnChange.

#pragma once

#include "CalRanges.h"
#include "FPoint.h"
#include "FStorage.h"
#include "FixtParam.h"
#include "NotifyEvent.h"
#include "Segment.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Sweep types.
enum : std::int32_t { SweepLin = 0, SweepLog = 1, SweepCal = 3, SweepSegm = 4, SweepPow = 5 };

// What is new in the channel's point data since a client last looked.
struct TNewData {
    std::int32_t FirstNewPoint = 0;
    std::int32_t NewPointCount = 0;
    std::int32_t SweepComplete = 0;
};

class TCustomIniFile;
class QIODevice;

class TRange : public TFContainer
{
public:
    template <class T> using TPorts = std::array<T, 2>;

    // A fresh channel with every field at its default for the connected
    // model; created with the scanner as owner (TFObject::Create).
    explicit TRange(TFObject *owner);
    // A fresh channel that measures what source measures, for the service
    // sweeps of the calibration procedures.
    TRange(TFObject *owner, const TRange &source);

    // The point list. Points live by value in one array: a pointer or
    // reference to one stays valid until the list is next rebuilt, cleared or
    // appended to. The index must lie in 0..PointCount()-1.
    TFPoint *Point(int i) const
    {
        return const_cast<TFPoint *>(&FPoints.at(static_cast<std::size_t>(i)));
    }
    int PointCount() const { return static_cast<int>(FPoints.size()); }
    // Appends a point with its set-up; every measured value starts
    // unmeasured.
    TFPoint &AppendPoint(double frequency, double power, std::int32_t ifbw,
                         const TPointSetup &setup, double actualFrequency)
    {
        return FPoints.emplace_back(frequency, power, ifbw, setup, actualFrequency);
    }
    // Empties the point list (its memory is kept for the next list).
    void Clear() override;
    // The points are no children of the range: asking the container for
    // its children is a mistake the compiler should catch.
    int Count() const = delete;
    TFObject *Items(int) const = delete;

    // The update lock: while held, no rebuild happens; the last EndUpdate
    // rebuilds once and fires OnChange once.
    void BeginUpdate() { ++UpdateLock; }
    void EndUpdate();

    // Rebuilds the point list for the stimulus and restarts the channel.
    virtual void Rebuild();
    // The scheduled frequency of point index i for LIN, LOG, CAL and POW.
    double PointFrequency(int i) const;
    // Orders the point list by ascending frequency (equal ones keep their
    // order).
    void SortPointsByFrequency();
    // The frequency point i really gets; i must lie within the list.
    double PointActualFrequency(int i) const { return Point(i)->ActualFrequency; }
    // The per-point delay of point i, ms.
    double PointDelay(int i) const;
    // The bookkeeping after a point list is built: one receiver factor per
    // point, and the factory calibration in force interpolated onto the
    // points' actual frequencies (none when the calibrator has none).
    void FinishPointList();

    // The point lists of the factory power calibrations: every point of
    // source repeated (44 times; dwell: 6 times on model indexes 5 and 6,
    // once elsewhere) with its set-up, this channel's IF bandwidth and 0 dBm
    // (dwell: the source point's power). No rebuild follows.
    void BuildRepeatedPoints(const TRange &source);
    void BuildDwellPoints(const TRange &source);
    // The point lists of the calibrator's service procedures. Each replaces
    // the point list without a rebuild or a change event; points whose
    // set-up fails are left out.
    // T80: the IF2 interpolator sweep, 100 points at 9.4-9.8 MHz for each
    // second IF of 600, 605, ..., 1600 MHz (left at 1600 MHz).
    void BuildSynthServicePoints();
    // The IF calibration: half the points on the first IF, half on the
    // second, all at one frequency.
    void BuildReceiverServicePoints();
    // One point per entry of the LMX2594 VCO table under calibration; on
    // T80 rfTable picks the signal table, else the heterodyne table.
    void BuildVcoCalibrationPoints(bool rfTable);
    // The set-ups of those lists; false when the model has no such list or
    // a board calculation fails. core runs 0..6.
    bool ServicePointSetup(double frequency, double &actualFrequency, TPointSetup &setup,
                           std::int32_t refSelect, std::int32_t ifSelect) const;
    bool VcoPointSetup(double frequency, double &actualFrequency, TPointSetup &setup,
                       std::int32_t core, bool rfTable) const;
    // The instrument's VCO calibration answer for point pointIndex: byte 0
    // the capacitor code, byte 1 bits 0-2 the VCO number (0: no result) and
    // bits 3-4 the lock state (2: locked), bytes 2 and 3 bit 0 the 9-bit DAC
    // code. A locked answer calibrates the table entry nearest the point's
    // frequency with its codes; any other clears the entry's flag. Answers
    // for points outside the list are ignored.
    void StoreVcoCalibrationResult(std::int32_t pointIndex,
                                   const std::array<std::uint8_t, 4> &status);
    // After a VCO run: the frequency limits of the cores again from the
    // calibrated entries.
    void AdjustVcoCoreBoundaries();
    void DropDeembeddingGrid(int port) { DeembGrid[port == 1 ? 1 : 0].reset(); }
    void DropEmbeddingGrid(int port) { EmbGrid[port == 1 ? 1 : 0].reset(); }

    // The hardware set-up of one point of the connected model: the register
    // fields of its synthesizers and the frequency really produced. False
    // when a synthesizer cannot make the point or the model has no board;
    // setup and actualFrequency are then not to be used.
    bool ComputePointSetup(double pointFrequency, double &actualFrequency, TPointSetup &setup,
                           double ifBandwidth) const;
    // LX and LX50: the frequency moved at least 1.25 IF bandwidths (b, MHz)
    // away from a multiple of half the reference.
    double ApplyRippleShift(double frequency, double b) const;
    // TD15: the offset synthesizer's frequency, moved by 2 MHz when the
    // point lies on a listed spur (spurFlag set).
    static double ApplySpurTable(bool &spurFlag, double pointFrequency, double offsetFrequency,
                                 double b);
    // The frequency an LX55-family instrument really measures when asked
    // for frequency (no frequency offset).
    static double SynthLX55ActualFrequency(double frequency);

    // The segment table. Segment indexes are the caller's to keep valid.
    int SegmentCount() const { return static_cast<int>(Segments.size()); }
    double SegmentLowerLimit(int i) const;
    double SegmentUpperLimit(int i) const;
    double SegmentStart(int i) const { return Seg(i).Start; }
    double SegmentStop(int i) const { return Seg(i).Stop; }
    double SegmentCenter(int i) const { return (Seg(i).Start + Seg(i).Stop) / 2; }
    double SegmentSpan(int i) const { return Seg(i).Stop - Seg(i).Start; }
    std::int32_t SegmentPoints(int i) const { return Seg(i).Points; }
    std::int32_t SegmentIFBandwidth(int i) const { return Seg(i).IFBW; }
    double SegmentDelay(int i) const { return Seg(i).Delay; }
    double SegmentPower(int i) const { return Seg(i).Power; }
    void SetSegmentStart(int i, double f);
    void SetSegmentStop(int i, double f);
    void SetSegmentCenter(int i, double c);
    void SetSegmentSpan(int i, double s);
    void SetSegmentPoints(int i, std::int32_t n);
    std::int32_t SegmentMinPoints(int i) const;
    std::int32_t SegmentMaxPoints(int i) const;
    std::int32_t TotalSegmentPoints() const;
    void SetSegmentIFBandwidth(int i, std::int32_t hz);
    void SetSegmentPower(int i, double dbm);
    void SetSegmentDelay(int i, double ms);
    void SetSegmentListIFBW(bool on);
    void SetSegmentListPower(bool on);
    void SetSegmentListDelay(bool on);
    // Inserts after segment i a zero-span segment at its stop with its
    // points (as many as are free); false when no point is free.
    bool InsertSegment(int i);
    void DeleteSegment(int i);
    void ResetSegments();
    // A bare name goes into the home folder's "Segment" subfolder, and a
    // name without extension gets ".seg", for saving and loading alike.
    void SaveSegmentFile(const QString &fileName);
    // Replaces the table and its flags with the file's, rebuilds and fires
    // OnChange; a file that cannot be read raises and changes nothing.
    void LoadSegmentFile(const QString &fileName);
    void WriteSegments(TCustomIniFile &ini, const QString &section) const;
    // The writer of any segment table (a memory trace keeps a copy of one).
    static void WriteSegmentTable(TCustomIniFile &ini, const QString &section,
                                  const std::vector<TSegment> &table);
    // Reads a table, pulled into shape: never empty, every segment with a
    // usable point count, no more points than the model allows, finite
    // values. A key that is no number of its kind reads as its default:
    // a reader that must not take it for another number asks
    // UnreadSegmentValues first.
    static void ReadSegments(const TCustomIniFile &ini, const QString &section,
                             std::vector<TSegment> &list);
    // The keys of a segment section that are there but are no numbers of
    // their kind, as "SegmentStop0=5OO", in the order they are read: the
    // list switches, the count and each segment's values. Empty where the
    // section reads whole. Changes nothing.
    static QStringList UnreadSegmentValues(const TCustomIniFile &ini, const QString &section);
    // The segment a new table starts with.
    static TSegment DefaultSegment();

    bool IsZeroSpan() const;
    double PointTime(int i) const;
    double ZeroSpanDuration() const;
    void SetZeroSpanDuration(double ms);

    void SetAveraging(bool on);
    void SetAverageFactor(std::int32_t factor);
    void SetAverageCount(std::int32_t count);
    void SetSASetting(std::int32_t setting);
    void ApplySAPointVariant(int i);
    void ClearSAPointVariant();

    double PointOutputPower(int i) const;
    // The user calibration on this channel's points: source's terms
    // interpolated at every point frequency; none when source is null.
    void InterpolateCalibration(const TCalRange *source);
    // The power-adjust table on this channel's points: source's correction
    // at every point frequency; none when source is null or holds no data.
    void InterpolatePowerAdjust(const TPowerAdjust *source);
    // The stimulus record and segment table a memory trace keeps.
    void CopyStimulusTo(TMemoStimulus &stimulus, std::vector<TSegment> &segments) const;
    void UpdateFixtureFlags();
    TSegment GetSegment(int i) const { return Segments.at(static_cast<std::size_t>(i)); }

    // Zeroes the sweep position, the averaging count, LastPoint and the new
    // data, then fires OnRestart.
    void ResetAccumulation();

    // The measured-data path. One reply of the sweep engine: receiver
    // readings a and b of point i, phase-referenced to b, scaled, averaged,
    // corrected into S11 of the point's measured matrix, and on into the
    // corrected matrix. A reply whose index lies outside the point list (or
    // outside a per-point table the reading needs) is stale or misframed and
    // is dropped.
    void ProcessPointReading(int i, TComplex a, TComplex b);
    // One power-meter step at PointPosition; done turns true when the list
    // is complete.
    void MeasurePowerMeterPoint(bool &done);
    // One single-step advance; true after the last point.
    bool StepNextPoint();
    // The sweep is now at point i; 0 starts a sweep.
    void SetPointPosition(int i);
    // The channel's item is finished.
    void SweepDone();
    // One-port correction by the factory rule; reads no state.
    static TComplex ApplyFactoryCalibration(TComplex m, TComplex er, TComplex es, TComplex ed);
    // The user calibration of point i applied to m in place.
    void ApplyUserCalibration(int i, TComplex &m) const;
    // Measured into Corrected, the channel's own corrections, OnPointUpdated.
    void ApplyPointCorrections(int i);
    // The factor receiver A of point i is scaled by (port is not used).
    TComplex ReceiverAFactor(int port, int i) const;
    // The factory correction term of a receiver (0 the measuring receiver A,
    // 1 the reference receiver R) at point i, as the point path applies it:
    // A's reflection tracking and R's receiver factor. 1 + 0j without
    // factory correction, or for a point or receiver it has no term for.
    TComplex CorrectByCalTerm(int receiver, int i) const;
    // Index of the lower point of the interval that holds f (MHz). A list of
    // fewer than two points has no interval; it answers 0.
    int FindInterval(double f) const;
    // Every point's corrected matrix again from its measured one, after a
    // change of the channel's own corrections or of the point data.
    void RecomputeCorrectedData();

    // The channel's own corrections of point i's corrected matrix, in this
    // order; each does nothing while its function is inactive.
    void ApplyPortExtension(int i);
    void ApplyImpedanceConversion(int i);
    void ApplyFixture(int i);
    // The two network functions on their own; each does nothing while it is
    // inactive.
    void ApplyEmbedding(int i);
    void ApplyDeembedding(int i);

    // Port extension, impedance conversion and the fixture networks. Ports
    // are 0 and 1; PortExtension and SetPortExtension raise EAbort
    // "Execution error" (200) for any other, the other per-port calls ignore
    // it. The loss accessors address port ExtSelectPort.
    bool IsPortExtensionActive(int port) const;
    bool HasExtensionLoss(int port) const;
    // False (g untouched) when the port has no loss; else the linear factor
    // of one pass at point i.
    bool ExtensionLoss(int port, int i, double &g) const;
    bool IsDeembeddingActive() const { return DeembActive == 1; }
    bool IsEmbeddingActive() const { return EmbActive == 1; }
    double ZConversionValue(int port) const;
    double PortExtension(int port) const;

    void SetPortExtensionsEnabled(bool on);
    void SetPortExtension(int port, double seconds);
    // The loss terms of port ExtSelectPort (the fields carry the plain
    // names); an invalid ExtSelectPort reads as no loss.
    bool SelectedExtLoss1Enabled() const;
    double SelectedExtLoss1() const;
    double SelectedExtFreq1() const;
    bool SelectedExtLoss2Enabled() const;
    double SelectedExtLoss2() const;
    double SelectedExtFreq2() const;
    double SelectedExtLossAtDC() const;
    void SetExtLoss1Enabled(bool on);
    void SetExtLoss2Enabled(bool on);
    void SetExtLoss1(double db);
    void SetExtLoss2(double db);
    void SetExtLossAtDC(double db);
    void SetExtFreq1(double mhz);
    void SetExtFreq2(double mhz);
    void SetZConversionEnabled(bool on);
    void SetZConversionValue(int port, double ohm);
    void SetDeembeddingEnabled(int port, bool on);
    void SetEmbeddingEnabled(int port, bool on);

    // The settings reader's loads: data set and file name only.
    void ReadDeembeddingFile(int port, const QString &fileName);
    void ReadEmbeddingFile(int port, const QString &fileName);
    // The user's loads: a file that gives a network replaces the port's
    // and switches the function on; recomputes and fires OnChange. A file
    // that gives none changes nothing and raises EFileAbort naming it and
    // why: 256 when it cannot be opened, else 200. An empty name unloads
    // the port.
    void LoadDeembeddingFile(int port, const QString &fileName);
    void LoadEmbeddingFile(int port, const QString &fileName);

    // The channel's section of a state file: only values that differ from
    // their defaults are written. Reading replaces the settings, pulls the
    // values the sweep would choke on into the setters' limits, rebuilds and
    // fires OnChange.
    void WriteSettings(TCustomIniFile &ini, const QString &section) const;
    void ReadSettings(const TCustomIniFile &ini, const QString &section);
    // Checks of the section made before a state changes anything, so that
    // ReadSettings never takes a default for what the file holds: each
    // number that is there but cannot be read, as "[<section>] <key>=<text>";
    // each network file named that cannot be loaded (ReadSettings would
    // leave the port without it), as "[<section>] <key>=<file> (<reason>)".
    static void NoteUnreadSettings(const TCustomIniFile &ini, const QString &section,
                                   QStringList &unread);
    static void NoteUnloadedNetworks(const TCustomIniFile &ini, const QString &section,
                                     QStringList &unloaded);
    // The last state at the start: each network the section has switched
    // on whose file cannot be loaded is switched off in ini, its name kept
    // (as a recall of a port switched off keeps it); each is noted in
    // switchedOff as NoteUnloadedNetworks notes it.
    static void SwitchOffUnloadedNetworks(TCustomIniFile &ini, const QString &section,
                                          QStringList &switchedOff);

    // Point data from elsewhere than the instrument. A bare file name is
    // taken from the home folder's "Touchstone" subfolder; ".s1p" picks the
    // one-port reader. adoptGrid also sets sweep type, points, start and
    // stop from the file. False when the file cannot be read.
    bool ReadTouchstoneData(const QString &fileName, TFixtParam &dataSet, bool adoptGrid);
    // The recall dialog's variant: reports an unreadable file and asks
    // whether to adopt the file's grid. True: go on and load the set.
    bool ImportTouchstoneInteractive(const QString &fileName, TFixtParam &dataSet);
    // Reads the file (name as given) and loads it into the points.
    bool ImportTouchstoneFile(const QString &fileName);
    // The set interpolated at every point into the measured matrices.
    void LoadPointsFromDataSet(const TFixtParam &dataSet);
    // arrays holds S11, S12, S21, S22, one value per frequency (MHz); false,
    // with nothing changed, when a length differs or there is no frequency.
    bool LoadPointsFromArrays(const std::array<std::vector<TComplex>, 4> &arrays,
                              const std::vector<double> &frequencies);
    // Runs of points from the second-analyzer link; the vectors are indexed
    // by point index. A run that does not fit the point list or the vectors
    // raises EAbort "Parameter error" (220) and changes nothing.
    void StorePointReadings(const std::vector<TComplex> &first, const std::vector<TComplex> &second,
                            std::int32_t start, std::int32_t count);
    void StorePointRatios(const std::vector<TComplex> &first, const std::vector<TComplex> &second,
                          std::int32_t start, std::int32_t count);
    void NotifyPointsUpdated(std::int32_t start, std::int32_t count, bool sweepDone);
    // Reports the new-data record and advances it past what was reported.
    void TakeNewPointsInfo(TNewData &info);
    // The point-data blob of the channel window's saved state: fixed-size
    // records (48 bytes for version 2, else 32), one per point. A blob whose
    // size does not fit the point list is ignored.
    void WriteRangeData(QIODevice &stream, std::int32_t version) const;
    void ReadRangeData(QIODevice &stream, std::int32_t version);
    // Whether the blob is whole records of its version, at least one. How
    // many points it must hold is known only once the grid is built.
    static bool IsWholeRangeData(const QByteArray &blob, std::int32_t version);

    // Plain stores and reads of point values: no side effects, no events.
    void SetPointReceiverA(int i, TComplex v) { Point(i)->ReceiverA = v; }
    void SetPointReceiverB(int i, TComplex v) { Point(i)->ReceiverB = v; }
    void SetPointRatio(int i, TComplex v) { Point(i)->Ratio = v; }
    void SetPointMeasuredValue(int r, int c, TComplex v, int i) { Point(i)->Measured[r][c] = v; }
    void SetPointCorrectedValue(int r, int c, TComplex v, int i) { Point(i)->Corrected[r][c] = v; }
    void SetPointMeasuredPower(int i, double v) { Point(i)->MeasuredPower = v; }
    double PointMeasuredPower(int i) const { return Point(i)->MeasuredPower; }

    // Flag setters; each does nothing when the value is already stored.
    void SetActive(bool on);
    void SetChannelCorrectionActive(bool on);
    void SetPowerMeterMode(bool on);
    void SetServiceMode(bool on);
    void SetStepMode(bool on);
    // Returns StepDone and clears it.
    bool TakeStepDone();

    // Stimulus setters and their companions.
    void SetStartFrequency(double f);
    void SetStopFrequency(double f);
    double CenterFrequency() const { return (MinFrequency + MaxFrequency) / 2; }
    void SetCenterFrequency(double c);
    double Span() const { return MaxFrequency - MinFrequency; }
    void SetSpan(double w);
    void SetCenterPriority(bool on) { FreqCenterPriority = on; }
    void SetPointCount(std::int32_t n);
    void SetSweepType(std::int32_t type);
    // "LIN", "LOG", "SEGM", "POW", "CAL" by the beginning of text, any case;
    // raises EAbort "Invalid sweep type specifier" (206) otherwise.
    void SetSweepTypeByName(const QString &text);
    QString SweepTypeName() const;
    void SetReverseSweep(bool on);
    void SetIFBandwidth(std::int32_t hz);
    void SetSweepDelay(double ms);
    void SetOutputPower(double dbm);
    void SetPowerSlope(double dbPerGHz);
    void SetPowerSweepStart(double dbm);
    void SetPowerSweepStop(double dbm);
    double PowerSweepCenter() const { return (MinPower + MaxPower) / 2; }
    void SetPowerSweepCenter(double dbm);
    double PowerSweepSpan() const { return MaxPower - MinPower; }
    void SetPowerSweepSpan(double db);
    void SetFixedFrequency(double f);
    // The frequency port p works at for a stimulus frequency, and back.
    double OffsetFrequency(int port, double f) const;
    double InverseOffsetFrequency(int port, double f) const;
    void SetFOMOffset(int port, double mhz);
    void SetFOMMultiplier(int port, std::int32_t m);
    void SetFOMDivider(int port, std::int32_t d);
    void SetFOMState(bool on);

    std::int32_t NPoints = 201;
    double MinFrequency = 0;
    double MaxFrequency = 0;
    double CommonDelay = 0;
    std::int32_t CommonIFBW = 10000;
    std::int32_t SweepMode = SweepLin;
    bool ReverseSweep = false;
    double OutputPower = 0;
    double PowerSlope = 0;
    double MinPower = 0;
    double MaxPower = 0;
    double FixedFreq = 0;
    bool FOMState = false;
    TPorts<double> FOMOffset{0, 0};
    TPorts<std::int32_t> FOMMultiplier{1, 1};
    TPorts<std::int32_t> FOMDivider{1, 1};
    std::vector<TSegment> Segments;
    bool ZConvEnabled = false;
    TPorts<double> ZConvValue{50, 50};
    std::int32_t ZConvActive = 0;
    TPorts<bool> DeembEnabled{false, false};
    TPorts<QString> DeembFile;
    TPorts<std::unique_ptr<TFixtParam>> DeembData;
    TPorts<TOwned<TFixtRange>> DeembGrid;
    std::int32_t DeembActive = 0;
    TPorts<bool> EmbEnabled{false, false};
    TPorts<QString> EmbFile;
    TPorts<std::unique_ptr<TFixtParam>> EmbData;
    TPorts<TOwned<TFixtRange>> EmbGrid;
    std::int32_t EmbActive = 0;
    bool AverageEnabled = false;
    std::int32_t AverageCount = 0;
    std::int32_t AverageFactor = 10;
    bool PortExtensionsEnabled = false;
    TPorts<double> Extension{0, 0};
    TPorts<bool> ExtLoss1Enabled{false, false};
    TPorts<double> ExtLoss1{0, 0};
    TPorts<double> ExtFreq1{1000, 1000};
    TPorts<bool> ExtLoss2Enabled{false, false};
    TPorts<double> ExtLoss2{0, 0};
    TPorts<double> ExtFreq2{1000, 1000};
    TPorts<double> ExtLossAtDC{0, 0};
    std::int32_t ExtSelectPort = 0;
    TOwned<TCalRange> UserCalibration;
    TOwned<TPowerAdjust> PowerAdjustTable;
    TOwned<TCalRange> FactoryCalibration;
    std::vector<double> ReceiverFactors;
    bool FreqCenterPriority = false;
    bool PowerCenterPriority = false;
    bool SegmentCenterPriority = false;
    bool SegmentListIFBW = false;
    bool SegmentListPower = false;
    bool SegmentListDelay = false;
    bool PowerMeterMode = false;
    bool ServiceMode = false;
    bool VcoCalibrationMode = false;
    bool StepMode = false;
    bool StepDone = false;
    double StepFrequency = 0;
    std::int32_t PointPosition = 0;
    bool Active = false;
    std::int32_t UpdateLock = 0;
    bool Rebuilding = false;
    std::int32_t LastPoint = 0;
    bool ChannelCorrectionActive = true;
    bool LoCalibrationMode = false;
    bool SAChannel = false;
    std::int32_t SASetting = 1;
    bool PowerCalibrationRange = false;
    std::int32_t PowerCalibrationPhase = 0;
    double SweepStartTime = 0;
    double SweepTime = 0;
    std::int32_t ChannelNumber = 1;
    TNewData NewData;

    TNotifyEvent OnChange;
    TNotifyEvent OnRestart;
    TNotifyEvent OnPointUpdated;
    TNotifyEvent OnSweepComplete;
    TNotifyEvent OnDataRefreshed;

protected:
    void BeforeDestruction() override;

    // Fills the cleared point list from the stimulus (the rebuild's core).
    void BuildPointList();

private:
    // Accumulates x into the stored receiver value s: the running mean while
    // averaging, else a replacement.
    void AccumulateReceiver(TComplex &s, TComplex x) const;

    const TSegment &Seg(int i) const { return Segments[static_cast<std::size_t>(i)]; }
    TSegment &Seg(int i) { return Segments[static_cast<std::size_t>(i)]; }
    // The end of every segment edit that changed something.
    void SegmentsChanged();
    // Appends the point at f with its set-up for SA variant index variant;
    // nothing when the set-up fails.
    void AppendComputedPoint(double f, double power, std::int32_t ifbw, int variant);
    // The LX55 VCO boundary points appended to a CAL sweep.
    void AppendVcoBoundaryPoints();
    // The user's load of a port's network (the Load*File members); kept
    // for a name the port kept from a state, which is read only inside the
    // home folder, as the recall reads it.
    void LoadPortNetwork(int port, bool deembedding, const QString &fileName, bool kept);

private:
    std::vector<TFPoint> FPoints;

    void SetDefaults();
    // Sweep type, points, start and stop from a Touchstone set, in one
    // update bracket.
    void AdoptTouchstoneGrid(const TFixtParam &dataSet);
    // The frequency setters' common end: store the pair when it differs,
    // rebuild, fire OnChange.
    void StoreFrequencyRange(double start, double stop);
    void StorePowerRange(double start, double stop);
    // Every point's power again after a power or slope change.
    void PatchPointPowers();
};

// The network of data resampled onto channel's points into slot (replacing
// what the slot held): one grid point per channel point, at its frequency.
void BuildFixtureRange(const TRange &channel, TOwned<TFixtRange> &slot, const TFixtParam &data);
