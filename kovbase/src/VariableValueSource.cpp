#include "kovbase/VariableValueSource.hpp"

#include <iterator>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

namespace {

// Short names of the value sources, indexed by value; used in diagnostic texts.
const char* const SOURCE_SHORT_NAMES[] = {
    "UNKNOWN", "LOGIC", "REMOTE_SRV", "KOVPROTOCOL_INTERFACE", "LOCAL_STORAGE", "CONFIGURATION_FILE",
};

} // namespace

std::string getVariableValueSourceAsString(VariableValueSource source)
{
    // Compared as unsigned, so that negative values are rejected as well.
    const unsigned int index = static_cast<unsigned int>(source);
    if (index >= std::size(SOURCE_SHORT_NAMES)) {
        KOV_RAISE(UnknownSourceException, "Not known variable value source: " << static_cast<int>(source));
    }
    return SOURCE_SHORT_NAMES[index];
}

} // namespace kovbase
