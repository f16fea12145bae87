// The report as a person sees it: pages of small runs opened in a real
// headless Chromium, which must draw them without an error, show a planted
// single-cycle spike at the coarsest zoom, every cycle's exact value at full
// zoom, and the right switch count. Screenshots are kept in the build tree's
// artefacts directory; nothing compares pixels.
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "UnderValgrind.hpp"
#include "kovsim/HtmlReport.hpp"
#include "kovsim/TuningSummary.hpp"

namespace {

using kovsim::HtmlReport;

// Chromium as KOVSIM_CHROMIUM names it, else the first of the usual names on PATH.
std::optional<std::string> chromium()
{
    // A non-empty KOVSIM_CHROMIUM is returned as it stands, without checking that it can be
    // executed, so a wrong path shows up later as a failed start in run(). An empty value counts
    // as unset and leads on to the PATH search.
    if (const char* set = std::getenv("KOVSIM_CHROMIUM"); set != nullptr && *set != '\0') {
        return std::string(set);
    }
    const char* path = std::getenv("PATH");
    // With PATH unset only /usr/bin is searched. The order of the directories comes before the
    // order of the names: google-chrome in the first directory is taken before chromium in the
    // second.
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// A directory of this test's own in the program's test directory.
class BrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef KOVSIM_BROWSER_TESTS
        // GTEST_SKIP returns from SetUp and gtest then leaves out the test body, so browser_ may
        // stay empty here although open() dereferences it.
        GTEST_SKIP() << "a cross-built test program cannot start the build machine's Chromium";
#endif
        if (kovtest::underValgrind()) {
            GTEST_SKIP() << "Chromium is not run under valgrind";
        }
        browser_ = chromium();
        // A fatal failure in SetUp also keeps the test body from running. This is what lets open()
        // use *browser_ without a check of its own.
        ASSERT_TRUE(browser_) << "no Chromium found: scripts/setup installs Debian's chromium, or set KOVSIM_CHROMIUM";
        // Chromium's profile and the pages, in the program's test directory.
        std::string pattern = kovtest::testPath("browser-XXXXXX");
        // mkdtemp writes the generated name over the six X in place, so it needs the string's own
        // writable buffer, and only afterwards does the pattern hold the real path. A fresh
        // directory for each test keeps its profile, output files and pages apart from those of
        // other tests.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    // What Chromium makes of the page: the DOM once scripts have run, and what it logged.
    struct Page {
        // Standard output of the --dump-dom start: the document serialised after its scripts have
        // changed it, not the HTML file as written. The tests therefore look for text and
        // attributes as Chromium writes them.
        std::string dom;
        std::string log;
    };

    // Loads the page once for its DOM and log and, if a screenshot name is given, a second time
    // for the picture. The fragment is appended to the URL unchanged, so it must bring its own
    // "#"; an empty one opens the page at its initial zoom.
    Page open(const std::string& file, const std::string& fragment, const std::string& screenshot)
    {
        // Two of these flags carry the tests. --enable-logging=stderr sends the page's console
        // messages to standard error, where expectDrawnWithoutError searches for them, and
        // --virtual-time-budget gives scripts up to 20,000 ms of virtual time before the DOM is
        // dumped. The profile directory keeps Chromium away from the user's own profile.
        std::vector<std::string> args = {*browser_, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-sync", "--user-data-dir=" + dir_ + "/profile",
                                         "--enable-logging=stderr", "--v=0", "--virtual-time-budget=20000",
                                         "--window-size=1400,1300", "--hide-scrollbars"};
        if (::geteuid() == 0) {
            args.push_back("--no-sandbox"); // Chromium will not start as root without it
        }
        const std::string url = "file://" + file + fragment;
        Page page;
        // run() takes the arguments by value, so args keeps only the common flags and the
        // screenshot start below can build on them again.
        page.dom = run(args, {"--dump-dom", url}, page.log);
        if (!screenshot.empty()) {
            ::mkdir(KOVSIM_ARTIFACTS_DIR, 0755);
            // The log of the second start is dropped, as callers judge the page by the first. The
            // second must still end with status 0, since run() checks that on each start.
            std::string ignored;
            run(args, {"--screenshot=" + std::string(KOVSIM_ARTIFACTS_DIR) + "/" + screenshot, url}, ignored);
        }
        return page;
    }

    // Starts the program named by args[0] with both lists of arguments, waits for it, and returns
    // its standard output, with its standard error in log. The output goes through files rather
    // than pipes, so a large DOM cannot fill a pipe and block the child while the parent waits.
    // Each start overwrites the same two files, so they are read before returning.
    std::string run(std::vector<std::string> args, const std::vector<std::string>& more, std::string& log)
    {
        args.insert(args.end(), more.begin(), more.end());
        const std::string out = dir_ + "/out";
        const std::string err = dir_ + "/err";
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) {
                // The pointers lead into the strings of args, which must stay unchanged until
                // execv has replaced the process.
                argv.push_back(a.data());
            }
            // execv finds the end of the argument list by this null pointer.
            argv.push_back(nullptr);
            // The streams are redirected in the child only, which leaves the test program's own
            // output alone. A failed redirection ends with 126 and a failed execv, the only case
            // in which it returns, with 127. _exit is used so that the child neither runs the test
            // program's exit handlers nor flushes its copied stdio buffers.
            if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(err.c_str(), "w", stderr) == nullptr) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value; the log is still read after a failure. The message prints the raw wait status,
        // not the exit code: a failed execv, exit code 127, appears as 32512, which is 127 * 256.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Chromium ended with status " << status;
        log = kovsimtest::readFile(err);
        return kovsimtest::readFile(out);
    }

    std::string dir_;
    // Holds a value once SetUp has passed; a test body that runs can rely on it.
    std::optional<std::string> browser_;
};

