// A recorded trace's alert columns: "alert:ID" and "alert:INSTANCE:ID" hold
// the states a controller's alarm log recorded, checked after the cycle that
// covers each line as recorded output is, met and missed in every format;
// the faults of such columns at their header cell or field; and a long trace
// of them read without holding it. The runs use libAlarm.so
// (tests/kovsim/alarm-logic): an instance's "high" is active while its level
// is at or above its limit (tank 80, well 50), and the global "any" follows
// the well, whose instance runs last in each cycle.
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AlarmFiles.hpp"
#include "KovsimRun.hpp"
#include "PeakMemory.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/SourceText.hpp"
#include "kovsim/TraceFile.hpp"

namespace {

using kovsimtest::kovsim;
using kovsimtest::Outcome;
using kovsimtest::readFile;
using kovsimtest::writeFile;

// PLUGIN and CONFIG are references, so binding them here copies no string and does not depend on
// which file's static objects are constructed first.
const std::string& PLUGIN = kovsimtest::ALARM_PLUGIN;
const std::string& CONFIG = kovsimtest::ALARM_CONFIG;

// The prefix keeps these traces apart from other tests' files under testPath, but two calls with
// the same name write the same path, so each trace in this file needs its own name.
std::string traceFile(const std::string& name, const std::string& content)
{
    const std::string path = kovtest::testPath("alerttrace-" + name + ".csv");
    writeFile(path, content);
    return path;
}

// The example configuration with every match of `from` replaced by `to`.
std::string configVariant(const std::string& name, const std::string& from, const std::string& to)
{
    // `from` is a regular expression, not plain text: a brace in it has to be escaped, as the host
    // variable test does, while `to` is written with a plain one.
    return kovsimtest::alarmConfigVariant("alerttrace-" + name + ".json", {{from, to}});
}

// Puts the subcommand in front and the plug-in behind, so a caller passes only the configuration
// and its options. The vector is taken by value because it is changed here. The compare test calls
// kovsim directly, as its subcommand differs.
Outcome run(std::vector<std::string> args)
{
    args.insert(args.begin(), "run");
    args.push_back("--plugin");
    args.push_back(PLUGIN);
    return kovsim(args);
}

// The tank past its limit between two cycles (0.25 s: checked after the cycle
// at 0.3 s) and back at 0.9 s; the well past its own at 0.6 s. Each state in
// both spellings, and empty fields that record nothing: 8 recorded states.
const char* const LOG = "time,tank.level,well.level,alert:tank:high,alert:well:high,alert:any\n"
                        "0,0,0,inactive,0,0\n"
                        "250,85,,active,,\n"
                        "600,85,60,1,active,1\n"
                        "900,40,,0,,\n";

// The tank's limit raised to 90: its level never reaches it.
std::string highLimitConfig()
{
    // Only the tank's states change: with levels of at most 85 in LOG the tank stays inactive
    // throughout, while the well and the global alert still answer as recorded.
    return configVariant("limit-90", "\"default\": \"80\"", "\"default\": \"90\"");
}

// The count comes from the filled alert fields of LOG: three on its first data line, one at 250
// ms, three at 600 ms and one at 900 ms. A field that is empty adds neither an expectation nor a
// check.
TEST(AlertTrace, RecordedStatesThatTheLogicReachesAreMet)
{
    const std::string trace = traceFile("met", LOG);
    const Outcome text = run({CONFIG, "--trace", trace});
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);
    // The leading line break makes the match a whole line, and comparing the end of the output
    // shows that nothing follows the summary.
    const std::string summary = "\n8 expectations, 8 checks: all met\n";
    // Has to stop the test when the output is too short: the subtraction in the next line is
    // unsigned and would wrap to a huge position, at which substr throws.
    ASSERT_GE(text.out.size(), summary.size());
    EXPECT_EQ(text.out.substr(text.out.size() - summary.size()), summary) << text.out;

