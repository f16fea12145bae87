/*
 * Looks clock_gettime up once, on the first call, and keeps the result, even null.
 */
#include "CLibraryClock.hpp"

#include <dlfcn.h>

namespace kovbench {

ClockGettime cLibraryClockGettime()
{
    static const auto next = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

} // namespace kovbench
