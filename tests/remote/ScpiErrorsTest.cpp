// Internal failure codes into error-queue numbers, texts and event bits.

#include "ScpiErrors.h"

#include <gtest/gtest.h>
#include <string>

// Checks two conversions of error codes. A table of internal codes goes through
// TranslateScpiError, which must give the queue number, the text and the event bit; codes without
// an entry of their own, such as 177 or 499, take the general error of their hundred, while 42 and
// 500 become an execution error. NormalizeScpiErrorCode is then checked on raw reported values.
TEST(ScpiErrors, TranslatesByTable)
{
    struct TCase {
        int Code;
        int Number;
        const char *Text;
        int Bit;
    };
    const TCase cases[] = {
        {130, -130, "Suffix eror", 0x20},
        {101, 101, "Unmatched quote", 0x20},
        {110, -110, "Command header error", 0x20},
        {177, -100, "Command error", 0x20},
        {212, -200, "Execution error", 0x10},
        {223, -200, "Execution error", 0x10},
        {500, -200, "Execution error", 0x10},
        {42, -200, "Execution error", 0x10},
        {207, 207, "Invalid trigger source specifier", 0x10},
        {222, -222, "Data out of range", 0x10},
        {311, -300, "Device-specific error", 0x08},
        {310, -310, "System error", 0x08},
        {302, 302, "Status reporting system error", 0x08},
        {404, 404, "Query truncated", 0x04},
        {410, -410, "Query INTERRUPTED", 0x04},
        {499, -400, "Query error", 0x04},
    };
    for (const TCase &c : cases) {
        const TScpiError e = TranslateScpiError(c.Code);
        EXPECT_EQ(e.Number, c.Number) << c.Code;
        EXPECT_EQ(std::string(e.Text), c.Text) << c.Code;
        EXPECT_EQ(e.EventBit, c.Bit) << c.Code;
    }
}

// The automation form lies 512 above the plain code: 713 - 512 = 201. With high bits set, the
// value is first cut to 713 and gives 201 too. The values 0, 99 and 5000 all become 200.
TEST(ScpiErrors, NormalizesReportedCodes)
{
    EXPECT_EQ(NormalizeScpiErrorCode(201), 201);
    EXPECT_EQ(NormalizeScpiErrorCode(713), 201);              // the automation form
    EXPECT_EQ(NormalizeScpiErrorCode(0x7FFF0000 | 713), 201); // only the low 16 bits count
    EXPECT_EQ(NormalizeScpiErrorCode(0), 200);
    EXPECT_EQ(NormalizeScpiErrorCode(99), 200);
    EXPECT_EQ(NormalizeScpiErrorCode(5000), 200);
}
