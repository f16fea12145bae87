// The keys and alert ids of a configuration of another logic than Zorvik,
// checked against what its plug-in says of them (getLogicDescription): the
// Threshold example on libThreshold.so, the Relay logic of the kov::testing
// tests on a plug-in that describes it (with an optional key and a global
// alert) and on one that does not. Each diagnostic is asserted whole, at its
// place.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "TextPosition.hpp"
#include "kovsim/ExitStatus.hpp"

namespace {

using kovsimtest::positionOf;

using kovsimtest::Outcome;
using kovsimtest::kovsim;

// The three plug-ins differ in what they say of themselves: the first two describe their logic and
// RELAY_PLUGIN does not, so a test picks its plug-in by the answer it needs.
const std::string THRESHOLD_PLUGIN = KOVSIM_THRESHOLD_PLUGIN;
const std::string DESCRIBED_RELAY_PLUGIN = KOVSIM_DESCRIBED_RELAY_PLUGIN;
const std::string RELAY_PLUGIN = KOVSIM_RELAY_PLUGIN;

// The Threshold cases edit the text of this shipped example by searching for pieces of it with
// their exact indentation, so reformatting the example breaks the patterns in KEY_CASES.
const std::string SUMP_PUMP = std::string(KOVSIM_EXAMPLES_DIR) + "/threshold-logic/sump-pump.json";

// A Relay configuration, one binding a line: the three keys the logic needs,
// its instance alert and its global one.
const char* const RELAY = R"({"header": {"type": "Relay", "version": "1.2.0.0", "name": "R"},
 "global": {"alerts": {"started": "the first cycle ran"}},
 "instances": [{"name": "r", "section": {
  "variables": {
   "input.value": {"name": "r.in", "type": "T_INT"},
   "output.value": {"name": "r.out", "type": "T_INT"},
   "setting.limit": {"name": "r.limit", "type": "T_INT", "default": "5"}},
  "alerts": {"high": "above the limit"}}}]}
)";

// Replaces the first occurrence only. The check is an EXPECT because GoogleTest's fatal assertions
// need a function that returns void. When the pattern is absent the test is marked as failed and
// the text comes back unedited, so further failures in the same test may simply follow from this
// one.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end and yields nothing after a final newline: "a\nb\n" gives two
    // entries and an empty text gives none, which the case without diagnostics relies on.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One diagnostic a case expects: where (the first occurrence of `at`), of
// what severity, at which field, saying what; with the library's exception
// of class `exception` on the next line, when not empty.
struct Expected {
    const char* at;
    const char* severity;
    const char* field;
    const char* message;
    // Only the class name is compared; the exception's own text after the colon is left open.
    const char* exception;
};

struct KeyCase {
    // Names the test and also the configuration file it writes, so two cases must not share a
    // name.
    const char* name;
    bool threshold; // the Threshold example on libThreshold.so, else RELAY on the described Relay plug-in
    // Equal from and to leave the text as it is, as in RelayWithoutItsOptionalKey, and still check
    // that the pattern is there.
    const char* from;
    const char* to;
    // In the order of the output, and complete: a line that no entry accounts for fails the case.
    std::vector<Expected> diagnostics;
    // Expected of a plain check; the result of the strict one is derived from this and from
    // whether there are diagnostics.
    int status;
};

// The plain TESTs further down share this name but do not use the fixture. GoogleTest lists the
// cases here under Configurations/DescribedKeys and those tests under DescribedKeys.
class DescribedKeys : public testing::TestWithParam<KeyCase> {};

