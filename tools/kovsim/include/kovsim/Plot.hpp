#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovsim/CycleRecord.hpp"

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
};

struct PlotPanel {
    std::string title;
    std::vector<long long> timesMs;
    std::vector<PlotSeries> series;
};

// A panel per instance with the columns that have an axis: the left axis for
// the input and the filtered value, the right one for the output (a mapped
// number of another scale).
std::vector<PlotPanel> tracePanels(const std::vector<InstanceTrace>& traces);

// The style of the index-th series drawn on `axis`.
std::string seriesStyle(TraceColumn::Axis axis, std::size_t index);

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
