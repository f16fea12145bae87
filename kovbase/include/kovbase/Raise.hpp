#pragma once

#include <string>

#include "kovbase/StringStreams.hpp"
#include "kovbase/ThrowSite.hpp"
namespace kovbase {
namespace detail {

// The framed message of every library exception:
// "[" line "]: " file " " function " " text, nothing after the text.
std::string frameMessage(unsigned line, const char* file, const char* function,
                                        const std::string& text);

template <class E>
[[noreturn]] void raise(unsigned line, const char* file, const char* function, const std::string& text)
{
    throw E(frameMessage(line, file, function, text));
}

} // namespace detail
} // namespace kovbase

// Throws ExceptionClass with the framed message for this very statement: its
// line, its source file (relative to the repository root, the build maps the
// absolute prefix away) and the full signature of the enclosing function.
// `parts` is a stream expression that composes the site's own text, e.g.
//     KOV_RAISE(kovbase::ArgumentException, "Unknown item: " << value);
// The text is composed before anything is thrown, so an insertion that throws
// (an enumeration without a name) propagates its own exception instead, and so
// does memory exhaustion while the text is composed (std::bad_alloc, never a
// cut-short message: kovbase/StringStreams.hpp).
#define KOV_RAISE(ExceptionClass, parts)                                                 \
    do {                                                                                 \
        KOV_THROW_SITE();                                                                \
        ::kovbase::detail::ThrowingOStringStream kovRaiseText_;                          \
        kovRaiseText_ << parts;                                                          \
        ::kovbase::detail::raise<ExceptionClass>(__LINE__, __FILE__, __PRETTY_FUNCTION__, \
                                                 kovRaiseText_.str());                   \
    } while (false)
