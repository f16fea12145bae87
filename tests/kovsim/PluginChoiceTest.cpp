// How kovsim finds the plug-in of each configuration: the --plugin files in
// order, then each --plugin-dir directory's lib*.so files in name order, else
// the logic directory beside the program; the first whose factory serves the
// configuration runs it.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "ScratchDirectory.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovhost/PluginLibrary.hpp"
#include "kovsim/ExitStatus.hpp"

namespace {

namespace fs = std::filesystem;

using kovsimtest::kovsim;
using kovsimtest::Outcome;
using kovsimtest::readFile;
using kovsimtest::ScratchDirectory;
using kovsimtest::writeFile;

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
const std::string TANK = EXAMPLES + "/tank-level.json";
const std::string SUMP = EXAMPLES + "/threshold-logic/sump-pump.json";
const std::string SUMP_SCENARIO = EXAMPLES + "/threshold-logic/sump-pump.scenario.json";
const std::string ZORVIK = KOVSIM_ZORVIK_PLUGIN;
const std::string THRESHOLD = KOVSIM_THRESHOLD_PLUGIN;
const std::string RELAY = KOVSIM_RELAY_PLUGIN;

const std::string ZORVIK_LOGIC = "logic Zorvik 0.6.15.1457";
const std::string THRESHOLD_LOGIC = "logic Threshold 1.0.0.0";

// A link named `name` in `directory` to the plug-in `target`; its path.
std::string link(const ScratchDirectory& directory, const std::string& name, const std::string& target)
{
    const std::string path = directory / name;
    fs::create_symlink(target, path);
    return path;
}

// What the loader says of a file that is no plug-in, as kovsim passes it on.
std::string loadFailure(const std::string& path)
{
    try {
        kovhost::PluginLibrary library(path);
    } catch (const kovhost::PluginLoadError& e) {
        return e.what();
    }
    ADD_FAILURE() << path << " loads";
    return "";
}

// The members of check's JSON report that name the plug-in of each file.
std::vector<nlohmann::json> pluginsOfCheck(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"check", "--format=json"};
    command.insert(command.end(), args.begin(), args.end());
    const Outcome check = kovsim(command);
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    std::vector<nlohmann::json> plugins;
    const nlohmann::json report = nlohmann::json::parse(check.out);
    for (const nlohmann::json& file : report.at("files")) {
        plugins.push_back(file.at("plugin"));
    }
    return plugins;
}

nlohmann::json pluginJson(const std::string& path, const nlohmann::json& type, const std::string& version)
{
    return {{"path", path}, {"logicType", type}, {"logicVersion", version}, {"framework", "1.0.0"}};
}

// Each configuration gets the first --plugin that serves it, whichever order
// the files are named in.
TEST(PluginChoice, RepeatedPluginsChooseByTheHeaderOfEachConfiguration)
{
    const nlohmann::json zorvik = pluginJson(ZORVIK, "Zorvik", "0.6.15.1457");
    const nlohmann::json threshold = pluginJson(THRESHOLD, "Threshold", "1.0.0.0");
    const std::vector<nlohmann::json> expected = {zorvik, threshold};
    EXPECT_EQ(pluginsOfCheck({TANK, SUMP, "--plugin", ZORVIK, "--plugin", THRESHOLD}), expected);
    EXPECT_EQ(pluginsOfCheck({TANK, SUMP, "--plugin", THRESHOLD, "--plugin", ZORVIK}), expected);

    // A run takes the same choice: the Threshold scenario's expectations hold.
    const Outcome run = kovsim({"run", SUMP, "--scenario", SUMP_SCENARIO, "--plugin", ZORVIK, "--plugin", THRESHOLD});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.err, "");
}

// Of several that serve a configuration, the first: the --plugin files
// before the directories, a directory's plug-ins in name order.
TEST(PluginChoice, TheFirstCandidateThatServesWins)
{
    const ScratchDirectory first("plugins-first");
    const ScratchDirectory second("plugins-second");
    const std::string b = link(first, "libB.so", ZORVIK);
    const std::string a = link(first, "libA.so", ZORVIK);
    link(second, "libZorvik.so", ZORVIK);

    // Neither name is a type the factory confirms: the type is Zorvik's.
    EXPECT_EQ(pluginsOfCheck({TANK, "--plugin-dir", first.path(), "--plugin-dir", second.path()}),
              std::vector<nlohmann::json>{pluginJson(a, "Zorvik", "0.6.15.1457")});
    EXPECT_EQ(pluginsOfCheck({TANK, "--plugin-dir", second.path(), "--plugin-dir", first.path()}),
              std::vector<nlohmann::json>{pluginJson(second / "libZorvik.so", "Zorvik", "0.6.15.1457")});
    EXPECT_EQ(pluginsOfCheck({TANK, "--plugin-dir", first.path(), "--plugin", b}),
              std::vector<nlohmann::json>{pluginJson(b, "Zorvik", "0.6.15.1457")});
}

