// A logic's alerts in kovsim: the columns of each instance, their figures
// and events in the text, CSV, JSON, plot and report, expected alert states
// met and missed, and the faults of such expectations. The runs use
// libAlarm.so (tests/kovsim/alarm-logic), which raises an instance's "high"
// while its input is at or above its limit and the global "any" likewise.
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AlarmFiles.hpp"
#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/Comparison.hpp"
#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Plot.hpp"

namespace {

using kovsimtest::kovsim;
using kovsimtest::Outcome;
using kovsimtest::readFile;
using kovsimtest::writeFile;

const std::string& PLUGIN = kovsimtest::ALARM_PLUGIN;
const std::string& CONFIG = kovsimtest::ALARM_CONFIG;
const std::string& SCENARIO = kovsimtest::ALARM_SCENARIO;

// The example configuration with every match of each pattern replaced.
std::string configVariant(const std::string& name, const std::vector<std::pair<std::string, std::string>>& edits)
{
    // The name becomes part of the path, which some tests spell out again in the output they
    // expect: "limit-90" gives alerts-limit-90.json. Each edit works on the result of the one
    // before it, so their order matters.
    return kovsimtest::alarmConfigVariant("alerts-" + name + ".json", edits);
}

std::string scenarioFile(const std::string& name, const std::string& content)
{
    // Tests that rebuild this path with testPath rely on the "alerts-" prefix and the
    // ".scenario.json" ending.
    const std::string path = kovtest::testPath("alerts-" + name + ".scenario.json");
    writeFile(path, content);
    return path;
}

// The tank above its limit from 0.1 s to 0.2 s.
std::string shortScenario()
{
    // With a cycle every 100 ms this gives four cycles, at 0, 100, 200 and 300 ms. A change due at
    // the time of a cycle is already seen by that cycle, so the input reads 85 at 100 ms and 0
    // again at 200 ms.
    return scenarioFile("short", "{\"durationMs\": 300,\n"
                                 " \"changes\": [\n"
                                 "  {\"timeMs\": 100, \"variable\": \"tank.level\", \"value\": \"85\"},\n"
                                 "  {\"timeMs\": 200, \"variable\": \"tank.level\", \"value\": \"0\"}\n"
                                 " ]\n}\n");
}

// A scenario of 0.2 s checking one expectation, given as its JSON object on line 3.
std::string oneExpectation(const std::string& name, const std::string& expectation)
{
    return scenarioFile(name, "{\"durationMs\": 200,\n \"expectations\": [\n  " + expectation + "\n ]\n}\n");
}

Outcome run(std::vector<std::string> args)
{
    // The subcommand has to come first, hence the insertion at the front; the plug-in goes last.
    // The list is taken by value because it is changed here. Tests of "compare" call kovsim
    // directly, as this helper fits "run" only.
    args.insert(args.begin(), "run");
    args.push_back("--plugin");
    args.push_back(PLUGIN);
    return kovsim(args);
}

// The example's limits of 80 and 50, the tank's raised to 90: the tank never
// reaches it, so the scenario's "tank high" is missed at each of its 7 cycles.
std::string missingConfig()
{
    // The pattern includes the quoted 80, so the well's default of 50 is left alone.
    return configVariant("limit-90", {{"\"default\": \"80\"", "\"default\": \"90\""}});
}

// A row appears for the first cycle, for each change and for the last cycle. An active cycle
// counts for its whole 0.1 s: "any" is active at the six cycles from 1.5 s to 2.0 s, which makes
// 0.600 s. A pulse is a change undone within the same cycle. At 1.5 s "any" was inactive before,
// so the tank's cancelling changes nothing and the well's raising is a lasting one; from 1.6 s on
// the tank cancels what the well raises again, giving 5 pulses besides the 7 from 0.5 s to 1.1 s.
const char* const EXAMPLE_TABLE =
    "instance tank\n"
    "time [s]  input.value  setting.limit  alert high  alert any\n"
    "   0.000            0             80    inactive   inactive\n"
    "   0.500           85             80      active   inactive\n"
    "   1.200           40             80    inactive   inactive\n"
    "   1.500           40             80    inactive     active\n"
    "   2.000           40             80    inactive     active\n"
    "21 cycles from 0.000 s to 2.000 s, 0 failed, 2 alerts raised; 5 shown (the others repeat the row above them)\n"
    "\n"
    "alerts:\n"
    "  alert high: raised 1, cleared 1, active for 0.700 s\n"
    "  alert any: raised 1, cleared 0, active for 0.600 s, active at the end, 12 pulses within a cycle\n"
    "\n"
    "instance well\n"
    "time [s]  input.value  setting.limit  alert high  alert any\n"
    "   0.000            0             50    inactive   inactive\n"
    "   1.500           60             50      active     active\n"
    "   2.000           60             50      active     active\n"
    "21 cycles from 0.000 s to 2.000 s, 0 failed, 2 alerts raised; 3 shown (the others repeat the row above them)\n"
    "\n"
    "alerts:\n"
    "  alert high: raised 1, cleared 0, active for 0.600 s, active at the end\n"
    "  alert any: raised 1, cleared 0, active for 0.600 s, active at the end, 12 pulses within a cycle\n"
    "\n"
    "4 expectations, 29 checks: all met\n";

TEST(Alerts, ARunShowsEachInstancesAlertsAfterItsColumnsWithTheirFigures)
{
    // A row at every change of an alert; the global "any" is scheduled by one
    // tank and cancelled by the other within each cycle where they disagree:
    // 7 cycles the tank's way (0.5 s to 1.1 s), then 5 the well's (1.6 s to 2 s).
    const Outcome outcome = run({CONFIG, "--scenario", SCENARIO});
    // Standard error is compared as well, so a new warning about the example configuration makes
    // this test fail.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, EXAMPLE_TABLE);
    EXPECT_EQ(outcome.status, 0);
}

TEST(Alerts, TheCsvHasAColumnPerAlert)
{
    // The "-" sends the CSV to standard output in place of the table. Unlike the table it lists
    // every cycle, so each instance has four rows even where nothing changes. The two commas at
    // the end of a row belong to the empty error columns.
    const Outcome outcome = run({CONFIG, "--scenario", shortScenario(), "--csv", "-"});
    EXPECT_EQ(outcome.out, "instance,time_ms,input.value,setting.limit,alert high,alert any,error_class,error_message\n"
                           "tank,0,0,80,inactive,inactive,,\n"
                           "tank,100,85,80,active,inactive,,\n"
                           "tank,200,0,80,inactive,inactive,,\n"
                           "tank,300,0,80,inactive,inactive,,\n"
                           "well,0,0,50,inactive,inactive,,\n"
                           "well,100,0,50,inactive,inactive,,\n"
                           "well,200,0,50,inactive,inactive,,\n"
                           "well,300,0,50,inactive,inactive,,\n");
    EXPECT_EQ(outcome.status, 0);
}

TEST(Alerts, TheJsonHoldsTheRowsTheFiguresAndTheEventsOfEachAlert)
{
    const Outcome outcome = run({CONFIG, "--scenario", SCENARIO, "--format", "json"});
    // An assertion that stops the test, because parsing the output of a failed run would only hide
    // the reason; the output is printed instead.
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    // The document is const, and operator[] on a const object does not add a missing key but
    // requires it to exist. The references taken below point into this document.
    const nlohmann::json document = nlohmann::json::parse(outcome.out);
    const nlohmann::json& tank = document["instances"][0];
    // The second row is the one at 500 ms and not at 100 ms, so repeated rows are left out here as
    // in the table. Parsed values are compared, so neither the order of the keys nor the white
    // space matters.
    EXPECT_EQ(tank["rows"][1], nlohmann::json::parse(R"({"timeMs": 500, "input.value": "85", "setting.limit": "80",
        "alert high": "active", "alert any": "inactive", "error": null})"));
    // The figures follow from the events: "high" is raised at 500 ms and cleared at 1200 ms, hence
    // 700 ms. The 12 pulses of "any" are only counted; they leave no entries among its events.
    EXPECT_EQ(tank["alerts"], nlohmann::json::parse(R"([
        {"column": "alert high", "alert": "high", "scope": "instance", "raised": 1, "cleared": 1, "pulses": 0,
         "activeMs": 700, "activeAtEnd": false,
         "events": [{"timeMs": 500, "event": "raised"}, {"timeMs": 1200, "event": "cleared"}]},
        {"column": "alert any", "alert": "any", "scope": "global", "raised": 1, "cleared": 0, "pulses": 12,
         "activeMs": 600, "activeAtEnd": true, "events": [{"timeMs": 1500, "event": "raised"}]}])"));
    EXPECT_EQ(document["instances"][1]["alerts"][0]["events"],
              nlohmann::json::parse(R"([{"timeMs": 1500, "event": "raised"}])"));
    // A run that meets its expectations still has the member, as an empty array.
    EXPECT_EQ(document["mismatches"], nlohmann::json::array());
}

TEST(Alerts, AConfigurationWithoutAlertsHasNoAlertsMember)
{
    // The order of the edits matters little but their patterns do: the first needs a comma before
    // "alerts" and so takes the instances' sections, while the global section, where "alerts"
    // comes right after the brace, is left for the second, which removes it whole. Taking the
    // commas along keeps the JSON valid.
    const std::string config =
        configVariant("none", {{",\\s*\"alerts\": \\{[^}]*\\}", ""}, {"\"global\": \\{\\s*\"alerts\": \\{[^}]*\\}\\s*\\},", ""}});
    const Outcome outcome = run({config, "--scenario", shortScenario(), "--format", "json"});
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    const nlohmann::json document = nlohmann::json::parse(outcome.out);
    // Without alerts the member is absent, not an empty array, and the row below has no alert keys
    // either.
    EXPECT_FALSE(document["instances"][0].contains("alerts"));
    EXPECT_EQ(document["instances"][0]["rows"][0],
              nlohmann::json::parse(R"({"timeMs": 0, "input.value": "0", "setting.limit": "80", "error": null})"));
}

TEST(Alerts, AMissedAlertStateIsAMismatchInEveryFormat)
{
    const std::string config = missingConfig();
    const std::string mismatch = SCENARIO + ":11:5: error: expectations[0]: at 0.500 s, \"tank high\": alert high of "
                                            "instance tank: expected active, got inactive\n";

    const Outcome text = run({config, "--scenario", SCENARIO});
    EXPECT_EQ(text.status, 1);
    // Only the beginning is compared, because the messages of the later missed cycles follow this
    // one.
    EXPECT_EQ(text.err.substr(0, mismatch.size()), mismatch);
    // The mismatches are counted per check and not per expectation: one of the four expectations
    // is missed, at seven cycles.
    EXPECT_NE(text.out.find("\n4 expectations, 29 checks: 7 mismatches\n"), std::string::npos) << text.out;

    const Outcome json = run({config, "--scenario", SCENARIO, "--format", "json"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    // One entry for each missed cycle, from 500 ms to 1100 ms. The assertion also guards the index
    // below.
    ASSERT_EQ(document["mismatches"].size(), 7u);
    // The path is spliced into the JSON text as it is, so it must not contain characters that JSON
    // would need escaped.
    EXPECT_EQ(document["mismatches"][0], nlohmann::json::parse(R"({"file": ")" + SCENARIO + R"(", "line": 11,
        "column": 5, "field": "expectations[0]", "timeMs": 500, "alert": "high", "instance": "tank",
        "expected": "active", "got": "inactive", "name": "tank high"})"));

    // A GitHub workflow command: the expectation's name moves into the title, so the message
    // itself leaves it out.
    const Outcome github = run({config, "--scenario", SCENARIO, "--format", "github"});
    EXPECT_EQ(github.status, 1);
    EXPECT_NE(github.out.find("::error file=" + SCENARIO +
                              ",line=11,col=5,title=tank high::at 0.500 s, alert high of instance tank: expected "
                              "active, got inactive\n"),
              std::string::npos)
        << github.out;

    const std::string junit = kovtest::testPath("alerts-missed.xml");
    EXPECT_EQ(run({config, "--scenario", SCENARIO, "--junit", junit}).status, 1);
    const std::string xml = readFile(junit);
    // The report has one test case for the whole time range of the expectation, and the quotes of
    // its name are escaped for the XML attribute.
    EXPECT_NE(xml.find("name=\"expectations[0] &quot;tank high&quot;: alert high of instance tank = active at 0.500 s "
                       "to 1.100 s\""),
              std::string::npos)
        << xml;
    // The first missed cycle gives the message and the other six of the seven are only counted.
    EXPECT_NE(xml.find("<failure message=\"alert high of instance tank: expected active, got inactive (and 6 more)\""),
              std::string::npos)
        << xml;
}

TEST(Alerts, AGlobalAlertIsCheckedWithAnyInstanceNamedOrNone)
{
    // The well below its limit cancels "any" after the tank scheduled it.
    for (const std::string instance : {"", ", \"instance\": \"tank\"", ", \"instance\": \"well\""}) {
        // The instance fragment brings its own leading comma, so the empty one leaves valid JSON.
        // Whichever instance is named, the one global state is checked at 0, 100 and 200 ms, which
        // gives the 3 checks expected below.
        const std::string scenario = oneExpectation(
            "global", "{\"timeMs\": 0, \"untilMs\": 200, \"alert\": \"any\"" + instance + ", \"value\": \"inactive\"}");
        const Outcome outcome = run({CONFIG, "--scenario", scenario});
        EXPECT_EQ(outcome.err, "") << instance;
        EXPECT_EQ(outcome.status, 0) << instance;
        EXPECT_NE(outcome.out.find("\n1 expectation, 3 checks: all met\n"), std::string::npos) << outcome.out;
    }
    // Without "untilMs" only the cycle at "timeMs" is checked, so there is a single message. It
    // says "global alert any" and names no instance.
    const Outcome missed = run({CONFIG, "--scenario", oneExpectation("global-missed",
                                                                      "{\"timeMs\": 100, \"alert\": \"any\", "
                                                                      "\"value\": \"active\"}")});
    EXPECT_EQ(missed.status, 1);
    EXPECT_EQ(missed.err, kovtest::testPath("alerts-global-missed.scenario.json") +
                              ":3:3: error: expectations[0]: at 0.100 s, global alert any: expected active, got inactive\n");
}

struct ExpectationFault {
    // Used twice: in the name of the scenario file and, with its dashes replaced, in the name of
    // the test. It must therefore differ between the cases.
    const char* name;
    std::string expectation; // on line 3, from column 3
    std::string message;     // after "FILE:"
};

class AlertExpectationFault : public testing::TestWithParam<ExpectationFault> {};

TEST_P(AlertExpectationFault, IsAFaultOfTheScenarioAtItsPlace)
{
    const ExpectationFault& fault = GetParam();
    const std::string scenario = oneExpectation(fault.name, fault.expectation);
    const Outcome outcome = run({CONFIG, "--scenario", scenario});
    // The whole of standard error is compared, so the fault has to be reported once and alone.
    EXPECT_EQ(outcome.err, scenario + ":" + fault.message + "\n");
    // No table is printed for a faulty scenario, and its status is 2, where a missed expectation
    // gives 1.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 2);
}

// The columns follow from the opening brace at column 3. In the first case the key "alert" starts
// at column 17 and its value at column 26. A wrong value is reported at the value: 26 for the
// alert, 46 for the instance, 63 for the state. A member that must not be there is reported at its
// key: 17 for an alert beside a variable, 43 for an instance beside a variable. A change to the
// text before such a place shifts its column.
INSTANTIATE_TEST_SUITE_P(
    Alerts, AlertExpectationFault,
    testing::Values(
        ExpectationFault{"unknown", R"({"timeMs": 0, "alert": "hgh", "instance": "tank", "value": "active"})",
                         "3:26: error: expectations[0].alert: no alert named \"hgh\" in " + CONFIG +
                             "; did you mean \"high\"?"},
        ExpectationFault{"ambiguous", R"({"timeMs": 0, "alert": "high", "value": "active"})",
                         "3:26: error: expectations[0].alert: the alert \"high\" is configured in instances tank, "
                         "well: name one with \"instance\""},
        ExpectationFault{"no-instance", R"({"timeMs": 0, "alert": "high", "instance": "tnak", "value": "active"})",
                         "3:46: error: expectations[0].instance: no instance named \"tnak\" in " + CONFIG +
                             "; did you mean \"tank\"?"},
        ExpectationFault{"state", R"({"timeMs": 0, "alert": "high", "instance": "tank", "value": "on"})",
                         "3:63: error: expectations[0].value: expected \"active\" or \"inactive\" (the alert's state "
                         "after the cycle), found \"on\""},
        ExpectationFault{"both",
                         R"({"timeMs": 0, "alert": "high", "variable": "tank.level", "instance": "tank", "value": "active"})",
                         "3:17: error: expectations[0].alert: an expectation checks a \"variable\" or an \"alert\", "
                         "not both"},
        ExpectationFault{"instance-of-variable", R"({"timeMs": 0, "variable": "tank.level", "instance": "tank", "value": "0"})",
                         "3:43: error: expectations[0].instance: \"instance\" goes with an \"alert\"; a variable is "
                         "named by its name alone"}),
    [](const testing::TestParamInfo<ExpectationFault>& param) {
        // GoogleTest allows no dashes in the names of parameterized tests, so "no-instance"
        // becomes "no_instance".
        return std::regex_replace(param.param.name, std::regex("-"), "_");
    });

TEST(Alerts, AnIdOfOneInstanceNeedsNoInstanceAndAnotherInstanceHasNone)
{
    // Only the tank has "high".
    const std::string config = configVariant("tank-only", {{",\\s*\"alerts\": \\{\"high\": \"the well's[^}]*\\}", ""}});
    // The same expectation without an instance is a fault while both instances have "high"; with
    // one left, it can only mean the tank's.
    const Outcome met = run({config, "--scenario",
                             oneExpectation("tank-only", R"({"timeMs": 0, "alert": "high", "value": "inactive"})")});
    EXPECT_EQ(met.err, "");
    EXPECT_EQ(met.status, 0);
    // The columns are made for each instance: the well loses "alert high" but still shows the
    // global "any".
    EXPECT_NE(met.out.find("instance well\ntime [s]  input.value  setting.limit  alert any\n"), std::string::npos)
        << met.out;

    // Here the instance exists but lacks the alert, so the message says who has it instead of
    // suggesting a similar name.
    const std::string scenario =
        oneExpectation("well-has-none", R"({"timeMs": 0, "alert": "high", "instance": "well", "value": "inactive"})");
    const Outcome fault = run({config, "--scenario", scenario});
    EXPECT_EQ(fault.err, scenario + ":3:46: error: expectations[0].instance: instance well has no alert \"high\"; "
                                    "instance tank has it\n");
    EXPECT_EQ(fault.status, 2);
}

TEST(Alerts, AnIdOfBothSectionsShowsTheGlobalOneApartAndTheInstancesOneIsChecked)
{
    // Adds a second alert with the id "high" to the global section, next to the one in each
    // instance's section.
    const std::string config = configVariant(
        "both", {{"\"any\": \"a tank at or above its limit\"", "\"any\": \"any\", \"high\": \"global high\""}});
    // The tank's input stays at 0, so this expectation is missed on purpose. Both alerts called
    // "high" are inactive, so the state alone would not tell them apart; the words "of instance
    // tank" in the message show which one was checked.
    const Outcome outcome =
        run({config, "--scenario",
             oneExpectation("both", R"({"timeMs": 100, "alert": "high", "instance": "tank", "value": "active"})")});
    // The logic raises the instance's "high" only; the global one stays
    // inactive, and the logic's description says it never raises it there.
    EXPECT_EQ(outcome.err, config +
                               ":14:30: warning: global.alerts[\"high\"]: alert \"high\" is one the Alarm logic "
                               "raises in each instance's section, not in the global section: the logic never raises "
                               "it there; move it into each instance's section\n" +
                               kovtest::testPath("alerts-both.scenario.json") +
                               ":3:3: error: expectations[0]: at 0.100 s, alert high of instance tank: expected "
                               "active, got inactive\n");
    // The suffix "(global)" appears only on the column whose id is also used by the instance;
    // "alert any" goes without it.
    EXPECT_NE(outcome.out.find("time [s]  input.value  setting.limit  alert high  alert any  alert high (global)\n"
                               "   0.000            0             80    inactive   inactive             inactive\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 1);
}

TEST(Alerts, TheAlertColumnsOfAnInstanceFollowItsSectionsInIdOrder)
{
    // Calls alertColumns directly, without a run. The ids are written out of order, and "high" is
    // put in both sections, to show the sorting and the separate names.
    kovsim::ConfigFile config;
    config.global.alerts = {{"zeta", ""}, {"high", ""}};
    kovsim::InstanceSpec instance;
    instance.section.alerts = {{"low", ""}, {"high", ""}};
    std::vector<std::string> names;
    std::vector<kovsim::TraceColumn::Alert> scopes;
    for (const kovsim::TraceColumn& column : kovsim::alertColumns(config, instance)) {
        names.push_back(column.key + "=" + column.name);
        // The two "high" columns share their key, so the scope is collected as well: besides the
        // displayed name it is what distinguishes them.
        scopes.push_back(column.alert);
        // Alert columns belong to no axis, in line with the plot tests below, which expect shading
        // and no line for them.
        EXPECT_EQ(column.axis, kovsim::TraceColumn::Axis::NONE);
    }
    using Alert = kovsim::TraceColumn::Alert;
    // The instance's alerts come first and the global ones after them, each group sorted by id. A
    // single sort over all four would put the two "high" columns side by side.
    EXPECT_EQ(names, (std::vector<std::string>{"high=alert high", "low=alert low", "high=alert high (global)",
                                               "zeta=alert zeta"}));
    EXPECT_EQ(scopes, (std::vector<Alert>{Alert::INSTANCE, Alert::INSTANCE, Alert::GLOBAL, Alert::GLOBAL}));
}

TEST(Alerts, CompareComparesThemLikeOtherColumns)
{
    // A column that is the same on both sides is shown once, and one that differs is split into
    // old and new. The limit is 80 against 90 at every cycle, so all 21 cycles of the tank differ,
    // although "high" itself differs only from 0.5 s to 1.1 s.
    const Outcome outcome =
        kovsim({"compare", CONFIG, missingConfig(), "--scenario", SCENARIO, "--plugin", PLUGIN});
    EXPECT_EQ(outcome.out,
              "old: " + CONFIG + "\nnew: " + kovtest::testPath("alerts-limit-90.json") +
                  "\n"
                  "\n"
                  "instance tank: 21 of 21 cycles differ, first at 0.000 s, last at 2.000 s\n"
                  "time [s]  input.value  setting.limit old  setting.limit new  alert high old  alert high new  "
                  "alert any\n"
                  "   0.000            0                 80                 90        inactive        inactive   "
                  "inactive\n"
                  "   0.500           85                 80                 90          active        inactive   "
                  "inactive\n"
                  "   1.200           40                 80                 90        inactive        inactive   "
                  "inactive\n"
                  "   1.500           40                 80                 90        inactive        inactive     "
                  "active\n"
                  "   2.000           40                 80                 90        inactive        inactive     "
                  "active\n"
                  "5 of the 21 differing cycles shown (the others repeat the row above them)\n"
                  "\n"
                  "instance well: no cycle of 21 differs\n"
                  "\n"
                  "21 of 42 cycles differ, first at 0.000 s, last at 2.000 s\n");
    // Differences do not fail a comparison, and neither does the new configuration missing the
    // scenario's expectation, which makes "run" end with 1.
    EXPECT_EQ(outcome.status, 0);
}

// The report's data: the JSON of its page's meta element.
nlohmann::json reportData(const std::string& page)
{
    // Has to match the page's tag character by character, including the order of its attributes.
    const std::string open = "<script type=\"application/json\" id=\"kovsim-meta\">";
    const std::size_t start = page.find(open);
    // Searched from the opening tag on, so the end of an earlier script element is not taken for
    // this one.
    const std::size_t end = page.find("</script>", start);
    // The ASSERT macros of GoogleTest need a function returning void, so the check is an EXPECT
    // here.
    EXPECT_NE(start, std::string::npos);
    return nlohmann::json::parse(page.substr(start + open.size(), end - start - open.size()));
}

TEST(Alerts, TheReportShadesEachAlertAndListsWhereItIsRaisedAndCleared)
{
    const std::string report = kovtest::testPath("alerts-report.html");
    const Outcome outcome = run({missingConfig(), "--scenario", SCENARIO, "--report", report});
    // The status is that of the missed expectation; the report is written all the same and read
    // below.
    EXPECT_EQ(outcome.status, 1);
    const nlohmann::json data = reportData(readFile(report));
    const nlohmann::json& tank = data["instances"][0];
    std::vector<std::string> series;
    for (const nlohmann::json& s : tank["series"]) {
        series.push_back(s["name"].get<std::string>() + ":" + s["chart"].get<std::string>());
    }
    // An alert is a flag (shaded), not a line.
    EXPECT_EQ(series, (std::vector<std::string>{"input.value:values", "setting.limit:values", "failed cycle:flags",
                                                "manual mode:flags", "alert high:flags", "alert any:flags"}));
    // The third flag, after "failed cycle" and "manual mode". The colour is the plot's #d62728 in
    // decimal: d6 is 214, 27 is 39 and 28 is 40. The raw string needs its "j" delimiter because
    // the colour ends in a bracket and a quote, which would close a plain one.
    EXPECT_EQ(tank["flags"][2], nlohmann::json::parse(R"j({"name": "alert high", "shade": true,
        "colour": "rgba(214, 39, 40, 0.18)"})j"));
    std::vector<std::string> events;
    for (const nlohmann::json& e : tank["events"]) {
        events.push_back(std::to_string(e["timeMs"].get<long long>()) + " " + e["kind"].get<std::string>() + " " +
                         e["text"].get<std::string>());
    }
    // Seven mismatches, one per cycle from 500 ms to 1100 ms, and the raising of "any" at 1500 ms.
    // With the limit at 90 the tank's "high" is never raised and adds nothing.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events.front(), "500 mismatch " + SCENARIO +
                                  ":11:5: error: expectations[0]: at 0.500 s, alert high of instance tank: expected "
                                  "active, got inactive");
    EXPECT_EQ(events.back(), "1500 alert alert any raised");
    // The missed expectation is marked on its instance.
    EXPECT_EQ(tank["expectations"][0], nlohmann::json::parse(R"({"timeMs": 500,
        "label": "alert high of instance tank = active", "met": false})"));
    // The well keeps its limit of 50 in this configuration, so its own alert is still raised and
    // comes first.
    EXPECT_EQ(data["instances"][1]["events"][0]["text"], "alert high raised");
}

TEST(Alerts, ThePlotShadesEachAlertWhileActive)
{
    using kovsim::TraceColumn;
    kovsim::InstanceTrace trace;
    trace.instance = "tank";
    trace.columns = {TraceColumn{"input.value", "input", "", TraceColumn::Axis::LEFT, false}};
    // The lambdas build a configuration with the global "any" and an instance with "high" in
    // place. The columns come back as "high" and then "any", and the cells of each cycle below
    // must be in that same order after the input.
    for (TraceColumn& column : kovsim::alertColumns([] {
             kovsim::ConfigFile config;
             config.global.alerts = {{"any", ""}};
             return config;
         }(),
                                                    [] {
                                                        kovsim::InstanceSpec instance;
                                                        instance.section.alerts = {{"high", ""}};
                                                        return instance;
                                                    }())) {
        trace.columns.push_back(column);
    }
    const char* const high[] = {"inactive", "active", "active", "inactive", "active"};
    for (long long t = 0; t < 5; ++t) {
        // One cell per column: the input counts up from 0, "high" follows the list above and "any"
        // is inactive throughout.
        trace.cycles.push_back(kovsim::CycleRecord{t * 100, {std::to_string(t), std::string(high[t]), "inactive"}, {}, {}});
    }
    const std::vector<kovsim::PlotPanel> panels = kovsim::tracePanels({trace});
    ASSERT_EQ(panels.size(), 1u);
    // In the plot's data an active alert is 1 and an inactive one 0, and the spaces in column
    // names become underscores.
    EXPECT_EQ(kovsim::plotData(panels), "# 0: time_s input alert_high_active alert_any_active\n"
                                        "0.000 0 0 0\n"
                                        "0.100 1 1 0\n"
                                        "0.200 2 1 0\n"
                                        "0.300 3 0 0\n"
                                        "0.400 4 1 0\n");
    // Being active at 0.1 s and 0.2 s gives one rectangle from 0.1 s to 0.3 s, the first point
    // where it is inactive again. The second begins at the last point, 0.4 s, and so has no width.
    const std::string script = kovsim::plotScript(panels);
    // From each point where it is active to the next; the last to the run's end.
    EXPECT_NE(script.find("set object 1 rect from first 0.100, graph 0 to first 0.300, graph 1 behind fc rgb '#d62728' "
                          "fs transparent solid 0.25 noborder\n"
                          "set object 2 rect from first 0.400, graph 0 to first 0.400, graph 1 behind fc rgb '#d62728' "
                          "fs transparent solid 0.25 noborder\n"),
              std::string::npos)
        << script;
    // Rectangles have no entry in gnuplot's key, so each alert gets one of its own, even "any",
    // which is never active here. Objects stay set in gnuplot until they are unset, hence the last
    // command.
    EXPECT_NE(script.find(", \\\n     keyentry with boxes fc rgb '#d62728' fs transparent solid 0.25 noborder title "
                          "'alert high active', \\\n     keyentry with boxes fc rgb '#ff7f0e' fs transparent solid 0.25 "
                          "noborder title 'alert any active'\nunset object\n"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("set object 3"), std::string::npos);
    // Column 1 is the time and column 2 the input, so column 3 is the first alert.
    EXPECT_EQ(script.find("using 1:3"), std::string::npos) << "an alert is no line";

    // A run's plot file.
    const std::string png = kovtest::testPath("alerts-plot.png");
    // The checks above read the script made from a trace built by hand; this one goes from the
    // command line to the image file.
    const Outcome outcome = run({CONFIG, "--scenario", SCENARIO, "--plot", png});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(kovsim::imageProblem(png, kovsim::PlotFormat::PNG), "");
}

// A trace of an instance with an input and the alerts "high" and "any", a
// cycle of 0.1 s per entry of `high` (and of `any`).
kovsim::InstanceTrace alertTrace(const std::vector<const char*>& high, const std::vector<const char*>& any)
{
    using kovsim::TraceColumn;
    kovsim::InstanceTrace trace;
    trace.instance = "tank";
    trace.columns = {TraceColumn{"input.value", "input", "", TraceColumn::Axis::LEFT, false}};
    kovsim::ConfigFile config;
    config.global.alerts = {{"any", ""}};
    kovsim::InstanceSpec instance;
    instance.section.alerts = {{"high", ""}};
    for (const TraceColumn& column : kovsim::alertColumns(config, instance)) {
        trace.columns.push_back(column);
    }
    // The loop runs over `high`, so `any` needs at least as many entries.
    for (std::size_t t = 0; t < high.size(); ++t) {
        // The cast comes before the multiplication, as the record's time is built in braces, where
        // an unsigned size would be a narrowing conversion.
        trace.cycles.push_back(kovsim::CycleRecord{static_cast<long long>(t) * 100,
                                                   {std::to_string(t), std::string(high[t]), std::string(any[t])},
                                                   {},
                                                   {}});
    }
    return trace;
}

TEST(Alerts, ThePlotOfAComparisonShadesTheOldSideAboveAndTheNewSideBelowWhereTheyDiffer)
{
    // "high" raised a cycle later and held a cycle longer by the new side; "any" the same on both.
    const std::vector<const char*> same = {"inactive", "inactive", "inactive", "inactive", "active"};
    // The old side has "high" at 0.1 s and 0.2 s, the new side at 0.2 s and 0.3 s. They agree at
    // 0.2 s, so two cycles differ, at 0.1 s and 0.3 s, as the panel's title says.
    const kovsim::InstanceTrace oldTrace =
        alertTrace({"inactive", "active", "active", "inactive", "inactive"}, same);
    const kovsim::InstanceTrace newTrace =
        alertTrace({"inactive", "inactive", "active", "active", "inactive"}, same);
    const std::vector<kovsim::PlotPanel> panels =
        kovsim::comparisonPanels(kovsim::compareTraces({oldTrace}, {newTrace}, false));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, "instance tank: 2 of 5 cycles differ");
    // "high" differs and takes two columns, one for each side, while "any" keeps a single one.
    EXPECT_EQ(kovsim::plotData(panels),
              "# 0: time_s input alert_high_active_(old,_upper_half) alert_high_active_(new,_lower_half) "
              "alert_any_active\n"
              "0.000 0 0 0 0\n"
              "0.100 1 1 0 0\n"
              "0.200 2 1 1 0\n"
              "0.300 3 0 1 0\n"
              "0.400 4 0 0 1\n");
    // The old rectangle runs from 0.1 s to 0.3 s and the new one from 0.2 s to 0.4 s. They overlap
    // in time but not in height, so both can be seen between 0.2 s and 0.3 s.
    const std::string script = kovsim::plotScript(panels);
    // The old side over the upper half, the new side hatched over the lower
    // half, an alert both sides share over the whole height as a run's plot has it.
    EXPECT_NE(script.find("set object 1 rect from first 0.100, graph 0.5 to first 0.300, graph 1 behind fc rgb '#d62728' "
                          "fs transparent solid 0.25 noborder\n"
                          "set object 2 rect from first 0.200, graph 0 to first 0.400, graph 0.5 behind fc rgb '#d62728' "
                          "fs transparent pattern 4 noborder\n"
                          "set object 3 rect from first 0.400, graph 0 to first 0.400, graph 1 behind fc rgb '#ff7f0e' "
                          "fs transparent solid 0.25 noborder\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(", \\\n     keyentry with boxes fc rgb '#d62728' fs transparent solid 0.25 noborder title "
                          "'alert high active (old, upper half)', \\\n     keyentry with boxes fc rgb '#d62728' fs "
                          "transparent pattern 4 noborder title 'alert high active (new, lower half)', \\\n     "
                          "keyentry with boxes fc rgb '#ff7f0e' fs transparent solid 0.25 noborder title "
                          "'alert any active'\nunset object\n"),
              std::string::npos)
        << script;
    // Three rectangles in all: "any" is drawn once and not once for each side.
    EXPECT_EQ(script.find("set object 4"), std::string::npos);
    EXPECT_EQ(script.find("using 1:3"), std::string::npos) << "an alert is no line";

    // The plot file of a comparison of two configurations of libAlarm.so.
    const std::string png = kovtest::testPath("alerts-compare-plot.png");
    const Outcome outcome =
        kovsim({"compare", CONFIG, missingConfig(), "--scenario", SCENARIO, "--plugin", PLUGIN, "--plot", png});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(kovsim::imageProblem(png, kovsim::PlotFormat::PNG), "");
}

} // namespace
