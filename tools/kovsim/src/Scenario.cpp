#include "kovsim/Scenario.hpp"

#include <algorithm>

#include "kovsim/JsonDocument.hpp"

namespace kovsim {

namespace {

// Bounds the duration before the number of cycles is computed.
constexpr long long MAX_DURATION_MS = MAX_CYCLE_PERIOD_MS * MAX_CYCLES;

} // namespace

Scenario parseScenario(const SourceText& source)
{
    const JsonDocument document(source);
    const JsonValue root = document.root();
    const JsonFields fields(root, {"comment", "cyclePeriodMs", "durationMs", "changes"});
    fields.optionalString("comment");

    Scenario scenario;
    scenario.file = source.name();
    if (const auto period = fields.find("cyclePeriodMs")) {
        scenario.cyclePeriodMs = period->asInteger(1, MAX_CYCLE_PERIOD_MS);
    }
    const JsonValue duration = fields.require("durationMs");
    scenario.durationMs = duration.asInteger(0, MAX_DURATION_MS);
    if (cycleCount(scenario) > MAX_CYCLES) {
        duration.fail("the run would have " + std::to_string(cycleCount(scenario)) + " cycles, at most " +
                      std::to_string(MAX_CYCLES) + " are allowed (shorten durationMs or lengthen cyclePeriodMs)");
    }
    if (const auto changes = fields.find("changes")) {
        for (const JsonValue& item : changes->asArray()) {
            const JsonFields change(item, {"comment", "timeMs", "variable", "value"});
            change.optionalString("comment");
            ScenarioChange c;
            c.origin = item.origin();
            const JsonValue time = change.require("timeMs");
            c.timeMs = time.asInteger(0, scenario.durationMs);
            const long long lastCycleMs = (cycleCount(scenario) - 1) * scenario.cyclePeriodMs;
            if (c.timeMs > lastCycleMs) {
                time.fail("comes after the last cycle, at " + std::to_string(lastCycleMs) +
                          " ms, so it would never be made");
            }
            const JsonValue variable = change.require("variable");
            c.variable = variable.asString();
            c.variableOrigin = variable.origin();
            const JsonValue value = change.require("value");
            c.value = value.asText();
            c.valueOrigin = value.origin();
            scenario.changes.push_back(std::move(c));
        }
    }
    std::stable_sort(scenario.changes.begin(), scenario.changes.end(),
                     [](const ScenarioChange& a, const ScenarioChange& b) { return a.timeMs < b.timeMs; });
    return scenario;
}

Scenario readScenario(const std::string& path)
{
    return parseScenario(readSourceFile(path));
}

Scenario defaultScenario()
{
    return Scenario{};
}

void checkScenarioVariables(const Scenario& scenario, const ConfigFile& config)
{
    for (const ScenarioChange& change : scenario.changes) {
        if (config.hostVariables.count(change.variable) == 0) {
            throw errorAt(scenario.file, change.variableOrigin,
                          "no host variable named " + quoteText(change.variable) + " in " + config.file);
        }
    }
}

long long cycleCount(const Scenario& scenario)
{
    return scenario.durationMs / scenario.cyclePeriodMs + 1;
}

ScenarioPlayer::ScenarioPlayer(const Scenario& scenario) : scenario_(scenario) {}

bool ScenarioPlayer::next(CycleStep& step)
{
    if (cycle_ >= cycleCount(scenario_)) {
        return false;
    }
    step.timeMs = cycle_ * scenario_.cyclePeriodMs;
    step.changes.clear();
    while (nextChange_ < scenario_.changes.size() && scenario_.changes[nextChange_].timeMs <= step.timeMs) {
        step.changes.push_back(&scenario_.changes[nextChange_]);
        ++nextChange_;
    }
    ++cycle_;
    return true;
}

} // namespace kovsim
