/*
 * Tests the command line in two stages. First, argument lists go through parseCommandLine, and the
 * resulting Command is checked by its kind and by the option group that belongs to that kind;
 * wrong lists must end in a UsageError with an exact message. Then whole calls go through
 * kovsimMain with string streams in place of the standard ones, which shows how errors become an
 * exit status and text on standard error. The parameterised suites take their cases from tables,
 * so a new case is usually one more row.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"

namespace {

using kovsim::Command;
using kovsim::parseCommandLine;
using kovsim::UsageError;

// Mixes "--option value" with "--option=value" and puts the configuration between options, so
// neither the form nor the position may matter.
TEST(CommandLine, RunTakesEveryOptionInEitherForm)
{
    const Command c = parseCommandLine(
        {"run", "--scenario", "s.json", "cfg.json", "--plugin=./lib.so", "--csv", "out.csv", "--plot=p.png", "--all-rows"});
    // Stops the test here if the kind is wrong, because the fields of c.run say nothing useful
    // about another command.
    ASSERT_EQ(c.kind, Command::Kind::RUN);
    EXPECT_EQ(c.run.config, "cfg.json");
    EXPECT_EQ(c.run.scenario, std::optional<std::string>("s.json"));
    EXPECT_EQ(c.run.plugins, std::vector<std::string>{"./lib.so"});
    EXPECT_EQ(c.run.csv, std::optional<std::string>("out.csv"));
    EXPECT_EQ(c.run.plot, std::optional<std::string>("p.png"));
    EXPECT_TRUE(c.run.allRows);
}

// Without the "--" in front, a name that starts with a dash would be read as an option.
TEST(CommandLine, RunNeedsOnlyTheConfiguration)
{
    const Command c = parseCommandLine({"run", "--", "-odd-name.json"});
    ASSERT_EQ(c.kind, Command::Kind::RUN);
    EXPECT_EQ(c.run.config, "-odd-name.json");
    // These are optionals, so the test asks whether a value was given at all, not what it is.
    EXPECT_FALSE(c.run.scenario || c.run.csv || c.run.plot);
    EXPECT_TRUE(c.run.plugins.empty());
    EXPECT_TRUE(c.run.pluginDirs.empty());
    EXPECT_FALSE(c.run.allRows);
}

TEST(CommandLine, CheckTakesTheConfigurationAndAPlugin)
{
    const Command c = parseCommandLine({"check", "cfg.json", "--plugin", "x.so"});
    ASSERT_EQ(c.kind, Command::Kind::CHECK);
    EXPECT_EQ(c.check.configs, std::vector<std::string>{"cfg.json"});
    EXPECT_EQ(c.check.plugins, std::vector<std::string>{"x.so"});
    EXPECT_EQ(parseCommandLine({"--help"}).kind, Command::Kind::HELP);
}

// --plugin and --plugin-dir may be given again; each keeps its values in the
// order given, whatever stands between them, in every command that takes them.
TEST(CommandLine, PluginsAndPluginDirectoriesRepeatInOrder)
{
    const std::vector<std::string> options = {"--plugin", "b.so", "--plugin-dir", "d2", "--plugin=a.so",
                                              "--plugin-dir=d1", "--plugin", "c.so"};
    const std::vector<std::string> files = {"b.so", "a.so", "c.so"};
    const std::vector<std::string> directories = {"d2", "d1"};
    // Takes the arguments by value and appends the shared options to that copy, so the same list
    // is tried behind the arguments of each command below.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), options.begin(), options.end());
        return parseCommandLine(args);
    };
    const Command run = with({"run", "cfg.json"});
    EXPECT_EQ(run.run.plugins, files);
    EXPECT_EQ(run.run.pluginDirs, directories);
    const Command compare = with({"compare", "old.json", "new.json"});
    EXPECT_EQ(compare.compare.plugins, files);
    EXPECT_EQ(compare.compare.pluginDirs, directories);
    const Command check = with({"check", "cfg.json"});
    EXPECT_EQ(check.check.plugins, files);
    EXPECT_EQ(check.check.pluginDirs, directories);
    // The version command has no option group of its own here: its plug-ins are found in the group
    // of run.
    const Command version = with({"--version"});
    ASSERT_EQ(version.kind, Command::Kind::VERSION);
    EXPECT_EQ(version.run.plugins, files);
    EXPECT_EQ(version.run.pluginDirs, directories);
}

// Behind "--" the text "--plot" is the configuration, not an option that lacks its value, while
// the --csv before it still counts as an option.
TEST(CommandLine, DashesEndTheOptionsAnywhere)
{
    const Command c = parseCommandLine({"run", "--csv", "o.csv", "--", "--plot"});
    EXPECT_EQ(c.run.config, "--plot");
    EXPECT_EQ(c.run.csv, std::optional<std::string>("o.csv"));
    EXPECT_FALSE(c.run.plot);
    // A lone "-" is an argument, not an option.
    EXPECT_EQ(parseCommandLine({"check", "-"}).check.configs, std::vector<std::string>{"-"});
}

// Configurations are collected in the order given, even with options between them and across the
// "--". The parser passes "dir" on as it stands. The plain call then fixes the defaults: not
// strict, and text as the format.
TEST(CommandLine, CheckTakesSeveralConfigurationsAndItsOptions)
{
    const Command c = parseCommandLine({"check", "a.json", "--strict", "dir", "--format", "json", "--", "--b.json"});
    ASSERT_EQ(c.kind, Command::Kind::CHECK);
    EXPECT_EQ(c.check.configs, (std::vector<std::string>{"a.json", "dir", "--b.json"}));
    EXPECT_TRUE(c.check.strict);
    EXPECT_EQ(c.check.format, kovsim::OutputFormat::JSON);
    const Command plain = parseCommandLine({"check", "a.json"});
    EXPECT_FALSE(plain.check.strict);
    EXPECT_EQ(plain.check.format, kovsim::OutputFormat::TEXT);
    // JSON together with --csv is accepted here because the CSV goes to a file; with "-" both
    // would want standard output, which is one of the wrong cases below.
    EXPECT_EQ(parseCommandLine({"run", "a.json", "--format=json", "--csv", "out.csv"}).run.format,
              kovsim::OutputFormat::JSON);
}

TEST(CommandLine, VersionTakesAPlugin)
{
    const Command c = parseCommandLine({"--version", "--plugin=x.so"});
    ASSERT_EQ(c.kind, Command::Kind::VERSION);
    EXPECT_EQ(c.run.plugins, std::vector<std::string>{"x.so"});
    EXPECT_EQ(parseCommandLine({"--version"}).kind, Command::Kind::VERSION);
}

// Each command's help names every option it takes, with its value, and needs
// no other argument.
struct HelpCase {
    std::vector<std::string> args;
    // The entries keep their trailing space, so that an option matches with its complete value
    // name and not as the start of a longer one.
    std::vector<std::string> lines; // option columns the help must show
};

// The second case has -h in the middle, with a configuration before it and an option after it: the
// help is still chosen. That differs from "--help run", which is refused below.
TEST(CommandLine, EachCommandHasAHelpOfItsOwnWithEveryOption)
{
    const std::vector<HelpCase> cases = {
        {{"run", "--help"},
         {"usage: kovsim run CONFIG ", "  CONFIG ", "  --scenario FILE ", "  --plugin PATH ", "  --plugin-dir DIR ",
          "  --csv FILE ",
          "  --plot FILE ", "  --all-rows ", "  --junit FILE ", "  --format text|json|github ", "  --help "}},
        {{"run", "cfg.json", "-h", "--csv", "x"}, {"usage: kovsim run CONFIG "}},
        {{"check", "-h"},
         {"usage: kovsim check CONFIG... ", "  CONFIG... ", "  --plugin PATH ", "  --plugin-dir DIR ", "  --strict ",
          "  --format text|json|github ", "  --help "}},
        {{"--version", "--help"},
         {"usage: kovsim --version [--plugin PATH] [--plugin-dir DIR]\n", "  --plugin PATH ", "  --plugin-dir DIR "}},
    };
    for (const HelpCase& c : cases) {
        const Command command = parseCommandLine(c.args);
        // Leaves the whole test at the first case that is not a help, so later cases are not
        // tried; the streamed argument tells which one it was.
        ASSERT_EQ(command.kind, Command::Kind::HELP) << c.args[0];
        for (const std::string& line : c.lines) {
            EXPECT_NE(command.helpText.find(line), std::string::npos) << c.args[0] << ": " << line << "\n"
                                                                      << command.helpText;
        }
    }
    // The overall help shows every command's options too.
    const std::string all = parseCommandLine({"--help"}).helpText;
    for (const char* line : {"  --all-rows ", "  --scenario FILE ", "kovsim --version [--plugin PATH] [--plugin-dir DIR]",
                             "kovsim COMMAND --help"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
}

struct WrongCase {
    // Becomes part of the test's name, so it must be unique within the suite and consist of
    // letters and digits, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// Has no members of its own; it exists to give the parameterised test a suite name and its
// parameter type.
class WrongCommandLine : public testing::TestWithParam<WrongCase> {};

TEST_P(WrongCommandLine, IsAUsageError)
{
    // A call that returns normally reaches FAIL(). An exception of another type is not caught
    // here, and GoogleTest then reports it as a failure.
    try {
        parseCommandLine(GetParam().args);
        FAIL();
    } catch (const UsageError& e) {
        // The full text is compared. It starts with the command, as in "run: ", but not with the
        // program's name, which is added further out, as the cases for Main show.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Neighbouring cases separate errors that look alike: "--plot" at the end has no value, "--plot="
// has an empty one, and "--all-rows=yes" has one that it must not have. An option of another
// command counts as unknown, so check refuses --csv. The function at the end names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongCommandLine,
    testing::Values(WrongCase{"Nothing", {}, "no command given"},
                    WrongCase{"UnknownCommand", {"simulate", "x"}, "unknown command 'simulate'"},
                    WrongCase{"NoConfig", {"run", "--csv", "o.csv"}, "run: CONFIG is missing"},
                    WrongCase{"TwoConfigs", {"run", "a.json", "b.json"}, "run: unexpected argument 'b.json' (one CONFIG only)"},
                    WrongCase{"CheckWithoutConfig", {"check", "--strict"}, "check: CONFIG is missing"},
                    WrongCase{"UnknownFormat", {"check", "a.json", "--format=xml"}, "check: option --format takes text, json or github, not 'xml'"},
                    WrongCase{"TwoOutputsOnStdout", {"run", "a.json", "--csv", "-", "--format", "json"},
                              "run: only one of --csv -, --plot -, --junit - and --format json can write to standard output"},
                    WrongCase{"CsvAndPlotOnStdout", {"run", "a.json", "--csv=-", "--plot=-"},
                              "run: only one of --csv -, --plot -, --junit - and --format json can write to standard output"},
                    WrongCase{"UnknownOption", {"run", "a.json", "--scenaro", "s"}, "run: unknown option '--scenaro'"},
                    WrongCase{"OptionOfAnotherCommand", {"check", "a.json", "--csv", "o"}, "check: unknown option '--csv'"},
                    WrongCase{"OptionWithoutValue", {"run", "a.json", "--plot"}, "run: option --plot needs a value"},
                    WrongCase{"EmptyValue", {"run", "a.json", "--plot="}, "run: option --plot needs a non-empty value"},
                    WrongCase{"OptionTwice", {"run", "a.json", "--csv", "a", "--csv=b"}, "run: option --csv given twice"},
                    WrongCase{"EmptyPluginDirectory", {"check", "a.json", "--plugin-dir="},
                              "check: option --plugin-dir needs a non-empty value"},
                    WrongCase{"PluginDirectoryWithoutValue", {"--version", "--plugin-dir"},
                              "--version: option --plugin-dir needs a value"},
                    WrongCase{"FlagWithValue", {"run", "a.json", "--all-rows=yes"}, "run: option --all-rows takes no value"},
                    WrongCase{"HelpWithArguments", {"--help", "run"}, "--help: takes no arguments"},
                    WrongCase{"VersionWithArgument", {"--version", "x"}, "--version: unexpected argument 'x'"},
                    WrongCase{"VersionUnknownOption", {"--version", "--csv", "x"}, "--version: unknown option '--csv'"},
                    WrongCase{"ShortUnknownOption", {"run", "a.json", "-x"}, "run: unknown option '-x'"}),
    [](const testing::TestParamInfo<WrongCase>& test) { return std::string(test.param.name); });

// One complete call: the arguments without the program's name, the exit status and the expected
// message.
struct MainCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err; // the start of what kovsim says on stderr
};

class Main : public testing::TestWithParam<MainCase> {};

// Only the beginning of standard error is compared, since some messages go on with text from the
// system or with the synopsis. On a mismatch the whole text is printed.
TEST_P(Main, ExitsWithItsStatusAndSaysWhy)
{
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kovsim::kovsimMain(GetParam().args, out, err), GetParam().status);
    EXPECT_EQ(err.str().rfind(GetParam().err, 0), 0u) << err.str();
}

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;

// Status 2 stands for wrong usage and for input that cannot be used, status 1 for a plug-in that
// cannot be loaded. The text after the plug-in's path is left open, as the reason comes from the
// loader. In the last case the scenario can be read but names a variable the tank lacks, so the
// message points into the scenario and also names the configuration.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Main,
    testing::Values(
        MainCase{"Help", {"--help"}, 0, ""},
        MainCase{"CommandHelp", {"run", "--help"}, 0, ""},
        MainCase{"VersionOfAPluginThatCannotBeLoaded", {"--version", "--plugin", "/nonexistent/libZorvik.so"}, 1,
                 "kovsim: cannot load the plug-in /nonexistent/libZorvik.so: "},
        MainCase{"UsageErrorShowsTheSynopsis", {"run"}, 2, "kovsim: run: CONFIG is missing\nusage: kovsim run CONFIG"},
        MainCase{"UnreadableConfig", {"check", "/nonexistent.json"}, 2,
                 "/nonexistent.json: error: cannot open: No such file or directory\n"},
        MainCase{"UnreadableScenario", {"run", EXAMPLES + "/tank-level.json", "--scenario", "/nonexistent.json"}, 2,
                 "/nonexistent.json: error: cannot open: No such file or directory\n"},
        MainCase{"ScenarioOfAnotherConfiguration",
                 {"run", EXAMPLES + "/tank-level.json", "--scenario", EXAMPLES + "/booster-pumps.scenario.json"}, 2,
                 (EXAMPLES + "/booster-pumps.scenario.json:9:19: error: changes[0].variable: no host variable named \"pumps.input\" in " +
                  EXAMPLES + "/tank-level.json\n")}),
    [](const testing::TestParamInfo<MainCase>& test) { return std::string(test.param.name); });

} // namespace
