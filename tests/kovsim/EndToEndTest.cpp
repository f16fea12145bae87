// kovsim as a user runs it, on the examples and on broken files, with the
// plug-in of this build tree.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Golden.hpp"
#include <unistd.h>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"

namespace {

// The directory comes from the build, so paths in kovsim's output differ between machines, and
// tests that compare such output have to allow for that.
const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
const std::string GOLDEN = KOVSIM_GOLDEN_DIR;

using kovsimtest::readFile;
using kovsimtest::writeFile;

using kovsimtest::Outcome;
using kovsimtest::kovsim;

using kovsimtest::expectGolden;

// Line numbers of the library's message frames are the toolchain's.
std::string withoutFrameLines(const std::string& text)
{
    // Group 1 puts the library's name back: "[123]: kovbase" becomes "[LINE]: kovbase". An index
    // such as "instances[0]" is left alone because no library name follows it.
    return std::regex_replace(text, std::regex(R"(\[[0-9]+\]: (kovlogics|kovbase|kovhelpers))"), "[LINE]: $1");
}

// The parameter is the base name shared by the configuration NAME.json, the scenario
// NAME.scenario.json and the golden file NAME.txt.
class ExampleRun : public testing::TestWithParam<const char*> {};

TEST_P(ExampleRun, PrintsTheGoldenTables)
{
    const std::string name = GetParam();
    const Outcome run =
        kovsim({"run", EXAMPLES + "/" + name + ".json", "--scenario", EXAMPLES + "/" + name + ".scenario.json"});
    // A wrong status does not end the test, so the difference in the tables is reported as well.
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.err, "");
    expectGolden(withoutFrameLines(run.out), name + ".txt");
}

std::string exampleTestName(const testing::TestParamInfo<const char*>& info)
{
    // GoogleTest allows only letters, digits and underscores in a test's name, so "tank-level"
    // becomes "tank_level".
    return std::regex_replace(info.param, std::regex("-"), "_");
}

// A name added here needs its configuration, its scenario and its golden table. ExampleCheck has a
// list of its own.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, testing::Values("tank-level", "booster-pumps", "surprising-table"),
                         exampleTestName);

// check shows every instance's mapping table and its warnings; warnings do
// not fail the check.
class ExampleCheck : public testing::TestWithParam<const char*> {};

// The report on standard output is compared with the golden file, then its warnings are matched
// against the diagnostics on standard error. The two streams must carry the same warnings.
TEST_P(ExampleCheck, PrintsTheGoldenTablesAndWarnings)
{
    const std::string name = GetParam();
    const Outcome check = kovsim({"check", EXAMPLES + "/" + name + ".json"});
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    std::string out = check.out;
    // The report may begin with the path of the configuration. Its directory part is replaced,
    // giving "examples/tank-level.json", so that the golden file holds in any checkout. Only a
    // path at the very start is changed.
    if (out.rfind(EXAMPLES + "/", 0) == 0) {
        out.replace(0, EXAMPLES.size(), "examples");
    }
    expectGolden(out, name + ".check.txt");
    // Each warning of the report is also a diagnostic at the key it concerns.
    std::multiset<std::string> reported;
    // The warnings go into a multiset because two instances may give the same text, and the number
    // of times it appears has to agree too.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  warning: ", 0) == 0) {
            // 11 is the length of "  warning: ", so the message alone is kept.
            reported.insert(line.substr(11));
        }
    }
    std::multiset<std::string> diagnosed;
    // The path becomes part of a regular expression, so its special characters are escaped first.
    // In the format "\$&" the backslash is literal and "$&" is the character found, which turns
    // "." into "\.". The group at the end captures the message without file, position and key.
    const std::regex diagnostic(std::regex_replace(EXAMPLES + "/" + name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                R"(\.json:[0-9]+:[0-9]+: warning: instances\[[0-9]+\]\.section\.settings\[".*"\]: (.*))");
    std::istringstream errLines(check.err);
    for (std::string line; std::getline(errLines, line);) {
        std::smatch match;
        // Standard error may hold nothing but such warnings. Any other line ends the test and is
        // shown.
        ASSERT_TRUE(std::regex_match(line, match, diagnostic)) << line;
        diagnosed.insert(match[1].str());
    }
    EXPECT_EQ(diagnosed, reported);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCheck, testing::Values("tank-level", "booster-pumps", "surprising-table"),
                         exampleTestName);

