// The VCO service calibrations on a recording scanner and a host that plays
// the main window's sweeps, and the IF block and peak fit.

#include "CalibrFilling.h"
#include "CalibrFixture.h"
#include "CalibratorHost.h"
#include "Exceptions.h"
#include "FactoryImage.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <QtEndian>
#include <cmath>
#include <zlib.h>

namespace
{

// Runs the calibrator's VCO calibrations, its IF block writing and its peak fit against a scripted
// scanner and host. Both fakes append to one shared log, so a test can check the order of calls as
// a single sequence. A pre-sweep played by the host also counts one temperature report on the
// scanner, and this is what ends the calibrator's wait for a temperature. The host takes the
// outcome of a full sweep from a queue and records the swept channel's settings while the sweep
// lasts.
struct TVcoScanner : TRecordingScanner {
    using TRecordingScanner::TRecordingScanner;
    void SetExclusiveMode(bool on) override { Log.push_back(on ? "Exclusive" : "Normal"); }
    // Turns true once the host has played TemperatureAfter pre-sweeps: with 3 it is false after
    // the second sweep and true after the third.
    bool TemperatureReceived() const override { return ReportsSeen >= TemperatureAfter; }
    bool IsConnected() const override { return Connected; }
    std::uint32_t SerialNumber() const override { return 4242; }

    int TemperatureAfter = 1; // pre-sweeps until the first report
    int ReportsSeen = 0;
    bool Connected = true;

    // The EEPROM, for the IF block.
    std::int32_t ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer) override
    {
        if (!Connected || address + std::uint64_t(count) > Memory.size())
            return 0;
        std::memcpy(buffer, Memory.data() + address, std::size_t(count));
        return count;
    }
    void WriteDeviceMemory(std::uint32_t address, std::int32_t count, const void *data) override
    {
        Log.push_back("Write " + std::to_string(address));
        if (address + std::uint64_t(count) <= Memory.size())
            std::memcpy(Memory.data() + address, data, std::size_t(count));
        if (CorruptWrites)
            Memory[address] ^= 1;
    }
    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(0xF8000, 0xFF);
    bool CorruptWrites = false;
};

enum class TEnd { Complete, Cancelled, Closing };

struct TVcoHost : TCalibratorHost {
    TVcoHost(std::vector<std::string> &log, TVcoScanner &scanner) : Log(log), Scanner(scanner) {}

    TRange *GetRange(int) override { return nullptr; }
    TCalibr *GetCalibration(int) override { return nullptr; }
    int GetActiveView() const override { return 0; }
    bool CancelRunningCalibration() override
    {
        if (!Running)
            return false;
        Log.push_back("CancelRunning");
        return true;
    }
    bool RunCalibrationSweep(const QString &caption, bool quiet) override
    {
        Log.push_back("PreSweep " + caption.toStdString() + (quiet ? " quiet" : ""));
        // The settings are copied during the sweep because the swept channel is gone when the
        // calibration returns; ExpectRestored finds only the user's channel left.
        if (const TRange *r = SweptChannel())
            PreSweepPoints = r->PointCount(), PreSweepIfbw = r->CommonIFBW;
        ++Scanner.ReportsSeen;
        return true;
    }
    // Plays one full sweep: notes the channel's mode flags, then takes the next outcome from Ends.
    // An empty queue means Complete, so tests list only the outcomes they need.
    bool WaitExecute(const QString &caption, bool hidden) override
    {
        Log.push_back("Wait " + caption.toStdString() + (hidden ? " hidden" : ""));
        if (const TRange *r = SweptChannel())
            ServiceModeDuringWait = r->ServiceMode, RfDuringWait = r->VcoCalibrationMode;
        const TEnd end = Ends.empty() ? TEnd::Complete : Ends.front();
        if (!Ends.empty())
            Ends.erase(Ends.begin());
        if (end == TEnd::Closing)
            throw EAbort(QStringLiteral("Finalized"));
        return end == TEnd::Complete;
    }
    void Sleep(int ms) override { Log.push_back("Sleep " + std::to_string(ms)); }
    bool HasActiveMarker() const override { return false; }
    void AddMarker() override {}
    double ActiveMarkerFrequency() const override { return 0; }

    // The one active channel of the scanner's owner.
    TRange *SweptChannel() const
    {
        TRange *found = nullptr;
        for (int k = 0; Scanner.Owner && k < Scanner.Owner->Count(); ++k)
            if (auto *r = dynamic_cast<TRange *>(Scanner.Owner->Items(k)); r && r->Active)
                found = r;
        return found;
    }

