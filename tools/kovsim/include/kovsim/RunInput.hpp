#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceFile.hpp"

namespace kovsim {

// What drives a run cycle by cycle: the changes of host variables to make
// before each cycle, and the expected values to check after it. A scenario's
// are held in memory (as many as its file holds); a trace's are read line by
// line as the run reaches them.
class RunInput {
public:
    virtual ~RunInput() = default;

    const std::string& file() const { return file_; }
    long long cyclePeriodMs() const { return cyclePeriodMs_; }
    long long durationMs() const { return durationMs_; }
    // Cycles at 0, 1 * period, ... up to and including durationMs.
    std::uint64_t cycles() const { return static_cast<std::uint64_t>(durationMs_ / cyclePeriodMs_) + 1; }
    bool trace() const { return trace_; }

    // What the run checks, for its layout.
    virtual std::vector<ExpectationLayout> expectations() const = 0;
    // How many expected values the input holds: a scenario's expectations,
    // a trace's recorded values.
    virtual std::uint64_t expectationCount() const = 0;

    // Finds the changed variables and reads the changes' values by their
    // types, once the host variables exist and before the instances are
    // made. Throws FileError at a value the library refuses.
    virtual void prepareChanges(Simulation& simulation) = 0;
    // Finds the checked variables and reads the expected values by their
    // types, once the instances are made (a logic's own variable exists from
    // then on). Throws FileError.
    virtual void prepareChecks(Simulation& simulation) = 0;

    // Makes the changes due before the cycle at `timeMs`: those at or before it.
    virtual void changesBefore(long long timeMs) = 0;
    // Checks the expected values due after the cycle at `timeMs`, each
    // result to `sink`, counted in `totals`.
    virtual void checkAfter(long long timeMs, RunSink& sink, RunTotals& totals) = 0;
    // After the last cycle. Throws FileError when a trace did not replay as it was checked.
    virtual void finish() {}

    // How far the input has read its file, for the progress display.
    virtual std::uint64_t bytesRead() const { return 0; }
    // The wall-clock time of time 0, for a trace of absolute times.
    virtual std::optional<WallClock> wallClock() const { return std::nullopt; }
    virtual std::optional<std::uint64_t> size() const { return std::nullopt; }

protected:
    RunInput(std::string file, long long cyclePeriodMs, long long durationMs, bool trace)
        : file_(std::move(file)), cyclePeriodMs_(cyclePeriodMs), durationMs_(durationMs), trace_(trace)
    {
    }

private:
    std::string file_;
    long long cyclePeriodMs_;
    long long durationMs_;
    bool trace_;
};

// A scenario's changes and expectations; without `checks`, no expectation is
// checked (compare runs a scenario for its changes only). An expected alert
// state is checked on the proxy of the alert the configuration has
// (resolveAlert). The scenario and the configuration must outlive the input.
std::unique_ptr<RunInput> scenarioInput(const Scenario& scenario, const ConfigFile& config, bool checks = true);

// A trace read again line by line, after a check of all of it found no fault.
// Without `checks`, recorded output is neither checked nor replayed. An alert
// column is checked on the proxy of the alert its header names. The text
// and the configuration must outlive the input. A fault found now (the file
// changed since it was checked) is thrown as a FileError.
std::unique_ptr<RunInput> traceInput(TraceText& text, const ConfigFile& config, const TraceSummary& summary,
                                     bool checks = true);

} // namespace kovsim
