/*
 * Turns a scenario document into a Scenario and hands out its changes cycle by cycle. The reader
 * takes the period and the duration first, because they bound the times of the changes and
 * expectations, and then sorts both lists by time, an order ScenarioPlayer depends on. Names are
 * checked in a separate step, checkScenarioVariables, since that needs the configuration. Reading
 * and checking each come in two forms: without a Diagnostics the first fault is thrown, with one
 * the faults are collected and the work goes on.
 */
#include "kovsim/Scenario.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/FaultCollector.hpp"
#include "kovsim/JsonDocument.hpp"
#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

// Reads a scenario document; its faults are thrown or collected (see
// FaultCollector). Each change and expectation is read by itself, and each of
// its fields too, so that every fault of the file is found.
class ScenarioReader {
public:
    ScenarioReader(const SourceText& source, Diagnostics* sink) : document_(source), faults_(sink) {}

    // With a sink this returns a Scenario even when faults were found: faulty items are left out
    // and a faulty period or duration keeps its default. A caller has to look at the diagnostics
    // before using the result.
    Scenario read()
    {
        const JsonValue root = document_.root();
        const JsonFields fields =
            faults_.fieldsOf(root, {"comment", "cyclePeriodMs", "durationMs", "changes", "expectations"});
        faults_.attempt([&] { fields.optionalString("comment"); });

        Scenario scenario;
        scenario.file = document_.source().name();
        // Without a valid period and duration the times can only be checked
        // against the longest run.
        bool timed = faults_.attempt([&] {
            if (const auto period = fields.find("cyclePeriodMs")) {
                scenario.cyclePeriodMs = period->asInteger(1, MAX_CYCLE_PERIOD_MS);
            }
        });
        // The attempt stands before `&& timed`, so that a faulty period does not keep the duration
        // from being checked. The `read` flags in the methods below are combined in the same order
        // for the same reason.
        timed = faults_.attempt([&] {
            const JsonValue duration = fields.require("durationMs");
            scenario.durationMs = duration.asInteger(0, MAX_DURATION_MS);
        }) && timed;
        const long long lastMs = timed ? scenario.durationMs : MAX_DURATION_MS;
        // With a period of 100 and a duration of 250 there are 3 cycles, the last at (3 - 1) * 100
        // = 200 ms. A change at 230 is within the duration but is still refused by readTime.
        const std::optional<long long> lastCycleMs =
            timed ? std::optional<long long>((cycleCount(scenario) - 1) * scenario.cyclePeriodMs) : std::nullopt;

        readItems(fields, "changes", scenario.changes,
                  [&](const JsonValue& item) { return readChange(item, lastMs, lastCycleMs); });
        readItems(fields, "expectations", scenario.expectations,
                  [&](const JsonValue& item) { return readExpectation(item, lastMs, lastCycleMs); });
        // Stable, so that changes with the same time keep their order in the file; when two of
        // them set the same variable, the later one in the file comes last.
        std::stable_sort(scenario.changes.begin(), scenario.changes.end(),
                         [](const ScenarioChange& a, const ScenarioChange& b) { return a.timeMs < b.timeMs; });
        std::stable_sort(scenario.expectations.begin(), scenario.expectations.end(),
                         [](const Expectation& a, const Expectation& b) { return a.timeMs < b.timeMs; });
        return scenario;
    }

private:
    // The items of the array field `name`, each read by `read` by itself; those
    // without a fault are kept in `into`.
    template <typename Item, typename Read>
    void readItems(const JsonFields& fields, const char* name, std::vector<Item>& into, Read read)
    {
        // A missing array is no fault: `into` just stays empty.
        const auto items = fields.find(name);
        if (!items) {
            return;
        }
        // The outer attempt catches a field that is no array, the inner one a fault in a single
        // item, so that the items after it are still read.
        faults_.attempt([&] {
            for (const JsonValue& item : items->asArray()) {
                faults_.attempt([&] {
                    if (std::optional<Item> sound = read(item)) {
                        into.push_back(std::move(*sound));
                    }
                });
            }
        });
    }

    // The time of a change or expectation, from 0 to `lastMs`; at most
    // `lastCycleMs` when that is known, since a later one would never be due.
    static long long readTime(const JsonValue& time, long long lastMs, std::optional<long long> lastCycleMs,
                              const char* never)
    {
        // The range check comes first, so a time beyond the duration gets the general range
        // message and only one between the last cycle and the end of the run gets the message
        // below.
        const long long timeMs = time.asInteger(0, lastMs);
        if (lastCycleMs && timeMs > *lastCycleMs) {
            time.fail("comes after the last cycle, at " + std::to_string(*lastCycleMs) + " ms, so it would never be " +
                      never);
        }
        return timeMs;
    }