// Edits the chosen configuration, writes it to a file of its own, runs check on it with the
// matching plug-in and walks through the error output line by line against the expected
// diagnostics.
TEST_P(DescribedKeys, AreCheckedAgainstWhatThePluginSays)
{
    const KeyCase& c = GetParam();
    const std::string text = replaced(c.threshold ? kovsimtest::readFile(SUMP_PUMP) : RELAY, c.from, c.to);
    const std::string path = kovtest::testPath(std::string("described-") + c.name + ".json");
    kovsimtest::writeFile(path, text);
    const std::string plugin = c.threshold ? THRESHOLD_PLUGIN : DESCRIBED_RELAY_PLUGIN;

    // kovsim is both a function and a namespace here. The call finds the function through the
    // using declaration, while in kovsim::EXIT_OK the lookup before the two colons passes over
    // functions and finds the namespace.
    const Outcome check = kovsim({"check", path, "--plugin", plugin});
    EXPECT_EQ(check.status, c.status) << check.err;
    const std::vector<std::string> lines = linesOf(check.err);
    // Number of output lines used up so far. A diagnostic takes one line, or two with an
    // exception: ThresholdMisspeltKey expects an error, its exception and a warning, so it ends at
    // 3.
    std::size_t line = 0;
    for (const Expected& d : c.diagnostics) {
        // Fatal, so that a report that is too short ends the test before the index runs past the
        // vector. The message shows the whole error output.
        ASSERT_LT(line, lines.size()) << check.err;
        EXPECT_EQ(lines[line++], path + ":" + positionOf(text, d.at) + ": " + d.severity + ": " + d.field + ": " +
                                     d.message);
        if (*d.exception != '\0') {
            ASSERT_LT(line, lines.size()) << check.err;
            // rfind from position 0 can match only at the very start, so this tests for a prefix:
            // two spaces, the class name and a colon.
            EXPECT_EQ(lines[line++].rfind(std::string("  ") + d.exception + ": ", 0), 0u) << check.err;
        }
    }
    EXPECT_EQ(line, lines.size()) << check.err;

    // Warnings alone fail only a strict check.
    if (c.status == kovsim::EXIT_OK) {
        // Runs only for cases that pass the plain check, since one with an error fails already.
        // RelayWithoutItsOptionalKey expects no diagnostics and must pass the strict check too;
        // the other cases that get here have a warning and must fail it.
        EXPECT_EQ(kovsim({"check", "--strict", path, "--plugin", plugin}).status,
                  c.diagnostics.empty() ? kovsim::EXIT_OK : kovsim::EXIT_FAILED);
    }
}

