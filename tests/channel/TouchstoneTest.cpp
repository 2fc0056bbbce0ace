/*
 * Checks the reading, storing, interpolating and writing of S-parameter text files, from single
 * lines up to whole files on disk. Text goes through the option line and number parsers, then the
 * text readers, which fill a TTouchstoneData, and finally TFixtParam, which loads files and
 * interpolates between their points. The writing half goes the other way, from a TRange to text,
 * and closes the loop by reading that text back. Frequencies are held in MHz on both sides,
 * whatever unit the text names, and the four parameters are stored in the order S11, S21, S12,
 * S22. Most tests are tables of cases run by one loop, so a new case is usually one more row.
 */
#include "Touchstone.h"
#include "ChannelFixture.h"
#include "Exceptions.h"
#include "FileSizeLimit.h"
#include "FixtParam.h"
#include "Numbers.h"
#include "Range.h"
#include "RangeTouchstone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Suits values that are exact in the test data. Tests whose text holds rounded decimals pass a
// wider tolerance of their own.
constexpr double TsEps = 1e-9;

// Compares the real and imaginary parts separately, so the tolerance bounds each part and not the
// distance between the two numbers.
void ExpectNearTs(TComplex actual, TComplex expected, double tolerance = TsEps)
{
    EXPECT_NEAR(actual.Re, expected.Re, tolerance);
    EXPECT_NEAR(actual.Im, expected.Im, tolerance);
}

// Gives each test its own temporary folder, removed with the fixture, so files of one test cannot
// be seen by another.
class TouchstoneFiles : public ::testing::Test
{
protected:
    // Returns the full path for a loader to open. The file is closed when f goes out of scope, so
    // the text is on disk before the caller uses the path. A second call with the same name
    // replaces the earlier content. The check is EXPECT and not ASSERT because ASSERT can only be
    // used in functions returning void.
    QString Write(const std::string &text, const QString &name = QStringLiteral("t.s2p"))
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qsizetype>(text.size()));
        return path;
    }
    QTemporaryDir Dir;
};

} // namespace

// An option line is accepted only with exactly six tokens, the first of them a lone "#", the third
// S. Letter case is ignored, and tabs or repeated blanks separate tokens like a single blank.
TEST(TouchstoneOptionLine, AcceptsAndRejects)
{
    struct Case {
        const char *line;
        bool ok;
        // Unit codes run from 0 to 3 for HZ, KHZ, MHZ, GHZ; format codes are 0 for RI, 1 for MA, 2
        // for DB. The writer tests pass the same codes.
        int unit, format;
    };
    const Case cases[] = {
        {"# GHz s ri R 50", true, 3, 0},
        {"# HZ S RI X 75", true, 0, 0}, // tokens 5 and 6 are not examined
        {"#\tkhz\tS\tMa  R\t50", true, 1, 1},
        {"# MHZ S DB R 50", true, 2, 2},
        {"# GHZ S RI", false, 0, 0},             // four tokens
        {"#GHZ S RI R 50", false, 0, 0},         // five tokens
        {"# GHZ S RI R 50 ! note", false, 0, 0}, // a comment makes more than six
        {"# THZ S RI R 50", false, 0, 0},
        {"# GHZ Y RI R 50", false, 0, 0},
        {"# GHZ S XY R 50", false, 0, 0},
        {"## GHZ S RI R 50", false, 0, 0},
        {"[Version] 2.0", false, 0, 0},
    };
    for (const Case &c : cases) {
        // -1 is no valid code, so an accepted line that left an output unset would fail the
        // comparison below. After a refusal the outputs are not checked.
        int unit = -1, format = -1;
        EXPECT_EQ(ParseTouchstoneOptionLine(c.line, unit, format), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(unit, c.unit) << c.line;
            EXPECT_EQ(format, c.format) << c.line;
        }
    }
}

// The parser returns how many numbers it read before the first token that is not a finite number,
// and keeps those. A comma is a decimal sign, not a separator: "1,5E9" is 1.5e9. An exclamation
// mark ends the line even without a blank before it. Too large a value such as 1e400 stops the
// parse, while 1e-400 underflows to 0 and counts as read.
TEST(TouchstoneNumbers, SplitsAndStops)
{
    struct Case {
        const char *line;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"1,5E9\t0,1\t0,2", {1.5e9, 0.1, 0.2}},
        {"1e9 0.1 0.2 ! 4 5", {1e9, 0.1, 0.2}},
        {"1e9 0.1!4 5", {1e9, 0.1}},
        {"1|2;3:4\"5", {1, 2, 3, 4, 5}},
        {"+1 -2.5e-3 .5 7.", {1, -2.5e-3, 0.5, 7}},
        {"1 2 x 3", {1, 2}},
        {"text 1 2", {}},
        {"1 inf 2", {1}},
        {"1 nan", {1}},
        {"1 0x10", {1}},
        {"1 1e 2", {1}},
        {"1 1.2.3", {1}},
        {"1 1e400", {1}},
        {"1 1e-400", {1, 0}},
        {"1 --2", {1}},
    };
    for (const Case &c : cases) {
        double numbers[10];
        const int n = ParseTouchstoneNumbers(c.line, numbers, 10);
        // Has to be an ASSERT: the loop below indexes both arrays up to n, so a wrong count must
        // end the test first.
        ASSERT_EQ(n, static_cast<int>(c.numbers.size())) << c.line;
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(numbers[i], c.numbers[static_cast<std::size_t>(i)]) << c.line;
    }
}

