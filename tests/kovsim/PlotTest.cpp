// These run the real gnuplot (Debian's gnuplot-nox, installed by scripts/setup).
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestDirectory.hpp"
#include "UnderValgrind.hpp"
#include <unistd.h>

#include "kovsim/CycleRecord.hpp"
#include "kovsim/Plot.hpp"

namespace {

using kovsim::CycleRecord;
using kovsim::InstanceTrace;
using kovsim::PlotError;

// Builds 21 cycles, from 0 to 2000 ms in steps of 100. The input counts from 0 to 20, the filtered
// value steps at 1000 ms and the output at 1500 ms, so the three plotted columns each change
// within the run.
InstanceTrace rampTrace(const std::string& name)
{
    InstanceTrace trace;
    trace.instance = name;
    trace.columns = kovsim::zorvikColumns();
    for (long long t = 0; t <= 2000; t += 100) {
        CycleRecord r;
        r.timeMs = t;
        const std::string filtered = t < 1000 ? "0" : "0x0A";
        // Values go by position in the columns: 0 is the input, 1 the filtered value and 4 the
        // output; 2 and 3 are not plotted. The hexadecimal text makes the plot depend on the
        // conversion to decimal.
        r.values = {std::to_string(t / 100), filtered, std::string("0"), filtered, std::string(t < 1500 ? "1" : "2")};
        trace.cycles.push_back(r);
    }
    return trace;
}

// Checks the eight signature bytes alone, not the picture that follows them.
bool isPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    // A file that is missing or shorter than eight bytes fails the read and gives false. The
    // length is passed because the buffer has no terminating zero.
    return in && std::string(signature, 8) == "\x89PNG\r\n\x1a\n";
}

// Tests that need png() use TEST_F with this fixture. GoogleTest does not let a plain TEST share a
// fixture's suite name, so the tests without it go under PlotData.
class Plot : public testing::Test {
protected:
    std::string png(const std::string& name) { return kovtest::testPath("kovsim-plot-" + name + ".png"); }
};

TEST_F(Plot, RendersAPanelPerInstanceWhateverTheNamesHold)
{
    // The path holds blanks and both kinds of quotes. The file is removed first, so a picture left
    // by an earlier run cannot pass for this one.
    const std::string path = png("two panels ' \"quoted\"");
    ::unlink(path.c_str());
    // The second name starts like an option and contains a line break.
    kovsim::writePlot({rampTrace("tank_1 'north'"), rampTrace("-t\nx")}, path);
    EXPECT_TRUE(isPng(path));
}

TEST_F(Plot, RendersInstancesWithoutNumbersOrCyclesAndNoInstanceAtAll)
{
    InstanceTrace texts = rampTrace("texts");
    // Takes the numbers out of the three plotted columns; columns 2 and 3 keep theirs, since they
    // are not drawn.
    for (CycleRecord& r : texts.cycles) {
        r.values[0] = "abc";
        r.values[1].reset();
        r.values[4] = "";
    }
    const std::string path = png("empty");
    kovsim::writePlot({texts, InstanceTrace{"idle", kovsim::zorvikColumns(), {}}}, path);
    EXPECT_TRUE(isPng(path));
    ::unlink(path.c_str());
    // The picture of the call before is gone by now, so the next check passes only if a plot of no
    // instances writes a file too.
    kovsim::writePlot(std::vector<InstanceTrace>(), path);
    EXPECT_TRUE(isPng(path));
}

TEST_F(Plot, MissingGnuplotIsNamed)
{
    if (kovtest::underValgrind()) {
        GTEST_SKIP() << "valgrind runs the child of posix_spawn as a plain fork: a program that cannot be started "
                        "shows as a child that exits, not as the spawn's own error";
    }
    kovsim::PlotOptions options;
    options.gnuplot = "/nonexistent/gnuplot";
    try {
        kovsim::writePlot({rampTrace("t")}, png("never"), options);
        // Reached only when writePlot returns without throwing.
        FAIL();
    } catch (const PlotError& e) {
        EXPECT_EQ(std::string(e.what()), "gnuplot was not found (looked for /nonexistent/gnuplot); install Debian's "
                                         "gnuplot-nox (scripts/setup does) to get plots");
    }
}

