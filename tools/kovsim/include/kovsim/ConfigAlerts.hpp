#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovsim {

// The alerts of a configuration as a run shows and checks them. Each
// instance asks the host for its own section's alerts (scope: the instance)
// and for the global section's (scope: none, one alert for all instances).

// The texts of an alert column and of an expected alert state.
extern const char* const ALERT_ACTIVE;   // "active"
extern const char* const ALERT_INACTIVE; // "inactive"

// The alert columns of an instance, after its traced columns: one per alert
// id of its own section, then one per id of the global section, each in id
// order. Headed "alert ID"; a global one "alert ID (global)" where the
// instance's own section has the same id. Not drawn as a line (axis NONE).
std::vector<TraceColumn> alertColumns(const ConfigFile& config, const InstanceSpec& instance);

// The alert an expectation names: an instance's own (its index in the
// configuration's instances) or, with no index, the global section's.
struct AlertTarget {
    std::optional<std::size_t> instance;
    // "alert high of instance tank", "global alert any": the alert in messages.
    std::string description;
};

// Finds the alert `id`, of `instance` when one is named. An instance's own
// alert wins over a global one of the same id (as a logic's scheduleAlert
// looks it up); without a named instance, the id must be configured in one
// instance at most. A global alert may be named with any instance or none.
// Either the target or, when there is none, what is wrong (`problem`, and
// `instanceAtFault` when it is the named instance) is set.
struct AlertResolution {
    std::optional<AlertTarget> target;
    std::string problem;
    bool instanceAtFault = false;
    // The instances whose own section has the id, in configuration order:
    // several, without a named instance, is why an id alone is not enough.
    std::vector<std::string> holders;
};
AlertResolution resolveAlert(const ConfigFile& config, const std::string& id,
                             const std::optional<std::string>& instance);

} // namespace kovsim