// A misspelling close to a known key or alert gets a suggestion, while "alarm.level", which is
// close to none, gets the list of keys instead. A slip in a needed key makes two diagnostics: the
// error for the missing key, placed at the opening brace of the section, and then the warning at
// the misspelt key. A name that belongs in the other kind of section is told apart from an unknown
// one and gets advice on where to move it. The raw strings hold real line breaks, so their
// indentation is part of the pattern.
const KeyCase KEY_CASES[] = {
    {"ThresholdKeyNearOneItReads", true, R"(          "setting.mode": {)",
     R"(          "setting.on.treshold": {"name": "Pumps.pump.x", "type": "T_INT"},
          "setting.mode": {)",
     {{R"("setting.on.treshold")", "warning", R"(instances[0].section.variables["setting.on.treshold"])",
       R"(key "setting.on.treshold" is not one the Threshold logic reads; did you mean "setting.on.threshold"?)", ""}},
     kovsim::EXIT_OK},
    {"ThresholdKeyFarFromAny", true, R"(          "setting.mode": {)",
     R"(          "alarm.level": {"name": "Pumps.pump.x", "type": "T_INT"},
          "setting.mode": {)",
     {{R"("alarm.level")", "warning", R"(instances[0].section.variables["alarm.level"])",
       R"(key "alarm.level" is not one the Threshold logic reads (it reads input.value, output.value, setting.on.threshold, setting.off.threshold, setting.min.on.time, setting.min.off.time, setting.mode, setting.manual.value, counter.demand, counter.hold.time, counter.switch.count))",
       ""}},
     kovsim::EXIT_OK},
    // A slip in a key the logic needs: the instance cannot be made, and the
    // misspelt key is taken for the missing one.
    {"ThresholdMisspeltKey", true, R"("setting.mode": {)", R"("setting.mdoe": {)",
     {{R"({
        "variables")",
       "error", "instances[0].section",
       R"(missing key "setting.mode": a Threshold instance needs all eleven keys input.value, output.value, setting.on.threshold, setting.off.threshold, setting.min.on.time, setting.min.off.time, setting.mode, setting.manual.value, counter.demand, counter.hold.time, counter.switch.count; add a variable definition (or import) for it)",
       "kovbase::VariableNotFoundException"},
      {R"("setting.mdoe")", "warning", R"(instances[0].section.variables["setting.mdoe"])",
       R"(key "setting.mdoe" is not one the Threshold logic reads; did you mean "setting.mode"?)", ""}},
     kovsim::EXIT_FAILED},
    {"ThresholdAlertItDoesNotRaise", true, R"(      "section": {)",
     R"(      "section": {
        "alerts": {"pump.high": "the pit is full"},)",
     {{R"("pump.high")", "warning", R"(instances[0].section.alerts["pump.high"])",
       R"(alert "pump.high" is not one the Threshold logic raises (it raises none))", ""}},
     kovsim::EXIT_OK},
    {"ThresholdInstanceKeyInTheGlobalSection", true, R"(  "instances": [)",
     R"(  "global": {"variables": {"setting.mode": {"name": "Pumps.mode", "type": "T_UINT"}}},
  "instances": [)",
     {{R"("setting.mode": {"name": "Pumps.mode")", "warning", R"(global.variables["setting.mode"])",
       R"(key "setting.mode" is one the Threshold logic reads in each instance's section, not in the global section: the variable is made but never read; move it into each instance's section)",
       ""}},
     kovsim::EXIT_OK},
    {"ThresholdUnknownKeyInTheGlobalSection", true, R"(  "instances": [)",
     R"(  "global": {"variables": {"pit.depth": {"name": "Pumps.depth", "type": "T_UINT"}}},
  "instances": [)",
     {{R"("pit.depth")", "warning", R"(global.variables["pit.depth"])",
       "the Threshold logic reads no key of the global section: the variable is made but never read", ""}},
     kovsim::EXIT_OK},
    // The described Relay plug-in: an optional key, an instance alert and a global one.
    {"RelayWithoutItsOptionalKey", false, R"("alerts": {"high")", R"("alerts": {"high")", {}, kovsim::EXIT_OK},
    {"RelayOptionalKeyMisspelt", false, R"(   "setting.limit")",
     R"(   "counter.elapsd": {"name": "r.el", "type": "T_INT"},
   "setting.limit")",
     {{R"("counter.elapsd")", "warning", R"(instances[0].section.variables["counter.elapsd"])",
       R"(key "counter.elapsd" is not one the Relay logic reads; did you mean "counter.elapsed"?)", ""}},
     kovsim::EXIT_OK},
    {"RelayMissingKey", false, R"(   "setting.limit": {"name": "r.limit", "type": "T_INT", "default": "5"}},)",
     R"(   "setting.limt": {"name": "r.limit", "type": "T_INT", "default": "5"}},)",
     {{R"({
  "variables")",
       "error", "instances[0].section",
       R"(missing key "setting.limit": a Relay instance needs the keys input.value, output.value, setting.limit; add a variable definition (or import) for it)",
       "kovbase::VariableNotFoundException"},
      {R"("setting.limt")", "warning", R"(instances[0].section.variables["setting.limt"])",
       R"(key "setting.limt" is not one the Relay logic reads; did you mean "setting.limit"?)", ""}},
     kovsim::EXIT_FAILED},
    {"RelayAlertMisspelt", false, R"("alerts": {"high")", R"("alerts": {"hihg")",
     {{R"("hihg")", "warning", R"(instances[0].section.alerts["hihg"])",
       R"(alert "hihg" is not one the Relay logic raises; did you mean "high"?)", ""}},
     kovsim::EXIT_OK},
    {"RelayGlobalAlertInTheInstance", false, R"("alerts": {"high")", R"("alerts": {"started": "", "high")",
     {{R"("started": "")", "warning", R"(instances[0].section.alerts["started"])",
       R"(alert "started" is one the Relay logic raises in the global section, not in an instance's section: the logic never raises it there; move it into the global section)",
       ""}},
     kovsim::EXIT_OK},
    {"RelayInstanceAlertInTheGlobalSection", false, R"({"started")", R"({"high": "", "started")",
     {{R"("high": "")", "warning", R"(global.alerts["high"])",
       R"(alert "high" is one the Relay logic raises in each instance's section, not in the global section: the logic never raises it there; move it into each instance's section)",
       ""}},
     kovsim::EXIT_OK},
    {"RelayUnknownGlobalAlert", false, R"({"started")", R"({"stopped": "", "started")",
     {{R"("stopped")", "warning", R"(global.alerts["stopped"])",
       R"(alert "stopped" is not one the Relay logic raises in the global section (it raises started there))", ""}},
     kovsim::EXIT_OK},
};

// The name field is used unchanged, so it has to keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Configurations, DescribedKeys, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KeyCase>& test) { return std::string(test.param.name); });

