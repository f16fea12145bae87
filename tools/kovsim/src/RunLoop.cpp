/*
 * Runs a simulation from its first cycle to its last on a virtual clock, passing what happens to a
 * sink. The setup describes the run in a layout, which the sink gets before any cycle; then each
 * cycle sets the clock, applies the input's changes, runs the logics, shows the cycle to the sink
 * and has the input check the outcome. Totals are gathered along the way and handed over at the
 * end.
 */
#include "kovsim/RunLoop.hpp"

#include <virtualclock/VirtualClock.hpp>

#include "Zorvik/Keys.hpp"
#include "kovsim/ZorvikKeys.hpp"

namespace kovsim {

namespace {

// The variable an instance's column binds: the instance's section's, else the global one's.
Binding columnBinding(const ConfigFile& config, const InstanceSpec& instance, const std::string& key)
{
    // A binding with neither definition nor link counts as absent, and only then is the global
    // section asked.
    const Binding binding = bindingOf(instance.section, key);
    return binding.definition != nullptr || binding.link != nullptr ? binding : bindingOf(config.global, key);
}

// Which instance's column writes each recorded column of a trace.
void findRecordedColumns(const ConfigFile& config, RunLayout& layout)
{
    for (ExpectationLayout& expectation : layout.expectations) {
        // Only expectations without a fixed value, those of recorded trace columns, are looked up.
        for (std::size_t i = 0; !expectation.value && i < layout.instances.size() && i < config.instances.size(); ++i) {
            const std::vector<TraceColumn>& columns = layout.instances[i].columns;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Binding binding = columnBinding(config, config.instances[i], columns[c].key);
                const std::optional<std::string>& output =
                    binding.definition != nullptr ? binding.definition->output
                    : binding.link != nullptr     ? binding.link->output
                                                  : std::optional<std::string>();
                // The first match stays: if instances 0 and 1 both write the variable, instance 0
                // is recorded. A column without an output matches nothing.
                if (output == expectation.variable && expectation.recordsInstance == static_cast<std::size_t>(-1)) {
                    expectation.recordsInstance = i;
                    expectation.recordsColumn = c;
                }
            }
        }
    }
}

} // namespace

RunTotals runSimulation(const ConfigFile& config, const SimulationOptions& options, RunInput& input, RunSink& sink,
                        Progress& progress)
{
    // The logics' timers start when they are made: the virtual clock runs from then on.
    virtualclock::VirtualClock clock(0);
    Simulation simulation(config, options);
    // Changes are prepared before the instances exist, checks after, because a logic's own
    // variables appear only with its instance.
    input.prepareChanges(simulation);
    simulation.createInstances();
    input.prepareChecks(simulation);

    RunLayout layout;
    layout.inputFile = input.file();
    layout.trace = input.trace();
    layout.cyclePeriodMs = input.cyclePeriodMs();
    layout.wallClock = input.wallClock();
    layout.cycles = input.cycles();
    layout.instances = simulation.instances();
    layout.expectations = input.expectations();
    // Needs both the instances and the expectations of the layout, so it follows them.
    findRecordedColumns(config, layout);
    layout.modes = manualModes(config, simulation);
    sink.begin(layout);

    RunTotals totals;
    totals.expectations = input.expectationCount();
    CycleView view;
    // Set once: the view points at the simulation's records, whose contents change with the
    // cycles.
    view.records = &simulation.records();
    const long long period = input.cyclePeriodMs();
    for (std::uint64_t cycle = 0; cycle < layout.cycles; ++cycle) {
        // Time is computed from the index: with a period of 100 ms, cycle 3 runs at 300.
        const auto timeMs = static_cast<long long>(cycle) * period;
        clock.setMs(timeMs);
        input.changesBefore(timeMs);
        simulation.cycle(timeMs);
        view.index = cycle;
        view.timeMs = timeMs;
        sink.cycle(view);
        // Comes after sink.cycle, so the sink sees a cycle before the results of its checks.
        input.checkAfter(timeMs, sink, totals);
        if (progress.tick()) {
            progress.running(timeMs, input.durationMs(), input.trace() ? input.file() : std::string(), input.bytesRead(),
                             input.size());
        }
    }
    progress.clear();
    // May throw when the input turns out to have changed; the sink then gets no end.
    input.finish();
    totals.cycles = layout.cycles;
    totals.failedCycles = simulation.failedCycles();
    sink.end(totals);
    return totals;
}

// Gives one entry per configured instance, in the same order. It is null where the type is another
// one, no mode is bound, or the simulation has no such variable.
std::vector<const kovbase::Variable*> manualModes(const ConfigFile& config, Simulation& simulation)
{
    std::vector<const kovbase::Variable*> modes;
    for (const InstanceSpec& instance : config.instances) {
        std::optional<std::string> name;
        if (config.header.type == zorvikType()) {
            name = boundVariableName(instance.section, zorvik::keys::SETTING_MODE);
            // The instance's own section wins over the global one.
            if (!name) {
                name = boundVariableName(config.global, zorvik::keys::SETTING_MODE);
            }
        }
        modes.push_back(name ? simulation.variable(*name) : nullptr);
    }
    return modes;
}

} // namespace kovsim
