/*
 * Checks how the JSON text of a scenario becomes a plan of cycles. Most tests go through
 * scenarioOf, which uses the form of parseScenario that throws FileError at a fault; two tests
 * pass a Diagnostics object instead, which gathers several faults from one call. Variable names
 * are a separate step: checkScenarioVariables compares an already parsed scenario with a
 * configuration and reports in the same two ways. The player tests flatten a parsed scenario into
 * cycle times and changed names. Messages are compared whole, so a new wording, column or file
 * name fails a test.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"

namespace {

using kovsim::FileError;
using kovsim::parseScenario;
using kovsim::Scenario;
using kovsim::SourceText;

// The name given here comes back in Scenario::file and opens the expected messages, so changing it
// breaks those comparisons. A faulty text makes this throw, which BrokenScenario relies on.
Scenario scenarioOf(const std::string& text)
{
    return parseScenario(SourceText("s.json", text));
}

TEST(Scenario, ChangesAreOrderedByTimeKeepingFileOrderWithinATime)
{
    // The file order is a (500), b (0), c (500). Sorting by time moves b to the front, and the
    // sort must be stable to keep a ahead of c at 500 ms.
    const Scenario s = scenarioOf(R"({"cyclePeriodMs": 250, "durationMs": 1000, "changes": [
        {"timeMs": 500, "variable": "a", "value": "1"},
        {"timeMs": 0, "variable": "b", "value": 2},
        {"timeMs": 500, "variable": "c", "value": "-3"}]})");
    EXPECT_EQ(s.file, "s.json");
    EXPECT_EQ(s.cyclePeriodMs, 250);
    EXPECT_EQ(s.durationMs, 1000);
    ASSERT_EQ(s.changes.size(), 3u);
    EXPECT_EQ(s.changes[0].variable, "b");
    // The file gives this value as the integer 2, not as a text; both spellings end up as text in
    // the scenario.
    EXPECT_EQ(s.changes[0].value, "2");
    EXPECT_EQ(s.changes[1].variable, "a");
    EXPECT_EQ(s.changes[2].variable, "c");
    EXPECT_EQ(s.changes[2].valueOrigin.path, "changes[2].value");
    // Cycles fall at 0, 250, 500, 750 and 1000 ms: 1000 / 250 + 1 = 5, since both the start and
    // the end get one.
    EXPECT_EQ(kovsim::cycleCount(s), 5);
}

TEST(Scenario, AnExpectationMayCarryAName)
{
    const Scenario s = scenarioOf(R"({"durationMs": 1000, "expectations": [
        {"name": "alarm after the flutter time", "timeMs": 500, "variable": "a", "value": "1"},
        {"timeMs": 600, "variable": "a", "value": "0"}]})");
    ASSERT_EQ(s.expectations.size(), 2u);
    EXPECT_EQ(s.expectations[0].name, "alarm after the flutter time");
    EXPECT_EQ(s.expectations[1].name, "");
}

TEST(Scenario, CyclePeriodDefaultsTo100Ms)
{
    // A duration of 0 is valid, so this is the shortest text that parses and leaves the period to
    // its default.
    EXPECT_EQ(scenarioOf(R"({"durationMs": 0})").cyclePeriodMs, 100);
    const Scenario builtIn = kovsim::defaultScenario();
    EXPECT_EQ(builtIn.cyclePeriodMs, 100);
    EXPECT_EQ(builtIn.durationMs, 10000);
    EXPECT_TRUE(builtIn.changes.empty());
}

// One row of the table below. The name becomes part of the test's name, so googletest wants it
// unique and made of letters and digits; the message is the whole text of the exception, position
// included.
struct BrokenScenarioCase {
    const char* name;
    const char* text;
    const char* message;
};

class BrokenScenario : public testing::TestWithParam<BrokenScenarioCase> {};

TEST_P(BrokenScenario, NamesPositionFieldAndProblem)
{
    // EXPECT_THROW would check just the type, so the exception is caught by hand to compare its
    // text. FAIL() is reached when the parser accepts the broken text.
    try {
        scenarioOf(GetParam().text);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// The column depends on the fault. A wrong value is reported where the value starts (column 19 for
// the zero period), an unknown field at its key, and a missing field at the opening brace of the
// object that lacks it (column 33 for the change without a value). The longest duration is a
// million days of 86400000 ms. A time within the duration can still be too late: with a period of
// 300 and a duration of 500 the cycles run at 0 and 300, so a change at 301 passes the range check
// but has no cycle left to precede.
INSTANTIATE_TEST_SUITE_P(
    Fields, BrokenScenario,
    testing::Values(
        BrokenScenarioCase{"NoDuration", R"({"cyclePeriodMs": 10})", "s.json:1:1: durationMs: required field is missing"},
        BrokenScenarioCase{"ExpectationNameNotAText",
                           R"({"durationMs": 5, "expectations": [{"name": 7, "timeMs": 0, "variable": "a", "value": "1"}]})",
                           "s.json:1:45: expectations[0].name: expected a text, found an integer"},
        BrokenScenarioCase{"ZeroPeriod", R"({"cyclePeriodMs": 0, "durationMs": 5})",
                           "s.json:1:19: cyclePeriodMs: expected an integer from 1 to 86400000, found 0"},
        BrokenScenarioCase{"PeriodAsText", R"({"cyclePeriodMs": "100", "durationMs": 5})",
                           "s.json:1:19: cyclePeriodMs: expected an integer from 1 to 86400000, found a text"},
        BrokenScenarioCase{"LongerThanAMillionDays", R"({"cyclePeriodMs": 1, "durationMs": 86400000000001})",
                           "s.json:1:36: durationMs: expected an integer from 0 to 86400000000000, found "
                           "86400000000001"},
        BrokenScenarioCase{"ChangeAfterTheEnd", R"({"durationMs": 500, "changes": [{"timeMs": 501, "variable": "a", "value": "1"}]})",
                           "s.json:1:44: changes[0].timeMs: expected an integer from 0 to 500, found 501"},
        BrokenScenarioCase{"ChangeAfterTheLastCycle",
                           R"({"cyclePeriodMs": 300, "durationMs": 500, "changes": [{"timeMs": 301, "variable": "a", "value": "1"}]})",
                           "s.json:1:66: changes[0].timeMs: comes after the last cycle, at 300 ms, so it would never "
                           "be made"},
        BrokenScenarioCase{"ChangeWithoutValue", R"({"durationMs": 500, "changes": [{"timeMs": 1, "variable": "a"}]})",
                           "s.json:1:33: changes[0].value: required field is missing"},
        BrokenScenarioCase{"UnknownChangeField", R"({"durationMs": 500, "changes": [{"time": 1}]})",
                           "s.json:1:34: changes[0].time: unknown field (known fields: comment, timeMs, variable, "
                           "value)"}),
    [](const testing::TestParamInfo<BrokenScenarioCase>& test) { return std::string(test.param.name); });

TEST(Scenario, AChangeMustNameAHostVariableOfTheConfiguration)
{
    const kovsim::ConfigFile config = kovsim::parseConfig(SourceText("c.json", R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {"level": {"type": "T_INT"}},
  "instances": []})"));
    const Scenario good = scenarioOf(R"({"cyclePeriodMs": 1, "durationMs": 9, "changes": [{"timeMs": 1, "variable": "level", "value": "1"}]})");
    EXPECT_NO_THROW(kovsim::checkScenarioVariables(good, config));
    const Scenario bad = scenarioOf(R"({"cyclePeriodMs": 1, "durationMs": 9, "changes": [
  {"timeMs": 1, "variable": "level", "value": "1"},
  {"timeMs": 2, "variable": "levle", "value": "1"}]})");
    try {
        kovsim::checkScenarioVariables(bad, config);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "s.json:3:29: changes[1].variable: no host variable named \"levle\" in c.json; did you mean "
                  "\"level\"?");
    }
}

// Each diagnostic in its usual form, one line each (no library exception here).
std::vector<std::string> linesOf(const kovsim::Diagnostics& diagnostics)
{
    std::vector<std::string> lines;
    // The expected lists below follow the sorted order, by line and column, whatever order the
    // checks ran in.
    for (const kovsim::Diagnostic& d : kovsim::sortedDiagnostics(diagnostics)) {
        std::string line = kovsim::formatDiagnostic(d);
        // Drops the closing character of the formatted text, which the expected strings leave out.
        // pop_back needs a text that is not empty.
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Without a valid cycle period the times are checked against the longest run.
TEST(Scenario, EveryFaultOfTheFileIsReportedAtOnceAndTheSoundItemsAreKept)
{
    kovsim::Diagnostics diagnostics;
    // Seven faults in one text. An item with a fault is dropped whole: changes[1] has two faults
    // and yields two messages, and changes[0] falls for its time alone. The lower limit of untilMs
    // is the item's own timeMs, hence "from 100". The last expectation is a bare number, so it is
    // reported as an item, with no field name.
    const std::optional<Scenario> s = parseScenario(SourceText("s.json", R"({"cyclePeriodMs": 0, "durationMs": 1000, "duraton": 5,
"changes": [{"timeMs": -1, "variable": "a", "value": "1"},
  {"timeMs": 100, "variable": 7, "value": [1]},
  {"timeMs": 200, "variable": "b", "value": "2"}],
"expectations": [{"timeMs": 100, "untilMs": 50, "variable": "c", "value": "1"},
  {"timeMs": 300, "variable": "d", "value": "4"}, 5]})"),
                                                    diagnostics);
    EXPECT_EQ(linesOf(diagnostics),
              (std::vector<std::string>{
                  "s.json:1:19: error: cyclePeriodMs: expected an integer from 1 to 86400000, found 0",
                  "s.json:1:42: error: duraton: unknown field (known fields: comment, cyclePeriodMs, durationMs, "
                  "changes, expectations)",
                  "s.json:2:24: error: changes[0].timeMs: expected an integer from 0 to 86400000000000, found -1",
                  "s.json:3:31: error: changes[1].variable: expected a text, found an integer",
                  "s.json:3:43: error: changes[1].value: expected a text or an integer, found an array",
                  "s.json:5:45: error: expectations[0].untilMs: expected an integer from 100 to 86400000000000, "
                  "found 50",
                  "s.json:6:51: error: expectations[2]: expected an object, found an integer"}));
    // Faults in fields still give a scenario, so a caller has to look at the diagnostics as well;
    // a value here does not mean that the file was sound.
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->changes.size(), 1u);
    EXPECT_EQ(s->changes[0].variable, "b");
    ASSERT_EQ(s->expectations.size(), 1u);
    EXPECT_EQ(s->expectations[0].variable, "d");

    kovsim::Diagnostics syntax;
    // The trailing comma breaks the JSON itself. Nothing can be kept then, so the result is empty
    // and a single error is reported.
    EXPECT_FALSE(parseScenario(SourceText("s.json", R"({"durationMs": 1000,})"), syntax).has_value());
    EXPECT_EQ(syntax.errors(), 1u);
}

TEST(Scenario, EveryVariableThatIsNoneOfTheConfigurationIsReported)
{
    const kovsim::ConfigFile config = kovsim::parseConfig(SourceText("c.json", R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {"level": {"type": "T_INT"}},
  "instances": []})"));
    // With the default period of 100 and a duration of 900 these times all fit, so parsing
    // succeeds and just the names are left to fail.
    const Scenario scenario = scenarioOf(R"({"durationMs": 900, "changes": [
  {"timeMs": 100, "variable": "levle", "value": "1"},
  {"timeMs": 200, "variable": "level", "value": "1"},
  {"timeMs": 300, "variable": "lvl", "value": "1"}],
"expectations": [{"timeMs": 0, "variable": "out", "value": "1"}]})");
    kovsim::Diagnostics diagnostics;
    kovsim::checkScenarioVariables(scenario, config, diagnostics);
    // The close misspelling "levle" gets a suggestion and "lvl" gets none. An expectation may also
    // name a variable definition, so its message mentions both kinds.
    EXPECT_EQ(linesOf(diagnostics),
              (std::vector<std::string>{
                  R"(s.json:2:31: error: changes[0].variable: no host variable named "levle" in c.json; did you mean "level"?)",
                  R"(s.json:4:31: error: changes[2].variable: no host variable named "lvl" in c.json)",
                  R"(s.json:5:44: error: expectations[0].variable: no host variable or variable definition named "out" in c.json)"}));
}

// (cycle time, names of the variables changed before it)
using Plan = std::vector<std::pair<long long, std::vector<std::string>>>;

Plan planOf(const Scenario& scenario)
{
    Plan plan;
    kovsim::ScenarioPlayer player(scenario);
    kovsim::CycleStep step;
    while (player.next(step)) {
        std::vector<std::string> names;
        // The step holds pointers to changes and is filled again by the next call, so the names
        // are copied out and the plan can outlive the scenario.
        for (const kovsim::ScenarioChange* change : step.changes) {
            names.push_back(change->variable);
        }
        plan.emplace_back(step.timeMs, names);
    }
    return plan;
}

TEST(ScenarioPlayer, AppliesEachChangeBeforeTheFirstCycleAtOrAfterItsTime)
{
    const Scenario s = scenarioOf(R"({"cyclePeriodMs": 100, "durationMs": 350, "changes": [
        {"timeMs": 0, "variable": "a", "value": "1"},
        {"timeMs": 100, "variable": "b", "value": "1"},
        {"timeMs": 101, "variable": "c", "value": "1"},
        {"timeMs": 150, "variable": "d", "value": "1"},
        {"timeMs": 300, "variable": "e", "value": "1"}]})");
    // With a duration of 350 the last cycle is at 300, as 400 would be past the end. The changes
    // at 101 and 150 both wait for the cycle at 200 and keep their order; one at exactly 100 is in
    // time for that cycle.
    const Plan expected = {{0, {"a"}}, {100, {"b"}}, {200, {"c", "d"}}, {300, {"e"}}};
    EXPECT_EQ(planOf(s), expected);
}

TEST(ScenarioPlayer, ADurationOfZeroRunsOneCycle)
{
    const Plan expected = {{0, {}}};
    EXPECT_EQ(planOf(scenarioOf(R"({"durationMs": 0})")), expected);
}

} // namespace
