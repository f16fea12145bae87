#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/CommandLine.hpp"
#include "kovsim/CompareRun.hpp"
#include "kovsim/ConfigCheck.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/ExitStatus.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/RunInput.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceFile.hpp"

namespace kovsim {

// kovsim run and kovsim compare in two steps each: the checks of the files,
// which report every fault before anything runs, then the run itself, whose
// cycles go to the sinks as they come. Each step returns what it came to; the
// renderers of the command's outputs (tables, JSON, CSV, plot) write from it.

// The input of a run, checked: a scenario held in memory, or a trace and what
// its check found (it is read again, line by line, when it runs).
struct CheckedInput {
    std::optional<Scenario> scenario;
    std::unique_ptr<TraceText> trace;
    std::optional<TraceSummary> traceSummary;

    // The input for a run of `config`; without `checks` it checks nothing.
    std::unique_ptr<RunInput> open(const ConfigFile& config, bool checks) const;
};

// What the checks of kovsim run found.
struct RunPlan {
    SimulationOptions simulation;
    long long cyclePeriodMs = 100;
    CheckedConfig checked;
    CheckedInput input;
    int status = EXIT_OK; // EXIT_OK: the run can start
};

// What kovsim run came to.
struct RunOutcome {
    Diagnostics diagnostics;            // of the checks, and runFault
    std::optional<Diagnostic> runFault; // a value text the library refused when the run was prepared
    std::optional<std::string> failure; // why the run could not start or stopped
    std::optional<RunTotals> totals;     // once the run has run to its end
    std::string inputFile;               // the scenario's or trace's name, where the checks' expectations stand
    int status = EXIT_OK;
};

// Checks the options (throws UsageError), the configuration as check does,
// and the scenario or trace, every fault of each reported at its place.
RunPlan planRun(const RunOptions& options, Progress& progress);

// Runs a plan whose checks passed, each cycle and check to `sink`; a plan
// that did not pass comes back as it is. The plan's diagnostics move into
// the outcome.
RunOutcome executeRun(RunPlan& plan, const RunOptions& options, RunSink& sink, Progress& progress);

// What the checks of kovsim compare found.
struct ComparePlan {
    SimulationOptions simulation;
    long long cyclePeriodMs = 100;
    CheckedConfig oldChecked;
    CheckedConfig newChecked;
    std::vector<std::string> failures; // why a configuration's plug-in could not be used
    CheckedInput input;
    // Diagnostics of the input (of a scenario's own form alone when a
    // configuration is at fault), told after those of the configurations.
    Diagnostics inputDiagnostics;
    int status = EXIT_OK;
};

// What kovsim compare came to.
struct CompareOutcome {
    std::optional<Diagnostic> runFault; // a value text the library refused when the runs were prepared
    std::vector<std::string> failures;  // why it could not run
    bool compared = false;             // the comparison ran to its end
    int status = EXIT_OK;
};

ComparePlan planCompare(const CompareOptions& options, Progress& progress);
CompareOutcome executeCompare(ComparePlan& plan, const CompareOptions& options, CompareSink& sink,
                              Progress& progress);

// The commands as kovsimMain runs them: plan, render what the plan found,
// execute into the renderers, render the outcome. They return the exit status.
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err, Progress& progress);
int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err, Progress& progress);

} // namespace kovsim
