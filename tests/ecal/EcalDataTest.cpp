/*
 * Checks how a module's stored characterization turns into calibration kit data. The first tests
 * call the decoding functions directly: block bytes to complex values, port and code to block
 * number, set header to frequency list. The fixture tests then connect a faked module, read it
 * through Cal and compare the kit slots with ValueOf(block, point). They set the user channel and
 * connect before reading, because the range test weighs that channel against the set's header.
 */
#include "DeviceLimits.h"
#include "ProcedureFixture.h"

#include <gtest/gtest.h>

namespace
{

// Builds a one-block image and cuts out what the decoder gets. Set 0 begins at byte 128 and its
// header takes 302 bytes, so block 0 starts at 430. The slice holds 4 bytes for the two bounds and
// 6 for each point's two 24-bit codes, 34 bytes for five points; the CRC behind it is left out.
std::vector<std::uint8_t>
BlockBytes(std::int16_t lower, std::int16_t upper,
           const std::vector<std::pair<std::int32_t, std::int32_t>> &codes)
{
    TModuleImage image(0);
    image.RawBlock(0, codes.size(), 0, lower, upper, codes);
    const std::uint32_t a = 128 + 302;
    return {image.Bytes.begin() + a, image.Bytes.begin() + a + 6 * codes.size() + 4};
}

TEST(EcalDecodeTest, BlockCodesFollowTheirBounds)
{
    // -100 dB to +20 dB: middle -40 dB, 120 dB over 2^24 - 1 steps.
    const std::vector<std::pair<std::int32_t, std::int32_t>> codes = {
        {0, 0}, {8388607, 8388607}, {-8388608, -8388608}, {-4194304, 4194304}, {1, -1}};
    // The bounds are hundredths of a decibel: -10000 is -100 dB and 2000 is +20 dB.
    const auto bytes = BlockBytes(-10000, 2000, codes);
    TSxData data;
    TECal::DecodeStandardBlock(bytes.data(), codes.size(), data);
    ASSERT_EQ(data.size(), codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const double level = codes[k].first * 120.0 / 16777215.0 - 40.0;
        const double phase = codes[k].second * M_PI / 8388607.0;
        const double magnitude = std::pow(10.0, level / 20.0);
        EXPECT_NEAR(data[k].Re, magnitude * std::cos(phase), 1e-15 + 1e-13 * magnitude) << k;
        EXPECT_NEAR(data[k].Im, magnitude * std::sin(phase), 1e-15 + 1e-13 * magnitude) << k;
    }
    // Code 2^23 - 1 is half a step below +20 dB, and a phase of exactly pi.
    EXPECT_NEAR(20 * std::log10(ComplexAbs(data[1])), 20.0 - 60.0 / 16777215.0, 1e-9);
    EXPECT_NEAR(ComplexArg(data[1]), M_PI, 1e-12);
    // Equal bounds: every code gives that level.
    const auto flat = BlockBytes(-300, -300, {{8388607, 0}, {-8388608, 0}});
    TECal::DecodeStandardBlock(flat.data(), 2, data);
    EXPECT_NEAR(data[0].Re, std::pow(10.0, -3.0 / 20), 1e-15);
    EXPECT_NEAR(data[1].Re, std::pow(10.0, -3.0 / 20), 1e-15);
}

TEST(EcalDecodeTest, LevelsAreClampedAtTheEndsOfTheDoubleRange)
{
    // -6160 dB is 1e-308 and +6160 dB is 1e308, close to the ends of the normal doubles. Below
    // that the result is zero; above it stays at 1e308 instead of becoming infinite.
    EXPECT_EQ(PolarFromLevel(-6160.1, 1.0).Re, 0.0);
    EXPECT_EQ(PolarFromLevel(6160.0, 0.0).Re, 1e308);
    EXPECT_EQ(PolarFromLevel(1e9, 0.0).Re, 1e308);
    EXPECT_NEAR(PolarFromLevel(-6159.8, 0.0).Re, 1e-308 * std::pow(10.0, 0.01), 1e-310);
    EXPECT_NEAR(PolarFromLevel(0.0, M_PI / 2).Im, 1.0, 1e-15);
}

TEST(EcalDecodeTest, BlockNumbersByModel)
{
    // PortBit has one bit per module port, 1 for A up to 8 for D; Code counts short, open, load,
    // second load, second open from 0. On the 2-port model the first six blocks go by 2 * code +
    // port, so B's load is 2 * 2 + 1 = 5. On 4-port models a port's blocks lie together: C's open
    // is 2 * 5 + 1 = 11. Without a second load, model 8's second open moves up to offset 3.
    struct Case {
        int Model, PortBit, Code, Block;
    } cases[] = {// 2-port, both extra standards (model 1).
                 {1, 1, 0, 0},
                 {1, 2, 0, 1},
                 {1, 1, 1, 2},
                 {1, 2, 2, 5},
                 {1, 1, 3, 14},
                 {1, 2, 4, 17},
                 // Models without them, ports the model lacks, codes and bits that are no standard.
                 {0, 1, 3, -1},
                 {0, 1, 4, -1},
                 {0, 4, 0, -1},
                 {1, 3, 0, -1},
                 {1, 1, 5, -1},
                 {1, 0, 0, -1},
                 // 4-port: five blocks a port, no second load (models 8 and 9).
                 {8, 8, 0, 15},
                 {8, 4, 1, 11},
                 {8, 2, 2, 7},
                 {8, 1, 4, 3},
                 {8, 1, 3, -1},
                 {9, 1, 4, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(TECal::OnePortBlockIndex(c.Model, c.PortBit, c.Code), c.Block)
            << c.Model << " " << c.PortBit << " " << c.Code;
    // A thru is chosen by one pair bit from 0x10 upward and takes four blocks. On model 9 the
    // thrus follow 4 * 5 = 20 port blocks, and 0x200 is pair 5, so 20 + 5 * 4 = 40. Two bits at
    // once, as in 0x30, name no pair.
    EXPECT_EQ(TECal::ThruBlockIndex(1, 0x10), 6);
    EXPECT_EQ(TECal::ThruBlockIndex(1, 0x20), -1);
    EXPECT_EQ(TECal::ThruBlockIndex(9, 0x10), 20);
    EXPECT_EQ(TECal::ThruBlockIndex(9, 0x200), 40);
    EXPECT_EQ(TECal::ThruBlockIndex(9, 0x30), -1);
    // Check blocks follow the thrus: 6 + 4 = 10 with one pair, 20 + 6 * 4 = 44 with six.
    EXPECT_EQ(TECal::CheckBlockBase(1), 10);
    EXPECT_EQ(TECal::CheckBlockBase(9), 44);
    // Pairs of zero-based ports count 01, 02, 03, 12, 13, 23, and the order of the two arguments
    // does not matter.
    EXPECT_EQ(TECal::PairIndex(3, 1), 4);
    EXPECT_EQ(TECal::PairIndex(2, 3), 5);
}

TEST(EcalDecodeTest, FrequencyListsFromSetHeaders)
{
    TCharacterizationHeader h;
    h.Kind = 1;
    h.Start = 1e9;
    h.Stop = 2e9;
    h.Points = 5;
    std::vector<double> list{42};
    ASSERT_TRUE(TECal::BuildFrequencyList(h, list, 0x2AAAA));
    EXPECT_EQ(list, (std::vector<double>{1e9, 1.25e9, 1.5e9, 1.75e9, 2e9}));

    // Sub-bands sharing their boundary give it twice.
    h.Kind = 2;
    h.SubBandCount = 2;
    h.SubBands[0] = {3, 1e6, 3e6};
    h.SubBands[1] = {2, 3e6, 5e6};
    ASSERT_TRUE(TECal::BuildFrequencyList(h, list, 0x2AAAA));
    EXPECT_EQ(list, (std::vector<double>{1e6, 2e6, 3e6, 3e6, 5e6}));

    // Refused, with the list empty: another kind, a band of one point,
    // a frequency that is not finite, more points than one block of the
    // set's memory holds.
    auto refused = [&](TCharacterizationHeader header, std::uint64_t region = 0x2AAAA) {
        // A leftover entry is planted first, so an empty list afterwards proves that the refusal
        // cleared it.
        list = {1};
        const bool built = TECal::BuildFrequencyList(header, list, region);
        return !built && list.empty();
    };
    TCharacterizationHeader other = h;
    other.Kind = 3;
    EXPECT_TRUE(refused(other));
    TCharacterizationHeader onePointBand = h;
    onePointBand.SubBands[1].Points = 1;
    EXPECT_TRUE(refused(onePointBand));
    TCharacterizationHeader noBands = h;
    noBands.SubBandCount = 6;
    EXPECT_TRUE(refused(noBands));
    TCharacterizationHeader one;
    one.Kind = 1;
    one.Start = one.Stop = 1e9;
    one.Points = 1;
    EXPECT_TRUE(refused(one));
    TCharacterizationHeader nan = one;
    nan.Points = 3;
    nan.Stop = std::nan("");
    EXPECT_TRUE(refused(nan));
    TCharacterizationHeader overflow = nan;
    // Both ends are finite, but their distance of 2e308 exceeds the largest double, about 1.8e308.
    overflow.Start = -1e308;
    overflow.Stop = 1e308;
    EXPECT_TRUE(refused(overflow));
    TCharacterizationHeader huge = one;
    huge.Points = 0x7FFFFFFF;
    EXPECT_TRUE(refused(huge));
    // One block of n points needs 302 + 6n + 8 bytes.
    TCharacterizationHeader fits = one;
    // 1000 points need 302 + 6000 + 8 = 6310 bytes: one byte less is refused, the exact size
    // accepted. Start equals stop here, so a zero span is allowed with several points.
    fits.Points = 1000;
    EXPECT_TRUE(refused(fits, 302 + 6008 - 1));
    EXPECT_TRUE(TECal::BuildFrequencyList(fits, list, 302 + 6008));
}

using EcalDataTest = EcalProcedureTest;

TEST_F(EcalDataTest, OnePortStandardsFillTheKitSlots)
{
    UserChannel(11, 100, 1100);
    ConnectWithSet(1, 0, 50e6, 2e9, 9, 20);
    ASSERT_TRUE(Cal->ReadModuleData(0, 0));
    TCalKit *kit = CalKitsModule->Kits->ModuleKit;
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->Name, "QK902T NoQM123456");
    EXPECT_EQ(CalKitsModule->Kits->ActiveKit(), kit);
    // Module port A: short, open, load, second load, second open in blocks
    // 0, 2, 4, 14, 16, into kit slots 0, 1, 2, 5, 4.
    const int blocks[5] = {0, 2, 4, 14, 16}, kitSlots[5] = {0, 1, 2, 5, 4};
    for (int c = 0; c < 5; ++c) {
        const TFixtParam &data = kit->Std(kitSlots[c])->Data;
        ASSERT_EQ(data.ValidCount(), 9) << c;
        EXPECT_EQ(kit->Std(kitSlots[c])->StdType, stData);
        EXPECT_EQ(kit->Std(kitSlots[c])->OffsetZ0, 50.0);
        for (int k = 0; k < 9; ++k)
            ExpectClose(data.S11[std::size_t(k)], ValueOf(blocks[c], k));
        EXPECT_NEAR(data.Frequencies[8], 2000.0, 1e-9);
    }
    EXPECT_EQ(kit->Std(3)->Data.ValidCount(), 0); // no thru with one port
    EXPECT_FALSE(Host.Visible);
}

TEST_F(EcalDataTest, ReversedTwoPortsGiveSecondPortDataAndAReversedThru)
{
    UserChannel(11, 100, 1100);
    ConnectWithSet(0, 0, 50e6, 2e9, 6, 12);
    // Module port A on analyzer port 2, B on analyzer port 1.
    Cal->SetPortPath(0, 1);
    Cal->SetPortPath(1, 0);
    ASSERT_TRUE(Cal->ReadModuleData(0, 1));
    TCalKit *kit = CalKitsModule->Kits->ModuleKit;
    ASSERT_NE(kit, nullptr);
    for (int k = 0; k < 6; ++k) {
        // B's short (block 1) is S11 data, A's short (block 0) S22 data.
        ExpectClose(kit->Std(0)->Data.S11[std::size_t(k)], ValueOf(1, k));
        ExpectClose(kit->Std(0)->Data.S22[std::size_t(k)], ValueOf(0, k));
        ExpectClose(kit->Std(2)->Data.S22[std::size_t(k)], ValueOf(4, k));
        // Thru blocks 6..9 reversed.
        ExpectClose(kit->Std(3)->Data.S11[std::size_t(k)], ValueOf(9, k));
        // The thru is stored from A to B as S11, S21, S12, S22 in blocks 6 to 9. Seen from the
        // other side both indices swap, so S21 comes from block 8, the stored S12.
        ExpectClose(kit->Std(3)->Data.S21[std::size_t(k)], ValueOf(8, k));
        ExpectClose(kit->Std(3)->Data.S12[std::size_t(k)], ValueOf(7, k));
        ExpectClose(kit->Std(3)->Data.S22[std::size_t(k)], ValueOf(6, k));
    }
}

TEST_F(EcalDataTest, OneAnalyzerPortOnAFourPortModuleReadsItsPortOnly)
{
    UserChannel(11, 100, 1100);
    auto m = ConnectWithSet(9, 1, 50e6, 2e9, 4, 20);
    // The first argument is the analyzer port, the second the module port: C has index 2.
    Cal->SetPortPath(0, 2);
    Look([&] { return m->ReadChunks.clear(), 0; });
    ASSERT_TRUE(Cal->ReadModuleData(0, 0));
    // Header, set header and three blocks of 6n + 4 bytes, each with its CRC (C's, 10..12).
    const auto chunks = Look([&] { return m->ReadChunks; });
    // Four points give 28 bytes of bounds and codes, and the CRC is not part of that read. More
    // than three such reads would mean that other ports or a thru were fetched too.
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), 6 * 4 + 4), 3);
    ExpectClose(CalKitsModule->Kits->ModuleKit->Std(2)->Data.S11[0], ValueOf(12, 0));
}

