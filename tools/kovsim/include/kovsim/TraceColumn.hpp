#pragma once

#include <string>
#include <vector>

namespace kovsim {

// A variable of a logic that a run traces, by the key the logic knows it by.
// Its column is headed by `name` (and the unit, "remaining [0.1 s]"); the CSV
// file uses the name alone. A configuration names the columns it wants
// traced; the run's records and every output follow them.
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

} // namespace kovsim
