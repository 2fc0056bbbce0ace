/*
 * Pins down how numbers are read from text, stepped, rounded and written back, mostly through
 * tables of inputs and expected results. The parsing tests separate the strict reader, which
 * throws on bad text, from the list reader, which keeps what it read before the bad item. The
 * formatting tests compare whole strings, so blanks, signs and trailing points count.
 */
#include "Numbers.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(ParseFloat, AcceptsDecimalNumbersWithEitherSeparator)
{
    struct Case {
        const char *text;
        double value;
    };
    // A value too small for a double, such as 1e-400, is accepted as 0, whereas the overflowing
    // 1e999 in the next test throws.
    const Case cases[] = {
        {"1,25", 1.25}, {"1.25", 1.25}, {"-3e-3", -0.003}, {"+7", 7},     {" 42 ", 42}, {".5", 0.5},
        {"5.", 5},      {"1E3", 1000},  {"2,5e+2", 250},   {"1e-400", 0}, {"-0", -0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ParseFloat, RejectsEverythingElse)
{
    for (const char *text : {"", " ", "1.2.3", "1,2.3", "abc", "1e", "e5", ".", "-", "inf", "nan",
                             "0x10", "1 2", "12abc", "1e999", "--1", "\xd0\x96"})
        EXPECT_THROW(ParseFloat(QString::fromUtf8(text)), EConvertError) << text;
}

TEST(ParseNumberList, SplitsAtItsSeparatorsAndStopsAtTheFirstNonNumber)
{
    struct Case {
        const char *text;
        std::vector<double> numbers;
    };
    // The comma is a decimal separator here too, so it never splits items: "1,5 2,5" gives two
    // numbers, not four.
    const Case cases[] = {
        {"1 2;3|4", {1, 2, 3, 4}},
        {"1 2 abc 4", {1, 2}},
        {"", {}},
        {"1,5 2,5", {1.5, 2.5}},
        {"  7\t\t8:9!10\r\n11", {7, 8, 9, 10, 11}},
        {"1 \"2 3\" 4", {1}}, // a quoted part stays one item, which is no number
    };
    for (const Case &c : cases) {
        std::vector<double> list = {99}; // emptied first
        ParseNumberList(QString::fromUtf8(c.text), list);
        EXPECT_EQ(list, c.numbers) << c.text;
    }
}

TEST(StepValue, MovesByTheStepOrByATenthOfTheMagnitude)
{
    struct Case {
        double value;
        int n;
        double step;
        double expected;
    };
    // The grid is the larger of the step and a tenth of the value's power of ten. For 1234 that is
    // 100, so one step up gives 1334, which snaps to 1300; for 7 with step 5 it is 5, so 7 snaps
    // to 5.
    const Case cases[] = {
        {0.5, 1, 0.1, 0.6},    {1234, 1, 1, 1300},  {-1234, -1, 1, -1300},
        {1234, -2, 1, 1000},   {0.05, 1, 0.1, 0.2}, // small values move by the step itself
        {1e6, 3, 1000, 1.3e6}, {7, 0, 5, 5},        // no move still snaps to the grid
    };
    for (const Case &c : cases) {
        double v = c.value;
        StepValue(v, c.n, c.step);
        // The tolerance is relative above 1 and absolute below, since steps such as 0.1 have no
        // exact binary form.
        EXPECT_NEAR(v, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)))
            << c.value << " by " << c.n << " x " << c.step;
    }
}

TEST(RoundToDigits, RoundsToSignificantDigits)
{
    EXPECT_DOUBLE_EQ(RoundToDigits(3, 0.0123456), 0.0123);
    EXPECT_DOUBLE_EQ(RoundToDigits(3, -98765), -98800);
    EXPECT_EQ(RoundToDigits(3, 0), 0);
    EXPECT_EQ(RoundToDigits(3, 1e-48), 0);
    EXPECT_DOUBLE_EQ(RoundToDigits(5, 1.23456), 1.2346);
    // Rounding may carry into a new power of ten: 950 is 9.5 hundreds, which becomes 10 hundreds.
    EXPECT_DOUBLE_EQ(RoundToDigits(1, 950), 1000);
    EXPECT_TRUE(std::isnan(RoundToDigits(3, NAN)));
    // Digit counts from a damaged settings file must not break the arithmetic.
    EXPECT_EQ(RoundToDigits(1 << 30, 1.5), 1.5);
    EXPECT_EQ(RoundToDigits(-(1 << 30), 1.5), 0);
}

