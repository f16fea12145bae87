#include "kovbase/VariableFlags.hpp"

#include <iterator>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

namespace {

// Names of the flag bits, indexed by bit number.
const char* const FLAG_NAMES[] = {"RV", "LV", "FC", "TM", "RE", "RR"};

static_assert(std::size(FLAG_NAMES) == 6 && VF_KNOWN == (1u << std::size(FLAG_NAMES)) - 1,
              "one name per known flag bit");

} // namespace

std::string getFlagsAsString(VariableFlags flags)
{
    if (flags == 0) {
        return "NF";
    }
    if ((flags & ~VF_KNOWN) != 0) {
        KOV_RAISE(UnknownFlagException, "Flags variable " << flags << " contains at least one not known flag");
    }

    // Six names of two letters and their separators fit easily.
    std::string text;
    text.reserve(100);
    for (unsigned int bit = 0; bit < std::size(FLAG_NAMES); ++bit) {
        if ((flags & (1u << bit)) != 0) {
            text += FLAG_NAMES[bit];
            text += '|';
        }
    }
    text.pop_back();
    return text;
}

} // namespace kovbase
