#pragma once

#include "kovbase/Export.hpp"

namespace kovbase {

// The host's handle of one configured alert, as the manager hands it to a logic
// (IKovManager::getAlertProxy). The host owns the proxy; a logic never deletes it.
class KOVBASE_EXPORT IAlertProxy {
public:
    // Never called by the library.
    virtual ~IAlertProxy() = default;

    // Raises the alert. The result is the host's (e.g. whether the alert became
    // active); the library ignores it.
    virtual bool schedule() = 0;

    // Withdraws the alert. The result is the host's; the library ignores it.
    virtual bool cancel() = 0;
};

} // namespace kovbase
