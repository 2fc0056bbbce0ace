// The calibration procedures' data module: one instance, made at start-up
// after the cal-kit module and before the main form, reached through the
// global Calibrator.
//
// It owns the instrument's two factory calibrations (normal and low source
// power), the factory power tables and the pending one of a running power
// calibration, the correction switches that the channels' point path and the
// scanner read, the auto port extension settings, the IF calibration
// factors, the state of a running calibration sweep, and four events that
// tell the main form about changes (one subscriber each, fired synchronously
// with the calibrator as sender).
//
// The power-table look-ups run on the main thread while the scanner rebuilds
// its scan list and while a channel finishes its point list, once per point,
// and change nothing. They read the connected model's index at every call.

#pragma once

#include "NotifyEvent.h"
#include "PortPowerTable.h"
#include "PowerTableItems.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;
class TCalibr;
class TCalibratorHost;
class TCalibratorScanner;
class TCustomIniFile;
class TRange;
struct TFactoryImageLayout;

class TCalibrator
{
public:
    TCalibrator();
    ~TCalibrator();

    TCalibrator(const TCalibrator &) = delete;
    TCalibrator &operator=(const TCalibrator &) = delete;

    // The scanner every operation reaches the sweep engine through; null
    // until the sweep engine plugs it in.
    TCalibratorScanner *GetScanner() const { return FScanner; }
    void SetScanner(TCalibratorScanner *scanner) { FScanner = scanner; }
    // The main window's services; null until the main window plugs them in.
    TCalibratorHost *GetHost() const { return FHost; }
    void SetHost(TCalibratorHost *host) { FHost = host; }

    // --- Measuring standards ---

    // Measures standard (0 thru, 1 short, 2 open, 3 load, 4 the module's
    // second open, 5 its second load, 6 reflection with the thru) on
    // channel window channel (0 to 3), with that channel's stimulus and
    // without its own corrections (unless KeepChannelCorrection), into the
    // window's calibration, port slot 0. Only that channel sweeps, under the
    // modal wait window; the scanner is put back as it was afterwards, and
    // started again from item 0 when restart is set. A calibration sweep
    // already running is cancelled instead, and nothing is measured. A
    // standard outside 0 to 6 raises EAbort "Invalid argument in method
    // Calibrate" before anything changes. A measurement cancelled in the
    // wait window stores nothing; OnChange fires unless an exception left.
    // Answers whether the standard was measured and stored.
    bool Calibrate(int channel, int standard, bool restart);
    // The same for the factory calibration in force: a private channel
    // sweeps the instrument's whole range on the model's calibration grid
    // with factory and receiver correction off; both switches are on again
    // afterwards, however the measurement ended.
    void MeasureFactoryStandard(int standard, bool restart);

    // --- Factory calibration and correction switches ---

    // The factory calibration in force, by the scanner's low-power setting at
    // the moment of the call.
    TCalibr *GetFactoryCalibr() const;
    // Which one that is: 1 (FactoryCalibrLow) while low power is on for
    // model indexes 0, 1, 3, 4, 5 and 11 to 15, else 0 (FactoryCalibr). The
    // main form's failure indicator asks by the same rule.
    int FactoryPowerMode() const;
    // Index 0 asks FactoryCalibr, 1 FactoryCalibrLow; true when that
    // calibration holds nothing, and for every other index.
    bool IsFactoryCalibrationEmpty(int index) const;
    // The flag on model indexes 4 to 9 and 11 to 17; those without a power
    // table have no receiver correction at all.
    bool IsReceiverCorrectionDisabled() const;
    bool IsUserPowerCalibrationAvailable() const { return false; }

    // Empties both factory calibrations, then fires OnChange.
    void ClearFactoryCalibration();

    // Each compares first: storing the value already stored fires nothing.
    void SetFactoryCorrectionDisabled(bool value);
    void SetUserCorrectionDisabled(bool value);
    void SetReceiverCorrectionDisabled(bool value);
    // The scanner takes its source settings from the power tables only while
    // power correction is on, so these two also stop, re-initialise, rebuild
    // and restart the sweep after their events.
    void SetPowerCorrectionDisabled(bool value);
    void SetUserPowerCorrectionDisabled(bool value);
    void SetRetainCalibration(bool value);

