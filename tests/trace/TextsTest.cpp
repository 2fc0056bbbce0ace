// The unit words and value texts of a trace's stimulus and response, and the
// stimulus axis of the sweep types.

#include "TraceFixture.h"

#include "Formats.h"
#include "UnitsDM.h"

namespace
{

// The calibrator's answers about the receivers' absolute levels.
class TFakeTraceServices : public TTraceServices
{
public:
    // The code under test reaches the calibrator through the global TraceServices pointer, so the
    // object registers itself and clears the pointer when it dies. Two of them alive at once would
    // overwrite each other.
    TFakeTraceServices() { TraceServices = this; }
    ~TFakeTraceServices() override { TraceServices = nullptr; }

    bool IsPowerCalibrationMissing() const override { return Missing; }
    bool IsFactoryCalibrationEmpty(int) const override { return Empty; }
    bool IsUserPowerCalibrationAvailable() const override { return false; }

    bool Missing = false;
    bool Empty = false;
};

} // namespace

class TraceTexts : public ::testing::Test
{
protected:
    // The body runs after the members are built, so Units is set once the channel and its trace
    // already exist, and it is cleared before they are destroyed.
    TraceTexts() { Units = &FUnits; }
    ~TraceTexts() override { Units = nullptr; }

    // Member order matters: the services are declared ahead of Channel and Trace, so they exist
    // when those are built and outlive them.
    TUnits FUnits;
    TFakeChannelServices Services;
    TFakeTraceServices Calibrator;
    // Eleven points from 100 to 200 MHz.
    TTraceChannel Channel{11, 100, 200};
    TMeasurement *Trace = Channel.AddTrace(MeasA);
};

TEST_F(TraceTexts, ResponseUnits)
{
    TCalRange factory(nullptr, 0, 0);
    struct TCase {
        int Parameter;
        int Format;
        bool Calibrated;
        int Conversion; // -1: off
        const char *Unit;
    };
    // Receiver A on a log scale reads dBm when calibrated and dB when not, whereas the power trace
    // reads dBm even uncalibrated. An active conversion replaces the unit: impedance gives Ohm,
    // admittance S, and the inverse none.
    const TCase cases[] = {
        {MeasA, FormatMlog, true, -1, "dBm"},
        {MeasA, FormatMlin, true, -1, "mW"},
        {MeasR, FormatMlog, true, -1, "dBm"},
        {MeasA, FormatMlog, false, -1, "dB"},
        {MeasA, FormatPhase, true, -1, "\u00B0"},
        {MeasPower, FormatMlog, false, -1, "dBm"},
        {MeasS11, FormatGDelay, true, -1, "ns"},
        {MeasS11, FormatSlog, true, -1, "dB"},
        {MeasS11, FormatReal, true, ConvImpedance, "Ohm"},
        {MeasS11, FormatMlin, true, ConvAdmittance, "S"},
        {MeasS11, FormatMlin, true, ConvInverse, ""},
        {MeasS11, FormatSwr, true, -1, ""},
    };
    for (const TCase &c : cases) {
        // One trace serves all rows, so each row sets every input again and inherits nothing from
        // the row before.
        Trace->MeasMode = c.Parameter;
        Trace->TraceFormat = c.Format;
        Trace->ConversionOn = c.Conversion >= 0;
        Trace->ConversionType = c.Conversion;
        // Calibrated takes two things together: receiver correction switched on and a factory
        // range present.
        Services.ReceiverCorrectionOff = !c.Calibrated;
        Services.FactoryRange = c.Calibrated ? &factory : nullptr;
        EXPECT_EQ(Trace->GetResponseUnit(), QString::fromUtf8(c.Unit))
            << c.Parameter << "/" << c.Format;
    }
    // Without the power table the receivers read relative levels.
    Trace->MeasMode = MeasA;
    Trace->TraceFormat = FormatMlog;
    Services.ReceiverCorrectionOff = false;
    Services.FactoryRange = &factory;
    // The factory range is still in place here; the missing power table alone turns dBm into dB.
    Calibrator.Missing = true;
    EXPECT_EQ(Trace->GetResponseUnit(), QStringLiteral("dB"));
    EXPECT_EQ(Trace->FormatResponseText(0, -12.5), QStringLiteral("-12.5 dB"));
    Calibrator.Missing = false;
    EXPECT_EQ(Trace->FormatResponseText(0, -12.5), QStringLiteral("-12.5 dBm"));
    Trace->TraceFormat = FormatGDelay;
    EXPECT_EQ(Trace->FormatResponseText(0, 5), QStringLiteral("5 ns"));
}

TEST_F(TraceTexts, StimulusAxisOfEachSweep)
{
    EXPECT_EQ(Trace->GetStimulusUnit(), QStringLiteral("Hz"));
    // The axis counts in MHz although its base unit is Hz, so 150 is shown as 150 MHz.
    EXPECT_EQ(Trace->FormatStimulusText(0, 150), QStringLiteral("150 MHz"));

    // A power sweep's axis is the point's power in dBm.
    Channel.Range->SetSweepType(SweepPow);
    // A different power at each point, -20 to -10 dBm, lets the checks tell neighbouring points
    // apart.
    for (int i = 0; i < Channel.Range->PointCount(); ++i)
        Channel.Range->Point(i)->Power = -20 + i;
    // The trace takes up the new sweep here, after the powers are set.
    Trace->AdaptToRange();
    ASSERT_EQ(Trace->GetPointCount(), static_cast<unsigned>(Channel.Range->PointCount()));
    EXPECT_EQ(Trace->GetStimulus(0), Channel.Range->Point(0)->Power);
    EXPECT_EQ(Trace->GetStimulus(1), Channel.Range->Point(1)->Power);
    EXPECT_NE(Trace->GetStimulus(0), Trace->GetStimulus(1));
    // Power needs no scaling between the displayed value and the stimulus.
    EXPECT_EQ(Trace->DisplayToStimulus(-7), -7);
    EXPECT_EQ(Trace->GetStimulusUnit(), QStringLiteral("dBm"));
    EXPECT_EQ(Trace->FormatStimulusText(0, -7), QStringLiteral("-7 dBm"));

    // Back to a frequency sweep before the transform is switched on; the axis then shows distance
    // or time, depending on the metric system.
    Channel.Range->SetSweepType(SweepLin);
    Trace->AdaptToRange();
    Trace->SetTransformEnabled(true);
    Trace->SetMetricSystem(1);
    EXPECT_EQ(Trace->GetStimulusUnit(), QStringLiteral("m"));
    EXPECT_EQ(Trace->FormatStimulusText(0, 1.5), QStringLiteral("1.5 m"));
    // Metric system 0 labels the same axis in time, so a value of 2.5 is read as nanoseconds.
    Trace->SetMetricSystem(0);
    EXPECT_EQ(Trace->FormatStimulusText(0, 2.5), QStringLiteral("2.5 ns"));
}
