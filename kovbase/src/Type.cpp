#include "kovbase/Type.hpp"

#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/StringStreams.hpp"

namespace kovbase {

Type getTypeFromString(const std::string& text)
{
    // The extraction reads the first word only and rejects an unknown or empty
    // word; the target keeps this value only if it throws. Memory exhausted
    // while the word is read leaves as itself, not as an unknown name.
    detail::ThrowingIStringStream stream(text);
    Type type = T_UNKNOWN;
    stream >> type;
    return type;
}

std::string getTypeAsString(Type type)
{
    detail::ThrowingOStringStream stream;
    stream << type;
    return stream.str();
}

} // namespace kovbase