    // The state files' keys in section "Network analyzer": the writer
    // stores "DisableUserCal", "DisableUserPowerCal", "DisableFactoryCal"
    // and the five auto port extension settings ("AutoExtMethod",
    // "AutoExtUserStart", "AutoExtUserStop", "AutoExtIncludeLoss",
    // "AutoExtAdjMismatch") when they differ from their defaults; the
    // reader applies them through the setters. "RetainCalibration" is only ever read, after
    // every channel window has recalled its state.
    void WriteState(TCustomIniFile &ini) const;
    void ReadState(const TCustomIniFile &ini);
    void ReadRetainCalibration(const TCustomIniFile &ini);
    // The numbers ReadState and ReadRetainCalibration read that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything.
    static void NoteUnreadState(const TCustomIniFile &ini, QStringList &unread);

    // --- Factory calibration image in the instrument's EEPROM ---

    // Writes the model's image (both factory calibrations, by model the
    // power table, the IF factors and the boards' VCO tables) page by page,
    // each page read back. OnChange fires first; OnChange and OnFactoryLoaded
    // fire after the writer. Answers true only when every page and block
    // written was read back equal; the first failure (too large for the
    // EEPROM, a page that differs) shows its message box and ends the
    // writing. Nothing is written in demo mode or while not connected.
    bool SaveFactoryCalibration();
    // Reads the model's image at connection: both factory calibrations are
    // emptied, then filled from a sound image only; fires OnChange first and
    // OnFactoryLoaded, OnChange after. Nothing happens in demo mode.
    void LoadFactoryCalibration();
    // The layouts by model index (A: 0-3 and 10, B: 4, 8, 9, C: 6, 7, D: 5,
    // E: 11-15, F: 16, 17); each does nothing while not connected.
    bool WriteImageA();
    bool WriteImageB();
    bool WriteImageC();
    bool WriteImageD();
    bool WriteImageE();
    bool WriteImageF();
    void ReadImageA();
    void ReadImageB();
    void ReadImageC();
    void ReadImageD();
    void ReadImageE();
    void ReadImageF();

    // --- Factory power tables ---

    // The power-table stream of model indexes 4 to 9: version 1, temperature,
    // 20-byte date text, item count, the items, CRC-32. Other models write
    // nothing and answer false.
    bool WritePowerTable(QIODevice &stream) const;
    // Takes a whole stream from its first byte. Only a stream that is sound
    // in every part (version, an item count that fills the stream exactly,
    // the CRC) replaces the model's table, temperature and date; a rejected
    // one leaves all three as they were. On a model without a stream table a
    // version-1 stream only clears the date text. Answers whether the stream
    // was taken.
    bool ReadPowerTable(QIODevice &stream);

    // True unless the model's table holds more items than its threshold (1
    // on model indexes 4 to 9, 42 on 11 to 15, 216 on 16 and 17).
    bool IsPowerCalibrationMissing() const;
    // The linear receiver factor of a point at frequency (MHz) whose source
    // power the user corrects by adjust (dB): 10^((L − R + adjust)/20) from
    // the table's reference level L and reading R there; 1.0 while receiver
    // correction is off.
    double ReceiverCorrectionFactor(double adjust, double frequency) const;
    // The calibrated power range shown by the power calibration dialog,
    // rounded to 0.01 dB; −100 and 100 without a table.
    double PowerTableMaxLevel() const;
    double PowerTableMinLevel() const;

    // The 16-bit source setting for power (dBm) at frequency (MHz), model
    // index 4 (A) and 8-9 (B). Leave the setting alone while power
    // correction is off or the table holds fewer than 2 items.
    void NearestPowerStepModelA(std::uint16_t &setting, double power, double frequency) const;
    void NearestPowerStepModelB(std::uint16_t &setting, double power, double frequency) const;
    // The MAAM and MAFC words for power at frequency, model indexes 16-17;
    // same no-answer conditions.
    void PowerTableLookupModelF(std::uint16_t &maam, std::uint16_t &mafc, double power,
                                double frequency) const;
    // MafcWord of item i of the 16-17 table; the item count for an index
    // outside the table.
    int PowerTableWord(int i) const;
    // The setting that yields target through the parabola of three
    // (setting, level) pairs.
    int PowerSettingByParabola(int x1, int x2, int x3, double y1, double y2, double y3,
                               double target) const;
    // The setting for target among nine measured (level, setting) pairs.
    std::uint16_t MafcWordForLevel(const std::array<double, 9> &levels,
                                   const std::array<std::uint16_t, 9> &settings,
                                   double target) const;

