#include "kovbase/Assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace kovbase {
namespace detail {

void assertionFailed(const char* file, unsigned line, const char* function, const char* condition,
                     const char* rule) noexcept
{
    // One write of the whole line (stderr is unbuffered), so that lines of
    // threads failing at once do not interleave.
    std::fprintf(stderr, "%s:%u: %s: assertion \"%s\" failed: %s\n", file, line, function, condition, rule);
    std::abort();
}

} // namespace detail
} // namespace kovbase
