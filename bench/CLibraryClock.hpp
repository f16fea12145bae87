#pragma once

#include <time.h>

#include <benchmark/benchmark.h>

namespace kovbench {

// The C library's clock_gettime, past the program's own (the virtual clock
// library's), or a sanitizer's interceptor in front of it; null if there is
// none. Its reads are not counted as clock reads.
using ClockGettime = int (*)(clockid_t, struct timespec*);
ClockGettime cLibraryClockGettime();

// Runs `body` once per iteration, for benchmarks that run while a
// virtualclock::VirtualClock is alive. The benchmark library's wall clock reads the
// frozen virtual time then, so such a benchmark is registered with
// UseManualTime() and this loop measures batches of iterations on the C
// library's monotonic clock.
template <class Body>
void runOnCLibraryTime(benchmark::State& state, Body&& body)
{
    const ClockGettime now = cLibraryClockGettime();
    if (now == nullptr) {
        state.SkipWithError("no clock_gettime after the program's");
        return;
    }
    constexpr benchmark::IterationCount BATCH = 1000;
    struct timespec start {};
    struct timespec end {};
    while (state.KeepRunningBatch(BATCH)) {
        now(CLOCK_MONOTONIC, &start);
        for (benchmark::IterationCount i = 0; i < BATCH; ++i) {
            body();
        }
        now(CLOCK_MONOTONIC, &end);
        state.SetIterationTime(static_cast<double>(end.tv_sec - start.tv_sec) +
                               static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9);
    }
}

} // namespace kovbench
