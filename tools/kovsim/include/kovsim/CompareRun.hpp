#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/RunInput.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovsim {

// Two configurations (an old and a new one) run on the same input side by
// side, cycle by cycle, and compared per instance of the same name: what
// kovsim compare shows.

// An instance both configurations have, and the columns compared: those both
// trace (by name), without the countdowns when they are ignored.
struct ComparedInstance {
    std::string name;
    std::size_t oldIndex = 0; // in the old run's instances
    std::size_t newIndex = 0;
    std::vector<TraceColumn> columns;
    std::vector<std::size_t> oldColumn; // index into the old instance's columns
    std::vector<std::size_t> newColumn;
    // The variable that selects each side's manual mode (RunLayout::modes),
    // null where there is none or the runs are recorded traces.
    const kovbase::Variable* oldMode = nullptr;
    const kovbase::Variable* newMode = nullptr;
};

struct CompareLayout {
    std::uint64_t cycles = 0;
    std::vector<ComparedInstance> instances; // in the old configuration's order
    std::vector<std::string> onlyOld;        // instances of one configuration only
    std::vector<std::string> onlyNew;
};

// Pairs the instances of two runs by name.
CompareLayout pairInstances(const std::vector<InstanceLayout>& oldInstances,
                            const std::vector<InstanceLayout>& newInstances, bool ignoreCountdowns);

// One cycle of one compared instance: both records, and where they differ.
// Valid for the call only.
struct ComparedCycle {
    std::uint64_t index = 0;
    long long timeMs = 0;
    std::size_t instance = 0; // in CompareLayout::instances
    const CycleRecord* oldRecord = nullptr;
    const CycleRecord* newRecord = nullptr;
    const std::vector<bool>* columnsDiffer = nullptr; // per compared column, in this cycle
    bool failureDiffers = false;
    bool differs = false; // a compared column or the failure differs
};

// A value of a record, absent where the record has no such column.
inline const std::optional<std::string>& valueAt(const CycleRecord& record, std::size_t column)
{
    static const std::optional<std::string> NONE;
    return column < record.values.size() ? record.values[column] : NONE;
}

// Compares two records of `instance` into `cycle` (its records, columnsDiffer,
// failureDiffers and differs); `columnsDiffer` is resized as needed.
void compareRecords(const ComparedInstance& instance, const CycleRecord& oldRecord, const CycleRecord& newRecord,
                    std::vector<bool>& columnsDiffer, ComparedCycle& cycle);

// What a comparison hands to its writers, as RunSink does for a run.
class CompareSink {
public:
    virtual ~CompareSink() = default;
    virtual void begin(const CompareLayout& layout);
    virtual void cycle(const ComparedCycle& cycle);
    virtual void end();
};

// Several sinks as one.
class CompareSinks : public CompareSink {
public:
    void add(CompareSink& sink) { sinks_.push_back(&sink); }
    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;
    void end() override;

private:
    std::vector<CompareSink*> sinks_;
};

// Runs both configurations through their inputs in lockstep on one virtual
// clock, the old one's instances made first, and tells `sink` each compared
// instance's every cycle. The inputs replay the same scenario or trace for
// each configuration, without their checks; each configuration runs on the
// plug-in of its own options. Throws as runSimulation.
void compareSimulations(const ConfigFile& oldConfig, const SimulationOptions& oldOptions, const ConfigFile& newConfig,
                        const SimulationOptions& newOptions, RunInput& oldInput, RunInput& newInput,
                        bool ignoreCountdowns, CompareSink& sink, Progress& progress);

} // namespace kovsim
