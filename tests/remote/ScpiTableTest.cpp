// Every row of the command table: texts built from its pattern in every
// written form reach that row, bad suffixes and parameters of the wrong kind
// fail with their codes, and a connection runs each row as its answer form
// and codes say.

#include "ScpiFixture.h"
#include "ScpiRowText.h"

#include <charconv>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

// Gives the row index on success and the negated code on failure, so the tests below compare
// either outcome with a single int.
int ParseRow(const std::string &text, TScpiCommand &command)
{
    // A fresh state for each text, so that no header is read in the light of one parsed before it.
    TScpiParserState state;
    const char *cursor = text.data();
    const int code = ScpiParseNextCommand(cursor, text.data() + text.size(), true, state, command);
    return code == 0 ? command.Row : -code;
}

// Compares the pattern as the table spells it, with its '#', brackets and '?', not a written
// header. A missing pattern gives -1, which equals no row index.
int RowOf(const char *pattern)
{
    for (int r = 0; r < ScpiRowCount; ++r)
        if (std::strcmp(ScpiRows[r].Pattern, pattern) == 0)
            return r;
    return -1;
}

} // namespace

TEST(ScpiTable, HasEveryRowOnce)
{
    // With 754 rows the indices run from 0 to 753; the first and last are pinned by pattern below,
    // so a row added or removed means changing these numbers too.
    EXPECT_EQ(ScpiRowCount, 754);
    std::set<std::string> seen;
    for (const TScpiRow &row : ScpiRows)
        EXPECT_TRUE(seen.insert(row.Pattern).second) << row.Pattern;
    EXPECT_EQ(RowOf("*CLS"), 0);
    EXPECT_EQ(RowOf("SERVice:SWEep:POWer:MINimum?"), 753);
    // CW has to come before FIXed: with the optional node left out both give the same header, and
    // the forms test expects the earlier row to take it.
    EXPECT_EQ(RowOf("SENSe#:FREQuency[:FIXed]"), RowOf("SENSe#:FREQuency[:CW]") + 2);
}

// Every CALCulate command (traces, data, markers, limits, time domain,
// gating, fixture simulator) has a handler of its own; none answers with
// the execution error of the rows still waiting for one.
TEST(ScpiTable, CalculateRowsHaveTheirHandlers)
{
    int calculate = 0;
    for (const TScpiRow &row : ScpiRows) {
        if (std::strncmp(row.Pattern, "CALCulate", 9) != 0)
            continue;
        ++calculate;
        EXPECT_NE(row.Family, TScpiFamily::Later) << row.Pattern;
        EXPECT_NE(row.Answer, TScpiAnswer::Unknown) << row.Pattern;
    }
    // The exact count keeps the loop from passing with nothing matched, and notices a row that
    // leaves or joins the branch.
    EXPECT_EQ(calculate, 199);
}

// The correction commands (user calibration, kits, error terms, port
// extension, cable and system correction) all have their handlers.
TEST(ScpiTable, CorrectionRowsHaveTheirHandlers)
{
    int correction = 0;
    for (const TScpiRow &row : ScpiRows) {
        const std::string pattern = row.Pattern;
        // Searched anywhere in the pattern, not just at its start; a row that holds both words
        // still counts once.
        if (pattern.find("CORRection") == std::string::npos &&
            pattern.find("CABLe") == std::string::npos)
            continue;
        ++correction;
        EXPECT_NE(row.Family, TScpiFamily::Later) << row.Pattern;
        EXPECT_NE(row.Answer, TScpiAnswer::Unknown) << row.Pattern;
    }
    EXPECT_EQ(correction, 176);
}

// Every row runs the handler of its own family, each family only rows of
// its own branch.
TEST(ScpiTable, EveryRowRunsItsOwnFamily)
{
    for (const TScpiRow &row : ScpiRows) {
        const std::string pattern = row.Pattern;
        EXPECT_NE(row.Family, TScpiFamily::Later) << pattern;
        EXPECT_NE(row.Answer, TScpiAnswer::Unknown) << pattern;
        // These checks go one way: a Display row must start with one of the two roots, but a
        // DISPlay row of another family passes here. rfind(x, 0) == 0 is a prefix test.
        if (row.Family == TScpiFamily::Display) {
            EXPECT_TRUE(pattern.rfind("DISPlay", 0) == 0 || pattern.rfind("HCOPy", 0) == 0) << pattern;
        }
        if (row.Family == TScpiFamily::File) {
            EXPECT_EQ(pattern.rfind("MMEMory", 0), 0u) << pattern;
        }
        if (row.Family == TScpiFamily::ECal) {
            EXPECT_NE(pattern.find(":ECAL:"), std::string::npos) << pattern;
        }
    }
}