TEST_F(EcalDataTest, RangeTestAllowsOneHundredHertz)
{
    // With a channel from 100 to 900 MHz, a set that starts 100 Hz late or stops 100 Hz early
    // passes, and 1 Hz more does not. For model 13 the set number counts as well: set 0 is refused
    // at 4900 MHz although its header reaches 6 GHz, while set 1 is accepted.
    struct Case {
        int Model, Set;
        double Start, Stop; // set, Hz
        double First, Last; // channel, MHz
        bool Passes;
    } cases[] = {
        {0, 1, 100e6 + 100, 1e9, 100, 900, true},  {0, 1, 100e6 + 101, 1e9, 100, 900, false},
        {0, 1, 50e6, 900e6 - 100, 100, 900, true}, {0, 1, 50e6, 900e6 - 101, 100, 900, false},
        {13, 0, 50e6, 6e9, 100, 4700, true},       {13, 0, 50e6, 6e9, 100, 4900, false},
        {13, 1, 50e6, 6e9, 100, 4900, true},       {11, 0, 50e6, 8e9, 100, 5000, true},
    };
    ASSERT_GE(DeviceMaxFrequency(), 5000.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Model << " " << c.Start << " " << c.Last);
        UserChannel(5, c.First, c.Last);
        ConnectWithSet(c.Model, c.Set, c.Start, c.Stop, 3, 3);
        Host.Texts.clear();
        std::vector<double> list;
        Cal->ReadCheckData(0, list);
        const bool rangeError =
            Host.Texts.contains("Frequency Range Exceeds QKM Characterization Range");
        EXPECT_EQ(!rangeError, c.Passes);
        Layer.Unplug(Module);
        // This search notices that the module is gone, so the next case starts without a
        // connection.
        Cal->StartSearch();
    }
}

