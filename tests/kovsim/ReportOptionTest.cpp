// --report as a user gives it, and the tuning summary in the JSON output;
// what the page shows is tested in a browser (ReportBrowserTest).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"

namespace {

// The text functions in this file and the argument lists build on std::string, so the directory is
// held as one and file names are appended with +.
const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;

// Keeps the newline, so that an expected message can be compared with its line end. Of "a\nb" it
// returns "a\n". Without a newline, find gives npos, npos + 1 wraps to 0 and the result is empty,
// so a message that lacks its line end does not pass.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n') + 1);
}

TEST(ReportOption, AReportGoesToAFileWholeOrNotAtAll)
{
    // The test does not create this directory, so a report inside it fails at its temporary file.
    const std::string missing = kovtest::testPath("report-missing-dir");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The first three cases are refused as wrong use, with status 2. The last two have valid
    // options and fail only when the report is to be written, with status 1.
    const std::vector<Case> cases = {
        {{"run", EXAMPLES + "/tank-level.json", "--report", "-"},
         2,
         "kovsim: run: option --report: give a file name (the report does not go to standard output)\n"},
        {{"compare", EXAMPLES + "/tank-level.json", EXAMPLES + "/tank-level-1s.json", "--report", "-"},
         2,
         "kovsim: compare: option --report: give a file name (the report does not go to standard output)\n"},
        {{"check", EXAMPLES + "/tank-level.json", "--report", "-"},
         2,
         "kovsim: check: option --report: give a file name (the report does not go to standard output)\n"},
        {{"run", EXAMPLES + "/tank-level.json", "--report", missing + "/r.html"},
         1,
         "kovsim: cannot write report " + missing + "/r.html: cannot create a temporary file in " + missing +
             ": No such file or directory\n"},
        {{"check", EXAMPLES + "/tank-level.json", "--report", missing + "/r.html", "--format", "json"},
         1,
         "kovsim: cannot write report " + missing + "/r.html: cannot create a temporary file in " + missing +
             ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const kovsimtest::Outcome run = kovsimtest::kovsim(c.args);
        // The last argument labels a failure. It is the report name in the first four cases and
        // "json" in the fifth.
        EXPECT_EQ(run.status, c.status) << c.args.back();
        // Only the first line is compared, since more can follow it, such as the synopsis after a
        // wrong option.
        EXPECT_EQ(firstLine(run.err), c.message);
    }
}

TEST(ReportOption, ARunThatCannotStartLeavesTheReportAsItWas)
{
    // The report exists with known content before the run, so that emptying or replacing it would
    // show in the comparison at the end.
    const std::string report = kovtest::testPath("report-kept.html");
    kovsimtest::writeFile(report, "the report before");
    const std::string scenario = kovtest::testPath("report-kept.scenario.json");
    // A text where durationMs needs a number makes the scenario unreadable, while the
    // configuration and the report name are in order.
    kovsimtest::writeFile(scenario, R"({"durationMs": "ten"})");
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"run", EXAMPLES + "/tank-level.json", "--scenario", scenario, "--report", report});
    EXPECT_EQ(run.status, 2) << run.err;
    // Opening the report for writing before the scenario was read would already have emptied it.
    EXPECT_EQ(kovsimtest::readFile(report), "the report before");
}

// The tank switches three times, each value held 20 s between switches; the
// booster pumps spend 17 s in manual mode and fail 30 cycles.
TEST(TuningSummary, TheJsonOutputHoldsEachOutputsFigures)
{
    const kovsimtest::Outcome tank = kovsimtest::kovsim(
        {"run", EXAMPLES + "/tank-level.json", "--scenario", EXAMPLES + "/tank-level.scenario.json", "--format", "json"});
    // Stops here on a failed run, because parse throws on output that is not JSON.
    ASSERT_EQ(tank.status, 0) << tank.out;
    const nlohmann::json document = nlohmann::json::parse(tank.out);
    EXPECT_EQ(document["formatVersion"], 2);
    // Three switches enclose two whole dwells. The stretches before the first switch and after the
    // last one count in timeAtValueMs only, which is why its entries add up to 60100 ms and not to
    // 2 x 20000. Parsed documents are compared, so the order of object keys and the spacing do not
    // matter, but the order of the entries in timeAtValueMs does.
    EXPECT_EQ(document["instances"][0]["summary"],
              nlohmann::json::parse(R"({"output": {"switches": 3, "dwells": 2, "shortestDwellMs": 20000,
                  "medianDwellMs": 20000,
                  "timeAtValueMs": [{"value": "0", "ms": 8300}, {"value": "1", "ms": 23800},
                                    {"value": "2", "ms": 20000}, {"value": "9", "ms": 8000}],
                  "delays": 3, "shortestDelayMs": 2100, "medianDelayMs": 2100, "longestDelayMs": 2100,
                  "failedCycles": 0, "manualMs": 0}})"));

    const kovsimtest::Outcome pumps =
        kovsimtest::kovsim({"run", EXAMPLES + "/booster-pumps.json", "--scenario",
                            EXAMPLES + "/booster-pumps.scenario.json", "--format", "json"});
    const nlohmann::json pumpsDocument = nlohmann::json::parse(pumps.out);
    // A reference into pumpsDocument, which therefore has to stay a named variable for as long as
    // summary is used.
    const nlohmann::json& summary = pumpsDocument["instances"][0]["summary"]["output"];
    EXPECT_EQ(summary["manualMs"], 17000);
    EXPECT_EQ(summary["failedCycles"], 30);
    EXPECT_EQ(summary["switches"], 6);
}