// Tries 18 texts for each row: three forms, with and without the optional nodes, and three ways to
// write the suffixes.
TEST(ScpiTable, EveryWrittenFormReachesItsRow)
{
    const int cw = RowOf("SENSe#:FREQuency[:CW]");
    const int fixed = RowOf("SENSe#:FREQuency[:FIXed]");
    const int cwQuery = RowOf("SENSe#:FREQuency[:CW]?");
    const int fixedQuery = RowOf("SENSe#:FREQuency[:FIXed]?");
    for (int r = 0; r < ScpiRowCount; ++r) {
        const TScpiRow &row = ScpiRows[r];
        const std::string params = Parameters(row);
        for (TForm form : {Short, Long, Mixed}) {
            for (bool optional : {true, false}) {
                for (const char *written : {"", "1", "2"}) {
                    const std::string suffixes[3] = {written, written, written};
                    const std::string text = Header(row.Pattern, form, optional, suffixes) + params;
                    int want = r;
                    // Without its optional node "SENSe#:FREQuency[:FIXed]" is written "SENS:FREQ",
                    // just as the CW row is, so the parser must answer with the CW row. The
                    // queries pair up likewise.
                    if (!optional && r == fixed)
                        want = cw;
                    if (!optional && r == fixedQuery)
                        want = cwQuery;
                    TScpiCommand command;
                    ASSERT_EQ(ParseRow(text, command), want) << text << " for " << row.Pattern;
                    // An empty suffix must read as 1. For "" written[0] is the terminating null,
                    // so it falls to 1 like "1" does.
                    const unsigned value = written[0] == '2' ? 2 : 1;
                    for (int s = 0; s < row.SuffixCount; ++s)
                        EXPECT_EQ(command.Suffixes[s], value) << text;
                }
            }
        }
        // Suffixes outside 1..99 read as an unknown header.
        for (int s = 0; s < row.SuffixCount; ++s) {
            // The nearest values on either side of the range, put in one suffix at a time while
            // the others stay 1, so the error can only come from that one.
            for (const char *bad : {"0", "100"}) {
                std::string suffixes[3] = {"1", "1", "1"};
                suffixes[s] = bad;
                const std::string text = Header(row.Pattern, Short, true, suffixes) + params;
                TScpiCommand command;
                EXPECT_EQ(ParseRow(text, command), -ScpiCode::HeaderError) << text;
            }
        }
        // A parameter of the wrong kind.
        if (row.ParamCount > 0 && row.Params[0].Kind != KindQuoted) {
            // Default strings are empty, so the header carries no suffixes and the first
            // parameter, a quoted string, is the only thing wrong.
            const std::string suffixes[3];
            const std::string text =
                Header(row.Pattern, Long, true, suffixes) + Parameters(row, true);
            TScpiCommand command;
            EXPECT_EQ(ParseRow(text, command), -ScpiCode::DataType) << text;
        }
    }
}

namespace
{

// An empty item or one with ';' fails for every form, since a single query must give a single
// answer.
bool HasForm(TScpiAnswer form, const std::string &item)
{
    if (item.empty() || item.find(';') != std::string::npos)
        return false;
    double d;
    long long i;
    switch (form) {
    case TScpiAnswer::Boolean:
        return item == "0" || item == "1";
    case TScpiAnswer::Integer:
        // The number must reach the end of the item: "12a" stops at the 'a' and fails.
        return std::from_chars(item.data(), item.data() + item.size(), i).ptr ==
               item.data() + item.size();
    case TScpiAnswer::Real:
        // from_chars takes no leading '+', so one is stepped over first: "+1.5" is read from the
        // '1'.
        return std::from_chars(item.data() + (item[0] == '+'), item.data() + item.size(), d).ptr ==
               item.data() + item.size();
    default:
        return true;
    }
}

} // namespace

TEST(ScpiTable, EveryRowAnswersByItsForm)
{
    TFakeClient client;
    TFakeHost host;
    // Declared last, so it is destroyed before the client and host it was given. It serves all the
    // rows in table order, so settings made by one row can still hold for the next.
    TDeviceFunctions connection(client, host);
    for (const TScpiRow &row : ScpiRows) {
        const std::string suffixes[3];
        const std::string text = Header(row.Pattern, Long, true, suffixes) + Parameters(row);
        Feed(client, connection, text + "\n");
        // Taken before the errors are drained through the same client, so that the two outputs
        // don't mix.
        std::string reply = client.Take();
        const std::vector<std::string> errors = DrainErrors(client, connection);
        std::set<int> allowed;
        for (int c = 0; c < row.CodeCount; ++c)
            allowed.insert(TranslateScpiError(row.Codes[c]).Number);
        for (const std::string &e : errors)
            EXPECT_TRUE(allowed.count(std::atoi(e.c_str()))) << text << " queued " << e;
        // A failed file transfer answers an empty line besides its error.
        const bool failedTransfer =
            reply == "\n" && std::string_view(row.Pattern) == "MMEMory:TRANsfer?";
        // A query either answers one line and queues nothing, or fails with exactly one error; it
        // may not do both or neither.
        if (row.Query) {
            if (reply.empty() || failedTransfer) {
                EXPECT_EQ(errors.size(), 1u) << text;
            } else {
                ASSERT_EQ(reply.back(), '\n') << text;
                reply.pop_back();
                EXPECT_TRUE(HasForm(row.Answer, reply)) << text << " answered " << reply;
                EXPECT_TRUE(errors.empty()) << text;
            }
        } else {
            EXPECT_EQ(reply, "") << text;
            EXPECT_LE(errors.size(), 1u) << text;
        }
        // Shows that the row left the connection neither suspended nor with output pending;
        // otherwise the next rows would be judged by the wrong replies, so the test stops here.
        Feed(client, connection, "*OPC?\n");
        ASSERT_EQ(client.Take(), "1\n") << "after " << text;
    }
}
