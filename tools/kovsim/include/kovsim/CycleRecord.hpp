#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovsim/TraceColumn.hpp"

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

// What one cycle of one instance showed: the texts of the traced variables
// after the cycle, one per column (absent when a variable is not bound or could
// not be read), and the failure if the cycle failed.
struct CycleRecord {
    long long timeMs = 0;
    std::vector<std::optional<std::string>> values;
    std::optional<CycleFailure> failure;
    // Per column, for an alert column: the alert was raised and cleared (or
    // cleared and raised) within the cycle, so that its state after it is the
    // one before. Empty for an instance without alerts. Not part of the state
    // a table compares, nor of the spooled rows.
    std::vector<bool> pulsed{};

    // Same values and failure, whatever the time.
    bool sameState(const CycleRecord& other) const { return values == other.values && failure == other.failure; }
};

// Every cycle of one instance, in time order, with the columns its records
// hold: a run held whole in memory, for small runs and the tests of the
// writers (a command's run goes to the writers cycle by cycle instead).
struct InstanceTrace {
    std::string instance;
    std::vector<TraceColumn> columns;
    std::vector<CycleRecord> cycles;

    // Index of the column of that name, or -1.
    int columnIndex(const std::string& name) const;
};

} // namespace kovsim
