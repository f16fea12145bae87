#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovhost/AlertProxy.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovsim/ColumnMap.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/SimulationError.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovsim {

struct SimulationOptions {
    // The plug-in that serves the configuration (the one the check chose).
    std::string pluginPath;
    // The traced columns of every instance, instead of those of the configuration.
    std::optional<std::vector<TraceColumn>> columns;
    // Trace columns named by a log's own headers, with a scale (--map).
    std::vector<ColumnMapping> mappings;
};

// The instances of one configuration on the reference host, as a controller
// runs them: the plug-in loaded, the host variables and the instances made,
// each instance's callLogic called once per cycle. After each cycle it holds
// a record per instance of its traced variables' texts and of a failure; a
// failing cycle is recorded with its exception and the run goes on.
//
// The cycle allocates nothing in the steady state: each traced variable's
// text is made again only when its value changed.
class Simulation {
public:
    // Loads the plug-in, checks its framework version, creates the host
    // variables and asks the factory whether it serves `config`. The virtual
    // clock must run from here on: the logics' timers start when they are
    // made. Throws FileError for a host variable the library refuses,
    // SimulationError for the rest.
    Simulation(const ConfigFile& config, const SimulationOptions& options);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Creates the instances and finds the variables each one traces. Throws
    // SimulationError with the library's exception.
    void createInstances();

    // A variable of the host by name (a host variable; once the instances
    // are made, also a variable a logic defined), or null.
    kovhost::HostVariable* variable(const std::string& name);

    // The instances and their columns, in the configuration's order.
    const std::vector<InstanceLayout>& instances() const;

    // Calls every instance's callLogic once, at `timeMs` of the virtual clock
    // (which the caller has set), and records what each one shows after it.
    void cycle(long long timeMs);

    // The records of the last cycle, one per instance.
    const std::vector<CycleRecord>& records() const;
    // Failed cycles of all instances so far.
    std::uint64_t failedCycles() const;

    // The host's proxy of an alert: of the instance of that name, or of the
    // global section when `instance` is absent; null when the configuration
    // has no such alert.
    const kovhost::AlertProxy* alert(const std::string& id, const std::optional<std::string>& instance) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The traced columns an instance of `config` shows: those of the
// configuration's "columns" when it has them, else Zorvik's for a
// configuration of the Zorvik type, else a column per variable key the
// instance binds (its section's and the global section's), in key order. A
// run's instances show their alert columns after these (alertColumns).
std::vector<TraceColumn> columnsOf(const ConfigFile& config, const InstanceSpec& instance);

// Loads the plug-in and creates the instances of `config` as a run does, then
// releases them. Returns the names of the instances made. Throws as Simulation.
std::vector<std::string> createInstances(const ConfigFile& config, const std::string& pluginPath);

} // namespace kovsim
