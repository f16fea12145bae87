#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kovsim/WallClock.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovsim {

// The plot could not be made: gnuplot is missing or failed, its output is not
// a complete image, or the file cannot be written. The message says why.
class PlotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PlotFormat { PNG, SVG, PDF };

// The format a plot file's extension names: .png, .svg or .pdf, in any case;
// nullopt for any other.
std::optional<PlotFormat> plotFormatOf(const std::string& path);

struct PlotOptions {
    // The gnuplot program, looked up on PATH when it holds no slash.
    std::string gnuplot = "gnuplot";
};

// One line of a panel: the values at the panel's times (texts of integers,
// decimal or 0x hexadecimal; anything else is a gap), drawn as steps.
struct PlotSeries {
    std::string title;
    TraceColumn::Axis axis = TraceColumn::Axis::LEFT; // NONE is not drawn
    std::string style;                                // gnuplot's "lw 2 dt 2 lc rgb '#1f77b4'"
    std::vector<std::optional<std::string>> values;
    // An alert, 1 while active and 0 while not: not a line but a span shaded
    // over the panel's height from each point where it is 1 to the next
    // point; `style` is then its colour ("#d62728").
    bool event = false;
    // The part of the panel's height an alert's spans cover: all of it, or,
    // where a comparison draws the two sides of an alert apart, the upper
    // half (the old side, shaded) or the lower half (the new side, hatched).
    enum class Band { WHOLE, UPPER, LOWER };
    Band band = Band::WHOLE;
};

struct PlotPanel {
    std::string title;
    std::vector<long long> timesMs;
    std::vector<PlotSeries> series;
    // The left axis' values MIN:MAX, a sentinel such as a dropout to -32768
    // drawn beyond it; none: as far as the values go.
    std::optional<std::pair<long long, long long>> range;
    // A trace of absolute times: the time axis shows the wall-clock time in
    // the trace's offset instead of seconds from the start.
    std::optional<WallClock> wallClock;
};

// What part of a run a plot shows: the cycles from..to (run times,
// inclusive) and the left axis' value range; none: all of it.
struct PlotWindow {
    std::optional<long long> fromMs;
    std::optional<long long> toMs;
    std::optional<std::pair<long long, long long>> range;

    bool holds(long long timeMs) const { return (!fromMs || timeMs >= *fromMs) && (!toMs || timeMs <= *toMs); }
    // The cycles of a run of `cycles` cycles of `periodMs` that the window holds.
    std::uint64_t points(std::uint64_t cycles, long long periodMs) const;
};

// The panels of a plot gathered point by point as a run goes, bounded
// whatever the run's length. A panel of up to EXACT_POINTS points keeps each
// one; a longer one is reduced to WIDTH stretches of points, one per plotted
// pixel column, each kept as two points: the minimum and the maximum of every
// series over the stretch (in the order they came), at the stretch's first
// and last time. So no spike is lost, and gnuplot draws a few thousand points,
// not millions.
class PlotData {
public:
    static constexpr std::uint64_t EXACT_POINTS = 4000;
    static constexpr std::uint64_t WIDTH = 1000;

    // A panel that will get `points` points; returns its number.
    std::size_t addPanel(PlotPanel panel, std::uint64_t points);

    // One point of a panel: its time, then each series' value (the text of
    // an integer, decimal or 0x hexadecimal; anything else is a gap) in the
    // order of the panel's series.
    void point(std::size_t panel, long long timeMs);
    void value(const std::optional<std::string>& text);

    // The panels with their points; a reduced panel's values are decimal
    // texts or "?".
    std::vector<PlotPanel>& panels();

private:
    struct Extreme {
        bool present = false;
        long double number = 0;
        std::string text;
        std::uint64_t order = 0; // of the point it came from
    };
    struct Stretch {
        std::uint64_t index = 0; // of the stretch
        bool open = false;
        long long firstMs = 0;
        long long lastMs = 0;
        std::vector<Extreme> low;
        std::vector<Extreme> high;
    };
    struct Panel {
        std::uint64_t points = 0; // expected
        std::uint64_t seen = 0;
        bool reduced = false;
        Stretch stretch;
    };

    void close(std::size_t panel);

    std::vector<PlotPanel> panels_;
    std::vector<Panel> state_;
    std::size_t current_ = 0;
    std::size_t series_ = 0; // the next value's series
};

// A panel per instance with the columns that have an axis: the left axis for
// the input and the filtered value, the right one for the output (a mapped
// number of another scale); and its alerts, shaded while active.
std::vector<PlotPanel> tracePanels(const std::vector<InstanceTrace>& traces);

// The same panels for a run as it goes: a panel per instance of the layout,
// its points added cycle by cycle within the window, a trace's recorded
// columns drawn beside the columns they record (the value of the latest line
// held until the next).
class PlotWriter : public RunSink {
public:
    explicit PlotWriter(PlotWindow window = PlotWindow()) : window_(window) {}
    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void checked(const CheckResult& result) override;
    void end(const RunTotals& totals) override;

    std::vector<PlotPanel>& panels() { return data_.panels(); }

private:
    void flush();

    PlotWindow window_;
    PlotData data_;
    std::vector<std::vector<std::size_t>> columns_; // per instance, the column of each series
    std::vector<std::vector<bool>> alerts_;         // per instance, whether each series is an alert
    // Per instance the values of the last cycle, the columns' then the
    // recorded ones', added once its checks are in.
    std::vector<std::vector<std::optional<std::string>>> pending_;
    std::vector<std::pair<std::size_t, std::size_t>> recorded_; // per expectation: instance, slot; npos: none
    bool havePending_ = false;
    long long pendingMs_ = 0;
};

// The style of the index-th series drawn on `axis`.
std::string seriesStyle(TraceColumn::Axis axis, std::size_t index);

// The colour of an instance's index-th alert ("#d62728").
std::string alertStyle(std::size_t index);

// An alert's state as its series holds it: "1" active, "0" inactive, none
// where the cycle has no value.
const std::optional<std::string>& alertPlotValue(const std::optional<std::string>& text);

// Renders the panels into `path` in the format of its extension with gnuplot,
// whole or not at all: gnuplot writes a temporary file beside the target, which
// replaces it only once gnuplot succeeded and the image is complete (PNG: the
// IEND chunk at its end, SVG: the closing tag, PDF: %%EOF). gnuplot runs as a
// child process (no shell) on a generated script; the paths reach it as
// arguments, never as script text. Throws PlotError; the previous file then
// stays as it was.
void writePlot(const std::vector<PlotPanel>& panels, const std::string& path,
               const PlotOptions& options = PlotOptions());
void writePlot(const std::vector<InstanceTrace>& traces, const std::string& path,
               const PlotOptions& options = PlotOptions());

// What is wrong with the image file at `path` for `format`, or "" when it is complete.
std::string imageProblem(const std::string& path, PlotFormat format);

// The script and data that writePlot hands to gnuplot, which reads the output
// path as ARG1 and the data file as ARG2.
std::string plotScript(const std::vector<PlotPanel>& panels, PlotFormat format = PlotFormat::PNG);
std::string plotData(const std::vector<PlotPanel>& panels);
std::string plotData(const std::vector<InstanceTrace>& traces);

} // namespace kovsim
