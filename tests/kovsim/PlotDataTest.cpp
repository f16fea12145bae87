// The points of a long run's plot: a few thousand whatever the run's length,
// and no spike lost.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/Plot.hpp"

namespace {

using kovsim::PlotData;
using kovsim::PlotPanel;
using kovsim::PlotSeries;

PlotPanel panelOf(std::size_t series)
{
    PlotPanel panel;
    panel.title = "p";
    panel.series.resize(series);
    return panel;
}

// A level of 50 with a spike up at `up` and one down at `down`, a gap from
// `gapFrom` on; a second series that is never a number.
std::vector<PlotPanel> plotted(std::uint64_t points, std::uint64_t up, std::uint64_t down, std::uint64_t gapFrom)
{
    PlotData data;
    data.addPanel(panelOf(2), points);
    for (std::uint64_t i = 0; i < points; ++i) {
        data.point(0, static_cast<long long>(i) * 100);
        const std::string level = i == up ? "0x3E8" : i == down ? "-1000" : "50";
        data.value(i >= gapFrom ? std::nullopt : std::optional<std::string>(level));
        data.value(std::string("text"));
    }
    return data.panels();
}

TEST(PlotData, APanelOfFewPointsKeepsEachAsItWas)
{
    const std::vector<PlotPanel> panels = plotted(PlotData::EXACT_POINTS, 7, 9, 3000);
    ASSERT_EQ(panels[0].timesMs.size(), PlotData::EXACT_POINTS);
    EXPECT_EQ(panels[0].series[0].values[7], std::string("0x3E8")); // as written: the data file converts it
    EXPECT_EQ(panels[0].series[0].values[3000], std::nullopt);
    EXPECT_EQ(panels[0].series[1].values[0], std::string("text"));
}

TEST(PlotData, ALongPanelKeepsEachStretchsExtremesInTheirOrder)
{
    const std::uint64_t points = 1000000;
    const std::vector<PlotPanel> panels = plotted(points, 123456, 123460, 900000);
    const PlotPanel& panel = panels[0];
    ASSERT_EQ(panel.timesMs.size(), 2 * PlotData::WIDTH);
    EXPECT_EQ(panel.timesMs.front(), 0);
    EXPECT_EQ(panel.timesMs.back(), static_cast<long long>(points - 1) * 100);
    EXPECT_TRUE(std::is_sorted(panel.timesMs.begin(), panel.timesMs.end()));
    const std::vector<std::optional<std::string>>& level = panel.series[0].values;
    ASSERT_EQ(level.size(), panel.timesMs.size());
    // Both spikes, in the stretch of 1000 points that holds them: the one up first.
    const std::size_t stretch = 2 * (123456 / (points / PlotData::WIDTH));
    EXPECT_EQ(level[stretch], std::string("1000"));
    EXPECT_EQ(level[stretch + 1], std::string("-1000"));
    EXPECT_EQ(panel.timesMs[stretch], 123000 * 100);
    EXPECT_EQ(panel.timesMs[stretch + 1], 123999 * 100);
    EXPECT_EQ(level[0], std::string("50"));
    EXPECT_EQ(level[1], std::string("50"));
    // The gap stays a gap; a series of no numbers has no points.
    EXPECT_EQ(level.back(), std::nullopt);
    EXPECT_TRUE(std::all_of(panel.series[1].values.begin(), panel.series[1].values.end(),
                            [](const std::optional<std::string>& v) { return !v; }));
}

} // namespace
