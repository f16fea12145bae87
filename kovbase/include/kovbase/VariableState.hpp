#pragma once

#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// State of a process variable, as the host keeps it.
enum VariableState : int {
    VS_EMPTY = 0,
    VS_CREATED = 1,
    VS_CHANGED = 2,
    VS_SYNCHRONIZED = 3,
    VS_DIRTY = 4,
    VS_UPDATING = 5,
    VS_ACKNOWLEDGED = 6,
    VS_UPDATE_FAILED = 7,
    VS_RESTORED = 8,
};

// Short name of a state ("EMPTY" ... "RESTORED").
// Throws kovbase::UnknownStateException "Not known variable status: " + number.
KOVBASE_EXPORT std::string getStatusAsString(VariableState state);

} // namespace kovbase
