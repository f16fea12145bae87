#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kovsim/CompareRun.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/OutputBuffer.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Spool.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

// What kovsim compare writes: a table of the differing cycles per instance,
// a CSV file of every cycle of both runs, a plot of both runs. Each writer is
// a CompareSink fed as the comparison runs.

// The differences of one compared instance so far.
struct DifferenceCount {
    std::uint64_t cycles = 0;
    std::uint64_t differing = 0;
    std::optional<long long> firstMs;
    std::optional<long long> lastMs;
    std::vector<bool> columnDiffers; // somewhere in the run
    bool failureDiffers = false;     // somewhere in the run

    void count(const ComparedCycle& cycle);
};

// The differences of every compared instance, counted as the comparison goes.
class CompareCounter : public CompareSink {
public:
    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    const CompareLayout& layout() const { return layout_; }
    const DifferenceCount& count(std::size_t instance) const { return counts_[instance]; }
    // Over all instances.
    std::uint64_t cycles() const;
    std::uint64_t differing() const;
    std::optional<long long> firstMs() const;
    std::optional<long long> lastMs() const;
    // A cycle differs, or an instance is in one configuration only.
    bool anyDifference() const;

private:
    CompareLayout layout_;
    std::vector<DifferenceCount> counts_;
};

// Per instance, a summary line ("instance tank: 37 of 601 cycles differ,
// first at 5.200 s, last at 52.100 s"), then a table of the cycles that
// differ: a column that differs somewhere shows both sides ("output old",
// "output new"), the others one; by default only the first and last cycle of
// each stretch of differing cycles and those whose values change, every
// differing cycle with allRows. Which columns show both sides is known only
// at the end: the differing cycles wait in a spool.
class CompareTableWriter : public CompareSink {
public:
    explicit CompareTableWriter(const TableOptions& options = TableOptions());
    ~CompareTableWriter() override;

    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    const CompareLayout& layout() const { return layout_; }
    const DifferenceCount& count(std::size_t instance) const { return counts_[instance]; }
    void write(std::size_t instance, std::ostream& out);

private:
    TableOptions options_;
    CompareLayout layout_;
    std::vector<DifferenceCount> counts_;
    std::unique_ptr<Spool> spool_;
    std::string record_;
};

// Every cycle of every compared instance: instance,time_ms,differs, then for
// each compared column NAME_old,NAME_new, and error_old,error_new
// ("CLASS: MESSAGE" of a failed cycle). The first instance's lines go
// straight to the stream, the others' wait in a spool for the end.
class CompareCsvWriter : public CompareSink {
public:
    explicit CompareCsvWriter(std::ostream& out);
    ~CompareCsvWriter() override;

    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;
    void end() override;

    // The errno of the first write the stream refused, or 0.
    int error() const { return out_.error(); }

private:
    OutputBuffer out_;
    CompareLayout layout_;
    std::vector<std::string> fields_;             // per instance, its name as a CSV field
    std::vector<std::vector<int>> columnOfName_; // per instance, per CSV column pair, the compared column or -1
    std::unique_ptr<Spool> spool_;
    std::string line_;
    bool finished_ = false;
};

// A panel per compared instance with both sides of every plotted column that
// differs ("output (old)", "output (new)") and one line for the others; each
// alert shaded while active, both sides apart (the old one over the upper
// half, the new one hatched over the lower half) where they differ.
class ComparePlotWriter : public CompareSink {
public:
    // Only the cycles within `window` are drawn (of cycles of `cyclePeriodMs`).
    explicit ComparePlotWriter(PlotWindow window = PlotWindow(), long long cyclePeriodMs = 100)
        : window_(window), cyclePeriodMs_(cyclePeriodMs)
    {
    }
    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    // After the end.
    std::vector<PlotPanel> panels();

private:
    CompareLayout layout_;
    PlotData data_;
    std::vector<DifferenceCount> counts_;
    std::vector<std::vector<std::size_t>> plotted_; // per instance, the compared columns that have an axis, and alerts
    PlotWindow window_;
    long long cyclePeriodMs_;
};

// Where two runs held in memory differ, per instance of the same name.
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
    std::uint64_t differing = 0;
    std::optional<long long> firstMs;
    std::optional<long long> lastMs;
};

struct Comparison {
    std::vector<InstanceComparison> instances; // in the old configuration's order
    std::vector<std::string> onlyOld;          // instances of one configuration only
    std::vector<std::string> onlyNew;

    std::uint64_t differing() const;
};

// Both lists of traces come from runs of the same scenario, so their cycles
// match one for one. A cycle differs where a compared column or the failure
// differs. `ignoreCountdowns` leaves countdown columns out.
Comparison compareTraces(const std::vector<InstanceTrace>& oldTraces, const std::vector<InstanceTrace>& newTraces,
                         bool ignoreCountdowns);

// The writers above, for a comparison held in memory.
void writeComparisonTable(std::ostream& out, const InstanceComparison& comparison, const TableOptions& options);
void writeComparisonCsv(std::ostream& out, const Comparison& comparison);
std::vector<PlotPanel> comparisonPanels(const Comparison& comparison);

} // namespace kovsim