// A plug-in that says nothing of its logic: nothing is checked, and check
// says so once, as a note that fails not even a strict check.
TEST(UndescribedKeys, AreNotCheckedAndANoteSaysSo)
{
    // The same slip as in RelayAlertMisspelt, where the described plug-in draws a warning. Here it
    // must go unmentioned, which shows that the alert ids were not checked.
    const std::string text = replaced(RELAY, R"("alerts": {"high")", R"("alerts": {"hihg")");
    const std::string path = kovtest::testPath("undescribed.json");
    kovsimtest::writeFile(path, text);
    const std::string note = path + ":1:12: note: header: the plug-in " + RELAY_PLUGIN +
                             " does not describe its logic (it has no getLogicDescription): keys and alert ids are not "
                             "checked\n";
    // The first pass stands for the plain check: "--plugin" is already among the arguments, so
    // nothing is added for it. Only the second pass appends its option.
    for (const char* strict : {"--plugin", "--strict"}) {
        std::vector<std::string> args{"check", path, "--plugin", RELAY_PLUGIN};
        if (std::string(strict) == "--strict") {
            args.push_back(strict);
        }
        const Outcome check = kovsim(args);
        EXPECT_EQ(check.status, kovsim::EXIT_OK) << strict;
        // The whole error output is compared, so the note must come once and with nothing beside
        // it.
        EXPECT_EQ(check.err, note) << strict;
        // Only the start of the output is fixed; what follows the line on the created instance is
        // left open.
        EXPECT_EQ(check.out.rfind(path + ": 1 instance of Relay 1.2.0.0 created: r\n", 0), 0u) << check.out;
    }
    const Outcome github = kovsim({"check", path, "--plugin", RELAY_PLUGIN, "--format", "github"});
    // In this format the diagnostic goes to standard output as a workflow command: a note becomes
    // a notice, the position is split into line and col, and the field serves as the title.
    EXPECT_EQ(github.out.rfind("::notice file=" + path + ",line=1,col=12,title=header::the plug-in " + RELAY_PLUGIN +
                                   " does not describe its logic",
                               0),
              0u)
        << github.out;
    const Outcome json = kovsim({"check", path, "--plugin", RELAY_PLUGIN, "--format", "json"});
    // Depends on the space after the colon, so it fixes the layout of the output as well as the
    // value.
    EXPECT_NE(json.out.find(R"("severity": "note")"), std::string::npos) << json.out;
    // parse throws on malformed text, which fails the test before the counts are read.
    const nlohmann::json document = nlohmann::json::parse(json.out);
    // The note is counted apart: neither an error nor a warning.
    EXPECT_EQ(document["errors"], 0);
    EXPECT_EQ(document["warnings"], 0);
    EXPECT_EQ(document["notes"], 1);
    // The counts are given twice, for the whole run and for each file; with one file the two must
    // be the same.
    EXPECT_EQ(document["files"][0]["notes"], 1);
    EXPECT_EQ(document["files"][0]["warnings"], 0);
}

// A description of a version the plug-in's factory does not serve is not
// gone by: a warning says so, and the keys are not checked.
TEST(DescribedKeys, OfAVersionTheFactoryDoesNotServeAreNotGoneBy)
{
    const std::string path = kovtest::testPath("misdescribed.json");
    // Carries the misspelt alert again, so that the exact comparison below also shows that no
    // alert was checked against the description.
    kovsimtest::writeFile(path, replaced(RELAY, R"("alerts": {"high")", R"("alerts": {"hihg")"));
    const std::string plugin = KOVSIM_MISDESCRIBED_RELAY_PLUGIN;
    const Outcome check = kovsim({"check", path, "--plugin", plugin});
    // The mismatch is a warning, which a plain check lets pass.
    EXPECT_EQ(check.status, kovsim::EXIT_OK);
    EXPECT_EQ(check.err, path + ":1:12: warning: header: the plug-in " + plugin +
                             R"( describes its logic as type "Relay", version "2.0.0.0", which its factory does not serve: keys and alert ids are not checked)" +
                             "\n");
}

// A run checks the configuration as check does: the same warnings before it runs.
TEST(DescribedKeys, ARunGivesTheSameWarnings)
{
    // The same edit as in ThresholdKeyNearOneItReads, so the warning asked of run can be compared
    // with the one that case asks of check.
    const std::string text = replaced(kovsimtest::readFile(SUMP_PUMP), R"(          "setting.mode": {)",
                                      R"(          "setting.on.treshold": {"name": "Pumps.pump.x", "type": "T_INT"},
          "setting.mode": {)");
    const std::string path = kovtest::testPath("described-run.json");
    kovsimtest::writeFile(path, text);
    const Outcome run = kovsim({"run", path, "--plugin", THRESHOLD_PLUGIN});
    // The unknown key does not stop the run: its variable is only a warning.
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Compared whole, so the run may write nothing else to the error output.
    EXPECT_EQ(run.err, path + ":" + positionOf(text, R"("setting.on.treshold")") +
                           R"(: warning: instances[0].section.variables["setting.on.treshold"]: key "setting.on.treshold" is not one the Threshold logic reads; did you mean "setting.on.threshold"?)" +
                           "\n");
    // Shows that the simulation went ahead after the warning and reported on the example's
    // instance.
    EXPECT_NE(run.out.find("instance pump"), std::string::npos) << run.out;
}

} // namespace