TEST(TuningSummary, CompareShowsBothSidesNextToEachOther)
{
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"compare", EXAMPLES + "/tank-level.json", EXAMPLES + "/tank-level-1s.json", "--scenario",
                            EXAMPLES + "/tank-level.scenario.json", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A copy and not a reference: the parsed document is a temporary that ends with this
    // statement.
    const nlohmann::json summary = nlohmann::json::parse(run.out)["instances"][0]["summary"];
    // The delay is the debounce plus one cycle of 100 ms: 2000 + 100 for the old side, 1000 + 100
    // for the new one.
    EXPECT_EQ(summary["old"]["output"]["medianDelayMs"], 2100); // a debounce of 2 s
    EXPECT_EQ(summary["new"]["output"]["medianDelayMs"], 1100); // of 1 s
}

// Each side's manual time, as run counts it: the booster pumps' 17 s against
// a configuration whose mode no host variable sets, so that it never leaves
// automatic operation.
TEST(TuningSummary, CompareCountsTheManualTimeOfEachSide)
{
    std::string automatic = kovsimtest::readFile(EXAMPLES + "/booster-pumps.json");
    // Has to match the example file to the character, line break and indentation included.
    const std::string bound = "\"default\": \"0\",\n            \"input\": \"pumps.mode\"";
    // If the example is laid out anew, the test stops here; replace would throw on npos.
    ASSERT_NE(automatic.find(bound), std::string::npos);
    // Takes out the comma together with the input line, so that the text stays valid JSON and the
    // mode keeps its default "0".
    automatic.replace(automatic.find(bound), bound.size(), "\"default\": \"0\"");
    const std::string config = kovtest::testPath("booster-pumps-automatic.json");
    kovsimtest::writeFile(config, automatic);
    const std::vector<std::string> compare = {"compare", EXAMPLES + "/booster-pumps.json", config, "--scenario",
                                              EXAMPLES + "/booster-pumps.scenario.json"};

    const kovsimtest::Outcome text = kovsimtest::kovsim(compare);
    EXPECT_EQ(text.status, 0) << text.err;
    // The line breaks at both ends make this a whole line of the table, with the old side's time
    // on the left and the new side's on the right.
    EXPECT_NE(text.out.find("\n  manual time         17.000 s                                         0.000 s\n"),
              std::string::npos)
        << text.out;

    // The same comparison again, now read as JSON, so that both forms of output are held to the
    // same figures.
    std::vector<std::string> json = compare;
    json.push_back("--format=json");
    const kovsimtest::Outcome document = kovsimtest::kovsim(json);
    ASSERT_EQ(document.status, 0) << document.err;
    const nlohmann::json summary = nlohmann::json::parse(document.out)["instances"][0]["summary"];
    EXPECT_EQ(summary["old"]["output"]["manualMs"], 17000);
    EXPECT_EQ(summary["new"]["output"]["manualMs"], 0);

    // Both sides the same configuration: the same manual time, as run has it.
    const kovsimtest::Outcome same = kovsimtest::kovsim({"compare", EXAMPLES + "/booster-pumps.json",
                                                         EXAMPLES + "/booster-pumps.json", "--scenario",
                                                         EXAMPLES + "/booster-pumps.scenario.json", "--format=json"});
    const nlohmann::json both = nlohmann::json::parse(same.out)["instances"][0]["summary"];
    EXPECT_EQ(both["old"]["output"]["manualMs"], 17000);
    EXPECT_EQ(both["new"]["output"]["manualMs"], 17000);
}

} // namespace
