#pragma once

#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// Where the current value of a variable came from.
enum VariableValueSource : int {
    VVS_UNKNOWN = 0,
    VVS_LOGIC = 1,
    VVS_REMOTE_SRV = 2,
    VVS_KOVPROTOCOL_INTERFACE = 3,
    VVS_LOCAL_STORAGE = 4,
    VVS_CONFIGURATION_FILE = 5,
};

// Short name of a value source ("UNKNOWN", "LOGIC", ...).
// Throws kovbase::UnknownSourceException "Not known variable value source: " + number.
KOVBASE_EXPORT std::string getVariableValueSourceAsString(VariableValueSource source);

} // namespace kovbase
