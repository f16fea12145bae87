#pragma once

#include <cstddef>

#include <benchmark/benchmark.h>

namespace kovbench {

// Counts what a benchmark's loop does besides taking time: the calls of the
// global operator new and the CLOCK_MONOTONIC reads. Make it right before the
// loop and call report() right after it; the counters "allocs/op" and
// "clock_reads/op" are the counts divided by the iterations.
//
// The benchmark library's timer reads the monotonic clock once as the loop
// starts and once as it ends; report() leaves those two reads out.
class OperationCounts {
public:
    OperationCounts();

    void report(benchmark::State& state) const;

private:
    std::size_t allocations;
    unsigned long long clockReads;
};

} // namespace kovbench
