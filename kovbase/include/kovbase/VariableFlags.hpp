#pragma once

#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// Flag bits of a process variable. Bits 6 to 31 are not defined.
using VariableFlags = unsigned int;

constexpr VariableFlags VF_RV = 1u << 0; // "RV": remote variable (Variable::isRemote)
constexpr VariableFlags VF_LV = 1u << 1; // "LV"
constexpr VariableFlags VF_FC = 1u << 2; // "FC": forced (Variable::force / unforce / isForced)
constexpr VariableFlags VF_TM = 1u << 3; // "TM": test mode (Variable::isTestMode)
constexpr VariableFlags VF_RE = 1u << 4; // "RE"
constexpr VariableFlags VF_RR = 1u << 5; // "RR"
constexpr VariableFlags VF_KNOWN = 63u; // every bit that has a name

// "NF" for no flag, else the names of the set bits in bit order joined by "|".
// Throws kovbase::UnknownFlagException for a bit above bit 5.
KOVBASE_EXPORT std::string getFlagsAsString(VariableFlags flags);

} // namespace kovbase
