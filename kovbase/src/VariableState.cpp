#include "kovbase/VariableState.hpp"

#include <iterator>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

namespace {

// Short names of the states, indexed by value; used in diagnostic texts.
const char* const STATE_SHORT_NAMES[] = {
    "EMPTY", "CREATED", "CHANGED", "SYNCHRONIZED", "DIRTY", "UPDATING", "ACKNOWLEDGED", "UPDATE_FAILED", "RESTORED",
};

} // namespace

std::string getStatusAsString(VariableState state)
{
    // Compared as unsigned, so that negative values are rejected as well.
    const unsigned int index = static_cast<unsigned int>(state);
    if (index >= std::size(STATE_SHORT_NAMES)) {
        KOV_RAISE(UnknownStateException, "Not known variable status: " << static_cast<int>(state));
    }
    return STATE_SHORT_NAMES[index];
}

} // namespace kovbase