TEST_F(Plot, GnuplotFailureCarriesWhatGnuplotSaid)
{
    const std::string fake = kovtest::testPath("kovsim-failing-gnuplot");
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(fake) << "#!/bin/sh\necho 'cannot open file' >&2\nexit 3\n";
    ::chmod(fake.c_str(), 0755);
    kovsim::PlotOptions options;
    options.gnuplot = fake;
    try {
        kovsim::writePlot(std::vector<InstanceTrace>{rampTrace("t")}, png("failing"), options);
        FAIL();
    } catch (const PlotError& e) {
        const std::string what = e.what();
        // The text has no line break at its end, although echo wrote one.
        EXPECT_EQ(what, "gnuplot failed (exit status 3):\ncannot open file");
        EXPECT_NE(what.find("cannot open file"), std::string::npos) << what;
    }
}

TEST(PlotData, WritesIntegersInDecimalAndAnythingElseAsMissing)
{
    InstanceTrace trace;
    trace.instance = "t";
    trace.columns = kovsim::zorvikColumns();
    CycleRecord r;
    r.timeMs = 1500;
    r.values = {std::string("+7"), std::string("0xff"), std::nullopt, std::nullopt, std::string("1.5")};
    trace.cycles = {r};
    // The same trace twice gives blocks 0 and 1; the two blank lines between them are what gnuplot
    // takes as the border between data sets. 1500 ms becomes 1.500, +7 becomes 7 and 0xff becomes
    // 255, while 1.5 is no integer and becomes a question mark.
    EXPECT_EQ(kovsim::plotData(std::vector<InstanceTrace>{trace, trace}),
              "# 0: time_s input filtered output_(right_axis)\n"
              "1.500 7 255 ?\n"
              "\n\n"
              "# 1: time_s input filtered output_(right_axis)\n"
              "1.500 7 255 ?\n");
}

// A trace of absolute times: the time axis is the wall-clock time in the
// trace's offset, the data's x the local time as seconds since 1970.
TEST(PlotData, ATraceOfAbsoluteTimesHasAWallClockAxis)
{
    InstanceTrace trace;
    trace.instance = "t";
    trace.columns = kovsim::zorvikColumns();
    CycleRecord r;
    r.timeMs = 1500;
    // Only the input has a value; the columns past the end of the list count as missing.
    r.values = {std::string("7")};
    trace.cycles = {r};
    std::vector<kovsim::PlotPanel> panels = kovsim::tracePanels(std::vector<InstanceTrace>{trace});
    ASSERT_EQ(panels.size(), 1u);
    panels[0].wallClock = kovsim::WallClock{1797494400000, 60, true}; // 2026-12-17T09:00:00+01:00
    // Skips the heading line and compares the 18 characters after it: 1797494400 s, plus 3600 for
    // the offset of 60 minutes, plus 1.5 for the cycle, is 1797498001.500.
    EXPECT_EQ(kovsim::plotData(panels).substr(kovsim::plotData(panels).find('\n') + 1, 18), "1797498001.500 7 ?");
    const std::string script = kovsim::plotScript(panels, kovsim::PlotFormat::PNG);
    EXPECT_NE(script.find("set xdata time\nset timefmt '%s'\nset format x '%H:%M:%S'\nset xlabel 'time "
                          "(UTC+01:00)'\n"),
              std::string::npos)
        << script;
    // Without a wall clock the same panel goes back to an axis of plain run time.
    panels[0].wallClock.reset();
    EXPECT_EQ(kovsim::plotScript(panels, kovsim::PlotFormat::PNG).find("xdata"), std::string::npos);
}

} // namespace
