#pragma once

// Whether the test program runs under valgrind. Tests that cannot hold there
// skip themselves with the reason, e.g. those that count allocations through
// the program's own operator new, which valgrind replaces by its own.

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace kovtest {

inline bool underValgrind()
{
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

} // namespace kovtest