// The attributes of the chart element of that title.
std::string chartElement(const std::string& dom, const std::string& title)
{
    std::smatch match;
    // The title enters the regular expression unescaped, so it must hold no special characters.
    // The class must be exactly "chart", which leaves out the "chart table-chart" elements. Only
    // the opening tag is returned, or an empty string if there is none, and some tests use that to
    // show that a chart is absent.
    const std::regex pattern("<div class=\"chart\" data-title=\"" + title + "\"[^>]*>");
    return std::regex_search(dom, match, pattern) ? match.str() : std::string();
}

std::string attribute(const std::string& element, const std::string& name)
{
    std::smatch match;
    // The leading space and the "=" make the whole name match: asking for data-alert-high does not
    // find data-alert-high-old. A missing attribute, or an empty element, gives "(none)", which
    // differs from an attribute that is present but empty.
    const std::regex pattern(" " + name + "=\"([^\"]*)\"");
    return std::regex_search(element, match, pattern) ? match[1].str() : std::string("(none)");
}

void expectDrawnWithoutError(const std::string& dom, const std::string& log)
{
    // The text fixes the order of the attributes in the html tag, so the page's marker and its
    // ready flag must stay next to each other. On failure the first 400 characters are enough to
    // show that tag.
    EXPECT_NE(dom.find("<html lang=\"en\" data-kovsim-report=\"1\" data-ready=\"true\""), std::string::npos)
        << dom.substr(0, 400);
    EXPECT_EQ(dom.find("data-errors="), std::string::npos);
    // Chromium tags console messages with CONSOLE in its log, so any message a page's script
    // prints there fails the test, not only errors.
    EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << log;
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
}

