/*
 * Checks how a calibration module's thermal tables correct measured S-parameters when the module
 * is warmer or colder than at characterization. The fixture builds a memory image, plugs it in as
 * a scripted USB device and sets its temperature bytes; the tests then call the calibrator, which
 * reads tables and temperature back through that device. Results are compared with an independent
 * numpy calculation, and refused calls must leave the data bitwise unchanged. The remaining tests
 * cover hostile grid counts, the last usable block address and the table reader's address
 * stepping.
 */
#include "FakeModule.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace
{

// Signed 16-bit codes spread over the table's bounds: with bounds -0.5 and 1.5, code 0 gives the
// midpoint 0.5 and -32768 gives about -0.500015.
const std::vector<std::int16_t> MagCodes = {-32768, -1000, 0, 20000, 32767};
const std::vector<std::int16_t> PhaseCodes = {100, -20000, 30000, 5, -7};
// The first and last points lie outside the 1 to 3 GHz grid and exercise clamping; 1.7 GHz falls
// 0.4 of the way from the 1.5 GHz node to the 2 GHz node.
const std::vector<double> Frequencies = {5e8, 1e9, 1.7e9, 2.25e9, 3e9, 4e9};
const TSxData Values = {{0.5, 0.2}, {-0.3, 0.9}, {0, 0}, {1e-3, -2e-3}, {-0.7, -0.1}, {0.9, 0}};

class EcalThermalTest : public ModuleFixture
{
protected:
    // Model 12 with a 5-point grid from 1 to 3 GHz and the tables of block 2.
    std::shared_ptr<TModuleState> ConnectWithTables(std::int32_t points = 5)
    {
        TModuleImage image(12);
        image.Header("QM123456");
        image.Info(1e9, 3e9, points);
        image.ThermalTables(2, 5, -50, 150, MagCodes, -300, 100, PhaseCodes);
        auto m = Connect(image);
        SetTemperature(m, 0x40, 30); // 30.25 degrees
        return m;
    }
    void SetTemperature(const std::shared_ptr<TModuleState> &m, std::uint8_t fraction,
                        std::uint8_t whole)
    {
        Look([&] {
            m->TemperatureBytes[0] = fraction;
            m->TemperatureBytes[1] = whole;
            return 0;
        });
    }
};

// The correction computed by numpy from the table layout: coefficients
// from the codes, linear interpolation clamped at the grid ends, level in dB
// and phase in degrees moved by coefficient times the temperature step.
TEST_F(EcalThermalTest, MatchesTheClosedForm)
{
    // The step is 30.25 - 22.5 = 7.75 degrees, so at 1 GHz the level moves by about -3.875 dB. A
    // zero input has a level of minus infinity, which np.where turns back into zero.
    const QString script = QStringLiteral(R"(
import numpy as np
mag = np.array([-32768, -1000, 0, 20000, 32767]) * (1.5 + 0.5) / 65535 + (-0.5 + 1.5) / 2
ph = np.array([100, -20000, 30000, 5, -7]) * (1.0 + 3.0) / 65535 + (-3.0 + 1.0) / 2
grid = np.linspace(1e9, 3e9, 5)
f = np.array([5e8, 1e9, 1.7e9, 2.25e9, 3e9, 4e9])
v = np.array([0.5+0.2j, -0.3+0.9j, 0, 1e-3-2e-3j, -0.7-0.1j, 0.9])
dT = 30.25 - 22.5
with np.errstate(divide='ignore'):
    level = 20 * np.log10(np.abs(v)) + np.interp(f, grid, mag) * dT
angle = np.degrees(np.angle(v)) + np.interp(f, grid, ph) * dT
out = np.where(np.isfinite(level), 10 ** (level / 20), 0) * np.exp(1j * np.radians(angle))
for z in out:
    print(repr(z.real), repr(z.imag))
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    // A missing interpreter and a failed numpy import both end here, skipping the test instead of
    // failing it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        GTEST_SKIP() << "numpy is not available: " << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);

    ConnectWithTables();
    TSxData data = Values;
    ASSERT_TRUE(Cal->ApplyThermalCompensation(2, Frequencies, 22.5, data));
    for (int i = 0; i < 6; ++i) {
        const QStringList v = lines[i].split(QLatin1Char(' '));
        EXPECT_NEAR(data[i].Re, v[0].toDouble(), 1e-12) << i;
        EXPECT_NEAR(data[i].Im, v[1].toDouble(), 1e-12) << i;
    }
    // Compared exactly, because the tolerance above would let a tiny nonzero residue through.
    EXPECT_EQ(data[2].Re, 0.0);
    EXPECT_EQ(data[2].Im, 0.0);
}

TEST_F(EcalThermalTest, EqualTemperaturesKeepTheData)
{
    auto m = ConnectWithTables();
    // 0x80 is 128/256, so the module reads 22.5 degrees, the same as the reference, and both
    // corrections vanish.
    SetTemperature(m, 0x80, 22);
    TSxData data = Values;
    ASSERT_TRUE(Cal->ApplyThermalCompensation(2, Frequencies, 22.5, data));
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_NEAR(data[i].Re, Values[i].Re, 1e-15) << i;
        EXPECT_NEAR(data[i].Im, Values[i].Im, 1e-15) << i;
    }
}

TEST_F(EcalThermalTest, FailuresLeaveTheDataAsItWas)
{
    auto m = ConnectWithTables();
    // Works on a fresh copy each time, so one case cannot hide damage done by another.
    auto refused = [&](int block, std::vector<double> frequencies = Frequencies) {
        TSxData data = Values;
        const bool done = Cal->ApplyThermalCompensation(block, frequencies, 22.5, data);
        EXPECT_EQ(0, std::memcmp(data.data(), Values.data(), Values.size() * sizeof(TComplex)));
        return !done;
    };
    // Two frequencies against six values: the lengths must agree.
    EXPECT_TRUE(refused(2, {1e9, 2e9}));
    EXPECT_TRUE(refused(1)); // no tables there: CRC fails
    Cal->AbortRequested = true;
    EXPECT_TRUE(refused(2));
    Cal->AbortRequested = false;
    // A damaged phase table.
    Look([&] { return m->Memory[400000 + 80 + 2 * 36 + 18 + 6] ^= 1, 0; });
    // The flipped bit is in the second phase code: block 2 starts 72 bytes in, its magnitude table
    // takes 18, and 4 bytes of bounds plus one code precede it. The magnitude table still passes
    // its CRC.
    EXPECT_TRUE(refused(2));
    Look([&] { return m->TemperatureFails = true, 0; });
    EXPECT_TRUE(refused(2));
}

TEST_F(EcalThermalTest, GridCountsFromTheModuleAreBounded)
{
    struct Case {
        std::int32_t Points;
        int Block;
    } cases[] = {{1, 0}, {0, 0}, {-5, 0}, {0x7FFFFFFF, 0}, {500000000, 0}, {5, 60000}, {5, -1}};
    for (const Case &c : cases) {
        TModuleImage image(12);
        image.Header("QM123456");
        image.Info(1e9, 3e9, c.Points);
        auto m = Connect(image);
        // Forgets the reads made so far, so the count below covers only the compensation call.
        Look([&] { return m->ReadChunks.clear(), 0; });
        TSxData data = Values;
        EXPECT_FALSE(Cal->ApplyThermalCompensation(c.Block, Frequencies, 22.5, data)) << c.Points;
        // Only the information block was read, nothing sized from the count.
        EXPECT_LE(Look([&] { return m->ReadChunks.size(); }), 2u) << c.Points;
        Layer.Unplug(Module);
        Cal->StartSearch();
    }
    // The last block whose tables end right at user set 1 is still read.
    TInfoBlock info{1e9, 3e9, 5};
    std::uint32_t address = 0;
    // This gives block 18012, at 1048512 and ending at 1048548, below 0x100000 = 1048576; one more
    // block would end at 1048584.
    const int last = (0x100000 - 400000 - 80) / 36 - 1;
    EXPECT_TRUE(ThermalTablesAddress(12, info, last, address));
    EXPECT_EQ(address, 400000u + 80 + std::uint32_t(last) * 36);
    EXPECT_FALSE(ThermalTablesAddress(12, info, last + 1, address));
}

TEST_F(EcalThermalTest, ThermalTableReaderAdvancesPastBothTables)
{
    ConnectWithTables();
    // Block 2 starts at 400152; two tables of 18 bytes each bring the address to 400188.
    std::uint32_t address = 400000 + 80 + 2 * 36;
    std::vector<double> magnitude, phase;
    ASSERT_TRUE(Cal->ReadThermalTable(address, 5, magnitude));
    ASSERT_TRUE(Cal->ReadThermalTable(address, 5, phase));
    EXPECT_EQ(address, 400000u + 80 + 3 * 36);
    ASSERT_EQ(magnitude.size(), 5u);
    EXPECT_NEAR(magnitude[0], -32768 * 2.0 / 65535 + 0.5, 1e-15);
    EXPECT_NEAR(phase[4], -7 * 4.0 / 65535 - 1.0, 1e-15);
}

} // namespace
