#pragma once

#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// Declared type of a process variable. The numbers are exchanged with the host.
// The fixed width makes every 32-bit value a defined Type, also those without a name.
enum Type : int {
    T_INT = 0,
    T_UINT = 1,
    T_UINTHEX = 2,
    T_LONGLONG = 3,
    T_ULONGLONG = 4,
    T_ULONGLONGHEX = 5,
    T_STRING = 6,
    T_ALERT = 7,
    T_UNKNOWN = 8,
};

// The type named by the first word of `text` (exact, case-sensitive).
// Throws kovbase::ArgumentException "Unknown string: " + word.
KOVBASE_EXPORT Type getTypeFromString(const std::string& text);

// The name of `type`. Throws kovbase::ArgumentException "Unknown item: " + number.
KOVBASE_EXPORT std::string getTypeAsString(Type type);

} // namespace kovbase
