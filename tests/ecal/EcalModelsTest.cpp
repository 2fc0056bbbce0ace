/*
 * Checks the lookups keyed by model code and the decoding of module headers and hardware ids. Each
 * test calls free functions on plain values, so no device or fixture is involved. Failure comes in
 * two styles that callers must tell apart: an unknown model code gives an empty name, while a
 * connector number out of range raises EAbort.
 */
#include "EcalModels.h"
#include "Ecalbase.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EcalModels, MemoryRegionsFollowTheModelTable)
{
    std::uint32_t size = 0;
    EXPECT_EQ(ModelMemoryRegion(4, 0, size), 128u);
    EXPECT_EQ(size, 1500000u - 128u);
    EXPECT_EQ(ModelMemoryRegion(4, 1, size), 0x200000u);
    EXPECT_EQ(size, 0x9554Cu);
    // The sets from 1 on lie back to back, so set n starts (n - 1) set sizes after set 1; set 3 is
    // two sizes further on.
    EXPECT_EQ(ModelMemoryRegion(4, 3, size), 0x200000u + 2 * 0x9554Cu);
    EXPECT_LE(0x200000u + 3 * 0x9554Cu, ModelMemorySize(4));
    EXPECT_EQ(ModelMemoryRegion(4, 4, size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ModelMemoryRegion(23, 1, size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ModelMemoryRegion(17, 2, size), 0xE0000u + 0x55554u);
}

TEST(EcalModels, ModelFunctionsAndUnknownCodes)
{
    EXPECT_EQ(ModelName(12), "QK315.2");
    EXPECT_EQ(ModelName(23), "");
    EXPECT_EQ(ModelName(-1), "");
    EXPECT_EQ(ModelPortCount(23), 4);
    EXPECT_EQ(ModelPortCount(9), 4);
    EXPECT_EQ(ModelPortCount(22), 2);
    EXPECT_EQ(ModelStandardCount(1), 5);
    EXPECT_EQ(ModelStandardCount(3), 4);
    // Standard numbers can have gaps: this model counts four, yet has number 4 and lacks 3, so the
    // count is no upper limit for the numbers.
    EXPECT_TRUE(ModelHasStandard(3, 4));
    EXPECT_FALSE(ModelHasStandard(3, 3));
    EXPECT_FALSE(ModelHasStandard(3, 5));
    EXPECT_EQ(ModelSettleTime(5), 2000);
    EXPECT_EQ(ModelSettleTime(9), 500);
    EXPECT_EQ(ModelInfoAddress(16), 800000u);
    EXPECT_EQ(ModelInfoAddress(30), 0u);
    EXPECT_EQ(ModelZ0(20), 75.0);
}

TEST(EcalModels, ConnectorNames)
{
    EXPECT_EQ(ConnectorName(0), "Type-N50 -M-");
    EXPECT_EQ(ConnectorName(12), "APC-7");
    for (int bad : {-1, 13})
        try {
            ConnectorName(bad);
            ADD_FAILURE() << bad;
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
            EXPECT_EQ(e.Message(), "Parameter error");
        }
}

TEST(EcalModels, SetFrequencies)
{
    TCharacterizationHeader h;
    h.Kind = 1;
    h.Start = 1e6;
    h.Stop = 3e9;
    h.SubBandCount = 3;
    h.SubBands[0].Start = 5;
    EXPECT_EQ(CharStartFrequency(h), 1e6);
    EXPECT_EQ(CharStopFrequency(h), 3e9);
    h.Kind = 2;
    // With Kind 2 the sub-bands supply the range, and a count of 0 or 6 gives 0 for both ends.
    for (int count : {0, 6}) {
        h.SubBandCount = std::int16_t(count);
        EXPECT_EQ(CharStartFrequency(h), 0);
        EXPECT_EQ(CharStopFrequency(h), 0);
    }
    h.SubBandCount = 2;
    h.SubBands[0].Start = 2e6;
    h.SubBands[1].Stop = 7e9;
    // This band lies past the count of 2, so the stop comes from band 1: 7e9, not 9e9.
    h.SubBands[2].Stop = 9e9;
    EXPECT_EQ(CharStartFrequency(h), 2e6);
    EXPECT_EQ(CharStopFrequency(h), 7e9);
    h.Kind = 1;
    h.Stop = 8e9;
    // The cap depends on model and set: 8e9 becomes 6.5e9 for set 0 of model 12, but set 1 keeps
    // the stored value.
    EXPECT_EQ(GetStopFrequency(h, 12, 0), 6.5e9);
    EXPECT_EQ(GetStopFrequency(h, 12, 1), 8e9);
    EXPECT_EQ(GetStopFrequency(h, 13, 0), 4.8e9);
    EXPECT_EQ(GetStopFrequency(h, 10, 0), 8e9);
}

TEST(EcalModels, SerialNeedsEightLettersOrDigits)
{
    struct Case {
        const char *Field;
        const char *Serial;
    } cases[] = {{"AB12cd90", "AB12cd90"},
                 {"AB12 d90", "00000000"},
                 {"AB1\0cd90", "00000000"},
                 {"AB12-d90", "00000000"}};
    for (const Case &c : cases) {
        std::uint8_t bytes[ModuleHeaderSize] = {};
        // Copies a fixed eight bytes because one case holds a zero byte, where a string copy would
        // stop.
        std::memcpy(bytes + 64, c.Field, 8);
        bytes[72] = 17;
        const TModuleHeader header = DecodeModuleHeader(bytes);
        EXPECT_EQ(header.Serial, c.Serial) << c.Serial;
        EXPECT_EQ(header.ModelCode, 17);
    }
}

TEST(EcalModels, HardwareIdRule)
{
    struct Case {
        const char *Id;
        bool Match;
        std::uint16_t Revision;
    } cases[] = {{"USB\\VID_2226&PID_800C&REV_0105", true, 0x0105},
                 {"vid_2226&pid_000c&rev_0200", true, 0x0200},
                 {"VID_2226&PID_000D&REV_0105", false, 0},
                 {"VID_2226&PID_000C", false, 0},
                 {"VID_2227&PID_000C&REV_0100", false, 0},
                 {"VID_2226&PID_000C&REV_01", false, 0}};
    for (const Case &c : cases) {
        // The revision is compared only after a match; its value after a failed match is left
        // open.
        std::uint16_t revision = 0;
        EXPECT_EQ(MatchModuleHardwareId(c.Id, revision), c.Match) << c.Id;
        if (c.Match) {
            EXPECT_EQ(revision, c.Revision) << c.Id;
        }
    }
}