TEST(EndToEnd, WritesEveryCycleAsCsvAndAPlot)
{
    // Files left by an earlier run are deleted before kovsim starts, so what is read below can
    // only come from this run.
    const std::string csv = kovtest::testPath("kovsim-e2e.csv");
    const std::string png = kovtest::testPath("kovsim-e2e.png");
    ::unlink(csv.c_str());
    ::unlink(png.c_str());
    const Outcome run = kovsim({"run", EXAMPLES + "/tank-level.json", "--scenario",
                                EXAMPLES + "/tank-level.scenario.json", "--csv", csv, "--plot", png});
    // Without a successful run there is nothing useful to read, so the test stops here.
    ASSERT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    const std::string table = readFile(csv);
    // rfind with position 0 tries only the start of the text, so this requires the header and the
    // first cycle to open the file.
    EXPECT_EQ(table.rfind("instance,time_ms,input,filtered,remaining,intermediate,output,error_class,error_message\n"
                          "tank,0,50,50,20,50,0,,\n",
                          0),
              0u);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 602); // header and 601 cycles
    // The newline in front ties the match to the start of a row. It picks one cycle in the middle
    // of the run, where the output is 9 and the error columns are empty.
    EXPECT_NE(table.find("\ntank,52100,-1,-1,0,-1,9,,\n"), std::string::npos);
    // A PNG file begins with the byte 0x89 and the letters "PNG". The hexadecimal escape ends
    // before "P", which is not a hexadecimal digit.
    EXPECT_EQ(readFile(png).rfind("\x89PNG", 0), 0u);
}

