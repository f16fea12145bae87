// kovsim run with expectations, recorded traces, the table and output options,
// as a user runs it on the examples and on variants of them.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "Golden.hpp"
#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Simulation.hpp"

namespace {

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
// Has to stay below EXAMPLES: variables at namespace scope in one source file are initialised in
// the order of their definitions.
const std::string TANK = EXAMPLES + "/tank-level.json";

using kovsimtest::readFile;

// Gives the path back, so that a test can pass it to kovsim and find it again in the messages.
std::string writeTemp(const std::string& name, const std::string& content)
{
    const std::string path = kovtest::testPath("kovsim-run-" + name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before kovsim opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// The tank example with every `from` replaced by `to`.
std::string tankVariant(const std::string& name, const std::string& from, const std::string& to)
{
    std::string text = readFile(TANK);
    // from is a regular expression and to a replacement pattern: brackets meant literally need a
    // backslash in from, and $1 in to stands for the first group.
    const std::string replaced = std::regex_replace(text, std::regex(from), to);
    // Without a match the test would go on with the unchanged example and check something else.
    // This is an EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(replaced, text) << from;
    return writeTemp(name + ".json", replaced);
}

using kovsimtest::Outcome;
using kovsimtest::kovsim;

// The first `count` lines of `text`, each with its newline.
std::string firstLines(const std::string& text, std::size_t count)
{
    // The start of the next line, and so the length of the lines already taken. For "a\nb\nc" and
    // a count of 2 it goes 0, 2, 4, and the result is "a\nb\n".
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = text.find('\n', from);
        // With fewer lines than asked for, the whole text is the result, with or without a last
        // newline.
        if (end == std::string::npos) {
            return text;
        }
        from = end + 1;
    }
    return text.substr(0, from);
}

// Returns the last line without its newline. For "a\nb\n" the end is 3, the newline before it is
// found at 1, and the result is the one character from 2, "b". A text of one line is returned
// whole, an empty one as empty.
std::string lastLine(const std::string& text)
{
    const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(Expectations, EachMismatchIsNamedAtItsPlaceAndTheRunExitsWithOne)
{
    const std::string scenario = writeTemp("mismatch.scenario.json", R"({"durationMs": 3000,
  "changes": [{"timeMs": 1000, "variable": "tank.input", "value": "85"}],
  "expectations": [
    {"timeMs": 0, "untilMs": 3000, "variable": "tank.output", "value": 0},
    {"timeMs": 2950, "variable": "tank.output", "value": "1"},
    {"timeMs": 3000, "variable": "TankLevel.tank.counter.flutter.value", "value": "85"}]})");
    // Two things are called kovsim here: the function from kovsimtest and the namespace. In front
    // of :: the compiler does not consider functions, so kovsim::EXIT_FAILED still finds the
    // namespace.
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    // The debounce of 2 s lets 85 through at 3.100 s, after the run: every check from 3.0 s on fails.
    EXPECT_EQ(run.err, scenario + ":5:5: error: expectations[1]: at 3.000 s, tank.output: expected 1, got 0\n" +
                           scenario +
                           ":6:5: error: expectations[2]: at 3.000 s, TankLevel.tank.counter.flutter.value: expected 85, "
                           "got 50\n");
    // The first expectation is checked in each cycle from 0 to 3000 ms, 31 times at 100 ms; the
    // other two are checked once each, which makes 33.
    EXPECT_EQ(lastLine(run.out), "3 expectations, 33 checks: 2 mismatches");
}

TEST(Expectations, AreMetByValueNotByText)
{
    // "0x55" is 85 for the T_INT variable.
    const std::string scenario = writeTemp("hex.scenario.json", R"({"durationMs": 3200,
  "changes": [{"timeMs": 1000, "variable": "tank.input", "value": "85"}],
  "expectations": [{"timeMs": 3100, "variable": "tank.filtered", "value": "0x55"}]})");
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // The change at 1000 ms passes the debounce at 3100 ms, the very cycle that is checked. The
    // summary line uses the singular for one expectation and one check.
    EXPECT_EQ(lastLine(run.out), "1 expectation, 1 check: all met");
}

// One faulty expectation and the message it has to give.
struct BrokenExpectationCase {
    const char* name;
    const char* expectation;
    // A regular expression, not plain text, so dots, brackets and question marks that are meant
    // literally are escaped.
    const char* message; // after the file name
};

class BrokenExpectation : public testing::TestWithParam<BrokenExpectationCase> {};

TEST_P(BrokenExpectation, IsAFaultOfTheScenarioFile)
{
    const std::string scenario =
        writeTemp(std::string(GetParam().name) + ".scenario.json",
                  std::string("{\"durationMs\": 1000,\n\"expectations\": [") + GetParam().expectation + "]}");
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario});
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    // regex_match has to cover the whole of the error output, so a second message would fail the
    // test too.
    EXPECT_TRUE(std::regex_match(run.err, std::regex(scenario + GetParam().message + "\n"))) << run.err;
    // Empty output shows that the fault was found before the run wrote anything.
    EXPECT_EQ(run.out, "");
}

