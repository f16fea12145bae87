/*
 * Turns the alert ids of a configuration into trace columns, and resolves an id, with or without
 * an instance name, to the alert it means. An alert can sit in an instance's own section or in the
 * global one, and the same id may occur in both, so both functions work from these two places.
 * Resolving answers with either a target or a problem text, and adds a spelling suggestion where a
 * name is unknown.
 */
#include "kovsim/ConfigAlerts.hpp"

#include <algorithm>
#include <set>

#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

const char* const ALERT_ACTIVE = "active";
const char* const ALERT_INACTIVE = "inactive";

namespace {

std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates)
{
    const std::optional<std::string> near = nearestName(name, candidates);
    return near ? "; did you mean " + quoteText(*near) + "?" : std::string();
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

// The instance's own alerts come first, then the global ones. An id found in both sections gives
// two columns with the same name, told apart by their Alert kind and by the second text: for the
// id "low" these are "alert low" and "alert low (global)".
std::vector<TraceColumn> alertColumns(const ConfigFile& config, const InstanceSpec& instance)
{
    std::vector<TraceColumn> columns;
    for (const auto& entry : instance.section.alerts) {
        TraceColumn column{entry.first, "alert " + entry.first, "", TraceColumn::Axis::NONE, false};
        column.alert = TraceColumn::Alert::INSTANCE;
        columns.push_back(std::move(column));
    }
    for (const auto& entry : config.global.alerts) {
        const bool both = instance.section.alerts.count(entry.first) > 0;
        TraceColumn column{entry.first, "alert " + entry.first + (both ? " (global)" : ""), "",
                           TraceColumn::Axis::NONE, false};
        column.alert = TraceColumn::Alert::GLOBAL;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Precedence: an unknown id is a problem whatever the instance; a named instance uses its own
// alert before the global one; without a name, a single holder wins over a global alert of the
// same id, and several holders are ambiguous even when a global one exists.
AlertResolution resolveAlert(const ConfigFile& config, const std::string& id,
                             const std::optional<std::string>& instance)
{
    AlertResolution result;
    std::vector<std::string> holders; // the instances with the id in their own section
    std::vector<std::string> names;
    for (const InstanceSpec& each : config.instances) {
        names.push_back(each.name);
        if (each.section.alerts.count(id) > 0) {
            holders.push_back(each.name);
        }
    }
    // Set before any return, so the caller gets the holders with a problem as well as with a
    // target.
    result.holders = holders;
    const bool global = config.global.alerts.count(id) > 0;
    const auto ofInstance = [&](const std::string& name) {
        for (std::size_t i = 0; i < config.instances.size(); ++i) {
            if (config.instances[i].name == name) {
                result.target = AlertTarget{i, "alert " + id + " of instance " + name};
            }
        }
    };
    const auto ofGlobal = [&] { result.target = AlertTarget{std::nullopt, "global alert " + id}; };

    if (holders.empty() && !global) {
        std::set<std::string> ids;
        for (const auto& entry : config.global.alerts) {
            ids.insert(entry.first);
        }
        for (const InstanceSpec& each : config.instances) {
            for (const auto& entry : each.section.alerts) {
                ids.insert(entry.first);
            }
        }
        result.problem = "no alert named " + quoteText(id) + " in " + config.file +
                         didYouMean(id, std::vector<std::string>(ids.begin(), ids.end()));
        return result;
    }
    if (instance) {
        if (std::find(names.begin(), names.end(), *instance) == names.end()) {
            result.problem = "no instance named " + quoteText(*instance) + " in " + config.file +
                             didYouMean(*instance, names);
            // Tells the caller that the instance name, not the alert id, is what to correct; the
            // unknown id above leaves it unset.
            result.instanceAtFault = true;
        } else if (std::find(holders.begin(), holders.end(), *instance) != holders.end()) {
            ofInstance(*instance);
        } else if (global) {
            ofGlobal();
        } else {
            result.problem = "instance " + *instance + " has no alert " + quoteText(id) + "; " +
                             (holders.size() == 1 ? "instance " : "instances ") + listed(holders) + " " +
                             (holders.size() == 1 ? "has" : "have") + " it";
            result.instanceAtFault = true;
        }
        return result;
    }
    if (holders.size() > 1) {
        result.problem = "the alert " + quoteText(id) + " is configured in instances " + listed(holders) +
                         ": name one with \"instance\"";
    } else if (holders.size() == 1) {
        ofInstance(holders.front());
    } else {
        ofGlobal();
    }
    return result;
}

} // namespace kovsim
