// Steps 10 and 11 of the factory protocols, on tab "10 - 11": the output
// power over the band read by a zeroed external power meter, and either the
// receiver noise floor (source off) or the dynamic range (receiver level
// with the source on minus the level with it off). What each model
// measures, its bands and its limits are a table per model.

#pragma once

#include "FactoryTestForm.h"

#include <vector>

class QLabel;
class QPushButton;

// How a model measures its output power.
enum class TPowerVariant {
    // T70: no output power.
    None,
    // T20: one band; the meter's readings are kept with receiver R as a
    // reference for the noise floor.
    MeterWithReference,
    // T50, T25, TD25: minimum and maximum per band.
    Bands,
    // T55: the high level over the band, then the low level through R.
    HighAndLow,
};

// How a model measures step 11.
enum class TNoiseVariant {
    // T20: receiver A with the source off, referred to the meter by the
    // receiver offsets of step 10.
    MeterReferred,
    // T50, TD25: mean of receiver A with the source off.
    SourceOff,
    // T55, T25, T70: mean of A with the source on minus with it off.
    DynamicRange,
};

// One band row of gr10: its frequencies (MHz) and pass bounds; Judged off
// leaves the row out of the verdict.
struct TPowerBand {
    double From;
    double To;
    double Min;
    double Max;
    bool Judged;
};

// One row of gr11: band (MHz) and its limit (noise at most, range at least).
struct TNoiseBand {
    double From;
    double To;
    double Limit;
};

struct TPowerDesign {
    const char *ClassName;
    TPowerVariant Power;
    TNoiseVariant Noise;
    const char *PowerLabel;
    const char *NoiseLabel;
    const char *NoiseButton;
    // The meter's zeroing sweep and the power sweep.
    double Start;
    double Stop;
    int Points;
    const char *PowerColumnTitle;
    std::vector<const char *> PowerRows;
    std::vector<TPowerBand> PowerBands;
    const char *NoiseTitle;
    std::vector<const char *> NoiseRows;
    std::vector<TNoiseBand> NoiseBands;
    // Step 11's sweep: range, points, IF bandwidth, reference level of
    // trace A; output power set when OutputPower is not NaN; the IF
    // bandwidth of the source-off sweep when it differs (0: the same).
    double NoiseStart;
    double NoiseStop;
    int NoisePoints;
    int NoiseIfBandwidth;
    double NoiseReference;
    double OutputPower;
    int OffIfBandwidth;
};

const TPowerDesign *PowerDesignOf(const QString &className);

// One point of the output-power sweep.
struct TOutputPowerRecord {
    double Frequency;
    double Power;
    double ReceiverOffset;
    double RMinusPower;
};

class TOutputPowerStep : public TFactoryStep
{
public:
    TOutputPowerStep(TFactoryTestForm &form, const TPowerDesign &design);

    void Evaluate() override { EvaluateStep10(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void btZeroingClick();
    void bt10_MeasurePowerClick();
    void bt11_MeasureNoiseClick();
    void EvaluateStep10();
    // The receiver offset at frequency (MHz), on the line through the two
    // records around it; -100 without records.
    double ReceiverOffsetAt(double frequency) const;

    const TPowerDesign &Design() const { return FDesign; }
    std::vector<TOutputPowerRecord> FPowerRecords;

    QLabel *lb10 = nullptr;
    QLabel *lb11 = nullptr;
    QLabel *lb101 = nullptr;
    QLabel *lbDivP = nullptr;
    QPushButton *btZeroing = nullptr;
    QPushButton *bt10_MeasurePower = nullptr;
    QPushButton *bt11_MeasureNoise = nullptr;
    TTableGrid *gr10 = nullptr;
    TTableGrid *gr11 = nullptr;

private:
    void BuildPage();
    // One sweep with the channel reading the power meter at every point;
    // false when cancelled. The readings stay in the channel's points.
    bool MeterSweep(const QString &caption);
    void MeasureWithReference();
    void MeasureBands();
    void MeasureHighAndLow();
    void NoiseReferred();
    void NoiseSourceOff();
    void DynamicRange();
    // Mean of trace 0 over a band.
    static double BandMean(double from, double to);

    TFactoryTestForm &F;
    const TPowerDesign &FDesign;
};

void AddOutputPowerStep(TFactoryTestForm &form);