// A time may lie on the last cycle, so with durationMs 1000 the first one refused is 1001. The
// lower bound of untilMs is the timeMs of the same expectation, hence 500 to 1000 in
// UntilBeforeTime. NoValue has no value to point at, so its position is that of the whole
// expectation, column 18. The two value cases look up the type in different places, one from a
// host variable and one from a variable definition, and expect the same explanation.
INSTANTIATE_TEST_SUITE_P(
    Fields, BrokenExpectation,
    testing::Values(
        BrokenExpectationCase{"UnknownVariable", R"({"timeMs": 0, "variable": "tank.outptu", "value": 1})",
                              R"(:2:44: error: expectations\[0\]\.variable: no host variable or variable definition named "tank\.outptu" in .*tank-level\.json; did you mean "tank\.output"\?)"},
        BrokenExpectationCase{"ValueNotOfItsType", R"({"timeMs": 0, "variable": "tank.output", "value": "high"})",
                              R"(:2:68: error: expectations\[0\]\.value: "high" is not a number: T_INT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)"
                              R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .* casting problem from string: high to kovbase::Variant)"},
        BrokenExpectationCase{"ValueNotOfItsDefinitionsType",
                              R"({"timeMs": 0, "variable": "TankLevel.tank.counter.flutter.value", "value": "x"})",
                              R"(:2:93: error: expectations\[0\]\.value: "x" is not a number: T_INT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)"
                              R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .* casting problem from string: x to kovbase::Variant)"},
        BrokenExpectationCase{"AfterTheLastCycle", R"({"timeMs": 1001, "variable": "tank.output", "value": 1})",
                              R"(:2:29: error: expectations\[0\]\.timeMs: expected an integer from 0 to 1000, found 1001)"},
        BrokenExpectationCase{"UntilBeforeTime", R"({"timeMs": 500, "untilMs": 400, "variable": "tank.output", "value": 1})",
                              R"(:2:45: error: expectations\[0\]\.untilMs: expected an integer from 500 to 1000, found 400)"},
        BrokenExpectationCase{"NoValue", R"({"timeMs": 0, "variable": "tank.output"})",
                              R"(:2:18: error: expectations\[0\]\.value: required field is missing)"}),
    [](const testing::TestParamInfo<BrokenExpectationCase>& test) { return std::string(test.param.name); });

