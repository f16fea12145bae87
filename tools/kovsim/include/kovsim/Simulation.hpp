#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SimulationError.hpp"

namespace kovsim {

struct SimulationOptions {
    std::string pluginPath;
    // The traced columns of every instance, instead of those of the configuration.
    std::optional<std::vector<TraceColumn>> columns;
};

// An expectation that a cycle did not meet.
struct Mismatch {
    std::string file; // of the expectation
    const Expectation* expectation;
    long long timeMs; // of the cycle
    std::string got;  // the variable's text after the cycle, or why it could not be read

    // "FILE:LINE:COLUMN: error: FIELD: at 5.000 s, tank.output: expected 1, got 0"
    std::string message() const;
};

struct SimulationResult {
    std::vector<InstanceTrace> traces;
    std::vector<Mismatch> mismatches; // in time order
    std::size_t checks = 0;           // expectations checked after a cycle, met or not
};

// Loads the plug-in, checks its framework version, asks its factory whether it
// serves `config`, creates the instances and drives them cycle by cycle
// through `scenario` on the virtual clock, recording every cycle of every
// instance and checking the scenario's expectations after each cycle. A
// failing cycle is recorded with its exception and the run goes on. Throws
// FileError for a description or value text the library refuses (also an
// expected value), SimulationError for the rest. The scenario must outlive the
// result, whose mismatches point into it.
SimulationResult simulate(const ConfigFile& config, const Scenario& scenario, const SimulationOptions& options);
std::vector<InstanceTrace> simulate(const ConfigFile& config, const Scenario& scenario, const std::string& pluginPath);

// The columns an instance of `config` shows: those of the configuration's
// "columns" when it has them, else Zorvik's for a configuration of the Zorvik
// type, else a column per variable key the instance binds (its section's and
// the global section's), in key order.
std::vector<TraceColumn> columnsOf(const ConfigFile& config, const InstanceSpec& instance);

// Loads the plug-in and creates the instances of `config` as a run does, then
// releases them. Returns the names of the instances made. Throws as simulate.
std::vector<std::string> createInstances(const ConfigFile& config, const std::string& pluginPath);

// What a plug-in says of itself: the logic version its factory serves, the
// logic type when it is the one kovsim knows (the factory does not name its
// type: kovsim asks whether it serves a header of that type and version), and
// the framework version it was built against.
struct PluginVersions {
    std::string path;
    std::optional<std::string> logicType;
    std::string logicVersion;
    std::string framework; // "1.0.0"
};

// Throws SimulationError when the plug-in cannot be loaded or gives no factory.
PluginVersions pluginVersions(const std::string& pluginPath);

// The libZorvik.so in the directory of the running program (a link to the
// plug-in kovsim is installed or built with), whether it is there or not.
std::string defaultPluginPath();

} // namespace kovsim
