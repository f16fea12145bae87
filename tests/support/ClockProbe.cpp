// Loaded with dlopen by the virtual clock's tests: its clock_gettime call is bound
// at load time, like that of a logic's shared object.
#include <time.h>

extern "C" __attribute__((visibility("default"))) long long kovClockProbeMonotonicMs()
{
    struct timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return -1;
    }
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
