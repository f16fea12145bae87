/*
 * Decides what becomes of a fault: without a sink it is thrown, with one it is added as a
 * diagnostic and reading can go on. For an unknown field that resembles an absent known one,
 * fieldsOf notes the likely name in misspelt_, and reportCaught then drops the "missing" fault for
 * it, so one slip is not reported twice.
 */
#include "kovsim/FaultCollector.hpp"

#include <optional>
#include <utility>

#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

// The problem JsonFields::require reports for a field that is missing.
const char* const MISSING = "required field is missing";

} // namespace

void FaultCollector::report(const FileError& fault)
{
    if (sink_ == nullptr) {
        throw fault;
    }
    sink_->add(diagnosticOf(fault));
}

void FaultCollector::reportCaught(const FileError& fault)
{
    if (!(fault.problem() == MISSING && misspelt_.count(fault.field()) > 0)) {
        sink_->add(diagnosticOf(fault));
    }
}

JsonFields FaultCollector::fieldsOf(const JsonValue& value, std::vector<std::string> known)
{
    if (sink_ == nullptr) {
        return JsonFields(value, std::move(known));
    }
    return JsonFields(value, known, [this, &value, known](const FileError& e) {
        sink_->add(diagnosticOf(e));
        // With no dot, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
        const std::string key = e.field().substr(e.field().rfind('.') + 1);
        if (const std::optional<std::string> near = nearestName(key, known)) {
            if (!value.json().contains(*near)) {
                misspelt_.insert(value.path().empty() ? *near : value.path() + "." + *near);
            }
        }
    });
}

} // namespace kovsim