    // The variable name and the value text of a change or expectation, each
    // with its place; false when one of them is at fault.
    template <typename Item>
    bool readVariableAndValue(const JsonFields& fields, Item& item)
    {
        // Both attempts run before their results are combined, so an item with a bad variable and
        // a bad value yields two faults.
        const bool variable = faults_.attempt([&] {
            const JsonValue value = fields.require("variable");
            item.variable = value.asString();
            item.variableOrigin = value.origin();
        });
        const bool value = faults_.attempt([&] {
            const JsonValue text = fields.require("value");
            item.value = text.asText();
            item.valueOrigin = text.origin();
        });
        return variable && value;
    }

    // The alert, the instance named with it and the state of an expectation
    // of an alert; false when one of them is at fault.
    bool readAlert(const JsonFields& fields, Expectation& expectation)
    {
        // The caller has already found "alert", so the result can be dereferenced without a test.
        // The alert's place goes into variableOrigin, where checkVariables looks for it when the
        // alert is unknown.
        bool read = faults_.attempt([&] {
            const JsonValue alert = *fields.find("alert");
            expectation.alert = alert.asString();
            expectation.variableOrigin = alert.origin();
            if (fields.find("variable")) {
                alert.failAtKey("an expectation checks a \"variable\" or an \"alert\", not both");
            }
        });
        read = faults_.attempt([&] {
            if (const auto instance = fields.find("instance")) {
                expectation.instance = instance->asString();
                expectation.instanceOrigin = instance->origin();
            }
        }) && read;
        read = faults_.attempt([&] {
            const JsonValue text = fields.require("value");
            expectation.value = text.asText();
            expectation.valueOrigin = text.origin();
            if (expectation.value != ALERT_ACTIVE && expectation.value != ALERT_INACTIVE) {
                text.fail("expected \"active\" or \"inactive\" (the alert's state after the cycle), found " +
                          quoteText(expectation.value));
            }
        }) && read;
        return read;
    }

    // Gives nothing when any field is at fault, so a half-read change never gets into the
    // scenario.
    std::optional<ScenarioChange> readChange(const JsonValue& item, long long lastMs,
                                             std::optional<long long> lastCycleMs)
    {
        const JsonFields fields = faults_.fieldsOf(item, {"comment", "timeMs", "variable", "value"});
        ScenarioChange change;
        change.origin = item.origin();
        bool read = faults_.attempt([&] { fields.optionalString("comment"); });
        read = faults_.attempt([&] { change.timeMs = readTime(fields.require("timeMs"), lastMs, lastCycleMs, "made"); }) &&
               read;
        read = readVariableAndValue(fields, change) && read;
        return read ? std::optional<ScenarioChange>(std::move(change)) : std::nullopt;
    }

    // Reads either an expectation of a variable or one of an alert, depending on whether "alert"
    // is present. As with a change, a single faulty field drops the whole item.
    std::optional<Expectation> readExpectation(const JsonValue& item, long long lastMs,
                                               std::optional<long long> lastCycleMs)
    {
        const JsonFields fields = faults_.fieldsOf(
            item, {"comment", "name", "timeMs", "untilMs", "variable", "alert", "instance", "value"});
        Expectation expectation;
        expectation.origin = item.origin();
        bool read = faults_.attempt([&] { fields.optionalString("comment"); });
        read = faults_.attempt([&] { expectation.name = fields.optionalString("name").value_or(""); }) && read;
        // Kept apart from `read`, because the range of "untilMs" depends on whether the time
        // itself is usable, not on faults in other fields.
        const bool timeRead = faults_.attempt(
            [&] { expectation.timeMs = readTime(fields.require("timeMs"), lastMs, lastCycleMs, "checked"); });
        read = timeRead && read;
        // Without "untilMs" the span is the single moment timeMs.
        expectation.untilMs = expectation.timeMs;
        if (const auto until = fields.find("untilMs")) {
            // Its range starts at the expectation's time, when that could be read.
            read = faults_.attempt([&] {
                // The upper bound is the duration, not the last cycle: with a period of 100 and a
                // duration of 250, an "untilMs" of 250 is accepted although the last cycle is at
                // 200. With a "timeMs" of 200, an "untilMs" of 150 is refused.
                expectation.untilMs = until->asInteger(timeRead ? expectation.timeMs : 0, lastMs);
            }) && read;
        }
        const bool alert = fields.find("alert").has_value();
        read = (alert ? readAlert(fields, expectation) : readVariableAndValue(fields, expectation)) && read;
        // readAlert handles "instance" itself; here it is only looked for when there is no alert
        // it could belong to.
        if (const auto instance = fields.find("instance"); instance && !alert) {
            read = faults_.attempt([&] {
                instance->failAtKey("\"instance\" goes with an \"alert\"; a variable is named by its name alone");
            }) && read;
        }
        return read ? std::optional<Expectation>(std::move(expectation)) : std::nullopt;
    }

    JsonDocument document_;
    FaultCollector faults_;
};

