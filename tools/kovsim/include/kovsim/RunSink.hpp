#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/WallClock.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovbase {
class Variable;
}

namespace kovsim {

// What a run hands to the writers of its results while it runs: first its
// layout, then every cycle with the records of all instances and every check
// of an expected value, and at the end its totals. A sink keeps what it needs
// of them: a writer that can write as the run goes writes straight through,
// one that needs the whole run first keeps compact records aside (see Spool).
// So no part of kovsim holds a whole run, and a new output (a report of the
// checks, a summary per instance) is one more sink, beside the loop that runs
// the cycles rather than inside it.

// An instance of the run and the columns its records hold.
struct InstanceLayout {
    std::string name;
    std::vector<TraceColumn> columns;
};

// Something a run checks: an expectation of a scenario, or a column of
// recorded output of a trace, whose every value is checked.
struct ExpectationLayout {
    Origin origin;        // of the expectation, or of the column's header cell
    std::string variable; // the variable whose value is checked
    // The expected value text of a scenario's expectation and the times it is
    // checked at; none for a column of a trace, whose values are its fields'.
    std::optional<std::string> value;
    long long timeMs = 0;
    long long untilMs = 0;
    std::string name; // a scenario expectation's "name"; empty when it has none
    // For a trace's column of recorded output: the instance (in
    // RunLayout::instances) and its column whose variable writes the
    // recorded one, so that pictures draw the two together; npos: none.
    std::size_t recordsInstance = static_cast<std::size_t>(-1);
    std::size_t recordsColumn = static_cast<std::size_t>(-1);
    // For a scenario's expectation of an alert: its id (`variable` then
    // describes it, "alert high of instance tank"), and the instance whose own
    // alert it is; npos for a global alert.
    std::optional<std::string> alert = std::nullopt;
    std::size_t alertInstance = static_cast<std::size_t>(-1);
};

struct RunLayout {
    std::string inputFile; // the scenario or trace; empty for the built-in scenario
    bool trace = false;    // a recorded trace rather than a scenario
    long long cyclePeriodMs = 100;
    std::uint64_t cycles = 0; // the cycles the run will run
    std::vector<InstanceLayout> instances;
    std::vector<ExpectationLayout> expectations;
    // When the trace writes absolute times: the wall-clock time of time 0 and
    // the trace's offset, in which tables, messages and CSV files show them.
    std::optional<WallClock> wallClock;
    // Per instance, the variable that selects its manual mode ("setting.mode"
    // of a Zorvik instance), null where there is none. A sink that shows
    // manual periods reads it after each cycle; the others pay nothing.
    std::vector<const kovbase::Variable*> modes;
};

// Whether `mode` (a RunLayout::modes entry) selects a manual mode now: its
// low 32 bits are 1, as the logic reads them. False for null or unreadable.
bool manualMode(const kovbase::Variable* mode);

// One cycle: the records of every instance after it, in the layout's order.
// They are the run's own and are reused by the next cycle: a sink copies what
// it keeps.
struct CycleView {
    std::uint64_t index = 0; // from 0
    long long timeMs = 0;
    const std::vector<CycleRecord>* records = nullptr;
};

// One check of an expected value after a cycle. The texts are the run's own,
// valid for the call.
struct CheckResult {
    std::size_t expectation = 0;    // in RunLayout::expectations
    const Origin* origin = nullptr; // where the expected value was given: the expectation, a trace's field
    long long timeMs = 0;           // of the cycle
    const std::string* variable = nullptr;
    const std::string* expected = nullptr; // the value text as written
    const std::string* name = nullptr;     // the expectation's name, empty when it has none
    // For an alert: its id and the instance whose own alert it is (null for a
    // global alert); `variable` describes it. Both null for a variable.
    const std::string* alert = nullptr;
    const std::string* alertInstance = nullptr;
    bool met = false;
    std::string got; // for a check not met: the variable's text, or why it could not be read
};

// What the run came to.
struct RunTotals {
    std::uint64_t cycles = 0;       // per instance
    std::uint64_t failedCycles = 0; // of all instances
    std::uint64_t expectations = 0; // of the scenario, or the recorded values of the trace
    std::uint64_t checks = 0;       // expected values checked after a cycle, met or not
    std::uint64_t mismatches = 0;
};

class RunSink {
public:
    virtual ~RunSink() = default;
    virtual void begin(const RunLayout& layout);
    virtual void cycle(const CycleView& cycle);
    virtual void checked(const CheckResult& result);
    virtual void end(const RunTotals& totals);
};

// Several sinks as one: each is told everything, in the order they were added.
class RunSinks : public RunSink {
public:
    void add(RunSink& sink) { sinks_.push_back(&sink); }
    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void checked(const CheckResult& result) override;
    void end(const RunTotals& totals) override;

private:
    std::vector<RunSink*> sinks_;
};

} // namespace kovsim