// A directory of plug-ins replaces the default search: a configuration of a
// logic it lacks is not run with a plug-in of the default logic directory.
TEST(PluginChoice, APluginDirectoryReplacesTheDefaultSearch)
{
    const ScratchDirectory directory("plugins-threshold");
    const std::string threshold = link(directory, "libThreshold.so", THRESHOLD);
    EXPECT_EQ(pluginsOfCheck({SUMP, "--plugin-dir", directory.path()}),
              std::vector<nlohmann::json>{pluginJson(threshold, "Threshold", "1.0.0.0")});

    const Outcome check = kovsim({"check", TANK, "--plugin-dir", directory.path()});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, TANK + ":4:13: error: header.type: the plug-in " + threshold + " (" + THRESHOLD_LOGIC +
                             ") does not serve this configuration: type \"Zorvik\", version \"0.6.15.1457\", no "
                             "qualifier: it serves another logic type; name the plug-in of the \"Zorvik\" logic "
                             "with --plugin PATH\n");
}

// When none serves, the message names the header and every candidate: its
// logic, or why it was not loaded. A directory entry that does not load is
// listed; it fails nothing by itself.
TEST(PluginChoice, NoneServingNamesTheHeaderAndEveryCandidate)
{
    const ScratchDirectory directory("plugins-none");
    const std::string broken = directory / "libBroken.so";
    writeFile(broken, "not a shared object\n");
    const std::string threshold = link(directory, "libThreshold.so", THRESHOLD);
    const std::string unnamed = link(directory, "libunnamed.so", RELAY);
    writeFile(directory / "README", "not a plug-in by its name\n");
    const std::string pump = kovtest::testPath("pump-logic.json");
    std::string text = readFile(TANK);
    text.replace(text.find("\"type\": \"Zorvik\""), 16, "\"type\": \"Pump\"");
    writeFile(pump, text);

    const std::string candidates = "; plug-ins: " + ZORVIK + " (" + ZORVIK_LOGIC + "), " + broken +
                                   " (not loaded: " + loadFailure(broken) + "), " + threshold + " (" +
                                   THRESHOLD_LOGIC + "), " + unnamed + " (logic (type not reported) 1.2.0.0)\n";
    for (const char* command : {"check", "run"}) {
        const Outcome outcome = kovsim({command, pump, "--plugin", ZORVIK, "--plugin-dir", directory.path()});
        EXPECT_EQ(outcome.status, kovsim::EXIT_FAILED) << command;
        EXPECT_EQ(outcome.err, pump + ":4:13: error: header.type: no plug-in serves this configuration: type "
                                      "\"Pump\", version \"0.6.15.1457\", no qualifier: none serves the logic type "
                                      "\"Pump\"; name its plug-in with --plugin PATH, or its directory with "
                                      "--plugin-dir DIR" +
                                      candidates)
            << command;
    }

    // The same directory serves the Threshold configuration.
    const Outcome check = kovsim({"check", SUMP, "--plugin-dir", directory.path()});
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    EXPECT_EQ(check.err, "");
}