TEST_F(BrowserTest, APageShowsASingleCycleSpikeAtTheCoarsestZoomAndExactValuesAtFullZoom)
{
    // 200,000 cycles of a slow ramp 0..99 with one cycle at 5000, and a
    // dropout to -32768 at another.
    const long long cycles = 200000;
    const long long spikeAt = 123457;
    // Lies far from the spike, so the zoomed view below does not contain it and its -32768 cannot
    // become the minimum there.
    const long long dropoutAt = 45678;
    HtmlReport report("spike.json", "a planted spike", 100, std::nullopt);
    // Input and output both name the chart "values", so they are drawn together and the drawn
    // minimum and maximum checked below cover both. The returned index addresses this instance in
    // the later calls.
    const std::size_t tank = report.addInstance("tank", {{"input", "", "values", false},
                                                         {"output", "", "values", false}});
    kovsim::TuningSummaryBuilder summary(100);
    for (long long c = 0; c < cycles; ++c) {
        // Integer division keeps each value for 2000 cycles: cycle 0 gives 0 and cycle 199999
        // gives 99. The output is a tenth of this, again rounded down, and so runs from 0 to 9. It
        // is taken from the ramp and not from the input, so the spike and the dropout do not touch
        // it.
        const long long ramp = c / 2000;
        const long long input = c == spikeAt ? 5000 : c == dropoutAt ? -32768 : ramp;
        const std::string output = std::to_string(ramp / 10);
        report.addCycle(tank, {std::to_string(input), output}, {false, false});
        // The summary gets the same texts as the report, with the time in milliseconds: the cycle
        // number times the 100 ms cycle.
        summary.add(c * 100, std::to_string(input), output, false, false);
    }
    const kovsim::OutputSummary s = summary.summary();
    // The output goes through ten values, 0 to 9, and changes every 20,000 cycles, which makes
    // nine changes; the first value is not counted as one.
    ASSERT_EQ(s.switches, 9u);
    report.setSummary(tank, {{"output", s}});
    const std::string file = dir_ + "/spike.html";
    {
        // The block closes the stream and so flushes the page to disk before Chromium opens it.
        std::ofstream out(file);
        report.write(out);
    }

    const Page whole = open(file, "", "report-spike.png");
    expectDrawnWithoutError(whole.dom, whole.log);
    const std::string values = chartElement(whole.dom, "values");
    EXPECT_EQ(attribute(values, "data-exact"), "false"); // many cycles a column
    // With 200,000 cycles in a window 1400 pixels wide, more than 140 cycles share a pixel column.
    // The single cycle at 5000 survives only if a column keeps its extremes; an average or a
    // sample would lose it.
    EXPECT_EQ(attribute(values, "data-drawn-max"), "5000");
    EXPECT_EQ(attribute(values, "data-drawn-min"), "-32768");
    EXPECT_NE(attribute(values, "data-outlier-marks"), "0"); // the dropout is marked at the edge
    EXPECT_NE(whole.dom.find("<tr data-instance=\"tank\" data-output=\"output\"><td>tank</td><td>output</td>"
                             "<td class=\"switches\">9</td>"),
              std::string::npos);

    // Ten cycles around the spike: each cycle's own value.
    const Page close = open(file, "#from=" + std::to_string((spikeAt - 5) * 100) +
                                      "&to=" + std::to_string((spikeAt + 5) * 100), "report-spike-zoomed.png");
    // The fragment asks for cycles 123452 to 123462, that is 12345200 to 12346200 ms.
    expectDrawnWithoutError(close.dom, close.log);
    const std::string zoomed = chartElement(close.dom, "values");
    EXPECT_EQ(attribute(zoomed, "data-exact"), "true");
    EXPECT_EQ(attribute(zoomed, "data-drawn-max"), "5000");
    // The lowest value in this window belongs to the output, not the input: 123457 / 2000 is 61,
    // and 61 / 10 is 6, while the input around the spike stays at 61.
    EXPECT_EQ(attribute(zoomed, "data-drawn-min"), std::to_string(spikeAt / 2000 / 10));
}

TEST_F(BrowserTest, TextsOfTheRunCannotBreakThePage)
{
    // The start is 08:00:00 UTC on 2026-12-17 in milliseconds since 1970, and the offset of 60
    // minutes makes it 09:00:00 on the page. The event at 2000 ms below is therefore expected at
    // 09:00:02.000.
    HtmlReport report("</script><b>x", "a \"quote\" & <tag>", 100, kovsim::WallClock{1797494400000, 60, true});
    // Quotes and tags stand in the instance's name and in the column's texts as well, because
    // these reach attributes and the embedded data by other ways than an event's text.
    const std::size_t i = report.addInstance("</script>", {{"a\"b", "<u>", "values", false}});
    for (int c = 0; c < 50; ++c) {
        // Cycle 10 has a value that is no number, which the chart must get past without an error.
        // The flags are failed cycle and manual mode, in this order: cycle 20 alone fails, and
        // cycles 31 to 49 form one manual stretch.
        report.addCycle(i, {c == 10 ? std::optional<std::string>("text") : std::to_string(c)}, {c == 20, c > 30});
    }
    report.addEvent(i, 2000, true, "kovbase::LogicException: </script><script>alert(1)</script>");
    const std::string file = dir_ + "/texts.html";
    {
        std::ofstream out(file);
        report.write(out);
    }
    const Page page = open(file, "", "report-texts.png");
    expectDrawnWithoutError(page.dom, page.log);
    // Chromium escapes text nodes when it dumps the DOM. Finding the tags in their escaped form
    // shows that the event's message arrived as text and did not become elements.
    EXPECT_NE(page.dom.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.dom.find("2026-12-17 09:00:02.000"), std::string::npos); // wall-clock time in the trace's offset
    // One manual period shaded, one failed cycle marked.
    EXPECT_NE(page.dom.find("data-manual-mode=\"1\""), std::string::npos);
    // The attribute counts stretches of a flag, not its cycles; the 19 manual cycles above count
    // as 1 in the same way.
    EXPECT_NE(page.dom.find("data-failed-cycle=\"1\""), std::string::npos);
}

