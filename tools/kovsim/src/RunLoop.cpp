#include "kovsim/RunLoop.hpp"

#include <virtualclock/VirtualClock.hpp>

namespace kovsim {

RunTotals runSimulation(const ConfigFile& config, const SimulationOptions& options, RunInput& input, RunSink& sink,
                        Progress& progress)
{
    // The logics' timers start when they are made: the virtual clock runs from then on.
    virtualclock::VirtualClock clock(0);
    Simulation simulation(config, options);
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
    sink.begin(layout);

    RunTotals totals;
    totals.expectations = input.expectationCount();
    CycleView view;
    view.records = &simulation.records();
    const long long period = input.cyclePeriodMs();
    for (std::uint64_t cycle = 0; cycle < layout.cycles; ++cycle) {
        const auto timeMs = static_cast<long long>(cycle) * period;
        clock.setMs(timeMs);
        input.changesBefore(timeMs);
        simulation.cycle(timeMs);
        view.index = cycle;
        view.timeMs = timeMs;
        sink.cycle(view);
        input.checkAfter(timeMs, sink, totals);
        if (progress.tick()) {
            progress.running(timeMs, input.durationMs(), input.trace() ? input.file() : std::string(), input.bytesRead(),
                             input.size());
        }
    }
    progress.clear();
    input.finish();
    totals.cycles = layout.cycles;
    totals.failedCycles = simulation.failedCycles();
    sink.end(totals);
    return totals;
}

} // namespace kovsim
