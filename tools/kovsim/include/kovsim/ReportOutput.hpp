#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kovsim/CompareRun.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/HtmlReport.hpp"
#include "kovsim/JsonReport.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/TraceFile.hpp"
#include "kovsim/TuningSummary.hpp"
#include "kovsim/WallClock.hpp"

namespace kovsim {

// The pictures and figures of a run beside its tables: the tuning summary of
// each instance's outputs (text, JSON and the report's head) and the
// interactive HTML report of run, compare and check.

// The summary of each output column of one instance.
struct InstanceSummary {
    std::string instance;
    std::vector<std::pair<std::string, OutputSummary>> outputs; // by column name
};

// Which columns of an instance a summary takes: its input ("input.value", or
// none) and its outputs (keys "output.value" and other "output." keys).
std::optional<std::size_t> inputColumn(const std::vector<TraceColumn>& columns);
std::vector<std::size_t> outputColumns(const std::vector<TraceColumn>& columns);

// One TuningSummaryBuilder per instance and output column, fed every cycle.
class SummarySink : public RunSink {
public:
    SummarySink();
    ~SummarySink() override;
    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;

    // After the run, in the layout's order.
    std::vector<InstanceSummary> summaries() const;

private:
    struct Instance;
    std::vector<Instance> instances_;
    std::vector<const kovbase::Variable*> modes_;
    long long cyclePeriodMs_ = 100;
};

// The same for both sides of a comparison, per compared instance.
class CompareSummarySink : public CompareSink {
public:
    explicit CompareSummarySink(long long cyclePeriodMs);
    ~CompareSummarySink() override;
    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    std::vector<InstanceSummary> oldSummaries() const;
    std::vector<InstanceSummary> newSummaries() const;

private:
    struct Side;
    long long cyclePeriodMs_;
    std::vector<Side> old_;
    std::vector<Side> new_;
};

// "summary of output:" and an indented line per figure; times in seconds.
void writeSummaryText(std::ostream& out, const InstanceSummary& summary);
// Both sides in two columns, "old" and "new", per output both have.
void writeCompareSummaryText(std::ostream& out, const InstanceSummary& oldSummary, const InstanceSummary& newSummary);
// {"OUTPUT": {"switches": n, ...}, ...}
void writeSummaryJson(JsonWriter& json, const InstanceSummary& summary);

// The report of a run: per instance its traced columns as series (a chart of
// values, one of countdowns), a trace's recorded columns over the columns
// they record, mismatches and failed cycles as events, manual periods shaded,
// a scenario's expectations marked met or missed, each alert shaded while
// active and listed where it is raised and cleared, the mapping table where
// kovsim's logic serves the configuration, and the summary on top.
class RunReport : public RunSink {
public:
    RunReport(const ConfigFile& config, const std::string& description, std::optional<WallClock> wallClock);
    ~RunReport() override;

    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void checked(const CheckResult& result) override;
    void end(const RunTotals& totals) override;

    void setSummaries(const std::vector<InstanceSummary>& summaries);
    // The page; throws std::runtime_error when a temporary file cannot be read back.
    void write(std::ostream& out);

private:
    struct Instance;
    struct Recorded;
    void flushCycle();

    const ConfigFile& config_;
    std::string description_;
    std::optional<WallClock> wallClock_;
    std::unique_ptr<HtmlReport> report_;
    RunLayout layout_;
    std::vector<Instance> instances_;
    std::vector<Recorded> recorded_; // per expectation of a trace's column; instance npos: none
    std::vector<int> expectationMet_; // per expectation: -1 unchecked, 0 missed, 1 met
    std::vector<std::size_t> expectationInstance_;
    bool pending_ = false;
    long long pendingMs_ = 0;
};

// The report of a comparison: per compared instance both runs' columns
// overlaid ("output (old)", "output (new)"), the cycles where they differ
// shaded, each alert shaded while active (the old run's over the upper half,
// the new run's over the lower half), and each stretch of differences listed
// with the values.
class CompareReport : public CompareSink {
public:
    CompareReport(const std::string& title, const std::string& description, long long cyclePeriodMs,
                  std::optional<WallClock> wallClock);
    ~CompareReport() override;

    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    // Both sides' summaries, each output named "OUTPUT (old)", "OUTPUT (new)".
    void setSummaries(const std::vector<InstanceSummary>& oldSummaries,
                      const std::vector<InstanceSummary>& newSummaries);
    void write(std::ostream& out);

private:
    HtmlReport report_;
    CompareLayout layout_;
    std::vector<bool> differed_; // per instance: the previous cycle differed
    std::vector<std::vector<std::size_t>> drawn_;  // per instance, the compared columns drawn as series
    std::vector<std::vector<std::size_t>> alerts_; // per instance, the compared alerts, each two flags
    std::vector<std::optional<std::string>> values_;  // both sides' texts, for the listed differences
    std::vector<std::optional<std::string>> numbers_; // the series' values
    std::vector<bool> flags_;
};

// The mapping table of each instance of `config` (as kovsim check reads it)
// to the report's instances of the same order, or to an instance added for
// each (the report of kovsim check: tables, no cycles). Nothing for a
// configuration kovsim's logic does not serve.
void addMappingTables(HtmlReport& report, const ConfigFile& config, bool addInstances);

} // namespace kovsim