// A check's report: the mapping tables, no cycles.
TEST_F(BrowserTest, ACheckShowsEachInstancesTableAsAStepChart)
{
    HtmlReport report("tank.json", "check", 100, std::nullopt);
    const long long least = std::numeric_limits<long long>::min();
    const long long greatest = std::numeric_limits<long long>::max();
    const std::size_t tank = report.addInstance("tank", {{"input", "", "values", false}});
    // The outer rows reach almost to the limits of long long, far beyond what a JavaScript number
    // holds exactly, and the chart must still be drawn without an error. The inputs 80 to 94 have
    // no row; the gap adds no segment, so the count expected below is the four rows.
    report.setTable(tank, {{least + 1, 9, 9}, {10, 24, -1}, {25, 79, 0}, {95, greatest - 1, 9}});
    const std::string file = dir_ + "/check.html";
    {
        std::ofstream out(file);
        report.write(out);
    }
    const Page page = open(file, "", "report-check.png");
    expectDrawnWithoutError(page.dom, page.log);
    EXPECT_NE(page.dom.find("<div class=\"chart table-chart\" data-title=\"mapping table\" data-segments=\"4\">"),
              std::string::npos)
        << page.dom;
    EXPECT_EQ(page.dom.find("data-title=\"values\""), std::string::npos); // no cycles, no chart of them
}

// ---------------------------------------------------------------------------
// Reports of real runs, as kovsim writes them

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;

// The switch count of the summary table's row of that instance and output.
std::string switchesShown(const std::string& dom, const std::string& instance, const std::string& output)
{
    std::smatch match;
    // The names of a comparison, such as "output (old)", hold parentheses that would otherwise
    // form a group, so each one gets a backslash: in the replacement text "$&" is the matched
    // character. No other special character is escaped, and the instance's name is used as it
    // stands. A missing row gives "(no row)", which equals no count and reads clearly in a
    // failure.
    const std::regex pattern("<tr data-instance=\"" + instance + "\" data-output=\"" + std::regex_replace(output, std::regex("[()]"), "\\$&") +
                             "\"><td>[^<]*</td><td>[^<]*</td><td class=\"switches\">([0-9]+)</td>");
    return std::regex_search(dom, match, pattern) ? match[1].str() : std::string("(no row)");
}

// The attributes of an instance's section.
std::string sectionElement(const std::string& dom, const std::string& instance)
{
    std::smatch match;
    // Returns the opening tag only, which carries the counts of the instance's flags, events and
    // expectations as attributes. Without such a section the result is empty, and attribute() then
    // answers "(none)".
    const std::regex pattern("<section class=\"instance\" data-instance=\"" + instance + "\"[^>]*>");
    return std::regex_search(dom, match, pattern) ? match.str() : std::string();
}

TEST_F(BrowserTest, TheReportOfTheTankScenarioShowsItsSwitchesExpectationsAndTable)
{
    const std::string file = dir_ + "/tank.html";
    const kovsimtest::Outcome run = kovsimtest::kovsim({"run", EXAMPLES + "/tank-level.json", "--scenario",
                                                        EXAMPLES + "/tank-level.scenario.json", "--report", file,
                                                        "--format", "json"});
    // Checked before the output is parsed, because a run that failed may have printed no JSON.
    // Status 0 goes together with the six expectations met and none missed on the page.
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    // The count comes from the JSON document of the same run that wrote the page, so the
    // comparison below ties the two outputs to each other, and the fixed 3 ties both to the
    // scenario.
    const std::uint64_t switches = document["instances"][0]["summary"]["output"]["switches"];
    EXPECT_EQ(switches, 3u);

    const Page page = open(file, "", "report-run-tank.png");
    expectDrawnWithoutError(page.dom, page.log);
    EXPECT_EQ(switchesShown(page.dom, "tank", "output"), std::to_string(switches));
    const std::string section = sectionElement(page.dom, "tank");
    EXPECT_EQ(attribute(section, "data-expectations-met"), "6");
    EXPECT_EQ(attribute(section, "data-expectations-missed"), "0");
    EXPECT_EQ(attribute(section, "data-manual-mode"), "0");
    EXPECT_NE(chartElement(page.dom, "remaining time"), ""); // the countdown in a chart of its own
    EXPECT_NE(page.dom.find("<div class=\"chart table-chart\" data-title=\"mapping table\" data-segments=\"7\">"),
              std::string::npos);
}