// run and compare report every fault of a scenario at once, its form and the
// variables it names alike, and run nothing.
TEST(Expectations, EveryFaultOfAScenarioIsReportedAndNothingRuns)
{
    // Four faults in one file: an unknown variable, a time after the end, a value that is no
    // number and a missing value. Their positions depend on the line breaks in this text.
    const std::string scenario = writeTemp("faults.scenario.json", R"({"durationMs": 1000,
"changes": [{"timeMs": 100, "variable": "tank.inptu", "value": "5"}, {"timeMs": 2000, "variable": "tank.input", "value": "5"}],
"expectations": [{"timeMs": 0, "variable": "tank.output", "value": "high"}, {"timeMs": 0, "variable": "tank.output"}]})");
    // Ends before the name of the configuration, which differs between the messages, so that the
    // same pattern serves run and both sides of compare. The dot does not match a line break, so
    // .* stays within its line.
    const std::string unknownIn = scenario + R"(:2:41: error: changes\[0\]\.variable: no host variable named "tank\.inptu" in .*)";
    const std::string didYouMean = R"(; did you mean "tank\.input"\?\n)";
    // The remaining faults in the order of their positions in the file. Since the whole error
    // output is matched, their order and number are tested as well as their wording.
    const std::string rest =
        scenario + R"(:2:81: error: changes\[1\]\.timeMs: expected an integer from 0 to 1000, found 2000\n)" +
        scenario + R"(:3:68: error: expectations\[0\]\.value: "high" is not a number: T_INT takes .*\n)" +
        R"(  kovbase::ValueLexicalCastException: .* casting problem from string: high to kovbase::Variant\n)" +
        scenario + R"(:3:77: error: expectations\[1\]\.value: required field is missing\n)";
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario});
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(unknownIn + R"(tank-level\.json)" + didYouMean + rest))) << run.err;
    // No table at all, although part of the scenario could be read.
    EXPECT_EQ(run.out, "");

    // Both configurations lack tank.inptu, so that message comes twice, each time with the name of
    // its configuration.
    const Outcome compare = kovsim({"compare", TANK, EXAMPLES + "/tank-level-1s.json", "--scenario", scenario});
    EXPECT_EQ(compare.status, kovsim::EXIT_USAGE);
    // The faults of its form once; the variables it names for each configuration.
    EXPECT_TRUE(std::regex_match(compare.err, std::regex(unknownIn + R"(tank-level\.json)" + didYouMean + unknownIn +
                                                         R"(tank-level-1s\.json)" + didYouMean + rest)))
        << compare.err;
    EXPECT_EQ(compare.out, "");
}

// An expected value the library reads otherwise than written is checked as
// read, and said so: "0.5" expects 0.
TEST(Expectations, AnExpectedValueReadLenientlyIsWarnedOf)
{
    const std::string scenario = writeTemp("lenient-expectation.scenario.json", R"({"durationMs": 100,
"expectations": [{"timeMs": 0, "variable": "tank.output", "value": "0.5"}]})");
    const Outcome run = kovsim({"run", TANK, "--scenario", scenario});
    // A warning alone leaves the status at EXIT_OK.
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.err, scenario + R"(:2:68: warning: expectations[0].value: "0.5" has a fraction: the library reads it as 0; T_INT holds whole numbers only)" "\n");
    // The output is 0 at the start, so the check is met by the value as it was read; compared as
    // text, "0.5" would not match.
    EXPECT_EQ(lastLine(run.out), "1 expectation, 1 check: all met");
}

