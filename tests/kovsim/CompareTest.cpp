// kovsim compare: two configurations on the same input.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "Golden.hpp"
#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/Comparison.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/TraceOutput.hpp"

namespace {

using kovsim::CycleFailure;
using kovsim::CycleRecord;
using kovsim::InstanceTrace;

// Has to stay above the three paths below: they are built from it, and constants in one file are
// initialised in the order of their definition.
const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
const std::string OLD = EXAMPLES + "/tank-level.json";
const std::string NEW = EXAMPLES + "/tank-level-1s.json";
const std::string SCENARIO = EXAMPLES + "/tank-level.scenario.json";

using kovsimtest::Outcome;
using kovsimtest::kovsim;

// The example paths as the README shows them.
std::string relative(std::string text)
{
    // Starts again from the front after each replacement, until the directory no longer occurs.
    // This ends because the short word does not contain the full path. The golden file thus does
    // not depend on where the sources lie.
    for (std::size_t at = text.find(EXAMPLES); at != std::string::npos; at = text.find(EXAMPLES)) {
        text.replace(at, EXAMPLES.size(), "examples");
    }
    return text;
}

// Without the countdown columns, a cycle counts as different when a remaining column or a failure
// differs. The flutter times are 2 s and 1 s, so the countdowns alone would otherwise mark cycles
// with equal outputs.
TEST(Compare, ShowsWhereADebounceOfOneSecondChangesTheTank)
{
    const Outcome compare = kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--no-countdown"});
    EXPECT_EQ(compare.status, kovsim::EXIT_OK) << compare.err;
    EXPECT_EQ(compare.err, "");
    kovsimtest::expectGolden(relative(compare.out), "tank-level.compare.txt");
}

// The first call differs from the one above mainly in the flag, and that turns status 0 into the
// status of a failed run. Comparing a configuration with itself is the counterpart: with no
// difference the flag must change nothing.
TEST(Compare, FailOnDifferenceMakesAnyDifferenceStatusOne)
{
    EXPECT_EQ(kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--fail-on-difference"}).status,
              kovsim::EXIT_FAILED);
    const Outcome same = kovsim({"compare", OLD, OLD, "--trace", EXAMPLES + "/tank-level.trace.csv", "--fail-on-difference"});
    EXPECT_EQ(same.status, kovsim::EXIT_OK) << same.err;
    EXPECT_NE(same.out.find("instance tank: no cycle of 121 differs\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("\n0 of 121 cycles differ\n"), std::string::npos) << same.out;
}

TEST(Compare, WritesBothRunsSideBySideAsCsvAndPlotsBothOutputs)
{
    const Outcome csv = kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--csv", "-"});
    EXPECT_EQ(csv.status, kovsim::EXIT_OK) << csv.err;
    // One heading and 601 cycles, which is 60 s in steps of 100 ms with both ends counted.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 602);
    // The first cycle already differs although both outputs are 0: the old countdown starts at 20
    // tenths of a second, the new one at 10. The two empty fields at the end are the errors of the
    // two sides.
    EXPECT_EQ(csv.out.rfind("instance,time_ms,differs,input_old,input_new,filtered_old,filtered_new,remaining_old,"
                            "remaining_new,intermediate_old,intermediate_new,output_old,output_new,error_old,error_new\n"
                            "tank,0,1,50,50,50,50,20,10,50,50,0,0,,\n",
                            0),
              0u)
        << csv.out.substr(0, 400);
    // Here the new configuration has counted down to 0 and switched its output, while the old one
    // still has 9 tenths of a second to wait.
    EXPECT_NE(csv.out.find("\ntank,7300,1,84,84,50,84,9,0,50,84,0,1,,\n"), std::string::npos);

    // An image left by an earlier run is removed first, so that it cannot pass for the result of
    // this one.
    const std::string svg = kovtest::testPath("kovsim-compare.svg");
    ::unlink(svg.c_str());
    ASSERT_EQ(kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--plot", svg}).status, kovsim::EXIT_OK);
    EXPECT_EQ(kovsim::imageProblem(svg, kovsim::PlotFormat::SVG), "");
    std::ifstream in(svg);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("output (old, right axis)"), std::string::npos);
    EXPECT_NE(content.find("output (new, right axis)"), std::string::npos);
}

// The scenario suits the first configuration but drives a variable that the second one lacks. The
// message has to begin with the scenario's path and name the configuration that does not fit.
TEST(Compare, AScenarioMustFitBothConfigurations)
{
    const Outcome compare = kovsim({"compare", OLD, EXAMPLES + "/booster-pumps.json", "--scenario", SCENARIO});
    EXPECT_EQ(compare.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(compare.err.rfind(SCENARIO + ":", 0), 0u) << compare.err;
    EXPECT_NE(compare.err.find("no host variable named \"tank.input\" in " + EXAMPLES + "/booster-pumps.json"),
              std::string::npos)
        << compare.err;
}

// Builds a trace by hand with one cycle per output, 100 ms apart. The second column is simply the
// number of the cycle, so two traces agree in it unless a test changes it.
InstanceTrace traceOf(const std::string& name, const std::vector<const char*>& outputs)
{
    InstanceTrace trace;
    trace.instance = name;
    // The last field marks a countdown: true for the second column, which is the one left out when
    // compareTraces is told to ignore countdowns.
    trace.columns = {{"output.value", "output", "", kovsim::TraceColumn::Axis::RIGHT, false},
                     {"counter.flutter.time", "remaining", "0.1 s", kovsim::TraceColumn::Axis::NONE, true}};
    long long t = 0;
    for (const char* output : outputs) {
        CycleRecord r;
        r.timeMs = t;
        // The values must stand in the same order as the columns above, since they are matched by
        // position.
        r.values = {std::string(output), std::to_string(t / 100)};
        trace.cycles.push_back(r);
        t += 100;
    }
    return trace;
}

TEST(CompareTraces, CountsCyclesThatDifferAndNamesInstancesOfOneSideOnly)
{
    // Instance "a" is first on one side and second on the other, so pairs have to be found by
    // name, not by position.
    std::vector<InstanceTrace> oldTraces = {traceOf("a", {"1", "1", "2", "2", "3"}), traceOf("gone", {"1"})};
    std::vector<InstanceTrace> newTraces = {traceOf("added", {"1"}), traceOf("a", {"1", "2", "2", "2", "3"})};
    // The last cycle has equal outputs but gets a failure, and in the next line another countdown
    // value, on the new side. The line break in the message tests that tables and CSV escape it
    // and keep one row per cycle.
    newTraces[1].cycles[4].failure = CycleFailure{"kovbase::LogicException", "line\nbreak"};
    newTraces[1].cycles[4].values[1] = std::string("7");

    const kovsim::Comparison all = kovsim::compareTraces(oldTraces, newTraces, false);
    ASSERT_EQ(all.instances.size(), 1u);
    EXPECT_EQ(all.onlyOld, std::vector<std::string>{"gone"});
    EXPECT_EQ(all.onlyNew, std::vector<std::string>{"added"});
    const kovsim::InstanceComparison& a = all.instances[0];
    // Index 1 differs by its output, 1 against 2, and index 4 by failure and countdown. With 100
    // ms per cycle that makes 100 and 400 the first and last times.
    EXPECT_EQ(a.differs, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(a.differing, 2u);
    EXPECT_EQ(a.firstMs, 100);
    EXPECT_EQ(a.lastMs, 400);

    std::ostringstream table;
    kovsim::writeComparisonTable(table, a, kovsim::TableOptions());
    EXPECT_EQ(table.str(), "instance a: 2 of 5 cycles differ, first at 0.100 s, last at 0.400 s\n"
                           "time [s]  output old  output new  remaining [0.1 s] old  remaining [0.1 s] new  | error old  | error new\n"
                           "   0.100           1           2                      1                      1  | -  | -\n"
                           "   0.400           3           3                      4                      7  | -  | kovbase::LogicException: line\\nbreak\n");

    // Without countdowns, only the output and the failure are compared.
    const kovsim::Comparison outputs = kovsim::compareTraces(oldTraces, newTraces, true);
    ASSERT_EQ(outputs.instances[0].columns.size(), 1u);
    // Still two: at 400 ms the outputs are both 3 and the countdown is ignored, but the failure on
    // one side is a difference by itself.
    EXPECT_EQ(outputs.instances[0].differing, 2u);

    // Unlike the table, the CSV holds all five cycles and marks in its third column whether they
    // differ.
    std::ostringstream csv;
    kovsim::writeComparisonCsv(csv, outputs);
    EXPECT_EQ(csv.str(), "instance,time_ms,differs,output_old,output_new,error_old,error_new\n"
                         "a,0,0,1,1,,\n"
                         "a,100,1,1,2,,\n"
                         "a,200,0,2,2,,\n"
                         "a,300,0,2,2,,\n"
                         "a,400,1,3,3,,kovbase::LogicException: line\\nbreak\n");
}

// Cycles 1 to 4 all show 1 against 2. The table gives the first of them and also the last, so that
// the end of the difference can be seen, and counts the two in between as repeated.
TEST(CompareTraces, ShowsOnlyTheRowsWhereTheDifferenceChangesUnlessAllAreAsked)
{
    const std::vector<InstanceTrace> oldTraces = {traceOf("a", {"1", "1", "1", "1", "1", "1"})};
    const std::vector<InstanceTrace> newTraces = {traceOf("a", {"1", "2", "2", "2", "2", "1"})};
    const kovsim::Comparison c = kovsim::compareTraces(oldTraces, newTraces, true);
    std::ostringstream shortTable;
    kovsim::writeComparisonTable(shortTable, c.instances[0], kovsim::TableOptions());
    EXPECT_EQ(shortTable.str(), "instance a: 4 of 6 cycles differ, first at 0.100 s, last at 0.400 s\n"
                                "time [s]  output old  output new\n"
                                "   0.100           1           2\n"
                                "   0.400           1           2\n"
                                "2 of the 4 differing cycles shown (the others repeat the row above them)\n");
    kovsim::TableOptions all;
    all.allRows = true;
    std::ostringstream fullTable;
    kovsim::writeComparisonTable(fullTable, c.instances[0], all);
    const std::string full = fullTable.str();
    // With all rows shown there is nothing left out, so the closing note about hidden rows is
    // missing as well.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 6); // summary, heading, 4 cycles
}

// A copy of `from` with its first `what` replaced by `with`, in a temporary file.
std::string changedCopy(const std::string& from, const std::string& name, const std::string& what,
                        const std::string& with)
{
    std::ifstream in(from);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    // The text must occur in the source file, and only its first occurrence is changed.
    const std::size_t at = content.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    content.replace(at, what.size(), with);
    const std::string path = kovtest::testPath("kovsim-compare-" + name);
    std::ofstream(path) << content;
    return path;
}

// compare checks each configuration as run does: every fault at its place, and
// where the library refuses an instance with the hint, not a bare exception.
TEST(Compare, ReportsTheFaultsOfBothConfigurationsAtTheirPlaces)
{
    const std::string faulty = changedCopy(OLD, "faulty.json", R"("value": "50")", R"("value": "half")");
    const std::string refused = changedCopy(NEW, "refused.json", R"("[0..9]")", R"("[9..0]")");
    // This fault is found in the file itself, before any instance is made, so the status is that
    // of unusable input and standard output stays empty.
    const Outcome form = kovsim({"compare", faulty, NEW});
    EXPECT_EQ(form.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(form.err.rfind(faulty + R"(:13:16: error: hostVariables["tank.input"].value: "half" is not a number)", 0),
              0u)
        << form.err;
    EXPECT_EQ(form.out, "");

    // This file is well formed, but the library refuses the key when the instance is made, which
    // gives the status of a failed run instead.
    const Outcome made = kovsim({"compare", OLD, refused});
    EXPECT_EQ(made.status, kovsim::EXIT_FAILED);
    // The pattern must cover all of standard error, so a further message would fail the test. The
    // line number and the beginning of the exception's text are left open. The path goes in
    // unescaped, so its dots match any character.
    EXPECT_TRUE(std::regex_match(
        made.err, std::regex(refused + R"(:[0-9]+:11: error: instances\[0\]\.section\.settings\["\[9\.\.0\]"\]: lower end 9 above upper end 0: write "\[0\.\.9\]"\n)"
                                       R"(  kovbase::LogicException: .*Key format error\. min span is greater than max\n)")))
        << made.err;
    EXPECT_EQ(made.out, "");

    // Both at once, the old one's first.
    const Outcome both = kovsim({"compare", faulty, refused});
    // With both kinds of fault present, the status for unusable input wins over that of a failed
    // run.
    EXPECT_EQ(both.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(both.err.rfind(faulty + ":13:16: error: ", 0), 0u) << both.err;
    EXPECT_NE(both.err.find("\n" + refused + ":"), std::string::npos) << both.err;
}

// --format json: the comparison as one document, the same as the text's
// summary; a faulty file's diagnostics in it, with no instances.
TEST(Compare, JsonFormatHoldsTheComparisonAndTheDiagnostics)
{
    // The same comparison is run as text too, so that the numbers in the document can be held
    // against its summary further down.
    const Outcome text = kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--no-countdown"});
    const Outcome run = kovsim({"compare", OLD, NEW, "--scenario", SCENARIO, "--no-countdown", "--format=json"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK);
    EXPECT_EQ(run.err, "");
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["kovsim"], "compare");
    EXPECT_EQ(document["formatVersion"], 2);
    EXPECT_EQ(document["diagnostics"], nlohmann::json::array());
    ASSERT_EQ(document["instances"].size(), 1u);
    const nlohmann::json& tank = document["instances"][0];
    EXPECT_EQ(tank["instance"], "tank");
    EXPECT_EQ(tank["cycles"], 601);
    // The countdown is absent because of --no-countdown. The braces build a JSON array of three
    // strings.
    EXPECT_EQ(tank["differingColumns"], (nlohmann::json{"filtered", "intermediate", "output"}));
    // The document has a row for each differing cycle, whereas the text table leaves out repeated
    // ones by default.
    ASSERT_EQ(tank["rows"].size(), tank["differing"].get<std::size_t>());
    EXPECT_EQ(tank["rows"][0]["old"]["output"], "0");
    EXPECT_EQ(tank["rows"][0]["new"]["output"], "1");
    // The summary the text ends with.
    const std::string summary = std::to_string(document["differing"].get<std::size_t>()) + " of 601 cycles differ, first at " +
                                kovsim::formatSeconds(document["firstMs"].get<long long>()) + " s, last at " +
                                kovsim::formatSeconds(document["lastMs"].get<long long>()) + " s\n";
    // Takes as many characters from the end of the text as the rebuilt summary has, so the summary
    // must be the last thing printed.
    EXPECT_EQ(text.out.substr(text.out.size() - summary.size()), summary);
    EXPECT_EQ(document["exitStatus"], 0);

    const std::string faulty = changedCopy(OLD, "json-faulty.json", R"("value": "50")", R"("value": "half")");
    const Outcome refused = kovsim({"compare", faulty, NEW, "--format", "json"});
    EXPECT_EQ(refused.status, kovsim::EXIT_USAGE);
    // In this format the fault is part of the document, so standard error has to be empty even
    // though the run is refused.
    EXPECT_EQ(refused.err, "");
    const nlohmann::json faults = nlohmann::json::parse(refused.out);
    ASSERT_EQ(faults["diagnostics"].size(), 1u);
    EXPECT_EQ(faults["diagnostics"][0]["line"], 13);
    EXPECT_EQ(faults["diagnostics"][0]["field"], "hostVariables[\"tank.input\"].value");
    EXPECT_EQ(faults["diagnostics"][0]["exception"]["class"], "kovbase::ValueLexicalCastException");
    // The key must be present with the value null: reading a missing key from a constant document
    // is not allowed by the library.
    EXPECT_TRUE(faults["instances"].is_null());
    EXPECT_EQ(faults["exitStatus"], kovsim::EXIT_USAGE);
}

} // namespace