    bool HasPendingPowerTable() const { return PendingPowerTable.size() >= 2; }
    // The pending table (at least 2 items) becomes the model's table of
    // model indexes 4 to 9, each item cut to the model's item; the pending
    // table is emptied and OnChange fires. Fewer items change nothing.
    void AcceptPendingPowerTable();

    // --- Factory power calibration ---

    // The Calibrate button of the power calibration dialog: with the
    // external power meter connected, runs the procedure of the connected
    // model on a private channel (models 4 to 9 into the pending table,
    // 11 to 17 into the model's table), then puts the scanner back and
    // fires OnChange. A running calibration sweep is cancelled instead;
    // without a host, a scanner or a meter that connects nothing happens.
    // A procedure that does not complete leaves the model's table, its
    // date and its temperature as they were.
    void RunFactoryPowerCalibration();
    void PowerCalibrationModelA(); // model index 4
    void PowerCalibrationModelB(); // 8, 9
    void PowerCalibrationModelC(); // 5, 6
    void PowerCalibrationModelD(); // 7
    void PowerCalibrationModelE(); // 11 to 15
    void PowerCalibrationModelF(); // 16
    void PowerCalibrationModelG(); // 17
    // The code whose level reaches target on the parabola through (x1, y1),
    // (x2, y2), (x3, y3), levels in dB taken as linear power. Two equal
    // codes give x1; a parabola without a finite root gives the code whose
    // level lies nearest the target.
    static int ParabolicCodeForLevel(int x1, int x2, int x3, double y1, double y2, double y3,
                                     double target);
    // The mean Level of the 11-15 table and the mean RefLevel of the 16-17
    // table; 0 for an empty table.
    double MeanHighLevel() const;
    double MeanRefLevel() const;
    // The power-calibration scan list of models 8 and 9: every point at the
    // TDK70 board's constant setting; 0 on other models.
    std::uint16_t SourcePowerWordModelB(int step) const;
    // Empties the pending table and fires OnChange.
    void DiscardPendingPowerTable();

    // --- Source power per point of a scan list ---

    // Models 11 to 15: the stored code of the table interval holding the
    // frequency, for low power or normal power (by the scanner's setting, or
    // as given); 0 without an answer.
    std::uint8_t PowerTableByteAt(double frequency) const;
    std::uint8_t PowerTableByteAt(double frequency, bool lowPower) const;
    // Model 6 (C) and 7 (D): refine the builder's attenuator byte for power
    // at frequency; untouched without an answer.
    void SourcePowerWordModelC(std::uint8_t &attenuator, double power, double frequency) const;
    void SourcePowerWordModelD(std::uint8_t &attenuator, double power, double frequency) const;
    // The power-calibration scan list: the source setting of step i, model
    // index 4 (A); the attenuator byte of step i, model indexes 5 to 7 (C).
    std::uint16_t SourcePowerWordModelA(int step) const;
    std::uint8_t AttenuatorCodeModelC(int step) const;

    // The IF calibration's sample lists: point 0 empties the list first,
    // then the value is appended.
    void CollectRawSample1(int point, std::complex<double> value);
    void CollectRawSample2(int point, std::complex<double> value);

    // --- Auto port extension ---