// Each change whose variable is no host variable of `config`, and each
// expectation whose variable is neither a host variable nor a variable a
// definition of `config` declares, reported to `faults`.
void checkVariables(const Scenario& scenario, const ConfigFile& config, FaultCollector& faults)
{
    // The candidates for suggestions on changes are host variables only, because a change may not
    // name a defined variable.
    std::vector<std::string> hostNames;
    for (const auto& entry : config.hostVariables) {
        hostNames.push_back(entry.first);
    }
    const auto suggestion = [](const std::string& name, const std::vector<std::string>& candidates) {
        const std::optional<std::string> near = nearestName(name, candidates);
        return near ? "; did you mean " + quoteText(*near) + "?" : std::string();
    };
    for (const ScenarioChange& change : scenario.changes) {
        if (config.hostVariables.count(change.variable) == 0) {
            faults.report(errorAt(scenario.file, change.variableOrigin,
                                  "no host variable named " + quoteText(change.variable) + " in " + config.file +
                                      suggestion(change.variable, hostNames)));
        }
    }
    const std::vector<std::string> defined = definedVariableNames(config);
    std::vector<std::string> known = hostNames;
    known.insert(known.end(), defined.begin(), defined.end());
    for (const Expectation& expectation : scenario.expectations) {
        // An expectation of an alert has no variable name, so it is resolved against the
        // configured alerts and must skip the lookup at the end of the loop.
        if (expectation.alert) {
            const AlertResolution resolution = resolveAlert(config, *expectation.alert, expectation.instance);
            if (!resolution.target) {
                // The fault is placed at the instance name when that is what could not be
                // resolved, otherwise at the alert, whose place is in variableOrigin.
                faults.report(errorAt(scenario.file,
                                      resolution.instanceAtFault ? expectation.instanceOrigin
                                                                 : expectation.variableOrigin,
                                      resolution.problem));
            }
            continue;
        }
        if (config.hostVariables.count(expectation.variable) == 0 &&
            std::find(defined.begin(), defined.end(), expectation.variable) == defined.end()) {
            faults.report(errorAt(scenario.file, expectation.variableOrigin,
                                  "no host variable or variable definition named " + quoteText(expectation.variable) +
                                      " in " + config.file + suggestion(expectation.variable, known)));
        }
    }
}

} // namespace

// With no sink, the first fault leaves this function as an exception, so a returned scenario has
// none.
Scenario parseScenario(const SourceText& source)
{
    return ScenarioReader(source, nullptr).read();
}

// Gives nothing only when reading had to stop altogether. Faults in single fields or items are
// added to `diagnostics` while a scenario is still returned.
std::optional<Scenario> parseScenario(const SourceText& source, Diagnostics& diagnostics)
{
    try {
        return ScenarioReader(source, &diagnostics).read();
    } catch (const FileError& e) {
        // A syntax error, or a document of the wrong kind (an array, say).
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

Scenario readScenario(const std::string& path)
{
    return parseScenario(readSourceFile(path));
}

std::optional<Scenario> readScenario(const std::string& path, Diagnostics& diagnostics)
{
    try {
        // parseScenario turns its own FileErrors into diagnostics, so the catch below is for a
        // file that could not be read.
        return parseScenario(readSourceFile(path), diagnostics);
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

Scenario defaultScenario()
{
    return Scenario{};
}

// Throws at the first unknown name.
void checkScenarioVariables(const Scenario& scenario, const ConfigFile& config)
{
    FaultCollector faults(nullptr);
    checkVariables(scenario, config, faults);
}

// Adds a diagnostic for each unknown name and goes through the whole scenario.
void checkScenarioVariables(const Scenario& scenario, const ConfigFile& config, Diagnostics& diagnostics)
{
    FaultCollector faults(&diagnostics);
    checkVariables(scenario, config, faults);
}

// The names come from the definitions' values, not from their keys, first those of the global
// section and then those of each instance. Links are passed over, since they declare no variable.
// A name defined in several sections is listed several times.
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

// Cycles start at 0 and include the end when it falls on a period: a duration of 200 with a period
// of 100 gives 3 cycles, at 0, 100 and 200, and a duration of 0 gives one. The period must not be
// 0; the reader accepts only 1 or more.
long long cycleCount(const Scenario& scenario)
{
    return scenario.durationMs / scenario.cyclePeriodMs + 1;
}

ScenarioPlayer::ScenarioPlayer(const Scenario& scenario) : scenario_(scenario) {}

// Fills `step` with the next cycle and returns false once the cycles are used up, leaving `step`
// as it was.
bool ScenarioPlayer::next(CycleStep& step)
{
    if (cycle_ >= cycleCount(scenario_)) {
        return false;
    }
    step.timeMs = cycle_ * scenario_.cyclePeriodMs;
    step.changes.clear();
    // Since the changes are sorted by time, one index that only moves forward is enough, and each
    // change is handed out once. With a period of 100, changes at 150 and 180 both come with the
    // cycle at 200.
    while (nextChange_ < scenario_.changes.size() && scenario_.changes[nextChange_].timeMs <= step.timeMs) {
        // The pointers refer to elements of scenario_.changes, so they hold only as long as that
        // vector exists and is not modified.
        step.changes.push_back(&scenario_.changes[nextChange_]);
        ++nextChange_;
    }
    ++cycle_;
    return true;
}

} // namespace kovsim
