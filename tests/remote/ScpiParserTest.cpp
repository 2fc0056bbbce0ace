// The parser: header matching with short and long forms, optional parts and
// suffixes, the header prefix of relative commands, and the decoding of
// numbers, units, booleans, choices, strings and lists.

#include "ScpiParser.h"
#include "ScpiErrors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{

// Feeds command texts to ScpiParseNextCommand and checks the result code, the table row chosen and
// the decoded parameters. Parse runs one command and keeps the outcome in a TParsed; the tests
// then pass its parameters to the typed readers, such as ScpiGetUnsigned or ScpiGetBoolean, which
// have result codes of their own. Code 0 means success, so a text can parse and still fail in a
// reader. Only the prefix test calls the parser repeatedly over one message, because there the
// state and the cursor must carry over from command to command.
struct TParsed {
    int Code = -1;
    std::string Pattern;
    TScpiCommand Command;
};

// Parses only the first command of the source. Without a state from the caller each call starts
// with a fresh one, so no header prefix leaks from one case to the next.
TParsed Parse(const std::string &source, TScpiParserState *state = nullptr, bool first = true)
{
    // Parsed values point into the text: keep every text for the test run.
    static std::deque<std::string> texts;
    // A deque leaves its existing elements in place when it grows at the end. A vector would move
    // them, and the Text pointers of earlier results could then dangle.
    texts.push_back(source);
    const std::string &text = texts.back();
    TScpiParserState own;
    TParsed out;
    const char *cursor = text.data();
    out.Code = ScpiParseNextCommand(cursor, text.data() + text.size(), first, state ? *state : own,
                                    out.Command);
    // The row is looked up only after a success; on an error Pattern stays empty.
    if (out.Code == 0)
        out.Pattern = ScpiRows[out.Command.Row].Pattern;
    return out;
}

// Reads a parameter as a number in the base unit of its command. The caller must have checked the
// code first, as nothing is checked here.
double Number(const TParsed &p, int i = 0)
{
    return GetNumberParameter(p.Command.Params[i]);
}

} // namespace

TEST(ScpiParser, SameValueInEveryWrittenForm)
{
    // All five texts mean 1e9 Hz on channel 1: case does not matter, a missing suffix counts as 1,
    // a leading colon is allowed, and blanks may even split the unit.
    for (const char *text :
         {"SENS:FREQ:STAR 1 GHz", "sense1:frequency:start 1e9", "SENS1:FREQ:STAR 1000MHZ",
          ":SENSe:FREQuency:STARt 1000000000", "SENS:FREQ:STAR 1 G H z"}) {
        const TParsed p = Parse(text);
        ASSERT_EQ(p.Code, 0) << text;
        EXPECT_EQ(p.Pattern, "SENSe#:FREQuency:STARt") << text;
        EXPECT_EQ(Number(p), 1e9) << text;
    }
}

TEST(ScpiParser, ErrorCodesOfTheParser)
{
    struct TCase {
        const char *Text;
        int Code;
    };
    // The codes tell the failures apart: 101 an open quote, 102 unbalanced brackets, 103 a list
    // element that is not a whole number from 0 to 255, 104 a malformed value, 106 a number too
    // large, 107 a wrong unit, 108 a parameter too many, 109 one missing, 110 an unknown header or
    // a suffix out of range such as 0 or 100.
    const TCase cases[] = {
        {"SENS:FREQU:STAR 1e9", 110},  // neither short nor long form
        {"SENS:FREQ:STAR 1 dB", 107},  // a unit of another kind
        {"SENS:FREQ:STAR 1 XYZ", 107}, // no such unit
        {"SENS:FREQ:STAR", 109},
        {"SENS:FREQ:STAR? 1", 108},
        {"CALC0:MARK:X?", 110},
        {"CALC100:MARK:X?", 110},
        {"CALC99999999999:MARK:X?", 110},
        {"*ESE 1e50", 106},
        {"*ESE 1e", 104},
        {"*ESE -", 104},
        {"*ESE #H", 104},
        {"*ESE #HFFFFFFFFFFFFFFFFF", 106},
        {"*ESE 1e99999999999", 106},
        {"OUTP MAYBE", 104},
        {"FORM:DATA FOO", 104},
        {"CALC:LIM:DATA 1,2,", 104},
        {"CALC:LIM:DATA 1:2:3", 104},
        {"SYST:CORR:POW 1,(1,256)", 103},
        {"SYST:CORR:POW 1,(1.5)", 103},
        {"SYST:CORR:POW 1,(-1)", 103},
        {"MMEM:LOAD 'abc", 101},
        {"MMEM:LOAD 'abc'x", 104},
        {"CALC:LIM:DATA (1,2", 102},
        {"*ESE 1)", 102},
        {"*ESE 1 E 3", 104},
        {"NOSUCH:THING", 110},
        {"*ESE", 109},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Parse(c.Text).Code, c.Code) << c.Text;
}