// A trace of 30,000 lines with ISO times: a single-cycle spike of the input
// that the debounce filters out, a step the output follows, and a recorded
// output with one wrong value.
TEST_F(BrowserTest, TheReportOfATraceShowsASpikeTheRecordedOutputAndItsMismatch)
{
    const long long lines = 30000;
    const long long spikeAt = 21234;
    const long long wrongAt = 5000;
    std::string trace = "time,tank.input,tank.output\n";
    for (long long i = 0; i < lines; ++i) {
        const long long ms = i * 100;
        char time[64];
        // The hour is fixed at 08, which holds because 30,000 lines at 100 ms last 50 minutes.
        // From 36,000 lines on, the minutes would reach 60 and the times would no longer be valid.
        std::snprintf(time, sizeof time, "2026-12-17T08:%02lld:%02lld.%03lld+01:00", ms / 60000, ms / 1000 % 60, ms % 1000);
        // The spike lasts one cycle, 0.1 s, far less than the 2 s debounce, so the output must
        // ignore it. The step to 85 comes at line index 15000, and the recorded output follows at
        // 15021: 20 cycles for the 2 s and one more.
        const long long input = i == spikeAt ? 5000 : i < lines / 2 ? 50 : 85;
        // 85 maps to 1 once the 2 s debounce has let it through.
        const long long output = i == wrongAt ? 7 : i >= lines / 2 + 21 ? 1 : 0;
        trace += std::string(time) + "," + std::to_string(input) + "," + std::to_string(output) + "\n";
    }
    const std::string traceFile = dir_ + "/spike.trace.csv";
    kovsimtest::writeFile(traceFile, trace);
    const std::string file = dir_ + "/trace.html";
    const kovsimtest::Outcome run = kovsimtest::kovsim({"run", EXAMPLES + "/tank-level.json", "--trace", traceFile,
                                                        "--report", file, "--format", "json"});
    // A mismatch with the recorded output makes kovsim end with 1, not 0, although the run itself
    // worked and its report was written.
    ASSERT_EQ(run.status, 1) << run.err; // the one wrong recorded value
    const nlohmann::json document = nlohmann::json::parse(run.out);
    ASSERT_EQ(document["mismatches"].size(), 1u) << run.out.substr(0, 2000);
    const std::uint64_t switches = document["instances"][0]["summary"]["output"]["switches"];
    // Only the change from 0 to 1 after the step. A spike that got through the debounce would add
    // switches, and the wrong recorded 7 does not count, as it is not the simulated output.
    EXPECT_EQ(switches, 1u);

    const Page page = open(file, "", "report-run-trace.png");
    expectDrawnWithoutError(page.dom, page.log);
    const std::string values = chartElement(page.dom, "values");
    EXPECT_EQ(attribute(values, "data-exact"), "false");
    EXPECT_EQ(attribute(values, "data-drawn-max"), "5000"); // the spike, at the coarsest zoom
    EXPECT_EQ(switchesShown(page.dom, "tank", "output"), std::to_string(switches));
    EXPECT_NE(page.dom.find(">output (recorded)<"), std::string::npos);
    EXPECT_EQ(attribute(sectionElement(page.dom, "tank"), "data-events"), "1");
    // Index 5000 at 100 ms a line is 500 s, or 8 minutes 20 seconds after the trace's start at
    // 08:00:00.
    EXPECT_NE(page.dom.find("2026-12-17 08:08:20.000"), std::string::npos); // the mismatch at its wall-clock time
    EXPECT_NE(page.dom.find("</button> " + traceFile + ":5002:34: error: tank.output: at 500.000 s, expected 7, got 0</li>"),
              std::string::npos);
}

TEST_F(BrowserTest, TheReportOfAComparisonOverlaysBothOutputsAndShadesWhereTheyDiffer)
{
    const std::string file = dir_ + "/compare.html";
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"compare", EXAMPLES + "/tank-level.json", EXAMPLES + "/tank-level-1s.json", "--scenario",
                            EXAMPLES + "/tank-level.scenario.json", "--no-countdown", "--report", file, "--format", "json"});
    // Differences between the two runs do not make the comparison fail: the status is 0 although
    // the page below shows four stretches of them.
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json summary = nlohmann::json::parse(run.out)["instances"][0]["summary"];
    const std::uint64_t oldSwitches = summary["old"]["output"]["switches"];
    const std::uint64_t newSwitches = summary["new"]["output"]["switches"];

    const Page page = open(file, "", "report-compare.png");
    expectDrawnWithoutError(page.dom, page.log);
    // A comparison has one summary row for each run's output, told apart by the suffix;
    // switchesShown escapes its parentheses.
    EXPECT_EQ(switchesShown(page.dom, "tank", "output (old)"), std::to_string(oldSwitches));
    EXPECT_EQ(switchesShown(page.dom, "tank", "output (new)"), std::to_string(newSwitches));
    EXPECT_NE(page.dom.find(">output (old)<"), std::string::npos);
    EXPECT_NE(page.dom.find(">output (new)<"), std::string::npos);
    const std::string section = sectionElement(page.dom, "tank");
    EXPECT_EQ(attribute(section, "data-runs-differ"), "4"); // four stretches where the 1 s debounce is earlier
    EXPECT_EQ(attribute(section, "data-events"), "4");
}

