#pragma once

#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/RunInput.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Simulation.hpp"

namespace kovsim {

// Runs `config` through `input` on the virtual clock: loads the plug-in,
// creates the host variables and the instances, then cycle by cycle makes
// the changes due, calls every instance and checks the expected values due.
// `sink` is told the layout once everything is prepared, then each cycle and
// each check as they come, then the totals. Throws FileError for a value text
// the library refuses (before the first cycle; during the run only when a
// trace changed since it was checked), SimulationError for the rest.
RunTotals runSimulation(const ConfigFile& config, const SimulationOptions& options, RunInput& input, RunSink& sink,
                        Progress& progress);

// Per instance of `config`, the variable of `simulation` that selects its
// manual mode (a Zorvik instance's "setting.mode"), null where there is none.
std::vector<const kovbase::Variable*> manualModes(const ConfigFile& config, Simulation& simulation);

} // namespace kovsim
