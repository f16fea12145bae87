#pragma once

#include <optional>
#include <string>

namespace kovsim {

// Number texts the library reads leniently. It reads a value text of a number
// type with the C library's formatted input: white space before the number is
// skipped, the number ends at the first character that cannot continue it,
// a minus sign is taken for unsigned types too, and no range is checked. So
// "-5" for T_UINT is 4294967291, "0.5" is 0 and "5s" is 5, without complaint.
//
// For a text the library reads for `typeName` (a number type; any other type
// gives nothing), the warning an engineer needs, naming what the library makes
// of it: a negative text for an unsigned type, a fraction, characters after
// the number, a number beyond the type's range. Nothing for a text read as
// written, and for one the library refuses (that is an error of its own).
std::optional<std::string> lenientNumberWarning(const std::string& typeName, const std::string& text);

} // namespace kovsim
