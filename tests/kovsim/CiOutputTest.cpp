// kovsim in CI: the checks as JUnit XML, the faults as GitHub annotations,
// expectations by their names.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/ExitStatus.hpp"

namespace {

using kovsimtest::kovsim;
using kovsimtest::Outcome;
using kovsimtest::readFile;

// The path serves as an argument and also as part of the expected text, because kovsim repeats
// file names in its output just as they were given.
const std::string TANK = std::string(KOVSIM_EXAMPLES_DIR) + "/tank-level.json";

// Returns the path under which the content was stored, so a test can pass it to kovsim and then
// look for the same path in messages. Binary mode keeps the newlines as written, which matters
// because the tests expect exact lines and columns.
std::string writeTemp(const std::string& name, const std::string& content)
{
    const std::string path = kovtest::testPath("ci-" + name);
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before kovsim opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// The level rises to 82 at 0.1 s; the alarm follows after the 2 s flutter time.
const char* const SCENARIO = R"({"durationMs": 3000,
 "changes": [{"timeMs": 100, "variable": "tank.input", "value": "82"}],
 "expectations": [
  {"name": "high after the flutter time", "timeMs": 2500, "variable": "tank.output", "value": "1"},
  {"name": "high at once", "timeMs": 200, "variable": "tank.output", "value": "1"},
  {"timeMs": 0, "variable": "tank.output", "value": "0"}]}
)";