TEST(FormatDigits, KeepsSignPlaceDigitsAndUnit)
{
    struct Case {
        int n;
        const char *unit;
        double value;
        const char *text;
    };
    // A leading blank stands where the minus would go, so texts of either sign line up. The digit
    // count covers both sides of the point, including a lone zero before it: four digits turn
    // -12.3456 into "-12.35" but leave 0.000123456 only three decimals.
    const Case cases[] = {
        {5, "MHz", 1.23456, " 1.2346 MHz"},
        {4, "", -12.3456, "-12.35"},
        {3, "", 0, " 0.00"},
        {4, "", 0.000123456, " 0.000"}, // small values run out of room, as on screen
        {3, "dB", 123.4, " 123. dB"},
        // Wider integer parts than the digits allow are never cut.
        {4, "", 1234567, " 1235000"},
        {3, "Hz", -98765, "-98800 Hz"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDigits(c.n, QString::fromUtf8(c.unit), c.value), QString::fromUtf8(c.text))
            << c.value;
}

TEST(FormatComplexDigits, WritesRealAndImaginaryParts)
{
    // The sign of the imaginary part moves in front of the j, each part gets its own digit count,
    // and the unit appears once at the end.
    EXPECT_EQ(FormatComplexDigits(3, QString(), 1.5, -0.25), QStringLiteral(" 1.50 - j0.25"));
    EXPECT_EQ(FormatComplexDigits(3, QStringLiteral("Ohm"), -50, 12.345),
              QStringLiteral("-50.0 + j12.3 Ohm"));
    EXPECT_EQ(FormatComplexDigits(2, QString(), 0, 0), QStringLiteral(" 0.0 + j0.0"));
}

TEST(FloatToAnsiExp, ExponentFormWithTwoExponentDigits)
{
    // The count is of significant digits, so 9 gives eight decimals.
    EXPECT_EQ(FloatToAnsiExp(1.5, 9), QByteArray("1.50000000E+00"));
    EXPECT_EQ(FloatToAnsiExp(-0.000123456, 4), QByteArray("-1.235E-04"));
    EXPECT_EQ(FloatToAnsiExp(6.02e123, 3), QByteArray("6.02E+123"));
    EXPECT_EQ(FloatToAnsiExp(0, 2), QByteArray("0.0E+00"));
    EXPECT_EQ(FloatToAnsiExp(-2.5e-9, 9, ','), QByteArray("-2,50000000E-09"));
}

TEST(FormatFixed, IsLocaleFree)
{
    EXPECT_EQ(FormatFixed(-2.5, 3), QStringLiteral("-2.500"));
    EXPECT_EQ(FormatFixed(1e6, 0), QStringLiteral("1000000"));
}

TEST(FormatUpToDecimals, DropsTrailingZerosAndTheSignOfZero)
{
    struct TCase {
        double Value;
        int Decimals;
        const char *Text;
    };
    // Only zeros after the point are dropped, so 100 with no decimals stays "100". The sign goes
    // when rounding leaves nothing: -0.0001 to three decimals is "0".
    const TCase cases[] = {
        {10, 3, "10"},         {100, 0, "100"},   {0.659, 3, "0.659"},
        {1.23456, 3, "1.235"}, {-0.0001, 3, "0"}, {-12.5, 3, "-12.5"},
        {0.1 + 0.2, 6, "0.3"}, {2.5e-7, 6, "0"},  {1e6, 3, "1000000"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatUpToDecimals(c.Value, c.Decimals), QLatin1String(c.Text)) << c.Value;
    EXPECT_EQ(FormatUpToDecimals(std::nan(""), 3), QStringLiteral("NAN"));
    EXPECT_EQ(FormatUpToDecimals(-HUGE_VAL, 3), QStringLiteral("-INF"));
}
