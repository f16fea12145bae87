#pragma once

#include <cstddef>
#include <cstdint>

#include "kovbase/Export.hpp"

namespace kovbase {
namespace kovlogic {

// What a logic library may say of its logic, beyond the two entry points: its
// type (which a factory does not report), its version, the variable keys it
// looks up and the alert ids it raises. Tools such as kovsim read it to name
// the logic and to tell a misspelt key from one the logic uses; a host needs
// none of it, and a library without it loads and runs the same.
//
// Every field is a plain C type, so the record's layout is the same for every
// compiler and standard library. `size` is the size of the record the library
// was built with: later framework versions only append fields, and a reader
// uses a field only when `size` covers it. All texts are constant and live as
// long as the library is loaded.

// Bits of LogicKeyDescription::flags.
constexpr std::uint32_t LOGIC_KEY_GLOBAL = 1u;   // looked up in the global section, else in the instance's
constexpr std::uint32_t LOGIC_KEY_OPTIONAL = 2u; // the logic works without it (looked up with the ...Ptr lookups)

// One variable key a logic looks up.
struct LogicKeyDescription {
    const char* key;     // as a configuration binds it, e.g. "input.value"
    const char* summary; // what the variable holds, one line; may be null
    std::uint32_t flags; // LOGIC_KEY_* bits
};

// One alert id a logic raises and withdraws.
struct LogicAlertDescription {
    const char* id;      // as a configuration's "alerts" names it
    const char* summary; // when the logic raises it, one line; may be null
    std::uint32_t flags; // LOGIC_KEY_GLOBAL when it is a global-section alert
};

// The record getLogicDescription returns.
struct LogicDescription {
    std::uint32_t size;                  // sizeof(LogicDescription) of the library
    const char* type;                    // the logic type a configuration's header names
    const char* version;                 // the version its factory reports
    const LogicKeyDescription* keys;     // the keys it looks up, keyCount of them
    std::uint32_t keyCount;              // the number of keys
    const LogicAlertDescription* alerts; // the alerts it raises, alertCount of them; may be null
    std::uint32_t alertCount;            // the number of alerts
};

// A description of a logic with `keys` and `alerts` (arrays with static
// storage duration), for KOV_DEFINE_LOGIC_DESCRIPTION.
template <std::size_t KEYS, std::size_t ALERTS>
constexpr LogicDescription describeLogic(const char* type, const char* version,
                                         const LogicKeyDescription (&keys)[KEYS],
                                         const LogicAlertDescription (&alerts)[ALERTS])
{
    return LogicDescription{sizeof(LogicDescription), type,    version, keys, static_cast<std::uint32_t>(KEYS),
                            alerts,                   static_cast<std::uint32_t>(ALERTS)};
}

// The same for a logic that raises no alert.
template <std::size_t KEYS>
constexpr LogicDescription describeLogic(const char* type, const char* version,
                                         const LogicKeyDescription (&keys)[KEYS])
{
    return LogicDescription{sizeof(LogicDescription), type, version, keys, static_cast<std::uint32_t>(KEYS),
                            nullptr,                  0};
}

// The type of the optional entry point, for a host that looks it up with dlsym.
using GetLogicDescriptionFunction = const LogicDescription* (*)();

// The name it is looked up by (C linkage: not mangled).
constexpr const char* GET_LOGIC_DESCRIPTION_SYMBOL = "getLogicDescription";

} // namespace kovlogic
} // namespace kovbase

// Defines the optional entry point getLogicDescription, with C linkage and
// exported, returning the address of `description`, a constant
// kovbase::kovlogic::LogicDescription with static storage duration (made with
// describeLogic). Use it once per library, in the source file of
// KOV_DEFINE_LOGIC_ENTRY_POINTS, outside any namespace:
//
//     namespace {
//     constexpr kovbase::kovlogic::LogicKeyDescription KEYS[] = {
//         {"input.value", "the measured value", 0},
//         {"setting.mode", "0 automatic, 1 manual", kovbase::kovlogic::LOGIC_KEY_OPTIONAL},
//     };
//     constexpr kovbase::kovlogic::LogicDescription DESCRIPTION =
//         kovbase::kovlogic::describeLogic("MyLogic", "1.0.0.0", KEYS);
//     } // namespace
//
//     KOV_DEFINE_LOGIC_DESCRIPTION(DESCRIPTION);
#define KOV_DEFINE_LOGIC_DESCRIPTION(description)                                                                    \
    extern "C" KOVBASE_EXPORT const ::kovbase::kovlogic::LogicDescription* getLogicDescription()                      \
    {                                                                                                                 \
        return &(description);                                                                                        \
    }                                                                                                                 \
    static_assert(sizeof(description) == sizeof(::kovbase::kovlogic::LogicDescription),                              \
                  "KOV_DEFINE_LOGIC_DESCRIPTION names a kovbase::kovlogic::LogicDescription")
