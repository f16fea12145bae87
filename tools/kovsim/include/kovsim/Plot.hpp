#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "kovsim/CycleRecord.hpp"

namespace kovsim {

// The plot could not be made: gnuplot is missing or failed. The message says why.
class PlotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlotOptions {
    // The gnuplot program, looked up on PATH when it holds no slash.
    std::string gnuplot = "gnuplot";
};

// Renders a PNG at `path` with gnuplot: one panel per instance showing input,
// filtered value and output over time. gnuplot runs as a child process (no
// shell) on a generated script; the paths reach it as arguments, never as
// script text. Throws PlotError.
void writePlot(const std::vector<InstanceTrace>& traces, const std::string& path,
               const PlotOptions& options = PlotOptions());

// The script and data that writePlot hands to gnuplot, which reads the PNG
// path as ARG1 and the data file as ARG2.
std::string plotScript(const std::vector<InstanceTrace>& traces);
std::string plotData(const std::vector<InstanceTrace>& traces);

} // namespace kovsim
