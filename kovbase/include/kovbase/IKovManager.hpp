#pragma once

#include <string>

#include <boost/optional.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/LogLevel.hpp"

namespace kovbase {

class IAlertProxy;
class IVariableRegistry;

// The host's side of one logic: its alerts, its variable registry and its log.
// The host owns the manager; a logic keeps a reference, so the manager must
// outlive it.
class KOVBASE_EXPORT IKovManager {
public:
    // Never called by the library.
    virtual ~IKovManager(); // defined out of line: the type information has one home

    // The proxy of alert `alertId` configured for the logic `logicName`, or null
    // when the host has none. `instanceName` is present for the alerts of an
    // instance's own section (even when the name is empty) and absent for those
    // of the global section.
    virtual IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) = 0;

    // The registry that holds the logic's variables. The library fetches it
    // afresh before every registry call, except within a call cycle: the cycle
    // fetches it once and locks and unlocks that same registry.
    virtual IVariableRegistry& getVariableRegistry() = 0;

    // Writes one message to the host log. The result is the host's (e.g. whether
    // the message was kept); the library ignores it.
    virtual bool log(LogLevel level, const std::string& logicName, const std::string& instanceName,
                     const std::string& message) = 0;
};

} // namespace kovbase
