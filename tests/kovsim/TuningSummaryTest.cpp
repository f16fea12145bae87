// The tuning figures of an output, from a run's cycles.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/TuningSummary.hpp"

namespace {

using kovsim::OutputSummary;
using kovsim::TuningSummaryBuilder;

struct Cycle {
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool failed = false;
    bool manual = false;
};

// Cycles of 100 ms from time 0.
OutputSummary summaryOf(const std::vector<Cycle>& cycles)
{
    TuningSummaryBuilder builder(100);
    long long t = 0;
    for (const Cycle& c : cycles) {
        builder.add(t, c.input, c.output, c.failed, c.manual);
        t += 100;
    }
    return builder.summary();
}

using TimeAtValue = std::vector<std::pair<std::string, long long>>;

TEST(TuningSummary, CountsSwitchesDwellsAndTimeAtEachValue)
{
    // Output: 0 0 1 1 1 0 2 2 2 2 (switches at 200, 500, 600 ms).
    const OutputSummary s = summaryOf({{"5", "0"}, {"5", "0"}, {"9", "1"}, {"9", "1"}, {"9", "1"},
                                       {"3", "0"}, {"7", "2"}, {"7", "2"}, {"7", "2"}, {"7", "2"}});
    EXPECT_EQ(s.switches, 3u);
    // Whole dwells: 1 from 200 to 500 ms, 0 from 500 to 600 ms.
    EXPECT_EQ(s.dwells, 2u);
    EXPECT_EQ(s.shortestDwellMs, 100);
    EXPECT_EQ(s.medianDwellMs, 100); // the lower middle one
    EXPECT_EQ(s.timeAtValueMs, (TimeAtValue{{"0", 300}, {"1", 300}, {"2", 400}}));
    // Each input change is answered by the switch in the same cycle.
    EXPECT_EQ(s.delays, 3u);
    EXPECT_EQ(s.shortestDelayMs, 0);
    EXPECT_EQ(s.longestDelayMs, 0);
    EXPECT_EQ(s.failedCycles, 0u);
    EXPECT_EQ(s.manualMs, 0);
}

TEST(TuningSummary, ADelayRunsFromTheLatestInputChangeToTheSwitchItCauses)
{
    // A debounce: the input flutters 1 2 1 2 and then holds 2; the output
    // follows 300 ms after the last change. A later switch without an input
    // change (a setting changed) has no delay.
    const OutputSummary s = summaryOf({{"1", "a"}, {"2", "a"}, {"1", "a"}, {"2", "a"}, {"2", "a"}, {"2", "a"},
                                       {"2", "b"}, {"2", "b"}, {"2", "c"}, {"2", "c"}});
    EXPECT_EQ(s.switches, 2u);
    EXPECT_EQ(s.delays, 1u);
    EXPECT_EQ(s.shortestDelayMs, 300);
    EXPECT_EQ(s.medianDelayMs, 300);
    EXPECT_EQ(s.longestDelayMs, 300);
    EXPECT_EQ(s.dwells, 1u);
    EXPECT_EQ(s.medianDwellMs, 200);
}

TEST(TuningSummary, CountsFailedCyclesManualTimeAndCyclesWithoutAValue)
{
    const OutputSummary s = summaryOf({{"1", "10", false, false},
                                       {"1", std::nullopt, true, false},
                                       {"1", "-2", false, true},
                                       {"1", "-2", false, true},
                                       {"1", "x", false, true}});
    EXPECT_EQ(s.failedCycles, 1u);
    EXPECT_EQ(s.manualMs, 300); // the last cycle counts one period
    EXPECT_EQ(s.switches, 3u);
    // Numbers in numeric order, then texts.
    EXPECT_EQ(s.timeAtValueMs, (TimeAtValue{{"-2", 200}, {"10", 100}, {"", 100}, {"x", 100}}));
}

TEST(TuningSummary, ARunWithoutASwitchHasNoDwellNorDelay)
{
    const OutputSummary none = summaryOf({});
    EXPECT_EQ(none.switches, 0u);
    EXPECT_TRUE(none.timeAtValueMs.empty());
    const OutputSummary steady = summaryOf({{"1", "4"}, {"2", "4"}, {"3", "4"}});
    EXPECT_EQ(steady.switches, 0u);
    EXPECT_EQ(steady.dwells, 0u);
    EXPECT_FALSE(steady.shortestDwellMs);
    EXPECT_FALSE(steady.medianDwellMs);
    EXPECT_EQ(steady.delays, 0u);
    EXPECT_FALSE(steady.medianDelayMs);
    EXPECT_EQ(steady.timeAtValueMs, (TimeAtValue{{"4", 300}}));
}

TEST(TuningSummary, TheMedianDwellIsExactOverManyDwellsOfFewLengths)
{
    TuningSummaryBuilder builder(100);
    long long t = 0;
    int value = 0;
    // 1,000 dwells: 700 of 1 cycle, 300 of 5 cycles.
    for (int d = 0; d <= 1000; ++d) {
        const int length = d < 700 ? 1 : 5;
        for (int k = 0; k < length; ++k) {
            builder.add(t, std::string("in"), std::to_string(value), false, false);
            t += 100;
        }
        ++value;
    }
    const OutputSummary s = builder.summary();
    EXPECT_EQ(s.switches, 1000u);
    EXPECT_EQ(s.dwells, 999u);
    EXPECT_EQ(s.shortestDwellMs, 100);
    EXPECT_EQ(s.medianDwellMs, 100);
}

} // namespace