TEST_F(EcalDataTest, ADamagedBlockFailsTheWholeReading)
{
    UserChannel(11, 100, 1100);
    auto m = ConnectWithSet(1, 0, 50e6, 2e9, 9, 20);
    // One byte of block 14 (the second load) flipped.
    Look([&] { return m->Memory[128 + 302 + 14 * (6 * 9 + 8) + 7] ^= 1, 0; });
    EXPECT_FALSE(Cal->ReadModuleData(0, 0));
    EXPECT_EQ(Host.Texts.last(), "AutoCal Module Reading Error");
    EXPECT_TRUE(Host.Warning);
    ASSERT_FALSE(Timers.empty());
    EXPECT_EQ(Timers.back().first, 10000);
    // The closing temperature request is part of the reading.
    Look([&] { return m->Memory[128 + 302 + 14 * (6 * 9 + 8) + 7] ^= 1, 0; });
    Look([&] { return m->TemperatureFails = true, 0; });
    EXPECT_FALSE(Cal->ReadModuleData(0, 0));
    Look([&] { return m->TemperatureFails = false, 0; });
    EXPECT_TRUE(Cal->ReadModuleData(0, 0));
}

TEST_F(EcalDataTest, UnreadableThermalTablesLeaveTheDataUncompensated)
{
    UserChannel(11, 100, 1100);
    ConnectWithSet(0, 0, 50e6, 2e9, 9, 12);
    Cal->SetThermalCompensation(true); // the module has no information block
    ASSERT_TRUE(Cal->ReadModuleData(0, 0));
    // The stored values of block 2, A's open, arrive unchanged: failing to read the tables skips
    // the compensation, not the reading.
    ExpectClose(CalKitsModule->Kits->ModuleKit->Std(1)->Data.S11[3], ValueOf(2, 3));
    // A reading aborted by the remote-module test fails at its first block.
    Cal->AbortRequested = true;
    EXPECT_FALSE(Cal->ReadModuleData(0, 0));
}