TEST(EndToEnd, RunsTenSecondsOfCyclesWithoutAScenario)
{
    const Outcome run = kovsim({"run", EXAMPLES + "/tank-level.json"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Both ends of the span count as cycles: 10 s in steps of 100 ms are 100 steps and therefore
    // 101 cycles.
    EXPECT_NE(run.out.find("101 cycles from 0.000 s to 10.000 s, 0 failed"), std::string::npos) << run.out;
}

// The tank example with one text replaced, written to a file of its own.
std::string brokenTank(const std::string& name, const std::string& from, const std::string& to)
{
    std::string text = readFile(EXAMPLES + "/tank-level.json");
    // Only the first occurrence is replaced, so `from` has to be long enough to hit the intended
    // place.
    const std::size_t at = text.find(from);
    // A text that is not found is recorded as a failure, but the function goes on and writes the
    // example unchanged. ASSERT_NE cannot be used in a function that returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    // The name becomes part of the file's name, so cases with different names do not overwrite
    // each other's files.
    const std::string path = kovtest::testPath("kovsim-" + name + ".json");
    writeFile(path, text);
    return path;
}

// The plug-ins of the test program's logic directory, as a message lists them.
#define PLUGINS                                                                                                       \
    R"(; plug-ins: .*/logics/libThreshold\.so \(logic Threshold 1\.0\.0\.0\), )"                                        \
    R"(.*/logics/libZorvik\.so \(logic Zorvik 0\.6\.15\.1457\)\n)"

// One replacement in the tank example, with the exit status and the message it has to lead to.
// `name` serves both as the test's name and in the file's name, so it must be unique and purely
// alphanumeric.
struct BrokenRunCase {
    const char* name;
    const char* from;
    const char* to;
    int status;
    const char* err; // regular expression for what kovsim says, with FILE for the file's path
};

class BrokenRun : public testing::TestWithParam<BrokenRunCase> {};

TEST_P(BrokenRun, ExitsWithItsStatusAndTheLibrarysMessage)
{
    const BrokenRunCase& c = GetParam();
    const std::string path = brokenTank(c.name, c.from, c.to);
    // Both commands have to refuse the file in the same way, with the same status and message and
    // nothing on standard output.
    for (const char* command : {"check", "run"}) {
        const Outcome outcome = kovsim({command, path});
        EXPECT_EQ(outcome.status, c.status) << command;
        const std::string pattern = std::regex_replace(c.err, std::regex("FILE"), path);
        // regex_match compares the whole of standard error, so one extra line fails the case. "."
        // does not match a newline here, so each ".*" stays within its line and each line of
        // output needs its own part of the pattern.
        EXPECT_TRUE(std::regex_match(outcome.err, std::regex(pattern))) << command << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenRun,
    testing::Values(
        BrokenRunCase{"RangeUpsideDown", R"("[0..9]": "-2")", R"("[9..0]": "-2")", 1,
                      R"(FILE:137:11: error: instances\[0\]\.section\.settings\["\[9\.\.0\]"\]: lower end 9 above upper end 0: write "\[0\.\.9\]"\n)"
                      R"(  kovbase::LogicException: \[[0-9]+\]: kovlogics/Zorvik/Logic\.cpp .* Logic: TankLevel\.tank KVSetting have wrong format: \(\[9\.\.0\], -2\): \[[0-9]+\]: kovlogics/Zorvik/Logic\.cpp .* Key format error\. min span is greater than max\n)"},
        BrokenRunCase{"MissingKey", R"("setting.flutter.mode": {)", R"("setting.flutter.kind": {)", 1,
                      R"(FILE:58:18: error: instances\[0\]\.section: missing key "setting\.flutter\.mode": a Zorvik instance needs all ten keys input\.value, .*, counter\.intermediate\.value; add a variable definition \(or import\) for it\n)"
                      R"(  kovbase::VariableNotFoundException: \[[0-9]+\]: kovbase/src/kovlogic/ControlLogicBase\.cpp .* Unable to find instance variable with key = setting\.flutter\.mode in logic TankLevel \(instance: tank\)\n)"
                      R"(FILE:[0-9]+:11: warning: instances\[0\]\.section\.variables\["setting\.flutter\.kind"\]: key "setting\.flutter\.kind" is not one the Zorvik logic reads; did you mean "setting\.flutter\.mode"\?\n)"},
        // The test program's logic directory holds this tree's Threshold and Zorvik.
        BrokenRunCase{"OtherVersion", R"("version": "0.6.15.1457")", R"("version": "0.6.16.1")", 1,
                      R"(FILE:5:16: error: header\.version: no plug-in serves this configuration: type "Zorvik", version "0\.6\.16\.1", no qualifier: the configuration is for version 0\.6\.16\.1, newer than that of .*/logics/libZorvik\.so; name a plug-in of that version with --plugin PATH \(or, if the configuration needs nothing newer, write "version": "0\.6\.15\.1457"\))" PLUGINS},
        BrokenRunCase{"OlderVersion", R"("version": "0.6.15.1457")", R"("version": "0.6.9.1")", 1,
                      R"(FILE:5:16: error: header\.version: no plug-in serves this configuration: type "Zorvik", version "0\.6\.9\.1", no qualifier: write "version": "0\.6\.15\.1457")" PLUGINS},
        BrokenRunCase{"TypeInOtherCase", R"("type": "Zorvik")", R"("type": "zorvik")", 1,
                      R"(FILE:4:13: error: header\.type: no plug-in serves this configuration: type "zorvik", version "0\.6\.15\.1457", no qualifier: logic types are case-sensitive: write "type": "Zorvik")" PLUGINS},
        BrokenRunCase{"OtherType", R"("type": "Zorvik")", R"("type": "Boiler")", 1,
                      R"(FILE:4:13: error: header\.type: no plug-in serves this configuration: type "Boiler", version "0\.6\.15\.1457", no qualifier: none serves the logic type "Boiler"; name its plug-in with --plugin PATH, or its directory with --plugin-dir DIR)" PLUGINS},
        BrokenRunCase{"OtherTypesVersion", R"("type": "Zorvik")", R"("type": "Threshold")", 1,
                      R"(FILE:5:16: error: header\.version: no plug-in serves this configuration: type "Threshold", version "0\.6\.15\.1457", no qualifier: write "version": "1\.0\.0\.0")" PLUGINS},
        BrokenRunCase{"Qualified", R"("name": "TankLevel",)", R"("name": "TankLevel", "qualifier": "",)", 1,
                      R"(FILE:6:39: error: header\.qualifier: no plug-in serves this configuration: type "Zorvik", version "0\.6\.15\.1457", qualifier "": remove "qualifier")" PLUGINS},
        BrokenRunCase{"DefaultNoNumber", R"("default": "20")", R"("default": "twenty")", 2,
                      R"(FILE:[0-9]+:[0-9]+: error: instances\[0\]\.section\.variables\["setting\.flutter\.time"\]\.default: "twenty" is not a number: T_UINT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)"
                      R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .* casting problem from string: twenty to kovbase::Variant\n)"},
        BrokenRunCase{"HostValueNoNumber", R"("value": "50")", R"("value": "half")", 2,
                      R"(FILE:13:16: error: hostVariables\["tank\.input"\]\.value: "half" is not a number: T_INT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)"
                      R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .*\n)"}),
    [](const testing::TestParamInfo<BrokenRunCase>& test) { return std::string(test.param.name); });
#undef PLUGINS

TEST(EndToEnd, ScenarioValueItsHostVariableCannotHoldIsNamedAtItsPlace)
{
    const std::string path = kovtest::testPath("kovsim-bad-value.scenario.json");
    writeFile(path, R"({"durationMs": 1000,
  "changes": [{"timeMs": 500, "variable": "tank.mode", "value": "auto"}]})");
    const Outcome run = kovsim({"run", EXAMPLES + "/tank-level.json", "--scenario", path});
    // The configuration itself is good, so the value in the scenario is the only thing that can
    // cause this status.
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex(path + R"(:2:65: error: changes\[0\]\.value: "auto" is not a number: T_UINT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)"
                                   R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .* casting problem from string: auto to kovbase::Variant\n)")))
        << run.err;
}

TEST(EndToEnd, VersionNamesKovsimThePluginsLogicAndItsFramework)
{
    const Outcome version = kovsim({"--version"});
    EXPECT_EQ(version.status, kovsim::EXIT_OK) << version.err;
    EXPECT_EQ(version.err, "");
    // The match covers the whole output: kovsim's own line, then exactly two plug-ins, Threshold
    // before Zorvik. kovsim's version is left open, while those of the logics and the framework
    // are fixed and have to be changed here along with them.
    EXPECT_TRUE(std::regex_match(
        version.out, std::regex(R"(kovsim [0-9]+\.[0-9]+\.[0-9]+\n)"
                                R"(plug-in .*/logics/libThreshold\.so: logic Threshold 1\.0\.0\.0, framework 1\.0\.0\n)"
                                R"(plug-in .*/logics/libZorvik\.so: logic Zorvik 0\.6\.15\.1457, framework 1\.0\.0\n)")))
        << version.out;
}

TEST(EndToEnd, APluginThatCannotBeLoadedIsNamed)
{
    const Outcome run = kovsim({"run", EXAMPLES + "/tank-level.json", "--plugin", "/nonexistent/libZorvik.so"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    // Only the start of the message is compared. The reason that follows the path is left open,
    // and is shown if the test fails.
    EXPECT_EQ(run.err.rfind("kovsim: cannot load the plug-in /nonexistent/libZorvik.so: ", 0), 0u) << run.err;
}

// A scenario given as a configuration (check, or the first file of run) gets
// one error that says so, not a fault per field.
TEST(EndToEnd, AScenarioGivenAsAConfigurationIsNamedForWhatItIs)
{
    const std::string scenario = EXAMPLES + "/tank-level.scenario.json";
    // The text is compared exactly and not as a pattern, so the path needs no escaping. It ends
    // after a single line, so a further error about a missing field would fail the test.
    const std::string expected = scenario +
                                 ":1:1: error: top level: this is a scenario file (it has \"durationMs\" and no "
                                 "\"header\"), not a configuration: give it with --scenario, as in kovsim run CONFIG "
                                 "--scenario " +
                                 scenario + "\n";
    for (const char* command : {"check", "run"}) {
        // For run the scenario stands in the place of the configuration and no --scenario is
        // given.
        const Outcome outcome = kovsim({command, scenario});
        EXPECT_EQ(outcome.status, kovsim::EXIT_USAGE) << command;
        EXPECT_EQ(outcome.err, expected) << command;
    }
}

} // namespace
