/*
 * Checks how a trace in CSV form becomes a Scenario, and how its faults are reported, on small
 * texts held in memory; "t.csv" and "c.json" are names for messages, not files. All traces are
 * read against the one configuration that config() holds. parseTrace is used in two forms: given a
 * Diagnostics it collects the faults and returns an optional Scenario, without one it throws a
 * FileError, which is the way traceOf takes. Changes and expectations are flattened to short
 * strings so that one comparison covers time, name, value and order.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/TraceFile.hpp"

namespace {

using kovsim::FileError;
using kovsim::Scenario;
using kovsim::SourceText;

// A level that the logic reads and an alarm it writes.
const kovsim::ConfigFile& config()
{
    // Built at the first call and kept until the program ends, so all tests share it. The tests
    // rely on its bindings: level feeds an input, alarm is written by an output, and mode is
    // declared but bound to no instance. The name "c.json" comes back in the messages about
    // unknown columns.
    static const kovsim::ConfigFile CONFIG = kovsim::parseConfig(SourceText("c.json", R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {"level": {"type": "T_INT"}, "alarm": {"type": "T_INT"}, "mode": {"type": "T_UINT"}},
  "instances": [{"name": "tank", "section": {"variables": {
    "input.value": {"name": "L.tank.in", "type": "T_INT", "input": "level"},
    "output.value": {"name": "L.tank.out", "type": "T_INT", "output": "alarm"}}}}]})"));
    return CONFIG;
}

// Collects no diagnostics, so a fault leaves as a FileError: BrokenTrace catches it, while in any
// other test it fails that test. The period matters to the result, since the duration is rounded
// up to whole cycles.
Scenario traceOf(const std::string& text, long long cyclePeriodMs = 100)
{
    return kovsim::parseTrace(SourceText("t.csv", text), config(), cyclePeriodMs);
}

// Every fault of a trace at once: each header cell and each line by itself;
// the columns and lines at fault are left out, the rest is kept.
TEST(Trace, EveryFaultIsReportedAndTheSoundLinesAreKept)
{
    kovsim::Diagnostics diagnostics;
    // Columns 3 and 4 are at fault in the header, yet each line must still have all five fields:
    // the count is checked against the header as written, not against the columns kept.
    const std::optional<Scenario> s = kovsim::parseTrace(SourceText("t.csv", "time,level,levle,level,alarm\n"
                                                                              "0,1,2,3,0\n"
                                                                              "x,2,,,\n"
                                                                              "200,4,,,1\n"
                                                                              "100,5,,,\n"
                                                                              "300,6,,\n"
                                                                              "400,7,,,\n"),
                                                         config(), 100, diagnostics);
    std::vector<std::string> lines;
    for (const kovsim::Diagnostic& d : kovsim::sortedDiagnostics(diagnostics)) {
        // A formatted diagnostic has "error: " after its place and ends in a line break; the
        // what() text compared in BrokenTrace has neither.
        lines.push_back(kovsim::formatDiagnostic(d));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "t.csv:1:12: error: header: column 3: no host variable named \"levle\" in c.json; did you "
                         "mean \"level\"?\n",
                         "t.csv:1:18: error: header: column 4: \"level\" is given twice\n",
                         "t.csv:3:1: error: time: cannot read \"x\" as a time in milliseconds (digits only, at most "
                         "18) like the first line's \"0\"\n",
                         "t.csv:5:1: error: time: goes back in time: \"100\" is before the line above\n",
                         "t.csv:6:8: error: expected 5 fields as in the header, found 4\n"}));
    // An ASSERT, because the lines below dereference s and must not run on an empty optional.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->durationMs, 400);
    std::vector<std::string> changes;
    for (const auto& c : s->changes) {
        changes.push_back(std::to_string(c.timeMs) + " " + c.variable + "=" + c.value);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"0 level=1", "200 level=4", "400 level=7"}));
    // Only the lines at 0 and 200 are both kept and have an alarm; an empty alarm field expects
    // nothing.
    ASSERT_EQ(s->expectations.size(), 2u);

    // An unclosed quote ends the reading at its place; a trace without lines is nothing.
    kovsim::Diagnostics quote;
    // The quote opened on the third line takes in the rest of the text, so "200,x" is never a line
    // of its own and there is one error, not more. The line "0,1" before it is enough for a
    // Scenario.
    EXPECT_TRUE(kovsim::parseTrace(SourceText("t.csv", "time,level\n0,1\n100,\"2\n200,x\n"), config(), 100, quote));
    EXPECT_EQ(quote.errors(), 1u);
    kovsim::Diagnostics empty;
    EXPECT_FALSE(kovsim::parseTrace(SourceText("t.csv", "time,level\n"), config(), 100, empty));
    EXPECT_EQ(empty.errors(), 1u);
}

TEST(Trace, InputColumnsBecomeChangesAndOutputColumnsExpectations)
{
    // Holds one case per line: a repeated level, an empty alarm, an empty mode, a blank line, and
    // a quoted value equal to the unquoted one before it.
    const Scenario s = traceOf("time_ms,level,alarm,mode\n"
                               "1000,50,0,0\n"
                               "1250,50,,0\n"
                               "1500,82,1,\n"
                               "\n"
                               "3000,\"82\",2,1\n");
    EXPECT_EQ(s.file, "t.csv");
    EXPECT_EQ(s.cyclePeriodMs, 100);
    EXPECT_EQ(s.durationMs, 2000); // times count from the first line
    // Only changes of a driven variable are replayed.
    std::vector<std::string> changes;
    for (const auto& c : s.changes) {
        changes.push_back(std::to_string(c.timeMs) + " " + c.variable + "=" + c.value);
    }
    // Level stays 50 at 250 ms and 82 at 2000 ms, quoted or not, so neither gives a change. The
    // empty mode at 500 ms keeps the earlier 0, and mode is replayed although no instance reads
    // it.
    EXPECT_EQ(changes, (std::vector<std::string>{"0 level=50", "0 mode=0", "500 level=82", "2000 mode=1"}));
    std::vector<std::string> expected;
    for (const auto& e : s.expectations) {
        expected.push_back(std::to_string(e.timeMs) + " " + e.variable + "=" + e.value + " at " +
                           std::to_string(e.origin.position.line) + ":" + std::to_string(e.origin.position.column));
    }
    EXPECT_EQ(expected, (std::vector<std::string>{"0 alarm=0 at 2:9", "500 alarm=1 at 4:9", "2000 alarm=2 at 6:11"}));
}

TEST(Trace, ReadsIsoTimesSemicolonsQuotesAndAByteOrderMark)
{
    // The byte order mark comes before a quoted first header cell, so it must be skipped before
    // quotes are looked for. With semicolons between fields, the comma in "02,25" can be a decimal
    // sign.
    const Scenario s = traceOf("\xEF\xBB\xBF\"time\";level\n"
                               "2026-12-17T08:00:00Z;1\n"
                               "2026-12-17 09:00:00.5+01:00;\"2\"\"\"\n"
                               "2026-12-17T08:00:02,25;3\n");
    ASSERT_EQ(s.changes.size(), 3u);
    // 09:00:00.5 at +01:00 is 08:00:00.5 in UTC, half a second after the first line.
    EXPECT_EQ(s.changes[1].timeMs, 500);
    EXPECT_EQ(s.changes[1].value, "2\"");
    // A time without an offset counts as UTC: 08:00:02,25 lies 2250 ms after 08:00:00Z. With
    // cycles of 100 ms that takes 23 of them, hence the 2300 below.
    EXPECT_EQ(s.changes[2].timeMs, 2250);
    EXPECT_EQ(s.durationMs, 2300); // the cycle that covers the last line
}

struct IsoCase {
    const char* text;
    bool valid;
    // Compared only when valid is true; the refused forms carry 0 as a filler.
    long long ms;
};

TEST(IsoTime, ReadsTheFormsOfAControllersHistory)
{
    // Offsets are subtracted: 01:00 at +01:00 is 0, and 00:00 at -0130 is 90 minutes later,
    // 5400000 ms. 29 February is accepted in 2000, a leap year, and refused in 2026.
    const std::vector<IsoCase> cases = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"1970-01-01T00:00:00.001Z", true, 1},
        {"1970-01-01T00:00:00.0019Z", true, 1}, // below a millisecond: cut
        {"1970-01-02T00:00Z", true, 86400000},
        {"1970-01-01T01:00:00+01:00", true, 0},
        {"1970-01-01T00:00:00-0130", true, 5400000},
        {"2000-02-29T00:00:00", true, 951782400000},
        {"2026-12-17t08:00:00z", true, 1797494400000},
        {"2026-02-29T00:00:00", false, 0},
        {"2026-12-17", false, 0},
        {"08:00:00", false, 0},
        {"2026-12-17T24:00:00", false, 0},
        {"2026-12-17T08:00:00.", false, 0},
        {"2026-12-17T08:00:00 UTC", false, 0},
        {"2026-13-01T08:00:00", false, 0},
        {"2026-12-17T08:00:00+25:00", false, 0},
    };
    for (const IsoCase& c : cases) {
        // Starts at a value that no case expects, so a call that returns true without setting ms
        // fails even where 0 is right.
        long long ms = -1;
        EXPECT_EQ(kovsim::parseIsoTime(c.text, ms), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

struct BrokenTraceCase {
    const char* name;
    std::string text;
    std::string message;
};

class BrokenTrace : public testing::TestWithParam<BrokenTraceCase> {};

// Compares the whole message, so a change of wording, place or suggestion in the parser has to be
// made in the cases below too.
TEST_P(BrokenTrace, NamesPositionFieldAndProblem)
{
    try {
        traceOf(GetParam().text);
        // Reached only when nothing was thrown; without it a broken trace that is accepted would
        // pass.
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Several cases come in pairs that mark a limit: "levle" gets a suggestion and "pressure" none;
// the same step back from 02:59 to 02:00 gets the daylight saving hint only without offsets;
// 86400000000001 is one millisecond over the longest run. Too few fields are placed after the
// line's last field, too many at the first extra one. The names become part of the test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenTrace,
    testing::Values(
        BrokenTraceCase{"Empty", "", "t.csv: the trace is empty: it needs a header line (time, then host variable names)"},
        BrokenTraceCase{"HeaderOnly", "time,level\n", "t.csv: the trace has no line after its header"},
        BrokenTraceCase{"NoVariable", "time\n0\n", "t.csv:1:1: the header names no host variable after the time column"},
        BrokenTraceCase{"UnknownColumn", "time,level,levle\n0,1,2\n",
                        "t.csv:1:12: header: column 3: no host variable named \"levle\" in c.json; did you mean "
                        "\"level\"?"},
        BrokenTraceCase{"UnknownColumnFarFromAny", "time,level,pressure\n0,1,2\n",
                        "t.csv:1:12: header: column 3: no host variable named \"pressure\" in c.json"},
        BrokenTraceCase{"ColumnTwice", "time,level,level\n0,1,2\n", "t.csv:1:12: header: column 3: \"level\" is given twice"},
        BrokenTraceCase{"TooFewFields", "time,level,alarm\n0,1,2\n100,1\n",
                        "t.csv:3:6: expected 3 fields as in the header, found 2"},
        BrokenTraceCase{"TooManyFields", "time,level\n0,1,2\n", "t.csv:2:5: expected 2 fields as in the header, found 3"},
        BrokenTraceCase{"TimeGoesBack", "time,level\n100,1\n50,2\n",
                        "t.csv:3:1: time: goes back in time: \"50\" is before the line above"},
        BrokenTraceCase{"TimeNoNumber", "t,level\n100,1\n1e3,2\n",
                        "t.csv:3:1: t: cannot read \"1e3\" as a time in milliseconds (digits only, at most 18) like "
                        "the first line's \"100\""},
        BrokenTraceCase{"IsoThenMilliseconds", "time,level\n2026-12-17T08:00:00Z,1\n1000,2\n",
                        "t.csv:3:1: time: cannot read \"1000\" as an ISO 8601 time like the first line's "
                        "\"2026-12-17T08:00:00Z\""},
        BrokenTraceCase{"LocalTimeGoesBackAnHour", "time,level\n2026-10-25T02:59:00,1\n2026-10-25T02:00:00,2\n",
                        "t.csv:3:1: time: goes back in time: \"2026-10-25T02:00:00\" is before the line above; if "
                        "these are local times at the end of daylight saving time, give each its offset (+02:00, "
                        "then +01:00) or write them in UTC (Z)"},
        BrokenTraceCase{"TimeWithOffsetGoesBack", "time,level\n2026-10-25T02:59:00+02:00,1\n2026-10-25T02:00:00+02:00,2\n",
                        "t.csv:3:1: time: goes back in time: \"2026-10-25T02:00:00+02:00\" is before the line above"},
        BrokenTraceCase{"BadIsoTime", "time,level\n2026-12-17T08:61:00Z,1\n",
                        "t.csv:2:1: time: cannot read \"2026-12-17T08:61:00Z\" as a time: write milliseconds (digits "
                        "only, at most 18), seconds with a fraction (12.5) or an ISO 8601 time such as "
                        "2026-12-17T08:00:00.250Z"},
        BrokenTraceCase{"UnclosedQuote", "time,level\n0,\"1\n", "t.csv:2:3: quoted field is not closed"},
        BrokenTraceCase{"TextAfterQuote", "time,level\n0,\"1\"x\n", "t.csv:2:6: unexpected character after a quoted field"},
        BrokenTraceCase{"LongerThanAMillionDays", "time,level\n0,1\n86400000000001,2\n",
                        "t.csv:3:1: time: the run would last more than 86400000000000 ms (a million days) from the "
                        "first line's time \"0\""}),
    [](const testing::TestParamInfo<BrokenTraceCase>& test) { return std::string(test.param.name); });

} // namespace