// Each text differs in unit, format, line ending or comments, and the first point must come out as
// MHz and a plain complex number. For example "100 0.5 90" in MA is 0.5 at 90 degrees, so (0,
// 0.5); "-6.0206 180" in DB is 10^(-6.0206/20) = 0.5 turned by 180 degrees, so (-0.5, 0); 250 KHZ
// becomes 0.25. The last case starts with a UTF-8 byte order mark, which has to be skipped.
TEST(TouchstoneRead, OnePortValuesByUnitAndFormat)
{
    struct Case {
        const char *text;
        double mhz;
        TComplex s11;
    };
    const Case cases[] = {
        {"# MHZ S MA R 50\n100 0.5 90\n200 1 0\n", 100, {0, 0.5}},
        {"# HZ S DB R 50\n1e9 -6.0206 180\n2e9 0 0\n", 1000, {-0.5, 0}},
        {"# HZ S RI R 50\r\n1,5E9\t0,1\t0,2\r\n2e9 0 0\r\n", 1500, {0.1, 0.2}},
        {"! head\n\n  # hz s ri r 50\n! mid\n1e9 0.1 0.2 ! note\n2e9 0 0\n", 1000, {0.1, 0.2}},
        {"# KHZ S RI R 50\n250 1 -1\n300 0 0\n", 0.25, {1, -1}},
        {"# GHZ S RI R 50\n1.25 0.3 0.4\n2 0 0\n", 1250, {0.3, 0.4}},
        {"\xEF\xBB\xBF! mark\n# GHZ S RI R 50\n1 0.3 0.4\n2 0 0\n", 1000, {0.3, 0.4}},
    };
    for (const Case &c : cases) {
        TTouchstoneData data;
        QString error;
        ASSERT_TRUE(ReadTouchstoneText(c.text, false, data, error)) << c.text;
        ASSERT_EQ(data.Frequencies.size(), 2u);
        EXPECT_NEAR(data.Frequencies[0], c.mhz, 1e-9 * c.mhz);
        // The wide tolerance is needed for the DB case: -6.0206 is a rounded figure and gives a
        // value about 5e-9 away from 0.5, more than TsEps allows.
        ExpectNearTs(data.S[0][0], c.s11, 1e-4);
        EXPECT_TRUE(data.S[1].empty());
    }
}

// After nine-column data, a line of five numbers whose frequency falls back starts the noise
// parameters, and the S-parameter data ends there. An exact repeat of the line before is dropped;
// a repeat of the frequency with other values is an error, as the refusal test below shows.
TEST(TouchstoneRead, NoiseBlockAndRepeatedFrequenciesAreLeftOut)
{
    const char *text = "# GHZ S RI R 50\n"
                       "1 1 2 3 4 5 6 7 8\n"
                       "1 1 2 3 4 5 6 7 8\n" // the line before again: dropped
                       "2 8 7 6 5 4 3 2 1 ! a note of 1 2 3\n"
                       "1 1.5 2 0.1 45\n" // noise parameters
                       "2 1.6 2 0.1 45\n";
    // Runs the same text through both entry points: the one told the number of ports and the one
    // that finds it from the number of columns.
    for (int either = 0; either < 2; ++either) {
        TTouchstoneData data;
        QString error;
        ASSERT_TRUE(either ? ReadTouchstoneTextOfEitherKind(text, data, error)
                           : ReadTouchstoneText(text, true, data, error))
            << error.toStdString();
        EXPECT_TRUE(data.TwoPort);
        ASSERT_EQ(data.Frequencies, (std::vector<double>{1000, 2000}));
        ExpectNearTs(data.S[0][0], {1, 2});
        ExpectNearTs(data.S[1][0], {3, 4});
        ExpectNearTs(data.S[2][0], {5, 6});
        ExpectNearTs(data.S[3][0], {7, 8});
        // The second point must be the line at 2 GHz, whose last pair is 2 1. If the repeated line
        // had been stored, index 1 would hold 7 8 instead.
        ExpectNearTs(data.S[3][1], {2, 1});
    }
    TTouchstoneData data;
    QString error;
    // Three columns make the reader choose one-port by itself; the other three parameter lists
    // then stay empty.
    ASSERT_TRUE(
        ReadTouchstoneTextOfEitherKind("# MHZ S RI R 50\n1 0.5 0\n2 0.25 0\n", data, error));
    EXPECT_FALSE(data.TwoPort);
    EXPECT_EQ(data.Frequencies, (std::vector<double>{1, 2}));
    EXPECT_TRUE(data.S[1].empty());
}

