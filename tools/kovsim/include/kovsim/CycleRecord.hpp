#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovsim {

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

// What one cycle of one instance showed: the texts of the logic's variables
// after the cycle (absent when a variable could not be read), and the failure
// if the cycle failed.
struct CycleRecord {
    long long timeMs = 0;
    std::optional<std::string> input;        // "input.value"
    std::optional<std::string> filtered;     // "counter.flutter.value"
    std::optional<std::string> remaining;    // "counter.flutter.time", tenths of a second
    std::optional<std::string> intermediate; // "counter.intermediate.value"
    std::optional<std::string> output;       // "output.value"
    std::optional<CycleFailure> failure;

    // Same values and failure, whatever the time.
    bool sameState(const CycleRecord& other) const
    {
        return input == other.input && filtered == other.filtered && remaining == other.remaining &&
               intermediate == other.intermediate && output == other.output && failure == other.failure;
    }
};

// Every cycle of one instance, in time order.
struct InstanceTrace {
    std::string instance;
    std::vector<CycleRecord> cycles;
};

} // namespace kovsim
