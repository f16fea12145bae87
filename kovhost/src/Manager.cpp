/*
 * Serves the library's calls for alerts, variables and logging, and lets the host set up and
 * inspect what they use. Alerts are kept in two maps, by id alone and by id with instance name,
 * under alertMutex; log records and their stream share logMutex. A single journal, if given, is
 * handed on to the registry and to each alert proxy, so their calls land in one sequence.
 */
#include "kovhost/Manager.hpp"

#include <ostream>

#include "kovhost/Journal.hpp"

namespace kovhost {

namespace {

// The journal line of getVariableRegistry, apart from the call that every
// cycle makes, so that a manager without a journal pays nothing for it.
[[gnu::noinline]] void recordGetVariableRegistry(Journal& journal)
{
    journal.record("manager.getVariableRegistry()");
}

} // namespace

Manager::Manager(Journal* callJournal) : journal(callJournal), variables(callJournal), logStream(nullptr) {}

Manager::~Manager() = default;

kovbase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId, const std::string& logicName,
                                             const OptionalString& instanceName)
{
    if (journal != nullptr) {
        journal->record("manager.getAlertProxy(" + alertId + ", " + logicName + ", " +
                        (instanceName ? *instanceName : std::string(Journal::NONE)) + ")");
    }
    // The alert added for this very scope wins over the one added by id alone; with neither, the
    // result is null. Each findAlert locks alertMutex itself, so it must not be held here.
    if (AlertProxy* const scoped = findAlert(alertId, instanceName)) {
        return scoped;
    }
    return findAlert(alertId);
}

kovbase::IVariableRegistry& Manager::getVariableRegistry()
{
    if (journal != nullptr) {
        recordGetVariableRegistry(*journal);
    }
    return variables;
}

bool Manager::log(kovbase::LogLevel level, const std::string& logicName, const std::string& instanceName,
                  const std::string& message)
{
    if (journal != nullptr) {
        journal->record("manager.log(" + logLevelName(level) + ", " + logicName + ", " + instanceName + ", " +
                        message + ")");
    }
    // One lock covers both the append and the output, so the stream shows records in the order
    // they are stored.
    const std::lock_guard<std::mutex> guard(logMutex);
    logRecords.push_back(LogRecord{level, logicName, instanceName, message});
    if (logStream != nullptr) {
        *logStream << formatLogRecord(logRecords.back()) << '\n';
    }
    return true;
}

AlertProxy& Manager::addAlert(const std::string& alertId)
{
    const std::lock_guard<std::mutex> guard(alertMutex);
    // operator[] creates an empty slot for a new id and makeProxy fills it. Adding an id again
    // returns the existing proxy with its counts.
    return makeProxy(alertsById[alertId], alertId);
}

AlertProxy& Manager::addAlert(const std::string& alertId, const OptionalString& instanceName)
{
    const std::lock_guard<std::mutex> guard(alertMutex);
    // An absent instance name is a scope of its own here, apart from the entry in alertsById. The
    // proxy is given only the alert id, so its journal lines do not tell the instance.
    return makeProxy(alertsByScope[Scope(alertId, instanceName)], alertId);
}

AlertProxy* Manager::findAlert(const std::string& alertId) const
{
    const std::lock_guard<std::mutex> guard(alertMutex);
    const auto found = alertsById.find(alertId);
    // The pointer is used after the lock is released; the map holds the proxy through a
    // unique_ptr, so adding other alerts does not move it.
    return found == alertsById.end() ? nullptr : found->second.get();
}

AlertProxy* Manager::findAlert(const std::string& alertId, const OptionalString& instanceName) const
{
    const std::lock_guard<std::mutex> guard(alertMutex);
    const auto found = alertsByScope.find(Scope(alertId, instanceName));
    return found == alertsByScope.end() ? nullptr : found->second.get();
}

VariableRegistry& Manager::registry()
{
    return variables;
}

const VariableRegistry& Manager::registry() const
{
    return variables;
}

std::vector<LogRecord> Manager::getLogRecords() const
{
    const std::lock_guard<std::mutex> guard(logMutex);
    return logRecords;
}

void Manager::setLogStream(std::ostream* stream)
{
    const std::lock_guard<std::mutex> guard(logMutex);
    // The stream is not owned and must outlive its use here; null turns the output off while
    // records are still kept.
    logStream = stream;
}

AlertProxy& Manager::makeProxy(std::unique_ptr<AlertProxy>& slot, const std::string& alertId)
{
    // Called with alertMutex held; the slot may be new and empty.
    if (!slot) {
        slot = std::make_unique<AlertProxy>(alertId, journal);
    }
    return *slot;
}

} // namespace kovhost