TEST(TouchstoneRead, ALineThatCannotBeReadRefusesTheFileNamingTheLine)
{
    // The damaged line is the fourth line of the file; the intact line in
    // its place is the control.
    struct Case {
        const char *head;
        const char *line;
        int ports; // 0: as the file says
        const char *error;
    };
    const char *onePort = "! lab copy\n# MHZ S RI R 50\n100 0.1 0\n";
    const char *twoPort = "! lab copy\n# MHZ S RI R 50\n100 0 0 0.5 0 0.5 0 0 0\n";
    // Built only from digits, so the text is refused for its length and not for a bad character.
    // It is a named variable because the case table keeps a pointer into it.
    const std::string longLine(700, '1');
    // Where the caller leaves the kind open, the first data line settles it, and later lines are
    // measured against that width. Only when the very first data line is wrong does the message
    // offer both 3 and 9. A token that is no number is reported by its text, ahead of any
    // complaint about the count. In the DB case, 10^(1e300/20) does not fit a double, so a
    // readable number still gives a value out of range.
    const Case cases[] = {
        {onePort, "200 0.15", 1, "line 4: 2 numbers, where a one-port data line holds 3."},
        {onePort, "200 0.15 0.0S", 1, "line 4: \"0.0S\" is not a number."},
        {onePort, "200 nan 0", 1, "line 4: \"nan\" is not a number."},
        {onePort, "200 0.15 inf", 1, "line 4: \"inf\" is not a number."},
        {onePort, "1e999 0.15 0", 1, "line 4: \"1e999\" is not a number."},
        {onePort, "200 0.15 0 0.2", 1, "line 4: 4 numbers, where a one-port data line holds 3."},
        {onePort, "200 0.15 0 0.2", 0, "line 4: 4 numbers, where a one-port data line holds 3."},
        {onePort, "200\t0.15\t", 0, "line 4: 2 numbers, where a one-port data line holds 3."},
        {"# MHZ S RI R 50\n\n", "100 0.15 0 0", 0,
         "line 3: 4 numbers, where a data line holds 3 (one-port) or 9 (two-port)."},
        {"! x\n# GHZ S RI R 50\n1e3 0 0\n", "1e300 0 0", 1,
         "line 4: the frequency is out of range."},
        {"! lab copy\n# MHZ S DB R 50\n100 -20 0\n", "200 1e300 0", 1,
         "line 4: the value of S11 is out of range."},
        {twoPort, "200 0 0 0.7 0", 2, "line 4: 5 numbers, where a two-port data line holds 9."},
        {twoPort, "200 0 0 0.7 0 0.7 0", 2,
         "line 4: 7 numbers, where a two-port data line holds 9."},
        {twoPort, "200 0 0 0.7 0 0.7 0 0 0.0S", 2, "line 4: \"0.0S\" is not a number."},
        {twoPort, "200 0 0 0.7 0 0.7 0 0 0 1 2 3", 0,
         "line 4: 12 numbers, where a two-port data line holds 9."},
        {twoPort, "200 0.15 0", 2, "line 4: 3 numbers, where a two-port data line holds 9."},
        // A frequency not above the line before's: the same with other
        // values, or a lower one.
        {onePort, "100 0.15 0", 1,
         "line 4: the frequency 100 MHz is not above the line before's (100 MHz)."},
        {onePort, "100 0.1 0.01", 0,
         "line 4: the frequency 100 MHz is not above the line before's (100 MHz)."},
        {onePort, "90 0.1 0", 1,
         "line 4: the frequency 90 MHz is not above the line before's (100 MHz)."},
        {twoPort, "100 0 0 0.5 0 0.5 0 0 0.1", 2,
         "line 4: the frequency 100 MHz is not above the line before's (100 MHz)."},
        {twoPort, "50 0 0 0.5 0 0.5 0 0 0", 0,
         "line 4: the frequency 50 MHz is not above the line before's (100 MHz)."},
        {"! lab copy\n# MHZ S RI R 50\n100 0 0 0.5 0 0.5 0 0 0\n200 0 0 0.5 0 0.5 0 0 0\n"
         "100 1.5 2 0.1 45\n",
         "300 0 0 0.7 0 0.7 0 0 0", 2, "line 6: 9 numbers, where a noise parameter line holds 5."},
        {"! lab copy\n# MHZ S RI R 50\n100 0 0 0.5 0 0.5 0 0 0\n", longLine.c_str(), 2,
         "line 4: longer than 639 characters."},
    };
    for (const Case &c : cases) {
        // A data line follows the damaged one, so the reader cannot pass by treating the damage as
        // the end of the file. In one-port cases this nine-number line is itself too wide, and the
        // message still has to name the earlier line.
        const std::string bad = std::string(c.head) + c.line + "\n300 0 0 0.7 0 0.7 0 0 0\n";
        TTouchstoneData data;
        QString error;
        const bool read = c.ports == 0 ? ReadTouchstoneTextOfEitherKind(bad, data, error)
                                       : ReadTouchstoneText(bad, c.ports == 2, data, error);
        EXPECT_FALSE(read) << c.line;
        EXPECT_EQ(error.toStdString(), c.error) << c.line;
        EXPECT_TRUE(data.Frequencies.empty()) << c.line;
        EXPECT_TRUE(data.S[0].empty()) << c.line;
    }
    // The controls: the intact lines at the same place read.
    for (int ports = 1; ports <= 2; ++ports) {
        // Uses the same heads as the cases above, which shows that the refusals come from the
        // appended line and not from what precedes it.
        const std::string good = std::string(ports == 2 ? twoPort : onePort) +
                                 (ports == 2 ? "200 0 0 0.7 0 0.7 0 0 0\n" : "200 0.15 0\n");
        TTouchstoneData data;
        QString error;
        ASSERT_TRUE(ReadTouchstoneText(good, ports == 2, data, error)) << error.toStdString();
        ASSERT_EQ(data.Frequencies, (std::vector<double>{100, 200}));
        ASSERT_TRUE(ReadTouchstoneTextOfEitherKind(good, data, error)) << error.toStdString();
        EXPECT_EQ(data.TwoPort, ports == 2);
    }
}

