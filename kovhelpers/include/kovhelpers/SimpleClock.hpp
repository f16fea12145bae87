#pragma once

#include <time.h>

namespace kovhelpers {

// Measures one period on CLOCK_MONOTONIC, in milliseconds: the moment of the
// last reset and the length of the period. A zero period is always over; any
// other period is over only once the elapsed time exceeds it (at an elapsed
// time equal to the period the remaining time is 0 and it is not over yet), so
// a negative period is over at once.
//
// Both moments are converted to milliseconds as seconds * 1000 + nanoseconds /
// 1000000 (truncating) before they are subtracted, so the elapsed time can be
// 1 after less than a millisecond and 0 after almost one.
//
// Arithmetic saturates: every result is the exact value whenever that fits in
// a long long and the nearest end of the range (LLONG_MIN or LLONG_MAX)
// otherwise. This holds for the conversion of a moment to milliseconds, for
// the elapsed time (now - start) and for the remaining time (period -
// elapsed), so no period and no clock reading can overflow. Real readings of
// the monotonic clock and periods of ordinary length never come near the ends;
// timeElapsed() is always getRemainingTime() < 0 (or a zero period).
//
// Not thread safe; an instance belongs to one user at a time.
class SimpleClock {
public:
    // Stores the period and starts it now.
    explicit SimpleClock(long long period);
    ~SimpleClock();

    // Starts the period again from the current moment; the period's length is kept.
    void reset();
    // Changes the period's length; the running period is measured against it from
    // the same start.
    void updatePeriod(long long period);

    // The period's length in milliseconds.
    long long getPeriod() const;
    // Milliseconds since the last reset.
    long long getElapsedTime() const;
    // Period minus elapsed time; negative once the period is over, never clamped
    // at zero.
    long long getRemainingTime() const;
    // True for a zero period (without reading the clock), otherwise exactly when
    // the remaining time is below zero.
    bool timeElapsed() const;

private:
    struct timespec start;
    long long period;
};

} // namespace kovhelpers
