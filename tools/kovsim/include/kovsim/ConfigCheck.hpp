#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/PluginCatalog.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/TraceFile.hpp"

namespace kovsim {

// The checks of a configuration beyond its form, made with the library, each
// reporting every fault it finds at its place.

// Every value text and description as the library reads it: an error, with
// the library's exception, for a description or text it refuses (at the field
// at fault); a warning for a number text it reads leniently (at the text).
void checkValueTexts(const ConfigFile& config, Diagnostics& diagnostics);

// For a Zorvik configuration: a warning at each key that the logic does not
// read (with the nearest key it reads, if one is near). Other logics' keys are
// checked by checkInstances, against what their plug-in says of them.
void checkKeys(const ConfigFile& config, Diagnostics& diagnostics);

// Each value of a scenario change, and each expected value, as the library
// reads it for its variable's declared type (a host variable's, or a
// definition's): an error where it cannot, a warning where it reads it
// leniently.
void checkScenarioValues(const Scenario& scenario, const ConfigFile& config, Diagnostics& diagnostics);

// Reads a trace for every fault, each header cell and line by itself (as
// readTrace does), and with `checkValues` checks the value texts a replay
// reads (each recorded value, each change of a driven variable) as
// checkScenarioValues checks a scenario's. Memory does not grow with the
// trace: its lines are read one by one and forgotten. Returns what the replay
// needs, or nothing when the trace cannot be read or has no header, no
// variable column or no line.
std::optional<TraceSummary> checkTrace(TraceText& text, const ConfigFile& config, long long cyclePeriodMs,
                                      Diagnostics& diagnostics, bool checkValues, Progress& progress,
                                      const std::vector<ColumnMapping>& mappings = {});

// Creates the instances as a run does, with the first plug-in of `catalog`
// that serves the configuration (stored in `chosen` when it is given). For
// each instance that cannot be made, the fault at its place with the
// library's exception: a missing key (naming the ten keys), each mapping
// setting the logic refuses (by itself, so all of them are found), a flutter
// mode or a variable the logic cannot read when it is made; a configuration
// no plug-in serves, at its header, naming every plug-in. For a logic other
// than Zorvik, first the keys and alert ids against what its plug-in says of
// them (DescribedLogic.hpp): warnings at the keys and alert ids it does not
// take, the missing keys it needs with the instance that cannot be made, and
// a note at the header when the plug-in says nothing. Returns the names of
// the instances when all were made. Throws SimulationError when a plug-in
// named with --plugin cannot be loaded or is not fit to host. `config` must be
// free of errors of form and texts.
std::optional<std::vector<std::string>> checkInstances(const ConfigFile& config, PluginCatalog& catalog,
                                                       Diagnostics& diagnostics,
                                                       std::optional<PluginIdentity>* chosen = nullptr);

// A configuration file read and checked for a command.
struct CheckedConfig {
    std::string path;
    Diagnostics diagnostics;
    std::optional<ConfigFile> config;             // when it has no fault of form or text
    std::optional<std::vector<std::string>> made; // the instances, when the plug-in made them all
    std::optional<PluginIdentity> plugin;         // the plug-in that serves it
    std::optional<std::string> failure;           // why the plug-in could not be used
    int status = 0;                               // EXIT_OK, EXIT_USAGE (form, texts), EXIT_FAILED (the rest)
};

// Reads the file and makes every check above: its form, its texts and keys,
// and, when they hold no error, the instances with the plug-in of `catalog`
// that serves it.
CheckedConfig checkConfigFile(const std::string& path, PluginCatalog& catalog);

} // namespace kovsim