    const Outcome json = run({CONFIG, "--trace", trace, "--format", "json"});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["expectations"], 8);
    EXPECT_EQ(document["checks"], 8);
    // Both lists have to be present as empty arrays when all is met; null would not compare equal.
    EXPECT_EQ(document["mismatches"], nlohmann::json::array());
    EXPECT_EQ(document["diagnostics"], nlohmann::json::array());
}

// One run for each output format over the same two misses. The tank's column records four states,
// inactive, active, 1 and 0; under the raised limit the first and last are still met and the
// middle two are missed. Exit status 1 stands for mismatches, against 0 for all met and 2 for
// faulty input.
TEST(AlertTrace, AMissedStateIsAMismatchAtItsFieldInEveryFormat)
{
    const std::string config = highLimitConfig();
    const std::string trace = traceFile("missed", LOG);
    // The field "active" of line 3 and the field "1" of line 4 (read as active).
    const std::string missed = trace + ":3:9: error: alert:tank:high: at 0.300 s, alert high of instance tank: "
                                       "expected active, got inactive\n" +
                               trace + ":4:11: error: alert:tank:high: at 0.600 s, alert high of instance tank: "
                                       "expected active, got inactive\n";

    // In the text format the mismatches go to the error stream and the summary to standard output.
    // A place counts characters from 1: in "250,85,,active,," the state starts at column 9, in
    // "600,85,60,1,active,1" at column 11.
    const Outcome text = run({config, "--trace", trace});
    EXPECT_EQ(text.err, missed);
    EXPECT_NE(text.out.find("\n8 expectations, 8 checks: 2 mismatches\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.status, 1);

    const Outcome json = run({config, "--trace", trace, "--format", "json"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["checks"], 8);
    // The comparison ignores the order of keys but not the type of values. timeMs is the time of
    // the cycle that was checked, 300, not the 250 written in the trace, and the state recorded as
    // 1 is reported by its word, active.
    EXPECT_EQ(document["mismatches"], nlohmann::json::parse(R"([
        {"file": ")" + trace + R"(", "line": 3, "column": 9, "field": "alert:tank:high", "timeMs": 300,
         "alert": "high", "instance": "tank", "expected": "active", "got": "inactive"},
        {"file": ")" + trace + R"(", "line": 4, "column": 11, "field": "alert:tank:high", "timeMs": 600,
         "alert": "high", "instance": "tank", "expected": "active", "got": "inactive"}])"));

    const Outcome github = run({config, "--trace", trace, "--format", "github"});
    EXPECT_EQ(github.status, 1);
    // The field's colons are written as %3A in the title, since a bare one could end the command's
    // properties too early; the message after the second :: keeps its colons. The search text
    // spans both annotations, so they have to follow each other directly and in trace order.
    EXPECT_NE(github.out.find("::error file=" + trace +
                              ",line=3,col=9,title=alert%3Atank%3Ahigh::at 0.300 s, alert high of instance tank: "
                              "expected active, got inactive\n"
                              "::error file=" +
                              trace +
                              ",line=4,col=11,title=alert%3Atank%3Ahigh::at 0.600 s, alert high of instance tank: "
                              "expected active, got inactive\n"),
              std::string::npos)
        << github.out;

    const std::string junit = kovtest::testPath("alerttrace-missed.xml");
    const Outcome junitRun = run({config, "--trace", trace, "--junit", junit});
    EXPECT_EQ(junitRun.status, 1);
    const std::string xml = readFile(junit);
    // JUnit counts cases, and each alert column is one case: three columns give three tests, and
    // the tank's two misses make a single failure.
    EXPECT_NE(
        xml.find("<testsuite name=\"" + config + " with " + trace + "\" tests=\"3\" failures=\"1\" errors=\"0\">"),
        std::string::npos)
        << xml;
    // The case points at the header line, where the column is declared, and each line of the
    // failure text at its own field. The message attribute carries the first miss and the number
    // of the others. The four assertions are the column's filled fields, met or not.
    EXPECT_NE(xml.find("name=\"recorded column alert:tank:high: alert high of instance tank\" file=\"" + trace +
                       "\" line=\"1\" assertions=\"4\">\n"
                       "      <failure message=\"alert high of instance tank: expected active, got inactive (and 1 "
                       "more)\" type=\"mismatch\">" +
                       trace + ":3:9: at 0.300 s: alert high of instance tank: expected active, got inactive\n" +
                       trace + ":4:11: at 0.600 s: alert high of instance tank: expected active, got inactive\n"),
              std::string::npos)
        << xml;
    // A column without a miss is a closed element with no failure inside. Its two assertions are
    // the states at 0 and 600 ms.
    EXPECT_NE(xml.find("name=\"recorded column alert:any: global alert any\" file=\"" + trace +
                       "\" line=\"1\" assertions=\"2\"/>"),
              std::string::npos)
        << xml;
}

// Shows both spellings of the global alert, one in a run that meets it and one in a run that
// misses it. In the first trace the well's level of 60 is set at 100 ms and left empty at 200 ms;
// the level holds, so the alert is still active when it is checked.
TEST(AlertTrace, AGlobalAlertIsNamedWithAnInstanceOrWithout)
{
    // The tank's own section has no "any": alert:tank:any is the global one.
    const std::string trace =
        traceFile("global", "time,well.level,alert:tank:any\n0,0,inactive\n100,60,\n200,,active\n");
    const Outcome met = run({CONFIG, "--trace", trace});
    EXPECT_EQ(met.err, "");
    EXPECT_EQ(met.status, 0);
    // Without a level column the well stays below its limit, so the recorded 1 is missed in the
    // very first cycle. The message names no instance because the alert is global.
    const Outcome missed = run({CONFIG, "--trace", traceFile("global-missed", "time,alert:any\n0,1\n")});
    EXPECT_EQ(missed.err, kovtest::testPath("alerttrace-global-missed.csv") +
                              ":2:3: error: alert:any: at 0.000 s, global alert any: expected active, got inactive\n");
    EXPECT_EQ(missed.status, 1);
}

// One faulty trace and the single message it has to give. The message leaves out the path because
// the test builds that from the name when it runs.
struct ColumnFault {
    // Used twice: in the trace's file name as it stands, and in the test's name with hyphens
    // replaced. It has to be unique for both.
    const char* name;
    std::string trace;
    // Further arguments placed after the trace, such as a --map; empty for faults that lie in the
    // trace alone.
    std::vector<std::string> options;
    std::string message; // after "TRACE:"
};

// Needs no members of its own; it only gives the parameterised test its parameter type.
class AlertColumnFault : public testing::TestWithParam<ColumnFault> {};

// The whole error stream is compared, so a second message for the same fault would fail the test.
// Empty standard output together with status 2 shows that no cycle's result was printed before the
// fault was found.
TEST_P(AlertColumnFault, IsAnErrorAtItsPlaceBeforeTheRun)
{
    const ColumnFault& fault = GetParam();
    const std::string trace = traceFile(std::string("fault-") + fault.name, fault.trace);
    std::vector<std::string> args = {CONFIG, "--trace", trace};
    args.insert(args.end(), fault.options.begin(), fault.options.end());
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.err, trace + ":" + fault.message + "\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 2);
}

// The cases go from the header to the fields. A header fault is placed at the start of its cell:
// "time,tank.level," takes 16 characters, so the third cell begins at column 17. A state fault is
// placed at its field, as "on" in "100,1,on" at column 7. A short name without an instance is
// refused when several instances configure the alert, and two spellings of one global alert count
// as the same column. States are matched with their case, so "Active" is refused.
INSTANTIATE_TEST_SUITE_P(
    AlertTrace, AlertColumnFault,
    testing::Values(
        ColumnFault{"unknown-id", "time,tank.level,alert:tank:hgh\n0,0,0\n", {},
                    "1:17: error: header: column 3: no alert named \"hgh\" in " + CONFIG + "; did you mean \"high\"?"},
        ColumnFault{"unknown-instance", "time,alert:tnak:high\n0,0\n", {},
                    "1:6: error: header: column 2: no instance named \"tnak\" in " + CONFIG +
                        "; did you mean \"tank\"?"},
        ColumnFault{"ambiguous", "time,alert:high\n0,0\n", {},
                    "1:6: error: header: column 2: the alert \"high\" is configured in instances tank, well: head the "
                    "column alert:tank:high or alert:well:high"},
        ColumnFault{"twice", "time,alert:any,alert:well:any\n0,0,0\n", {},
                    "1:16: error: header: column 3: \"alert:well:any\" is given twice: column 2 records the global "
                    "alert any too"},
        ColumnFault{"misspelt", "time,alrt:any\n0,0\n", {},
                    "1:6: error: header: column 2: no host variable named \"alrt:any\" in " + CONFIG +
                        "; did you mean \"alert:any\"?"},
        ColumnFault{"mapped", "time,Any Alarm\n0,1\n", {"--map", "Any Alarm=alert:any"},
                    "1:6: error: header: column 2: --map \"Any Alarm=alert:any\" names an alert column, but --map "
                    "applies to variable columns only: head the column alert:any in the trace itself"},
        ColumnFault{"mapped-scaled", "time,Any Alarm\n0,1\n", {"--map", "Any Alarm=alert:any*2-1"},
                    "1:6: error: header: column 2: --map \"Any Alarm=alert:any*2-1\" names an alert column, but --map "
                    "applies to variable columns only: head the column alert:any in the trace itself"},
        ColumnFault{"state", "time,tank.level,alert:any\n0,0,inactive\n100,1,on\n", {},
                    "3:7: error: alert:any: expected active, inactive, 1 or 0 (the alert's state after the cycle), "
                    "found \"on\""},
        ColumnFault{"state-case", "time,alert:any\n0,Active\n", {},
                    "2:3: error: alert:any: expected active, inactive, 1 or 0 (the alert's state after the cycle), "
                    "found \"Active\""},
        ColumnFault{"state-number", "time,alert:any\n0,2\n", {},
                    "2:3: error: alert:any: expected active, inactive, 1 or 0 (the alert's state after the cycle), "
                    "found \"2\""}),
    [](const testing::TestParamInfo<ColumnFault>& param) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // test, so "unknown-id" becomes unknown_id.
        return std::regex_replace(param.param.name, std::regex("-"), "_");
    });

TEST(AlertTrace, EveryFaultIsReportedAtOnceAlsoInJson)
{
    const std::string trace = traceFile("faults", "time,alert:tank:hgh,alert:any\n0,,on\n100,,1\n200,,yes\n");
    const Outcome outcome = run({CONFIG, "--trace", trace, "--format", "json"});
    EXPECT_EQ(outcome.status, 2);
    const nlohmann::json document = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(document["diagnostics"], nlohmann::json::parse(R"([
        {"severity": "error", "file": ")" + trace + R"(", "line": 1, "column": 6, "field": "header",
         "message": "column 2: no alert named \"hgh\" in )" + CONFIG + R"(; did you mean \"high\"?", "exception": null},
        {"severity": "error", "file": ")" + trace + R"(", "line": 2, "column": 4, "field": "alert:any",
         "message": "expected active, inactive, 1 or 0 (the alert's state after the cycle), found \"on\"",
         "exception": null},
        {"severity": "error", "file": ")" + trace + R"(", "line": 4, "column": 6, "field": "alert:any",
         "message": "expected active, inactive, 1 or 0 (the alert's state after the cycle), found \"yes\"",
         "exception": null}])"));
    // Null rather than an empty list, since the run did not start.
    EXPECT_EQ(document["instances"], nullptr);
}

// A configured host variable takes precedence over the reading as an alert column, so a
// configuration that already uses such a name keeps working.
TEST(AlertTrace, AHostVariableNamedLikeAnAlertColumnIsThatVariablesColumn)
{
    // The new variable is inserted in front of "well.level" by matching that key and writing it
    // back after the addition. The pattern's brace is escaped and the replacement's is not.
    const std::string config = configVariant("host-alert", "\"well.level\": \\{",
                                             "\"alert:tank:high\": {\"type\": \"T_INT\", \"value\": \"0\"}, "
                                             "\"well.level\": {");
    // "2" is no alert state, but a value of the host variable.
    const Outcome outcome = run({config, "--trace", traceFile("host-alert", "time,alert:tank:high\n0,2\n")});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

// Under run the raised limit misses two of these recorded states; here the status is 0 and the
// error stream empty, so the states were not checked.
TEST(AlertTrace, CompareReplaysATraceWithAlertColumnsWithoutCheckingThem)
{
    const Outcome outcome = kovsim({"compare", CONFIG, highLimitConfig(), "--trace", traceFile("compare", LOG),
                                    "--plugin", PLUGIN});
    EXPECT_EQ(outcome.err, "");
    // Cycles of 100 ms from 0 to 900 ms make ten. They differ from the first one on, where the
    // level 0 is below both limits, so more than the alert's state is compared.
    EXPECT_NE(outcome.out.find("\ninstance tank: 10 of 10 cycles differ, first at 0.000 s, last at 0.900 s\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0);
}

// Checks the parsed scenario itself, with no plug-in and no file: "t.csv" is only the name that
// the source text carries, and 100 is the cycle time in milliseconds.
TEST(AlertTrace, InMemoryTheStatesBecomeExpectationsOfTheAlert)
{
    const kovsim::ConfigFile config = kovsim::readConfig(CONFIG);
    const kovsim::Scenario scenario =
        kovsim::parseTrace(kovsim::SourceText("t.csv", "time,alert:tank:high,alert:well:any\n0,1,\n250,,inactive\n"),
                           config, 100);
    std::vector<std::string> expected;
    // Flattens each expectation into one string so that a difference shows in readable form. A
    // missing alert or instance would show as "-", and the empty brackets show that an alert
    // expectation names no variable.
    for (const kovsim::Expectation& e : scenario.expectations) {
        expected.push_back(std::to_string(e.timeMs) + " " + e.alert.value_or("-") + "/" + e.instance.value_or("-") +
                           "=" + e.value + " at " + std::to_string(e.origin.position.line) + ":" +
                           std::to_string(e.origin.position.column) + " [" + e.variable + "]");
    }
    // As the header names them: the global "any" with the instance written.
    EXPECT_EQ(expected, (std::vector<std::string>{"0 high/tank=active at 2:3 []", "250 any/well=inactive at 3:6 []"}));
    // Recorded alert states are only compared, so a trace with nothing but alert columns changes
    // no input.
    EXPECT_TRUE(scenario.changes.empty());
    // The last line at 250 ms is covered by the cycle at 300 ms, so the run has to last that long.
    // The expectation itself keeps the recorded 250.
    EXPECT_EQ(scenario.durationMs, 300);
}

// The level of 85 keeps the tank active from the first cycle on, so each odd line, recorded as 0,
// is a mismatch and each even one is met.
TEST(AlertTrace, ThousandsOfStatesDueAfterOneCycleAreEachChecked)
{
    // Lines 1 ms apart in cycles of 10 s: all but the first are due after the
    // cycle at 10 s, more than are held in memory before they are checked.
    std::string text = "time,tank.level,alert:tank:high\n0,85,1\n";
    for (int i = 1; i < 3000; ++i) {
        text += std::to_string(i) + ",," + (i % 2 == 0 ? "active" : "0") + "\n";
    }
    const std::string trace = traceFile("one-cycle", text);
    const Outcome outcome = run({CONFIG, "--trace", trace, "--cycle-ms", "10000", "--format", "json"});
    EXPECT_EQ(outcome.status, 1);
    const nlohmann::json document = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(document["checks"], 3000);
    const nlohmann::json& mismatches = document["mismatches"];
    // Has to stop the test on a wrong count, because the lines below index the first and the last
    // mismatch.
    ASSERT_EQ(mismatches.size(), 1500u);
    EXPECT_EQ(mismatches[0], nlohmann::json::parse(R"({"file": ")" + trace + R"(", "line": 3, "column": 4,
        "field": "alert:tank:high", "timeMs": 10000, "alert": "high", "instance": "tank", "expected": "inactive",
        "got": "active"})"));
    // The last mismatch is i = 2999: "2999,," takes six characters, so its state stands at column
    // 7. Together with the first one this shows that the trace's order is kept.
    EXPECT_EQ(mismatches[1499]["line"], 3001);
    EXPECT_EQ(mismatches[1499]["column"], 7);
}

// The tank's level every 100 ms with a logger's jitter, its alert every
// fifth line and the global one every tenth, as a controller recorded them:
// mostly as the logic gives them, now and then not (mismatches to keep).
std::string writeAlarmLog(const std::string& path, std::uint64_t lines)
{
    std::ofstream out(path, std::ios::binary);
    out << "time,tank.level,alert:tank:high,alert:any\n";
    // A fixed seed makes the trace the same in each run. The generator relies on unsigned overflow
    // wrapping at 64 bits, and the shifts below take its higher bits because the low ones of such
    // a generator repeat after few steps.
    std::uint64_t random = 4242;
    long long time = 1797494400000;
    std::string block;
    for (std::uint64_t i = 0; i < lines; ++i) {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        // The remainder lies between 0 and 20, so a step is 90 to 110 ms: the jitter cannot make
        // the time stand still or run backwards.
        time += 100 + static_cast<long long>((random >> 33) % 21) - 10;
        // The level rises by 1 every 500 lines from 60 to 99 and starts again after 20000 lines,
        // so half of that span is at or above the tank's limit of 80.
        const std::uint64_t level = 60 + (i / 500) % 40;
        // Follows the limit except in about one line of 50, where the state is turned round. These
        // are the mismatches that make the run end with status 1.
        const bool high = level >= 80 ? (random >> 40) % 50 != 0 : (random >> 40) % 50 == 0;
        block += std::to_string(time) + "," + std::to_string(level) + "," +
                 (i % 5 == 0 ? (high ? "active" : "0") : "") + "," + (i % 10 == 0 ? "inactive" : "") + "\n";
        // Written out in blocks of about 64 KiB, so that the test does not hold the whole trace
        // either; what remains is written after the loop.
        if (block.size() > 65536) {
            out << block;
            block.clear();
        }
    }
    out << block;
    return path;
}

// Compares the peak memory of two runs whose traces differ tenfold in length. The program runs
// through runProgram, whose result carries the peak, and not through the helper that the other
// tests use.
TEST(AlertTrace, ALongTraceOfAlertsIsNotHeldWhole)
{
    std::string why;
    if (!kovsimtest::memoryMeasurable(why)) {
        GTEST_SKIP() << why;
    }
    const auto peak = [](std::uint64_t lines) {
        const std::string base = kovtest::testPath("alerttrace-stream-" + std::to_string(lines));
        const std::string trace = writeAlarmLog(base + ".csv", lines);
        const kovsimtest::ProgramRun result = kovsimtest::runProgram(
            KOVSIM_PROGRAM, {"run", CONFIG, "--trace", trace, "--plugin", PLUGIN, "--format", "json"}, base + ".err");
        // Has to come before the files are removed, as a failure prints the error file. Status 1
        // is expected because of the deliberate mismatches.
        EXPECT_EQ(result.status, 1) << readFile(base + ".err");
        ::unlink(trace.c_str());
        ::unlink((base + ".err").c_str());
        return result.peakBytes;
    };
    const long small = peak(100000);
    const long large = peak(1000000);
    // Leaves room for noise but not for growth with the trace: a small run of 20 MiB would allow
    // 38 MiB for the large one, far from ten times as much.
    EXPECT_LE(large, small * 3 / 2 + 8L * 1024 * 1024)
        << "peak " << small / 1024 << " KiB for 100000 lines, " << large / 1024 << " KiB for 1000000";
}

} // namespace