// A failed load must leave the set as it was, including its port count, and give a reason. One
// good two-port file is loaded first, and every bad file is then tried on that same object, so
// damage done by one case would also show in the next.
TEST_F(TouchstoneFiles, RejectedFilesKeepThePreviousSet)
{
    TFixtParam set;
    ASSERT_TRUE(set.LoadTwoPort(Write("# MHZ S RI R 50\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n")));
    struct Case {
        const char *name;
        std::string text;
        bool twoPort;
    };
    // The overlong option line has six tokens and a sixth that is not examined, so its length is
    // the only ground for refusal. The binary case passes its size of 6 explicitly, since its
    // first byte is zero and the string would otherwise be empty. A single point is refused
    // because interpolation needs two.
    const Case cases[] = {
        {"empty", "", true},
        {"only comments", "! a\n!b\n\n", true},
        {"data first", "1 1 0 0 0 0 0 1 0\n# MHZ S RI R 50\n", true},
        {"keyword line", "[Version] 2.0\n# MHZ S RI R 50\n1 1 0 0 0 0 0 1 0\n", true},
        {"single point", "# MHZ S RI R 50\n1 1 0 0 0 0 0 1 0\n", true},
        {"one-port file read as two-port", "# MHZ S RI R 50\n1 1 0\n2 1 0\n", true},
        {"two-port file read as one-port",
         "# MHZ S RI R 50\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n", false},
        {"overflowing values", "# MHZ S DB R 50\n1 1e300 0\n2 1e300 0\n", false},
        {"overlong option line", "# MHZ S RI R " + std::string(700, '5') + "\n1 1 0\n2 1 0\n",
         false},
        {"binary", std::string("\0\xff#\n\x01\x02", 6), false},
        {"falling frequencies",
         "# MHZ S RI R 50\n300 1 0 0 0 0 0 1 0\n200 1 0 0 0 0 0 1 0\n100 1 0 0 0 0 0 1 0\n", true},
        {"frequencies that rise and fall again",
         "# MHZ S RI R 50\n100 1 0\n200 1 0\n100 1 0\n200 1 0\n", false},
    };
    for (const Case &c : cases) {
        const QString path = Write(c.text, QStringLiteral("bad.s2p"));
        EXPECT_FALSE(c.twoPort ? set.LoadTwoPort(path) : set.LoadOnePort(path)) << c.name;
        EXPECT_FALSE(set.LastLoadError().isEmpty()) << c.name;
        EXPECT_TRUE(set.TwoPort) << c.name;
        EXPECT_EQ(set.ValidCount(), 2) << c.name;
        EXPECT_EQ(set.Frequencies, (std::vector<double>{1, 2})) << c.name;
    }
    EXPECT_FALSE(set.LoadTwoPort(Dir.filePath(QStringLiteral("missing.s2p"))));
    EXPECT_EQ(set.ValidCount(), 2);
}