TEST_F(BrowserTest, TheReportOfACheckShowsTheTablesAlone)
{
    const std::string file = dir_ + "/check.html";
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"check", EXAMPLES + "/tank-level.json", "--report", file});
    ASSERT_EQ(run.status, 0) << run.err;
    const Page page = open(file, "", "report-check-tank.png");
    expectDrawnWithoutError(page.dom, page.log);
    // The same seven segments as in the report of the scenario run, since both read the same
    // configuration.
    EXPECT_NE(page.dom.find("<div class=\"chart table-chart\" data-title=\"mapping table\" data-segments=\"7\">"),
              std::string::npos);
    EXPECT_EQ(page.dom.find("data-title=\"values\""), std::string::npos);
}

// A run of libAlarm.so: each alert shaded while active and listed where it
// is raised and cleared.
TEST_F(BrowserTest, TheReportOfARunWithAlertsShadesAndListsThem)
{
    const std::string file = dir_ + "/alarms.html";
    const std::string dir = KOVSIM_ALARM_DIR;
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"run", dir + "/alarms.json", "--scenario", dir + "/alarms.scenario.json", "--plugin",
                            KOVSIM_ALARM_PLUGIN, "--report", file});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    const Page page = open(file, "", "report-run-alarms.png");
    expectDrawnWithoutError(page.dom, page.log);
    const std::string tank = sectionElement(page.dom, "tank");
    // Counts stretches in which the alert is active, not its cycles, as data-manual-mode does.
    EXPECT_EQ(attribute(tank, "data-alert-high"), "1"); // one shaded stretch
    EXPECT_EQ(attribute(tank, "data-alert-any"), "1");
    EXPECT_EQ(attribute(tank, "data-events"), "3");
    // The tank's two, and the global alert's, marked on the first instance; the well's own.
    EXPECT_EQ(attribute(tank, "data-expectations-met"), "3");
    EXPECT_EQ(attribute(sectionElement(page.dom, "well"), "data-expectations-met"), "1");
    EXPECT_NE(page.dom.find("mismatches, failed cycles and alerts: 3"), std::string::npos);
    EXPECT_NE(page.dom.find("<li data-kind=\"alert\"><button type=\"button\">1.200 s</button> alert high cleared</li>"),
              std::string::npos);
    EXPECT_EQ(chartElement(page.dom, "alerts"), ""); // no chart of alerts as lines
}

// The legend entries of an instance's flags: "NAME COLOUR SWATCH: TEXT".
std::vector<std::string> flagLegend(const std::string& dom, const std::string& instance)
{
    const std::size_t start = dom.find("<section class=\"instance\" data-instance=\"" + instance + "\"");
    // For the last instance there is no further section and end is npos, the greatest value, so
    // the check "legend > end" below lets its legend through. For the others, a legend beyond end
    // belongs to a later instance, and the result is empty instead of that instance's entries.
    const std::size_t end = dom.find("<section", start + 1);
    const std::size_t legend = dom.find("<div class=\"flag-legend\">", start);
    std::vector<std::string> entries;
    if (start == std::string::npos || legend == std::string::npos || legend > end) {
        return entries;
    }
    // Cutting at the first closing div works as long as the legend holds only spans. The text is
    // kept in a variable because the iterator below refers to it while it runs.
    const std::string text = dom.substr(legend, dom.find("</div>", legend) - legend);
    // The five groups are the flag's name, its colour as data, the swatch's classes, the colour in
    // the swatch's style, and the visible text. Both colours are captured so that the loop can
    // check them against each other.
    const std::regex entry("<span class=\"entry\" data-flag=\"([^\"]*)\" data-colour=\"([^\"]*)\"><span "
                           "class=\"swatch ([^\"]*)\" style=\"--colour: ([^;]*);\"></span>([^<]*)</span>");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), last; it != last; ++it) {
        const std::smatch& m = *it;
        EXPECT_EQ(m[2].str(), m[4].str()) << "the swatch has the flag's colour";
        entries.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str() + ": " + m[5].str());
    }
    return entries;
}