// Compares the whole report, so attributes, indentation and order are all fixed. The cases come in
// order of time, not of the file: expectations[2] at 0 s, then [1] at 0.2 s, then [0] at 2.5 s.
// The one that fails is [1], since at 0.2 s the level has been high for just 0.1 s of the 2 s
// flutter time.
TEST(JUnit, ACaseForEachExpectationWithItsFailureAtItsPlace)
{
    const std::string scenario = writeTemp("named.scenario.json", SCENARIO);
    const std::string xml = kovtest::testPath("ci-run.xml");
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario, "--junit", xml});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED) << run.err;
    // The name in the usual message too.
    EXPECT_EQ(run.err, scenario + ":5:3: error: expectations[1]: at 0.200 s, \"high at once\": tank.output: "
                                  "expected 1, got 0\n");
    // The suite is named after the configuration and its input together, and the same text is
    // repeated as the class name of each case.
    const std::string suite = TANK + " with " + scenario;
    const std::string report = readFile(xml);
    EXPECT_EQ(report,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"kovsim\" tests=\"3\" failures=\"1\" errors=\"0\">\n"
              "  <testsuite name=\"" + suite + "\" tests=\"3\" failures=\"1\" errors=\"0\">\n"
              "    <testcase classname=\"" + suite + "\" name=\"expectations[2]: tank.output = 0 at 0.000 s\" file=\"" +
                  scenario + "\" line=\"6\" assertions=\"1\"/>\n"
              "    <testcase classname=\"" + suite + "\" name=\"expectations[1] &quot;high at once&quot;: tank.output "
              "= 1 at 0.200 s\" file=\"" + scenario + "\" line=\"5\" assertions=\"1\">\n"
              "      <failure message=\"tank.output: expected 1, got 0\" type=\"mismatch\">" + scenario +
                  ":5:3: at 0.200 s: tank.output: expected 1, got 0\n"
              "</failure>\n"
              "    </testcase>\n"
              "    <testcase classname=\"" + suite + "\" name=\"expectations[0] &quot;high after the flutter "
              "time&quot;: tank.output = 1 at 2.500 s\" file=\"" + scenario + "\" line=\"4\" assertions=\"1\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// The two tests in the report are the recorded column and the cycles. The early alarm makes the
// column a failure, while the failed cycle is counted as an error, so the two kinds stay apart in
// the totals.
TEST(JUnit, ARecordedColumnIsOneCaseAndFailedCyclesAnErrorUnderFailOnError)
{
    // A recorded alarm that switches early, at 3 s (the logic switches at 4.1 s), and a mode that
    // fails the cycle at 6 s.
    const std::string trace = writeTemp("early.trace.csv", "time,tank.input,tank.output,tank.mode\n"
                                                           "0,50,0,0\n"
                                                           "2000,85,0,0\n"
                                                           "3000,85,1,0\n"
                                                           "6000,85,1,2\n");
    const std::string xml = kovtest::testPath("ci-trace.xml");
    const Outcome run = kovsim({"run", TANK, "--trace", trace, "--junit", xml, "--fail-on-error"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED) << run.err;
    const std::string report = readFile(xml);
    EXPECT_NE(report.find("tests=\"2\" failures=\"1\" errors=\"1\""), std::string::npos) << report;
    EXPECT_NE(report.find("name=\"recorded column tank.output\" file=\"" + trace + "\" line=\"1\" assertions=\"4\">"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(trace + ":4:9: at 3.000 s: tank.output: expected 1, got 0"), std::string::npos) << report;
    EXPECT_NE(report.find("<testcase classname=\"" + TANK + " with " + trace + "\" name=\"cycles\">\n"
                          "      <error message=\"1 cycle failed (--fail-on-error)\"/>"),
              std::string::npos)
        << report;
}

// The directory in the path does not exist, so the report cannot be created. The status must then
// be the one of a failed run, or a CI job would go on without its report and not notice.
TEST(JUnit, AFileThatCannotBeWrittenFailsTheRunAndSaysSo)
{
    const Outcome run = kovsim({"run", TANK, "--junit", kovtest::testPath("no-such-dir/run.xml")});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_NE(run.err.find("kovsim: cannot write JUnit file " + kovtest::testPath("no-such-dir/run.xml")),
              std::string::npos)
        << run.err;
}

// With this format the mismatch goes to standard output as a workflow command, so standard error
// has to stay empty. The newline at the start of the searched text makes sure that the annotation
// begins a line of its own.
TEST(GithubFormat, FaultsAndMismatchesAreAnnotationsOnStandardOutput)
{
    const std::string scenario = writeTemp("github.scenario.json", SCENARIO);
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario, "--format", "github"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\n::error file=" + scenario + ",line=5,col=3,title=high at once::at 0.200 s, tank.output: "
                           "expected 1, got 0\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("3 expectations, 3 checks: 1 mismatch\n"), std::string::npos) << run.out;

    // Turns the first "[0..9]" key, 8 characters with its quotes, into a reversed range of the
    // same length, so nothing behind it moves. The example must contain that key, otherwise there
    // is nothing to replace.
    const std::string broken = writeTemp("github.json", readFile(TANK).replace(readFile(TANK).find("\"[0..9]\""), 8,
                                                                                "\"[9..0]\""));
    const Outcome check = kovsim({"check", broken, "--format=github"});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(check.out.rfind("::error file=" + broken + ",line=137,col=11,title=instances[0].section.settings[\"[9..0]\"]::"
                              "lower end 9 above upper end 0: write \"[0..9]\"%0Akovbase::LogicException: [",
                              0),
              0u)
        << check.out;
}

// A log of local times with their offset: tables, messages and CSV files
// show them as the log writes them.
TEST(WallClockTimes, ATraceOfAbsoluteTimesIsShownInItsOwnOffset)
{
    // The second row comes 3.5 s after the first and raises the level at that moment, so the
    // recorded alarm of 1 cannot be met yet. Its value stands at column 32: 27 characters of time,
    // a comma, "85" and another comma come before it.
    const std::string trace = writeTemp("local.trace.csv", "time,tank.input,tank.output\n"
                                                           "2026-12-17T09:00:00+01:00,50,0\n"
                                                           "2026-12-17T09:00:03.5+01:00,85,1\n");
    const std::string csv = kovtest::testPath("ci-local.csv");
    const Outcome run = kovsim({"run", TANK, "--trace", trace, "--csv", csv});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, trace + ":3:32: error: tank.output: at 2026-12-17T09:00:03.500+01:00 (3.500 s), expected 1, "
                               "got 0\n");
    // The heading is padded to the 29 characters of a full time with milliseconds and offset, so
    // that it ends flush with the times below.
    EXPECT_NE(run.out.find("\n                         time  input"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n2026-12-17T09:00:00.000+01:00     50"), std::string::npos) << run.out;
    // Cycles are 100 ms apart and both ends count: 3500 / 100 + 1 = 36.
    EXPECT_NE(run.out.find("36 cycles from 0.000 s to 3.500 s (2026-12-17T09:00:00.000+01:00 to "
                           "2026-12-17T09:00:03.500+01:00)"),
              std::string::npos)
        << run.out;
    const std::string written = readFile(csv);
    EXPECT_EQ(written.rfind("instance,time_ms,time,input,", 0), 0u) << written;
    // This cycle lies between two rows of the log, so its time is calculated from the start of the
    // log and still written with the log's offset.
    EXPECT_NE(written.find("\ntank,100,2026-12-17T09:00:00.100+01:00,50,"), std::string::npos) << written;
}

TEST(WallClockTimes, SecondsWithAFractionAreTimesAndSmallCountsStayRelative)
{
    // The last time is a plain 2 and yet is shown as 2.000 s below, so the unit holds for the
    // whole column and not value by value.
    const std::string seconds = writeTemp("seconds.trace.csv", "t,tank.input\n0.0,50\n1.25,60\n2,70\n");
    const Outcome run = kovsim({"run", TANK, "--trace", seconds, "--all-rows"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_NE(run.out.find("\ntime [s]  input"), std::string::npos) << run.out; // a count from the log's start
    EXPECT_NE(run.out.find("\n   1.300     60"), std::string::npos) << run.out; // 1.25 s is replayed at 1.3 s
    EXPECT_NE(run.out.find("\n   2.000     70"), std::string::npos) << run.out;

    // Numbers of this size are taken as seconds since the Unix epoch. They carry no offset, so the
    // table shows them in UTC with a Z.
    const std::string epoch = writeTemp("epoch.trace.csv", "t,tank.input\n1797494400.0,50\n1797494400.5,60\n");
    const Outcome absolute = kovsim({"run", TANK, "--trace", epoch});
    EXPECT_EQ(absolute.status, kovsim::EXIT_OK) << absolute.err;
    EXPECT_NE(absolute.out.find("\n2026-12-17T08:00:00.000Z     50"), std::string::npos) << absolute.out;
}

// A recorded log's own headers drive the variables through --map, with a scale.
TEST(ColumnMapOption, ALogsHeadersDriveAndRecordVariablesThroughAScale)
{
    // Level in per mille, alarm as recorded: 502 / 10 -> 50, 845 / 10 -> 84.5 -> 85 (half away from zero).
    const std::string trace = writeTemp("mapped.trace.csv", "time,Level [0.1 %],Alarm\n"
                                                            "0,502,0\n"
                                                            "2000,845,0\n"
                                                            "4100,850,1\n");
    // The header may hold spaces and brackets, as it is matched as written up to the equals sign.
    // Tank.input drives the run, while tank.output is compared with what was recorded.
    const Outcome run = kovsim({"run", TANK, "--trace", trace, "--map", "Level [0.1 %]=tank.input*0.1", "--map",
                                "Alarm=tank.output", "--all-rows"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_NE(run.out.find("\n   0.000     50 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n   2.000     85 "), std::string::npos) << run.out;
    // One recorded column with three rows gives three checks. Both 845 and 850 become 85, so the
    // level is steady from 2 s on and the alarm is there at 4.1 s.
    EXPECT_NE(run.out.find("3 expectations, 3 checks: all met"), std::string::npos) << run.out;

    const std::string broken = writeTemp("mapped-broken.trace.csv", "time,Level\n0,50\n100,high\n");
    const Outcome refused = kovsim({"run", TANK, "--trace", broken, "--map", "Level=tank.input*10-5"});
    EXPECT_EQ(refused.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(refused.err, broken + ":3:5: error: tank.input: \"high\" is no decimal number, so it cannot be scaled "
                                    "by --map \"Level=tank.input*10-5\"\n");
}

// Covers a mapping without a trace to apply it to, one without a variable, and one header given
// two targets.
TEST(ColumnMapOption, AMappingThatCannotBeIsAUsageError)
{
    const std::string trace = writeTemp("unmapped.trace.csv", "time,Level\n0,50\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", TANK, "--map", "Level=tank.input"}, "kovsim: run: option --map applies to a --trace run only\n"},
        {{"run", TANK, "--trace", trace, "--map", "Level"},
         "kovsim: run: option --map: expected a mapping, found 'Level' (write HEADER=VARIABLE, or "
         "HEADER=VARIABLE*FACTOR with an optional +OFFSET or -OFFSET)\n"},
        {{"run", TANK, "--trace", trace, "--map", "Level=tank.input", "--map", "Level=tank.mode"},
         "kovsim: run: option --map: the header \"Level\" is mapped twice\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = kovsim(c.args);
        EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
        // Compares the first line of the message alone, newline included. If there were no
        // newline, npos + 1 would wrap to 0 and give an empty string, which matches none of the
        // messages.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
    }
}

} // namespace
