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
    // A column of an alert rather than a variable: `key` is the alert id, the
    // texts are "active" and "inactive", the alert's state after the cycle.
    // An instance's own alert or one of the global section.
    enum class Alert { NONE, INSTANCE, GLOBAL };
    Alert alert = Alert::NONE;

    std::string heading() const { return unit.empty() ? name : name + " [" + unit + "]"; }
    bool isAlert() const { return alert != Alert::NONE; }

    bool operator==(const TraceColumn& other) const
    {
        return key == other.key && name == other.name && unit == other.unit && axis == other.axis &&
               countdown == other.countdown && alert == other.alert;
    }
};

// The columns a Zorvik instance shows: input, filtered value, remaining flutter
// time, intermediate value, output.
const std::vector<TraceColumn>& zorvikColumns();

} // namespace kovsim
