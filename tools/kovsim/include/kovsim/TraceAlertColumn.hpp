#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/ConfigFile.hpp"

namespace kovsim {

// A column of a recorded trace that holds an alert's state, as a
// controller's alarm log records it beside the process values. Its header
// cell is "alert:ID" for the alert of the only instance that has the id (or
// the global section's), or "alert:INSTANCE:ID" to name the instance. Host
// variable names take dots and blanks; a colon has no meaning of its own in a
// header, so the prefix "alert:" marks the column. A header cell that is a
// host variable's name is that variable's column all the same.
//
// Its fields read "active" or "inactive", or 1 or 0 as a log often writes
// them; an empty field records nothing at that moment.

// The prefix of an alert column's header cell.
extern const char* const ALERT_COLUMN_PREFIX; // "alert:"

// Whether a header cell has the form of an alert column.
bool isAlertColumnHeading(const std::string& heading);

// The alert an alert column records: its id as the header names it, the
// instance the header names (none in "alert:ID"), and the alert the
// configuration has by them (resolveAlert).
struct TraceAlertColumn {
    std::string id;
    std::optional<std::string> instance;
    AlertTarget target;
};

// The alert of a header cell "alert:ID" or "alert:INSTANCE:ID". An id that
// holds a colon itself is read as a whole first. Either the column or, when
// the configuration has no such alert, what is wrong (`problem`).
struct TraceAlertResolution {
    std::optional<TraceAlertColumn> column;
    std::string problem;
};
TraceAlertResolution resolveAlertColumn(const ConfigFile& config, const std::string& heading);

// The header cells of every alert of `config` in their shortest form: the
// names a misspelt header cell may have meant.
std::vector<std::string> alertColumnHeadings(const ConfigFile& config);

// The state a recorded field gives an alert: ALERT_ACTIVE for "active" or
// "1", ALERT_INACTIVE for "inactive" or "0"; nothing for any other text.
const char* recordedAlertState(const std::string& text);

// What a field of an alert column that is none of those texts is told.
std::string alertStateProblem(const std::string& text);

} // namespace kovsim
