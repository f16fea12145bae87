#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/SourceText.hpp"

namespace kovsim {

// A change of a host variable at a time of the run: the input, a setting, a mode.
struct ScenarioChange {
    Origin origin;         // of the change object
    Origin variableOrigin; // of its "variable" field
    Origin valueOrigin;    // of its "value" field
    long long timeMs = 0;
    std::string variable; // host variable name
    std::string value;    // value text, converted by the host variable's type
};

// The value a variable must hold after the first cycle at or after timeMs,
// and after every later cycle up to untilMs.
struct Expectation {
    Origin origin;      // of the expectation (its object, or its field in a trace)
    Origin variableOrigin; // of the variable's name
    Origin valueOrigin;    // of its value
    long long timeMs = 0;
    long long untilMs = 0; // equal to timeMs: one cycle only
    std::string variable;  // a host variable or a variable the logic defines
    std::string value;     // value text, converted by the variable's type
    std::string name;      // what the expectation checks, in the file's words; may be empty
    // An expected alert state instead of a variable's value: the alert id
    // ("alert", its place in variableOrigin; `variable` stays empty), the
    // instance named with it, and a value of "active" or "inactive".
    std::optional<std::string> alert{};
    std::optional<std::string> instance{};
    Origin instanceOrigin{};
};

// What a run replays: cycles every cyclePeriodMs from time 0 up to and
// including durationMs, and the changes, in time order (changes of the same
// time in file order), and the expectations checked after the cycles.
struct Scenario {
    std::string file; // empty for the built-in scenario
    long long cyclePeriodMs = 100;
    long long durationMs = 10000;
    std::vector<ScenarioChange> changes;
    std::vector<Expectation> expectations; // in time order
};

constexpr long long MAX_CYCLE_PERIOD_MS = 24LL * 60 * 60 * 1000;
// The longest run, of a scenario or a trace: a million days, far beyond any
// recording (a year in cycles of 10 ms is about 3.2 * 10^9 cycles). Times and
// counts of cycles are 64-bit throughout, so a run of any length up to this
// one costs time, not memory.
constexpr long long MAX_DURATION_MS = MAX_CYCLE_PERIOD_MS * 1000000;
// The most cycles a run can have: cycles of 1 ms over the longest run.
constexpr long long MAX_CYCLES = MAX_DURATION_MS + 1;

// Throws FileError for the first fault of the file; a change later than the
// last cycle is one (it would never be made).
Scenario parseScenario(const SourceText& source);
Scenario readScenario(const std::string& path);

// Reports every fault of the file to `diagnostics` (up to its limit), each
// change and expectation, and each of their fields, read by itself. Returns
// the scenario without the items at fault, or nothing when the file cannot be
// read or parsed at all; the scenario is complete only when no error was
// reported.
std::optional<Scenario> parseScenario(const SourceText& source, Diagnostics& diagnostics);
std::optional<Scenario> readScenario(const std::string& path, Diagnostics& diagnostics);

// The scenario of a run without a scenario file: 10 s in cycles of 100 ms, no changes.
Scenario defaultScenario();

// Throws FileError at the first change whose variable is no host variable of
// `config`, or at the first expectation whose variable is neither a host
// variable nor a variable a definition of `config` declares, or whose alert
// the configuration does not have as it names it (resolveAlert).
void checkScenarioVariables(const Scenario& scenario, const ConfigFile& config);
// The same, each such change and expectation reported to `diagnostics`.
void checkScenarioVariables(const Scenario& scenario, const ConfigFile& config, Diagnostics& diagnostics);

// The names of the variables the definitions of `config` declare (the
// logics' own variables, created in the host by the library).
std::vector<std::string> definedVariableNames(const ConfigFile& config);

// Number of cycles the scenario runs.
long long cycleCount(const Scenario& scenario);

// One cycle of a run: its time and the changes to make before it.
struct CycleStep {
    long long timeMs = 0;
    std::vector<const ScenarioChange*> changes;
};

// Walks a scenario cycle by cycle. A change falls due at the first cycle whose
// time is at or after the change's time. The scenario must outlive the player.
class ScenarioPlayer {
public:
    explicit ScenarioPlayer(const Scenario& scenario);

    // Fills `step` with the next cycle; false when the run is over.
    bool next(CycleStep& step);

private:
    const Scenario& scenario_;
    long long cycle_ = 0;
    std::size_t nextChange_ = 0;
};

} // namespace kovsim