// Length is limited for data lines but not for comments, whose 2001 characters must pass.
TEST_F(TouchstoneFiles, OverlongDataLinesAreRefusedAndLongCommentsIgnored)
{
    // Apart from its length this line is valid: 700 zeros and a 1 read as 1, and 1.5 lies between
    // the neighbouring frequencies 1 and 2. Only the length limit can refuse it.
    const std::string longLine = "1.5 " + std::string(700, '0') + "1 0\n";
    const std::string head = "!" + std::string(2000, 'c') + "\n# MHZ S RI R 50\n1 1 0\n";
    TFixtParam set;
    ASSERT_TRUE(set.LoadOnePort(Write(head + "2 0 1\n")));
    EXPECT_EQ(set.Frequencies, (std::vector<double>{1, 2}));
    EXPECT_FALSE(set.TwoPort);
    EXPECT_FALSE(set.LoadOnePort(Write(head + longLine + "2 0 1\n")));
    EXPECT_EQ(set.LastLoadError(), QStringLiteral("line 4: longer than 639 characters."));
    // Still the points of the first load, since the second one failed.
    EXPECT_EQ(set.Frequencies, (std::vector<double>{1, 2}));
}

// A name without folder or extension is looked up in VORM/FixtureSim below the user's data folder,
// with .s2p added for a two-port load.
TEST_F(TouchstoneFiles, BareNamesComeFromTheFixtureFolderWithDefaultExtension)
{
    // Qt takes the data folder from this variable on Linux, so setting it before the load moves
    // the lookup into the temporary folder.
    qputenv("XDG_DATA_HOME", Dir.path().toUtf8());
    QDir().mkpath(Dir.filePath(QStringLiteral("VORM/FixtureSim")));
    Write("# MHZ S RI R 50\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n",
          QStringLiteral("VORM/FixtureSim/net.s2p"));
    TFixtParam set;
    EXPECT_TRUE(set.LoadTwoPort(QStringLiteral("net")));
    EXPECT_EQ(set.ValidCount(), 2);
}