// The hint of a header no candidate serves comes from the first that serves
// its type; a type in other case is spelt as a candidate reports it.
TEST(PluginChoice, TheHintOfAHeaderNoneServesNamesThePluginOfItsType)
{
    const ScratchDirectory directory("plugins-hint");
    const std::string threshold = link(directory, "libThreshold.so", THRESHOLD);
    const std::string zorvik = link(directory, "libZorvik.so", ZORVIK);
    const std::string candidates =
        "; plug-ins: " + threshold + " (" + THRESHOLD_LOGIC + "), " + zorvik + " (" + ZORVIK_LOGIC + ")\n";
    struct Case {
        std::string from;
        std::string to;
        std::string place;
        std::string header;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"\"version\": \"0.6.15.1457\"", "\"version\": \"0.6.16.1\"", "5:16: error: header.version",
         "type \"Zorvik\", version \"0.6.16.1\", no qualifier",
         ": the configuration is for version 0.6.16.1, newer than that of " + zorvik +
             "; name a plug-in of that version with --plugin PATH (or, if the configuration needs nothing newer, "
             "write \"version\": \"0.6.15.1457\")"},
        {"\"type\": \"Zorvik\"", "\"type\": \"threshold\"", "4:13: error: header.type",
         "type \"threshold\", version \"0.6.15.1457\", no qualifier",
         ": logic types are case-sensitive: write \"type\": \"Threshold\""},
        {"\"type\": \"Zorvik\"", "\"type\": \"Threshold\"", "5:16: error: header.version",
         "type \"Threshold\", version \"0.6.15.1457\", no qualifier", ": write \"version\": \"1.0.0.0\""},
    };
    for (const Case& c : cases) {
        std::string text = readFile(TANK);
        text.replace(text.find(c.from), c.from.size(), c.to);
        const std::string path = kovtest::testPath("plugins-hint.json");
        writeFile(path, text);
        const Outcome check = kovsim({"check", path, "--plugin-dir", directory.path()});
        EXPECT_EQ(check.status, kovsim::EXIT_FAILED) << c.to;
        EXPECT_EQ(check.err, path + ":" + c.place + ": no plug-in serves this configuration: " + c.header + c.hint +
                                 candidates);
    }

    // With a single plug-in, the message and its hint name that one alone.
    std::string text = readFile(TANK);
    text.replace(text.find(cases[0].from), cases[0].from.size(), cases[0].to);
    const std::string path = kovtest::testPath("plugins-hint-single.json");
    writeFile(path, text);
    const Outcome check = kovsim({"check", path, "--plugin", ZORVIK});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(check.err, path + ":5:16: error: header.version: the plug-in " + ZORVIK + " (" + ZORVIK_LOGIC +
                             ") does not serve this configuration: type \"Zorvik\", version \"0.6.16.1\", no "
                             "qualifier: the configuration is for version 0.6.16.1, newer than the plug-in's; name a "
                             "plug-in of that version with --plugin PATH (or, if the configuration needs nothing "
                             "newer, write \"version\": \"0.6.15.1457\")\n");
}

// A --plugin that cannot be loaded is an error, even when another would serve:
// kovsim never runs a plug-in the user did not ask for in its stead.
TEST(PluginChoice, ANamedPluginThatCannotBeLoadedFailsWithoutFallingBack)
{
    const std::string missing = "/nonexistent/libZorvik.so";
    for (const char* command : {"check", "run"}) {
        const Outcome outcome = kovsim({command, TANK, "--plugin", missing, "--plugin", ZORVIK});
        EXPECT_EQ(outcome.status, kovsim::EXIT_FAILED) << command;
        EXPECT_EQ(outcome.err, "kovsim: " + loadFailure(missing) + "\n") << command;
    }
}