// Each instance names its shades and marks beside their colours: in a run
// each alert's, in a comparison each alert's of either run over its half.
TEST_F(BrowserTest, TheLegendNamesEachShadeBesideItsColourInRunsAndComparisons)
{
    const std::string dir = KOVSIM_ALARM_DIR;
    const std::string run = dir_ + "/alarms-legend.html";
    ASSERT_EQ(kovsimtest::kovsim({"run", dir + "/alarms.json", "--scenario", dir + "/alarms.scenario.json", "--plugin",
                                  KOVSIM_ALARM_PLUGIN, "--report", run})
                  .status,
              0);
    const Page runPage = open(run, "", "report-run-alarms-legend.png");
    expectDrawnWithoutError(runPage.dom, runPage.log);
    const std::vector<std::string> runLegend = {
        "failed cycle rgba(200, 0, 0, 0.8) mark: failed cycle",
        "manual mode rgba(255, 200, 0, 0.15) shade: manual mode",
        "alert high rgba(214, 39, 40, 0.18) shade: alert high",
        "alert any rgba(255, 127, 14, 0.18) shade: alert any",
    };
    // Compared as whole vectors, so the order of the entries counts as well as their texts.
    EXPECT_EQ(flagLegend(runPage.dom, "tank"), runLegend);
    EXPECT_EQ(flagLegend(runPage.dom, "well"), runLegend);

    // The tank's limit raised to 90: only the old run raises its "high".
    std::string limit90 = kovsimtest::readFile(dir + "/alarms.json");
    // The configuration is changed as text, and the result goes into the test's directory, leaving
    // the example untouched. If the pattern stopped matching, both runs would use the limit 80 and
    // the expected difference in "high" below would be missing.
    limit90 = std::regex_replace(limit90, std::regex("\"default\": \"80\""), "\"default\": \"90\"");
    const std::string config = dir_ + "/limit-90.json";
    kovsimtest::writeFile(config, limit90);
    const std::string compare = dir_ + "/alarms-compare.html";
    const kovsimtest::Outcome compared =
        kovsimtest::kovsim({"compare", dir + "/alarms.json", config, "--scenario", dir + "/alarms.scenario.json",
                            "--plugin", KOVSIM_ALARM_PLUGIN, "--report", compare});
    ASSERT_EQ(compared.status, 0) << compared.err;
    const Page comparePage = open(compare, "", "report-compare-alarms.png");
    expectDrawnWithoutError(comparePage.dom, comparePage.log);
    // Old and new share an alert's colour and differ by the half they shade, the old run above and
    // the new one below. "alert high (new)" is expected here although its count below is 0: the
    // legend lists the flags an instance has, not only those that occur.
    EXPECT_EQ(flagLegend(comparePage.dom, "tank"), (std::vector<std::string>{
                                                       "runs differ rgba(160, 0, 200, 0.15) shade: runs differ",
                                                       "failed cycle rgba(200, 0, 0, 0.8) mark: failed cycle",
                                                       "alert high (old) rgba(214, 39, 40, 0.18) shade upper: "
                                                       "alert high (old): upper half",
                                                       "alert high (new) rgba(214, 39, 40, 0.18) shade lower: "
                                                       "alert high (new): lower half",
                                                       "alert any (old) rgba(255, 127, 14, 0.18) shade upper: "
                                                       "alert any (old): upper half",
                                                       "alert any (new) rgba(255, 127, 14, 0.18) shade lower: "
                                                       "alert any (new): lower half",
                                                   }));
    const std::string tank = sectionElement(comparePage.dom, "tank");
    EXPECT_EQ(attribute(tank, "data-alert-high-old"), "1"); // one shaded stretch
    EXPECT_EQ(attribute(tank, "data-alert-high-new"), "0");
    EXPECT_EQ(attribute(tank, "data-alert-any-old"), "1");
    EXPECT_EQ(attribute(tank, "data-alert-any-new"), "1");
    EXPECT_EQ(chartElement(comparePage.dom, "alerts"), ""); // shaded, not drawn as lines
    EXPECT_NE(comparePage.dom.find("<summary>differences between the runs: 1</summary>"), std::string::npos);
}

