#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kovsim/CycleRecord.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

// Where two runs of the same input (an old and a new configuration) differ,
// per instance of the same name, cycle by cycle.
struct InstanceComparison {
    std::string instance;
    const InstanceTrace* oldTrace = nullptr;
    const InstanceTrace* newTrace = nullptr;
    // The columns both traces have (by name), compared; countdowns are left
    // out when the comparison ignores them.
    std::vector<TraceColumn> columns;
    std::vector<std::size_t> oldColumn; // index into the old trace's columns
    std::vector<std::size_t> newColumn;
    std::vector<bool> columnDiffers; // somewhere in the run
    bool failureDiffers = false;     // somewhere in the run
    std::vector<bool> differs;       // per cycle
    std::size_t differing = 0;
    std::optional<long long> firstMs;
    std::optional<long long> lastMs;
};

struct Comparison {
    std::vector<InstanceComparison> instances; // in the old configuration's order
    std::vector<std::string> onlyOld;          // instances of one configuration only
    std::vector<std::string> onlyNew;

    std::size_t differing() const;
};

// Both lists of traces come from runs of the same scenario, so their cycles
// match one for one. A cycle differs where a compared column or the failure
// differs. `ignoreCountdowns` leaves countdown columns out.
Comparison compareTraces(const std::vector<InstanceTrace>& oldTraces, const std::vector<InstanceTrace>& newTraces,
                         bool ignoreCountdowns);

// A summary line per instance ("instance tank: 37 of 601 cycles differ, first
// at 5.200 s, last at 52.100 s"), then a table of the cycles that differ:
// a column that differs somewhere shows both sides ("output old", "output
// new"), the others one; by default only the first and last cycle of each
// stretch of differing cycles and those whose values change, every differing
// cycle with allRows.
void writeComparisonTable(std::ostream& out, const InstanceComparison& comparison, const TableOptions& options);

// Every cycle of every compared instance: instance,time_ms,differs, then for
// each compared column NAME_old,NAME_new, and error_old,error_new
// ("CLASS: MESSAGE" of a failed cycle).
void writeComparisonCsv(std::ostream& out, const Comparison& comparison);

// A panel per compared instance with both sides of every plotted column that
// differs ("output (old)", "output (new)") and one line for the others.
std::vector<PlotPanel> comparisonPanels(const Comparison& comparison);

} // namespace kovsim
