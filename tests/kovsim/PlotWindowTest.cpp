// The part of a run a plot shows (--from, --to, --range) and the recorded
// columns it draws beside the columns they record.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KovsimRun.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/RunSink.hpp"

namespace {

using kovsim::PlotWindow;

// Cycle i lies at i times the period, so a run of 601 cycles at 100 ms ends at 60000 ms. The count
// takes the start up to the next cycle and the end down to the last one at or before it.
TEST(PlotWindow, HoldsTheCyclesFromItsStartToItsEndInclusive)
{
    struct Case {
        std::optional<long long> from;
        std::optional<long long> to;
        std::uint64_t cycles;
        long long period;
        std::uint64_t points;
    };
    // From 1050 the first cycle is 11, at 1100 ms, and 11 to 20 make 10 points. From 59000 the
    // cycles 590 to 600 make 11. In the last case the end lies past the last cycle, at 604800000
    // ms, and is also too large for 32 bits, so the count stops at the number of cycles.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 601, 100, 601}, // the whole run
        {1000, 2000, 601, 100, 11},                  // both ends are cycles
        {1050, 2000, 601, 100, 10},                  // a start between two cycles
        {std::nullopt, 0, 601, 100, 1},
        {59000, std::nullopt, 601, 100, 11},
        {70000, std::nullopt, 601, 100, 0},          // after the run
        {0, 6048000000, 6048001, 100, 6048001},      // beyond its end
    };
    for (const Case& c : cases) {
        PlotWindow window;
        window.fromMs = c.from;
        window.toMs = c.to;
        // The -1 stands for an open end in the failure message only.
        EXPECT_EQ(window.points(c.cycles, c.period), c.points) << c.from.value_or(-1) << ".." << c.to.value_or(-1);
    }
}

// Thirty cycles of one instance whose output a trace records, plotted from 1 s to 2 s.
TEST(PlotWriter, DrawsTheWindowAndTheRecordedColumnHeldUntilItsNextLine)
{
    PlotWindow window;
    window.fromMs = 1000;
    window.toMs = 2000;
    // Fixes the scale of the left axis, apart from the window of time.
    window.range = std::make_pair(0LL, 70LL);
    kovsim::PlotWriter writer(window);
    kovsim::RunLayout layout;
    layout.trace = true;
    layout.cycles = 30;
    layout.instances = {{"tank", kovsim::zorvikColumns()}};
    kovsim::ExpectationLayout recorded;
    recorded.variable = "tank.output";
    // Both are indexes: the instance within layout.instances, the column within that instance's
    // columns.
    recorded.recordsInstance = 0;
    recorded.recordsColumn = 4; // output
    layout.expectations = {recorded};
    writer.begin(layout);
    std::vector<kovsim::CycleRecord> records(1);
    kovsim::CycleView view;
    // The view points at the one record, which the loop refills before each call of cycle().
    view.records = &records;
    const kovsim::Origin origin{};
    const std::string variable = "tank.output";
    for (std::uint64_t c = 0; c < 30; ++c) {
        view.index = c;
        view.timeMs = static_cast<long long>(c) * 100;
        // The input equals the cycle's index, which shows where the window starts. The output is
        // 0, 1 or 2 and so cannot be mistaken for the recorded 9.
        records[0].values = {std::to_string(c), "5", "0", "5", std::to_string(c / 10)};
        writer.cycle(view);
        if (c % 5 == 0) { // a line every half second, recording 9
            // This string ends with the block, while its value is drawn for the four cycles that
            // follow; the writer cannot count on the pointer after checked() returns.
            const std::string expected = "9";
            kovsim::CheckResult result;
            result.origin = &origin;
            result.timeMs = view.timeMs;
            result.variable = &variable;
            result.expected = &expected;
            writer.checked(result);
        }
    }
    writer.end(kovsim::RunTotals());
    const std::vector<kovsim::PlotPanel>& panels = writer.panels();
    ASSERT_EQ(panels.size(), 1u);
    const kovsim::PlotPanel& panel = panels[0];
    // Cycles 10 to 20, both ends included.
    ASSERT_EQ(panel.timesMs.size(), 11u);
    EXPECT_EQ(panel.timesMs.front(), 1000);
    EXPECT_EQ(panel.timesMs.back(), 2000);
    ASSERT_EQ(panel.series.size(), 4u); // input, filtered, output and the recorded output
    EXPECT_EQ(panel.series[3].title, "output recorded (right axis)");
    // Within the window only cycles 10, 15 and 20 have a recorded line; the other eight points
    // hold the value of the line before.
    EXPECT_EQ(panel.series[3].values, std::vector<std::optional<std::string>>(11, std::string("9")));
    EXPECT_EQ(panel.series[0].values.front(), "10");
    const std::string script = kovsim::plotScript(panels);
    EXPECT_NE(script.find("set yrange [0:70]\nplot "), std::string::npos) << script;
    // The window is given in milliseconds, the axis in seconds.
    EXPECT_NE(script.find("set xrange [1.000:2.000]\n"), std::string::npos) << script;
}

// Runs the command with each faulty set of options and expects exit status 2 and a message that
// names the option at fault.
TEST(PlotOptions, AWrongWindowOrRangeIsAWrongCommandLine)
{
    const std::string config = std::string(KOVSIM_EXAMPLES_DIR) + "/tank-level.json";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--from", "10"}, "kovsim: run: option --from applies to --plot only\n"},
        {{"--plot", "p.png", "--range", "5:1"},
         "kovsim: run: option --range: expected MIN:MAX, whole numbers with MIN below MAX, found '5:1'\n"},
        {{"--plot", "p.png", "--range", "0..70"},
         "kovsim: run: option --range: expected MIN:MAX, whole numbers with MIN below MAX, found '0..70'\n"},
        {{"--plot", "p.png", "--from", "2026-12-17T08:00:00Z"},
         "kovsim: run: option --from: expected milliseconds from the start, found '2026-12-17T08:00:00Z'\n"},
        {{"--plot", "p.png", "--from", "2000", "--to", "1000"}, "kovsim: run: option --to: 1000 is before --from 2000\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", config};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const kovsimtest::Outcome run = kovsimtest::kovsim(args);
        EXPECT_EQ(run.status, 2);
        // Compares the first line of the error output with its line break. If there is none, npos
        // + 1 wraps to 0 and the empty text fails the comparison.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
    }
}

} // namespace