TEST_F(EcalDataTest, CheckStateDataOfTheAssignedPort)
{
    UserChannel(11, 100, 1100);
    ConnectWithSet(1, 2, 50e6, 2e9, 9, 20);
    Cal->SetPortPath(0, 1);
    std::vector<double> list;
    ASSERT_TRUE(Cal->ReadCheckData(0, list));
    ASSERT_EQ(list.size(), 9u);
    // S(B,B) of a 2-port model: block 10 + 1 + 2.
    for (int k = 0; k < 9; ++k)
        ExpectClose(Cal->CheckData[1][1][std::size_t(k)], ValueOf(13, k));
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
}

TEST_F(EcalDataTest, ASetWithoutAUsableHeaderIsARangeError)
{
    UserChannel(11, 100, 1100);
    TModuleImage image(0);
    image.Header("QM123456");
    image.SetHeader(0, 50e6, 2e9, 9, 23.0);
    image.PutU16(128 + 198, 3); // neither one band nor sub-bands
    // The CRC is computed anew over the changed header, so that the kind is what gets refused and
    // not the checksum.
    image.Seal(128, CharacterizationHeaderSize);
    Connect(image);
    EXPECT_FALSE(Cal->ReadModuleData(0, 0));
    EXPECT_EQ(Host.Texts.last(), "Frequency Range Exceeds QKM Characterization Range");
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
}

} // namespace
