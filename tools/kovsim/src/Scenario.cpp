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
    const JsonFields fields(root, {"comment", "cyclePeriodMs", "durationMs", "changes", "expectations"});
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
    if (const auto expectations = fields.find("expectations")) {
        const long long lastCycleMs = (cycleCount(scenario) - 1) * scenario.cyclePeriodMs;
        for (const JsonValue& item : expectations->asArray()) {
            const JsonFields expectation(item, {"comment", "timeMs", "untilMs", "variable", "value"});
            expectation.optionalString("comment");
            Expectation e;
            e.origin = item.origin();
            const JsonValue time = expectation.require("timeMs");
            e.timeMs = time.asInteger(0, scenario.durationMs);
            if (e.timeMs > lastCycleMs) {
                time.fail("comes after the last cycle, at " + std::to_string(lastCycleMs) +
                          " ms, so it would never be checked");
            }
            e.untilMs = e.timeMs;
            if (const auto until = expectation.find("untilMs")) {
                e.untilMs = until->asInteger(e.timeMs, scenario.durationMs);
            }
            const JsonValue variable = expectation.require("variable");
            e.variable = variable.asString();
            e.variableOrigin = variable.origin();
            const JsonValue value = expectation.require("value");
            e.value = value.asText();
            e.valueOrigin = value.origin();
            scenario.expectations.push_back(std::move(e));
        }
    }
    std::stable_sort(scenario.changes.begin(), scenario.changes.end(),
                     [](const ScenarioChange& a, const ScenarioChange& b) { return a.timeMs < b.timeMs; });
    std::stable_sort(scenario.expectations.begin(), scenario.expectations.end(),
                     [](const Expectation& a, const Expectation& b) { return a.timeMs < b.timeMs; });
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
    const std::vector<std::string> defined = definedVariableNames(config);
    for (const Expectation& expectation : scenario.expectations) {
        if (config.hostVariables.count(expectation.variable) == 0 &&
            std::find(defined.begin(), defined.end(), expectation.variable) == defined.end()) {
            throw errorAt(scenario.file, expectation.variableOrigin,
                          "no host variable or variable definition named " + quoteText(expectation.variable) +
                              " in " + config.file);
        }
    }
}

std::vector<std::string> definedVariableNames(const ConfigFile& config)
{
    std::vector<std::string> names;
    auto add = [&](const VariableDefinitionSpecs& definitions) {
        for (const auto& entry : definitions) {
            names.push_back(entry.second.name);
        }
    };
    auto addSection = [&](const SectionSpec& section) {
        forEachBindingMap(section, add, [](const VariableLinkSpecs&) {});
    };
    addSection(config.global);
    for (const InstanceSpec& instance : config.instances) {
        addSection(instance.section);
    }
    return names;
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
