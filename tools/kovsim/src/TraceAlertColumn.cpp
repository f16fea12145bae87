/*
 * Interprets trace columns that record the state of an alert, headed "alert:ID" or
 * "alert:INSTANCE:ID". resolveAlertColumn() splits such a heading and looks the alert up in the
 * configuration, giving either the column or a text that says what is wrong. alertColumnHeadings()
 * lists the headings a configuration allows, and recordedAlertState() reduces the accepted
 * spellings of a state to one.
 */
#include "kovsim/TraceAlertColumn.hpp"

#include <cstring>
#include <set>

#include "kovsim/FileError.hpp"

namespace kovsim {

const char* const ALERT_COLUMN_PREFIX = "alert:";

namespace {

const char* const RECORDED_ACTIVE = "1";
const char* const RECORDED_INACTIVE = "0";

// "alert:tank:high or alert:well:high": a header cell for each instance.
std::string headingsOf(const std::vector<std::string>& instances, const std::string& id)
{
    std::string text;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // Commas between the headings and "or" before the last: three instances give "alert:a:x,
        // alert:b:x or alert:c:x".
        text += (i == 0 ? "" : i + 1 == instances.size() ? " or " : ", ") + std::string(ALERT_COLUMN_PREFIX) +
                instances[i] + ":" + id;
    }
    return text;
}

bool configuresId(const ConfigFile& config, const std::string& id)
{
    if (config.global.alerts.count(id) > 0) {
        return true;
    }
    for (const InstanceSpec& instance : config.instances) {
        if (instance.section.alerts.count(id) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isAlertColumnHeading(const std::string& heading)
{
    // A heading shorter than the prefix compares unequal, so no length check is needed.
    return heading.compare(0, std::strlen(ALERT_COLUMN_PREFIX), ALERT_COLUMN_PREFIX) == 0;
}

TraceAlertResolution resolveAlertColumn(const ConfigFile& config, const std::string& heading)
{
    // Callers check isAlertColumnHeading() first: substr() throws on a heading shorter than the
    // prefix.
    const std::string rest = heading.substr(std::strlen(ALERT_COLUMN_PREFIX));
    TraceAlertColumn column;
    column.id = rest;
    const std::size_t colon = rest.find(':');
    // An id may itself contain a colon, so a configured id equal to the whole rest wins. Otherwise
    // the first colon splits it: "tank:high" is the alert "high" of the instance "tank".
    if (colon != std::string::npos && !configuresId(config, rest)) {
        column.instance = rest.substr(0, colon);
        column.id = rest.substr(colon + 1);
    }
    AlertResolution resolution = resolveAlert(config, column.id, column.instance);
    TraceAlertResolution result;
    // Just one side of the result is filled: a column on success, else a problem.
    if (resolution.target) {
        column.target = std::move(*resolution.target);
        result.column = std::move(column);
    } else if (!column.instance && resolution.holders.size() > 1) {
        // The header has no "instance" field to name one with: its cell names it.
        std::string names;
        for (const std::string& name : resolution.holders) {
            names += (names.empty() ? "" : ", ") + name;
        }
        result.problem = "the alert " + quoteText(column.id) + " is configured in instances " + names +
                         ": head the column " + headingsOf(resolution.holders, column.id);
    } else {
        result.problem = std::move(resolution.problem);
    }
    return result;
}

std::vector<std::string> alertColumnHeadings(const ConfigFile& config)
{
    // The set drops repeats, such as the short heading of an id that several instances configure,
    // and sorts the list.
    std::set<std::string> headings;
    for (const auto& entry : config.global.alerts) {
        headings.insert(ALERT_COLUMN_PREFIX + entry.first);
    }
    for (const InstanceSpec& instance : config.instances) {
        for (const auto& entry : instance.section.alerts) {
            headings.insert(ALERT_COLUMN_PREFIX + entry.first);
            headings.insert(ALERT_COLUMN_PREFIX + instance.name + ":" + entry.first);
        }
    }
    return std::vector<std::string>(headings.begin(), headings.end());
}

const char* recordedAlertState(const std::string& text)
{
    // The constant is returned, not the text, so "1" and "active" give the same state. Null means
    // that the text is no state.
    if (text == ALERT_ACTIVE || text == RECORDED_ACTIVE) {
        return ALERT_ACTIVE;
    }
    if (text == ALERT_INACTIVE || text == RECORDED_INACTIVE) {
        return ALERT_INACTIVE;
    }
    return nullptr;
}

std::string alertStateProblem(const std::string& text)
{
    return "expected active, inactive, 1 or 0 (the alert's state after the cycle), found " + quoteText(text);
}

} // namespace kovsim
