#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "kovbase/IKovManager.hpp"
#include "kovhost/AlertProxy.hpp"
#include "kovhost/LogRecord.hpp"
#include "kovhost/VariableRegistry.hpp"

namespace kovhost {

class Journal;

// The reference host's manager: the one a test, the simulator or a benchmark
// hands to a factory. It owns one VariableRegistry, the alert proxies it has
// been configured with, and a log sink.
//
// Alert proxies are configured by alert id, for every request of that id or
// for one scope: an instance name, or none for the global section's alerts.
// getAlertProxy returns the proxy of the request's scope if there is one, else
// the id's proxy for every scope, else null. The logic name is not used.
//
// log() keeps every record (and writes it as a line to the log stream, if one
// is set) and returns true.
//
// Library calls are journalled when a journal is given; the registry and the
// proxies record into the same journal. Safe to use from several threads once
// configured: configure alerts before creating logics.
class Manager : public kovbase::IKovManager {
public:
    using OptionalString = boost::optional<std::string>; // an instance name, absent for the global section

    // A manager with an empty registry and no alerts, journalled into `journal` if one is given.
    explicit Manager(Journal* journal = nullptr);
    ~Manager() override;

    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    kovbase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                        const OptionalString& instanceName) override;
    kovbase::IVariableRegistry& getVariableRegistry() override;
    bool log(kovbase::LogLevel level, const std::string& logicName, const std::string& instanceName,
             const std::string& message) override;

    // The proxy serving every request of `alertId` (made on first use).
    AlertProxy& addAlert(const std::string& alertId);
    // The proxy serving requests of `alertId` from one scope only: the instance
    // `instanceName`, or the global section when it is absent (made on first use).
    AlertProxy& addAlert(const std::string& alertId, const OptionalString& instanceName);
    // The configured proxy for the id (and scope), or null.
    AlertProxy* findAlert(const std::string& alertId) const;
    AlertProxy* findAlert(const std::string& alertId, const OptionalString& instanceName) const;

    // The registry of the host's variables (also what getVariableRegistry returns).
    VariableRegistry& registry();
    const VariableRegistry& registry() const;

    // Copies of the records logged so far, in order.
    std::vector<LogRecord> getLogRecords() const;
    // Each record is also written to `stream` (null for none) as one line
    // (formatLogRecord). The stream must outlive the manager or be unset.
    void setLogStream(std::ostream* stream);

private:
    using Scope = std::pair<std::string, OptionalString>;

    AlertProxy& makeProxy(std::unique_ptr<AlertProxy>& slot, const std::string& alertId);

    Journal* const journal;
    VariableRegistry variables;

    mutable std::mutex alertMutex;
    std::map<std::string, std::unique_ptr<AlertProxy>> alertsById;
    std::map<Scope, std::unique_ptr<AlertProxy>> alertsByScope;

    mutable std::mutex logMutex;
    std::vector<LogRecord> logRecords;
    std::ostream* logStream;
};

} // namespace kovhost