// The logic type: the file's name when the factory confirms it, else Zorvik's
// when it confirms that, else not reported.
TEST(PluginChoice, VersionListsEveryPluginWithItsLogicTypeAndVersion)
{
    const ScratchDirectory directory("plugins-version");
    const std::string broken = directory / "libBroken.so";
    writeFile(broken, "");
    const std::string disguised = link(directory, "libThreshold.so", ZORVIK);
    const std::string relay = link(directory, "libRelay.so", RELAY);
    const std::string unnamed = link(directory, "libunnamed.so", RELAY);
    fs::create_directory(directory / "libDirectory.so");

    const Outcome version = kovsim({"--version", "--plugin", THRESHOLD, "--plugin-dir", directory.path()});
    EXPECT_EQ(version.status, kovsim::EXIT_OK) << version.err;
    EXPECT_EQ(version.err, "");
    const std::string firstLine = version.out.substr(0, version.out.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(firstLine, std::regex("kovsim [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << firstLine;
    EXPECT_EQ(version.out.substr(firstLine.size()),
              "plug-in " + THRESHOLD + ": " + THRESHOLD_LOGIC + ", framework 1.0.0\n" + "plug-in " + broken +
                  ": not loaded: " + loadFailure(broken) + "\n" + "plug-in " + relay +
                  ": logic Relay 1.2.0.0, framework 1.0.0\n" + "plug-in " + disguised + ": " + ZORVIK_LOGIC +
                  ", framework 1.0.0\n" + "plug-in " + unnamed + ": logic (type not reported) 1.2.0.0, framework "
                                                                 "1.0.0\n");
}

// Without --plugin and --plugin-dir, every plug-in of the logic directory
// beside the program: this tree's logics.
TEST(PluginChoice, VersionWithoutOptionsListsTheLogicDirectoryBesideTheProgram)
{
    const std::string directory = fs::read_symlink("/proc/self/exe").parent_path().string() + "/logics";
    const Outcome version = kovsim({"--version"});
    EXPECT_EQ(version.status, kovsim::EXIT_OK) << version.err;
    EXPECT_EQ(version.out.substr(version.out.find('\n') + 1),
              "plug-in " + directory + "/libThreshold.so: " + THRESHOLD_LOGIC + ", framework 1.0.0\n" + "plug-in " +
                  directory + "/libZorvik.so: " + ZORVIK_LOGIC + ", framework 1.0.0\n");
    EXPECT_EQ(fs::canonical(directory + "/libZorvik.so"), fs::canonical(ZORVIK));
    EXPECT_EQ(fs::canonical(directory + "/libThreshold.so"), fs::canonical(THRESHOLD));
}

// A search that finds no plug-in at all says where it looked.
TEST(PluginChoice, ASearchThatFindsNoPluginSaysWhereItLooked)
{
    const ScratchDirectory empty("plugins-empty");
    writeFile(empty / "libZorvik.so.txt", "");
    const std::string missing = kovtest::testPath("no-such-directory");
    struct Case {
        std::string directory;
        std::string note;
    };
    const std::vector<Case> cases = {
        {empty.path(), "the logic directory " + empty.path() + " holds no plug-in (lib*.so)"},
        {missing, "cannot search the logic directory " + missing + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        const Outcome version = kovsim({"--version", "--plugin-dir", c.directory});
        EXPECT_EQ(version.status, kovsim::EXIT_FAILED);
        EXPECT_EQ(version.err, "kovsim: " + c.note + "\n");

        const Outcome check = kovsim({"check", TANK, "--plugin-dir", c.directory});
        EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
        EXPECT_EQ(check.err, TANK + ":4:13: error: header.type: no plug-in serves this configuration: type "
                                    "\"Zorvik\", version \"0.6.15.1457\", no qualifier: none serves the logic type "
                                    "\"Zorvik\"; name its plug-in with --plugin PATH, or its directory with "
                                    "--plugin-dir DIR; " +
                                    c.note + "\n");
    }
}

// compare runs each of its configurations on the plug-in that serves it: two
// configurations of different logics, instances paired by name.
TEST(PluginChoice, CompareRunsEachConfigurationOnItsOwnPlugin)
{
    std::string text = readFile(SUMP);
    // The instance's name, after the column of that name.
    text.replace(text.rfind("\"name\": \"pump\""), 14, "\"name\": \"tank\"");
    const std::string sump = kovtest::testPath("sump-as-tank.json");
    writeFile(sump, text);
    const Outcome compare = kovsim({"compare", TANK, sump, "--plugin", THRESHOLD, "--plugin", ZORVIK});
    EXPECT_EQ(compare.status, kovsim::EXIT_OK) << compare.err;
    EXPECT_EQ(compare.err, "");
    EXPECT_EQ(compare.out, "old: " + TANK + "\nnew: " + sump +
                               "\n\ninstance tank: no cycle of 101 differs\n\n0 of 101 cycles differ\n");
}

// The program of the build tree, given no plug-in, checks every example, the
// Threshold one with libThreshold.so.
TEST(PluginChoice, TheBuildTreesKovsimChecksEveryExample)
{
    const std::string out = kovtest::testPath("check-examples.out");
    const std::string err = kovtest::testPath("check-examples.err");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
            ::_exit(100);
        }
        const std::string program = KOVSIM_PROGRAM;
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("check"),
                                   const_cast<char*>(EXAMPLES.c_str()), nullptr};
        ::execv(program.c_str(), argv.data());
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kovsim::EXIT_OK) << readFile(err);
    const std::string report = readFile(out);
    EXPECT_NE(report.find("\n" + SUMP + ": 1 instance of Threshold 1.0.0.0 created: pump\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\n" + TANK + ": 1 instance of Zorvik 0.6.15.1457 created: tank\n"), std::string::npos)
        << report;
    const std::string last = report.substr(report.rfind('\n', report.size() - 2) + 1);
    EXPECT_EQ(last.substr(last.find(' ')), " files checked, none failed\n") << report;
}

} // namespace