    std::vector<std::string> &Log;
    TVcoScanner &Scanner;
    bool Running = false;
    std::vector<TEnd> Ends;
    int PreSweepPoints = 0;
    int PreSweepIfbw = 0;
    bool ServiceModeDuringWait = false;
    bool RfDuringWait = false;
};

class TVcoTest : public TCalibrTest
{
protected:
    TVcoTest()
    {
        Vco.Owner = Owner;
        Calibrator->SetScanner(&Vco);
        Calibrator->SetHost(&Host);
        User = Channel(11, 100, 200);
        User->SetActive(true);
    }
    ~TVcoTest() override
    {
        // Host is a member of this class and is destroyed before the inherited Calibrator, so the
        // pointer is taken back first.
        Calibrator->SetHost(nullptr);
        Device->DemoMode = false;
    }

    // The user's channel is the only one left, active again, and the
    // scanner is back in normal mode with a rebuilt scan list.
    void ExpectRestored()
    {
        EXPECT_EQ(Owner->Count(), 1);
        EXPECT_TRUE(User->Active);
        ASSERT_GE(Log.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(Log.end() - 4, Log.end()),
                  (std::vector<std::string>{"Normal", "ResumeRanges", "ReinitRanges",
                                            "RebuildScanList"}));
    }
    int Count(const std::string &prefix) const
    {
        // Compares just the start of an entry, so "Wait Init" also counts "Wait Init RF" and "Wait
        // Init LO".
        return int(std::count_if(Log.begin(), Log.end(), [&](const std::string &entry) {
            return entry.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    TVcoScanner Vco{Log};
    TVcoHost Host{Log, Vco};
    TRange *User = nullptr;
};

TEST_F(TVcoTest, NothingToDoInDemoModeOrOnOtherModels)
{
    SetModel(4);
    EXPECT_TRUE(Calibrator->CalibrateVco(true));
    EXPECT_TRUE(Calibrator->CalibrateRfLoVco(true, true));
    SetModel(12);
    Device->DemoMode = true;
    EXPECT_TRUE(Calibrator->CalibrateVco(true));
    SetModel(16);
    EXPECT_TRUE(Calibrator->CalibrateRfLoVco(true, false));
    EXPECT_TRUE(Log.empty());
    // A running calibration sweep is cancelled instead.
    Device->DemoMode = false;
    // The model is still 16 here, yet CalibrateVco answers with a cancel just as CalibrateRfLoVco
    // does. The false result tells the caller that no calibration was done.
    Host.Running = true;
    EXPECT_FALSE(Calibrator->CalibrateVco(false));
    EXPECT_FALSE(Calibrator->CalibrateRfLoVco(false, true));
    EXPECT_EQ(Log, (std::vector<std::string>{"CancelRunning", "CancelRunning"}));
}

TEST_F(TVcoTest, Lx55TemperatureLock)
{
    SetModel(12);
    // The lock suppresses the VCO sweep at 45 and at -10.5 but not at 39; without the lock, 45
    // makes no difference. The pre-sweeps run in all four cases, because the decision needs their
    // reading.
    struct TCase {
        bool Lock;
        double Temperature;
        int VcoSweeps;
    } cases[] = {{true, 45.0, 0}, {true, -10.5, 0}, {true, 39.0, 1}, {false, 45.0, 1}};
    for (const TCase &c : cases) {
        Log.clear();
        Vco.ReportsSeen = 0;
        Vco.TemperatureAfter = 3;
        Vco.Temperature = c.Temperature;
        Calibrator->VcoCalLock = c.Lock;
        // The host logs an empty caption as "PreSweep " plus " quiet", hence the two spaces in the
        // entry counted below.
        EXPECT_TRUE(Calibrator->CalibrateVco(false));
        // The pre-sweep repeats until the first temperature report.
        EXPECT_EQ(Count("PreSweep  quiet"), 3);
        EXPECT_EQ(Host.PreSweepPoints, 101);
        EXPECT_EQ(Host.PreSweepIfbw, 1000);
        EXPECT_EQ(Count("Wait Init"), c.VcoSweeps) << c.Temperature;
        ExpectRestored();
    }
    EXPECT_TRUE(Host.ServiceModeDuringWait);
}

TEST_F(TVcoTest, Lx55PreSweepEndsWhenTheLinkIsLost)
{
    SetModel(13);
    // A count far out of reach leaves only the lost connection to end the pre-sweeps. One is made,
    // then the calibrator gives up waiting, and the call still returns true.
    Vco.TemperatureAfter = 1000000;
    Vco.Connected = false;
    Vco.Temperature = 20;
    EXPECT_TRUE(Calibrator->CalibrateVco(false));
    EXPECT_EQ(Count("PreSweep"), 1);
}

TEST_F(TVcoTest, Lx55SecondPassOnlyForAnIncompleteTableAfterACompletedFirst)
{
    SetModel(11);
    Vco.Temperature = 20;
    // Removing the table makes the calibrator create one. The host's sweeps put nothing into it,
    // so it is still incomplete after the first pass, and the true argument leads to a second.
    SynthLX55->VcoCal.reset();
    EXPECT_TRUE(Calibrator->CalibrateVco(true));
    // A table for this instrument was made to be filled.
    ASSERT_TRUE(SynthLX55->VcoCal);
    EXPECT_EQ(Count("Wait Init"), 2);
    EXPECT_EQ(Count("Sleep 100"), 2);

    Log.clear();
    // A cancelled first pass ends the work: one sweep, no pause and no second pass, while the call
    // still returns true and cleans up.
    Host.Ends = {TEnd::Cancelled};
    EXPECT_TRUE(Calibrator->CalibrateVco(true));
    EXPECT_EQ(Count("Wait Init"), 1);
    EXPECT_EQ(Count("Sleep"), 0);
    ExpectRestored();
}

TEST_F(TVcoTest, CleanUpAlsoWhenTheProgramCloses)
{
    SetModel(12);
    Vco.Temperature = 20;
    Host.Ends = {TEnd::Closing};
    EXPECT_THROW(Calibrator->CalibrateVco(false), EAbort);
    ExpectRestored();

    SetModel(17);
    Log.clear();
    Host.Ends = {TEnd::Closing};
    EXPECT_THROW(Calibrator->CalibrateRfLoVco(true, true), EAbort);
    ExpectRestored();
}

TEST_F(TVcoTest, T80RunsTheRfOrLoTable)
{
    SetModel(17);
    for (const bool rf : {true, false}) {
        Log.clear();
        EXPECT_TRUE(Calibrator->CalibrateRfLoVco(true, rf));
        const std::string wait = rf ? "Wait Init RF" : "Wait Init LO";
        EXPECT_EQ(Count(wait), 2);
        // One pause for two passes, where the LX55 pauses once for each completed pass. The T80
        // makes no temperature pre-sweep either.
        EXPECT_EQ(Count("Sleep 10"), 1);
        EXPECT_EQ(Count("PreSweep"), 0);
        EXPECT_EQ(Host.RfDuringWait, rf);
        EXPECT_TRUE(Host.ServiceModeDuringWait);
        ExpectRestored();
    }
    EXPECT_TRUE(SynthT80->RfVcoCal && SynthT80->LoVcoCal);
}

// Every entry of every core calibrated.
void Complete(TVCO_CAL &table)
{
    for (int core = 0; core < 7; ++core)
        for (int i = 0; i < table.GetEntryCount(core); ++i) {
            double f = 0;
            if (table.GetEntry(core, i, f))
                table.SetCalibrated(core, true, f);
        }
}

TEST_F(TVcoTest, T80CoreLimitsMoveIntoThePowerTableAndFactoryCalibration)
{
    SetModel(16);
    SynthT80->EnsureRfVcoCalibration(4242);
    Complete(*SynthT80->RfVcoCal);
    ASSERT_TRUE(SynthT80->RfVcoCal->IsComplete());
    const double f4 = SynthT80->RfVcoCal->GetCoreMaxFrequency(4);
    const double f5 = SynthT80->RfVcoCal->GetCoreMaxFrequency(5);

    // One power item too few, the LO table or model 17 leaves everything in place. With 836
    // calibration points only point 835 exists, so the power table gets all four values and the
    // calibration just the first.
    struct TCase {
        int Model;
        bool Rf;
        int Items;
        int CalPoints;
        bool Moved;
    } cases[] = {{16, true, 1419, 1420, false},
                 {16, true, 1420, 1420, true},
                 {16, true, 1420, 836, true},
                 {16, false, 1420, 1420, false},
                 {17, true, 1420, 1420, false}};
    for (const TCase &c : cases) {
        SetModel(c.Model);
        Calibrator->T80PowerTable.Clear();
        for (int i = 0; i < c.Items; ++i) {
            TT80PowerCalPoint item{};
            item.Frequency = i;
            Calibrator->T80PowerTable.Append(item);
        }
        Fill(*Calibrator->FactoryCalibr, c.CalPoints, 0);
        int calChanges = 0;
        // Set after Fill so that only changes made by the calibration are counted. It captures a
        // local of this loop pass and is therefore removed at the end of the pass.
        Calibrator->FactoryCalibr->OnChange = [&](void *) { ++calChanges; };
        EXPECT_TRUE(Calibrator->CalibrateRfLoVco(false, c.Rf));

        const TCalRange &points = *Calibrator->FactoryCalibr->GetCalRange();
        // Each limit takes two neighbouring items: 835 and 836 get the top of core 4 and that
        // value plus 1e-7, 888 and 889 the same for core 5.
        const double expected[] = {f4, f4 + 1e-7, f5, f5 + 1e-7};
        const int items[] = {835, 836, 888, 889};
        for (int k = 0; k < 4; ++k) {
            const int i = items[k];
            const double table = i < c.Items ? Calibrator->T80PowerTable[i].Frequency : -1;
            if (c.Moved) {
                EXPECT_EQ(table, expected[k]) << i;
                if (i < c.CalPoints) {
                    EXPECT_EQ(points.Point(i)->Frequency, expected[k]) << i;
                }
            } else if (i < c.Items) {
                EXPECT_EQ(table, double(i)) << i;
            }
        }
        EXPECT_EQ(points.Count(), c.CalPoints);
        EXPECT_EQ(calChanges, c.Moved ? 1 : 0);
        Calibrator->FactoryCalibr->OnChange = nullptr;
    }
}

// --- IF block ---

// A factory image directory at address 0 whose last stream ends so that
// the IF block lands at address.
void WriteDirectory(std::vector<std::uint8_t> &memory, int streams, std::int64_t firstOffset,
                    std::int64_t address)
{
    memory[0] = 0x55;
    std::int64_t offset = firstOffset;
    for (int k = 0; k < streams; ++k) {
        // The last size leaves room for four checksum bytes before the IF block. For two streams
        // from 53 and address 8192, the first covers 53 to 152 and the second gets 8192 - 4 - 153
        // = 8035 bytes, ending at 8188. No checksum is written, so a successful save does not
        // depend on one.
        const std::int64_t size =
            k == streams - 1 ? address - 4 - offset : 100; // each at least its minimum
        qToLittleEndian<std::uint32_t>(std::uint32_t(offset), memory.data() + 9 + 28 + 8 * k);
        qToLittleEndian<std::uint32_t>(std::uint32_t(size), memory.data() + 9 + 32 + 8 * k);
        offset += size;
    }
}

TEST_F(TVcoTest, IfBlockPlaceAndContents)
{
    Calibrator->IfCalFactor1 = {0.5, -0.25};
    Calibrator->IfCalFactor2 = {1.5, 2.0};
    // The first stream must begin right behind the directory: 37 + 2 * 8 = 53 for model 7, 37 + 3
    // * 8 = 61 for models 8 and 9. The block is 41 bytes long, so at 0xF7F97 it ends exactly at
    // 0xF7FC0, and one byte further on it is refused.
    struct TCase {
        int Model;
        std::int64_t FirstOffset;
        std::int64_t Address;
        bool Written;
    } cases[] = {
        {7, 53, 0x2000, true},   {8, 61, 0x3000, true},    {9, 61, 0xF7F97, true},
        {9, 61, 0xF7F98, false}, {7, 4149, 0x4000, false}, {8, 53, 0x2000, false},
        {4, 61, 0x2000, false},  {16, 61, 0x2000, false},
    };
    for (const TCase &c : cases) {
        SetModel(c.Model);
        Vco.Memory.assign(Vco.Memory.size(), 0xFF);
        WriteDirectory(Vco.Memory, c.Model == 7 ? 2 : 3, c.FirstOffset, c.Address);
        Log.clear();
        EXPECT_EQ(Calibrator->SaveIfCalibration(), c.Written) << c.Model << " " << c.Address;
        EXPECT_EQ(Count("Write"), c.Written ? 1 : 0);
        if (!c.Written)
            continue;
        const std::uint8_t *block = Vco.Memory.data() + c.Address;
        EXPECT_EQ(block[0], 0x55);
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(block + 1), 1);
        // Factor 2 first.
        EXPECT_EQ(qFromLittleEndian<double>(block + 5), 1.5);
        EXPECT_EQ(qFromLittleEndian<double>(block + 13), 2.0);
        EXPECT_EQ(qFromLittleEndian<double>(block + 21), 0.5);
        EXPECT_EQ(qFromLittleEndian<double>(block + 29), -0.25);
        EXPECT_EQ(qFromLittleEndian<std::uint32_t>(block + 37), std::uint32_t(crc32(0, block, 37)));
        // The identity block is never touched.
        EXPECT_EQ(Vco.Memory[0xF7FC0], 0xFF);
    }
}

TEST_F(TVcoTest, IfBlockRefusals)
{
    SetModel(8);
    WriteDirectory(Vco.Memory, 3, 61, 0x2000);
    // An imaginary part of 1e-13 counts as zero, so factor 1 is missing although factor 2 is set,
    // and nothing is written.
    Calibrator->IfCalFactor1 = {0, 1e-13};
    Calibrator->IfCalFactor2 = {1, 1};
    EXPECT_FALSE(Calibrator->HasIfCalibration(false));
    EXPECT_FALSE(Calibrator->SaveIfCalibration());
    EXPECT_EQ(Count("Write"), 0);

    Calibrator->IfCalFactor1 = {1, 0};
    EXPECT_TRUE(Calibrator->HasIfCalibration(false));
    // With true the answer does not follow the factors: it is false on model 8 with both set, and
    // at the end true on model 4 with factor 1 zero.
    EXPECT_FALSE(Calibrator->HasIfCalibration(true));
    // A write that does not read back is no success.
    Vco.CorruptWrites = true;
    EXPECT_FALSE(Calibrator->SaveIfCalibration());
    EXPECT_EQ(Count("Write"), 1);
    Vco.CorruptWrites = false;
    Vco.Connected = false;
    EXPECT_FALSE(Calibrator->SaveIfCalibration());

    SetModel(4);
    Calibrator->IfCalFactor1 = {};
    EXPECT_TRUE(Calibrator->HasIfCalibration(true));
}

// --- Peak fit ---

TEST(PeakFit, IndexOfMaximumTakesTheFirst)
{
    EXPECT_EQ(TCalibrator::IndexOfMaximum({1, 3, 3, 2}), 1);
    EXPECT_EQ(TCalibrator::IndexOfMaximum({-5}), 0);
}

TEST(PeakFit, VertexOfTheParabolaInTheWindow)
{
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i <= 6; ++i) {
        x.push_back(0.5 * i);
        y.push_back(5 - (x.back() - 1.25) * (x.back() - 1.25));
    }
    EXPECT_NEAR(TCalibrator::RegressPeakPosition(x, y), 1.25, 1e-12);

    // 100 points, an exact parabola inside the window and values far off
    // outside it: only the window counts.
    const struct {
        int Peak;
        double Vertex;
        // Lo belongs to the window, Hi does not. With the peak at 2 the window is cut off at the
        // first point and holds 0 to 32; with the peak at 98 it is cut off at the last and holds
        // 68 to 99.
        int Lo, Hi;
    } cases[] = {{2, 2.3, 0, 33}, {98, 97.8, 68, 100}};
    for (const auto &c : cases) {
        x.assign(100, 0);
        y.assign(100, 0);
        for (int i = 0; i < 100; ++i) {
            x[std::size_t(i)] = i;
            const double d = i - c.Vertex;
            y[std::size_t(i)] = i >= c.Lo && i < c.Hi ? 1000 - d * d : -1e6 * (i % 3);
        }
        ASSERT_EQ(TCalibrator::IndexOfMaximum(y), c.Peak);
        EXPECT_NEAR(TCalibrator::RegressPeakPosition(x, y), c.Vertex, 1e-6) << c.Peak;
    }
}

// Where no vertex is computed, the abscissa of the highest sample is returned: 2 for the value 5,
// and 4 at the end of the line. Empty input and lists of unequal length give NaN instead.
TEST(PeakFit, WithoutAVertex)
{
    // Three samples; a line (c = 0); one abscissa (D = 0).
    EXPECT_EQ(TCalibrator::RegressPeakPosition({1, 2, 3}, {0, 5, 1}), 2);
    EXPECT_EQ(TCalibrator::RegressPeakPosition({1, 2, 3, 4}, {1, 2, 3, 4}), 4);
    EXPECT_EQ(TCalibrator::RegressPeakPosition({7, 7, 7, 7, 7}, {0, 1, 0, 0, 0}), 7);
    EXPECT_TRUE(std::isnan(TCalibrator::RegressPeakPosition({}, {})));
    EXPECT_TRUE(std::isnan(TCalibrator::RegressPeakPosition({1, 2}, {1})));
}

} // namespace
