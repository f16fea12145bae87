#pragma once

#include <time.h>

// A virtual CLOCK_MONOTONIC for tests and tools that must not wait for real time.
//
// The library defines clock_gettime in the program. While a VirtualClock object
// is alive, clock_gettime(CLOCK_MONOTONIC, ...) returns the time that object
// holds; at any other time, and for every other clock, the call passes to the C
// library's real clock_gettime. Every CLOCK_MONOTONIC read is counted, virtual
// or real. The code under test keeps calling the plain clock_gettime.
//
// Use:
//   target_link_libraries(my_program PRIVATE kov_virtualclock)
//       Linking it also exports clock_gettime from the program
//       (-Wl,--export-dynamic-symbol=clock_gettime), so that the program's
//       definition wins for static libraries and for shared objects the program
//       loads with dlopen alike.
//   virtualclock::VirtualClock clock;        // CLOCK_MONOTONIC now reads 0 ms, frozen
//   clock.advanceMs(1001);              // time moves only when told to
//   EXPECT_LE(clock.reads(), 2u);       // CLOCK_MONOTONIC reads since construction
//
// Objects nest: the destructor restores the state that was current when the
// object was made (the previous virtual time, or the real clock). The library
// has no test-framework dependency and works under ASan/UBSan.
namespace virtualclock {

// The virtual time of CLOCK_MONOTONIC while the object lives (see above).
class VirtualClock {
public:
    // Switches CLOCK_MONOTONIC to virtual time, starting at startMs milliseconds.
    explicit VirtualClock(long long startMs = 0);
    // Switches back to what was current before this object.
    ~VirtualClock();

    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Sets the virtual time. Any value is allowed, also going backwards.
    void setMs(long long milliseconds);
    void setNs(long long nanoseconds);
    // Sets seconds and nanoseconds exactly as given (tv_nsec is not normalised), for
    // readings at the extremes of the clock.
    void set(const struct timespec& moment);

    // Moves the virtual time on (or back, for a negative step); the seconds
    // saturate at the ends of their range.
    void advanceMs(long long milliseconds);
    void advanceNs(long long nanoseconds);

    // The virtual time as clock_gettime returns it.
    struct timespec now() const;

    // CLOCK_MONOTONIC reads since construction or the last resetReads().
    unsigned long long reads() const;
    void resetReads();

    // Every CLOCK_MONOTONIC read of the program so far, real or virtual.
    static unsigned long long totalMonotonicReads();

private:
    bool previousEngaged;
    struct timespec previousTime;
    unsigned long long readsBase;
};

} // namespace virtualclock