TEST(TraceReplay, TheRecordedTankTraceMatchesWhatTheLogicComputes)
{
    const Outcome run = kovsim({"run", TANK, "--trace", EXAMPLES + "/tank-level.trace.csv", "--no-countdown"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // The recorded outputs serve as expectations, so empty error output means that none of them
    // differed from the computed value.
    EXPECT_EQ(run.err, "");
    kovsimtest::expectGolden(run.out, "tank-level.trace.txt");
}

TEST(TraceReplay, ARecordedOutputTheLogicDoesNotComputeIsAMismatch)
{
    // The recorded controller switched to "high" 0.1 s earlier than this configuration does.
    std::string trace = readFile(EXAMPLES + "/tank-level.trace.csv");
    // The input field is empty in this line of the trace and the output is 0.
    const std::string from = "2026-12-17T08:00:05.000Z,,0";
    // Stops here if the example trace no longer holds this line, since replace would throw on
    // npos.
    ASSERT_NE(trace.find(from), std::string::npos);
    // Only the last character changes, so the positions stay: the time takes 24 characters and two
    // commas follow, which puts the value at column 27.
    trace.replace(trace.find(from), from.size(), "2026-12-17T08:00:05.000Z,,1");
    const std::string path = writeTemp("early.trace.csv", trace);
    // With 50 ms instead of the usual 100 ms, the 12 seconds of the trace make 12000 / 50 + 1 =
    // 241 cycles, the one at 0 included.
    const Outcome run = kovsim({"run", TANK, "--trace", path, "--cycle-ms", "50"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    // The trace's times are absolute: the message gives the trace's own time, then the run's.
    EXPECT_EQ(run.err, path + ":4:27: error: tank.output: at 2026-12-17T08:00:05.000Z (5.000 s), expected 1, got 0\n");
    EXPECT_NE(run.out.find("241 cycles from 0.000 s to 12.000 s"), std::string::npos) << run.out; // cycles of 50 ms
}

// A logger's last line is seldom on the cycles' grid: the cycle after it
// still runs, so its recorded value is checked like every other.
TEST(TraceReplay, ALastLineBetweenTwoCyclesIsCheckedByTheCycleAfterIt)
{
    // The last line is at 1230 ms and the cycles are 100 ms apart, so the run goes on to 1300 ms:
    // 14 cycles with the one at 0. The recorded 1 is wrong on purpose, so that a check left out
    // would show as a missing message.
    const std::string path = writeTemp("last-line.trace.csv", "time,tank.input,tank.output\n0,50,0\n1230,50,1\n");
    const Outcome run = kovsim({"run", TANK, "--trace", path});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED) << run.err;
    // The position is that of the recorded value in the file, while the time is that of the cycle
    // that checked it, 1.300 s and not 1.230 s.
    EXPECT_EQ(run.err, path + ":3:9: error: tank.output: at 1.300 s, expected 1, got 0\n");
    EXPECT_NE(run.out.find("14 cycles from 0.000 s to 1.300 s"), std::string::npos) << run.out;
}

TEST(TraceReplay, ATraceColumnMustNameAHostVariable)
{
    // The first two columns are in order, so the message has to point at the third, which begins
    // after the 16 characters of "time,tank.input,".
    const std::string path = writeTemp("unknown.trace.csv", "time,tank.input,tank.level\n0,1,2\n");
    const Outcome run = kovsim({"run", TANK, "--trace", path});
    // A trace that does not fit the configuration is wrong use, unlike a recorded value that
    // differs, which gives EXIT_FAILED.
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    EXPECT_EQ(run.err, path + ":1:17: error: header: column 3: no host variable named \"tank.level\" in " + TANK + "\n");
}

TEST(TraceReplay, ARecordedValueItsVariableCannotHoldIsNamedAtItsField)
{
    const std::string path = writeTemp("bad-value.trace.csv", "time,tank.input\n0,1\n100,half\n");
    const Outcome run = kovsim({"run", TANK, "--trace", path});
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    // A regular expression, because the second line quotes the library's own exception, whose
    // number and details are left open here.
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex(path + R"(:3:5: error: tank\.input: "half" is not a number: T_INT takes decimal digits with an optional sign, or hexadecimal digits after "0x"\n)" +
                            R"(  kovbase::ValueLexicalCastException: \[[0-9]+\]: kovbase/src/Variant\.cpp .* casting problem from string: half to kovbase::Variant\n)")))
        << run.err;
}

TEST(FailOnError, AFailedCycleMakesTheStatusOne)
{
    const std::vector<std::string> args = {"run", EXAMPLES + "/booster-pumps.json", "--scenario",
                                           EXAMPLES + "/booster-pumps.scenario.json"};
    // First without the option: cycles fail in this scenario too, and the status is still EXIT_OK.
    const Outcome plain = kovsim(args);
    EXPECT_EQ(plain.status, kovsim::EXIT_OK) << plain.err;
    std::vector<std::string> failing = args;
    failing.push_back("--fail-on-error");
    const Outcome run = kovsim(failing);
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    // The number of failed cycles is left open; the summary test for the booster pumps holds the
    // figure itself.
    EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(kovsim: [0-9]+ cycles failed \(--fail-on-error\)\n)"))) << run.err;
    // The option changes the status and the error output only; what the run prints stays the same.
    EXPECT_EQ(run.out, plain.out);
    // Without a failed cycle the option has no effect on the status.
    EXPECT_EQ(kovsim({"run", TANK, "--fail-on-error"}).status, kovsim::EXIT_OK);
}

TEST(PlotToStandardOutput, IsACompletePngAlone)
{
    const Outcome run = kovsim({"run", TANK, "--plot", "-"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // imageProblem takes a path, so the captured output goes into a file first. Table text ahead
    // of the image would displace the PNG signature, which has to be at the very start; an empty
    // answer means that no problem was found.
    const std::string png = writeTemp("stdout.png", run.out);
    EXPECT_EQ(kovsim::imageProblem(png, kovsim::PlotFormat::PNG), "");
}

TEST(CsvToStandardOutput, IsTheCsvAlone)
{
    const std::string file = kovtest::testPath("kovsim-run-stdout.csv");
    // Asserted first, because the content of this file is what the second run is measured against.
    ASSERT_EQ(kovsim({"run", TANK, "--csv", file}).status, kovsim::EXIT_OK);
    const Outcome run = kovsim({"run", TANK, "--csv", "-"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Equality with the file rules out table or summary text before or after the CSV.
    EXPECT_EQ(run.out, readFile(file));
    EXPECT_EQ(run.out.rfind("instance,time_ms,input,filtered,remaining,intermediate,output,error_class,error_message\n", 0), 0u);
}

TEST(NoCountdown, OnlyRealChangesMakeRows)
{
    const Outcome run = kovsim({"run", TANK, "--scenario", EXAMPLES + "/tank-level.scenario.json", "--no-countdown"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Compares the whole output, so rows that differ in the countdown alone would show up as
    // additional lines.
    kovsimtest::expectGolden(run.out, "tank-level.no-countdown.txt");
}

// What the README says: a debounce of 500 ms with 100 ms cycles switches in
// the first cycle after more than 500 ms of steady input, at 600 ms.
TEST(NoCountdown, ADebounceOf500MsSwitchesAfter600Ms)
{
    // The debounce is counted in units of 100 ms, so 20 is 2 s and 5 is 500 ms. Both the value and
    // the default are replaced, and $1 keeps whichever key was matched. The raw strings need the
    // delimiter re because the pattern itself contains a parenthesis followed by a quote, which
    // would end a plain one.
    const std::string config = tankVariant("debounce-500ms", R"re("(value|default)": "20")re", R"re("$1": "5")re");
    // The input changes at 1000 ms. At 1500 ms exactly 500 ms have passed, which is not yet more
    // than the debounce, so 0 is still expected; 1 is due at 1600 ms. The range from 1000 to 1500
    // takes 6 checks and the single time 1, together the 7 in the summary.
    const std::string scenario = writeTemp("debounce.scenario.json", R"({"durationMs": 3000,
  "changes": [{"timeMs": 1000, "variable": "tank.input", "value": "85"}],
  "expectations": [{"timeMs": 1000, "untilMs": 1500, "variable": "tank.output", "value": "0"},
                   {"timeMs": 1600, "variable": "tank.output", "value": "1"}]})");
    const Outcome run = kovsim({"run", config, "--scenario", scenario, "--no-countdown"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Four of the 31 cycles are shown: the first, the two with a change, and the last although it
    // repeats the row above it. The output is 0 in the 16 cycles up to 1.500 s and 1 in the 15
    // from 1.600 s on; a cycle counts as 100 ms, so the times are 1.600 s and 1.500 s and add up
    // to 3.100 s. One switch encloses no whole dwell, hence the dashes. The delay is 1.600 - 1.000
    // = 0.600 s.
    EXPECT_EQ(run.out, "instance tank\n"
                       "time [s]  input  filtered  intermediate  output\n"
                       "   0.000     50        50            50       0\n"
                       "   1.000     85        50            50       0\n"
                       "   1.600     85        85            85       1\n"
                       "   3.000     85        85            85       1\n"
                       "31 cycles from 0.000 s to 3.000 s, 0 failed; 4 shown (the others repeat the row above them)\n"
                       "\n"
                       "summary of output:\n"
                       "  switches: 1\n"
                       "  shortest dwell: -\n"
                       "  median dwell: - (0 whole dwells)\n"
                       "  time at each value: 0: 1.600 s, 1: 1.500 s\n"
                       "  median delay: 0.600 s (1 delay, longest 0.600 s)\n"
                       "  failed cycles: 0\n"
                       "  manual time: 0.000 s\n"
                       "\n"
                       "2 expectations, 7 checks: all met\n");
}

// The fixture shares its name with kovsim::PlotFormat, so the type from the library is written
// with its namespace below.
class PlotFormat : public testing::TestWithParam<const char*> {};

TEST_P(PlotFormat, FollowsTheExtension)
{
    // Any plot left from an earlier run is removed before kovsim starts, so that it cannot pass
    // for the one written now.
    const std::string path = kovtest::testPath(std::string("kovsim-run-plot.") + GetParam());
    ::unlink(path.c_str());
    const Outcome run = kovsim({"run", TANK, "--plot", path});
    ASSERT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    const std::optional<kovsim::PlotFormat> format = kovsim::plotFormatOf(path);
    // An empty optional must not be dereferenced, so the test ends here if the extension is not
    // recognised.
    ASSERT_TRUE(format);
    EXPECT_EQ(kovsim::imageProblem(path, *format), "");
}

// The last value shows that the case of the extension does not matter.
INSTANTIATE_TEST_SUITE_P(Formats, PlotFormat, testing::Values("png", "svg", "pdf", "SVG"));

// A command line that is refused, with the reason it has to give.
struct WrongUseCase {
    const char* name;
    std::vector<std::string> args;
    std::string err; // the first line kovsim writes, before the synopsis
};

class WrongUse : public testing::TestWithParam<WrongUseCase> {};

TEST_P(WrongUse, ExitsWithTwoAndSaysWhy)
{
    const Outcome run = kovsim(GetParam().args);
    EXPECT_EQ(run.status, kovsim::EXIT_USAGE);
    // The expected text has no newline, so one is added; substr keeps the one that ends the first
    // line.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), GetParam().err + "\n");
    // The leading line break makes sure that the synopsis starts on a line of its own.
    EXPECT_NE(run.err.find("\nusage: kovsim run CONFIG"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Files such as s.json, t.csv and tank.gif are not created by these tests: the options are judged
// before a file is opened, or the messages would be about missing files. /dev/full stands for a
// name without an extension. The cycle period has to be plain digits within the range, so 0 is
// refused as too small and 1e3 is not taken as 1000. In ColumnNameTwice the keys differ and only
// the name x repeats, which is enough to be refused.
INSTANTIATE_TEST_SUITE_P(
    Options, WrongUse,
    testing::Values(
        WrongUseCase{"UnknownPlotFormat", {"run", TANK, "--plot", "tank.gif"},
                     "kovsim: run: option --plot: unknown plot format of 'tank.gif': the file name must end in .png, .svg or .pdf"},
        WrongUseCase{"PlotWithoutExtension", {"compare", TANK, TANK, "--plot", "/dev/full"},
                     "kovsim: compare: option --plot: unknown plot format of '/dev/full': the file name must end in .png, .svg or .pdf"},
        WrongUseCase{"ScenarioAndTrace", {"run", TANK, "--scenario", "s.json", "--trace", "t.csv"},
                     "kovsim: run: give --scenario or --trace, not both"},
        WrongUseCase{"CyclePeriodWithoutTrace", {"run", TANK, "--cycle-ms", "50"},
                     "kovsim: run: option --cycle-ms applies to a --trace run only (a scenario gives its own cyclePeriodMs)"},
        WrongUseCase{"CyclePeriodZero", {"run", TANK, "--trace", "t.csv", "--cycle-ms", "0"},
                     "kovsim: run: option --cycle-ms: expected milliseconds from 1 to 86400000, found '0'"},
        WrongUseCase{"CyclePeriodNoNumber", {"compare", TANK, TANK, "--trace", "t.csv", "--cycle-ms", "1e3"},
                     "kovsim: compare: option --cycle-ms: expected milliseconds from 1 to 86400000, found '1e3'"},
        WrongUseCase{"EmptyColumnKey", {"run", TANK, "--columns", "input.value,,output.value"},
                     "kovsim: run: option --columns: an empty key in 'input.value,,output.value' (write KEY[=NAME],...)"},
        WrongUseCase{"EmptyColumnName", {"run", TANK, "--columns", "input.value="},
                     "kovsim: run: option --columns: an empty name for input.value (write KEY[=NAME],...)"},
        WrongUseCase{"ColumnNameTwice", {"run", TANK, "--columns", "input.value=x,output.value=x"},
                     "kovsim: run: option --columns: the column name x is given twice"},
        WrongUseCase{"CompareWithoutNew", {"compare", TANK}, "kovsim: compare: OLD NEW is missing (the second configuration)"},
        WrongUseCase{"CompareThree", {"compare", TANK, TANK, TANK}, "kovsim: compare: unexpected argument '" + TANK + "' (OLD NEW only)"}),
    [](const testing::TestParamInfo<WrongUseCase>& test) { return std::string(test.param.name); });

TEST(Columns, TheOptionChoosesAndNamesTheTracedVariables)
{
    // The columns appear in the order given here, not in the usual one. A key with = takes the
    // name after it; input.value has none and appears as input.
    const Outcome run = kovsim({"run", TANK, "--columns", "output.value=alarm,input.value,setting.flutter.time=debounce"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // Three lines suffice: the instance, the header and the first row. The debounce shows as 20,
    // the setting's own unit of 100 ms, and not as 2 seconds.
    EXPECT_EQ(firstLines(run.out, 3), "instance tank\n"
                                      "time [s]  alarm  input  debounce\n"
                                      "   0.000      0     50        20\n");
}

TEST(Columns, TheConfigurationChoosesThemForAnyLogic)
{
    // Puts a columns list in front of the instances. The match includes the start of the
    // instances, so the replacement has to write it again at its end. Three things are tried at
    // once: a new name, a unit with the right-hand axis, and a key that the configuration does not
    // bind.
    const std::string config = tankVariant("columns", R"(\n  "instances": \[)",
                                           "\n  \"columns\": [{\"key\": \"counter.intermediate.value\", \"name\": \"mapped\"},"
                                           " {\"key\": \"output.value\", \"name\": \"level\", \"unit\": \"alarm\", \"plot\": \"right\"},"
                                           " {\"key\": \"no.such.key\"}],\n  \"instances\": [");
    const std::string csv = kovtest::testPath("kovsim-run-columns.csv");
    const Outcome run = kovsim({"run", config, "--csv", csv});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    // The unit is part of the heading in the table. A key without a value is not an error and
    // shows as a dash.
    EXPECT_EQ(firstLines(run.out, 3), "instance tank\n"
                                      "time [s]  mapped  level [alarm]  no.such.key\n"
                                      "   0.000      50              0            -\n");
    // In the CSV the heading is the bare name without the unit, and the missing value is an empty
    // field. The three commas at the end of the row belong to it and to the two empty error
    // fields.
    EXPECT_EQ(firstLines(readFile(csv), 2),
              "instance,time_ms,mapped,level,no.such.key,error_class,error_message\ntank,0,50,0,,,\n");
}

// A columns value and the fault it has to give.
struct BrokenColumnsCase {
    const char* name;
    const char* columns;
    // Compared as plain text, so nothing in it is escaped.
    const char* message; // after FILE:
};

class BrokenColumns : public testing::TestWithParam<BrokenColumnsCase> {};

TEST_P(BrokenColumns, AreFaultsOfTheConfiguration)
{
    const std::string text = std::string(R"({"header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
"columns": )") + GetParam().columns + R"(,
"instances": []})";
    try {
        kovsim::parseConfig(kovsim::SourceText("c.json", text));
        // Reached only if parseConfig accepts the text. FAIL returns from the test and does not
        // throw, so the handler below cannot hide it.
        FAIL();
    } catch (const kovsim::FileError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("c.json:") + GetParam().message);
    }
}

// In NameTwice the first column gives no name and so takes its key, a, as its name; the second one
// collides with that although the two keys differ. The position is that of the later name, the
// 37th character of the value, hence 11 + 37 = 48. An empty list is refused and does not stand for
// the default columns, which come from leaving the field out.
INSTANTIATE_TEST_SUITE_P(
    Fields, BrokenColumns,
    testing::Values(
        BrokenColumnsCase{"Empty", "[]",
                          "2:12: columns: at least one column is needed (leave \"columns\" out for the logic's default columns)"},
        BrokenColumnsCase{"NoKey", R"([{"name": "x"}])", "2:13: columns[0].key: required field is missing"},
        BrokenColumnsCase{"UnknownAxis", R"([{"key": "a", "plot": "top"}])",
                          "2:34: columns[0].plot: unknown plot axis \"top\" (axes: left, right, none)"},
        BrokenColumnsCase{"NameTwice", R"([{"key": "a"}, {"key": "b", "name": "a"}])",
                          "2:48: columns[1].name: column name \"a\" is already used by an earlier column"},
        BrokenColumnsCase{"CountdownNoBool", R"([{"key": "a", "countdown": 1}])",
                          "2:39: columns[0].countdown: expected true or false, found an integer"}),
    [](const testing::TestParamInfo<BrokenColumnsCase>& test) { return std::string(test.param.name); });

TEST(Columns, AnotherLogicShowsEveryKeyItsInstanceBindsByDefault)
{
    // A logic of another type, with no columns field. Its keys are bound in three places: a global
    // variable, a variable of the instance and an imported host variable.
    const kovsim::ConfigFile config = kovsim::parseConfig(kovsim::SourceText("c.json", R"({
  "header": {"type": "Threshold", "version": "1.0", "name": "T"},
  "hostVariables": {"x": {"type": "T_INT"}},
  "global": {"variables": {"shared.limit": {"name": "T.limit", "type": "T_INT"}}},
  "instances": [{"name": "a", "section": {
    "variables": {"output.state": {"name": "T.a.out", "type": "T_INT"}},
    "importVariables": {"input.value": {"name": "x"}}}}]})"));
    std::vector<std::string> keys;
    for (const kovsim::TraceColumn& column : kovsim::columnsOf(config, config.instances[0])) {
        // Key and name are joined, so that one comparison covers both.
        keys.push_back(column.key + "=" + column.name);
    }
    // The global key is included with the instance's own. The order is not that of the text, where
    // shared.limit comes first and input.value last. The names are the keys themselves, not the
    // variable names such as T.limit.
    EXPECT_EQ(keys, (std::vector<std::string>{"input.value=input.value", "output.state=output.state",
                                              "shared.limit=shared.limit"}));
}

} // namespace