// The assign methods take Hz and store MHz, so 3e6 becomes 3. The last argument of AssignOnePort
// selects the reflection: false fills S11, true fills S22. The frequencies are shared, so they
// always belong to the latest assignment, while the other reflection keeps its values.
TEST(FixtParam, AssignKeepsTheOtherReflectionAndChecksCounts)
{
    TFixtParam set;
    EXPECT_FALSE(set.TwoPort);
    EXPECT_EQ(set.ValidCount(), 0);
    set.AssignOnePort({1e6, 2e6}, {{1, 0}, {2, 0}}, false);
    set.AssignOnePort({3e6, 4e6}, {{3, 0}, {4, 0}}, true);
    EXPECT_EQ(set.Frequencies, (std::vector<double>{3, 4}));
    EXPECT_EQ(set.S11.size(), 2u); // older port-1 data stays
    EXPECT_EQ(set.ValidCount(), 2);
    TComplex r{9, 9};
    set.InterpolateReflection(3.5, r, true);
    ExpectNearTs(r, {3.5, 0});

    // Three frequencies with two values: the whole set is emptied rather than cut to the shorter
    // length.
    set.AssignOnePort({1e6, 2e6, 3e6}, {{1, 0}, {2, 0}}, false); // count mismatch
    EXPECT_TRUE(set.S11.empty());
    EXPECT_TRUE(set.Frequencies.empty());
    EXPECT_EQ(set.ValidCount(), 0);

    set.AssignTwoPort({1e9, 2e9}, {{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}, {{3, 0}, {3, 0}},
                      {{4, 0}, {4, 0}});
    EXPECT_TRUE(set.TwoPort);
    EXPECT_EQ(set.Frequencies, (std::vector<double>{1000, 2000}));
    EXPECT_EQ(set.ValidCount(), 2);
    // S21 is one value short here. The data is emptied as above, but the set still counts as
    // two-port.
    set.AssignTwoPort({1e9, 2e9}, {{1, 0}, {1, 0}}, {{2, 0}}, {{3, 0}, {3, 0}}, {{4, 0}, {4, 0}});
    EXPECT_TRUE(set.TwoPort);
    EXPECT_EQ(set.ValidCount(), 0);
    EXPECT_TRUE(set.S11.empty());
}

// Magnitude and phase are interpolated separately, so a value moves along an arc; where one end is
// zero, and so has no phase, a straight line is used. At 250 MHz, S11 is halfway from 1 to j:
// magnitude 1 at 45 degrees, where a straight line would give (0.5, 0.5). Outside the range the
// nearest segment is continued: at 400 MHz the position is (400 - 200) / 100 = 2, so 2 times 90
// degrees gives -1, and S21 is 4 + 2 * 2 = 8.
TEST(FixtParam, InterpolatesBetweenAndBeyondThePoints)
{
    TFixtParam set;
    set.AssignTwoPort({100e6, 200e6, 300e6}, {{0, 0}, {1, 0}, {0, 1}}, {{2, 0}, {4, 0}, {6, 0}},
                      {{1, 1}, {1, 1}, {1, 1}}, {{-1, 0}, {-2, 0}, {-3, 0}});
    struct Case {
        double f;
        TComplex s11, s21, s22;
    };
    const Case cases[] = {
        {150, {0.5, 0}, {3, 0}, {-1.5, 0}}, // zero end: straight line
        {200, {1, 0}, {4, 0}, {-2, 0}},     // at a point
        {300, {0, 1}, {6, 0}, {-3, 0}},     // at the last point
        {50, {-0.5, 0}, {1, 0}, {-0.5, 0}}, // below: first segment extrapolated
        {400, {std::cos(M_PI), std::sin(M_PI)}, {8, 0}, {-4, 0}},           // above: last segment
        {250, {std::cos(M_PI / 4), std::sin(M_PI / 4)}, {5, 0}, {-2.5, 0}}, // phase arc
    };
    for (const Case &c : cases) {
        TComplex s11, s21, s12, s22;
        set.Interpolate(c.f, s11, s21, s12, s22);
        ExpectNearTs(s11, c.s11);
        ExpectNearTs(s21, c.s21);
        ExpectNearTs(s12, {1, 1});
        ExpectNearTs(s22, c.s22);
    }
}

TEST(FixtParam, InterpolationGuards)
{
    // A value no interpolation here can produce, so an output that still holds it was not written.
    const TComplex untouched{7, 7};
    TComplex a = untouched, b = untouched, c = untouched, d = untouched;
    TFixtParam set;
    set.AssignOnePort({1e6}, {{1, 0}}, false); // one point: stays empty
    set.Interpolate(1, a, b, c, d);
    set.InterpolateReflection(1, a, false);
    ExpectNearTs(a, untouched);
    ExpectNearTs(d, untouched);

    // The fields are public and can be filled without the checks of AssignOnePort, so the
    // interpolation has to check the number of points itself.
    set.Frequencies = {1}; // a hand-filled single point is not interpolated either
    set.S11 = {{1, 0}};
    set.Interpolate(1, a, b, c, d);
    ExpectNearTs(a, untouched);

    // Port-2 data with an older, shorter S11: no read outside S11.
    set.AssignOnePort({1e6, 2e6, 3e6}, {{1, 0}, {2, 0}, {3, 0}}, true);
    // Now there are three frequencies but one S11 value. S11 is left alone, while the S22 data
    // assigned for port 2 remains usable.
    set.S11 = {{5, 5}};
    set.Interpolate(2, a, b, c, d);
    ExpectNearTs(a, untouched);
    ExpectNearTs(b, {0, 0}); // one-port set: S21, S12, S22 are zero
    ExpectNearTs(d, {0, 0});
    set.InterpolateReflection(2, a, false);
    ExpectNearTs(a, untouched);
    set.InterpolateReflection(2.5, a, true);
    ExpectNearTs(a, {2.5, 0});

    // Equal neighbouring frequencies give the lower point.
    set.AssignOnePort({1e6, 1e6}, {{1, 0}, {2, 0}}, false);
    // The position between the points would be 0 / 0 here, so this case needs its own answer.
    set.InterpolateReflection(1, a, false);
    ExpectNearTs(a, {1, 0});
}

// The fast append has to give byte for byte the text of FloatToAnsiExp with nine digits. The
// values cover negative zero, three-digit exponents, the smallest denormal, and -9.999999999e-300,
// where rounding to nine digits carries into the exponent.
TEST(TouchstoneWrite, NumbersMatchTheExponentForm)
{
    const double values[] = {0.0,   -0.0,      0.5,   -0.25, 1e9, 1.23456789012, -9.999999999e-300,
                             1e300, 123456789, 5e-324};
    for (double v : values) {
        QByteArray out;
        AppendTouchstoneNumber(out, v);
        EXPECT_EQ(out, FloatToAnsiExp(v, 9)) << v;
    }
    // The number is appended with no separator and no sign column, and the buffer is not cleared.
    // Tabs and the blank before non-negative numbers are the work of the data line writer.
    QByteArray out;
    AppendTouchstoneNumber(out, 1e9);
    AppendTouchstoneNumber(out, -0.25);
    AppendTouchstoneNumber(out, 0);
    EXPECT_EQ(out, "1.00000000E+09-2.50000000E-010.00000000E+00");
}

TEST(TouchstoneWrite, HeaderAndDataLines)
{
    // Column titles are padded to 31 characters, as wide as two 15-character numbers and the tab
    // between them, so titles stand above their data. "S21: dB/Ang RT" has 14 characters and gets
    // 17 blanks. A title carries its own format, independent of the one in the option line.
    const QByteArray header = TouchstoneHeader(
        QStringLiteral("Maker Model 123"), QStringLiteral("01.02.2024 10:11:12"),
        {TouchstoneColumnTitle(0, 0, {}), TouchstoneColumnTitle(1, 2, QStringLiteral("RT"))}, 0, 0,
        50.0);
    EXPECT_EQ(header, "! Maker Model 123\r\n"
                      "! Date: 01.02.2024 10:11:12\r\n"
                      "! Data: Format [Calibration Info]\r\n"
                      "! Frequency\t\tS11: Re/Im                     \tS21: dB/Ang RT" +
                          QByteArray(17, ' ') + "\r\n# HZ S RI R 50\r\n");
    struct Case {
        int unit;
        double z0;
        const char *option;
    };
    // The impedance is written with six significant digits and no trailing zeros, which turns
    // 1234567 into 1.23457e+06.
    const Case options[] = {{0, 50, "# HZ S RI R 50"},
                            {1, 75.5, "# KHZ S RI R 75.5"},
                            {2, 1234567, "# MHZ S RI R 1.23457e+06"},
                            {3, 0.1, "# GHZ S RI R 0.1"}};
    for (const Case &c : options)
        EXPECT_TRUE(
            TouchstoneHeader({}, {}, {}, c.unit, 0, c.z0).endsWith(QByteArray(c.option) + "\r\n"))
            << c.option;

    const TComplex values[4] = {{0.5, -0.25}, {0, 1}, {-1, 0}, {0, 0}};
    QByteArray line;
    // The frequency comes in as MHz and is scaled to the unit code: 1000 gives 1E+09 in HZ and 1
    // in GHZ. Non-negative values get a leading blank, so columns line up with negative ones.
    AppendTouchstoneDataLine(line, 1000, values, 4, 0, 0);
    EXPECT_EQ(line, "1.00000000E+09\t 5.00000000E-01\t-2.50000000E-01"
                    "\t 0.00000000E+00\t 1.00000000E+00\t-1.00000000E+00\t 0.00000000E+00"
                    "\t 0.00000000E+00\t 0.00000000E+00\r\n");
    line.clear();
    AppendTouchstoneDataLine(line, 1000, values + 1, 1, 3, 1); // j in MA: 1 at 90 degrees
    EXPECT_EQ(line, "1.00000000E+00\t 1.00000000E+00\t 9.00000000E+01\r\n");
    line.clear();
    const TComplex half{-0.5, 0};
    AppendTouchstoneDataLine(line, 0.001, &half, 1, 1, 2); // -0.5 in DB: -6.0206 dB at 180
    EXPECT_EQ(line, "1.00000000E+00\t-6.02059991E+00\t 1.80000000E+02\r\n");
}

// Writes a channel in all 24 combinations of unit, format and port count and reads each text back,
// so the writer and the reader must agree on units, column order and scaling.
TEST(TouchstoneWrite, ChannelFilesReadBackInEveryUnitAndFormat)
{
    TConnectedModel model(0);
    TRange *r = TFObject::Create<TRange>(model.Scanner);
    r->SetPointCount(3);
    r->SetStartFrequency(100);
    r->SetStopFrequency(300);
    ASSERT_EQ(r->PointCount(), 3);
    // Every row, column and point gets a different value, so exchanged parameters or shifted
    // points cannot go unnoticed. At the first point S21 is (1.1, -0.2) and S12 is (0.1, -0.4).
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                r->SetPointCorrectedValue(row, col, {0.1 * (i + 1) + row, -0.2 * (col + 1) + i}, i);
    for (int unit = 0; unit < 4; ++unit)
        for (int format = 0; format < 3; ++format)
            for (int twoPort : {1, 0}) {
                const QByteArray text = TouchstoneText(
                    *r, QStringLiteral("id"), QStringLiteral("d"), twoPort, unit, format, 0);
                TTouchstoneData data;
                QString error;
                ASSERT_TRUE(ReadTouchstoneText(text.toStdString(), twoPort == 1, data, error))
                    << unit << format << twoPort;
                ASSERT_EQ(data.Frequencies.size(), 3u);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(data.Frequencies[i], r->Point(i)->Frequency, 1e-7);
                    // The text carries nine significant digits, hence 1e-7 here instead of TsEps.
                    ExpectNearTs(data.S[0][i], r->Point(i)->Corrected[0][0], 1e-7);
                    if (twoPort == 1) {
                        // The second column pair is S21, so index 1 is row 1, column 0, and S12
                        // follows it.
                        ExpectNearTs(data.S[1][i], r->Point(i)->Corrected[1][0], 1e-7);
                        ExpectNearTs(data.S[2][i], r->Point(i)->Corrected[0][1], 1e-7);
                        ExpectNearTs(data.S[3][i], r->Point(i)->Corrected[1][1], 1e-7);
                    }
                }
            }
    // The one-port column: S11 by default, the named parameter's data otherwise.
    const QByteArray s11 = TouchstoneText(*r, {}, {}, 0, 0, 0, 0);
    EXPECT_TRUE(s11.contains("! Frequency\t\tS11: Re/Im" + QByteArray(21, ' ') + "\r\n"));
    EXPECT_FALSE(s11.contains("S21"));
    const QByteArray s22 = TouchstoneText(*r, {}, {}, 0, 0, 0, 3);
    EXPECT_TRUE(s22.contains("\tS22: Re/Im"));
    TTouchstoneData data;
    QString error;
    ASSERT_TRUE(ReadTouchstoneText(s22.toStdString(), false, data, error));
    // The one-port reader puts its single column into S[0] whatever parameter it was written from,
    // so S22 data is found there.
    ExpectNearTs(data.S[0][2], r->Point(2)->Corrected[1][1], 1e-7);

    // A user calibration puts its kinds into the S11 and S21 titles only.
    r->UserCalibration.reset(TFObject::Create<TCalRange>(nullptr, 4, 1));
    const QByteArray cal = TouchstoneText(*r, {}, {}, 1, 0, 2, 0);
    EXPECT_TRUE(cal.contains("\tS11: dB/Ang F1 "));
    EXPECT_TRUE(cal.contains("\tS21: dB/Ang RT "));
    EXPECT_TRUE(cal.contains("\tS12: dB/Ang     "));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.s2p"));
    // The same round trip through a real file, written in MHZ and RI and loaded by TFixtParam
    // instead of the text reader.
    SaveTouchstone(*r, path, 1, 2, 0, 0);
    TFixtParam set;
    ASSERT_TRUE(set.LoadTwoPort(path));
    EXPECT_EQ(set.ValidCount(), 3);
    EXPECT_THROW(
        SaveTouchstone(*r, dir.filePath(QStringLiteral("no/such/folder/x.s2p")), 1, 0, 0, 0),
        EFCreateError);
    TFObject::Destroy(r);
}

