#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovsim {

// A variable of a logic that a run traces, by the key the logic knows it by.
// Its column is headed by `name` (and the unit, "remaining [0.1 s]"); the CSV
// file uses the name alone.
struct TraceColumn {
    enum class Axis { LEFT, RIGHT, NONE }; // where the plot draws it; NONE: not at all

    std::string key;
    std::string name;
    std::string unit;
    Axis axis = Axis::LEFT;
    // A remaining time that counts down while a filter waits: a table without
    // countdowns leaves it out, so that its rows show only real changes.
    bool countdown = false;

    std::string heading() const { return unit.empty() ? name : name + " [" + unit + "]"; }

    bool operator==(const TraceColumn& other) const
    {
        return key == other.key && name == other.name && unit == other.unit && axis == other.axis &&
               countdown == other.countdown;
    }
};

// The columns a Zorvik instance shows: input, filtered value, remaining flutter
// time, intermediate value, output.
const std::vector<TraceColumn>& zorvikColumns();

// An exception that left a cycle: its class name (e.g. kovbase::LogicException)
// and its complete message.
struct CycleFailure {
    std::string exceptionClass;
    std::string message;

    bool operator==(const CycleFailure& other) const
    {
        return exceptionClass == other.exceptionClass && message == other.message;
    }
};

// What one cycle of one instance showed: the texts of the traced variables
// after the cycle, one per column (absent when a variable is not bound or could
// not be read), and the failure if the cycle failed.
struct CycleRecord {
    long long timeMs = 0;
    std::vector<std::optional<std::string>> values;
    std::optional<CycleFailure> failure;

    // Same values and failure, whatever the time.
    bool sameState(const CycleRecord& other) const { return values == other.values && failure == other.failure; }
};

// Every cycle of one instance, in time order, with the columns its records hold.
struct InstanceTrace {
    std::string instance;
    std::vector<TraceColumn> columns;
    std::vector<CycleRecord> cycles;

    // Index of the column of that name, or -1.
    int columnIndex(const std::string& name) const;
};

} // namespace kovsim