// Each kind of event has its own place in the list: an alert raised and
// cleared 1,500 times leaves out its own events, not the mismatches and the
// failure that come after them, and the list says what it left out.
TEST_F(BrowserTest, ABusyAlertLeavesTheMismatchesAndFailuresInTheList)
{
    HtmlReport report("busy.json", "a busy alert", 100, std::nullopt);
    std::vector<HtmlReport::FlagLayout> flags = HtmlReport::runFlags();
    // Appended after the flags every run has, failed cycle and manual mode, so it is the third.
    // The three values passed to addCycle below must follow this order.
    flags.push_back(HtmlReport::FlagLayout{"alert high", true, "rgba(214, 39, 40, 0.18)"});
    const std::size_t tank = report.addInstance("tank", {{"input", "", "values", false}}, flags);
    const long long cycles = 3200;
    for (long long c = 0; c < cycles; ++c) {
        // Active in the odd cycles 1 to 2999, which makes 1500 separate stretches of one cycle
        // each.
        const bool active = c < 3000 && c % 2 == 1;
        report.addCycle(tank, {std::to_string(c % 7)}, std::vector<bool>{c == 3100, false, active});
        // Each cycle from 1 to 3000 changes the alert's state and so adds one event: 1500 raised
        // and 1500 cleared. Cycle 3000 must be included, as it clears the alert raised in cycle
        // 2999.
        if (c > 0 && c <= 3000) {
            report.addEvent(tank, c * 100, HtmlReport::EventKind::ALERT, active ? "alert high raised" : "alert high cleared");
        }
    }
    // These three are added after the alert has passed its limit, so they would be lost if all
    // kinds shared one limit. The false and true tell a mismatch from a failure, and 310000 ms is
    // cycle 3100, flagged as failed above.
    report.addEvent(tank, 305000, false, "busy.scenario.json:3:5: error: tank.output: at 305.000 s, expected 1, got 0");
    report.addEvent(tank, 306000, false, "busy.scenario.json:4:5: error: tank.output: at 306.000 s, expected 2, got 0");
    report.addEvent(tank, 310000, true, "kovbase::LogicException: cycle 3100");
    const std::string file = dir_ + "/busy.html";
    {
        std::ofstream out(file);
        report.write(out);
    }
    const std::string html = kovsimtest::readFile(file);
    const std::string metaTag = "<script type=\"application/json\" id=\"kovsim-meta\">";
    const std::size_t start = html.find(metaTag) + metaTag.size();
    // Reads the data embedded in the file itself, which checks what was written apart from what
    // the page's script makes of it. Ending at the first closing script tag relies on the texts
    // inside being escaped.
    const nlohmann::json meta = nlohmann::json::parse(html.substr(start, html.find("</script>", start) - start));
    const nlohmann::json& instance = meta["instances"][0];
    // The limit applies to each kind by itself: 1000 of the 3000 alert events are kept, beside
    // both mismatches and the failure. That leaves the 2000 omitted ones checked below.
    EXPECT_EQ(instance["events"].size(), HtmlReport::MAX_EVENTS + 3);
    EXPECT_EQ(instance["events"].back()["text"], "kovbase::LogicException: cycle 3100");
    EXPECT_EQ(instance["eventsOmitted"], 2000u);
    EXPECT_EQ(instance["eventsOmittedByKind"], nlohmann::json::parse(R"({"alert": 2000})"));

    const Page page = open(file, "", "report-busy-alert.png");
    expectDrawnWithoutError(page.dom, page.log);
    // The count on the page includes what the list leaves out: 1000 alert events kept, 2000
    // omitted and 3 others make 3003.
    EXPECT_EQ(attribute(sectionElement(page.dom, "tank"), "data-events"), "3003");
    EXPECT_NE(page.dom.find("<summary>mismatches, failed cycles and alerts: 3003</summary>"), std::string::npos);
    EXPECT_NE(page.dom.find("</button> busy.scenario.json:4:5: error: tank.output: at 306.000 s, expected 2, got 0</li>"),
              std::string::npos);
    EXPECT_NE(page.dom.find("<li data-kind=\"failure\"><button type=\"button\">310.000 s</button> "
                            "kovbase::LogicException: cycle 3100</li>"),
              std::string::npos);
    EXPECT_NE(page.dom.find("<p class=\"omitted\">left out of this list, which holds the first 1000 of each kind: "
                            "2000 alerts raised or cleared</p>"),
              std::string::npos);
}

// The list of a run whose events of several kinds overflow names each kind's count.
TEST_F(BrowserTest, TheListNamesWhatItLeftOutOfEachKind)
{
    HtmlReport report("full.json", "overflowing events", 100, std::nullopt);
    const std::size_t tank = report.addInstance("tank", {{"input", "", "values", false}});
    // Produces 1002 failures and 1001 mismatches, so the two kinds pass the limit of 1000 by 2 and
    // by 1. The different excesses show that they are counted apart, and also cover both the
    // plural and the singular wording.
    for (long long c = 0; c < 1002; ++c) {
        report.addCycle(tank, {"1"}, {true, false});
        report.addEvent(tank, c * 100, true, "kovbase::LogicException: cycle " + std::to_string(c));
        if (c < 1001) {
            report.addEvent(tank, c * 100, false, "full.scenario.json:3:5: error: at " + std::to_string(c));
        }
    }
    const std::string file = dir_ + "/full.html";
    {
        std::ofstream out(file);
        report.write(out);
    }
    // The empty name skips the second start of Chromium, so this page leaves no screenshot.
    const Page page = open(file, "", "");
    expectDrawnWithoutError(page.dom, page.log);
    // All 2003 events are counted, kept or not. The instance was added without an alert flag, so
    // the heading does not mention alerts, unlike that of the busy report.
    EXPECT_NE(page.dom.find("<summary>mismatches and failed cycles: 2003</summary>"), std::string::npos);
    EXPECT_NE(page.dom.find("<p class=\"omitted\">left out of this list, which holds the first 1000 of each kind: "
                            "1 mismatch, 2 failed cycles</p>"),
              std::string::npos);
}

} // namespace