// A save that cannot be written whole leaves the old file as it was and says
// which file and why: a full disk (the size limit cuts the write short, for a
// small and a large channel) and a folder that is a file.
TEST(TouchstoneWrite, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    TConnectedModel model(0);
    TRange *r = TFObject::Create<TRange>(model.Scanner);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.s2p"));
    const QByteArray old = "! the good old file\r\n# HZ S RI R 50\r\n1 0 0 0 0 0 0 0 0\r\n";
    struct TCase {
        int Points;
        QString Target;
        rlim_t Limit; // 0: none
        const char *Reason;
    };
    // 64 bytes is less than even the smallest file needs: one two-port data line alone takes 144.
    // In the last case the target lies below kept.s2p, which is a file and cannot act as a folder.
    const TCase cases[] = {
        {3, path, 64, "File too large"},
        {2001, path, 64, "File too large"},
        {3, path + QStringLiteral("/inner.s2p"), 0, "Not a directory"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Points);
        {
            // Restores the known content before each case, outside the size limit, so one case
            // cannot affect the next.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        r->SetPointCount(c.Points);
        QString message;
        // Catches inside the lambda, so the exception does not travel through UnderFileSizeLimit.
        // If the save does not throw, message stays empty and the checks below fail.
        const auto save = [&] {
            try {
                SaveTouchstone(*r, c.Target, 1, 0, 0, 0);
            } catch (const EFCreateError &e) {
                message = e.Message();
            }
        };
        if (c.Limit)
            UnderFileSizeLimit(c.Limit, save);
        else
            save();
        EXPECT_TRUE(message.contains(c.Target)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.Reason))) << message.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // The folder must list only the old file: a failed save may not leave a partly written one
        // beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.s2p"});
    }
    TFObject::Destroy(r);
}