TEST(ScpiParser, ChoicesFallBackToNumbersAndUnits)
{
    TParsed p = Parse("SENS:FREQ:STAR MAX");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(p.Command.Params[0].Kind, KindChoice);
    // MAX and MIN read as plus and minus 1e100, so code that takes the number must expect these
    // values as well as real settings.
    EXPECT_EQ(Number(p), 1e100);
    EXPECT_EQ(Number(Parse("SENS:FREQ:STAR minimum")), -1e100);
    // Powers are converted to dBm: 1 mW is 0 dBm, and -20 dBW is -20 + 30 = 10 dBm. Zero watts has
    // no logarithm and reads as -1e100. A bare number is taken as it stands.
    EXPECT_NEAR(Number(Parse("SOUR:POW 1 mW")), 0.0, 1e-12);
    EXPECT_EQ(Number(Parse("SOUR:POW 0 W")), -1e100);
    EXPECT_NEAR(Number(Parse("SOUR:POW -20 DBW")), 10.0, 1e-12);
    EXPECT_EQ(Number(Parse("SOUR:POW -5")), -5.0);

    p = Parse("FORM:DATA real32");
    ASSERT_EQ(p.Code, 0);
    std::string text;
    // The choice comes back in the spelling of the table, not as the client typed it.
    ASSERT_EQ(ScpiGetChoiceText(p.Command.Params[0], text, 999), 0);
    EXPECT_EQ(text, "REAL32");
    p = Parse("CALC:FORM MLOGarithmic");
    // Starting from -1 shows that the reader really stores the 0 expected below.
    int index = -1;
    ASSERT_EQ(ScpiGetChoiceIndex(p.Command.Params[0], index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Parse("CALC:FORM MLOGA").Code, 104); // a long form begun must be completed
}

TEST(ScpiParser, SuffixesSelectTheSameRow)
{
    // SEL is an optional part without a suffix, so it takes no place in Suffixes: entry 0 belongs
    // to CALC and entry 1 to MARK, whether or not SEL is written.
    const TParsed a = Parse("CALC:MARK:X?");
    const TParsed b = Parse("CALC1:SEL:MARK1:X?");
    const TParsed c = Parse("calc3:selected:mark12:x?");
    ASSERT_EQ(a.Code, 0);
    ASSERT_EQ(b.Code, 0);
    ASSERT_EQ(c.Code, 0);
    EXPECT_EQ(a.Command.Row, b.Command.Row);
    EXPECT_EQ(a.Command.Row, c.Command.Row);
    EXPECT_EQ(a.Command.Suffixes[0], 1u);
    EXPECT_EQ(a.Command.Suffixes[1], 1u);
    EXPECT_EQ(c.Command.Suffixes[0], 3u);
    EXPECT_EQ(c.Command.Suffixes[1], 12u);
}

TEST(ScpiParser, NumbersAndIntegers)
{
    // Hexadecimal, binary, octal and decimal forms all give 31, for example #Q37 = 3 * 8 + 7. The
    // last text shows that a fraction is cut off, not rounded.
    for (const char *text : {"*ESE #H1F", "*ESE #B11111", "*ESE #Q37", "*ESE #h1f", "*ESE 31",
                             "*ESE 3.1E1", "*ESE 310e-1", "*ESE 31.9"}) {
        const TParsed p = Parse(text);
        ASSERT_EQ(p.Code, 0) << text;
        std::uint32_t v = 0;
        ASSERT_EQ(ScpiGetUnsigned(p.Command.Params[0], v), 0) << text;
        EXPECT_EQ(v, 31u) << text;
    }
    std::uint32_t u;
    std::int32_t i;
    EXPECT_EQ(ScpiGetUnsigned(Parse("*ESE 1.9").Command.Params[0], u), 0);
    EXPECT_EQ(u, 1u); // truncated
    // 5e9 parses, but exceeds the largest 32-bit unsigned value, 4294967295, so the error comes
    // from the reader. The signed case below fails just one above 2147483647.
    EXPECT_EQ(ScpiGetUnsigned(Parse("*ESE 5e9").Command.Params[0], u), 106);
    EXPECT_EQ(ScpiGetUnsigned(Parse("*ESE -1").Command.Params[0], u), 0);
    EXPECT_EQ(u, 1u); // the sign is not looked at
    EXPECT_EQ(ScpiGetInteger(Parse("*ESE -2147483647").Command.Params[0], i), 0);
    EXPECT_EQ(i, -2147483647);
    EXPECT_EQ(ScpiGetInteger(Parse("*ESE 2147483648").Command.Params[0], i), 106);
    // Digits beyond 64 bits raise the exponent; far-small values become 0.
    double d;
    ScpiNumberToDouble(Parse("*ESE 123456789012345678901234567890").Command.Params[0], d);
    EXPECT_EQ(d, 123456789012345678901234567890.0);
    ScpiNumberToDouble(Parse("*ESE 1e-50").Command.Params[0], d);
    EXPECT_EQ(d, 0.0);
    // A blank may stand before the E but not after it: "1 E 3" is error 104 in the table above.
    ScpiNumberToDouble(Parse("*ESE 1 E3").Command.Params[0], d);
    EXPECT_EQ(d, 1000.0);
}

TEST(ScpiParser, ConversionRoundsCorrectly)
{
    // Decimal texts with up to 17 significant digits, whose exponent stays
    // within the parser's range of +-43 after normalising, read exactly as
    // the correctly rounding reader does.
    std::mt19937_64 random(20261214);
    // The seed is fixed, so each run tries the same 20000 texts and a failure can be repeated.
    for (int n = 0; n < 20000; ++n) {
        const int digits = 1 + static_cast<int>(random() % 17);
        std::string mantissa;
        for (int k = 0; k < digits; ++k)
            mantissa += static_cast<char>('0' + random() % 10);
        // The point may fall before the first digit or after the last. With 17 digits all behind
        // it and exponent -20, the last digit stands for 1e-37, still inside the range of 43.
        const int point = static_cast<int>(random() % (digits + 1));
        const int exponent = static_cast<int>(random() % 41) - 20;
        std::string text = mantissa.substr(0, point) + "." + mantissa.substr(point) + "e" +
                           std::to_string(exponent);
        if (random() % 2)
            text = "-" + text;
        const TParsed p = Parse("*ESE " + text);
        ASSERT_EQ(p.Code, 0) << text;
        double got, want;
        ASSERT_EQ(ScpiNumberToDouble(p.Command.Params[0], got), 0);
        std::from_chars(text.data(), text.data() + text.size(), want);
        // The comparison is exact on purpose: a result one bit off is a failure.
        ASSERT_EQ(got, want) << text;
    }
}

TEST(ScpiParser, Booleans)
{
    struct TCase {
        const char *Text;
        bool Value;
    };
    // A number counts as true when its magnitude is at least one half, so -0.5 is true and 0.4 is
    // false.
    for (const TCase &c : {TCase{"OUTP ON", true},
                           {"OUTP on", true},
                           {"OUTP 1", true},
                           {"OUTP 0.5", true},
                           {"OUTP -0.5", true},
                           {"OUTP 0.4", false},
                           {"OUTP OFF", false},
                           {"OUTP 0", false}}) {
        const TParsed p = Parse(c.Text);
        ASSERT_EQ(p.Code, 0) << c.Text;
        // Starts as the opposite of the expected value, so a reader that stores nothing fails the
        // test.
        bool v = !c.Value;
        ASSERT_EQ(ScpiGetBoolean(p.Command.Params[0], v), 0);
        EXPECT_EQ(v, c.Value) << c.Text;
    }
}

TEST(ScpiParser, StringsAndLists)
{
    TParsed p = Parse("MMEM:LOAD 'it''s'");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(p.Command.Params[0].Kind, KindQuoted);
    // Text excludes the outer quotes but keeps a doubled inner quote doubled; whoever uses the
    // string must reduce it, with Quote telling which character it was.
    EXPECT_EQ(std::string(p.Command.Params[0].Text, p.Command.Params[0].Length), "it''s");
    EXPECT_EQ(p.Command.Params[0].Quote, '\'');
    p = Parse("MMEM:LOAD \"a;b\"");
    ASSERT_EQ(p.Code, 0);
    // A semicolon inside quotes belongs to the string and does not end the command.
    EXPECT_EQ(std::string(p.Command.Params[0].Text, p.Command.Params[0].Length), "a;b");
    p = Parse("MMEM:LOAD plain.cfg");
    EXPECT_EQ(p.Command.Params[0].Kind, KindUnquoted);
    p = Parse("MMEM:COPY 'a', \"b\"");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(p.Command.Params[1].Quote, '"');

    const TParsed bracketed = Parse("CALC:LIM:DATA (1,2,3)");
    const TParsed bare = Parse("CALC:LIM:DATA 1,2,3");
    ASSERT_EQ(bracketed.Code, 0);
    ASSERT_EQ(bare.Code, 0);
    std::vector<double> a, b;
    // The brackets are optional. The reader returns the count and replaces the old contents of the
    // vector, which is why a can be used again below.
    EXPECT_EQ(GetNumberListParameter(bracketed.Command.Params[0], a), 3);
    EXPECT_EQ(GetNumberListParameter(bare.Command.Params[0], b), 3);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(a, b);

    // A list after other parameters; ranges and the element reader.
    p = Parse("SENS:CORR:COEF ER, 1, 1, -1.5, 2e3:4, 7");
    // The first three values fill parameters 0 to 2, and the rest forms one list in parameter 3
    // with the items -1.5, 2e3:4 and 7.
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(GetNumberListParameter(p.Command.Params[3], a), 1); // stops at the range
    double v, e;
    bool range;
    // Items count from 0. For a range, v is its start and e its end; index 3 is past the last item
    // and gives 177.
    ASSERT_EQ(ScpiGetListItem(p.Command.Params[3], 1, v, e, range), 0);
    EXPECT_TRUE(range);
    EXPECT_EQ(v, 2000);
    EXPECT_EQ(e, 4);
    EXPECT_EQ(ScpiGetListItem(p.Command.Params[3], 3, v, e, range), 177);
    ASSERT_EQ(ReadNumberList(p.Command.Params[3].Text, p.Command.Params[3].Length, a), 2);
    EXPECT_EQ(a[0], -1.5);

    // 0 and 255 are the inclusive limits of these elements; 256 and -1 fail with 103 in the error
    // table.
    EXPECT_EQ(Parse("SYST:CORR:POW 1,(0,255)").Code, 0);
    EXPECT_EQ(Parse("SYST:CORR:POW 1,0,255").Code, 0);
}

TEST(ScpiParser, OptionalParameterMayBeLeftOut)
{
    TParsed p = Parse("MMEM:CAT?");
    ASSERT_EQ(p.Code, 0);
    // A parameter left out is still present in Params, marked KindAbsent, so its kind has to be
    // checked before its value is read.
    EXPECT_EQ(p.Command.Params[0].Kind, KindAbsent);
    p = Parse("MMEM:CAT? 'x'");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(p.Command.Params[0].Kind, KindQuoted);
    p = Parse("SENS:SA:FIX:REC:FREQ ON");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(p.Command.Params[1].Kind, KindAbsent);
    p = Parse("SENS:SA:FIX:REC:FREQ ON, 1 MHz");
    ASSERT_EQ(p.Code, 0);
    EXPECT_EQ(Number(p, 1), 1e6);
}

TEST(ScpiParser, HeaderPrefixOfRelativeCommands)
{
    struct TStep {
        const char *Pattern;
        unsigned Channel;
    };
    // Parses the whole message with one state and one cursor, expecting the given rows in order.
    // An ASSERT that fails inside leaves only this lambda, so the later messages still run.
    auto run = [](const std::string &message, const std::vector<TStep> &want) {
        TScpiParserState state;
        const char *cursor = message.data();
        const char *end = message.data() + message.size();
        bool first = true;
        for (const TStep &s : want) {
            TScpiCommand c;
            ASSERT_EQ(ScpiParseNextCommand(cursor, end, first, state, c), 0) << message;
            first = false;
            EXPECT_EQ(std::string(ScpiRows[c.Row].Pattern), s.Pattern) << message;
            EXPECT_EQ(c.Suffixes[0], s.Channel) << message;
        }
        TScpiCommand c;
        // Once the commands are used up the parser answers 199, which marks the end of the message
        // rather than an error in it.
        EXPECT_EQ(ScpiParseNextCommand(cursor, end, false, state, c), 199) << message;
    };
    run("SENS1:FREQ:STAR 1E9;STOP 2E9;CENT 1.5E9", {{"SENSe#:FREQuency:STARt", 1},
                                                    {"SENSe#:FREQuency:STOP", 1},
                                                    {"SENSe#:FREQuency:CENTer", 1}});
    // A leading colon starts again from the root, and the new path with its suffix becomes the
    // prefix: CENT therefore goes to channel 2.
    run("SENS:FREQ:STAR 1;:SENS2:FREQ:STOP 2;CENT 3", {{"SENSe#:FREQuency:STARt", 1},
                                                       {"SENSe#:FREQuency:STOP", 2},
                                                       {"SENSe#:FREQuency:CENTer", 2}});
    // A common command between them leaves the prefix alone.
    run("SENS3:FREQ:STAR 1;*CLS;STOP 2",
        {{"SENSe#:FREQuency:STARt", 3}, {"*CLS", 1}, {"SENSe#:FREQuency:STOP", 3}});
    // Empty commands, before or after a real one, are skipped without an error. A header without a
    // numeric suffix, like this one, reports 1 in Suffixes[0].
    run(" ; ;SYST:VERS?;;", {{"SYSTem:VERSion?", 1}});

    // The prefix belongs to whoever parses: another state is unaffected.
    TScpiParserState other;
    EXPECT_EQ(Parse("STOP 2", &other, false).Code, 110);
}
