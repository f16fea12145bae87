#include "kovbase/Type.hpp"

#include <sstream>

#include "kovbase/LexicalCastHelpers.hpp"

namespace kovbase {

Type getTypeFromString(const std::string& text)
{
    // The extraction reads the first word only and rejects an unknown or empty
    // word; the target keeps this value only if it throws.
    std::istringstream stream(text);
    Type type = T_UNKNOWN;
    stream >> type;
    return type;
}

std::string getTypeAsString(Type type)
{
    std::ostringstream stream;
    stream << type;
    return stream.str();
}

} // namespace kovbase