    // A changed method discards both measurements.
    void SetAutoExtensionMethod(int method);
    // Each compares first and fires OnChange on a change.
    void SetAutoExtensionStart(double mhz);
    void SetAutoExtensionStop(double mhz);
    void SetAutoExtensionIncludeLoss(bool value);
    void SetAutoExtensionAdjustMismatch(bool value);
    // "CSPN", "USPN", "AMKR" for methods 0, 1, 2; empty otherwise.
    QString AutoExtensionMethodKeyword() const;
    // A text beginning with a keyword (any case) selects its method; any
    // other raises EAbort "Invalid extension method specifier" (223).
    void SetAutoExtensionMethodByKeyword(const QString &text);
    // Sweeps a copy of the active channel (with its user calibration, no
    // port extension) with the open or the short connected; a cancelled
    // sweep leaves the slot empty. OnChange fires afterwards. Each answers
    // whether the standard was measured.
    bool MeasureAutoExtensionOpen();
    bool MeasureAutoExtensionShort();
    bool HasAutoExtensionOpen() const { return AutoExtOpen != nullptr; }
    bool HasAutoExtensionShort() const { return AutoExtShort != nullptr; }
    // Sets the active channel's port 1 delay (and, when asked, its loss
    // terms) from the measurements, then clears them.
    void ApplyAutoExtension();
    // Deletes both measurements and fires OnChange.
    void ClearAutoExtension();

    // --- VCO, IF and interpolator service calibrations ---

    // The LO windows of the LX55 board (model indexes 11 to 15) from the
    // slope breaks of a raw sweep over its two upper VCO windows.
    void CalibrateLo();
    // The IF corrections of model indexes 7, 8, 9, 16 and 17 when one is
    // still zero; written to the instrument when the sweep looks sound.
    void CalibrateIf();

    // The VCO table of the LX55 board (model indexes 11-15), by sweeping a
    // private channel over the table's point list under the wait window;
    // twice when incomplete (the table was not complete). False only when a
    // running calibration sweep was cancelled instead (or there is no host
    // or scanner to sweep with); true also when the sweep was cancelled or
    // the temperature lock kept the table as it was, in demo mode and on
    // other models. The user's channels are back whatever happened.
    bool CalibrateVco(bool incomplete);
    // The same for the T80 board's RF (rf) or LO table, model indexes 16-17.
    // On model 16 a complete RF table moves the core 4 and 5 limits into the
    // factory power table and the normal factory calibration.
    bool CalibrateRfLoVco(bool incomplete, bool rf);

    // Whether the IF calibration can be skipped: true on models without
    // one (all but 7, 8, 9, 16, 17); otherwise false when forced or when a
    // factor is zero.
    bool HasIfCalibration(bool force) const;
    // Writes the 41-byte IF block behind the factory image (model indexes 7,
    // 8 and 9), where the image directory read from the EEPROM puts it, and
    // reads it back. True only when the block was written and read back
    // equal; nothing is written when a factor is zero, the directory is not
    // the model's, or the block would reach into the identity block.
    bool SaveIfCalibration();
    // The abscissa of the peak of Y: the vertex of the least-squares
    // parabola through up to 30 points either side of the largest value.
    // NaN for empty or unequal lists; X at the largest value when the
    // parabola has no vertex.
    static double RegressPeakPosition(const std::vector<double> &x, const std::vector<double> &y);
    // The index of the first largest value; 0 for an empty list.
    static int IndexOfMaximum(const std::vector<double> &values);

    // --- State ---

