// check over several files and directories, --strict, --format=json for check
// and run, and "-" for standard output: kovsim as a CI job runs it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/CheckCommand.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The directory comes from a macro set by the build. TANK and SURPRISING are built from EXAMPLES
// during static initialisation, which follows the order of definition in one file, so EXAMPLES has
// to stay first.
const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
const std::string TANK = EXAMPLES + "/tank-level.json";
const std::string SURPRISING = EXAMPLES + "/surprising-table.json";

using kovsimtest::Outcome;
using kovsimtest::kovsim;

using kovsimtest::readFile;

void writeFile(const fs::path& path, const std::string& content)
{
    // An ofstream does not create directories, so "a" and ".old" have to exist before the file is
    // opened.
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement, so a kovsim run started next
    // reads the complete file.
    std::ofstream(path, std::ios::binary) << content;
}

// The tank example with one text replaced.
std::string brokenTank(const std::string& from, const std::string& to)
{
    std::string text = readFile(TANK);
    // Replaces the first occurrence. If the example no longer contains the text, find returns npos
    // and replace throws std::out_of_range, so the test stops instead of running on an unbroken
    // file.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A directory of configurations as a project keeps them: scenarios and other
// files beside them, a hidden directory.
class ConfigurationDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        root = kovtest::testPath("kovsim-dir");
        // Clears what an interrupted earlier run may have left, since an extra *.json here would
        // change the list and the counts.
        fs::remove_all(root);
        writeFile(root / "b-tank.json", readFile(TANK));
        writeFile(root / "b-tank.scenario.json", readFile(EXAMPLES + "/tank-level.scenario.json"));
        writeFile(root / "a" / "broken.json", brokenTank(R"("[0..9]")", R"("[9..0]")"));
        writeFile(root / "notes.txt", "not a configuration");
        // Malformed on purpose: if the search entered the hidden directory, this would show up as
        // one more file in the list.
        writeFile(root / ".old" / "stale.json", "{");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(ConfigurationDirectory, IsSearchedForConfigurationsInNameOrder)
{
    kovsim::Diagnostics diagnostics;
    // Five files lie below the root, and two are expected from it: "a/broken.json" sorts before
    // "b-tank.json". TANK, named directly, keeps its place after the directory although its path
    // is not sorted among them.
    EXPECT_EQ(kovsim::configurationFiles({root.string(), TANK}, diagnostics),
              (std::vector<std::string>{(root / "a" / "broken.json").string(), (root / "b-tank.json").string(), TANK}));
    EXPECT_EQ(diagnostics.kept().size(), 0u);

    const Outcome check = kovsim({"check", root.string()});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    // rfind with position 0 tests for a prefix. The replaced key has the same length as the
    // original, so 137:11 is where the key stands in tank-level.json itself; lines added above it
    // there move this number.
    EXPECT_EQ(check.err.rfind((root / "a" / "broken.json").string() + ":137:11: error: ", 0), 0u) << check.err;
    // The broken file is checked first, yet standard output begins with the second one, because
    // the failure is reported on standard error.
    EXPECT_EQ(check.out.rfind((root / "b-tank.json").string() + ": 1 instance of Zorvik 0.6.15.1457 created: tank\n", 0),
              0u)
        << check.out;
    EXPECT_NE(check.out.find("\n2 files checked, 1 failed\n"), std::string::npos) << check.out;
}

TEST_F(ConfigurationDirectory, WithoutConfigurationsIsAFault)
{
    fs::create_directories(root / "empty");
    // The directory without configurations comes first, so the output for TANK shows that the
    // remaining arguments are still checked after the fault.
    const Outcome check = kovsim({"check", (root / "empty").string(), TANK});
    EXPECT_EQ(check.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(check.err, (root / "empty").string() +
                             ": error: no configuration files (*.json other than *.scenario.json) in this directory\n");
    EXPECT_EQ(check.out.rfind(TANK + ": 1 instance", 0), 0u);
}

TEST(Check, StatusIsTheWorstOfItsFilesAndStrictFailsOnWarnings)
{
    EXPECT_EQ(kovsim({"check", TANK, EXAMPLES + "/booster-pumps.json"}).status, kovsim::EXIT_OK);
    // The booster example passes under --strict too, so the failure further down comes from the
    // warnings of the surprising table and not from the option itself.
    EXPECT_EQ(kovsim({"check", TANK, EXAMPLES + "/booster-pumps.json", "--strict"}).status, kovsim::EXIT_OK);
    EXPECT_EQ(kovsim({"check", TANK, SURPRISING}).status, kovsim::EXIT_OK);
    const Outcome strict = kovsim({"check", "--strict", TANK, SURPRISING});
    EXPECT_EQ(strict.status, kovsim::EXIT_FAILED);
    EXPECT_NE(strict.out.find("\n2 files checked, 1 failed\n"), std::string::npos) << strict.out;
    // The missing file stands between two that pass, so a status taken from the first or the last
    // file would be wrong here.
    EXPECT_EQ(kovsim({"check", TANK, "/nonexistent.json", SURPRISING}).status, kovsim::EXIT_USAGE);
}

TEST(Check, AsJsonHoldsDiagnosticsTablesAndResults)
{
    const std::string broken = kovtest::testPath("kovsim-json-broken.json");
    writeFile(broken, brokenTank(R"("[0..9]")", R"("[9..0]")"));
    // The order of the arguments is the order of "files" below: index 0 is the tank, 1 the
    // surprising table, 2 the broken copy.
    const Outcome check = kovsim({"check", "--format=json", TANK, SURPRISING, broken});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(check.err, "");
    // The document is const, so operator[] cannot add a missing key. A comparison with nullptr
    // below therefore expects the key to be present with the value null.
    const json document = json::parse(check.out);
    EXPECT_EQ(document["kovsim"], "check");
    EXPECT_EQ(document["formatVersion"], 2);
    EXPECT_EQ(document["strict"], false);
    EXPECT_EQ(document["exitStatus"], 1);
    EXPECT_EQ(document["errors"], 1);
    // Sums over the files: 0 + 5 + 0 warnings, and 0 + 0 + 1 errors.
    EXPECT_EQ(document["warnings"], 5);
    ASSERT_EQ(document["files"].size(), 3u);

    const json& tank = document["files"][0];
    EXPECT_EQ(tank["file"], TANK);
    EXPECT_EQ(tank["status"], 0);
    EXPECT_EQ(tank["logic"], (json{{"type", "Zorvik"}, {"version", "0.6.15.1457"}, {"name", "TankLevel"}}));
    EXPECT_EQ(tank["instances"], json::array({"tank"}));
    ASSERT_EQ(tank["tables"].size(), 1u);
    EXPECT_EQ(tank["tables"][0]["instance"], "tank");
    // The whole object is compared, so an additional member fails the test as well. The open lower
    // end of "[..-1]" is written as a number, one above the smallest 64-bit integer.
    EXPECT_EQ(tank["tables"][0]["segments"][0],
              (json{{"key", "[..-1]"}, {"lower", -9223372036854775807LL}, {"upper", -1}, {"value", 9}}));
    // Without findings the list is an empty array, while "failure" is null; the two are not
    // interchangeable for a reader of the document.
    EXPECT_EQ(tank["diagnostics"], json::array());
    EXPECT_EQ(tank["failure"], nullptr);

    const json& surprising = document["files"][1];
    EXPECT_EQ(surprising["status"], 0);
    ASSERT_EQ(surprising["diagnostics"].size(), 5u);
    const json& warning = surprising["diagnostics"][0];
    EXPECT_EQ(warning["severity"], "warning");
    EXPECT_EQ(warning["file"], SURPRISING);
    // Just the type is checked, so the example may be edited without changing the test. The parser
    // stores non-negative integers as unsigned.
    EXPECT_TRUE(warning["line"].is_number_unsigned());
    EXPECT_TRUE(warning["column"].is_number_unsigned());
    EXPECT_EQ(warning["field"], "instances[0].section.settings[\"-05\"]");
    // Key order compares characters: after the common "-", "0" sorts before "5", so "-05" comes
    // first and "-5" is the later key that wins.
    EXPECT_EQ(warning["message"], "\"-05\" and \"-5\" name the same number, -5; the later in key order, \"-5\", wins");
    EXPECT_EQ(warning["exception"], nullptr);

    const json& failed = document["files"][2];
    EXPECT_EQ(failed["status"], 1);
    // A file that fails has null here, not an empty array as for a list without entries.
    EXPECT_EQ(failed["instances"], nullptr);
    EXPECT_EQ(failed["tables"], nullptr);
    ASSERT_EQ(failed["diagnostics"].size(), 1u);
    const json& error = failed["diagnostics"][0];
    EXPECT_EQ(error["severity"], "error");
    EXPECT_EQ(error["line"], 137);
    EXPECT_EQ(error["column"], 11);
    EXPECT_EQ(error["field"], "instances[0].section.settings[\"[9..0]\"]");
    EXPECT_EQ(error["message"], "lower end 9 above upper end 0: write \"[0..9]\"");
    // An error caused by an exception carries both texts: the message above in kovsim's words with
    // a suggested key, and the exception's own class and message.
    EXPECT_EQ(error["exception"]["class"], "kovbase::LogicException");
    EXPECT_NE(error["exception"]["message"].get<std::string>().find("Key format error. min span is greater than max"),
              std::string::npos);

    // --strict in JSON: the warnings fail the file.
    const json strict = json::parse(kovsim({"check", "--format", "json", "--strict", SURPRISING}).out);
    // The same file has status 0 in the run above without --strict. The format is given here as
    // two arguments, which has to work like "--format=json".
    EXPECT_EQ(strict["files"][0]["status"], 1);
    EXPECT_EQ(strict["exitStatus"], 1);
}

TEST(Check, AsJsonNamesAPluginThatCannotBeLoaded)
{
    const Outcome check = kovsim({"check", "--format=json", "--plugin", "/nonexistent/libZorvik.so", TANK});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    const json document = json::parse(check.out);
    // The fault belongs to the file as a whole, so it stands in "failure" and not in a diagnostic
    // with a line. Just the beginning is compared, which leaves the loader's reason open.
    EXPECT_EQ(document["files"][0]["failure"].get<std::string>().rfind("cannot load the plug-in /nonexistent/libZorvik.so", 0),
              0u);
}

TEST(Run, AsJsonHoldsTheRowsOfATableAndItsResults)
{
    const Outcome run = kovsim({"run", TANK, "--scenario", EXAMPLES + "/tank-level.scenario.json", "--format", "json"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.err, "");
    const json document = json::parse(run.out);
    EXPECT_EQ(document["kovsim"], "run");
    EXPECT_EQ(document["formatVersion"], 2);
    EXPECT_EQ(document["file"], TANK);
    EXPECT_EQ(document["diagnostics"], json::array());
    EXPECT_EQ(document["exitStatus"], 0);
    ASSERT_EQ(document["instances"].size(), 1u);
    const json& tank = document["instances"][0];
    EXPECT_EQ(tank["instance"], "tank");
    EXPECT_EQ(tank["cycles"], 601);
    EXPECT_EQ(tank["failed"], 0);
    // Values are strings, while the time is a number; a row without an error still has the "error"
    // key, set to null.
    EXPECT_EQ(tank["rows"][0], (json{{"timeMs", 0}, {"input", "50"}, {"filtered", "50"}, {"remaining", "20"},
                                     {"intermediate", "50"}, {"output", "0"}, {"error", nullptr}}));
    EXPECT_LT(tank["rows"].size(), 601u); // only the rows where something changed, as the table

    const json all = json::parse(
        kovsim({"run", TANK, "--scenario", EXAMPLES + "/tank-level.scenario.json", "--format=json", "--all-rows"}).out);
    // With --all-rows there is one row for each of the 601 cycles, against the shortened list
    // above.
    EXPECT_EQ(all["instances"][0]["rows"].size(), 601u);
}

TEST(Run, AsJsonReportsAConfigurationThatCannotRun)
{
    const std::string broken = kovtest::testPath("kovsim-json-run-broken.json");
    writeFile(broken, brokenTank(R"("value": "50")", R"("value": "half")"));
    const Outcome run = kovsim({"run", broken, "--format=json"});
    // A value that cannot be converted ends a run with the usage status, 2 in the document,
    // whereas check gives 1 for its broken file.
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    const json document = json::parse(run.out);
    EXPECT_EQ(document["exitStatus"], 2);
    EXPECT_EQ(document["instances"], nullptr);
    ASSERT_EQ(document["diagnostics"].size(), 1u);
    EXPECT_EQ(document["diagnostics"][0]["field"], "hostVariables[\"tank.input\"].value");
    EXPECT_EQ(document["diagnostics"][0]["exception"]["class"], "kovbase::ValueLexicalCastException");
}

TEST(Run, AsJsonTellsOfAFileThatCouldNotBeWritten)
{
    // The simulation itself succeeds and its one instance is still in the document; the failed CSV
    // changes the status to 1 and is told in "failure", with standard error left empty.
    const Outcome run = kovsim({"run", TANK, "--format=json", "--csv", "/nonexistent/dir/out.csv"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, "");
    const json document = json::parse(run.out);
    EXPECT_EQ(document["failure"], "cannot write CSV file /nonexistent/dir/out.csv: cannot create a temporary file "
                                   "in /nonexistent/dir: No such file or directory");
    EXPECT_EQ(document["exitStatus"], 1);
    EXPECT_EQ(document["instances"].size(), 1u);
}

TEST(Run, WritesTheCsvToStandardOutputInsteadOfTheTables)
{
    const Outcome run = kovsim({"run", TANK, "--scenario", EXAMPLES + "/tank-level.scenario.json", "--csv", "-"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.out.rfind("instance,time_ms,input,filtered,remaining,intermediate,output,error_class,error_message\n"
                            "tank,0,50,50,20,50,0,,\n",
                            0),
              0u);
    // One header line and 601 cycles make 602. A summary or table printed to the same stream would
    // raise the count.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 602);
    // "-" must not be taken as a file name in the working directory.
    EXPECT_FALSE(fs::exists("-"));
}

TEST(Run, WritesThePlotToStandardOutput)
{
    const Outcome run = kovsim({"run", TANK, "--plot=-"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // The PNG signature has to be the very first output, since text before it would spoil the
    // image. The hex escape ends before "P", which is not a hex digit.
    EXPECT_EQ(run.out.rfind("\x89PNG", 0), 0u);
    EXPECT_FALSE(fs::exists("-"));
}

} // namespace
