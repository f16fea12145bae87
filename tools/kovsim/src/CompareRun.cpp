/*
 * Runs two simulations in lockstep and reports, cycle by cycle, where their instances differ.
 * pairInstances first matches instances and columns by name, which fixes the layout that every
 * later index refers to. compareSimulations then advances both sides to the same time, lets
 * compareRecords fill one reused ComparedCycle per paired instance and hands it to a CompareSink.
 * A sink sees begin once, then the cycles, then end.
 */
#include "kovsim/CompareRun.hpp"

#include <algorithm>

#include <virtualclock/VirtualClock.hpp>

#include "kovsim/RunLoop.hpp"

namespace kovsim {

// Matches by name, never by position, so a reordered configuration still lines up. The three
// column vectors run parallel: with old columns A, B, C and new columns C, A, the result holds
// columns A, C with oldColumn 0, 2 and newColumn 1, 0. B is on one side only and is left out
// without being recorded.
CompareLayout pairInstances(const std::vector<InstanceLayout>& oldInstances,
                            const std::vector<InstanceLayout>& newInstances, bool ignoreCountdowns)
{
    CompareLayout layout;
    for (const InstanceLayout& instance : newInstances) {
        const bool inOld = std::any_of(oldInstances.begin(), oldInstances.end(),
                                       [&](const InstanceLayout& o) { return o.name == instance.name; });
        if (!inOld) {
            layout.onlyNew.push_back(instance.name);
        }
    }
    for (std::size_t i = 0; i < oldInstances.size(); ++i) {
        const InstanceLayout& oldInstance = oldInstances[i];
        // Takes the first new instance of that name, so names need to be unique within a side for
        // a one-to-one pairing.
        const auto match = std::find_if(newInstances.begin(), newInstances.end(),
                                        [&](const InstanceLayout& n) { return n.name == oldInstance.name; });
        if (match == newInstances.end()) {
            layout.onlyOld.push_back(oldInstance.name);
            continue;
        }
        ComparedInstance compared;
        compared.name = oldInstance.name;
        compared.oldIndex = i;
        compared.newIndex = static_cast<std::size_t>(match - newInstances.begin());
        for (std::size_t k = 0; k < oldInstance.columns.size(); ++k) {
            const TraceColumn& column = oldInstance.columns[k];
            const auto other = std::find_if(match->columns.begin(), match->columns.end(),
                                            [&](const TraceColumn& c) { return c.name == column.name; });
            // The countdown flag is read from the old side's column; the new side's flag is not
            // consulted.
            if (other == match->columns.end() || (ignoreCountdowns && column.countdown)) {
                continue;
            }
            compared.columns.push_back(column);
            compared.oldColumn.push_back(k);
            compared.newColumn.push_back(static_cast<std::size_t>(other - match->columns.begin()));
        }
        layout.instances.push_back(std::move(compared));
    }
    return layout;
}

// Fills everything in the cycle except index and instance, which a caller sets if its consumer
// reads them. The cycle only points at both records and at columnsDiffer, so these must outlive
// its use.
void compareRecords(const ComparedInstance& instance, const CycleRecord& oldRecord, const CycleRecord& newRecord,
                    std::vector<bool>& columnsDiffer, ComparedCycle& cycle)
{
    columnsDiffer.resize(instance.columns.size());
    bool differs = false;
    for (std::size_t k = 0; k < instance.columns.size(); ++k) {
        // Compares the values as they are recorded, each side through its own column index.
        const bool columnDiffers = valueAt(oldRecord, instance.oldColumn[k]) != valueAt(newRecord, instance.newColumn[k]);
        columnsDiffer[k] = columnDiffers;
        differs = differs || columnDiffers;
    }
    cycle.failureDiffers = !(oldRecord.failure == newRecord.failure);
    cycle.differs = differs || cycle.failureDiffers;
    cycle.timeMs = oldRecord.timeMs;
    cycle.oldRecord = &oldRecord;
    cycle.newRecord = &newRecord;
    cycle.columnsDiffer = &columnsDiffer;
}

// The defaults do nothing, so a sink overrides just the steps it needs.
void CompareSink::begin(const CompareLayout&) {}

void CompareSink::cycle(const ComparedCycle&) {}

void CompareSink::end() {}

void CompareSinks::begin(const CompareLayout& layout)
{
    // Sinks are called in their stored order, and an exception from one keeps the later ones from
    // being called.
    for (CompareSink* sink : sinks_) {
        sink->begin(layout);
    }
}

void CompareSinks::cycle(const ComparedCycle& cycle)
{
    for (CompareSink* sink : sinks_) {
        sink->cycle(cycle);
    }
}

void CompareSinks::end()
{
    for (CompareSink* sink : sinks_) {
        sink->end();
    }
}

void compareSimulations(const ConfigFile& oldConfig, const SimulationOptions& oldOptions, const ConfigFile& newConfig,
                        const SimulationOptions& newOptions, RunInput& oldInput, RunInput& newInput,
                        bool ignoreCountdowns, CompareSink& sink, Progress& progress)
{
    // The virtual clock exists at time 0 before either simulation is constructed.
    virtualclock::VirtualClock clock(0);
    Simulation oldRun(oldConfig, oldOptions);
    // On both sides the input prepares its changes before the instances are created; keep that
    // order.
    oldInput.prepareChanges(oldRun);
    oldRun.createInstances();
    Simulation newRun(newConfig, newOptions);
    newInput.prepareChanges(newRun);
    newRun.createInstances();

    CompareLayout layout = pairInstances(oldRun.instances(), newRun.instances(), ignoreCountdowns);
    // Stops with the shorter input: 500 cycles against 300 compares 300.
    layout.cycles = std::min(oldInput.cycles(), newInput.cycles());
    const std::vector<const kovbase::Variable*> oldModes = manualModes(oldConfig, oldRun);
    const std::vector<const kovbase::Variable*> newModes = manualModes(newConfig, newRun);
    for (ComparedInstance& instance : layout.instances) {
        // An instance without an entry in the mode list gets a null mode, so sinks must expect
        // null.
        instance.oldMode = instance.oldIndex < oldModes.size() ? oldModes[instance.oldIndex] : nullptr;
        instance.newMode = instance.newIndex < newModes.size() ? newModes[instance.newIndex] : nullptr;
    }
    sink.begin(layout);

    std::vector<bool> columnsDiffer;
    ComparedCycle compared;
    // Bound once and read after every cycle, so the loop relies on the simulations updating these
    // same vectors.
    const std::vector<CycleRecord>& oldRecords = oldRun.records();
    const std::vector<CycleRecord>& newRecords = newRun.records();
    const long long period = oldInput.cyclePeriodMs();
    for (std::uint64_t cycle = 0; cycle < layout.cycles; ++cycle) {
        // Both sides step by the old input's period; at 100 ms, cycle 7 runs at 700 ms.
        const auto timeMs = static_cast<long long>(cycle) * period;
        clock.setMs(timeMs);
        // Changes due before this time go in on both sides first, so that the cycle at timeMs
        // already works with them.
        oldInput.changesBefore(timeMs);
        newInput.changesBefore(timeMs);
        oldRun.cycle(timeMs);
        newRun.cycle(timeMs);
        compared.index = cycle;
        for (std::size_t i = 0; i < layout.instances.size(); ++i) {
            const ComparedInstance& instance = layout.instances[i];
            compared.instance = i;
            compareRecords(instance, oldRecords[instance.oldIndex], newRecords[instance.newIndex], columnsDiffer,
                           compared);
            // The same object is refilled for the next instance, so a sink has to take what it
            // needs during the call.
            sink.cycle(compared);
        }
        if (progress.tick()) {
            progress.running(timeMs, oldInput.durationMs(), oldInput.trace() ? oldInput.file() : std::string(),
                             oldInput.bytesRead(), oldInput.size());
        }
    }
    progress.clear();
    // The inputs finish before the sink does; if finish throws, the sink's end is not called.
    oldInput.finish();
    newInput.finish();
    sink.end();
}

} // namespace kovsim