    // 0 idle, 1 running, 2 cancel requested, 3 done. A measurement sets 1
    // only after its last scan-list rebuild: every rebuild cancels a running
    // calibration sweep.
    std::int32_t CalSweepState = 0;
    bool KeepChannelCorrection = false;
    double FactoryTemperature = 0.0;
    QString FactoryDateText;
    // Owned: normal and low source power; made at start-up, never null
    // while the calibrator lives.
    TCalibr *FactoryCalibr = nullptr;
    TCalibr *FactoryCalibrLow = nullptr;
    TPowerTable<TD25PowerItem> TD25PowerTable;    // model indexes 5, 6
    TPowerTable<T25v2PowerItem> T25v2PowerTable;  // 7
    TPowerTable<TD70PowerItem> TD70PowerTable;    // 4
    TPowerTable<T70PowerItem> T70PowerTable;      // 8, 9
    TPowerTable<TT55PowerCalPoint> T55PowerTable; // 11 to 15
    TPowerTable<TT80PowerCalPoint> T80PowerTable; // 16, 17
    std::vector<PowerCalibrationItem> PendingPowerTable;
    double PowerCalTemperature = 0.0;
    QString PowerCalDateText;
    // The output-power table the second-analyzer link builds.
    std::vector<TPortPowerRecord> PortPowerTable;
    bool FactoryCorrectionDisabled = false;
    bool UserCorrectionDisabled = false;
    bool PowerCorrectionDisabled = false;
    bool ReceiverCorrectionDisabled = false;
    bool UserPowerCorrectionDisabled = false;
    std::int32_t AutoExtMethod = 0;
    double AutoExtUserStart = 1000.0; // MHz
    double AutoExtUserStop = 1000.0;  // MHz
    bool AutoExtIncludeLoss = false;
    bool AutoExtAdjMismatch = false;
    // Owned channel copies swept with the open and the short connected.
    TRange *AutoExtOpen = nullptr;
    TRange *AutoExtShort = nullptr;
    bool RetainCalibration = false;
    // Zero means not calibrated.
    std::complex<double> IfCalFactor1;
    std::complex<double> IfCalFactor2;
    bool CollectingRawSamples = false;
    std::vector<std::complex<double>> RawSamples1;
    std::vector<std::complex<double>> RawSamples2;
    double PowerTargetHigh = 3.0; // dBm
    double PowerTargetLow = -20.0;
    bool VcoCalLock = true;

    TNotifyEvent OnChange;
    TNotifyEvent OnUserCorrectionChange;
    TNotifyEvent OnFactoryLoaded;
    TNotifyEvent OnPowerCorrectionChange;

private:
    // The connected model's index, 0 without a device registry.
    static int ModelIndex();
    void DataModuleCreate();
    void DataModuleDestroy();
    bool LowPower() const;
    void RestartSweep();
    // The steps both measurements share: nothing to measure (no host, no
    // scanner, or a running calibration sweep cancelled), and the standard
    // check.
    bool BeginMeasurement(int standard);
    // The x3 question of the LX55 boards before a factory standard.
    void ConfirmX3Edge();
    // Both VCO procedures: the running sweep cancelled (false), demo mode
    // or another model (true); done is set when nothing is left to do.
    bool VcoHead(int firstModel, int lastModel, bool &done) const;
    // Model 16 after an RF run: the core 4 and 5 limits into the factory
    // power table and the normal factory calibration.
    void UpdateVcoCoreBoundaries();

    // The factory power calibration (CalibratorPowerCalibration.cpp).
    // The base channel of a procedure: a CAL sweep of the device's whole
    // range at 100 Hz with points points; at 0 dBm without slope (models 4
    // to 9), or with its own corrections off (11 to 17).
    TRange *CreatePowerCalChannel(int points, bool zeroPower);
    // One measurement step: the scan list rebuilt (the power-calibration
    // variant when asked), then one sweep under the wait window.
    bool PowerCalSweep(const QString &caption, bool powerCalibrationList = false);
    // Models 16 and 17, which differ only in model 16's MAFC stage.
    void PowerCalibrationT80(bool withMafc);
    // Models 5 to 7: the attenuator reference, then measure (models 5 and 6
    // their six steps, model 7 its code search).
    void AttenuatorCalibration(
        const std::function<bool(TRange &base, TRange &steps, const QString &caption)> &measure);

    // Auto port extension (CalibratorAutoExtension.cpp).
    bool MeasureAutoExtension(TRange *&slot);

    // The factory image (CalibratorFactoryImage.cpp).
    bool MemoryConnected() const;
    bool WriteImage(const TFactoryImageLayout &layout);
    void ReadImage(const TFactoryImageLayout &layout);
    bool WriteVerifiedBlock(std::int64_t address, const QByteArray &bytes, int waitMs,
                            bool changeEachPage);
    bool ReadMemory(std::int64_t address, std::int64_t count, QByteArray &out) const;
    bool WriteImageTrailer(const TFactoryImageLayout &layout, std::int64_t imageEnd);
    void ReadImageTrailer(const TFactoryImageLayout &layout, std::int64_t lastStreamEnd);

    TCalibratorScanner *FScanner = nullptr;
    TCalibratorHost *FHost = nullptr;
};

// The program's calibrator; null until main() creates it.
extern TCalibrator *Calibrator;
